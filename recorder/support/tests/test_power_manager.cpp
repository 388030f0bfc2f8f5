/*
 * Checks that the power manager turns the display off once its form has sat idle in front longer
 * than the interval, and turns it on again at input. The clock is virtual, so AdvanceClock sets
 * the idle time exactly, Tick stands in for the manager's own timer, and each check reads the
 * display state back from the driver.
 */
#include <gtest/gtest.h>

#include "ce/testing.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "scoped_setting.h"
#include "skinner/power_manager.h"

namespace {

using ce::testing::AdvanceClock;
using ce::testing::UseRealClock;
using ce::testing::UseVirtualClock;

// The display's power state as the driver reports it.
ULONG DisplayState() {
  HDC dc = GetDC(nullptr);
  VIDEO_POWER_MANAGEMENT power{sizeof power, 1, 0};
  ExtEscape(dc, GETPOWERMANAGEMENT, 0, nullptr, sizeof power, reinterpret_cast<LPSTR>(&power));
  ReleaseDC(nullptr, dc);
  return power.PowerState;
}

class PowerManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual tick count starts at 0 and the wall clock at the start of 2010.
    UseVirtualClock(0, ce::testing::kStart2010);
    ce::testing::ReloadScreen();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"PowerForm";
    RegisterClassW(&wc);
    form = CreateWindowExW(0, L"PowerForm", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    // A second window, so that a test can take the foreground away from the form.
    other = CreateWindowExW(0, L"PowerForm", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(form);
  }
  void TearDown() override {
    DestroyWindow(form);
    DestroyWindow(other);
    ce::testing::ReloadDevice();
    ce::testing::ReloadScreen();
    UseRealClock();
  }
  // Only a WM_TIMER that carries the manager's own timer_id checks the idle time; the id 8 used
  // below is ignored.
  void Tick(skinner::PowerManagerImplPocket& pm) { pm.on_message(WM_TIMER, pm.timer_id, 0); }

  HWND form = nullptr;
  HWND other = nullptr;
};

TEST_F(PowerManager, OffAfterTheIdleTimeOnAtAKey) {
  skinner::PowerManagerImplPocket pm(form, 7);
  pm.set_interval(30);
  // The interval is in seconds: 29000 ms of idle time leaves the display on, and only the tick at
  // 31000 ms turns it off.
  AdvanceClock(29000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  pm.on_message(WM_TIMER, 8, 0);  // another timer of the form
  AdvanceClock(2000);
  pm.on_message(WM_TIMER, 8, 0);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOff);
  EXPECT_FALSE(pm.is_display_on());

  // A key returns 0, turns the display on and restarts the idle time.
  EXPECT_EQ(pm.on_message(WM_KEYDOWN, 0x41, 0), 0);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  EXPECT_EQ(pm.idle.elapsed(), 0.0);
  AdvanceClock(10000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  // No tick comes 35 s after the key; the tap then restarts the count, so 25 s later the idle time
  // is still under 30 s.
  AdvanceClock(25000);
  pm.on_message(WM_LBUTTONDOWN, 0, 0);  // a tap restarts the idle time
  AdvanceClock(25000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
}

TEST_F(PowerManager, NeverWithIntervalZeroNorBehindAnotherWindow) {
  skinner::PowerManagerImplPocket pm(form, 1);
  // Without set_interval the interval is zero, so even an hour of idle time leaves the display on.
  AdvanceClock(3600000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOn);

  pm.set_interval(5);
  SetForegroundWindow(other);
  AdvanceClock(6000);
  Tick(pm);  // not in the foreground: the idle time starts again
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  SetForegroundWindow(form);
  // The count restarted at the tick behind the other window: 4 s is under the 5 s interval, and 6
  // s is past it.
  AdvanceClock(4000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOn);
  AdvanceClock(2000);
  Tick(pm);
  EXPECT_EQ(DisplayState(), VideoPowerOff);
  pm.set_display_power(true);
}

TEST_F(PowerManager, DriverWithoutTheEscapeIsAlwaysOn) {
  ce::test::ScopedSetting escape("DEVICE_SCREEN_POWER_ESCAPE", "0");
  // The device and screen are reloaded so that the setting holds before the manager is made.
  ce::testing::ReloadDevice();
  ce::testing::ReloadScreen();
  skinner::PowerManagerImplPocket pm(form, 1);
  pm.set_interval(1);
  EXPECT_TRUE(pm.is_display_on());
  // Neither the request nor a tick past the interval turns this display off.
  pm.set_display_power(false);
  AdvanceClock(5000);
  Tick(pm);
  EXPECT_TRUE(pm.is_display_on());
}

TEST(PowerManagerBase, DoesNothing) {
  skinner::PowerManagerImpl pm(nullptr);
  pm.set_display_power(false);
  EXPECT_TRUE(pm.is_display_on());
  EXPECT_EQ(pm.timer_id, 0u);
  EXPECT_EQ(pm.interval, 0.0);
}

}  // namespace
