// The files the platform opens by a host name (the registry, its lock and
// temporary file, the device's settings, the window lists and the
// foreground under the runtime folder, the remembered window, the speaker):
// a FIFO in a file's place would block its open for good. Each is opened
// without waiting and refused as a damaged file, with a message, so the
// program goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/sdl/window_settings.h"
#include "ce/mmsystem.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "child_process.h"
#include "headless_device.h"
#include "kernel/device.h"
#include "scoped_setting.h"
#include "temp_device.h"

namespace {

// Writes a value to the registry and flushes it: what it got.
std::string TouchRegistry() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Probe", 0, nullptr, 0, 0, nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) return "create " + std::to_string(result);
  const DWORD value = 7;
  result = RegSetValueExW(key, L"Seen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (result == ERROR_SUCCESS) result = RegFlushKey(key);
  RegCloseKey(key);
  return "flush " + std::to_string(result);
}

// Plays a tenth of a second on the headless speaker to its end.
std::string PlaySound() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 8;
  format.nBlockAlign = 1;
  format.nAvgBytesPerSec = 8000;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return "no device";
  std::vector<char> samples(800, static_cast<char>(0x80));
  WAVEHDR header{};
  header.lpData = samples.data();
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  for (int i = 0; i < 1000 && (header.dwFlags & WHDR_DONE) == 0; ++i) Sleep(10);
  const bool done = (header.dwFlags & WHDR_DONE) != 0;
  waveOutReset(device);
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return done ? "played" : "not played";
}

// A shown top-level window, brought to the front: the window list and the
// foreground are written.
std::string ShowWindow() {
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.lpszClassName = L"HostFileProbe";
  RegisterClassW(&type);
  HWND window =
      CreateWindowExW(0, L"HostFileProbe", L"Probe", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return "no window";
  SetForegroundWindow(window);
  ce::test::PumpUntilIdle();
  const bool front = GetForegroundWindow() == window;
  DestroyWindow(window);
  return front ? "shown" : "not in front";
}

CE_TEST_CHILD(OpensAHostFile) {
  const std::string what = args.at(0);
  // What the platform says goes to a file the test reads.
  if (std::freopen(args.at(1).c_str(), "w", stderr) == nullptr) return 1;
  std::string got;
  if (what == "registry") got = TouchRegistry();
  if (what == "settings") got = ce::device::SettingOr("probe", "none");
  if (what == "speaker") got = PlaySound();
  if (what == "window") got = ShowWindow();
  if (what == "remembered")
    got = ce::backend::sdl::ReadRememberedWindow(ce::backend::sdl::RememberedWindowPath()) ? "remembered" : "forgotten";
  ce::test::Report(got);
  return 0;
}

// Each case: the entry below the device root made a FIFO, what the child
// does, what it gets, and the words of the message on its standard error
// ("" for none: the file is made anew).
TEST(HostFiles, AFifoInAFilesPlaceIsRefusedWithAMessageAndNeverWaitedFor) {
  const struct {
    const char* fifo;
    const char* action;
    std::string got;
    std::string told;
  } cases[] = {
      {".runtime/registry.dat", "registry", "create 1015", "registry.dat: not a regular file"},
      {".runtime/registry.lock", "registry", "flush 1016", "lock file"},
      // A temporary file left in the way is removed at the start.
      {".runtime/registry.dat.tmp", "registry", "flush 0", ""},
      {"device.conf", "settings", "none", "device.conf: not a regular file"},
      {"speaker.wav", "speaker", "played", "speaker.wav\": not a regular file"},
      {".runtime/windows/slot-1.lock", "window", "shown", ""},
      {".runtime/windows/slot-1.windows.new", "window", "shown", ""},
      {".runtime/windows/foreground", "window", "shown", ""},
      {".runtime/windows/foreground.lock", "window", "shown", ""},
      {".runtime/window.conf", "remembered", "forgotten", "window.conf: not a regular file"},
  };
  for (const auto& c : cases) {
    ce::test::TempDevice device;
    ce::test::ScopedSetting speaker("DEVICE_SPEAKER", device.HostPath("speaker.wav"));
    const std::string fifo = device.HostPath(c.fifo);
    std::filesystem::create_directories(std::filesystem::path(fifo).parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << fifo;
    ce::test::ChildProcess child;
    ASSERT_TRUE(child.Start("OpensAHostFile", {c.action, device.HostPath("child.err")})) << c.fifo;
    // Far longer than any of these takes; a child stuck in an open is killed.
    EXPECT_EQ(child.ReadLine(std::chrono::seconds(20)), c.got) << c.fifo;
    const auto status = child.Wait(std::chrono::seconds(20));
    EXPECT_TRUE(status.has_value()) << c.fifo << ": still waiting in an open";
    const std::string told = device.ReadHostFile("child.err");
    if (!c.told.empty()) {
      EXPECT_NE(told.find(c.told), std::string::npos) << c.fifo << ": " << told;
    }
  }
}

}  // namespace
