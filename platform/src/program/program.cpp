// The entry every program goes through (ce/winmain.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/backend.h"
#include "program/script.h"
#include "backend/input.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "ce/winmain.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "kernel/clock.h"
#include "gdi/screen.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/work_files.h"
#include "user/input.h"

namespace ce {
namespace {

// A registry file that cannot be read is reported on standard error, which
// a person at a desktop does not see: in a window it is said on the screen
// too, before the program starts, as every setting it reads or writes will
// fail.
void SayWhenTheRegistryCannotBeRead() {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  if (status != ERROR_REGISTRY_CORRUPT && status != ERROR_REGISTRY_IO_FAILED) return;
  const std::wstring file = ce::WideFromUtf8(ce::device::RuntimeFolder() + "/registry.dat");
  const std::wstring text =
      status == ERROR_REGISTRY_CORRUPT
          ? L"The device's registry file is damaged: " + file +
                L".\nNo setting is read or saved until the file is repaired or removed."
          : L"The device's registry file cannot be read: " + file + L".\nNo setting is read or saved until it can.";
  MessageBoxW(nullptr, text.c_str(), L"Registry", MB_OK | MB_ICONERROR);
}

}  // namespace

int RunProgram(int argc, char** argv, WINMAIN_PROC winMain) {
  if (!winMain) return 1;
  ce::device::Root();
  // What moves and copies of killed processes left half made goes first.
  ce::kernel::fs::RemoveLeftoverWorkFiles();
  const bool headless = ce::backend::ChosenBackend() == ce::backend::BackendKind::Headless;
  if (headless && !ce::device::Setting("clock")) {
    // Scripted and test runs repeat exactly: time moves only when the
    // program waits.
    ::setenv("DEVICE_CLOCK", "virtual", 1);
    ce::kernel::clock::ReloadSettings();
  }
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = ce::WideFromUtf8(argv[i] ? argv[i] : "");
    if (!commandLine.empty()) commandLine += L' ';
    if (arg.find_first_of(L" \t") != std::wstring::npos) arg = L"\"" + arg + L"\"";
    commandLine += arg;
  }
  // The screen and the input belong to this thread, the program's window
  // thread: a desktop back end opens its window here and takes its events here.
  ce::gdi::Screen::Current();
  ce::backend::InputSource::Current();
  ce::user::SetInputThread(GetCurrentThreadId());
  std::unique_ptr<ce::program::ScriptRunner> script;
  if (const auto path = ce::device::Setting("script")) {
    // A headless run ends with its script; in a window the person takes
    // over once it is done. A script that fails ends the run either way, so
    // a scripted run in a window is checked as a headless one is.
    script = ce::program::ScriptRunner::StartFile(*path, headless, true);
    if (!script) return 1;
  } else if (!headless) {
    SayWhenTheRegistryCannotBeRead();
  }
  const int result = winMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOW);
  if (script) {
    script->Stop();
    // A run whose script failed fails, whatever the program answered.
    if (script->failures() > 0) {
      ce::kernel::Diagnostic("script: the run failed: a command of the script could not be carried out");
      return result != 0 ? result : 1;
    }
  }
  return result;
}

}  // namespace ce
