// A program's entry. A program defines its WinMain and names it once:
//
//   int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
//   CE_PROGRAM_ENTRY(WinMain)
//
// The platform's main then sets up the device, makes the command line wide
// (the arguments joined by spaces, quoted where they hold spaces), passes
// GetModuleHandleW(NULL), a null previous instance and SW_SHOW, and returns
// WinMain's result. Headless runs use the virtual clock unless the device
// setting "clock" says otherwise, and feed the script named by the setting
// "script" (DEVICE_SCRIPT) to the program.
#pragma once

#include "ce/minwindef.h"

#pragma GCC visibility push(default)

using WINMAIN_PROC = int(WINAPI*)(HINSTANCE, HINSTANCE, LPWSTR, int);

namespace ce {
// Who tells a person at a desktop that the device's registry file cannot
// be read: by default the platform, in a box before a program started in a
// window (not a scripted run) begins; a program that says so itself, over
// its own screen and with what it shows in place of its settings, takes it
// over, so that one box says it.
enum class RegistryNotice { kByThePlatform, kByTheProgram };

int RunProgram(int argc, char** argv, WINMAIN_PROC winMain, RegistryNotice notice = RegistryNotice::kByThePlatform);

// Whether the program is being ended where no person can answer what its
// close might ask: an end signal (SIGTERM, SIGHUP, SIGINT), a script's quit,
// or the desktop's display gone; not the window's close nor the program's
// own Exit. A close then logs what it could not keep and ends without
// waiting for an answer (the platform's message boxes go at once). Once
// true it stays true for the rest of the program's life.
bool EndingUnattended();
}  // namespace ce

#define CE_PROGRAM_ENTRY(winMain) \
  int main(int argc, char** argv) { return ::ce::RunProgram(argc, argv, (winMain)); }

#pragma GCC visibility pop
