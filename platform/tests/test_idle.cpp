// A program with nothing to do costs no processor time: a window waiting in
// GetMessageW sleeps until its next message, on the host's clock, and so
// does a program inside any modal loop (a dialog, a popup menu, a message
// box on the desktop). What is checked does not depend on the machine's
// speed or load: how often the waiting loop looks at its queue (it looks when
// it is sent something; a loop that polls or wakes itself looks many times
// a second), and that its thread is found asleep when looked at (one that
// spins never is). How often the thread is woken and the share of looks
// that find it running are goals of the benchmark (build/bench/ce_bench_idle,
// run by hand), as is the share of a core an idle program takes
// (build/bench/*_cpu_use.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "backend/input.h"
#include "backend/sdl/key_map.h"
#include "ce/winuser.h"
#include "idle_loops.h"
#include "kernel/clock.h"
#include "scoped_setting.h"
#include "screen_config.h"
#include "thread_watch.h"
#include "wait_for.h"
#include "user/input.h"

namespace {

// Watches the loop of the input thread (loopThread) from once it has
// handled what it was given (a look that found nothing to do) to Stop: how
// often it looked at its queue, and whether its thread was found asleep in a
// look from another thread (every 20 ms).
class LoopWatch {
 public:
  explicit LoopWatch(pid_t loopThread) : thread_(loopThread), start_(ce::user::InputLooks()) {
    watcher_ = std::thread([this] {
      // However long a busy machine keeps the loop from handling what
      // opening it sent, it comes to a look with nothing to do.
      while (!stop_.load() && !ce::user::IdleAfter(start_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (stop_.load()) return;  // stopped before it settled: nothing watched
      settled_ = ce::user::InputLooks();
      while (!stop_.load()) {
        if (ce::test::ThreadState(thread_) == 'S') foundAsleep_ = true;
        ++samples_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  // The loop settled and its thread was looked at often enough to tell: a
  // loop a busy machine kept from settling until its end tells nothing.
  bool Watched() const { return samples_.load() >= 10; }
  ~LoopWatch() { Stop(); }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  void Stop() {
    if (!watcher_.joinable()) return;
    stop_ = true;
    watcher_.join();
    looks_ = settled_ == 0 ? -1 : static_cast<long>(ce::user::InputLooks() - settled_.load());
  }
  // Looks from the first idle one on; -1 when the loop never came to one.
  long looks() const { return looks_; }
  bool foundAsleep() const { return foundAsleep_; }

 private:
  const ce::user::IdleWatch numbered_;
  const pid_t thread_;
  const std::uint64_t start_;
  std::atomic<std::uint64_t> settled_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> foundAsleep_{false};
  std::atomic<int> samples_{0};
  long looks_ = -1;
  std::thread watcher_;
};

// The most looks an idle loop takes until what ends it comes: the timer or
// key that ends it, a paint. A loop that polls every 15 ms takes hundreds.
constexpr long kMostLooks = 8;

// Each loop open for 3 s on the test's thread, the input thread: once it
// has handled what opening it sent, it looks at its queue only for what
// ends it, and its thread is found asleep. A loop that a busy machine kept
// from settling for most of that time is opened again for twice as long.
TEST(Idle, LoopsWithNothingToDoSleepUntilWhatEndsThem) {
  constexpr DWORD kOpenMs = 3000;
  for (const ce::test::IdleLoop loop : ce::test::kIdleLoops) {
    SCOPED_TRACE(ce::test::IdleLoopName(loop));
    std::unique_ptr<LoopWatch> watch;
    ce::test::IdleRun run;
    DWORD openMs = kOpenMs;
    for (;; openMs *= 2) {
      run = ce::test::RunIdleLoop(
          loop, openMs,
          [&watch] {
            ::testing::internal::CaptureStderr();  // a message box is written there too
            watch = std::make_unique<LoopWatch>(gettid());
          },
          [&watch] {
            watch->Stop();
            ::testing::internal::GetCapturedStderr();
          });
      if (watch->Watched() || openMs >= 8 * kOpenMs) break;
    }
    EXPECT_TRUE(run.ended) << "did not end as it should";
    EXPECT_GE(run.wall, openMs / 1000.0 - 0.1) << "ended early";
    EXPECT_TRUE(ce::user::IsInputThread());
    EXPECT_GE(watch->looks(), 0) << "never came to a look with nothing to do";
    EXPECT_LE(watch->looks(), kMostLooks);
    EXPECT_TRUE(watch->foundAsleep());
  }
}

// On a desktop (the desktop library's own video driver, under a virtual X
// server: see platform/CMakeLists.txt) each kind of modal loop sleeps again
// once it has taken a key the loop does nothing with. A person opens the
// loop, presses Down once it is open, and Escape closes it a few seconds
// later; the loop is watched in between. Skipped unless that run asks for
// it.
INT_PTR CALLBACK EscapableDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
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
    const std::vector<WORD> dialogBytes = ce::test::idle_detail::EmptyDialogTemplate();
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
    const pid_t loopThread = gettid();
    for (const Kind& kind : kinds) {
      long looks = -1;
      bool asleep = false;
      const ce::user::IdleWatch numbered;
      const std::uint64_t opening = ce::user::InputLooks();
      std::thread person([&] {
        // The loop is open once it looked and found nothing to do, however
        // long a busy machine takes to open it.
        ce::test::WaitFor([&] { return ce::user::IdleAfter(opening); });
        {
          // From the key on: the loop's looks once it has handled the key.
          LoopWatch watch(loopThread);
          press("Down");
          std::this_thread::sleep_for(kMeasured);
          // A busy machine may take most of that to settle the loop.
          ce::test::WaitFor([&] { return watch.Watched(); });
          watch.Stop();
          looks = watch.looks();
          asleep = watch.foundAsleep();
        }
        press("Escape");
      });
      ::testing::internal::CaptureStderr();
      const INT_PTR result = kind.open();
      ::testing::internal::GetCapturedStderr();
      person.join();
      EXPECT_EQ(result, kind.cancelled) << kind.name;
      EXPECT_GE(looks, 0) << kind.name << ": never came to a look with nothing to do after the key";
      EXPECT_LE(looks, kMostLooks) << kind.name << ": looks after the key";
      EXPECT_TRUE(asleep) << kind.name;
    }
    DestroyMenu(menu);
    DestroyWindow(owner);
    UnregisterClassW(L"IdleDesktopOwner", nullptr);
    ReleaseDC(nullptr, screen);
  }
  ce::backend::InputSource::Reset();
}

}  // namespace
