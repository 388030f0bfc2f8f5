/*
 * Drives the dialog manager and the standard controls of the headless device through gtest cases.
 * The cases cover dialogs built from templates, keyboard and pen navigation, modal loops,
 * subclassing, drawing and scripts. Builder writes binary dialog templates in memory, and the
 * Dialogs fixture creates dialogs from them with RecordingProc. Tests then read back focus, checks
 * and screen pixels, along with the WM_COMMANDs that RecordingProc logs into the shared g_seen,
 * whose hook runs ahead of the recording for every message so a test can act inside a handler.
 * PumpDialog feeds queued input through IsDialogMessageW. The quit tests pair main-window
 * procedures with global logs to check the order in which modal loops unwind and the main window
 * closes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/script.h"
#include "ce/commctrl.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "controls/controls.h"
#include "headless_device.h"
#include "kernel/clock.h"

namespace {

namespace clock = ce::kernel::clock;
using clock::kStart2010;
// Class ordinals that Add writes after the 0xFFFF marker in place of a class name; AddNamed writes
// a name string instead.
constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;

// Builds a dialog template in the binary layout, as the resource compiler
// writes it.
class Builder {
 public:
  // Writes the header in order: style, extended style, item count, x, y, cx, cy, an empty menu and
  // class, the title, and the point size and face only when face is non-null. Items go after it
  // through Add, AddNamed or AddWithData, each of which raises the count.
  explicit Builder(DWORD style, short cx = 120, short cy = 100, const wchar_t* title = L"Test",
                   const wchar_t* face = L"Tahoma", WORD points = 8) {
    // DS_SETFONT must agree with whether the font fields follow, so a null face clears it and the
    // dialog keeps its default font.
    Dword(face ? style | DS_SETFONT : style & ~DS_SETFONT);
    Dword(0);
    // The count lands at byte 8, after the two DWORDs; Item rewrites it in place, and the
    // bad-template test pokes the same offset.
    countAt_ = bytes_.size();
    Word(0);
    // x and y stay 0; cx and cy are in dialog units.
    Word(0), Word(0), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
    Word(0);  // menu
    Word(0);  // class
    String(title);
    if (face) {
      Word(points);
      String(face);
    }
  }
  // Appends one item whose class is an ordinal, then its text, then a zero creation-data size.
  Builder& Add(WORD classOrdinal, DWORD style, WORD id, const wchar_t* text, short x = 4, short y = 4, short cx = 50,
               short cy = 12) {
    Item(style, id, x, y, cx, cy);
    // 0xFFFF tells the reader that an ordinal follows rather than a class-name string.
    Word(0xFFFF);
    Word(classOrdinal);
    String(text);
    // Zero bytes of creation data close the item.
    Word(0);
    return *this;
  }
  // Like Add, but the class is written as a name, so a class with no ordinal or one the system
  // lacks can be named.
  Builder& AddNamed(const wchar_t* cls, DWORD style, WORD id, const wchar_t* text, short x = 4, short y = 4,
                    short cx = 50, short cy = 12) {
    Item(style, id, x, y, cx, cy);
    String(cls);
    String(text);
    Word(0);
    return *this;
  }
  // Creation data of `size` bytes, of which only `present` are there.
  Builder& AddWithData(WORD size, WORD present) {
    // Always a visible static with id 77; only the creation data varies. When present is below
    // size, for example 200 claimed and 4 written, the template ends before the data does.
    Item(WS_CHILD | WS_VISIBLE, 77, 4, 4, 50, 12);
    Word(0xFFFF);
    Word(kStatic);
    String(L"data");
    Word(size);
    for (WORD i = 0; i < present; ++i) bytes_.push_back(0xAB);
    return *this;
  }
  // Points into bytes_, so it must be taken after the last Add: a later Add can reallocate the
  // vector and leave an earlier pointer dangling. The Builder must outlive any call that reads the
  // template.
  const DLGTEMPLATE* get() { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
  // Returns a copy, so a test can cut or alter bytes without changing the builder.
  std::vector<BYTE> bytes() const { return bytes_; }

 private:
  // Each item starts on a DWORD boundary, so padding goes first; strings of WORDs keep the size
  // even but not always a multiple of four.
  void Item(DWORD style, WORD id, short x, short y, short cx, short cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Dword(style);
    Dword(0);
    Word(static_cast<WORD>(x)), Word(static_cast<WORD>(y)), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
    Word(id);
    WORD count = 0;
    // memcpy reads and rewrites the 16-bit count without an aligned WORD access into the byte
    // vector.
    std::memcpy(&count, bytes_.data() + countAt_, 2);
    ++count;
    std::memcpy(bytes_.data() + countAt_, &count, 2);
  }
  // Low byte first, so the template is little-endian.
  void Word(WORD w) {
    bytes_.push_back(static_cast<BYTE>(w & 0xFF));
    bytes_.push_back(static_cast<BYTE>(w >> 8));
  }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d & 0xFFFF));
    Word(static_cast<WORD>(d >> 16));
  }
  // Each wide character becomes one WORD, followed by a zero WORD; s must be non-null, which is
  // why the constructor writes the face only when it is set.
  void String(const wchar_t* s) {
    for (; *s; ++s) Word(static_cast<WORD>(*s));
    Word(0);
  }
  std::vector<BYTE> bytes_;
  std::size_t countAt_ = 0;
};

// What the dialog procedure saw.
struct Seen {
  // One entry per WM_COMMAND in arrival order, from any dialog that uses RecordingProc, pages
  // included.
  std::vector<std::pair<int, int>> commands;  // (id, notification)
  LPARAM initParam = 0;
  HWND initFocus = nullptr;
  // What WM_INITDIALOG answers: TRUE lets the dialog give the focus to the control in wParam,
  // FALSE leaves the focus where the hook put it.
  INT_PTR initResult = TRUE;
  // Called first for every message, before anything is recorded, so a test can act inside any
  // handler.
  std::function<void(HWND, UINT, WPARAM, LPARAM)> hook;
};
// Shared by every test; SetUp and TearDown reset it, so one test's hook and records never reach
// the next.
Seen g_seen;

INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_seen.hook) g_seen.hook(hwnd, message, wParam, lParam);
  // The hook may have destroyed the window; then nothing is recorded and the message is reported
  // handled.
  if (!IsWindow(hwnd)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      g_seen.initParam = lParam;
      g_seen.initFocus = reinterpret_cast<HWND>(wParam);
      return g_seen.initResult;
    case WM_COMMAND:
      g_seen.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      return TRUE;
    default:
      // FALSE leaves every other message to the dialog's default handling.
      return FALSE;
  }
}

// Runs the thread's messages through the dialog's keyboard handling.
void PumpDialog(HWND dialog) {
  // Four rounds give messages posted while a round runs, by the key handling or the device, their
  // turn before the test looks at focus or state.
  for (int round = 0; round < 4; ++round) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageW turns Tab, arrows, Enter, Escape and Space into dialog navigation;
      // anything it does not take is translated and dispatched as usual.
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    ce::test::PumpUntilIdle();
  }
}

// A full key stroke, queued as input; the tests pump, or let a modal loop run, before they look at
// what it did.
void Press(int vk) {
  ce::test::KeyDown(vk);
  ce::test::KeyUp(vk);
}

// Creates dialogs through Make and destroys whatever is left of them after each test.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A virtual clock makes timers behave the same in every run.
    clock::UseVirtualClock(0, kStart2010);
    g_seen = Seen{};
  }
  void TearDown() override {
    // Tests may destroy their own windows; IsWindow skips handles already gone.
    for (HWND hwnd : made) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    ce::test::PumpUntilIdle();
    g_seen = Seen{};
  }
  // Creates a modeless dialog from the builder's current bytes with RecordingProc and param as its
  // init parameter; only a non-null result is kept for TearDown.
  HWND Make(Builder& b, HWND owner = nullptr, LPARAM param = 0) {
    HWND hwnd = CreateDialogIndirectParamW(nullptr, b.get(), owner, RecordingProc, param);
    if (hwnd) made.push_back(hwnd);
    return hwnd;
  }
  // A dialog of the usual kinds of control.
  static Builder Form() {
    Builder b(WS_POPUP | WS_VISIBLE);
    // The id IDC_STATIC is cast to WORD to fit the item's 16-bit id field. The tab stops are 10,
    // 11, IDOK and IDCANCEL; WS_GROUP on 11 starts the radio group 11 to 13, and WS_GROUP on IDOK
    // ends it.
    b.Add(kStatic, WS_VISIBLE, static_cast<WORD>(IDC_STATIC), L"Name:", 4, 4, 40, 10)
        .Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, L"Check", 4, 16, 60, 10)
        .Add(kButton, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 11, L"One", 4, 28, 60, 10)
        .Add(kButton, WS_VISIBLE | BS_AUTORADIOBUTTON, 12, L"Two", 4, 40, 60, 10)
        .Add(kButton, WS_VISIBLE | BS_AUTORADIOBUTTON, 13, L"Three", 4, 52, 60, 10)
        .Add(kButton, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK, L"OK", 4, 70, 40, 14)
        .Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, L"Cancel", 50, 70, 40, 14);
    return b;
  }
  std::vector<HWND> made;
};

// Checks that the header's message, style and code values match the ones the device uses.
TEST(DialogHeader, ValuesMatchTheDevice) {
  const std::pair<long long, long long> values[] = {
      {BM_GETCHECK, 0xF0},      {BM_SETCHECK, 0xF1},  {BM_GETSTATE, 0xF2},   {BM_CLICK, 0xF5},
      {BN_CLICKED, 0},          {BST_CHECKED, 1},     {BST_PUSHED, 4},       {BS_AUTORADIOBUTTON, 9},
      {BS_GROUPBOX, 7},         {SS_CENTER, 1},       {DS_SETFONT, 0x40},    {WM_INITDIALOG, 0x110},
      {WM_GETDLGCODE, 0x87},    {DM_GETDEFID, 0x400}, {STM_SETIMAGE, 0x172}, {WM_NEXTDLGCTL, 0x28},
      {DLGC_RADIOBUTTON, 0x40},
  };
  for (const auto& [actual, expected] : values) EXPECT_EQ(actual, expected);
}

TEST_F(Dialogs, ControlsComeFromTheTemplateInOrderWithTheDialogsFont) {
  Builder b = Form();
  HWND dlg = Make(b, nullptr, 1234);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_seen.initParam, 1234);
  // The static is no tab stop, so the first tab stop is the check box 10.
  EXPECT_EQ(g_seen.initFocus, GetDlgItem(dlg, 10)) << "WM_INITDIALOG names the first tab stop";
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10)) << "and TRUE gives it the focus";

  // The static's id is compared in its 16-bit form, as GetDlgCtrlID returns it.
  const int ids[] = {static_cast<WORD>(IDC_STATIC), 10, 11, 12, 13, IDOK, IDCANCEL};
  const wchar_t* classes[] = {L"STATIC", L"BUTTON", L"BUTTON", L"BUTTON", L"BUTTON", L"BUTTON", L"BUTTON"};
  // Children are walked in z-order, which must follow template order.
  HWND c = GetWindow(dlg, GW_CHILD);
  const auto font = static_cast<HFONT>(reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font, GetStockObject(SYSTEM_FONT)) << "DS_SETFONT makes the dialog's own font";
  for (std::size_t i = 0; i < std::size(ids); ++i, c = GetWindow(c, GW_HWNDNEXT)) {
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(GetDlgCtrlID(c), ids[i]);
    wchar_t name[16];
    GetClassNameW(c, name, 16);
    EXPECT_STREQ(name, classes[i]);
    // Every control must carry the dialog's own font, the one DS_SETFONT built.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), font) << i;
  }
  // Nothing follows the seven template items.
  EXPECT_EQ(c, nullptr);

  // Controls sit where MapDialogRect puts their template rectangles.
  RECT expected{50, 70, 90, 84};
  // The Cancel item's template box, at 50,70 and 40 by 14, written as left, top, right, bottom
  // {50, 70, 90, 84}, turned into pixels.
  ASSERT_TRUE(MapDialogRect(dlg, &expected));
  RECT actual{};
  GetWindowRect(GetDlgItem(dlg, IDCANCEL), &actual);
  // Control positions are measured from the dialog's client origin.
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  EXPECT_EQ(actual.left - origin.x, expected.left);
  EXPECT_EQ(actual.top - origin.y, expected.top);
  EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
  EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
  EXPECT_GT(expected.right - expected.left, 40) << "a dialog unit is a quarter of a character";

  // A larger face makes larger dialog units.
  Builder big(WS_POPUP, 120, 100, L"Big", L"Tahoma", 16);
  HWND dlg2 = Make(big);
  // 4 by 8 dialog units span one average character across and one character down, so bottom
  // becomes the character height in pixels.
  RECT unit{0, 0, 4, 8}, unit2{0, 0, 4, 8};
  MapDialogRect(dlg, &unit);
  MapDialogRect(dlg2, &unit2);
  EXPECT_GT(unit2.bottom, unit.bottom);
  EXPECT_FALSE(MapDialogRect(GetDlgItem(dlg, 10), &unit)) << "only a dialog has dialog units";
}

TEST_F(Dialogs, InitDialogReturningFalseLeavesTheFocusToTheProcedure) {
  Builder b = Form();
  g_seen.initResult = FALSE;
  // The hook runs before RecordingProc answers WM_INITDIALOG with FALSE, so the focus it moves to
  // Cancel stays there.
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) SetFocus(GetDlgItem(hwnd, IDCANCEL));
  };
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
}

TEST_F(Dialogs, AHiddenDialogTakesTheFocusWhenShown) {
  Builder visible = Form();
  HWND main = Make(visible);
  ASSERT_EQ(GetActiveWindow(), main);
  // No WS_VISIBLE, so this dialog is created hidden.
  Builder hidden(WS_POPUP);
  hidden.Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, L"B");
  HWND later = Make(hidden);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(GetActiveWindow(), main) << "made hidden, it leaves the activation where it is";
  EXPECT_EQ(GetFocus(), GetDlgItem(main, 10));
  // Showing it activates it and gives the focus to its only tab stop, 5.
  ShowWindow(later, SW_SHOW);
  EXPECT_EQ(GetFocus(), GetDlgItem(later, 5));
}

TEST_F(Dialogs, ButtonsCheckAndNotifyByKind) {
  struct Case {
    DWORD type;
    std::vector<UINT> checksAfterClicks;  // after one, two and three BM_CLICKs
    LRESULT code;
  };
  // Rows: the button style, BM_GETCHECK after each of three clicks, and the WM_GETDLGCODE answer.
  // An auto check box toggles 1, 0, 1; an auto three-state cycles 1, 2, 0; an auto radio button
  // stays checked; the manual kinds never change their own check.
  const Case cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, {0, 0, 0}, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_CHECKBOX, {0, 0, 0}, DLGC_BUTTON},
      {BS_AUTOCHECKBOX, {1, 0, 1}, DLGC_BUTTON},
      {BS_3STATE, {0, 0, 0}, DLGC_BUTTON},
      {BS_AUTO3STATE, {1, 2, 0}, DLGC_BUTTON},
      {BS_RADIOBUTTON, {0, 0, 0}, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_AUTORADIOBUTTON, {1, 1, 1}, DLGC_BUTTON | DLGC_RADIOBUTTON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Builder b(WS_POPUP);
    b.Add(kButton, WS_VISIBLE | WS_TABSTOP | c.type, 5, L"B");
    HWND dlg = Make(b);
    ASSERT_NE(dlg, nullptr);
    HWND button = GetDlgItem(dlg, 5);
    EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), c.code);
    g_seen.commands.clear();
    for (UINT expected : c.checksAfterClicks) {
      SendMessageW(button, BM_CLICK, 0, 0);
      EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), static_cast<LRESULT>(expected));
    }
    // Every kind sends BN_CLICKED on each click, three in all, whether or not its check moved.
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>(3, {5, BN_CLICKED})));
    // BM_SETCHECK sets what the kind can hold and tells no one.
    g_seen.commands.clear();
    SendMessageW(button, BM_SETCHECK, BST_INDETERMINATE, 0);
    // Worked cases: BST_INDETERMINATE on BS_AUTOCHECKBOX reads back as BST_CHECKED, on BS_3STATE
    // it stays indeterminate, and a push button stays unchecked.
    const bool holds = c.type != BS_PUSHBUTTON && c.type != BS_DEFPUSHBUTTON;
    const bool three = c.type == BS_3STATE || c.type == BS_AUTO3STATE;
    EXPECT_EQ(IsDlgButtonChecked(dlg, 5), holds ? (three ? BST_INDETERMINATE : BST_CHECKED) : BST_UNCHECKED);
    EXPECT_TRUE(g_seen.commands.empty());
    // The state carries the check, the pushed look and the focus.
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    SetFocus(button);
    const auto state = static_cast<UINT>(SendMessageW(button, BM_GETSTATE, 0, 0));
    EXPECT_EQ(state & (BST_PUSHED | BST_FOCUS), BST_PUSHED | BST_FOCUS);
    SendMessageW(button, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // A disabled button is not clicked.
    EnableWindow(button, FALSE);
    // With the button disabled, the click is dropped and no BN_CLICKED reaches the procedure.
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_TRUE(g_seen.commands.empty());
    // Each case builds its own dialog; TearDown's IsWindow check skips this one.
    DestroyWindow(dlg);
  }
}

TEST_F(Dialogs, FocusIsAnnouncedByButtonsThatAskForIt) {
  Builder b(WS_POPUP | WS_VISIBLE);
  b.Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 1, L"A")
      .Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 2, L"B");
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  // Button 1 is the first tab stop, so creation already gave it the focus.
  ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 1));
  // Cleared so only the two SetFocus calls count.
  g_seen.commands.clear();
  SetFocus(GetDlgItem(dlg, 2));
  SetFocus(GetDlgItem(dlg, 1));
  // Only button 1 has BS_NOTIFY: it reports losing the focus and regaining it, and button 2
  // reports nothing.
  EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{1, BN_KILLFOCUS}, {1, BN_SETFOCUS}}));
}

TEST_F(Dialogs, StaticsAlignTheirTextAndTellTapsWhenAsked) {
  Builder b(WS_POPUP | WS_VISIBLE);
  b.Add(kStatic, WS_VISIBLE | SS_LEFT, 1, L"ii", 0, 0, 100, 10)
      .Add(kStatic, WS_VISIBLE | SS_CENTER, 2, L"ii", 0, 12, 100, 10)
      .Add(kStatic, WS_VISIBLE | SS_RIGHT | SS_NOTIFY, 3, L"ii", 0, 24, 100, 10);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  // Lets the statics paint before any pixel is read.
  ce::test::PumpUntilIdle();
  // Which thirds of the control hold ink.
  auto inkIn = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    std::string thirds;
    // Worked example: a control 150 pixels wide has thirds at columns 0 to 49, 50 to 99 and 100 to
    // 149, and a third reads '#' as soon as one pixel in it is not white.
    const int w = r.right - r.left;
    for (int t = 0; t < 3; ++t) {
      bool ink = false;
      for (int x = r.left + t * w / 3; x < r.left + (t + 1) * w / 3 && !ink; ++x) {
        for (int y = r.top; y < r.bottom && !ink; ++y) ink = ce::test::ScreenPixel(x, y) != RGB(255, 255, 255);
      }
      thirds += ink ? '#' : '.';
    }
    return thirds;
  };
  EXPECT_EQ(inkIn(1), "#..");
  EXPECT_EQ(inkIn(2), ".#.");
  EXPECT_EQ(inkIn(3), "..#");
  // An empty text must erase what was drawn there.
  SetDlgItemTextW(dlg, 3, L"");
  ce::test::PumpUntilIdle();
  EXPECT_EQ(inkIn(3), "...") << "a new text is drawn at once";

  // Taps near the top-left corner of static 1, which lacks SS_NOTIFY, and static 3, which has it;
  // only 3 reports STN_CLICKED, though its text is now empty.
  for (int id : {1, 3}) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    ce::test::Tap(r.left + 2, r.top + 2);
    ce::test::PumpUntilIdle();
  }
  EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{3, STN_CLICKED}}));
  EXPECT_EQ(SendDlgItemMessageW(dlg, 1, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Dialogs, RadioButtonsClearTheirGroupOnly) {
  Builder b(WS_POPUP);
  // 1003 to 1005 form one group; WS_GROUP on 1016 starts another.
  b.Add(kButton, WS_GROUP | BS_AUTORADIOBUTTON, 1003, L"Tessivo")
      .Add(kButton, BS_AUTORADIOBUTTON, 1004, L"Pelmora")
      .Add(kButton, BS_AUTORADIOBUTTON, 1005, L"Both")
      .Add(kButton, WS_GROUP | BS_AUTORADIOBUTTON, 1016, L"Other group");
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  CheckDlgButton(dlg, 1016, BST_CHECKED);
  // Checks 1004 and unchecks 1003 and 1005, the rest of the given range.
  EXPECT_TRUE(CheckRadioButton(dlg, 1003, 1005, 1004));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1004), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003) + IsDlgButtonChecked(dlg, 1005), 0u);
  // An auto radio button's click clears only its own group.
  SendDlgItemMessageW(dlg, 1005, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1005), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1004), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1016), BST_CHECKED) << "another group keeps its choice";
  // 999 names no control, so the call fails.
  EXPECT_FALSE(CheckRadioButton(dlg, 1003, 1005, 999));
}

TEST_F(Dialogs, ThePenClicksWhenReleasedInside) {
  Builder b = Form();
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  ce::test::PumpUntilIdle();
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, 10), &r);
  // The pen goes down and up inside the check box, which makes one click.
  ce::test::Tap(r.left + 3, r.top + 3);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{10, BN_CLICKED}}));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 10), BST_CHECKED);
  // The tap also moves the focus to the tapped control.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));
  // Pressed, dragged off and released outside: nothing.
  GetWindowRect(GetDlgItem(dlg, IDOK), &r);
  ce::test::PenDown(r.left + 3, r.top + 3);
  ce::test::PumpUntilIdle();
  // Pressed but not yet released: the button looks pushed and no click has come.
  EXPECT_NE(SendDlgItemMessageW(dlg, IDOK, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  ce::test::PenMove(r.right + 20, r.bottom + 20);
  ce::test::PenUp(r.right + 20, r.bottom + 20);
  ce::test::PumpUntilIdle();
  // Still only the check box's earlier click.
  EXPECT_EQ(g_seen.commands.size(), 1u);
  EXPECT_EQ(SendDlgItemMessageW(dlg, IDOK, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

TEST_F(Dialogs, KeysMoveBetweenControlsAndPressButtons) {
  Builder b = Form();
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  // Disabled, Cancel must be passed over by Tab and ignored by Escape.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  PumpDialog(dlg);
  ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 10));
  // Tab goes through the tab stops that can take the focus, round again.
  std::vector<int> order;
  // Worked order: Tab from 10 reaches 11, the group's tab stop. It then reaches IDOK, skipping 12
  // and 13, which are not tab stops, and the disabled Cancel. It wraps past the static to 10 and
  // goes on to 11.
  for (int i = 0; i < 4; ++i) {
    Press(VK_TAB);
    PumpDialog(dlg);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{11, IDOK, 10, 11}));
  ce::test::KeyDown(VK_SHIFT);
  // Shift+Tab from 11 goes back to 10.
  Press(VK_TAB);
  ce::test::KeyUp(VK_SHIFT);
  PumpDialog(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
  // Arrows move within the radio group and choose as they go.
  SetFocus(GetDlgItem(dlg, 11));
  order.clear();
  // Down from 11 reaches 12, then 13, and wraps to 11 at the group's end because IDOK starts the
  // next group; Up then goes back to 13. Each move checks the auto radio button it lands on.
  for (int vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
    Press(vk);
    PumpDialog(dlg);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{12, 13, 11, 13}));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 11) + IsDlgButtonChecked(dlg, 12), 0u);
  // Tab comes back into the group at the chosen button.
  SetFocus(GetDlgItem(dlg, IDOK));
  ce::test::KeyDown(VK_SHIFT);
  // Shift+Tab from IDOK lands on 13, the checked button, not on 11, which carries WS_TABSTOP.
  Press(VK_TAB);
  ce::test::KeyUp(VK_SHIFT);
  PumpDialog(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 13);
  // Enter presses the default button, space the focused control, Escape
  // the Cancel button unless it is disabled.
  g_seen.commands.clear();
  // Enter with the focus on radio button 13 clicks the default IDOK.
  Press(VK_RETURN);
  PumpDialog(dlg);
  SetFocus(GetDlgItem(dlg, 10));
  // Space clicks the focused check box.
  Press(VK_SPACE);
  PumpDialog(dlg);
  // Escape with Cancel disabled sends nothing; once Cancel is enabled again, Escape clicks
  // IDCANCEL.
  Press(VK_ESCAPE);
  PumpDialog(dlg);
  EnableWindow(GetDlgItem(dlg, IDCANCEL), TRUE);
  Press(VK_ESCAPE);
  PumpDialog(dlg);
  EXPECT_EQ(g_seen.commands,
            (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}, {10, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
  // The default id comes from BS_DEFPUSHBUTTON in the template.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(Dialogs, TheKeysGoThroughChildPagesInOrder) {
  Builder outer(WS_POPUP | WS_VISIBLE);
  outer.Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, L"Done", 4, 100, 40, 14);
  HWND dlg = Make(outer);
  ASSERT_NE(dlg, nullptr);
  // A child dialog with DS_CONTROL; the test shows that Tab enters it from the parent as it would
  // enter a control.
  Builder page(WS_CHILD | WS_VISIBLE | DS_CONTROL);
  page.Add(kButton, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 21, L"A", 4, 4, 40, 10)
      .Add(kButton, WS_VISIBLE | BS_AUTORADIOBUTTON, 22, L"B", 4, 16, 40, 10)
      .Add(kButton, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 23, L"C", 4, 28, 40, 10);
  Builder hiddenPage(WS_CHILD | DS_CONTROL);
  hiddenPage.Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 31, L"D");
  // With WS_CHILD, the owner passed to Make becomes the parent.
  HWND shown = Make(page, dlg);
  HWND hidden = Make(hiddenPage, dlg);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(GetParent(shown), dlg);
  SetFocus(GetDlgItem(dlg, IDOK));
  std::vector<int> order;
  // Worked order: Tab from IDOK enters the shown page at 21. Down moves to 22 and then wraps to 21
  // inside the radio group. Tab goes to 23, and the next Tab passes over the hidden page's 31 and
  // returns to IDOK.
  for (int vk : {VK_TAB, VK_DOWN, VK_DOWN, VK_TAB, VK_TAB}) {
    Press(vk);
    PumpDialog(dlg);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{21, 22, 21, 23, IDOK})) << "the hidden page is passed over";
  // Enter inside a page presses the dialog's default button.
  SetFocus(GetDlgItem(shown, 23));
  g_seen.commands.clear();
  // The command comes from IDOK, which belongs to the outer dialog, though the focus was inside
  // the page.
  Press(VK_RETURN);
  PumpDialog(dlg);
  EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
}

TEST_F(Dialogs, ModalDialogsNestAndEndFromAnyHandler) {
  // An owner window of its own class with the default procedure, so the test can watch it disabled
  // and enabled again.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"DialogOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, L"DialogOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  made.push_back(owner);
  ce::test::PumpUntilIdle();

  // Static so the hook, which captures only owner, can reach the templates and write the results.
  static Builder outer = Form();
  static Builder inner = Form();
  static INT_PTR innerResult = 0;
  static bool ownerDisabled = false;
  static bool outerDisabled = false;
  static HWND outerDialog = nullptr;
  g_seen.hook = [owner](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting WM_APP defers the work until the dialog's modal loop runs; lParam carries the
    // creation parameter, 1 for the outer dialog and 2 for the inner one.
    if (message == WM_INITDIALOG) PostMessageW(hwnd, WM_APP, 0, lParam);
    if (message != WM_APP) return;
    if (lParam == 1) {  // the outer dialog opens the inner one
      outerDialog = hwnd;
      ownerDisabled = !IsWindowEnabled(owner);
      // A nested modal loop owned by the outer dialog; the call returns only when the inner dialog
      // ends.
      innerResult = DialogBoxIndirectParamW(nullptr, inner.get(), hwnd, RecordingProc, 2);
    } else {  // the inner one ends both
      outerDisabled = !IsWindowEnabled(outerDialog);
      // Both are ended from the inner handler; the outer call can return only after the inner one
      // does, so 3 comes back first and then 7.
      EndDialog(outerDialog, 7);
      EndDialog(hwnd, 3);
    }
    (void)wParam;
  };
  // Afterwards the owner, disabled while the outer dialog ran, is enabled again; the outer dialog
  // is destroyed; and the activation is back on the owner.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, outer.get(), owner, RecordingProc, 1), 7);
  EXPECT_EQ(innerResult, 3);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(outerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(outerDialog));
  EXPECT_EQ(GetActiveWindow(), owner);
  UnregisterClassW(L"DialogOwner", nullptr);
}

TEST_F(Dialogs, ModalDialogTakesKeysAndEndsWithTheButtonsId) {
  static Builder form = Form();
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    // Keys are queued from WM_APP, so the modal loop reads them rather than creation.
    if (message == WM_INITDIALOG) PostMessageW(hwnd, WM_APP, 0, 0);
    if (message == WM_APP) {
      Press(VK_TAB);     // to the first radio button
      Press(VK_DOWN);    // chooses "Two"
      Press(VK_RETURN);  // the default button
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      // The result is 100 only when Down, after Tab reached 11, checked Two (12).
      EndDialog(hwnd, IsDlgButtonChecked(hwnd, 12) == BST_CHECKED ? 100 : 200);
    }
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, form.get(), nullptr, RecordingProc, 0), 100);

  // Ended from WM_INITDIALOG: never shown, its result comes back at once.
  static bool shown = false;
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    // EndDialog during WM_INITDIALOG: the loop never shows the dialog and returns 5 at once.
    if (message == WM_INITDIALOG) EndDialog(hwnd, 5);
    if (message == WM_SHOWWINDOW && wParam) shown = true;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, form.get(), nullptr, RecordingProc, 0), 5);
  EXPECT_FALSE(shown);
}

TEST_F(Dialogs, DialogsDestroyedInsideTheirOwnHandlers) {
  // Modal: the loop ends without EndDialog.
  static Builder form = Form();
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    // BM_CLICK is posted to OK, so it is handled once the modal loop runs.
    if (message == WM_INITDIALOG) PostMessageW(GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) DestroyWindow(hwnd);
  };
  // DestroyWindow without EndDialog ends the modal loop with 0.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, form.get(), nullptr, RecordingProc, 0), 0);
  // Modeless: destroyed from a button's click, pressed with the pen.
  HWND dlg = Make(form);
  ASSERT_NE(dlg, nullptr);
  ce::test::PumpUntilIdle();
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, IDOK), &r);
  ce::test::Tap(r.left + 3, r.top + 3);
  ce::test::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(dlg));
  // From WM_INITDIALOG: creation reports nothing made.
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) DestroyWindow(hwnd);
  };
  // Destroyed during WM_INITDIALOG: modeless creation returns null, so Make records nothing, and
  // the modal call returns -1.
  EXPECT_EQ(Make(form), nullptr);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, form.get(), nullptr, RecordingProc, 0), -1);
  // A procedure that answers every message itself, WM_DESTROY too, still
  // lets the dialog's record go with its window.
  HWND greedy = CreateDialogIndirectParamW(
      nullptr, form.get(), nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return TRUE; }, 0);
  ASSERT_NE(greedy, nullptr);
  DestroyWindow(greedy);
  RECT r2{0, 0, 4, 8};
  EXPECT_FALSE(IsWindow(greedy));
  // MapDialogRect fails once the window is gone.
  EXPECT_FALSE(MapDialogRect(greedy, &r2));
}

TEST_F(Dialogs, BadTemplatesAreRefusedWithoutReadingPastThem) {
  Builder good = Form();
  // A Form plus one item with six complete bytes of creation data, so every kind of item field
  // appears in the prefixes.
  good.AddWithData(6, 6);
  const std::vector<BYTE> whole = good.bytes();
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x5000);
  // Every shorter piece of a good template is refused.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    ce::controls::AddDialogTemplate(module, MAKEINTRESOURCEW(1),
                                    std::vector<BYTE>(whole.begin(), whole.begin() + size));
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(1), nullptr, RecordingProc, 0), nullptr) << size;
  }
  // The whole template under the same id must succeed.
  ce::controls::AddDialogTemplate(module, MAKEINTRESOURCEW(1), whole);
  HWND dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(1), nullptr, RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  made.push_back(dlg);

  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  Builder count(WS_POPUP);
  count.Add(kButton, BS_PUSHBUTTON, 1, L"A");
  std::vector<BYTE> tooMany = count.bytes();
  // Byte 8 is the low byte of the item count, after style and extended style; it now claims five
  // items while one follows.
  tooMany[8] = 5;  // five items said, one there
  Builder data(WS_POPUP);
  // Claims 200 bytes of creation data while only 4 are written.
  data.AddWithData(200, 4);
  Builder ordinal(WS_POPUP);
  ordinal.Add(0x0099, 0, 1, L"?");
  Builder unknown(WS_POPUP);
  unknown.AddNamed(L"NoSuchClass", 0, 1, L"?");
  const Case cases[] = {{"more items than there are", tooMany},
                        {"creation data past the end", data.bytes()},
                        {"an unknown class ordinal", ordinal.bytes()},
                        {"an unknown class name", unknown.bytes()}};
  for (const Case& c : cases) {
    // Registered as "Bad" and looked up as "bad" and "BAD", so string resource names must match
    // regardless of case.
    ce::controls::AddDialogTemplate(module, L"Bad", c.bytes);
    EXPECT_EQ(CreateDialogParamW(module, L"bad", nullptr, RecordingProc, 0), nullptr) << c.what;
    EXPECT_EQ(DialogBoxParamW(module, L"BAD", nullptr, RecordingProc, 0), -1) << c.what;
  }
  // The good dialog is still the only Dialog window, so no failed creation left a window behind.
  EXPECT_EQ(FindWindowW(L"Dialog", nullptr), dlg) << "no half-made dialog is left";
  // Id 2 was never registered for this module.
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(2), nullptr, RecordingProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  // DS_NOFAILCREATE leaves the control out and makes the rest.
  Builder tolerant(WS_POPUP | DS_NOFAILCREATE);
  // The first item's class is unknown; DS_NOFAILCREATE skips that item and still makes button 2.
  tolerant.AddNamed(L"NoSuchClass", 0, 1, L"?").Add(kButton, BS_PUSHBUTTON, 2, L"B");
  HWND partial = Make(tolerant);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(GetDlgItem(partial, 1), nullptr);
  EXPECT_NE(GetDlgItem(partial, 2), nullptr);
}

TEST_F(Dialogs, RepeatedIdsFindTheFirstControl) {
  Builder b(WS_POPUP);
  // Two statics share id 5.
  b.Add(kStatic, 0, 5, L"first").Add(kStatic, 0, 5, L"second");
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  wchar_t text[16];
  GetDlgItemTextW(dlg, 5, text, 16);
  // GetDlgItem returns the first control in child order with that id.
  EXPECT_STREQ(text, L"first");
  EXPECT_EQ(GetWindow(GetDlgItem(dlg, 5), GW_HWNDNEXT), GetWindow(GetDlgItem(dlg, 5), GW_HWNDNEXT));
}

TEST_F(Dialogs, ItemTextsAndNumbersStayInsideTheirBuffers) {
  Builder b(WS_POPUP);
  // Item 2 starts empty and takes the number cases' texts.
  b.Add(kStatic, 0, 1, L"Sample text").Add(kStatic, 0, 2, L"");
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  wchar_t buffer[8];
  // The '#' fill shows which characters each call writes.
  std::wmemset(buffer, L'#', 8);
  // Size 5 holds four characters and the terminator; the return counts characters without the
  // terminator, and buffer[5] is left alone.
  EXPECT_EQ(GetDlgItemTextW(dlg, 1, buffer, 5), 4u);
  EXPECT_STREQ(buffer, L"Samp");
  EXPECT_EQ(buffer[5], L'#');
  // Size 1 has room for the terminator only, so 0 comes back and only buffer[0] changes; buffer[1]
  // still holds the 'a' of "Samp".
  EXPECT_EQ(GetDlgItemTextW(dlg, 1, buffer, 1), 0u);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(buffer[1], L'a') << "nothing written past the one character";
  // An id with no control still empties the buffer and returns 0.
  EXPECT_EQ(GetDlgItemTextW(dlg, 99, buffer, 8), 0u);
  EXPECT_EQ(buffer[0], L'\0');

  struct Case {
    const wchar_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  };
  // Rows: text, signed or not, whether it translates, and the value. Spaces around the digits are
  // skipped, and a minus sign needs isSigned. Trailing non-digits, empty text or a value past the
  // type's range fail with 0; unsigned tops out at 4294967295, and signed takes -2147483648 but
  // not 2147483648.
  const Case cases[] = {
      {L"42", FALSE, TRUE, 42},
      {L"  42  ", FALSE, TRUE, 42},
      {L"-5", TRUE, TRUE, static_cast<UINT>(-5)},
      {L"-5", FALSE, FALSE, 0},
      {L"4x", FALSE, FALSE, 0},
      {L"", FALSE, FALSE, 0},
      {L"4294967295", FALSE, TRUE, ~0u},
      {L"4294967296", FALSE, FALSE, 0},
      {L"2147483648", TRUE, FALSE, 0},
      {L"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dlg, 2, c.text);
    // 2 is neither TRUE nor FALSE, so the check proves the call wrote the flag.
    BOOL translated = 2;
    // The text's address names the failing case in the message.
    EXPECT_EQ(GetDlgItemInt(dlg, 2, &translated, c.isSigned), c.value) << static_cast<const void*>(c.text);
    EXPECT_EQ(translated, c.translated);
  }
  // Signed, so -12 is written with its minus sign.
  SetDlgItemInt(dlg, 2, static_cast<UINT>(-12), TRUE);
  GetDlgItemTextW(dlg, 2, buffer, 8);
  EXPECT_STREQ(buffer, L"-12");
}

// Subclassing: a procedure put in front of a control's own.
WNDPROC g_original = nullptr;
int g_seenByFront = 0;
bool g_frontSawDestroy = false;
// Counts BM_CLICK and WM_SETTEXT, notes WM_DESTROY, and forwards every message to g_original, the
// procedure SetWindowLongPtrW handed back when this one went in.
LRESULT CALLBACK FrontProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BM_CLICK || message == WM_SETTEXT) ++g_seenByFront;
  if (message == WM_DESTROY) g_frontSawDestroy = true;
  return CallWindowProcW(g_original, hwnd, message, wParam, lParam);
}

TEST_F(Dialogs, EveryControlClassCanBeSubclassedThroughThePointerSizedField) {
  g_seenByFront = 0;
  g_frontSawDestroy = false;
  Builder b(WS_POPUP);
  b.Add(kButton, BS_AUTOCHECKBOX, 1042, L"Area");
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  g_seenByFront = 0;  // counted afresh each time the test runs
  g_frontSawDestroy = false;
  // SetWindowLongPtrW returns the procedure it replaced, which FrontProc then forwards to.
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(GetDlgItem(dlg, 1042), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontProc)));
  ASSERT_NE(g_original, nullptr);
  SendMessageW(GetDlgItem(dlg, 1042), BM_CLICK, 0, 0);
  EXPECT_EQ(g_seenByFront, 1);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1042), BST_CHECKED) << "the control's own procedure still answers";
  // Puts the button's own procedure back before the class loop reuses g_original.
  SetWindowLongPtrW(GetDlgItem(dlg, 1042), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));

  const struct {
    const wchar_t* cls;
    DWORD style;
  } classes[] = {{L"BUTTON", BS_PUSHBUTTON}, {L"STATIC", SS_LEFT},
                 {L"EDIT", ES_MULTILINE},    {L"CAPEDIT", 0},
                 {L"LISTBOX", LBS_NOTIFY},   {L"COMBOBOX", CBS_DROPDOWNLIST},
                 {L"msctls_updown32", 0},    {L"msctls_trackbar32", 0},
                 {L"msctls_progress32", 0}};
  for (const auto& [cls, style] : classes) {
    // Each class is made as a child of the dialog with id 7, one at a time, and destroyed before
    // the next.
    HWND control = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 60, 20, dlg,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(control, nullptr) << cls;
    // The 32-bit field cannot hold a procedure here: refused, nothing changed.
    SetLastError(0);
    // Setting the procedure through the 32-bit index must return 0 and set ERROR_INVALID_INDEX.
    EXPECT_EQ(SetWindowLongW(control, GWL_WNDPROC, 1234), 0) << cls;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << cls;
    g_seenByFront = 0;
    g_frontSawDestroy = false;
    g_original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontProc)));
    ASSERT_NE(g_original, nullptr) << cls;
    EXPECT_EQ(GetWindowLongPtrW(control, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(FrontProc));
    // One WM_SETTEXT passes through the subclass on its way to the control.
    SetWindowTextW(control, L"New");
    EXPECT_EQ(g_seenByFront, 1) << cls;
    // A drop-down list's text is its chosen item's; the others keep it.
    if (style != CBS_DROPDOWNLIST) {
      wchar_t text[8] = {};
      GetWindowTextW(control, text, 8);
      EXPECT_STREQ(text, L"New") << cls;
    }
    DestroyWindow(control);
    // Destroying the control sends its WM_DESTROY through FrontProc.
    EXPECT_TRUE(g_frontSawDestroy) << cls << ": WM_DESTROY reaches the subclass";
  }
}

TEST_F(Dialogs, ChildrenRunInTheOrderTheyWereMadeAndAutoBuddyTakesThePrevious) {
  Builder b(WS_POPUP | WS_VISIBLE);
  // The up-down, with UDS_AUTOBUDDY, comes right after the list box, so the list box becomes its
  // buddy.
  b.Add(kStatic, WS_VISIBLE, 1, L"Count:", 4, 4, 30, 10)
      .AddNamed(L"LISTBOX", WS_VISIBLE | WS_BORDER, 2, L"")
      .AddNamed(L"msctls_updown32", WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 3, L"")
      .Add(kButton, WS_VISIBLE | BS_PUSHBUTTON, IDOK, L"OK", 4, 40, 40, 14);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  HWND list = GetDlgItem(dlg, 2);
  HWND spin = GetDlgItem(dlg, 3);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), list);
  EXPECT_EQ(GetWindow(spin, GW_HWNDPREV), list);
  // A control the program adds later comes after the template's.
  HWND added =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, dlg, reinterpret_cast<HMENU>(9), nullptr, nullptr);
  std::vector<int> ids;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(c));
  // Id 9, created after the template's items, comes last in child order.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, IDOK, 9}));
  EXPECT_EQ(GetWindow(added, GW_HWNDLAST), added);
}

// The screen may keep fewer bits a channel than a COLORREF.
bool NearColour(COLORREF a, COLORREF b) {
  // Compares the three low bytes of the COLORREFs one at a time; for example 0xF8 against 0xFF
  // differs by 7 and passes, while a difference of 9 fails.
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
  }
  return true;
}

// Lists, spin lists, combo boxes and edits keep the arrows in a dialog
// (and an open combo box Enter and Escape); a spin list shows when it has
// the focus.
TEST_F(Dialogs, ListsTakeTheArrowsAndASpinListShowsItsFocus) {
  // A null face clears DS_SETFONT, so this dialog uses the default font.
  Builder b(WS_POPUP | WS_VISIBLE, 120, 120, L"T", nullptr);
  // List 21 is one row tall, and the up-down 22 after it takes it as its buddy, which makes what
  // the test calls a spin list. The combo box is a drop-down list, and the edit starts with "abc".
  b.AddNamed(L"LISTBOX", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 20, L"", 4, 4, 60, 36)
      .AddNamed(L"LISTBOX", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 21, L"", 4, 44, 60, 12)
      .AddNamed(L"msctls_updown32", WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 22, L"", 0, 0, 10, 12)
      .AddNamed(L"COMBOBOX", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 23, L"", 4, 60, 60, 40)
      .AddNamed(L"EDIT", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 24, L"abc", 4, 76, 60, 12)
      .Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, L"OK", 4, 92, 40, 14)
      .Add(kButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, L"Cancel", 50, 92, 40, 14);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  // Both lists get three items with the first selected, and the combo box is filled the same way.
  for (int id : {20, 21}) {
    for (const wchar_t* item : {L"one", L"two", L"three"})
      SendDlgItemMessageW(dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dlg, id, LB_SETCURSEL, 0, 0);
  }
  for (const wchar_t* item : {L"red", L"green", L"blue"})
    SendDlgItemMessageW(dlg, 23, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessageW(dlg, 23, CB_SETCURSEL, 0, 0);
  PumpDialog(dlg);

  struct Case {
    int id;
    std::vector<int> keys;
    UINT query;
    LRESULT want;
  };
  // Worked rows: list 20 goes from 0 with Down, Down, Up to 1, and the spin list 21 from 0 with
  // Down, Right to 2. The combo box goes from 0 with Down, Down to 2. The edit, caret at 3, moves
  // with Left, Left to an empty selection at 1, which EM_GETSEL packs as MAKELONG(1, 1).
  const Case cases[] = {
      {20, {VK_DOWN, VK_DOWN, VK_UP}, LB_GETCURSEL, 1},
      {21, {VK_DOWN, VK_RIGHT}, LB_GETCURSEL, 2},
      {23, {VK_DOWN, VK_DOWN}, CB_GETCURSEL, 2},
      {24, {VK_LEFT, VK_LEFT}, EM_GETSEL, MAKELONG(1, 1)},
  };
  for (const Case& c : cases) {
    HWND control = GetDlgItem(dlg, c.id);
    SetFocus(control);
    // The caret goes after "abc" so two Left presses have room.
    if (c.id == 24) SendMessageW(control, EM_SETSEL, 3, 3);
    for (int vk : c.keys) {
      Press(vk);
      PumpDialog(dlg);
    }
    EXPECT_EQ(GetFocus(), control) << c.id << ": the focus stays";
    EXPECT_EQ(SendMessageW(control, c.query, 0, 0), c.want) << c.id;
  }

  // An open combo box's list takes Enter and Escape; the dialog does not.
  HWND combo = GetDlgItem(dlg, 23);
  SetFocus(combo);
  g_seen.commands.clear();
  // From selection 2: F4 opens the list, Up moves to 1, and Enter closes it keeping 1. F4 opens it
  // again, Up moves to 0, and Escape closes it and goes back to 1.
  for (int vk : {VK_F4, VK_UP, VK_RETURN, VK_F4, VK_UP, VK_ESCAPE}) {
    Press(vk);
    PumpDialog(dlg);
  }
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // Neither Enter nor Escape reached the dialog's buttons.
  for (const auto& command : g_seen.commands) {
    EXPECT_NE(command.first, IDOK);
    EXPECT_NE(command.first, IDCANCEL);
  }
  // Escape did not end the dialog either.
  EXPECT_TRUE(IsWindowVisible(dlg));

  // The spin list's row is highlighted only while it has the focus.
  HWND spin = GetDlgItem(dlg, 21);
  // Taken once; the lambda reads it by reference.
  RECT row{};
  GetWindowRect(spin, &row);
  // Counts pixels on the row's middle line, two pixels in from each side, that are near the
  // highlight colour; more than half the width means highlighted.
  auto highlighted = [&] {
    int count = 0;
    for (int x = row.left + 2; x < row.right - 2; ++x) {
      if (NearColour(ce::test::ScreenPixel(x, (row.top + row.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT))) ++count;
    }
    return count > (row.right - row.left) / 2;
  };
  // With the focus on list 20, the spin list's row must not be highlighted; with the focus on the
  // spin list, it must be.
  SetFocus(GetDlgItem(dlg, 20));
  PumpDialog(dlg);
  EXPECT_FALSE(highlighted());
  SetFocus(spin);
  PumpDialog(dlg);
  EXPECT_TRUE(highlighted());
}

TEST_F(Dialogs, ACaptionedDialogHasItsTitleBandAboveTheClientArea) {
  // No font, and WS_CAPTION adds a title band above the client area.
  Builder b(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_ABSALIGN, 120, 60, L"Options", nullptr);
  b.Add(kButton, WS_VISIBLE | BS_AUTOCHECKBOX, 5, L"Loud", 0, 0, 60, 12);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  ce::test::PumpUntilIdle();
  const int band = GetSystemMetrics(SM_CYCAPTION);
  RECT window{};
  RECT client{};
  GetWindowRect(dlg, &window);
  GetClientRect(dlg, &client);
  RECT mapped{0, 0, 120, 60};
  MapDialogRect(dlg, &mapped);
  EXPECT_EQ(client.bottom, mapped.bottom) << "the template sizes the client area";
  // Window height is the client height plus the band, with nothing else around it.
  EXPECT_EQ(window.bottom - window.top, client.bottom + band);
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  EXPECT_EQ(origin.y, window.top + band);
  RECT control{};
  GetWindowRect(GetDlgItem(dlg, 5), &control);
  // The item at template 0,0 starts at the client area's top, just below the band.
  EXPECT_EQ(control.top, window.top + band);
  // A pixel near the top-right corner, inside the band, shows the active caption colour.
  EXPECT_TRUE(NearColour(ce::test::ScreenPixel(window.right - 3, window.top + 2), GetSysColor(COLOR_ACTIVECAPTION)));
  // The pen lands in client coordinates: a tap on the box checks it.
  ce::test::Tap(control.left + 4, (control.top + control.bottom) / 2);
  PumpDialog(dlg);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 5), BST_CHECKED);
}

TEST_F(Dialogs, StaticsShowBitmapsAndIconsSetOnThem) {
  Builder b(WS_POPUP | WS_VISIBLE, 120, 100, L"T", nullptr);
  // A 5 by 5 bitmap static, a 40 by 40 one that centres its image, and an icon static.
  b.Add(kStatic, WS_VISIBLE | SS_BITMAP, 1, L"", 0, 0, 5, 5)
      .Add(kStatic, WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, 2, L"", 40, 0, 40, 40)
      .Add(kStatic, WS_VISIBLE | SS_ICON, 3, L"", 0, 60, 5, 5);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  BITMAPINFO bi{};
  // 12 wide and -6 high gives a top-down 32-bit DIB, so bits holds 12 * 6 pixels in row order.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 12, -6, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(picture, nullptr);
  std::fill_n(static_cast<std::uint32_t*>(bits), 12 * 6, 0x0000FF00u);  // green
  HWND plain = GetDlgItem(dlg, 1);
  HWND centred = GetDlgItem(dlg, 2);
  RECT before{};
  GetWindowRect(centred, &before);
  // STM_SETIMAGE returns the image it replaced, and there is none yet.
  EXPECT_EQ(SendMessageW(plain, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)), 0);
  EXPECT_EQ(SendMessageW(centred, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)), 0);
  EXPECT_EQ(SendMessageW(plain, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(picture));
  EXPECT_EQ(SendMessageW(plain, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  // A bitmap static refuses an icon: it returns 0 and keeps the bitmap.
  EXPECT_EQ(SendMessageW(plain, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture)), 0) << "wrong kind";
  // 12345 is no icon handle, so the icon static refuses it.
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 3), STM_SETIMAGE, IMAGE_ICON, 12345), 0) << "not an icon";
  ce::test::PumpUntilIdle();
  RECT r{};
  GetWindowRect(plain, &r);
  EXPECT_EQ(r.right - r.left, 12) << "the control takes the picture's size";
  EXPECT_EQ(r.bottom - r.top, 6);
  // Pixel (11, 5) is the picture's last one, at its bottom right.
  EXPECT_TRUE(NearColour(ce::test::ScreenPixel(r.left + 11, r.top + 5), RGB(0, 255, 0)));
  GetWindowRect(centred, &r);
  EXPECT_EQ(r.right - r.left, before.right - before.left) << "unless it centres the picture";
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  EXPECT_TRUE(NearColour(ce::test::ScreenPixel(cx, cy), RGB(0, 255, 0)));
  // The centred static's corner lies outside the 12 by 6 picture and stays white.
  EXPECT_EQ(ce::test::ScreenPixel(r.left + 1, r.top + 1), RGB(255, 255, 255));
  // Taking the picture away leaves the control empty; the caller still owns it.
  EXPECT_EQ(SendMessageW(centred, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(picture));
  ce::test::PumpUntilIdle();
  EXPECT_EQ(ce::test::ScreenPixel(cx, cy), RGB(255, 255, 255));
  DestroyWindow(dlg);
  // Deleted only after the dialog is gone, since the statics never owned it.
  DeleteObject(picture);
}

TEST_F(Dialogs, ControlsAreWindowClassesOfTheirOwn) {
  Builder empty(WS_POPUP);
  HWND parent = Make(empty);
  ASSERT_NE(parent, nullptr);
  // Lower-case "button" still finds the BUTTON class; the click is reported to the dialog with id
  // 9.
  HWND button = CreateWindowExW(0, L"button", L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 20, parent,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{9, BN_CLICKED}}));
  WNDCLASSW wc{};
  EXPECT_TRUE(GetClassInfoW(nullptr, L"STATIC", &wc));
  EXPECT_TRUE(GetClassInfoW(nullptr, L"Dialog", &wc));
  // wc now holds the Dialog class, whose extra window bytes must cover DLGWINDOWEXTRA.
  EXPECT_GE(wc.cbWndExtra, DLGWINDOWEXTRA);
}

TEST_F(Dialogs, ChecksAndButtonsAreDrawn) {
  Builder b(WS_POPUP | WS_VISIBLE, 120, 100, L"T", nullptr);
  // Check boxes 1 and 2 lie inside group box 4, which comes last in order; only box 1 gets
  // checked.
  b.Add(kButton, WS_VISIBLE | BS_CHECKBOX, 1, L"", 0, 0, 40, 10)
      .Add(kButton, WS_VISIBLE | BS_CHECKBOX, 2, L"", 0, 20, 40, 10)
      .Add(kButton, WS_VISIBLE | BS_DEFPUSHBUTTON, 3, L"", 0, 40, 40, 14)
      .Add(kButton, WS_VISIBLE | BS_GROUPBOX, 4, L"Group", 0, 0, 60, 35);
  HWND dlg = Make(b);
  ASSERT_NE(dlg, nullptr);
  CheckDlgButton(dlg, 1, BST_CHECKED);
  ce::test::PumpUntilIdle();
  // A group box drawn again leaves the controls inside it be.
  InvalidateRect(GetDlgItem(dlg, 4), nullptr, TRUE);
  ce::test::PumpUntilIdle();
  // Inside the mark, whatever its size.
  auto center = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    // 4 pixels in from the left at mid-height falls inside the check mark's square.
    return ce::test::ScreenPixel(r.left + 4, (r.top + r.bottom) / 2);
  };
  // The screen keeps 5 or 6 bits of each channel.
  auto near = [](COLORREF a, COLORREF b) {
    // The same comparison as NearColour.
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
    }
    return true;
  };
  EXPECT_EQ(center(1), RGB(0, 0, 0)) << "a checked box is marked";
  EXPECT_EQ(center(2), RGB(255, 255, 255));
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, 3), &r);
  // The default push button's top-left pixel is its black frame, and its face, 3 pixels below the
  // top centre, is near kButtonFace.
  EXPECT_EQ(ce::test::ScreenPixel(r.left, r.top), RGB(0, 0, 0)) << "the frame";
  EXPECT_TRUE(near(ce::test::ScreenPixel((r.left + r.right) / 2, r.top + 3), ce::controls::kButtonFace));
}

// A dialog that erases itself whole (InvalidateRect with erase) paints over
// its controls unless it clips them; either way every control shows again
// once the paints are done, inside a child page too.
TEST_F(Dialogs, ADialogThatErasesItselfShowsItsControlsAgain) {
  // Runs once without and once with WS_CLIPCHILDREN; both runs must end with the same picture.
  for (const DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip ? "clips its children" : "paints over its children");
    Builder b(WS_POPUP | WS_VISIBLE | clip, 120, 100, L"T", nullptr);
    b.Add(kStatic, WS_VISIBLE, static_cast<WORD>(IDC_STATIC), L"Adapter:", 4, 4, 60, 10)
        .Add(kButton, WS_VISIBLE | BS_CHECKBOX, 1, L"Animate", 4, 20, 60, 10)
        .Add(kButton, WS_VISIBLE | BS_DEFPUSHBUTTON, IDOK, L"Next", 4, 70, 40, 14);
    HWND dlg = Make(b);
    ASSERT_NE(dlg, nullptr);
    // A child page with no font and an empty title, holding one check box.
    Builder pageTemplate(WS_CHILD | WS_VISIBLE | DS_CONTROL, 50, 30, L"", nullptr);
    pageTemplate.Add(kButton, WS_VISIBLE | BS_CHECKBOX, 2, L"", 0, 0, 40, 10);
    HWND page = CreateDialogIndirectParamW(nullptr, pageTemplate.get(), dlg, RecordingProc, 0);
    ASSERT_NE(page, nullptr);
    // Moves the page to 60,40 pixels in the dialog's client area, keeping its size.
    SetWindowPos(page, nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CheckDlgButton(dlg, 1, BST_CHECKED);
    CheckDlgButton(page, 2, BST_CHECKED);
    ce::test::PumpUntilIdle();
    RECT r{};
    GetWindowRect(dlg, &r);
    // Copies every pixel of the dialog's window rectangle, row by row, for an exact comparison.
    auto shot = [&] {
      std::vector<COLORREF> pixels;
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) pixels.push_back(ce::test::ScreenPixel(x, y));
      }
      return pixels;
    };
    const auto before = shot();
    RECT box{};
    GetWindowRect(GetDlgItem(page, 2), &box);
    ASSERT_EQ(ce::test::ScreenPixel(box.left + 4, (box.top + box.bottom) / 2), RGB(0, 0, 0)) << "the page's mark";
    // More than 100 black pixels show that text and marks are on screen before the erase.
    ASSERT_GT(std::count(before.begin(), before.end(), RGB(0, 0, 0)), 100) << "the controls are drawn";
    InvalidateRect(dlg, nullptr, TRUE);
    ce::test::PumpUntilIdle();
    // Every pixel must match once the erase and the repaints are done.
    EXPECT_TRUE(shot() == before) << "every control is drawn again";
    DestroyWindow(dlg);
  }
}

// A request to end the program (the user closing it, a script's quit) that
// comes while a modal loop runs inside the main window's procedure: each
// loop unwinds, the call that ran it returns with the main window still
// there, and only then is the main window asked to close, ending the
// program the way it always ends.
struct QuitCase {
  const char* name;
  std::function<LRESULT(HWND main)> modal;  // runs one, after the request
};
// Steps in the order they happen, such as what the modal call returned, "close" and "destroy";
// compared whole at the end of each case.
std::vector<std::string> g_quitLog;
// The modal call that QuitMainProc runs from WM_APP for the current case.
std::function<LRESULT(HWND)> g_quitModal;
bool g_quitNested = false;  // the modal call asks for the request itself

// The modal loop of a popup menu of one entry, opened over the main window.
LRESULT PopupMenuModal(HWND main) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 5, L"Five");
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu closes without a choice,
  // as it does when the quit unwinds it.
  const LRESULT chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, main, nullptr);
  DestroyMenu(menu);
  return chosen;
}

// What the modal call returned, and whether the main window outlived it.
void LogReturned(HWND main, LRESULT result) {
  g_quitLog.push_back("returned " + std::to_string(result) + (IsWindow(main) ? ", window there" : ", window gone"));
}

// The timer that ends a modal loop going on: the test fails, never hangs.
LRESULT StillRunning(HWND main) {
  // Stops timer 1 so it fires once; the log line and exit code 4 make the log comparison fail.
  KillTimer(main, 1);
  g_quitLog.push_back("still running");
  PostQuitMessage(4);
  return 0;
}

LRESULT CALLBACK QuitMainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APP: {
      // In the nested case the inner dialog asks instead, once it is up.
      if (!g_quitNested) ce::test::AskToQuit();
      SetTimer(hwnd, 1, 5000, nullptr);  // a loop that goes on fails the test, never hangs it
      const LRESULT result = g_quitModal(hwnd);
      LogReturned(hwnd, result);
      return 0;
    }
    case WM_TIMER:
      return StillRunning(hwnd);
    case WM_CLOSE:
      // Logged, then DefWindowProcW destroys the window.
      g_quitLog.push_back("close");
      break;
    case WM_DESTROY:
      g_quitLog.push_back("destroy");
      // Exit code 3 ends the program's loop that RunFor drives.
      PostQuitMessage(3);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Dialogs, AQuitDuringAModalLoopUnwindsItThenClosesTheMainWindow) {
  static Builder form = Form();
  // A modal Form owned by the given window; form is static so this captureless lambda can use it.
  const auto dialog = [](HWND owner) { return DialogBoxIndirectParamW(nullptr, form.get(), owner, RecordingProc, 0); };
  const std::vector<QuitCase> cases = {
      {"dialog", dialog},
      {"dialog in a dialog",
       [&](HWND main) {
         // The request comes once the inner dialog is up.
         static int made = 0;
         // Reset for each run; being static, it can be counted by the hook without a capture.
         made = 0;
         g_seen.hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
           // The first dialog, the outer one, posts WM_APP so it opens the inner one from its
           // loop; the second, the inner one, asks to quit during its init.
           if (message == WM_INITDIALOG && ++made == 1) PostMessageW(hwnd, WM_APP, 0, 0);
           if (message == WM_INITDIALOG && made == 2) ce::test::AskToQuit();
           // Logs what the inner dialog returned, 0 when the quit unwinds it.
           if (message == WM_APP) g_quitLog.push_back("inner " + std::to_string(dialog(hwnd)));
         };
         const LRESULT result = dialog(main);
         // Cleared so no later case inherits the hook.
         g_seen.hook = nullptr;
         return result;
       }},
      {"popup menu", PopupMenuModal},
      {"the program's own loop",
       [](HWND) {
         MSG msg{};
         BOOL got = 0;
         while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
         // The loop saw WM_QUIT, which GetMessageW removed; posting it again with the same exit
         // code lets the outer loop end too.
         if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
         // got is 0 after WM_QUIT, so the log reads "returned 0".
         return LRESULT{got};
       }},
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = QuitMainProc;
  wc.lpszClassName = L"QuitMain";
  ASSERT_NE(RegisterClassW(&wc), 0);
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_quitLog.clear();
    g_quitModal = c.modal;
    g_quitNested = std::string(c.name) == "dialog in a dialog";
    HWND main =
        CreateWindowExW(0, L"QuitMain", L"Main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    made.push_back(main);
    ce::test::PumpUntilIdle();
    // WM_APP starts the case from inside the main window's procedure.
    PostMessageW(main, WM_APP, 0, 0);
    EXPECT_FALSE(ce::test::RunFor(1000)) << "the program's loop ends";
    // Each modal call returns 0 with the window still there, and only after that come the close
    // and the destroy.
    std::vector<std::string> expected = {"returned 0, window there", "close", "destroy"};
    if (g_quitNested) expected.insert(expected.begin(), "inner 0");
    EXPECT_EQ(g_quitLog, expected);
    EXPECT_FALSE(IsWindow(main));
  }
  g_quitModal = nullptr;
  UnregisterClassW(L"QuitMain", nullptr);
}

// A timer procedure runs as a window procedure does: a popup it opens from
// the program's own loop is a modal loop, which a request to end unwinds
// before the main window is asked to close. Taken for the outermost loop,
// the close would reach the window inside the popup's loop instead.
void CALLBACK OpensPopupOnTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Timer 2 runs once.
  KillTimer(hwnd, id);
  ce::test::AskToQuit();
  LogReturned(hwnd, PopupMenuModal(hwnd));
}

TEST_F(Dialogs, AQuitDuringAPopupATimerProcedureOpenedUnwindsIt) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = QuitMainProc;
  wc.lpszClassName = L"QuitMain";
  ASSERT_NE(RegisterClassW(&wc), 0);
  g_quitLog.clear();
  HWND main = CreateWindowExW(0, L"QuitMain", L"Main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  made.push_back(main);
  ce::test::PumpUntilIdle();
  SetTimer(main, 1, 5000, nullptr);  // a loop that goes on fails the test, never hangs it
  // Timer 2 has no wait and its own procedure, which is called when the timer is dispatched
  // instead of QuitMainProc.
  SetTimer(main, 2, 0, OpensPopupOnTimer);
  EXPECT_FALSE(ce::test::RunFor(1000)) << "the program's loop ends";
  EXPECT_EQ(g_quitLog, (std::vector<std::string>{"returned 0, window there", "close", "destroy"}));
  EXPECT_FALSE(IsWindow(main));
  UnregisterClassW(L"QuitMain", nullptr);
}

// A request to end whose close is still on its way when a modal loop opens
// inside the main window's procedure (a popup a key opened, a script's
// command failing as it opened): the loop that takes the close unwinds as for
// a request that comes while it runs. Here the close only tells the
// program's own loop to end, with a message of its own, as a skinned form
// does: handed to the inner loop instead, it would leave that loop running
// with nothing to end it.
constexpr UINT kEndOwnLoop = WM_APP + 7;

// Like QuitMainProc, but WM_CLOSE posts kEndOwnLoop and returns 0, so the window stays and only
// the test's own loop ends.
LRESULT CALLBACK OwnLoopMainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APP: {
      SetTimer(hwnd, 1, 5000, nullptr);  // a loop that goes on fails the test, never hangs it
      const LRESULT result = g_quitModal(hwnd);
      KillTimer(hwnd, 1);
      LogReturned(hwnd, result);
      return 0;
    }
    case WM_TIMER:
      return StillRunning(hwnd);
    case WM_CLOSE:
      g_quitLog.push_back("close");
      PostMessageW(hwnd, kEndOwnLoop, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Dialogs, ACloseOnItsWayWhenAModalLoopOpensUnwindsIt) {
  static Builder form = Form();
  const std::vector<QuitCase> cases = {
      {"dialog", [](HWND owner) { return DialogBoxIndirectParamW(nullptr, form.get(), owner, RecordingProc, 0); }},
      {"popup menu", PopupMenuModal},
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnLoopMainProc;
  wc.lpszClassName = L"OwnLoopMain";
  ASSERT_NE(RegisterClassW(&wc), 0);
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_quitLog.clear();
    g_quitModal = c.modal;
    HWND main =
        CreateWindowExW(0, L"OwnLoopMain", L"Main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    made.push_back(main);
    ce::test::PumpUntilIdle();
    // The loop opens from a message that was waiting before the request.
    PostMessageW(main, WM_APP, 0, 0);
    // The request comes after WM_APP is queued, so its close is still on its way when the modal
    // loop opens.
    ce::test::AskToQuit();
    MSG msg{};
    // The program's own loop: it ends on kEndOwnLoop, which only the close posts, and dispatches
    // everything else.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == kEndOwnLoop) {
        g_quitLog.push_back("own loop ends");
        break;
      }
      DispatchMessageW(&msg);
    }
    EXPECT_EQ(g_quitLog, (std::vector<std::string>{"returned 0, window there", "close", "own loop ends"}));
    // WM_CLOSE did not destroy the window, so the test does.
    DestroyWindow(main);
    ce::test::PumpUntilIdle();
  }
  g_quitModal = nullptr;
  UnregisterClassW(L"OwnLoopMain", nullptr);
}

TEST_F(Dialogs, AScriptPressesControlsOfTheTopmostDialog) {
  static Builder form = Form();
  // Static so the captureless hook can store the runner; it is reset before the test ends.
  static std::unique_ptr<ce::program::ScriptRunner> runner;
  std::string error;
  // A check on an already checked box sends no click, as the single entry for 10 shows; "click 1"
  // presses IDOK.
  auto commands = ce::program::ParseScript("check 10\ncheck 10\ncheck 12\nclick 1\n", &error);
  ASSERT_TRUE(commands) << error;
  static std::vector<ce::program::ScriptCommand> script;
  script = std::move(*commands);
  g_seen.hook = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) PostMessageW(hwnd, WM_APP, 0, 0);
    // The runner starts from inside the modal loop, so its commands act on this topmost dialog.
    if (message == WM_APP) runner = ce::program::ScriptRunner::Start(script, false);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      // Worked result: 10 checked gives 10, and 12 checked adds 1, so 11.
      EndDialog(hwnd, IsDlgButtonChecked(hwnd, 10) * 10 + IsDlgButtonChecked(hwnd, 12));
    }
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, form.get(), nullptr, RecordingProc, 0), 11);
  ASSERT_TRUE(runner);
  // Waits up to 60 seconds for the script to finish.
  ASSERT_TRUE(runner->Wait(60000));
  EXPECT_EQ(runner->failures(), 0);
  EXPECT_EQ(g_seen.commands,
            (std::vector<std::pair<int, int>>{{10, BN_CLICKED}, {12, BN_CLICKED}, {IDOK, BN_CLICKED}}));
  runner.reset();

  // A control that is not there fails the command, and says so.
  EXPECT_FALSE(ce::program::ParseScript("click\n", &error));
  EXPECT_FALSE(ce::program::ParseScript("check 70000\n", &error));
  ::testing::internal::CaptureStderr();
  // It ends the script there: the screenshot after it is not taken.
  const std::string shot = ::testing::TempDir() + "after_failed_click.png";
  // Removed first so a file left from an earlier run cannot satisfy the check.
  std::remove(shot.c_str());
  auto missing =
      ce::program::ScriptRunner::Start(*ce::program::ParseScript("click 99\nscreenshot " + shot + "\n", &error), false);
  ASSERT_TRUE(missing->Wait(60000));
  EXPECT_EQ(missing->failures(), 1);
  // The failure message names the missing id on stderr.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no control 99"), std::string::npos);
  EXPECT_FALSE(std::ifstream(shot).good());
}

}  // namespace
