/*
 * Checks window and thread timers by recording each tick as "tick:source" in g_ticks through Note,
 * where the source is the timer id from a window's WM_TIMER or "T" from ThreadTimer. SetUp starts
 * the virtual clock at 0 and makes a hidden window of class "Timers", so every tick in an
 * expectation is an absolute millisecond count. Time moves either by a message loop waiting, by
 * clock::Advance, or by ce::test::RunFor. The last test switches to the host clock for a second
 * thread's loop and switches back to the virtual one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ce/winbase.h"
#include "ce/winuser.h"
#include "headless_device.h"
#include "kernel/clock.h"

namespace {

namespace clock = ce::kernel::clock;

using clock::kStart2010;

std::vector<std::string> g_ticks;

void Note(const std::string& what) { g_ticks.push_back(std::to_string(GetTickCount()) + ":" + what); }

LRESULT CALLBACK TimerWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) Note(std::to_string(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CALLBACK ThreadTimer(HWND, UINT, UINT_PTR, DWORD) { Note("T"); }

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the clock at 0, a 30 ms timer set now is noted as "30:1".
    clock::UseVirtualClock(0, kStart2010);
    g_ticks.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = TimerWindow;
    wc.lpszClassName = L"Timers";
    ASSERT_NE(RegisterClassW(&wc), 0);
    hwnd = CreateWindowExW(0, L"Timers", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    UnregisterClassW(L"Timers", nullptr);
  }
  HWND hwnd = nullptr;
};

TEST_F(Timers, FireInDueOrderOnTheVirtualClockWhileTheLoopWaits) {
  EXPECT_EQ(SetTimer(hwnd, 1, 30, nullptr), 1u);
  EXPECT_EQ(SetTimer(hwnd, 2, 50, nullptr), 2u);
  const UINT_PTR threadTimer = SetTimer(nullptr, 0, 70, ThreadTimer);
  ASSERT_NE(threadTimer, 0u);
  // A plain message loop: GetMessageW waits, and the virtual clock jumps to
  // the next due timer because nothing else runs.
  MSG msg{};
  while (GetTickCount() < 150 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // Timer 1 (30 ms) fires at 30, 60, 90, 120, 150; timer 2 (50 ms) at 50, 100, 150; the thread
  // timer (70 ms) at 70, 140. The loop stops once the clock reaches 150, and the PeekMessageW
  // drain then delivers what fell due at 150.
  const std::vector<std::string> expected = {"30:1",  "50:2",  "60:1",  "70:T",  "90:1",
                                             "100:2", "120:1", "140:T", "150:1", "150:2"};
  EXPECT_EQ(g_ticks, expected);
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

TEST_F(Timers, DueTicksDoNotPileUpAndKillingStopsThem) {
  SetTimer(hwnd, 7, 10, nullptr);
  clock::Advance(100);  // ten periods pass while the program is busy
  ce::test::PumpUntilIdle();
  // Ten elapsed periods give a single tick at 100, not ten.
  EXPECT_EQ(g_ticks, (std::vector<std::string>{"100:7"}));
  EXPECT_TRUE(ce::test::RunFor(25));
  // From 100 the next ticks fall due at 110 and 120, inside 25 ms.
  EXPECT_EQ(g_ticks.size(), 3u) << "110 and 120";
  EXPECT_TRUE(KillTimer(hwnd, 7));
  // The timer is already gone, so a second kill fails.
  EXPECT_FALSE(KillTimer(hwnd, 7));
  g_ticks.clear();
  EXPECT_TRUE(ce::test::RunFor(100));
  EXPECT_TRUE(g_ticks.empty());
}

TEST_F(Timers, SettingAgainRestartsWithTheNewPeriod) {
  SetTimer(hwnd, 5, 100, nullptr);
  ce::test::RunFor(50);
  // Setting id 5 again at 50 drops the 100 ms due time; with 20 ms it fires at 70 and 90 before
  // 95.
  SetTimer(hwnd, 5, 20, nullptr);
  ce::test::RunFor(45);
  EXPECT_EQ(g_ticks, (std::vector<std::string>{"70:5", "90:5"}));
}

TEST_F(Timers, DieWithTheirWindowAndRefuseBadOwners) {
  SetTimer(hwnd, 3, 10, nullptr);
  DestroyWindow(hwnd);
  // Destroying the window removed its timer.
  EXPECT_FALSE(KillTimer(hwnd, 3));
  EXPECT_TRUE(ce::test::RunFor(50));
  EXPECT_TRUE(g_ticks.empty());
  SetLastError(0);
  EXPECT_EQ(SetTimer(hwnd, 3, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Timers, OnlyALiveTimersProcedureIsCalled) {
  // A WM_TIMER posted by anyone carries an address; it is not called.
  PostMessageW(hwnd, WM_TIMER, 77, reinterpret_cast<LPARAM>(ThreadTimer));
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(g_ticks.empty());
  // Given a procedure, a timer calls it instead of posting to the window, so "10:T" is noted.
  SetTimer(hwnd, 8, 10, ThreadTimer);
  ce::test::RunFor(10);
  EXPECT_EQ(g_ticks, (std::vector<std::string>{"10:T"})) << "with a procedure, it is called instead of the window";
}

struct TickLoop {
  std::atomic<int> ticks{0};
  HANDLE fifteenth = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~TickLoop() { CloseHandle(fifteenth); }
};

DWORD WINAPI RunTickLoop(LPVOID parameter) {
  auto& loop = *static_cast<TickLoop*>(parameter);
  SetTimer(nullptr, 0, 20, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Only the fifteenth tick sets the event; the loop ends when GetMessageW returns 0 for
    // WM_QUIT.
    if (msg.message == WM_TIMER && ++loop.ticks == 15) SetEvent(loop.fifteenth);
  }
  return 0;
}

// On the host's clock a thread's timer ticks reach its waiting loop, which
// a quit still ends. (How often that wakes which thread is measured by the
// idle benchmark: a count load changes.)
TEST_F(Timers, TicksReachTheirThreadsLoopOnTheHostsClock) {
  // Fifteen 20 ms ticks take about 300 ms of host time, far under the 60 s waits.
  clock::UseRealClock();
  TickLoop loop;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunTickLoop, &loop, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(loop.fifteenth, 60000), WAIT_OBJECT_0) << loop.ticks << " ticks in a minute";
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  CloseHandle(thread);
  // Restores the virtual clock the other tests in this fixture expect.
  clock::UseVirtualClock(0, kStart2010);
}

}  // namespace
