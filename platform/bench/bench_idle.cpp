// What a program with nothing to do costs: a waiting window, a dialog, a
// popup menu and a message box on the desktop back end (its library's dummy
// video driver), each open for 10 s on the host's clock. Reported: how
// often the loop's thread was woken (the kernel's count of its voluntary
// context switches, from a second after the loop opened) and the share of
// looks (every 20 ms) that found it running. The goals: at most 2 wake-ups
// a second (and 10 more), found running in under half the looks; a loop
// over them fails its benchmark. And a thread's loop with a 20 ms timer
// running, for 100 ticks: its thread is woken once a tick, in its own timed
// wait, and no other thread of the program wakes to deliver them (goals: at
// most 2 more wake-ups than ticks, at most 2 of other threads). The figures
// grow on a loaded machine: run it on a quiet one. The tests check what
// does not depend on load (platform/tests/test_idle.cpp, the timers').
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "ce/winbase.h"
#include "ce/winuser.h"
#include "idle_loops.h"
#include "thread_watch.h"

namespace {

constexpr DWORD kOpenMs = 10000;

void BM_IdleLoop(benchmark::State& state) {
  const auto loop = static_cast<ce::test::IdleLoop>(state.range(0));
  state.SetLabel(ce::test::IdleLoopName(loop));
  for (auto _ : state) {
    std::unique_ptr<ce::test::ThreadWatch> watch;
    const ce::test::IdleRun run = ce::test::RunIdleLoop(
        loop, kOpenMs, [&watch] { watch = std::make_unique<ce::test::ThreadWatch>(gettid(), std::chrono::seconds(1)); },
        [&watch] { watch->Stop(); });
    const double measured = run.wall - 1;
    state.counters["wake_ups_per_s"] = static_cast<double>(watch->wakeUps()) / measured;
    state.counters["running_share"] = watch->runningShare();
    if (!run.ended) {
      state.SkipWithError("the loop did not end as it should");
    } else if (watch->wakeUps() < 0 || watch->wakeUps() > 10 + static_cast<long>(2 * measured)) {
      state.SkipWithError(
          ("over the goal: woken " + std::to_string(watch->wakeUps()) + " times in " + std::to_string(measured) + " s")
              .c_str());
    } else if (watch->runningShare() >= 0.5) {
      state.SkipWithError("over the goal: found running in half the looks or more");
    }
  }
}
BENCHMARK(BM_IdleLoop)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kSettleTicks = 10;
constexpr int kMeasuredTicks = 100;

struct TickLoop {
  std::atomic<pid_t> tid{0};
  std::atomic<int> ticks{0};
  HANDLE settled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE measured = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~TickLoop() {
    CloseHandle(settled);
    CloseHandle(measured);
  }
};

DWORD WINAPI RunTickLoop(LPVOID parameter) {
  auto& loop = *static_cast<TickLoop*>(parameter);
  loop.tid = gettid();
  SetTimer(nullptr, 0, 20, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != WM_TIMER) continue;
    const int n = ++loop.ticks;
    if (n == kSettleTicks) SetEvent(loop.settled);
    if (n == kSettleTicks + kMeasuredTicks) SetEvent(loop.measured);
  }
  return 0;
}

void BM_TimerTicks(benchmark::State& state) {
  for (auto _ : state) {
    TickLoop loop;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunTickLoop, &loop, 0, &threadId);
    if (thread == nullptr) {
      state.SkipWithError("no thread");
      return;
    }
    const bool settled = WaitForSingleObject(loop.settled, 60000) == WAIT_OBJECT_0;
    const int ticks0 = loop.ticks;
    const std::map<pid_t, long> before = ce::test::WakeUpsOfEveryThread();
    const bool measured = settled && WaitForSingleObject(loop.measured, 60000) == WAIT_OBJECT_0;
    const std::map<pid_t, long> after = ce::test::WakeUpsOfEveryThread();
    const int ticks = loop.ticks - ticks0;
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    long own = 0, others = 0;
    for (const auto& [tid, wakeUps] : after) {
      const auto was = before.find(tid);
      const long woken = wakeUps - (was != before.end() ? was->second : 0);
      if (tid == loop.tid) {
        own = woken;
      } else if (tid != gettid()) {
        others += woken;
      }
    }
    state.counters["ticks"] = ticks;
    state.counters["own_wake_ups"] = static_cast<double>(own);
    state.counters["other_wake_ups"] = static_cast<double>(others);
    if (!measured) {
      state.SkipWithError("the ticks did not come");
    } else if (own > ticks + 2) {
      state.SkipWithError(
          ("over the goal: woken " + std::to_string(own) + " times for " + std::to_string(ticks) + " ticks").c_str());
    } else if (others > 2) {
      state.SkipWithError(("over the goal: other threads woken " + std::to_string(others) + " times").c_str());
    }
  }
}
BENCHMARK(BM_TimerTicks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
