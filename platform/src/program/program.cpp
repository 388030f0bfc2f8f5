// The entry every program goes through (ce/winmain.h).
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "backend/backend.h"
#include "program/end_signals.h"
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

// The write end of the pipe the end signals are told through; -1 until the
// program installs their handlers.
std::atomic<int> g_endSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

// The program's main function returned: an end signal is let go at once,
// and the exit goes on.
std::atomic<bool> g_letGo{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free atomic");

constexpr char kSignalled = 1;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Async-signal-safe: one byte into the pipe, nothing else.
extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const int fd = g_endSignalPipe.load();
  if (fd >= 0 && !g_letGo.load() && ::write(fd, &kSignalled, 1) < 0) {
    // A full pipe already holds a request to end: one more adds nothing.
  }
  errno = saved;
}

// After an end signal the window thread takes the quit within this time,
// unless it is held in a wait nothing of the program's ends (code not the
// program's that never returns, a server or window manager that never
// answers): a window thread that has not taken it then, and has used no
// processor time for kHeldFor, is held so. One still busy (a start that is
// slow on a loaded machine) is given up to kQuitTakenAtMost. The quit
// taken, its close ends the program within kCloseDone. Past these the
// process ends on its own, saying so.
constexpr auto kQuitTaken = std::chrono::seconds(5);
constexpr auto kHeldFor = std::chrono::seconds(1);
constexpr auto kQuitTakenAtMost = std::chrono::seconds(30);
constexpr auto kCloseDone = std::chrono::seconds(20);
// How often the watch looks whether the quit was taken meanwhile.
constexpr auto kCheckEvery = std::chrono::milliseconds(250);

// The processor time host thread `tid` of this process has used, in clock
// ticks; -1 when it cannot be read.
long long ThreadTicks(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = 0;
  // The fields after the name (which may hold anything, up to its last
  // ')'): state is the 3rd field, user and system time the 14th and 15th.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return -1;
  unsigned long long user = 0, system = 0;
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return -1;
  return static_cast<long long>(user + system);
}

// The desktop asks a program to end with a signal (a logout or shutdown
// sends SIGTERM, a closed terminal SIGHUP, Ctrl-C SIGINT), at any moment of
// its life. Each becomes the request to end that the window's close gives:
// a quit event on the back end's input, taken by the program's window
// thread, so the program ends through its own close and writes what a close
// writes. One that comes while the program starts (its window opening, its
// input not yet there) is kept until its window thread has its input; one
// that comes once the program's main function has returned lets the exit
// go on, so the process ends with the program's own status. The handler
// only writes to a pipe; a host thread of its own (unknown to the platform,
// so a virtual clock never waits on it) reads the pipe and hands the quit
// over. The same thread sees that the program ends within a few seconds
// whatever its window thread is doing: one held in a wait that nothing of
// the program's ends (a library's code that never returns, a server that
// never answers) does not take the quit, and the process then ends with
// one line and status 1 (kQuitTaken and what follows it). The handlers are
// installed as the library starts in a program (before its main function)
// and stay for the rest of the process's life; the thread starts with the
// platform's entry.
class EndSignals {
 public:
  // Installs the handlers, once.
  static EndSignals& Install() {
    static auto* signals = new EndSignals;  // never destroyed: a signal may come while the process exits
    return *signals;
  }

  // The platform's entry runs: the requests written to the pipe so far,
  // and later ones, are read and kept until the window thread has its input.
  void Starting() {
    windowThread_.store(::gettid());
    Move(Stage::kStarting);
    std::call_once(watching_, [this] {
      if (readFd_ >= 0) std::thread([this] { Watch(readFd_); }).detach();
    });
  }
  // The window thread has the back end's input: a request kept until now
  // goes to it, and each later one at once.
  void InputReady() { Move(Stage::kRunning); }
  // The program's main function returned: requests are let go from now on.
  void Ending() { Move(Stage::kEnding); }

  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  enum class Stage { kStarting, kRunning, kEnding };

  EndSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The handler never blocks: a full pipe drops the byte.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    readFd_ = fds[0];
    g_endSignalPipe.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
    // A write to a connection whose other end went (the display's, when the
    // X server goes away as the program starts or runs; another program's
    // socket) fails with its error rather than ending the program unasked:
    // the display's end is then told and closed as every other way it ends.
    ::signal(SIGPIPE, SIG_IGN);
  }

  void Watch(int fd) {
    using Clock = std::chrono::steady_clock;
    bool signalled = false;  // an end signal came, the first at `first`
    Clock::time_point first{};
    // The window thread's processor time as last read, and when it last grew.
    long long lastTicks = -1;
    Clock::time_point lastBusy{};
    for (;;) {
      int wait = -1;
      // Once the program's main function has returned, the exit goes on
      // (and a program run after in the same process starts afresh).
      if (signalled && CurrentStage() == Stage::kEnding) signalled = false;
      if (signalled) {
        const auto now = Clock::now();
        const auto since = now - first;
        const long long ticks = ThreadTicks(windowThread_.load());
        if (ticks != lastTicks) {
          lastTicks = ticks;
          lastBusy = now;
        }
        if (ce::user::EndingUnattended()) {
          if (since >= kCloseDone) EndNow(true, kCloseDone);
        } else if (since >= kQuitTakenAtMost) {
          EndNow(false, kQuitTakenAtMost);
        } else if (since >= kQuitTaken && now - lastBusy >= kHeldFor) {
          EndNow(false, kQuitTaken);
        }
        wait = static_cast<int>(kCheckEvery.count());
      }
      pollfd ready{fd, POLLIN, 0};
      const int got = ::poll(&ready, 1, wait);
      if (got < 0 && errno != EINTR) return;
      if (got <= 0) continue;
      char byte = 0;
      const ssize_t read = ::read(fd, &byte, 1);
      if (read < 0 && errno == EINTR) continue;
      if (read != 1) return;
      std::lock_guard guard(lock_);
      if (stage_ == Stage::kEnding) continue;
      if (!signalled) {
        signalled = true;
        first = lastBusy = Clock::now();
        lastTicks = ThreadTicks(windowThread_.load());
      }
      if (stage_ == Stage::kRunning) {
        Request();
      } else {
        kept_ = true;
      }
    }
  }

  Stage CurrentStage() {
    std::lock_guard guard(lock_);
    return stage_;
  }

  // The window thread did not take the quit (or its close did not end) in
  // time: the process ends here. What the program saves it writes to a new
  // file and renames over the old, so a save cut short leaves the old.
  [[noreturn]] static void EndNow(bool taken, std::chrono::seconds after) {
    ce::kernel::Diagnostic(taken ? "platform: the program's close did not end within %lld s of the signal to end; "
                                   "the program ends without it"
                                 : "platform: the program did not take the signal to end within %lld s (held in a "
                                   "wait that does not end); it ends without its close",
                           static_cast<long long>(after.count()));
    std::fflush(nullptr);
    ::_exit(1);
  }

  void Move(Stage stage) {
    std::lock_guard guard(lock_);
    stage_ = stage;
    g_letGo.store(stage == Stage::kEnding);
    if (stage_ == Stage::kRunning && std::exchange(kept_, false)) Request();
  }

  // The quit a close gives, marked as one nobody is there to answer.
  static void Request() {
    ce::backend::InputEvent quit;
    quit.kind = ce::backend::InputKind::Quit;
    quit.unattended = true;
    ce::backend::InputSource::Current()->Inject(quit);
  }

  int readFd_ = -1;
  std::atomic<pid_t> windowThread_{0};  // the host thread of the platform's entry
  std::once_flag watching_;
  std::mutex lock_;
  Stage stage_ = Stage::kStarting;
  bool kept_ = false;  // a request came while the program started
};

// Whether the process's program calls the platform's entry (a tool does
// not, and keeps the signals' own handling): the program's dynamic strings
// name ce::RunProgram, which it takes from this library.
bool ProgramEntersThePlatform() {
  static constexpr std::string_view kEntry = "_ZN2ce10RunProgram";
  bool found = false;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        // The first object is the program itself.
        const ElfW(Dyn)* dynamic = nullptr;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        ElfW(Addr) strings = 0;
        std::size_t size = 0;
        for (const ElfW(Dyn)* d = dynamic; d != nullptr && d->d_tag != DT_NULL; ++d) {
          if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
          if (d->d_tag == DT_STRSZ) size = d->d_un.d_val;
        }
        // The loader makes the address absolute where the dynamic section
        // can be written, and leaves it relative to the load address where not.
        if (strings != 0 && strings < info->dlpi_addr) strings += info->dlpi_addr;
        if (strings != 0 && size >= kEntry.size()) {
          const std::string_view text(reinterpret_cast<const char*>(strings), size);
          *static_cast<bool*>(data) = text.find(kEntry) != std::string_view::npos;
        }
        return 1;
      },
      &found);
  return found;
}

// As the library starts in a program: an end signal that comes before the
// program's main function reaches the platform's entry is kept too.
[[gnu::constructor]] void KeepEndSignalsFromTheStart() {
  if (ProgramEntersThePlatform()) EndSignals::Install();
}

}  // namespace

bool EndingUnattended() { return ce::user::EndingUnattended(); }

int RunProgram(int argc, char** argv, WINMAIN_PROC winMain, RegistryNotice notice) {
  if (!winMain) return 1;
  // A signal to end is kept for the window thread, which takes it as a
  // quit once its input is there.
  EndSignals& endSignals = EndSignals::Install();
  endSignals.Starting();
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
  endSignals.InputReady();
  std::unique_ptr<ce::program::ScriptRunner> script;
  if (const auto path = ce::device::Setting("script")) {
    // A headless run ends with its script; in a window the person takes
    // over once it is done. A script that fails ends the run either way, so
    // a scripted run in a window is checked as a headless one is.
    script = ce::program::ScriptRunner::StartFile(*path, headless, true);
    if (!script) {
      endSignals.Ending();
      return 1;
    }
  } else if (!headless && notice == RegistryNotice::kByThePlatform) {
    SayWhenTheRegistryCannotBeRead();
  }
  const int result = winMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOW);
  endSignals.Ending();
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

namespace program {

void InstallEndSignals() { EndSignals::Install(); }

}  // namespace program
}  // namespace ce
