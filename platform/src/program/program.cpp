// The entry every program goes through (ce/winmain.h).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

namespace {

// The write end of the pipe the end signals are told through; -1 while no
// program runs.
std::atomic<int> g_endSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

constexpr char kSignalled = 1;
constexpr char kStopWatching = 0;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Async-signal-safe: one byte into the pipe, nothing else.
extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const int fd = g_endSignalPipe.load();
  if (fd >= 0 && ::write(fd, &kSignalled, 1) < 0) {
    // A full pipe already holds a request to end: one more adds nothing.
  }
  errno = saved;
}

// The desktop asks a program to end with a signal (a logout or shutdown
// sends SIGTERM, a closed terminal SIGHUP, Ctrl-C SIGINT). While the program
// runs, each of them becomes the request to end that the window's close
// gives: a quit event on the back end's input, taken by the program's
// window thread, so the program ends through its own close and writes what
// a close writes. The handler only writes to a pipe; a host thread of its
// own (unknown to the platform, so a virtual clock never waits on it) reads
// the pipe and hands the quit over.
class EndSignals {
 public:
  EndSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // The handler never blocks: a full pipe drops the byte.
    ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
    watcher_ = std::thread([fd = readFd_] { Watch(fd); });
    g_endSignalPipe.store(writeFd_);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      installed_[i] = ::sigaction(kEndSignals[i], &action, &previous_[i]) == 0;
    }
  }
  ~EndSignals() {
    if (writeFd_ < 0) return;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      if (installed_[i]) ::sigaction(kEndSignals[i], &previous_[i], nullptr);
    }
    g_endSignalPipe.store(-1);
    // Blocking for this one byte: the watcher always drains the pipe.
    ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) & ~O_NONBLOCK);
    while (::write(writeFd_, &kStopWatching, 1) < 0 && errno == EINTR) {}
    watcher_.join();
    ::close(writeFd_);
    ::close(readFd_);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static void Watch(int fd) {
    for (;;) {
      char byte = kStopWatching;
      const ssize_t got = ::read(fd, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || byte == kStopWatching) return;
      ce::backend::InputEvent quit;
      quit.kind = ce::backend::InputKind::Quit;
      quit.unattended = true;
      ce::backend::InputSource::Current()->Inject(quit);
    }
  }

  int readFd_ = -1;
  int writeFd_ = -1;
  std::thread watcher_;
  struct sigaction previous_[std::size(kEndSignals)]{};
  bool installed_[std::size(kEndSignals)] = {};
};

}  // namespace

bool EndingUnattended() { return ce::user::EndingUnattended(); }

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
  // From here a signal to end is a quit the window thread takes.
  const EndSignals endSignals;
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
