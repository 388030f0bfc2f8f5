// The shell's title bar: found where programs look for it, showing the
// foreground title and the clock, hidden for a window that takes the whole
// screen or a program drawing through the game display, never painting
// over the program's windows or they over it, and the phone's own on a
// Smartphone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/aygshell.h"
#include "ce/gx.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "headless_device.h"
#include "kernel/clock.h"
#include "menus/draw.h"
#include "menus/menus.h"
#include "scoped_setting.h"

namespace {

namespace clock = ce::kernel::clock;

using clock::kStart2010;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

std::vector<UINT> g_taps;        // pen-downs the program's windows were given
std::vector<WPARAM> g_commands;  // the commands they were given

LRESULT CALLBACK ProgramProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) g_taps.push_back(message);
  if (message == WM_COMMAND) g_commands.push_back(wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The colour the screen shows for a colour (its format may hold fewer bits).
COLORREF Shown(COLORREF colour) {
  HDC screen = GetDC(nullptr);
  const COLORREF old = GetPixel(screen, 239, 319);
  SetPixel(screen, 239, 319, colour);
  const COLORREF shown = ce::test::ScreenPixel(239, 319);
  SetPixel(screen, 239, 319, old);
  ReleaseDC(nullptr, screen);
  return shown;
}

// The first top-level window at (0, 0), as wide as the screen and 26 pixels
// (at 96 DPI) high: how programs find the title bar.
HWND FindTitleBar() {
  struct Search {
    RECT wanted;
    HWND found;
  } search{RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), ce::menus::Scaled(26)}, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        RECT r{};
        if (GetWindowRect(hwnd, &r) && r.left == s->wanted.left && r.top == s->wanted.top &&
            r.right == s->wanted.right && r.bottom == s->wanted.bottom) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class TitleBar : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::UseVirtualClock(0, kStart2010);
    g_taps.clear();
    g_commands.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProgramProc;
    wc.lpszClassName = L"BarProgram";
    wc.hbrBackground = CreateSolidBrush(kRed);
    ASSERT_NE(RegisterClassW(&wc), 0);
    program = Make(L"Alpha", 0);
    ASSERT_NE(program, nullptr);
    ce::test::PumpUntilIdle();
    const auto bar = ce::menus::TitleBarNow();
    ASSERT_TRUE(bar.has_value()) << "the first top-level window brings the bar";
    this->bar = bar->hwnd;
  }
  void TearDown() override {
    for (HWND w : made) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    // The bar goes too, so later tests start without it.
    if (IsWindow(bar)) DestroyWindow(bar);
    ce::test::PumpUntilIdle();
    WNDCLASSW wc{};
    if (GetClassInfoW(nullptr, L"BarProgram", &wc)) DeleteObject(wc.hbrBackground);
    UnregisterClassW(L"BarProgram", nullptr);
  }

  HWND Make(const wchar_t* title, DWORD exStyle, HWND owner = nullptr, RECT r = RECT{0, 0, 240, 320}) {
    HWND w = CreateWindowExW(exStyle, L"BarProgram", title, WS_VISIBLE, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    made.push_back(w);
    return w;
  }

  std::wstring Title() { return ce::menus::TitleBarNow().value_or(ce::menus::TitleBarView{}).title; }

  ce::test::ScopedSetting on{"DEVICE_TITLE_BAR", "on"};
  HWND program = nullptr;
  HWND bar = nullptr;
  std::vector<HWND> made;
};

TEST_F(TitleBar, IsFoundAtTheTopAndShowsTheForegroundTitleAndTheClock) {
  EXPECT_EQ(FindTitleBar(), bar);
  EXPECT_TRUE(GetWindowLongW(bar, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(Title(), L"Alpha");
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:00");
  EXPECT_EQ(ce::test::ScreenPixel(ce::menus::Scaled(184), ce::menus::Scaled(7)), Shown(ce::menus::kBarFace));

  SetWindowTextW(program, L"Beta");
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Title(), L"Beta");
  HWND other = Make(L"Gamma", 0);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Title(), L"Gamma");
  DestroyWindow(other);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Title(), L"Beta") << "the activation goes back to the program, never to the bar";
  EXPECT_EQ(GetActiveWindow(), program);

  // The clock moves on with the minutes of the clock.
  ASSERT_TRUE(ce::test::RunFor(60 * 1000));
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:01");
}

TEST_F(TitleBar, NeitherPaintsOverTheOtherNorTakesTheOthersPen) {
  // The program paints its whole window: the bar stays.
  HDC dc = GetDC(program);
  RECT all{0, 0, 240, 320};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(program, dc);
  const COLORREF face = Shown(ce::menus::kBarFace);
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), face);
  EXPECT_EQ(ce::test::ScreenPixel(100, ce::menus::Scaled(26)), Shown(kRed));

  // A window another program part places on the bar (owned by it, topmost)
  // stays in front of it when the bar paints again, and takes its taps
  // without taking the activation.
  HWND placed =
      CreateWindowExW(WS_EX_TOPMOST, L"BarProgram", L"", WS_VISIBLE, 180, 0, 20, 10, bar, nullptr, nullptr, nullptr);
  made.push_back(placed);
  ce::test::PumpUntilIdle();
  HDC placedDc = GetDC(placed);
  RECT inside{0, 0, 20, 10};
  HBRUSH blue = CreateSolidBrush(kBlue);
  FillRect(placedDc, &inside, blue);
  DeleteObject(blue);
  ReleaseDC(placed, placedDc);
  InvalidateRect(bar, nullptr, TRUE);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(ce::test::ScreenPixel(185, 5), Shown(kBlue));
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), face);

  ce::test::Tap(185, 5);
  ce::test::Tap(100, 5);  // the bar itself: nothing for the program
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_taps.size(), 1u) << "only the placed window's tap";
  EXPECT_EQ(GetActiveWindow(), program);
  ce::test::Tap(100, 100);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_taps.size(), 2u);

  // A window whose owner is hidden goes: the activation passes over the
  // placed window to the program, and the bar says so.
  HWND hidden = CreateWindowExW(0, L"BarProgram", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  made.push_back(hidden);
  HWND dialog = Make(L"Dialog", 0, hidden, RECT{0, 26, 240, 294});
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Title(), L"Dialog");
  DestroyWindow(dialog);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), program);
  EXPECT_EQ(Title(), L"Alpha");
}

TEST_F(TitleBar, HidesWhileTheForegroundWindowTakesTheWholeScreen) {
  ASSERT_TRUE(SHFullScreen(program, SHFS_HIDETASKBAR));
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_FALSE(ce::menus::TitleBarNow()->shown);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), Shown(kRed)) << "the program paints where the bar was";

  // Another window in front brings it back; the full-screen one again hides it.
  HWND other = Make(L"Other", 0);
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(bar));
  SetForegroundWindow(program);
  EXPECT_FALSE(IsWindowVisible(bar));
  DestroyWindow(other);

  ASSERT_TRUE(SHFullScreen(program, SHFS_SHOWTASKBAR));
  EXPECT_TRUE(IsWindowVisible(bar));
  ce::test::PumpUntilIdle();
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), Shown(ce::menus::kBarFace));
}

// Fills the whole screen with one 16-bit colour through the game display,
// as a game draws its frames.
void DrawWholeScreen(std::uint16_t pixel) {
  const GXDisplayProperties p = GXGetDisplayProperties();
  auto* frame = static_cast<BYTE*>(GXBeginDraw());
  ASSERT_NE(frame, nullptr);
  for (DWORD y = 0; y < p.cyHeight; ++y)
    for (DWORD x = 0; x < p.cxWidth; ++x)
      std::memcpy(frame + static_cast<long>(x) * p.cbxPitch + static_cast<long>(y) * p.cbyPitch, &pixel, 2);
  GXEndDraw();
}

// Neither a program drawing the whole screen through the game display nor
// one that asked for the whole screen finds the bar over its pixels when
// the clock's minute changes, and a hidden bar is not painted; the bar is
// back, painted, as soon as the program lets the screen go.
TEST_F(TitleBar, NeverDrawsOverAProgramThatCoversTheScreen) {
  constexpr std::uint16_t kGreen565 = 0x07E0;
  const COLORREF green = RGB(0, 255, 0);
  const COLORREF face = Shown(ce::menus::kBarFace);
  ASSERT_NE(GXOpenDisplay(program, GX_FULLSCREEN), 0);
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_FALSE(ce::menus::TitleBarNow()->shown);
  ce::test::PumpUntilIdle();  // the program's window repaints where the bar was
  DrawWholeScreen(kGreen565);
  const int paints = ce::menus::TitleBarNow()->paints;
  for (int minute = 0; minute < 3; ++minute) {
    ASSERT_TRUE(ce::test::RunFor(60 * 1000));
    EXPECT_EQ(ce::test::ScreenPixel(100, 5), green) << "the bar drawn over the game at minute " << minute + 1;
    EXPECT_EQ(ce::test::ScreenPixel(GetSystemMetrics(SM_CXSCREEN) - 10, 12), green) << "the clock drawn";
  }
  EXPECT_EQ(ce::menus::TitleBarNow()->paints, paints) << "a hidden bar was painted";

  // Suspended (another window in front of the game, say), the bar shows
  // again; resumed, it goes.
  ASSERT_NE(GXSuspend(), 0);
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), face);
  ASSERT_NE(GXResume(), 0);
  EXPECT_FALSE(IsWindowVisible(bar));
  DrawWholeScreen(kGreen565);
  ASSERT_NE(GXCloseDisplay(), 0);
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), face);
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:03") << "painted with the clock of now";

  // The same for a window that asked for the whole screen.
  ASSERT_TRUE(SHFullScreen(program, SHFS_HIDETASKBAR));
  ce::test::PumpUntilIdle();
  const int hiddenPaints = ce::menus::TitleBarNow()->paints;
  ASSERT_TRUE(ce::test::RunFor(60 * 1000));
  EXPECT_EQ(ce::test::ScreenPixel(100, 5), Shown(kRed));
  EXPECT_EQ(ce::menus::TitleBarNow()->paints, hiddenPaints) << "a hidden bar was painted";
  ASSERT_TRUE(SHFullScreen(program, SHFS_SHOWTASKBAR));
  ce::test::PumpUntilIdle();
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:04");
}

// The foreground window's done button shows at the bar's right end, in the
// clock's place: "ok" in a frame, and a tap on it is the button's command
// to the window (IDOK; IDCANCEL for SHDB_SHOWCANCEL).
TEST_F(TitleBar, ShowsTheForegroundWindowsDoneButtonAndATapPressesIt) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const POINT button{width - ce::menus::Scaled(20), ce::menus::Scaled(13)};
  const COLORREF white = Shown(RGB(255, 255, 255));
  // How many pixels of the button's place show white (frame and letters).
  const auto white_pixels = [&] {
    ce::test::PumpUntilIdle();
    int count = 0;
    for (int y = 0; y < ce::menus::Scaled(26); ++y)
      for (int x = width - ce::menus::Scaled(40); x < width; ++x) count += ce::test::ScreenPixel(x, y) == white;
    return count;
  };
  const int clock_only = white_pixels();

  ASSERT_TRUE(SHDoneButton(program, SHDB_SHOW));
  EXPECT_GT(white_pixels(), clock_only + 40) << "no button drawn";
  EXPECT_EQ(ce::test::ScreenPixel(width - ce::menus::Scaled(36), ce::menus::Scaled(13)), white) << "its frame";
  EXPECT_TRUE(ce::menus::TitleBarNow()->done);
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"") << "the button stands in the clock's place";

  ce::test::Tap(100, 5);  // the title: nothing
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(g_commands.empty());
  ce::test::Tap(button.x, button.y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_commands, std::vector<WPARAM>{IDOK});
  EXPECT_TRUE(g_taps.empty()) << "the tap was the bar's, not the window's";
  // Down on it, up elsewhere: not pressed.
  ce::test::PenDown(button.x, button.y);
  ce::test::PenUp(100, 5);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_commands.size(), 1u);

  // Another window in front, without one: the clock again; back to the
  // program, which now shows a cancel button.
  HWND other = Make(L"Other", 0);
  ce::test::PumpUntilIdle();
  EXPECT_FALSE(ce::menus::TitleBarNow()->done);
  EXPECT_EQ(white_pixels(), clock_only);
  ce::test::Tap(button.x, button.y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_commands.size(), 1u);
  DestroyWindow(other);
  ASSERT_TRUE(SHDoneButton(program, SHDB_SHOWCANCEL));
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(ce::menus::TitleBarNow()->doneCancels);
  ce::test::Tap(button.x, button.y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_commands, (std::vector<WPARAM>{IDOK, IDCANCEL}));

  ASSERT_TRUE(SHDoneButton(program, SHDB_HIDE));
  EXPECT_EQ(white_pixels(), clock_only);
  ce::test::Tap(button.x, button.y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_commands.size(), 2u);
}

// On a Smartphone the bar is the phone's: across the band the phone's
// programs leave at the top (27 pixels on a 240-pixel-wide screen), with
// the foreground window's caption and the clock, and no done button.
class PhoneTitleBar : public TitleBar {
 protected:
  ce::test::ScopedSetting phone{"DEVICE_PLATFORM_TYPE", "Smartphone"};
};

TEST_F(PhoneTitleBar, ShowsTheCaptionAndTheClockInTheBandAtTheTop) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  RECT area{};
  ASSERT_TRUE(GetWindowRect(bar, &area));
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 240);
  EXPECT_EQ(area.bottom, 27);
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(Title(), L"Alpha");
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:00");
  const COLORREF face = Shown(ce::menus::kBarFace);
  const COLORREF white = Shown(RGB(255, 255, 255));
  int faceRows = 0;
  for (int y = 0; y < 27; ++y) faceRows += ce::test::ScreenPixel(2, y) == face;
  EXPECT_EQ(faceRows, 27) << "the whole band is the bar";
  EXPECT_EQ(ce::test::ScreenPixel(2, 27), Shown(kRed)) << "the program's window below it";
  // Letters in the caption's place and in the clock's.
  const auto whiteIn = [&](int left, int right) {
    int count = 0;
    for (int y = 0; y < 27; ++y)
      for (int x = left; x < right; ++x) count += ce::test::ScreenPixel(x, y) == white;
    return count;
  };
  EXPECT_GT(whiteIn(0, 100), 20) << "no caption";
  EXPECT_GT(whiteIn(196, 240), 10) << "no clock";

  ASSERT_TRUE(SHDoneButton(program, SHDB_SHOW));
  ce::test::PumpUntilIdle();
  EXPECT_FALSE(ce::menus::TitleBarNow()->done) << "the phone's soft keys do that";
  EXPECT_EQ(ce::menus::TitleBarNow()->clock, L"0:00");
}

}  // namespace
