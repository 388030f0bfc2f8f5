// What a program with nothing to do costs: a waiting window, a dialog, a
// popup menu and a message box on the desktop back end (its library's dummy
// video driver), each open for 10 s on the host's clock. Reported: how
// often the loop's thread was woken (the kernel's count of its voluntary
// context switches, from a second after the loop opened) and the share of
// looks (every 20 ms) that found it running. The goals: at most 2 wake-ups
// a second (and 10 more), found running in under half the looks; a loop
// over them fails its benchmark. Both figures grow on a loaded machine:
// run it on a quiet one. The tests check what does not depend on load
// (platform/tests/test_idle.cpp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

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

}  // namespace
