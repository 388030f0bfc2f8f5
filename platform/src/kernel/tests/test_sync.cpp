/*
 * Exercises the kernel's synchronization calls the way a program would: events, single and
 * multiple waits, mutexes (local, named and held by another process) and critical sections,
 * checking signal state, return codes and the last error. Worker threads run a ThreadBody lambda
 * through StartThread and are collected with JoinThread, which returns the body's result. Tests
 * that let threads settle switch to the virtual clock first. They rely on a Sleep there returning
 * only once the other threads are blocked, and on a blocked wait letting virtual time jump ahead.
 * Cross-process cases start the MutexHolder child, read its one-line report, then kill, stop,
 * resume or await it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "child_process.h"
#include "kernel/clock.h"
#include "platform_thread.h"

namespace {

namespace clock = ce::kernel::clock;
using ce::test::JoinThread;
using ce::test::StartThread;
using ce::test::ThreadBody;

using clock::kStart2010;

// A zero time-out makes this a poll that never blocks. On an auto-reset event a true result also
// consumes the signal, and the tests use that to reset it.
bool IsSignaled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Each row pairs a header constant with the number the device API uses. INFINITE and WAIT_FAILED
// are meant to share one value.
TEST(SyncHeader, ValuesMatchTheDevice) {
  const std::pair<long long, long long> values[] = {
      {INFINITE, 0xFFFFFFFFll},
      {WAIT_OBJECT_0, 0},
      {WAIT_ABANDONED_0, 0x80},
      {WAIT_TIMEOUT, 258},
      {WAIT_FAILED, 0xFFFFFFFFll},
      {MAXIMUM_WAIT_OBJECTS, 64},
      {STILL_ACTIVE, 0x103},
      {CREATE_SUSPENDED, 4},
      {EVENT_PULSE, 1},
      {EVENT_RESET, 2},
      {EVENT_SET, 3},
      {THREAD_PRIORITY_TIME_CRITICAL, 0},
      {THREAD_PRIORITY_HIGHEST, 1},
      {THREAD_PRIORITY_NORMAL, 3},
      {THREAD_PRIORITY_LOWEST, 5},
      {THREAD_PRIORITY_IDLE, 7},
      {CE_THREAD_PRIO_256_NORMAL, 251},
      {THREAD_PRIORITY_ERROR_RETURN, 0x7FFFFFFF},
  };
  // Both sides are long long, so unsigned DWORD constants and small signed priorities compare
  // without sign conversion; the index names the failing row.
  for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(values[i].first, values[i].second) << "entry " << i;
}

// All three are unnamed. Only autoEvent is auto-reset, and the first two start signaled.
TEST(Events, AutoResetPassesOneWaitManualResetStays) {
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manualEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE unsignaled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(IsSignaled(autoEvent));
  EXPECT_FALSE(IsSignaled(autoEvent)) << "the wait reset it";
  EXPECT_TRUE(IsSignaled(manualEvent));
  EXPECT_TRUE(IsSignaled(manualEvent));
  EXPECT_FALSE(IsSignaled(unsignaled));
  // ResetEvent returns TRUE on success.
  EXPECT_TRUE(ResetEvent(manualEvent));
  EXPECT_FALSE(IsSignaled(manualEvent));
  // EventModify with EVENT_SET and EVENT_RESET acts as SetEvent and ResetEvent do.
  EXPECT_TRUE(EventModify(autoEvent, EVENT_SET));
  EXPECT_TRUE(IsSignaled(autoEvent));
  EXPECT_TRUE(EventModify(manualEvent, EVENT_SET));
  EXPECT_TRUE(EventModify(manualEvent, EVENT_RESET));
  EXPECT_FALSE(IsSignaled(manualEvent));
  // Clearing the last error first proves the refused action code, one past EVENT_SET, is what set
  // ERROR_INVALID_PARAMETER.
  SetLastError(0);
  EXPECT_FALSE(EventModify(manualEvent, 4));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (HANDLE h : {autoEvent, manualEvent, unsignaled}) CloseHandle(h);
}

// Starts `count` threads that wait for the event and count their release.
struct Waiters {
  // The body captures this, so every thread bumps this object's atomic counter in place. released
  // is declared before body and threads, so it is initialized before any thread can touch it.
  explicit Waiters(HANDLE event, int count)
      : body([this, event] {
          WaitForSingleObject(event, INFINITE);
          released.fetch_add(1);
          return DWORD{0};
        }) {
    for (int i = 0; i < count; ++i) threads.push_back(StartThread(body));
  }
  // Each join blocks until that thread got the event. A test must release every waiter before a
  // Waiters leaves scope, or the destructor hangs.
  ~Waiters() {
    for (HANDLE t : threads) JoinThread(t);
  }
  std::atomic<int> released{0};
  ThreadBody body;
  std::vector<HANDLE> threads;
};

// On the virtual clock each Sleep(1) returns only after both waiters are blocked again, so the
// counts read right after it are settled.
TEST(Events, SetReleasesOneWaiterOfAnAutoResetEvent) {
  clock::UseVirtualClock(0, kStart2010);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Waiters waiters(event, 2);
  Sleep(1);  // returns when both wait
  // With two waiters on an auto-reset event, one set wakes exactly one of them and is used up by
  // that wake, so the event reads unsignaled afterwards.
  SetEvent(event);
  Sleep(1);
  EXPECT_EQ(waiters.released, 1);
  EXPECT_FALSE(IsSignaled(event));
  // The second set frees the last waiter, so the destructor's joins return.
  SetEvent(event);
  Sleep(1);
  EXPECT_EQ(waiters.released, 2);
  CloseHandle(event);
}

TEST(Events, PulseReleasesOnlyThreadsWaitingNow) {
  clock::UseVirtualClock(0, kStart2010);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // PulseEvent succeeds even with no waiters, but leaves nothing behind.
  EXPECT_TRUE(PulseEvent(manual));
  EXPECT_FALSE(IsSignaled(manual)) << "a pulse with nobody waiting is lost";
  {
    Waiters all(manual, 3);
    Waiters one(autoEvent, 2);
    Sleep(1);
    EXPECT_TRUE(PulseEvent(manual));
    // Pulsing the auto-reset event releases only one of its two waiters. The manual pulse released
    // all three, and both events end unsignaled.
    EXPECT_TRUE(EventModify(autoEvent, EVENT_PULSE));
    Sleep(1);
    EXPECT_EQ(all.released, 3);
    EXPECT_EQ(one.released, 1);
    EXPECT_FALSE(IsSignaled(manual));
    EXPECT_FALSE(IsSignaled(autoEvent));
    // This frees the second auto-reset waiter so the destructor of `one` can join it; `all` is
    // already fully released.
    SetEvent(autoEvent);
  }
  CloseHandle(manual);
  CloseHandle(autoEvent);
}

TEST(Events, NamedEventsAreSharedInTheProgram) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"BackLightChangeEvent");
  ASSERT_NE(first, nullptr);
  // A fresh name sets ERROR_SUCCESS; reopening an existing one sets ERROR_ALREADY_EXISTS. That is
  // how programs tell the two apart.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The second call asks for auto-reset and signaled, but gets the existing manual-reset,
  // unsignaled object under a new handle.
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, L"BackLightChangeEvent");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsSignaled(second)) << "the existing event keeps its state";
  SetEvent(first);
  EXPECT_TRUE(IsSignaled(second));
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, L"backlightchangeevent");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names are case-sensitive";

  SetLastError(0);
  // A name already used by an event cannot name a mutex: the call returns null with
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"BackLightChangeEvent"), nullptr) << "a name of another kind";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (HANDLE h : {first, second, other}) CloseHandle(h);
  // Only after all three handles, including the differently cased one, are closed is the name
  // created anew.
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, L"BackLightChangeEvent");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the name goes with its last handle";
  CloseHandle(fresh);
}

TEST(Waits, AnyReportsTheLowestSignaledIndexAllWaitsForEveryOne) {
  HANDLE e[3];
  for (HANDLE& h : e) h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(e[2]);
  SetEvent(e[1]);
  // Wait-any returns the lowest signaled index and consumes only that auto-reset event, so the
  // next poll finds index 2.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);

  SetEvent(e[0]);
  SetEvent(e[1]);
  // With e[2] unset, wait-all times out and leaves e[0] and e[1] signaled. The set on e[0] right
  // after is redundant and keeps the state explicit.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(IsSignaled(e[0])) << "a wait-all that fails takes nothing";
  SetEvent(e[0]);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
  for (HANDLE h : e) EXPECT_FALSE(IsSignaled(h)) << "a wait-all takes every object";

  // A blocked wait-all is granted when the last object arrives.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  // The thread blocks in an unbounded wait-all on all three events, which start unsignaled after
  // the previous wait-all consumed them.
  ThreadBody body([&] {
    result = WaitForMultipleObjects(3, e, TRUE, INFINITE);
    return DWORD{0};
  });
  HANDLE thread = StartThread(body);
  SetEvent(e[0]);
  SetEvent(e[2]);
  // The thread cannot have finished while e[1] is still unset. A zero-time-out wait on a thread
  // handle reports WAIT_TIMEOUT while it runs.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(e[1]);
  JoinThread(thread);
  EXPECT_EQ(result, WAIT_OBJECT_0);
  for (HANDLE h : e) CloseHandle(h);
  CloseHandle(done);
}

TEST(Waits, RefuseBadArguments) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  // Every slot holds the same signaled manual-reset event. Repeats are legal for wait-any but make
  // the wait-all case invalid.
  for (HANDLE& h : many) h = e;
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
  };
  // Rows are refused in turn: zero handles, one more than MAXIMUM_WAIT_OBJECTS (65), a null array,
  // and wait-all over a repeated handle.
  const Case cases[] = {
      {0, many, FALSE}, {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE}, {1, nullptr, FALSE}, {2, many, TRUE}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0)
      << "repeats are fine in wait-any";
  CloseHandle(e);
}

TEST(Mutexes, RecursiveOwnershipAndNotOwner) {
  // The mutex is created owned, and the owner's zero wait below succeeds again, raising its
  // recursion count to two.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";
  DWORD otherResult = 0;
  DWORD releaseError = 0;
  // Run on another thread, the wait times out and ReleaseMutex fails with ERROR_NOT_OWNER. The
  // body is started twice and overwrites its results each time.
  ThreadBody other([&] {
    otherResult = WaitForSingleObject(mutex, 0);
    SetLastError(0);
    if (!ReleaseMutex(mutex)) releaseError = GetLastError();
    return DWORD{0};
  });
  JoinThread(StartThread(other));
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  EXPECT_EQ(releaseError, ERROR_NOT_OWNER);
  // Each release drops one level: after the first the mutex is still held, and after the second a
  // third release fails.
  EXPECT_TRUE(ReleaseMutex(mutex));
  JoinThread(StartThread(other));
  EXPECT_EQ(otherResult, WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(mutex);
}

TEST(Mutexes, PassOnWhenTheOwnerEnds) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // The thread ends while it still owns the mutex. JoinThread hands back the wait result as the
  // thread's exit code.
  ThreadBody owner([&] { return WaitForSingleObject(mutex, INFINITE); });  // ends owning it
  EXPECT_EQ(JoinThread(StartThread(owner)), WAIT_OBJECT_0);
  // The owner's end frees the mutex, so a plain WAIT_OBJECT_0 is returned here rather than an
  // abandoned result.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutexes, NamedMutexIsSharedAndReportsExistence) {
  HANDLE first = CreateMutexW(nullptr, TRUE, L"SkinnerClass_Vocamo");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Opening the existing name with bInitialOwner TRUE does not take it a second time. The object
  // stays owned once, by the first call.
  HANDLE second = CreateMutexW(nullptr, TRUE, L"SkinnerClass_Vocamo");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD otherResult = 0;
  ThreadBody other([&] {
    otherResult = WaitForSingleObject(second, 0);
    return DWORD{0};
  });
  JoinThread(StartThread(other));
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  // One release through either handle frees the single hold, so the release through the other
  // handle then fails.
  EXPECT_TRUE(ReleaseMutex(second)) << "one object behind both handles, taken once";
  EXPECT_FALSE(ReleaseMutex(first));
  CloseHandle(first);
  CloseHandle(second);
  HANDLE odd = CreateMutexW(nullptr, FALSE, L"a/b\\..\\c d\u00e9");
  EXPECT_NE(odd, nullptr) << "any characters make a name";
  CloseHandle(odd);
}

// Another program takes the named mutex args[0] and reports whether it got
// it ("owned" or "refused"); then, as args[1] says, it waits to be killed
// ("killed"), leaves with _exit while it owns it ("exit"), stops itself and
// releases it once it goes on ("stopped"), or releases it after that many
// milliseconds of the host's time and leaves.
CE_TEST_CHILD(MutexHolder) {
  // A wrong argument count exits with 2 before any mutex is touched.
  if (args.size() != 2) return 2;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, ce::WideFromUtf8(args[0]).c_str());
  // The mutex is created unowned and then polled, so "owned" means the name was free or unheld at
  // that instant.
  const bool owned = mutex && WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
  ce::test::Report(owned ? "owned" : "refused");
  if (args[1] == "killed") {
    // pause only returns for a handled signal, so the loop keeps the child holding the mutex until
    // it is killed.
    for (;;) ::pause();
  }
  if (args[1] == "stopped") {
    ::raise(SIGSTOP);  // as Ctrl-Z or a debugger stops it; it lets go once it goes on
    // This runs once SIGCONT resumes the process.
    ReleaseMutex(mutex);
    ::_exit(0);
  }
  if (args[1] != "exit") {
    ::usleep(static_cast<useconds_t>(std::stoul(args[1])) * 1000);
    ReleaseMutex(mutex);
  }
  ::_exit(0);
}

// Starts the MutexHolder child for mutex name; false unless it owns it.
bool StartMutexHolder(ce::test::ChildProcess& child, const wchar_t* name, const std::string& then) {
  // A failed start, a refused mutex or a missing line all give false; ReadLine blocks until the
  // child reports.
  return child.Start("MutexHolder", {ce::Utf8FromWide(name), then}) && child.ReadLine() == "owned";
}

TEST(Mutexes, NamedMutexOfAKilledProgramCanBeTakenAgain) {
  // The child holds and releases on host time, so host time must drive the waits here as well.
  clock::UseRealClock();  // the other program lives on the host's time
  ce::test::ChildProcess child;
  ASSERT_TRUE(StartMutexHolder(child, L"Held by a child", "killed"));
  // bInitialOwner is TRUE, but the name exists and the child owns it, so the call returns a handle
  // without taking ownership.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Held by a child");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT) << "the child owns it, so it was not taken";

  // A thread already waiting takes it once the child is gone.
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  // The event only shows the thread is about to wait. If the kill lands first, the wait finds the
  // mutex already free, and the test holds either way. The 60 s limit bounds a wait that is never
  // granted.
  ThreadBody waiter([&] {
    SetEvent(waiting);
    result = WaitForSingleObject(mutex, 60000);
    // Releasing before the thread ends hands the mutex back so the main thread's poll below can
    // take it.
    ReleaseMutex(mutex);
    return DWORD{0};
  });
  HANDLE thread = StartThread(waiter);
  ASSERT_EQ(WaitForSingleObject(waiting, 60000), WAIT_OBJECT_0);
  child.Kill();
  JoinThread(thread);
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  CloseHandle(waiting);
}

// A program stopped while it owns a named mutex is not waited for: a wait,
// even one without a limit, fails as a request to a program that does not
// answer fails; once the program goes on and lets go, the mutex is taken.
TEST(Mutexes, AWaitForANamedMutexAStoppedProgramOwnsFails) {
  clock::UseRealClock();
  ce::test::ChildProcess child;
  ASSERT_TRUE(StartMutexHolder(child, L"Held while stopped", "stopped"));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Held while stopped");
  ASSERT_NE(mutex, nullptr);
  // WaitStopped ensures the wait below begins against an owner that is already stopped.
  ASSERT_TRUE(child.WaitStopped());
  // On a thread of its own: a wait held for good fails the test once the
  // other program is let go, rather than hang it.
  std::atomic<DWORD> result{WAIT_OBJECT_0 + 1};
  std::atomic<DWORD> error{0};
  ThreadBody waiter([&] {
    const DWORD got = WaitForSingleObject(mutex, INFINITE);
    error.store(GetLastError());
    result.store(got);
    if (got == WAIT_OBJECT_0) ReleaseMutex(mutex);
    return DWORD{0};
  });
  HANDLE thread = StartThread(waiter);
  // This polls for up to 6000 × 10 ms = 60 s. If the wait never ends, resuming the child lets it
  // release, so the thread returns and the test fails on the result instead of hanging.
  for (int i = 0; i < 6000 && result.load() == WAIT_OBJECT_0 + 1; ++i) ::usleep(10000);
  child.Continue();
  JoinThread(thread);
  EXPECT_EQ(result.load(), WAIT_FAILED);
  // The wait gives up with WAIT_FAILED and ERROR_TIMEOUT, as a request to an unresponsive peer
  // fails.
  EXPECT_EQ(error.load(), ERROR_TIMEOUT);
  ASSERT_TRUE(child.Wait().has_value()) << "the other program did not end";
  // The resumed child released the mutex before leaving, so it is free now.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutexes, NamedMutexOfAProgramThatExitedIsFree) {
  ce::test::ChildProcess child;
  // The child leaves through _exit while owning the mutex, without releasing it.
  ASSERT_TRUE(StartMutexHolder(child, L"Left at exit", "exit"));
  ASSERT_TRUE(child.Wait().has_value()) << "the other program did not end";
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Left at exit");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "nobody has it open any more";
  EXPECT_TRUE(ReleaseMutex(mutex)) << "created owned";
  CloseHandle(mutex);
}

// Another program releases the mutex on the host's time: a wait for it is
// not idle, so the virtual clock does not jump past its time-out.
TEST(Mutexes, AWaitForANamedMutexHeldElsewhereRunsOnTheHostsTime) {
  clock::UseVirtualClock(0, kStart2010);
  ce::test::ChildProcess child;
  ASSERT_TRUE(StartMutexHolder(child, L"Held for a while", "300"));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Held for a while");
  ASSERT_NE(mutex, nullptr);
  // Far longer than the other program holds it, even on a loaded machine:
  // the clock jumping to the time-out would show as WAIT_TIMEOUT at once.
  EXPECT_EQ(WaitForSingleObject(mutex, 60000), WAIT_OBJECT_0);
  // A tick count still below the time-out shows the virtual clock did not jump ahead while the
  // cross-process wait ran.
  EXPECT_LT(GetTickCount(), 60000u);
  EXPECT_TRUE(ReleaseMutex(mutex));
  ASSERT_TRUE(child.Wait().has_value()) << "the other program did not end";

  // Held by a thread of this program, it is waited for on the virtual clock.
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  const DWORD start = GetTickCount();
  DWORD result = 0;
  ThreadBody other([&] {
    result = WaitForSingleObject(mutex, 30000);
    return DWORD{0};
  });
  JoinThread(StartThread(other));
  EXPECT_EQ(result, WAIT_TIMEOUT);
  // With every thread blocked, the virtual clock jumps straight to the 30000 ms time-out, so
  // exactly that much has passed.
  EXPECT_EQ(GetTickCount(), start + 30000);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  // This restores the real clock for whatever test runs next.
  clock::UseRealClock();
}

TEST(CriticalSections, RecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // TryEnter by the owner succeeds and nests, leaving the section entered twice.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  BOOL otherTry = TRUE;
  // Run on another thread, TryEnter fails without blocking; the body is run twice and overwrites
  // otherTry.
  ThreadBody other([&] {
    otherTry = TryEnterCriticalSection(&section);
    return DWORD{0};
  });
  JoinThread(StartThread(other));
  EXPECT_FALSE(otherTry);
  LeaveCriticalSection(&section);
  JoinThread(StartThread(other));
  EXPECT_FALSE(otherTry) << "entered twice, left once";
  LeaveCriticalSection(&section);

  // Four threads × 20000 rounds, each entering twice, reach 80000 only if no increment is lost and
  // nested entries never let another thread in.
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  int plain = 0;  // guarded by the section only
  ThreadBody adder([&] {
    for (int i = 0; i < kRounds; ++i) {
      EnterCriticalSection(&section);
      EnterCriticalSection(&section);
      ++plain;
      LeaveCriticalSection(&section);
      LeaveCriticalSection(&section);
    }
    return DWORD{0};
  });
  HANDLE threads[kThreads];
  for (HANDLE& t : threads) t = StartThread(adder);
  // Waiting on the thread handles with wait-all returns WAIT_OBJECT_0 once all four have ended.
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(plain, kThreads * kRounds);
  DeleteCriticalSection(&section);
  // After DeleteCriticalSection the section no longer points to a lock object.
  EXPECT_EQ(section.LockObject, nullptr);
}

TEST(CriticalSections, ABlockedEntryCountsAsWaitingForTheVirtualClock) {
  clock::UseVirtualClock(0, kStart2010);
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD enteredAt = 0;
  ThreadBody holder([&] {
    EnterCriticalSection(&section);
    SetEvent(held);
    // While the holder sleeps, the other thread is blocked in EnterCriticalSection. The 100 ms
    // pass only because that blocked entry counts as idle to the virtual clock.
    Sleep(100);
    LeaveCriticalSection(&section);
    return DWORD{0};
  });
  ThreadBody blocked([&] {
    // Waiting for `held` ensures this thread tries to enter only after the holder owns the
    // section.
    WaitForSingleObject(held, INFINITE);
    EnterCriticalSection(&section);
    enteredAt = GetTickCount();
    LeaveCriticalSection(&section);
    return DWORD{0};
  });
  HANDLE threads[] = {StartThread(holder), StartThread(blocked)};
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  // The holder's Sleep(100) is the only time that passes before the section is freed, so the entry
  // lands exactly 100 ms in.
  EXPECT_EQ(enteredAt, 100u);
  CloseHandle(held);
  DeleteCriticalSection(&section);
}

}  // namespace
