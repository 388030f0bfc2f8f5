/*
 * Tests the soft input panel and the shell helpers around it: putting the panel up and down, and
 * how that resizes the owner and the visible desktop. It also covers dialog sizing, typing by taps
 * on the panel's keys, the keyboard's layout, desktop keys, the hold-to-menu gesture, script
 * commands and loading BMP files. The fixture registers an owner window whose procedure records
 * settings changes, characters and key-downs into g_seen. That procedure answers each pen-down
 * with SHRecognizeGesture into g_gestures. Each test runs on a virtual clock, and TearDown forces
 * the panel down and unregisters the class so the next test starts clean.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/script.h"
#include "ce/aygshell.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "headless_device.h"
#include "kernel/clock.h"
#include "ce/strconv.h"
#include "menus/menus.h"
#include "menus/sip_keyboard.h"
#include "screen_config.h"
#include "temp_device.h"

namespace {

namespace clock = ce::kernel::clock;

using clock::kStart2010;

// Only the message and wParam are kept; tests compare wParam values and never look at lParam.
struct Seen {
  UINT message;
  WPARAM wParam;
};
// Shared by OwnerProc and the tests; SetUp clears it after creating the window, so counts cover
// only what a test itself causes.
std::vector<Seen> g_seen;
std::vector<DWORD> g_gestures;  // what SHRecognizeGesture answered on each pen-down
// Handed to SHHandleWMSettingChange, which keeps its fSipUp in step with the panel; SetUp resets
// it and sets cbSize before each test.
SHACTIVATEINFO g_activate{};

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTINGCHANGE:
      g_seen.push_back({message, wParam});
      // Passing the change on lets the shell update g_activate, which the tests check after each
      // panel change.
      SHHandleWMSettingChange(hwnd, wParam, lParam, &g_activate);
      return 0;
    case WM_CHAR:
    case WM_KEYDOWN:
      g_seen.push_back({message, wParam});
      return 0;
    case WM_LBUTTONDOWN: {
      SHRGINFO info{};
      info.cbSize = sizeof info;
      info.hwndClient = hwnd;
      // The coordinates go through SHORT so that negative client coordinates keep their sign.
      info.ptDown = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // SHRG_RETURNCMD asks for the gesture code as the return value, so it can be recorded here.
      info.dwFlags = SHRG_RETURNCMD;
      // Exactly one entry per pen-down; the tests assert a size of 1 and then read the code
      // (GN_CONTEXTMENU or 0).
      g_gestures.push_back(SHRecognizeGesture(&info));
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Returns a filtered copy in arrival order, so messages recorded later do not change a list
// already taken.
std::vector<Seen> Of(UINT message) {
  std::vector<Seen> out;
  for (const Seen& s : g_seen) {
    if (s.message == message) out.push_back(s);
  }
  return out;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void.
SIPINFO Info() {
  SIPINFO info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
  return info;
}

class Sip : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::UseVirtualClock(0, kStart2010);
    g_seen.clear();
    g_gestures.clear();
    g_activate = SHACTIVATEINFO{};
    g_activate.cbSize = sizeof g_activate;
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"SipOwner";
    // Registration fails if the class is already there, which is why TearDown must unregister it.
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The 240 x 320 size matches the screen, so tests can reason with 320 as the bottom edge.
    owner = CreateWindowExW(0, L"SipOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    SetFocus(owner);
    ce::test::PumpUntilIdle();
    // Cleared a second time to drop the settings and focus messages that creating and showing the
    // window produced.
    g_seen.clear();
  }
  void TearDown() override {
    // A null window with SIP_FORCEDOWN lowers the panel whatever state this test left it in.
    SHSipPreference(nullptr, SIP_FORCEDOWN);
    if (IsWindow(owner)) DestroyWindow(owner);
    ce::test::PumpUntilIdle();
    UnregisterClassW(L"SipOwner", nullptr);
  }
  HWND owner = nullptr;
};

TEST_F(Sip, ThePanelTakesTheBottomAboveTheBarAndTheActiveWindowFollows) {
  const int bar = GetSystemMetrics(SM_CYMENU);
  // The visible desktop starts where the full-screen client area begins: the screen height less
  // SM_CYFULLSCREEN.
  const int top = 320 - GetSystemMetrics(SM_CYFULLSCREEN);
  SIPINFO off = Info();
  EXPECT_EQ(off.fdwFlags & SIPF_ON, 0u);
  EXPECT_EQ(off.rcVisibleDesktop.top, top);
  EXPECT_EQ(off.rcVisibleDesktop.bottom, 320 - bar);

  ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
  // The virtual clock must advance before the panel's change and its notification are delivered.
  ce::test::RunFor(20);
  EXPECT_TRUE(ce::menus::SipOn());
  const SIPINFO on = Info();
  EXPECT_NE(on.fdwFlags & SIPF_ON, 0u);
  EXPECT_EQ(on.rcSipRect.bottom, 320 - bar);
  EXPECT_EQ(on.rcSipRect.left, 0);
  EXPECT_EQ(on.rcSipRect.right, 240);
  // Only a lower bound on the panel's height; the exact height is checked in the DPI test.
  EXPECT_GT(on.rcSipRect.bottom - on.rcSipRect.top, 40);
  EXPECT_EQ(on.rcVisibleDesktop.bottom, on.rcSipRect.top);
  // One up yields exactly one WM_SETTINGCHANGE, carrying SPI_SETSIPINFO.
  ASSERT_EQ(Of(WM_SETTINGCHANGE).size(), 1u);
  EXPECT_EQ(Of(WM_SETTINGCHANGE)[0].wParam, SPI_SETSIPINFO);
  EXPECT_EQ(g_activate.fSipUp, 1u);
  RECT r{};
  GetWindowRect(owner, &r);
  // The owner keeps its top and loses only the part the panel covers.
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.bottom, on.rcSipRect.top);
  // The panel is drawn over the screen's bottom.
  EXPECT_NE(ce::test::ScreenPixel(120, on.rcSipRect.top + 1), ce::test::ScreenPixel(120, on.rcSipRect.top - 2));

  // Up again changes nothing and tells no one.
  ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
  // Still one: a repeated SIP_UP must not broadcast again.
  EXPECT_EQ(Of(WM_SETTINGCHANGE).size(), 1u);

  // Down through SPI_SETSIPINFO: the window grows back to the bar.
  SIPINFO down{};
  down.cbSize = sizeof down;
  down.fdwFlags = SIPF_OFF;
  ASSERT_TRUE(SHSipInfo(SPI_SETSIPINFO, 0, &down, 0));
  ce::test::RunFor(20);
  EXPECT_FALSE(ce::menus::SipOn());
  EXPECT_EQ(Of(WM_SETTINGCHANGE).size(), 2u);
  EXPECT_EQ(g_activate.fSipUp, 0u);
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.bottom, 320 - bar);
}

TEST_F(Sip, DialogsSizeAboveThePanelOrPutItDown) {
  ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
  const RECT panel = Info().rcSipRect;
  // SHIDIF_SIZEDLG sizes the dialog to the visible desktop, so with the panel up its bottom meets
  // the panel's top.
  SHINITDLGINFO init{SHIDIM_FLAGS, owner, SHIDIF_SIZEDLG};
  ASSERT_TRUE(SHInitDialog(&init));
  RECT r{};
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.bottom, panel.top);
  // Adding SHIDIF_SIPDOWN lowers the panel first, so the dialog grows back down to the menu bar.
  init.dwFlags = SHIDIF_SIZEDLG | SHIDIF_SIPDOWN;
  ASSERT_TRUE(SHInitDialog(&init));
  EXPECT_FALSE(ce::menus::SipOn());
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.bottom, 320 - GetSystemMetrics(SM_CYMENU));
}

TEST_F(Sip, BadArgumentsFail) {
  SIPINFO small{};
  // A cbSize one byte short must be refused.
  small.cbSize = sizeof small - 1;
  EXPECT_FALSE(SHSipInfo(SPI_GETSIPINFO, 0, &small, 0));
  EXPECT_FALSE(SHSipInfo(SPI_GETSIPINFO, 0, nullptr, 0));
  // 17 lies outside the SIPSTATE values and must fail without changing the panel.
  EXPECT_FALSE(SHSipPreference(owner, static_cast<SIPSTATE>(17)));
  EXPECT_FALSE(ce::menus::SipOn());
  // SIP_UNCHANGED succeeds but leaves the panel down.
  EXPECT_TRUE(SHSipPreference(owner, SIP_UNCHANGED));
  EXPECT_FALSE(ce::menus::SipOn());
}

// Taps at the middle of the panel's keys for text.
void TapKeys(const std::wstring& text) {
  // SipTapsFor gives screen points for the text, or nothing while the panel is down (checked in
  // the test below).
  const auto taps = ce::menus::SipTapsFor(text);
  ASSERT_TRUE(taps) << "no keys for the text";
  for (const POINT& at : *taps) {
    ce::test::Tap(at.x, at.y);
    // Each tap gets 20 ms of clock so its key messages arrive before the next tap.
    ce::test::RunFor(20);
  }
}

TEST_F(Sip, TapsOnThePanelsKeysTypeIntoTheFocusWindow) {
  EXPECT_FALSE(ce::menus::SipTapsFor(L"a")) << "the panel is down";
  ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
  ce::test::RunFor(20);
  // Backspace and Enter produce both a WM_KEYDOWN and a WM_CHAR; the letter, digit and space
  // produce only WM_CHAR, as the checks below show.
  TapKeys(L"q4 \b\r");
  std::wstring chars;
  for (const Seen& s : Of(WM_CHAR)) chars += static_cast<wchar_t>(s.wParam);
  EXPECT_EQ(chars, std::wstring(L"q4 \b\r"));
  std::vector<WPARAM> keys;
  for (const Seen& s : Of(WM_KEYDOWN)) keys.push_back(s.wParam);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_BACK, VK_RETURN}));
  EXPECT_EQ(GetFocus(), owner);
  // The taps land on the panel, so OwnerProc never handles a WM_LBUTTONDOWN.
  EXPECT_TRUE(g_gestures.empty());  // the pen never reached the window
}

// The whole keyboard at both densities: every key inside the panel, the
// rows filling its width without overlap, every label inside its key, and
// the letters, digits and symbols all there.
TEST(SipKeyboard, EveryKeyFitsAndEveryCharacterIsThere) {
  using ce::menus::sip::KeyKind;
  HDC dc = CreateCompatibleDC(nullptr);
  // Two densities: 240 x 80 and exactly double, 480 x 160.
  for (const SIZE panel : {SIZE{240, 80}, SIZE{480, 160}}) {
    const auto keys = ce::menus::sip::Layout(panel.cx, panel.cy);
    std::vector<int> rowWidths(5, 0);
    std::wstring typed;
    HFONT font =
        CreateFontW(-ce::menus::sip::LabelHeight(panel.cy), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    for (const auto& k : keys) {
      // The row is found from the key's top. With an 80-pixel panel the rows are 16 pixels, so a
      // key at top 48 gives 48 * 5 / 80 = 3.
      const int row = k.rect.top * 5 / panel.cy;
      ASSERT_GE(row, 0);
      ASSERT_LT(row, 5);
      rowWidths[static_cast<std::size_t>(row)] += k.rect.right - k.rect.left;
      EXPECT_GE(k.rect.left, 0);
      EXPECT_LE(k.rect.right, panel.cx);
      // Every key is exactly one fifth of the panel's height.
      EXPECT_EQ(k.rect.bottom - k.rect.top, panel.cy / 5);
      // Labels and characters are taken both with default Modifiers and with {true, false}, so the
      // second set's characters also count towards the full set.
      for (const ce::menus::sip::Modifiers m : {ce::menus::sip::Modifiers{}, ce::menus::sip::Modifiers{true, false}}) {
        const std::wstring label = ce::menus::sip::LabelOf(k, m);
        SIZE extent{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &extent);
        // Leaves at least two pixels of the key's width beyond the text.
        EXPECT_LE(extent.cx, k.rect.right - k.rect.left - 2) << ce::Utf8FromWide(label) << " at " << panel.cx;
        EXPECT_LE(extent.cy, k.rect.bottom - k.rect.top) << ce::Utf8FromWide(label) << " at " << panel.cx;
        // CharacterOf returns 0 for keys without a character, and these add nothing.
        if (const wchar_t c = ce::menus::sip::CharacterOf(k, m)) typed += c;
      }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    // Each of the five rows must add up to exactly the panel's width.
    EXPECT_EQ(rowWidths, std::vector<int>(5, panel.cx));
    for (wchar_t c : std::wstring(
             L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 `~!@#$%^&*()-_=+[]{}\\|;:'\",.<>/?")) {
      EXPECT_NE(typed.find(c), std::wstring::npos) << static_cast<char>(c);
    }
    for (KeyKind kind : {KeyKind::kBackspace, KeyKind::kTab, KeyKind::kEnter, KeyKind::kShift, KeyKind::kCaps,
                         KeyKind::kLeft, KeyKind::kRight, KeyKind::kUp, KeyKind::kDown}) {
      EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.kind == kind; }));
    }
  }
  DeleteDC(dc);
}

// Shift holds for one key, CAP until pressed again; the panel's text
// reaches a focused edit control, at either screen size.
TEST_F(Sip, ShiftAndCapsTypeIntoAFocusedEditAtEitherSize) {
  // Kept as strings because ScreenConfig takes setting values as text.
  const struct {
    const char* width;
    const char* height;
    const char* dpi;
  } screens[] = {{"240", "320", "96"}, {"480", "640", "192"}};
  for (const auto& screen : screens) {
    ce::test::ScreenConfig config({{"DEVICE_SCREEN_WIDTH", screen.width},
                                   {"DEVICE_SCREEN_HEIGHT", screen.height},
                                   {"DEVICE_SCREEN_DPI", screen.dpi}});
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 200, 24, owner, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
    ce::test::RunFor(20);
    // The panel's height scales with DPI: 96 gives 80 pixels, and 192 gives 192 * 80 / 96 = 160.
    EXPECT_EQ(Info().rcSipRect.bottom - Info().rcSipRect.top, std::atoi(screen.dpi) * 80 / 96) << screen.width;
    // The backspace removes the typed "}", and "c" follows, so the edit ends with "{a+bc". The
    // capitals come from one-key Shift.
    TapKeys(L"xcvbnm Hi, Ann! {a+b}\bc");
    wchar_t text[64] = {};
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::wstring(text), L"xcvbnm Hi, Ann! {a+bc") << screen.width;
    // CAP: letters in capitals until it is pressed again; Shift over CAP
    // gives a small letter.
    SetWindowTextW(edit, L"");
    // Confirms that the panel offers taps before keys are pressed by kind.
    const auto taps = ce::menus::SipTapsFor(L"a");
    ASSERT_TRUE(taps);
    const RECT panel = Info().rcSipRect;
    // Layout gives rectangles relative to the panel, so press adds the panel's left and top.
    const auto keys = ce::menus::sip::Layout(panel.right - panel.left, panel.bottom - panel.top);
    auto press = [&](ce::menus::sip::KeyKind kind) {
      for (const auto& k : keys) {
        if (k.kind != kind) continue;
        // Taps the key's centre; press does nothing if no key has that kind.
        ce::test::Tap(panel.left + (k.rect.left + k.rect.right) / 2, panel.top + (k.rect.top + k.rect.bottom) / 2);
        ce::test::RunFor(20);
        return;
      }
    };
    press(ce::menus::sip::KeyKind::kCaps);
    // The expected "Ab1c" shows the capital, small letter and digit come through with CAP on, and
    // the "c" typed after CAP is pressed again is small.
    TapKeys(L"Ab1");
    press(ce::menus::sip::KeyKind::kCaps);
    TapKeys(L"c");
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::wstring(text), L"Ab1c") << screen.width;
    // The panel goes down so the next screen size brings it up afresh at its own height.
    SHSipPreference(owner, SIP_DOWN);
    ce::test::RunFor(20);
    DestroyWindow(edit);
  }
}

// A desktop keyboard's keys come as the device's keys; the message loop
// turns them into characters for the focused window, an edit control or a
// plain window alike.
TEST_F(Sip, DesktopKeysTypeIntoTheFocusedWindow) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 200, 24, owner, nullptr,
                              nullptr, nullptr);
  auto type = [] {
    // Without Shift, the letter keys give small letters.
    for (int vk : {int{'X'}, int{'C'}, VK_SPACE}) {
      ce::test::KeyDown(vk);
      ce::test::KeyUp(vk);
    }
    ce::test::KeyDown(VK_SHIFT);
    // With Shift held, these keys give "V", "!" and "?", as the expected text shows.
    for (int vk : {int{'V'}, int{'1'}, VK_OEM_2}) {
      ce::test::KeyDown(vk);
      ce::test::KeyUp(vk);
    }
    ce::test::KeyUp(VK_SHIFT);
    ce::test::RunFor(20);
    // TypeText delivers the accented letter as a character, not as key presses.
    ce::test::TypeText(L"\u00e9");  // composed by the desktop, typed as a character
    ce::test::RunFor(20);
  };
  SetFocus(edit);
  type();
  wchar_t text[32] = {};
  GetWindowTextW(edit, text, 32);
  EXPECT_EQ(std::wstring(text), L"xc V!?\u00e9");
  SetFocus(owner);
  // Cleared so only the second run's characters are counted.
  g_seen.clear();
  type();
  std::wstring chars;
  for (const Seen& s : Of(WM_CHAR)) chars += static_cast<wchar_t>(s.wParam);
  EXPECT_EQ(chars, L"xc V!?\u00e9");
  DestroyWindow(edit);
}

TEST_F(Sip, HoldingThePenStillIsTheContextMenuGesture) {
  const struct {
    const char* what;
    int moveX;  // where the pen moves before it goes up, or -1
    // True when the pen goes up straight after going down, before the pump runs.
    bool upAtOnce;
    DWORD expected;
  } cases[] = {
      {"held", -1, false, GN_CONTEXTMENU},
      {"held, wandering a little", 53, false, GN_CONTEXTMENU},
      {"released", -1, true, 0},
      {"moved away", 70, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_gestures.clear();
    const DWORD start = GetTickCount();
    ce::test::PenDown(50, 60);
    // A move to 53 (3 pixels) still counts as holding; a move to 70 (20 pixels) cancels the
    // gesture.
    if (c.moveX >= 0) ce::test::PenMove(c.moveX, 60);
    if (c.upAtOnce) ce::test::PenUp(50, 60);
    // Pumping runs the virtual clock through the gesture's wait.
    ce::test::PumpUntilIdle();
    ASSERT_EQ(g_gestures.size(), 1u);
    EXPECT_EQ(g_gestures[0], c.expected);
    if (c.expected) {
      // A held gesture reports only after at least 500 ms of clock.
      EXPECT_GE(GetTickCount() - start, 500u);
    }
    // The pen is lifted for cases that left it down, so the next case starts clean.
    if (!c.upAtOnce) ce::test::PenUp(50, 60);
    ce::test::PumpUntilIdle();
  }
  // The pen goes up while the gesture waits: no gesture, and no longer wait.
  g_gestures.clear();
  const DWORD start = GetTickCount();
  // Scheduled before PenDown, so the pen-up fires while SHRecognizeGesture is waiting.
  clock::ScheduleWake(clock::NowMs() + 200, [] { ce::test::PenUp(50, 60); });
  ce::test::PenDown(50, 60);
  ce::test::PumpUntilIdle();
  ASSERT_EQ(g_gestures.size(), 1u);
  EXPECT_EQ(g_gestures[0], 0u);
  // Under 300 ms: the wait ended at the pen-up at 200 ms, not at the full hold.
  EXPECT_LT(GetTickCount() - start, 300u);

  SHRGINFO bad{};
  bad.cbSize = sizeof bad;
  // Without a client window the call returns 0.
  bad.hwndClient = nullptr;
  bad.dwFlags = SHRG_RETURNCMD;
  EXPECT_EQ(SHRecognizeGesture(&bad), 0u);
}

TEST_F(Sip, TheScriptPutsThePanelUpAndHoldsThePen) {
  std::string error;
  // Each line lacks an argument or has one the parser refuses.
  for (const char* bad : {"sip\n", "sip sideways\n", "sip type\n", "hold 10\n", "hold a b\n"}) {
    EXPECT_FALSE(ce::program::ParseScript(bad, &error)) << bad;
  }
  auto commands = ce::program::ParseScript("sip on\nsip type xcvbnm X\nhold 50 60\nsip OFF\n", &error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 4u);
  // "sip on" parses to key 1 and "sip OFF" to key 0, so the state word is matched regardless of
  // case.
  EXPECT_EQ((*commands)[0].key, 1);
  EXPECT_EQ((*commands)[1].text, L"xcvbnm X");
  EXPECT_EQ((*commands)[3].key, 0);

  auto runner = ce::program::ScriptRunner::Start(std::move(*commands), false);
  ASSERT_TRUE(runner);
  // The main thread's loop by hand: it waits in Sleep, as a program's would
  // in GetMessage, while the script holds the pen on the same clock.
  for (int i = 0; i < 200 && !runner->Wait(0); ++i) {
    ce::test::PumpUntilIdle();
    Sleep(10);
  }
  ASSERT_TRUE(runner->Wait(0));
  ce::test::PumpUntilIdle();
  EXPECT_EQ(runner->failures(), 0);
  // The script's single hold gives exactly one context-menu gesture.
  EXPECT_EQ(g_gestures, (std::vector<DWORD>{GN_CONTEXTMENU}));
  std::wstring chars;
  for (const Seen& s : Of(WM_CHAR)) chars += static_cast<wchar_t>(s.wParam);
  EXPECT_EQ(chars, L"xcvbnm X") << "typed with taps on the panel";
  // Two settings changes: the panel going up and going down.
  EXPECT_EQ(Of(WM_SETTINGCHANGE).size(), 2u);
  EXPECT_FALSE(ce::menus::SipOn());
}

// A BMP file: 24 bits, 2 x 2, bottom row first, rows padded to 4 bytes.
std::string Bmp(std::uint32_t declaredSize) {
  std::string b;
  auto u16 = [&](unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // A 14-byte file header: signature, size, reserved, and the offset 54 to the pixels.
  b += "BM";
  u32(declaredSize);
  u32(0);
  u32(54);
  // A 40-byte info header: 2 x 2, one plane, 24 bits, no compression, 16 bytes of image, and zero
  // resolution and palette counts. The positive height makes the rows bottom-up.
  u32(40);
  u32(2);
  u32(2);
  u16(1);
  u16(24);
  u32(0);
  u32(16);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  // Bottom row: blue, green; top row: red, white (B, G, R each).
  b += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
  b += std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8);
  return b;
}

TEST_F(Sip, BitmapsLoadFromBmpFilesAndBadFilesGiveNothing) {
  ce::test::TempDevice device;
  const std::string good = Bmp(70);
  device.WriteHostFile("good.bmp", good);
  // 60 bytes hold the headers but only 6 of the 16 pixel bytes.
  device.WriteHostFile("cut.bmp", good.substr(0, 60));
  device.WriteHostFile("text.bmp", "not a picture");
  HBITMAP bitmap = SHLoadDIBitmap(L"\\good.bmp");
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmWidth, 2);
  EXPECT_EQ(dib.dsBm.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // y 0 is the top row, which the file stores second, so red and white are read there.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  for (const wchar_t* path : {L"\\missing.bmp", L"\\cut.bmp", L"\\text.bmp"}) {
    // The pointer is printed because a wide string cannot be streamed into the gtest message here.
    EXPECT_EQ(SHLoadDIBitmap(path), nullptr) << static_cast<const void*>(path);
  }
  EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
}

}  // namespace
