/*
 * Tests for the kernel clock. A virtual clock is chosen with UseVirtualClock(start tick, start
 * time) and moves only through Advance, or by jumping to the next due wake or time-out when every
 * thread waits. The real clock is chosen with UseRealClock or by the DEVICE_CLOCK settings. Sleep,
 * wait time-outs, GetTickCount, GetSystemTime and ScheduleWake callbacks all read whichever clock
 * is current, so each test chooses and starts one before its first call. The conversion tests
 * cover SYSTEMTIME/FILETIME round trips, range checks, the local-time offset setting and
 * CompareFileTime.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ce/winbase.h"
#include "kernel/clock.h"
#include "kernel/device.h"
#include "platform_thread.h"

namespace {

namespace clock = ce::kernel::clock;
using ce::test::JoinThread;
using ce::test::StartThread;
using ce::test::ThreadBody;

// 2010-01-01 00:00:00 UTC in FILETIME units.
using clock::kStart2010;

// Join packs a FILETIME's halves into one 64-bit count (high 1, low 0 gives 0x100000000). Split
// undoes it: the cast to DWORD keeps the low 32 bits and the shift gives the high ones.
std::uint64_t Join(const FILETIME& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
FILETIME Split(std::uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// A wait the host's clock would take two minutes for ends at once: the
// bound only tells the one from the other, however busy the machine.
TEST(VirtualClock, ATwoMinuteTimeOutTakesNoRealTime) {
  // The tick starts at 1000 and the system time at the start of 2010, so a 120000 ms time-out
  // should end at tick 121000 and time 00:02:00.000.
  clock::UseVirtualClock(1000, kStart2010);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto realStart = std::chrono::steady_clock::now();
  // Nothing ever sets the event, so only the time-out can end this wait, and no other thread runs
  // to hold the clock back from it.
  EXPECT_EQ(WaitForSingleObject(event, 120000), WAIT_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
  // 1000 at the start plus 120000 waited.
  EXPECT_EQ(GetTickCount(), 121000u);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2010);
  EXPECT_EQ(now.wMinute, 2);
  EXPECT_EQ(now.wSecond, 0);
  EXPECT_EQ(now.wMilliseconds, 0);
  CloseHandle(event);
}

TEST(VirtualClock, SleepersWakeInOrderAtTheirTimes) {
  clock::UseVirtualClock(0, kStart2010);
  std::vector<std::pair<int, DWORD>> wakes;  // guarded by the section
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // Builds a thread body that sleeps, then records its name and the tick under the section. name
  // and ms are captured by value because this outer lambda returns before the thread runs.
  auto sleeper = [&](int name, DWORD ms) {
    return ThreadBody([&, name, ms] {
      Sleep(ms);
      EnterCriticalSection(&section);
      wakes.emplace_back(name, GetTickCount());
      LeaveCriticalSection(&section);
      return DWORD{0};
    });
  };
  // The later sleeper is started first, so the order of the wakes must come from their times, not
  // from the order the threads were started.
  ThreadBody late = sleeper(2, 250);
  ThreadBody early = sleeper(1, 100);
  HANDLE threads[] = {StartThread(late), StartThread(early)};
  // With both sleepers and this thread waiting, the virtual clock steps to 100 and then to 250.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  CloseHandle(threads[0]);
  CloseHandle(threads[1]);
  ASSERT_EQ(wakes.size(), 2u);
  EXPECT_EQ(wakes[0], std::make_pair(1, DWORD{100}));
  EXPECT_EQ(wakes[1], std::make_pair(2, DWORD{250}));
  // The clock stops at the last due wake and goes no further.
  EXPECT_EQ(GetTickCount(), 250u);
  DeleteCriticalSection(&section);
}

TEST(VirtualClock, TickCountWrapsAfter32Bits) {
  // The start is 50 below the largest DWORD. 100 ms later the 64-bit time is 0xFFFFFFFF + 50,
  // whose low 32 bits are 49.
  clock::UseVirtualClock(0xFFFFFFFFull - 50, kStart2010);
  const DWORD before = GetTickCount();
  Sleep(100);
  const DWORD after = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFFu - 50);
  EXPECT_EQ(after, 49u);
  EXPECT_EQ(static_cast<DWORD>(after - before), 100u) << "unsigned differences stay right across the wrap";
  EXPECT_EQ(clock::NowMs(), 0xFFFFFFFFull + 50);
}

TEST(VirtualClock, AdvanceStopsAtEachDueWakeInOrder) {
  clock::UseVirtualClock(500, kStart2010);
  std::vector<std::uint64_t> seen;  // written on the clock thread, read after Advance
  // Scheduled first but due last: wakes run by due time, not by the order they were scheduled.
  clock::ScheduleWake(520, [&] { seen.push_back(clock::NowMs()); });
  clock::ScheduleWake(510, [&] {
    seen.push_back(clock::NowMs());
    // A wake scheduled from inside a callback, still within the advanced window, runs in the same
    // Advance.
    clock::ScheduleWake(515, [&] { seen.push_back(clock::NowMs()); });
  });
  const auto cancelled = clock::ScheduleWake(512, [&] { seen.push_back(0); });
  EXPECT_TRUE(clock::CancelWake(cancelled));
  // A wake already cancelled cannot be cancelled again.
  EXPECT_FALSE(clock::CancelWake(cancelled));
  // Moves from 500 to 530, stopping at 510, 515 and 520. The cancelled 512 never runs, so no 0
  // appears.
  clock::Advance(30);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{510, 515, 520}));
  EXPECT_EQ(clock::NowMs(), 530u);
}

TEST(VirtualClock, AdvanceLetsWokenThreadsRunBeforeTheNextStep) {
  clock::UseVirtualClock(0, kStart2010);
  std::vector<DWORD> ticks;  // written by the thread between its sleeps
  ThreadBody ticker([&] {
    for (int i = 0; i < 5; ++i) {
      Sleep(10);
      ticks.push_back(GetTickCount());
    }
    return DWORD{0};
  });
  HANDLE thread = StartThread(ticker);
  // Advance stops at each due sleep (10, 20, 30) and lets the woken thread record its tick and
  // sleep again before it steps on. The next sleep ends at 40, past 35, so three ticks are seen.
  clock::Advance(35);
  EXPECT_EQ(ticks, (std::vector<DWORD>{10, 20, 30}));
  EXPECT_EQ(GetTickCount(), 35u);
  // From 35 to 135. The thread stops sleeping after its fifth tick at 50, so two more ticks are
  // recorded.
  clock::Advance(100);
  EXPECT_EQ(ticks, (std::vector<DWORD>{10, 20, 30, 40, 50}));
  EXPECT_EQ(JoinThread(thread), 0u);
}

// Two threads advancing at once take turns instead of each waiting for the
// other to wait.
TEST(VirtualClock, AdvanceFromTwoThreadsAtOnceTakesTurns) {
  clock::UseVirtualClock(0, kStart2010);
  ThreadBody advancer([] {
    // Both threads run this same body, each adding 50 ms.
    clock::Advance(50);
    return DWORD{0};
  });
  HANDLE first = StartThread(advancer);
  HANDLE second = StartThread(advancer);
  EXPECT_EQ(JoinThread(first), 0u);
  EXPECT_EQ(JoinThread(second), 0u);
  // The two advances add up, 50 + 50, rather than overlapping.
  EXPECT_EQ(GetTickCount(), 100u);
}

TEST(VirtualClock, JumpsToADueWakeWhenEveryThreadWaits) {
  clock::UseVirtualClock(0, kStart2010);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  clock::ScheduleWake(700, [event] { SetEvent(event); });
  // This is the only waiting thread and the event has no other setter, so the clock jumps to the
  // wake at 700, whose callback sets the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount(), 700u);
  // A time-out earlier than the wake comes first.
  clock::ScheduleWake(2000, [event] { SetEvent(event); });
  // The time-out is due at 700 + 300 = 1000, before the wake at 2000, so the wait ends first and
  // the tick stops at 1000.
  EXPECT_EQ(WaitForSingleObject(event, 300), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount(), 1000u);
  CloseHandle(event);
}

TEST(VirtualClock, ChosenByTheDeviceSetting) {
  ::setenv("DEVICE_CLOCK", "virtual", 1);
  ::setenv("DEVICE_CLOCK_START_TICK", "4242", 1);
  ::setenv("DEVICE_CLOCK_START_TIME", "0", 1);
  // Rereads the environment: a virtual clock starting at tick 4242, with a start time of 0 that
  // reads back as the year 1970.
  clock::ReloadSettings();
  EXPECT_TRUE(clock::IsVirtual());
  EXPECT_EQ(GetTickCount(), 4242u);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 1970);
  ::unsetenv("DEVICE_CLOCK");
  ::unsetenv("DEVICE_CLOCK_START_TICK");
  ::unsetenv("DEVICE_CLOCK_START_TIME");
  // With the variables gone, the reload no longer selects the virtual clock.
  clock::ReloadSettings();
  EXPECT_FALSE(clock::IsVirtual());
}

TEST(RealClock, WakesRunOnTime) {
  clock::UseRealClock();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD start = GetTickCount();
  // NowMs is on the same millisecond scale as ScheduleWake's due time, so this wake is due 30 ms
  // from now.
  clock::ScheduleWake(clock::NowMs() + 30, [event] { SetEvent(event); });
  // The 10 s bound turns a wake that never runs into a failure instead of a hang.
  ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  // The unsigned DWORD difference stays correct even if the tick wraps in between.
  EXPECT_GE(GetTickCount() - start, 30u);
  CloseHandle(event);
}

TEST(RealClock, SleepAndTimeOutsLastAtLeastTheirTime) {
  clock::UseRealClock();
  const DWORD start = GetTickCount();
  Sleep(20);
  EXPECT_GE(GetTickCount() - start, 20u);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
  // Measured from the same start: 20 ms of sleep plus a 20 ms time-out.
  EXPECT_GE(GetTickCount() - start, 40u);
  // A zero sleep must return; nothing is checked after it.
  Sleep(0);
  CloseHandle(event);
}

// One row for the round-trip test: a SYSTEMTIME and the FILETIME count it must convert to.
struct DateCase {
  SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
  std::uint64_t fileTime;
};

TEST(TimeConversion, SystemTimeAndFileTimeRoundTrip) {
  // wDayOfWeek counts from Sunday as 0, so the 4 in 1970's row is the Thursday its comment names.
  const DateCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                              // Monday
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},          // Thursday
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},    // Tuesday, leap day
      {{2010, 1, 5, 1, 0, 0, 0, 0}, kStart2010},                     // Friday
      {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},        // past 32-bit Unix time
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ull},  // the last convertible day
  };
  for (const DateCase& c : cases) {
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file)) << c.time.wYear;
    EXPECT_EQ(Join(file), c.fileTime) << c.time.wYear;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    // memcmp covers every field, wDayOfWeek and milliseconds included, so FileTimeToSystemTime
    // must work out the weekday as well as the date.
    EXPECT_EQ(std::memcmp(&back, &c.time, sizeof back), 0) << c.time.wYear << " day of week " << back.wDayOfWeek;
  }
}

TEST(TimeConversion, RefusesFieldsOutOfRange) {
  // Each row breaks one rule: the year is below 1601 or above 30827, the month is 0 or 13,
  // February 29 falls in 2001 or in 1900 (a century year not divisible by 400), the date is April
  // 31, the day is 0, the hour 24, the minute or second 60, or the milliseconds 1000.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0}, {2001, 0, 0, 1, 0, 0, 0, 0},
      {2001, 13, 0, 1, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
      {2001, 4, 0, 31, 0, 0, 0, 0},  {2001, 1, 0, 0, 0, 0, 0, 0},  {2001, 1, 0, 1, 24, 0, 0, 0},
      {2001, 1, 0, 1, 0, 60, 0, 0},  {2001, 1, 0, 1, 0, 0, 60, 0}, {2001, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& t : bad) {
    // Sentinel values that show a refused conversion writes nothing.
    FILETIME file{123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &file)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(file.dwLowDateTime, 123u) << "the output is left alone";
  }
  // A count with the top bit set lies beyond the last convertible day tested above.
  const FILETIME tooLate = Split(0x8000000000000000ull);
  SYSTEMTIME out{};
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Null arguments fail rather than being read.
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, nullptr));
}

TEST(TimeConversion, LocalTimeFollowsTheOffsetSetting) {
  clock::UseVirtualClock(0, kStart2010);
  FILETIME utc = Split(kStart2010);
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Join(local), kStart2010) << "the virtual clock is on UTC unless the device says otherwise";

  ::setenv("DEVICE_TIMEZONE_OFFSET_MINUTES", "-330", 1);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Join(local), kStart2010 - 330ull * 60 * 10000000);
  FILETIME again{};
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &again));
  EXPECT_EQ(Join(again), kStart2010);
  SYSTEMTIME now{};
  // The virtual clock stands at the start of 2010 UTC. Moving back 5 h 30 min gives 2009-12-31
  // 18:30.
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2009);
  EXPECT_EQ(now.wHour, 18);
  EXPECT_EQ(now.wMinute, 30);

  // 1000 units after the 1601 origin; taking 5.5 hours off would go below zero.
  FILETIME early = Split(1000);
  SetLastError(0);
  EXPECT_FALSE(FileTimeToLocalFileTime(&early, &local)) << "no time before 1601";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ::unsetenv("DEVICE_TIMEZONE_OFFSET_MINUTES");
}

TEST(TimeConversion, CompareFileTime) {
  // a and b differ across the 32-bit boundary: a has the larger low half but the smaller high
  // half, so the comparison must weigh the high half first.
  const FILETIME a = Split(0x00000001FFFFFFFFull);
  const FILETIME b = Split(0x0000000200000000ull);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

}  // namespace
