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
#include "kernel/host_runs.h"
#include "kernel/wait.h"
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

// How often the watch looks at the window thread, and whether the quit was
// taken meanwhile.
constexpr auto kCheckEvery = std::chrono::milliseconds(250);

// What the watch reads of a host thread of this process: the processor time
// it has used, and whether it runs (or waits for a processor) or waits for
// the disk; ran is -1 when it cannot be read.
struct ThreadProgress {
  long long ran = -1;
  bool running = false;
};

ThreadProgress ReadProgress(pid_t tid) {
  ThreadProgress progress;
  const ce::kernel::host::Run run = ce::kernel::host::OfOwnThread(tid);
  if (!run.there) return progress;
  progress.running = run.running;
  progress.ran = run.ticks;
  // The scheduler's count in nanoseconds, where the kernel keeps it: the
  // clock ticks grow only every 10 ms of processor time, which a thread
  // that wakes now and then for a moment may take seconds to use.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return progress;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  unsigned long long ns = 0;
  if (got > 0) {
    text[got] = 0;
    if (std::sscanf(text, "%llu", &ns) == 1) progress.ran = static_cast<long long>(ns);
  }
  return progress;
}

// The desktop asks a program to end with a signal (a logout or shutdown
// sends SIGTERM, a closed terminal SIGHUP, Ctrl-C SIGINT), at any moment of
// its life. Each becomes the request to end that the window's close gives:
// a quit event on the back end's input, taken by the program's window
// thread, so the program ends through its own close and writes what a close
// writes. One that comes while the program starts (its window opening, its
// input not yet there) is kept until its window thread has its input; one
// that comes once the program's main function has returned lets the exit
// go on, so the process ends with the program's own status, and a later
// run of the entry in the same process (tests) starts with none pending.
// The handler only writes to a pipe; a host thread of its own (unknown to
// the platform, so a virtual clock never waits on it) reads the pipe and
// hands the quit over. The same thread sees that the program ends
// whatever its window thread is doing. A window thread held where nothing
// of the program's ends the wait (a library's code that never returns, a
// server that never answers) takes no quit, and reads none of its window's
// events either: the window's close from outside (the window manager's,
// another client destroying it, the display's end) that waits unread
// meanwhile is taken as an end signal is. Once held past its time after
// the request, the process ends with one line and status 1. The handlers
// are installed as the library starts in a program (before its main
// function) and stay for the rest of the process's life; the thread starts
// with the platform's entry.
class EndSignals {
 public:
  // Installs the handlers, once.
  static EndSignals& Install() {
    static auto* signals = new EndSignals;  // never destroyed: a signal may come while the process exits
    return *signals;
  }

  // The platform's entry runs: the requests written to the pipe so far,
  // and later ones, are read and kept until the window thread has its
  // input. What came for an earlier run in the process is let go.
  void Starting() {
    {
      std::lock_guard guard(lock_);
      if (stage_ == Stage::kEnding) {
        // The signals written before the earlier run ended were its own.
        char bytes[64];
        while (readFd_ >= 0 && ::read(readFd_, bytes, sizeof bytes) > 0) {}
        kept_ = false;
      }
      ++run_;
      request_ = Request::kNone;
      windowThread_ = ::gettid();
      windowThreadId_ = 0;
    }
    Move(Stage::kStarting);
    std::call_once(watching_, [this] {
      if (readFd_ >= 0) std::thread([this] { Watch(readFd_); }).detach();
    });
  }
  // The window thread (the platform's `threadId`) has the back end's input:
  // a request kept until now goes to it, and each later one at once.
  void InputReady(DWORD threadId) {
    {
      std::lock_guard guard(lock_);
      windowThreadId_ = threadId;
    }
    Move(Stage::kRunning);
  }
  // The program's main function returned: requests are let go from now on.
  void Ending() { Move(Stage::kEnding); }

  void SetTimes(const program::EndWatchTimes& times) {
    std::lock_guard guard(lock_);
    times_ = times;
  }

  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  enum class Stage { kStarting, kRunning, kEnding };
  // What asked the program to end, first.
  enum class Request { kNone, kSignal, kCloseFromOutside };

  EndSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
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

  // What the watch acts on, as it stands.
  struct Look {
    unsigned run = 0;
    Stage stage = Stage::kStarting;
    Request request = Request::kNone;
    std::chrono::steady_clock::time_point since;
    pid_t thread = 0;
    DWORD threadId = 0;
    program::EndWatchTimes times;
  };

  Look LookNow() {
    std::lock_guard guard(lock_);
    return Look{run_, stage_, request_, since_, windowThread_, windowThreadId_, times_};
  }

  void Watch(int fd) {
    using Clock = std::chrono::steady_clock;
    // The window thread as last looked at, and when it was last seen
    // getting on: using processor time, running or waiting for a
    // processor or the disk, waiting where the wait is bound to end, or
    // waiting in the platform while another thread of the program runs.
    unsigned looked = 0;  // the run
    ThreadProgress last;
    Clock::time_point lastOn{};
    for (;;) {
      const Look look = LookNow();
      const bool asked = look.request != Request::kNone;
      if (look.stage != Stage::kEnding && look.thread != 0 && (asked || look.stage == Stage::kRunning)) {
        const auto now = Clock::now();
        const ThreadProgress progress = ReadProgress(look.thread);
        const ce::kernel::Waiting waiting =
            look.threadId != 0 ? ce::kernel::WaitingOf(look.threadId) : ce::kernel::Waiting::kNot;
        if (look.run != looked || progress.ran != last.ran || progress.running ||
            waiting == ce::kernel::Waiting::kBounded || waiting == ce::kernel::Waiting::kOnOthers) {
          lastOn = now;
        }
        looked = look.run;
        last = progress;
        const bool held = now - lastOn >= look.times.heldFor;
        if (!asked) {
          // Held outside the platform's waits, the window thread reads none
          // of its window's events: a close from outside among them asks
          // the program to end as a signal does.
          if (held && waiting == ce::kernel::Waiting::kNot &&
              ce::backend::InputSource::Current()->ClosedFromOutsideUnread()) {
            Asked(Request::kCloseFromOutside);
          }
        } else if (held) {
          const auto since = now - look.since;
          if (ce::user::EndingUnattended()) {
            if (since >= look.times.closeDone) EndNow(look.request, true, look.times.closeDone);
          } else if (since >= look.times.quitTaken) {
            EndNow(look.request, false, look.times.quitTaken);
          }
        }
      }
      pollfd ready{fd, POLLIN, 0};
      const int got = ::poll(&ready, 1, static_cast<int>(kCheckEvery.count()));
      if (got < 0 && errno != EINTR) return;
      if (got > 0 && (ready.revents & POLLIN) == 0) return;
      if (got > 0) TakeSignals(fd);
    }
  }

  // Reads the bytes the handler wrote, under the lock, so that none read
  // for an earlier run is taken as a request of a later one.
  void TakeSignals(int fd) {
    std::lock_guard guard(lock_);
    char bytes[64];
    bool came = false;
    while (::read(fd, bytes, sizeof bytes) > 0) came = true;
    if (came && stage_ != Stage::kEnding) AskedLocked(Request::kSignal);
  }

  void Asked(Request request) {
    std::lock_guard guard(lock_);
    if (stage_ != Stage::kEnding) AskedLocked(request);
  }

  void AskedLocked(Request request) {
    if (request_ == Request::kNone) {
      request_ = request;
      since_ = std::chrono::steady_clock::now();
    }
    if (stage_ == Stage::kRunning) {
      Deliver();
    } else {
      kept_ = true;
    }
  }

  // The window thread is held past its time after the request (it has not
  // taken the quit, or its close has not ended): the process ends here.
  // What the program saves it writes to a new file and renames over the
  // old, so a save cut short leaves the old.
  [[noreturn]] static void EndNow(Request request, bool taken, std::chrono::milliseconds after) {
    const char* what = request == Request::kSignal ? "the signal to end" : "the window's close from outside";
    const long long seconds = static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(after).count());
    if (taken) {
      ce::kernel::Diagnostic(
          "platform: the program's close did not end within %lld s of %s (held in a wait that "
          "does not end); the program ends without it",
          seconds, what);
    } else {
      ce::kernel::Diagnostic(
          "platform: the program did not take %s within %lld s (held in a wait that does not "
          "end); it ends without its close",
          what, seconds);
    }
    std::fflush(nullptr);
    ::_exit(1);
  }

  void Move(Stage stage) {
    std::lock_guard guard(lock_);
    stage_ = stage;
    g_letGo.store(stage == Stage::kEnding);
    if (stage_ == Stage::kRunning && std::exchange(kept_, false)) Deliver();
  }

  // The quit a close gives, marked as one nobody is there to answer.
  static void Deliver() {
    ce::backend::InputEvent quit;
    quit.kind = ce::backend::InputKind::Quit;
    quit.unattended = true;
    ce::backend::InputSource::Current()->Inject(quit);
  }

  int readFd_ = -1;
  std::once_flag watching_;
  std::mutex lock_;
  unsigned run_ = 0;  // the runs of the platform's entry so far
  Stage stage_ = Stage::kStarting;
  bool kept_ = false;  // a request came while the program started
  Request request_ = Request::kNone;
  std::chrono::steady_clock::time_point since_;  // when request_ came
  pid_t windowThread_ = 0;                       // the host thread of the platform's entry
  DWORD windowThreadId_ = 0;                     // the same, as the platform knows it, once it has its input
  program::EndWatchTimes times_;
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
  ce::user::ForgetEndingUnattended();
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
  endSignals.InputReady(GetCurrentThreadId());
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

void SetEndWatchTimes(const EndWatchTimes& times) { EndSignals::Install().SetTimes(times); }

}  // namespace program
}  // namespace ce
