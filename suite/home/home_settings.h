// Where the home screen's settings live: HKEY_CURRENT_USER "ControlPanel\Home"
// names the layout ("Scheme"), the colour-scheme file ("ColorScheme") and the
// background picture ("BgImage"); the plug-ins' saved bytes sit under its
// "Plugins" key, one value per CLSID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ce/minwindef.h"
#include "home_layout.h"

namespace home {

inline constexpr wchar_t kHomeKey[] = L"ControlPanel\\Home";
// A registry path value longer than this is refused.
inline constexpr DWORD kMaxSettingChars = 255;
// Saved plug-in bytes beyond this are neither written nor read.
inline constexpr std::size_t kMaxPluginBytes = 64 * 1024;

struct HomeSettings {
  std::wstring scheme;       // the layout file
  std::wstring colorScheme;  // the colour-scheme file; empty: the layout's colours
  std::wstring bgImage;      // overrides the files' background when not empty
  // The registry could not be read (damaged or unreadable): the default
  // layout is in use and nothing is written to the registry.
  bool registryUnreadable = false;
};

HomeSettings ReadHomeSettings();
bool WriteHomeSetting(const wchar_t* name, const std::wstring& value);

// "\IPSM\" on a device of major version 3, else "\Storage\".
std::wstring StorageRoot();

// The layout "Scheme" names. False when it cannot be read (`why` says why).
bool ReadCurrentLayout(const HomeSettings& settings, HomeLayout& out, std::wstring* why);

// The bytes a plug-in saved, and saving them (empty bytes remove the value).
std::vector<std::uint8_t> ReadPluginBytes(const std::wstring& clsidText);
bool WritePluginBytes(const std::wstring& clsidText, const std::vector<std::uint8_t>& bytes);

// The default layout's file: root + "Application Data\Home\default.home.xml".
std::wstring DefaultLayoutPath();

// On a device without a layout: writes the default layout and colour scheme
// carried in the module's resources to root + "Application Data\Home\" and
// points "Scheme" and "ColorScheme" at them; and registers each plug-in the
// resources list that the registry does not know yet and whose library is
// found. Never replaces a file or value that exists. With a registry that
// cannot be read it only writes the default files and notes that the
// defaults are in use (NoteSettingsProblem).
void InstallDefaults(HINSTANCE module);
// What the home screen could not read (the registry, the layout) and shows
// a new device's defaults for instead: noted once each, one line each, and
// taken once to be said on the screen.
void NoteSettingsProblem(const std::wstring& line);
std::wstring TakeSettingsProblems();
// The library the module's list of plug-ins names for the CLSID (the one a
// new device registers for it), or empty.
std::wstring ListedPluginLibrary(HINSTANCE module, const std::wstring& clsidText);
// The layout a new device starts with, from the module's resources.
bool ReadDefaultLayout(HINSTANCE module, HomeLayout& out);
// What InstallDefaults, and loading the plug-ins since, found wrong with
// their libraries (one that is there but cannot be loaded: damaged, a
// folder, a FIFO; one that loads but cannot register its plug-in or make
// its object), one line each naming the library and why; empty when
// nothing. Taken once.
std::wstring TakePluginLoadProblems();
// Notes how loading a plug-in's library went (`module` as LoadLibraryW gave
// it): a library that cannot be loaded is noted once a start for each
// reason, and again only once it has loaded in between.
void NotePluginLibrary(const std::wstring& library, HMODULE module);
// Notes a plug-in whose library loaded but could not be used: it could not
// be `what` ("registered", "created") for `why` (words for a person); said
// with TakePluginLoadProblems, once a start for each library and reason.
void NoteUnusablePlugin(const std::wstring& library, const std::wstring& what, const std::wstring& why);
// An HRESULT as a person's message shows it: "0x80004005".
std::wstring HexCode(HRESULT hr);

}  // namespace home
