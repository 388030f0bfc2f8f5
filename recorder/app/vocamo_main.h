// The recorder's start: one instance, the skin chosen and checked, the main
// form run until the user leaves, the settings read before and written after.
#pragma once

#include <string>

#include "ce/minwindef.h"
#include "skinner/properties.h"

namespace vocamo {

inline constexpr const wchar_t* kAppName = L"Vocamo";
inline constexpr const wchar_t* kSkinVersion = L"Vocamo_1.00";

// Whether a skin can serve as the main skin, or as the skin of the about
// box and the messages: of this version, for the screen, with every form
// the program opens on it.
bool is_main_skin(const skinner::Properties& skin, skinner::Point screen);
bool is_settings_skin(const skinner::Properties& skin, skinner::Point screen);

// Returns 0 in every case.
int run_recorder(HINSTANCE instance, const std::wstring& command_line);

}  // namespace vocamo
