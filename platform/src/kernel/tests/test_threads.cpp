/*
 * Exercises the platform's thread and interlocked calls under gtest. Each test starts a platform
 * thread through StartThread with a ThreadBody lambda, steers it with events, atomics or the
 * virtual clock, and collects its exit code with JoinThread. The lambdas capture test locals by
 * reference, so a thread must be joined before its test returns. Tests that call UseVirtualClock
 * rely on Sleep passing only while the other platform threads wait too, which makes the suspension
 * checks independent of host timing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "ce/winbase.h"
#include "kernel/clock.h"
#include "kernel/handles.h"
#include "kernel/wait.h"
#include "platform_thread.h"

namespace {

namespace clock = ce::kernel::clock;
using ce::test::JoinThread;
using ce::test::StartThread;
using ce::test::ThreadBody;

using clock::kStart2010;

TEST(Threads, RunAtOnceAndReportTheirExitCode) {
  // The manual-reset event go keeps the thread inside its body, so the test can see it still
  // running: exit code STILL_ACTIVE and a zero time-out wait that times out.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD seenId = 0;
  ThreadBody body([&] {
    seenId = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);
    return DWORD{42};
  });
  DWORD id = 0;
  // Flags 0 start the thread at once; the third argument receives the new thread's id, which must
  // differ from the caller's.
  HANDLE thread = StartThread(body, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(go);
  // JoinThread yields the body's return value, 42, and seenId is only read after the join, when
  // the thread has written it.
  EXPECT_EQ(JoinThread(thread), 42u);
  EXPECT_EQ(seenId, id);
  // Platform threads live in the host process, so the platform's process id is the host's
  // getpid().
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
  CloseHandle(go);
}

TEST(Threads, ExitThreadUnwindsWithItsCode) {
  bool unwound = false;
  // ExitThread must leave the body by unwinding, so Mark's destructor sets unwound even though
  // control never returns from ExitThread.
  ThreadBody body([&]() -> DWORD {
    struct Mark {
      bool* flag;
      ~Mark() { *flag = true; }
    } mark{&unwound};
    ExitThread(7);
  });
  EXPECT_EQ(JoinThread(StartThread(body)), 7u);
  EXPECT_TRUE(unwound);
}

TEST(Threads, TerminateEndsAThreadBlockedInAWait) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool unwound = false;
  bool returned = false;
  ThreadBody body([&] {
    struct Mark {
      bool* flag;
      ~Mark() { *flag = true; }
    } mark{&unwound};
    // The blocked event is a handshake: TerminateThread is called only once the thread is inside
    // its endless wait on never.
    SetEvent(blocked);
    WaitForSingleObject(never, INFINITE);
    returned = true;
    return DWORD{0};
  });
  HANDLE thread = StartThread(body);
  WaitForSingleObject(blocked, INFINITE);
  EXPECT_TRUE(TerminateThread(thread, 99));
  // The exit code is the one passed to TerminateThread, 99. unwound true with returned false shows
  // the wait ended by unwinding past the rest of the body.
  EXPECT_EQ(JoinThread(thread), 99u);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(returned);
  CloseHandle(never);
  CloseHandle(blocked);
}

TEST(Threads, TerminatedThreadThatNeverWaitsEndsWithTheTerminateCode) {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  ThreadBody body([&] {
    started = true;
    // A busy loop with no platform wait, so the termination cannot take effect while it spins; the
    // body even returns 1 after release, yet the exit code is still 5.
    while (!release) {}
    return DWORD{1};
  });
  HANDLE thread = StartThread(body);
  while (!started) {}
  EXPECT_TRUE(TerminateThread(thread, 5));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "it has not reached a wait yet";
  release = true;
  EXPECT_EQ(JoinThread(thread), 5u);
}

TEST(Threads, CreatedSuspendedRunsOnlyAfterResume) {
  clock::UseVirtualClock(0, kStart2010);
  std::atomic<bool> ran{false};
  ThreadBody body([&] {
    ran = true;
    return DWORD{0};
  });
  HANDLE thread = StartThread(body, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  Sleep(1000);  // returns once the new thread waits too, so it had every chance to run
  EXPECT_FALSE(ran);
  // Suspend counts stack: creation suspended gives 1, SuspendThread returns 1 and raises it to 2,
  // and each ResumeThread returns the count before lowering it, 2 then 1. The thread runs only
  // once the count reaches 0.
  EXPECT_EQ(SuspendThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(JoinThread(thread), 0u);
  EXPECT_TRUE(ran);
}

TEST(Threads, SelfSuspendWaitsForResume) {
  clock::UseVirtualClock(0, kStart2010);
  DWORD previous = 0xFFFF;
  std::atomic<int> stage{0};
  ThreadBody body([&] {
    stage = 1;
    // Through the pseudo handle the thread suspends itself: the previous count is 0, and the call
    // blocks here until the main thread's ResumeThread.
    previous = SuspendThread(GetCurrentThread());
    stage = 2;
    return DWORD{0};
  });
  HANDLE thread = StartThread(body);
  Sleep(10);  // the thread is suspended once every thread waits
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(JoinThread(thread), 0u);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(previous, 0u);
}

TEST(Threads, SuspendByAnotherThreadStopsAtItsNextWait) {
  clock::UseVirtualClock(0, kStart2010);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> stage{0};
  ThreadBody body([&] {
    WaitForSingleObject(go, INFINITE);
    stage = 1;
    Sleep(5);
    stage = 2;
    return DWORD{0};
  });
  HANDLE thread = StartThread(body);
  // The thread is already blocked on go, so SuspendThread returns the prior count 0 and only takes
  // hold when that wait ends, which is why stage stays 0 after SetEvent.
  EXPECT_EQ(SuspendThread(thread), 0u);
  SetEvent(go);
  Sleep(100);
  EXPECT_EQ(stage, 0) << "the wait that was under way ends suspended";
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 0u) << "resuming a running thread changes nothing";
  EXPECT_EQ(JoinThread(thread), 0u);
  EXPECT_EQ(stage, 2);
  CloseHandle(go);
}

// How the watch of a program's end sees a thread wait: outside the
// platform's waits (running), in a wait bound to end (a time-out, or a host
// call marked as answered within a bound), in one with no end while another
// thread of the program runs, and in one with no end while every thread
// waits.
TEST(Threads, TheWatchOfTheEndSeesHowAThreadWaits) {
  using ce::kernel::Waiting;
  HANDLE timed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE endless = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE observed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> step{0};
  std::atomic<bool> marked{false};
  ThreadBody body([&] {
    // Spinning without a platform wait keeps the first reading at kNot; step 1 sends the thread
    // into a 60-second timed wait.
    while (step.load() == 0) {}
    WaitForSingleObject(timed, 60000);
    {
      // While mark lives the thread counts as being in a bounded host wait; usleep is a host call,
      // not a platform wait.
      const ce::kernel::BoundedHostWait mark;
      marked = true;
      while (step.load() == 1) ::usleep(1000);
    }
    // A wait with no time-out reads as kOnOthers while the main thread runs, and as kUnbounded
    // once the main thread waits as well.
    WaitForSingleObject(endless, INFINITE);
    return DWORD{0};
  });
  DWORD id = 0;
  HANDLE thread = StartThread(body, 0, &id);
  ASSERT_NE(thread, nullptr);
  // Until the thread is seen so; the limit only tells a wrong answer from
  // a slow thread.
  const auto seen = [id](Waiting waiting) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ce::kernel::WaitingOf(id) != waiting && std::chrono::steady_clock::now() < until) ::usleep(1000);
    return ce::kernel::WaitingOf(id) == waiting;
  };
  EXPECT_TRUE(seen(Waiting::kNot));
  step = 1;
  EXPECT_TRUE(seen(Waiting::kBounded)) << "a wait with a time-out";
  // Ending the timed wait early moves the thread to the marked section; waiting for marked keeps
  // the kBounded of the timed wait from being taken for that of the mark.
  SetEvent(timed);
  while (!marked.load()) ::usleep(1000);
  EXPECT_TRUE(seen(Waiting::kBounded)) << "a host call marked";
  step = 2;
  EXPECT_TRUE(seen(Waiting::kOnOthers)) << "this thread runs";
  // This thread waits too: a thread unknown to the platform looks.
  Waiting whileAllWait = Waiting::kNot;
  // The looker keeps the last value it read in whileAllWait, so a time-out shows up as a wrong
  // value in the check after the join.
  std::thread looker([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((whileAllWait = ce::kernel::WaitingOf(id)) != Waiting::kUnbounded &&
           std::chrono::steady_clock::now() < until) {
      ::usleep(1000);
    }
    SetEvent(observed);
  });
  WaitForSingleObject(observed, INFINITE);
  // Joining before whileAllWait is read makes the looker's last write visible here.
  looker.join();
  EXPECT_EQ(whileAllWait, Waiting::kUnbounded);
  SetEvent(endless);
  EXPECT_EQ(JoinThread(thread), 0u);
  EXPECT_EQ(ce::kernel::WaitingOf(id), Waiting::kNot) << "an ended thread";
  for (HANDLE event : {timed, endless, observed}) CloseHandle(event);
}

TEST(Threads, PrioritiesAreRecordedAndReadBack) {
  struct Case {
    int set;
    int ce;
  };
  // The table the test expects: each standard level maps to a CE priority from 248 for time
  // critical to 255 for idle, one step apart, and reads back unchanged.
  const Case cases[] = {{THREAD_PRIORITY_TIME_CRITICAL, 248}, {THREAD_PRIORITY_HIGHEST, 249},
                        {THREAD_PRIORITY_ABOVE_NORMAL, 250},  {THREAD_PRIORITY_NORMAL, 251},
                        {THREAD_PRIORITY_BELOW_NORMAL, 252},  {THREAD_PRIORITY_LOWEST, 253},
                        {THREAD_PRIORITY_ABOVE_IDLE, 254},    {THREAD_PRIORITY_IDLE, 255}};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ThreadBody body([&] { return WaitForSingleObject(go, INFINITE); });
  HANDLE thread = StartThread(body);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (const Case& c : cases) {
    ASSERT_TRUE(SetThreadPriority(thread, c.set));
    EXPECT_EQ(GetThreadPriority(thread), c.set);
    EXPECT_EQ(CeGetThreadPriority(thread), c.ce);
  }
  // A CE priority of 100, numerically below the 248 mapped from time critical, still reads back as
  // THREAD_PRIORITY_TIME_CRITICAL.
  ASSERT_TRUE(CeSetThreadPriority(thread, 100));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);

  // -1 and 8 fall outside the accepted levels; 256 likewise falls outside the CE range ending at
  // 255.
  for (int bad : {-1, 8}) {
    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(thread, bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(CeSetThreadPriority(thread, 256));
  SetEvent(go);
  // JoinThread also closes the handle, so the later read fails with ERROR_INVALID_HANDLE.
  JoinThread(thread);
  SetLastError(0);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN) << "closed handle";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(go);
}

TEST(Threads, BadHandlesFailTheirCalls) {
  struct NotWaitable : ce::kernel::KernelObject {
    // A live kernel object of kind File: a valid handle, but not a thread and not waitable.
    NotWaitable() : KernelObject(ce::kernel::HandleKind::File) {}
  };
  HANDLE file = ce::kernel::InsertHandle(std::make_shared<NotWaitable>());
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  // Each call rejects all four handles; the suspend and resume counts report failure as
  // 0xFFFFFFFF.
  for (HANDLE h : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, closed, file}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(h, &code));
    EXPECT_EQ(SuspendThread(h), 0xFFFFFFFFu);
    EXPECT_EQ(ResumeThread(h), 0xFFFFFFFFu);
    EXPECT_FALSE(TerminateThread(h, 0));
  }
  CloseHandle(file);
  SetLastError(0);
  // A null start routine makes CreateThread fail with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Interlocked, CountsExactlyUnderContention) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50000;
  LONG volatile counter = 0;
  LONG volatile sum = 0;
  LONG volatile spin = 0;
  LONG volatile inside = 0;
  bool overlapped = false;
  ThreadBody body([&] {
    // Each round leaves counter one higher and sum three higher, so with 8 threads of 50000 rounds
    // the exact totals 400000 and 1200000 show that no update was lost.
    for (int i = 0; i < kRounds; ++i) {
      InterlockedIncrement(&counter);
      InterlockedExchangeAdd(&sum, 3);
      InterlockedDecrement(&counter);
      InterlockedIncrement(&counter);
      // A spin lock made of compare-exchange admits one thread at a time.
      while (InterlockedCompareExchange(&spin, 1, 0) != 0) {}
      // inside rises above 1 only if two threads hold the spin lock at the same time.
      if (InterlockedIncrement(&inside) != 1) overlapped = true;
      InterlockedDecrement(&inside);
      InterlockedExchange(&spin, 0);
    }
    return DWORD{0};
  });
  HANDLE threads[kThreads];
  for (HANDLE& t : threads) t = StartThread(body);
  // With wait-all TRUE the call returns WAIT_OBJECT_0 only after all eight threads have ended; the
  // handles are closed here because JoinThread is not used.
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(sum, 3 * kThreads * kRounds);
  EXPECT_FALSE(overlapped);
}

TEST(Interlocked, ReturnValuesAndWrapAround) {
  LONG volatile v = INT32_MAX;
  // Increment and decrement return the new value and wrap at 32 bits; exchange, exchange-add and
  // compare-exchange return the value before the call, so 5 plus -7 leaves -2, and
  // compare-exchange stores 10 only when the comparand -2 matches.
  EXPECT_EQ(InterlockedIncrement(&v), INT32_MIN);
  EXPECT_EQ(InterlockedDecrement(&v), INT32_MAX);
  EXPECT_EQ(InterlockedExchange(&v, 5), INT32_MAX);
  EXPECT_EQ(InterlockedExchangeAdd(&v, -7), 5);
  EXPECT_EQ(v, -2);
  EXPECT_EQ(InterlockedCompareExchange(&v, 10, 3), -2) << "no match: unchanged";
  EXPECT_EQ(v, -2);
  EXPECT_EQ(InterlockedCompareExchange(&v, 10, -2), -2);
  EXPECT_EQ(v, 10);
}

}  // namespace
