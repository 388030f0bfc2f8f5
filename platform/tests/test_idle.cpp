// A program with nothing to do costs no processor time: a window waiting in
// GetMessageW sleeps until its next message, on the host's clock, and so
// does a program inside any modal loop (a dialog, a popup menu, a message
// box on the desktop). What is checked does not depend on the machine's
// speed or load: how often the waiting thread is woken, and whether it is
// found asleep when looked at. (The share of a core an idle program takes
// is a goal of the benchmarks, build/bench/*_cpu_use.sh, run by hand.)
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "backend/input.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/sdl_backend.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "kernel/clock.h"
#include "scoped_setting.h"
#include "screen_config.h"

namespace {

// The times a thread of this process went to sleep and was woken again
// (the kernel's count of its voluntary context switches), or -1.
long WakeUpsOf(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(tid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long count = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1) break;
  }
  std::fclose(file);
  return count;
}

// The state of a thread of this process now ('R' running or ready to, 'S'
// asleep, ...), or 0.
char StateOf(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The state follows the command name's closing parenthesis.
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  return end != nullptr && end[1] == ' ' ? end[2] : 0;
}

bool Running(pid_t tid) { return StateOf(tid) == 'R'; }

// Watches a thread while it lives: its wake-ups, and the share of looks
// (every 20 ms, from a thread of its own) that found it running. A thread
// that waits is woken only for what it is sent and is found asleep; one that
// polls is woken many times a second, one that spins is found running.
// Neither figure depends on the machine's speed or load. With `settle`, both
// count only from that long after the watch starts: opening a modal loop
// (making and painting its window, while another thread takes the same
// locks) wakes its thread a few times, more on a loaded machine under the
// sanitizers, and what is checked is that the open loop then sleeps.
class ThreadWatch {
 public:
  explicit ThreadWatch(pid_t tid, std::chrono::milliseconds settle = {}) : tid_(tid), start_(WakeUpsOf(tid)) {
    looker_ = std::thread([this, settle] {
      const auto settled = std::chrono::steady_clock::now() + settle;
      while (!stop_.load() && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (settle.count() > 0) start_ = WakeUpsOf(tid_);
      while (!stop_.load()) {
        ++looks_;
        if (Running(tid_)) ++running_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~ThreadWatch() { Stop(); }
  ThreadWatch(const ThreadWatch&) = delete;
  ThreadWatch& operator=(const ThreadWatch&) = delete;

  // Ends the watch: the figures below stay as they are then.
  void Stop() {
    if (!looker_.joinable()) return;
    stop_ = true;
    looker_.join();
    const long end = WakeUpsOf(tid_);
    const long start = start_.load();
    wakeUps_ = start < 0 || end < 0 ? -1 : end - start;
  }
  long wakeUps() const { return wakeUps_; }
  double runningShare() const { return looks_ == 0 ? 1.0 : static_cast<double>(running_) / looks_; }

 private:
  const pid_t tid_;
  std::atomic<long> start_;
  long wakeUps_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> looks_{0};
  std::atomic<int> running_{0};
  std::thread looker_;
};

// The most wake-ups a loop with nothing to do may have in `seconds`: a few
// for what it is sent (its timer, a paint, a lock another thread held), far
// below a loop that polls (ten a second or more).
long MostWakeUps(double seconds) { return 10 + static_cast<long>(2 * seconds); }
// The most looks that may find it running: a woken thread on a busy machine
// may wait a while for a core, but one that spins is found running always.
constexpr double kMostRunningShare = 0.5;

TEST(Idle, AWindowWaitingForItsNextMessageUsesNoProcessorTime) {
  ce::kernel::clock::UseRealClock();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"Idle";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, L"Idle", L"", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Whatever the window has to do first (paint) is done before measuring.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  // Timed from before the timer is set: a thread held up by a busy machine
  // between the two would otherwise see the timer come early.
  const auto wallStart = std::chrono::steady_clock::now();
  ASSERT_NE(SetTimer(hwnd, 1, 2500, nullptr), 0u);
  ThreadWatch watch(gettid());
  for (;;) {
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  watch.Stop();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  KillTimer(hwnd, 1);
  DestroyWindow(hwnd);
  UnregisterClassW(L"Idle", nullptr);

  EXPECT_GE(wall, 2.4);
  EXPECT_GE(watch.wakeUps(), 0);
  EXPECT_LE(watch.wakeUps(), MostWakeUps(wall)) << "woken in " << wall << " s";
  EXPECT_LT(watch.runningShare(), kMostRunningShare);
}

// How long each modal loop stays open, on the host's clock. Only the loop's
// own thread is watched.
constexpr DWORD kOpenMs = 10000;
// How long after a loop opens its wake-ups start to count.
constexpr std::chrono::milliseconds kSettle{1000};

struct LoopRun {
  bool ended = false;  // as it should
  long wakeUps = -1;   // of the loop's thread while it was open
  double runningShare = 1;
  double wall = 0;
};

// A dialog box from a template with no controls, ended by its own timer.
INT_PTR CALLBACK TimedDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetTimer(dialog, 1, kOpenMs, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER) {
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

std::vector<WORD> EmptyDialogTemplate() {
  DLGTEMPLATE head{};
  head.style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  head.cx = 100;
  head.cy = 80;
  std::vector<WORD> words(sizeof head / sizeof(WORD));
  std::memcpy(words.data(), &head, sizeof head);
  for (const WORD w : {WORD{0}, WORD{0}, WORD{L'D'}, WORD{0}}) words.push_back(w);  // menu, class, title
  return words;
}

void RunDialog(LoopRun* run) {
  const std::vector<WORD> bytes = EmptyDialogTemplate();
  const auto wallStart = std::chrono::steady_clock::now();
  ThreadWatch watch(gettid(), kSettle);
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, TimedDialog, 0);
  watch.Stop();
  run->ended = result == 7;
  run->wakeUps = watch.wakeUps();
  run->runningShare = watch.runningShare();
  run->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
}

// A popup menu whose owner closes it with the Back key after a while.
LRESULT CALLBACK PopupOwner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    KillTimer(hwnd, 1);
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RunPopup(LoopRun* run) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PopupOwner;
  wc.lpszClassName = L"IdlePopupOwner";
  RegisterClassW(&wc);
  HWND owner =
      CreateWindowExW(0, L"IdlePopupOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 101, L"One");
  AppendMenuW(menu, MF_STRING, 102, L"Two");
  const auto wallStart = std::chrono::steady_clock::now();  // before the timer that closes it
  SetTimer(owner, 1, kOpenMs, nullptr);
  ThreadWatch watch(gettid(), kSettle);
  const BOOL chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 20, owner, nullptr);
  watch.Stop();
  run->ended = chosen == 0;
  run->wakeUps = watch.wakeUps();
  run->runningShare = watch.runningShare();
  run->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  DestroyMenu(menu);
  DestroyWindow(owner);
  UnregisterClassW(L"IdlePopupOwner", nullptr);
}

// A dialog box and a popup menu, each open for 10 s on a thread of its own
// at the same time.
TEST(Idle, DialogsAndPopupMenusSleepWhileOpen) {
  ce::kernel::clock::UseRealClock();
  LoopRun dialog;
  LoopRun popup;
  std::thread dialogThread(RunDialog, &dialog);
  std::thread popupThread(RunPopup, &popup);
  dialogThread.join();
  popupThread.join();
  for (const auto& [name, run] : {std::pair{"dialog", dialog}, std::pair{"popup menu", popup}}) {
    EXPECT_GE(run.wall, kOpenMs / 1000.0 - 0.1) << name << " closed early";
    EXPECT_TRUE(run.ended) << name << " did not end as it should";
    EXPECT_GE(run.wakeUps, 0) << name;
    EXPECT_LE(run.wakeUps, MostWakeUps(run.wall)) << name << ": woken in " << run.wall << " s";
    EXPECT_LT(run.runningShare, kMostRunningShare) << name;
  }
}

// On the desktop back end (its library's dummy video driver here) a message
// box waits for the user's keys on the window thread.
TEST(Idle, AMessageBoxOnTheDesktopSleepsWhileOpen) {
  ce::kernel::clock::UseRealClock();
  ce::test::ScopedSetting driver("SDL_VIDEODRIVER", "dummy");
  {
    ce::test::ScreenConfig desktop{{"DEVICE_BACKEND", "sdl"}};
    ce::backend::InputSource::Reset();
    HDC screen = GetDC(nullptr);  // opens the window
    ASSERT_TRUE(ce::backend::InputSource::Current()->ReadableHere());
    std::atomic<bool> done{false};
    const auto wallStart = std::chrono::steady_clock::now();  // before the person who answers starts
    std::thread answer([&done] {
      // The user answers after a while (Escape: the box's Back).
      for (DWORD waited = 0; waited < kOpenMs && !done.load(); waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      namespace sdl = ce::backend::sdl;
      sdl::SimulateKey(true, *sdl::ScancodeFromName("Escape"), 0);
      sdl::SimulateKey(false, *sdl::ScancodeFromName("Escape"), 0);
    });
    ::testing::internal::CaptureStderr();
    ThreadWatch watch(gettid(), kSettle);
    const int answered = MessageBoxW(nullptr, L"Go on?", L"Question", MB_OKCANCEL);
    watch.Stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    ::testing::internal::GetCapturedStderr();
    done = true;
    answer.join();
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(answered, IDCANCEL);
    EXPECT_GE(wall, kOpenMs / 1000.0 - 0.1);
    EXPECT_GE(watch.wakeUps(), 0);
    EXPECT_LE(watch.wakeUps(), MostWakeUps(wall)) << "woken in " << wall << " s";
    EXPECT_LT(watch.runningShare(), kMostRunningShare);
  }
  ce::backend::InputSource::Reset();
}

// On a desktop (the desktop library's own video driver, under a virtual X
// server: see platform/CMakeLists.txt) each kind of modal loop sleeps again
// once it has taken a key the loop does nothing with. A person opens the
// loop, presses Down, and Escape closes it a few seconds later; the loop's
// thread is measured in between. Skipped unless that run asks for it.
INT_PTR CALLBACK EscapableDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

double CpuSecondsOf(pthread_t thread) {
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool Sleeping(pid_t tid) { return StateOf(tid) == 'S'; }

// Waits, at most ten seconds, until the loop's thread has done with what it
// was handed: asleep, and no processor time used over two tenths of a
// second running. A busy machine may keep a woken thread from running for
// long, so no fixed time serves.
void WaitUntilAsleep(pthread_t thread, pid_t tid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int quiet = 0;
  double last = CpuSecondsOf(thread);
  while (quiet < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double now = CpuSecondsOf(thread);
    quiet = now - last < 0.0005 && Sleeping(tid) ? quiet + 1 : 0;
    last = now;
  }
}

TEST(Idle, ModalLoopsOnTheDesktopSleepAgainAfterAKey) {
  if (std::getenv("CE_TEST_ON_DESKTOP") == nullptr) GTEST_SKIP() << "runs on a desktop only";
  ce::kernel::clock::UseRealClock();
  ce::test::ScopedSetting driver("SDL_VIDEODRIVER", "x11");
  {
    ce::test::ScreenConfig desktop{{"DEVICE_BACKEND", "sdl"}};
    ce::backend::InputSource::Reset();
    HDC screen = GetDC(nullptr);  // opens the window
    ASSERT_TRUE(ce::backend::InputSource::Current()->ReadableHere());

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"IdleDesktopOwner";
    RegisterClassW(&wc);
    HWND owner =
        CreateWindowExW(0, L"IdleDesktopOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const std::vector<WORD> dialogBytes = EmptyDialogTemplate();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, L"One");
    AppendMenuW(menu, MF_STRING, 102, L"Two");

    struct Kind {
      const char* name;
      std::function<INT_PTR()> open;
      INT_PTR cancelled;
    };
    const Kind kinds[] = {
        {"dialog",
         [&] {
           return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(dialogBytes.data()), owner,
                                          EscapableDialog, 0);
         },
         IDCANCEL},
        {"message box", [&] { return INT_PTR{MessageBoxW(owner, L"Go on?", L"Question", MB_OKCANCEL)}; }, IDCANCEL},
        {"popup menu", [&] { return INT_PTR{TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 20, owner, nullptr)}; }, 0},
    };
    namespace sdl = ce::backend::sdl;
    const auto press = [](const char* key) {
      sdl::SimulateKey(true, *sdl::ScancodeFromName(key), 0);
      sdl::SimulateKey(false, *sdl::ScancodeFromName(key), 0);
    };
    constexpr auto kMeasured = std::chrono::milliseconds(2500);
    const pthread_t loopThread = pthread_self();
    const pid_t loopTid = gettid();
    for (const Kind& kind : kinds) {
      long wakeUps = -1;
      double runningShare = 1;
      std::thread person([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        press("Down");
        WaitUntilAsleep(loopThread, loopTid);
        ThreadWatch watch(loopTid);
        std::this_thread::sleep_for(kMeasured);
        watch.Stop();
        wakeUps = watch.wakeUps();
        runningShare = watch.runningShare();
        press("Escape");
      });
      ::testing::internal::CaptureStderr();
      const INT_PTR result = kind.open();
      ::testing::internal::GetCapturedStderr();
      person.join();
      EXPECT_EQ(result, kind.cancelled) << kind.name;
      const double measured = std::chrono::duration<double>(kMeasured).count();
      EXPECT_GE(wakeUps, 0) << kind.name;
      EXPECT_LE(wakeUps, MostWakeUps(measured)) << kind.name << ": woken in " << measured << " s after a key";
      EXPECT_LT(runningShare, kMostRunningShare) << kind.name;
    }
    DestroyMenu(menu);
    DestroyWindow(owner);
    UnregisterClassW(L"IdleDesktopOwner", nullptr);
    ReleaseDC(nullptr, screen);
  }
  ce::backend::InputSource::Reset();
}

}  // namespace
