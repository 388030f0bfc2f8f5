// Home: the device's home screen. One runs at a time; a second start brings
// the first to the front.

#include "ce/device.h"
#include "ce/objbase.h"
#include "ce/winmain.h"
#include "ce/winuser.h"
#include "common/registry_at_close.h"
#include "home_settings.h"
#include "home_window.h"
#include "runtime/program_harness.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Without a display nothing would ever reach it: it runs its own script.
  if (harness::WithoutDisplay() && !ce::device::Setting("script")) {
    harness::RunOwnScript("Home", harness::DataFolder() + "/Home/Home.script", "");
    return 1;
  }
  // A home screen that answers comes forward instead; one that does not
  // (stopped, or held in a wait) is left, and this one goes on.
  if (HWND running = GetDesktopWindow(); running != nullptr && SetForegroundWindow(running)) return 0;
  CoInitializeEx(nullptr, 0);
  home::InstallDefaults(instance);
  HWND window = home::CreateHomeWindow(instance);
  if (!window) {
    CoUninitialize();
    return 1;
  }
  // What the home screen could not read and shows the defaults for (an
  // unreadable registry among them: the platform leaves that to this box),
  // and a plug-in whose library is there but cannot be loaded, are said
  // once, over the home screen, rather than left without a word. The box
  // waits until the start has run all it left waiting (the plug-ins' first
  // messages, which load the launcher's icons, and the paints they ask
  // for): it is modal, and nothing runs under it.
  std::wstring problems = home::TakeSettingsProblems();
  const std::wstring plugins = home::TakePluginLoadProblems();
  if (!problems.empty() && !plugins.empty()) problems += L"\n";
  problems += plugins;
  MSG msg{};
  for (;;) {
    if (!problems.empty() && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      MessageBoxW(window, problems.c_str(), L"Home", MB_OK | MB_ICONEXCLAMATION);
      problems.clear();
    }
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The plug-ins save what they keep as the window goes; it is written out
  // before the program ends.
  if (IsWindow(window)) DestroyWindow(window);
  suite::SaveRegistryAtClose(L"Home");
  CoUninitialize();
  return static_cast<int>(msg.wParam);
}

// Home takes no arguments; --help describes it without starting the device.
int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: Home\n"
      "  the device's home screen: the layout named by the registry value\n"
      "  HKCU ControlPanel\\Home \"Scheme\" with its plug-ins; Up and Down move the\n"
      "  selection, Enter or a tap acts. With DEVICE_BACKEND=headless and\n"
      "  DEVICE_SCRIPT=FILE it runs unattended.\n";
  if (const std::optional<int> answered = harness::AnswerCommandLine(argc, argv, kUsage, harness::Takes::kNothing))
    return *answered;
  return ce::RunProgram(argc, argv, WinMain, ce::RegistryNotice::kByTheProgram);
}
