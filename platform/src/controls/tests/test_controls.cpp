/*
 * Checks the edit, list box, combo box, trackbar, progress bar and up-down controls, plus the
 * script runner's select and type words, on a headless device. Each fixture test builds a visible
 * parent window whose procedure records WM_COMMAND notifications in g_commands and scroll messages
 * in g_scrolls. Children are created through Make, which pumps messages and clears g_commands so
 * that creation traffic never counts. Input comes from the ce::test key, pen and typing helpers,
 * each followed by PumpUntilIdle so that handlers have run before any assertion. Drawing is
 * checked by sampling screen pixels.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "program/script.h"
#include "ce/commctrl.h"
#include "ce/crt.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "controls/edit_and_lists.h"
#include "headless_device.h"
#include "kernel/clock.h"

namespace {

namespace clock = ce::kernel::clock;

using clock::kStart2010;
// This id is shared by MakeEdit and the script test's "type 1025" command.
constexpr int kEditId = 1025;

// The notifications the parent received, as (id, code).
std::vector<std::pair<int, int>> g_commands;

// The trackbar's scroll messages the parent received.
struct Scroll {
  // message is WM_HSCROLL or WM_VSCROLL, code is LOWORD(wParam), pos is HIWORD(wParam), and from
  // is the sending control's handle.
  UINT message;
  WORD code;
  WORD pos;
  HWND from;
  // The defaulted equality lets whole vectors of scroll messages be compared with EXPECT_EQ.
  bool operator==(const Scroll&) const = default;
};
// Cleared in SetUp and again before each step that checks it.
std::vector<Scroll> g_scrolls;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Notifications are recorded before the message is passed on to DefWindowProcW.
  if (message == WM_COMMAND) g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    g_scrolls.push_back({message, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Count(int code) {
  int n = 0;
  for (const auto& c : g_commands) n += c.second == code;
  return n;
}

// The buffer holds at most 260 characters plus the terminator, so longer text comes back
// truncated.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[261] = {};
  GetWindowTextW(hwnd, buffer, 261);
  return buffer;
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
  // Both values start at 99 so that a control which never writes through the pointers shows up as
  // a mismatch.
  DWORD start = 99;
  DWORD end = 99;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// Width of the first `count` characters in the system font.
int TextWidth(const wchar_t* text, int count) {
  // Widths are measured in the stock system font, the font the controls fall back to when none is
  // set, so pen positions can be computed from them.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, count, &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

// The screen may hold fewer bits a channel than a COLORREF.
bool Near(COLORREF a, COLORREF b) {
  // Two channels count as close when they differ by less than 8 either way. For example, 0x80 and
  // 0x86 match.
  const auto close = [](int x, int y) { return x - y < 8 && y - x < 8; };
  return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}

void Key(int vk) {
  // Press, release and pump, so the control has handled the key before the caller checks anything.
  ce::test::KeyDown(vk);
  ce::test::KeyUp(vk);
  ce::test::PumpUntilIdle();
}

void ShiftKey(int vk) {
  // Shift stays down across the whole Key call, so the control sees it as shifted.
  ce::test::KeyDown(VK_SHIFT);
  Key(vk);
  ce::test::KeyUp(VK_SHIFT);
  ce::test::PumpUntilIdle();
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts on a virtual clock. The control classes are registered again on every
    // SetUp.
    clock::UseVirtualClock(0, kStart2010);
    ce::controls::RegisterEditAndLists();
    ce::controls::RegisterTrackbarAndProgress();
    g_commands.clear();
    g_scrolls.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"ControlsParent";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Registration must succeed, so TearDown has to unregister this class or the next test's SetUp
    // fails.
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The parent sits at the screen origin with no caption or border, so the tests use child
    // coordinates directly as screen coordinates for taps and pixel reads.
    parent = CreateWindowExW(0, L"ControlsParent", L"", WS_VISIBLE, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Focus starts on the parent, so a test's SetFocus on a child produces exactly one set-focus
    // notification.
    SetFocus(parent);
    ce::test::PumpUntilIdle();
  }
  void TearDown() override {
    // Destroying the parent takes its children with it. Pumping lets that finish before the class
    // is unregistered.
    DestroyWindow(parent);
    ce::test::PumpUntilIdle();
    UnregisterClassW(L"ControlsParent", nullptr);
  }
  HWND Make(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, LPCWSTR text = L"") {
    // For a child window the id travels in the HMENU argument.
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ce::test::PumpUntilIdle();
    // Whatever creation sent is dropped, so each test counts only what it caused.
    g_commands.clear();
    return hwnd;
  }
  HWND MakeEdit(DWORD style = WS_BORDER, LPCWSTR text = L"", int width = 120, int height = 20) {
    // Every edit made this way sits at (10,10) with kEditId. Pen tests base their coordinates on
    // that spot.
    return Make(L"EDIT", style, 10, 10, width, height, kEditId, text);
  }
  HWND parent = nullptr;
};

// ---- edit ----

TEST_F(Controls, EditValuesAndClassesMatchTheDevice) {
  // These message and notification values must match the device's values, because programs send
  // the raw numbers.
  static_assert(EM_SETSEL == 177 && EM_SETREADONLY == 207 && EM_SETINPUTMODE == 222 && EN_CHANGE == 0x300);
  static_assert(LB_ADDSTRING == 384 && LB_RESETCONTENT == 388 && LB_SETCURSEL == 390 && LB_GETCURSEL == 392);
  static_assert(LB_GETTEXT == 393 && LB_GETCOUNT == 395 && LB_FINDSTRINGEXACT == 418 && LBN_SELCHANGE == 1);
  // Class lookup ignores case, and CAPEDIT is accepted as an edit class as well.
  for (LPCWSTR name : {L"EDIT", L"edit", L"CAPEDIT"}) {
    HWND edit = Make(name, 0, 0, 0, 100, 30, 7, L"start");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(edit), L"start");
    EXPECT_TRUE(g_commands.empty());  // creation does not notify
    wchar_t cls[11] = {};
    GetClassNameW(edit, cls, 11);
    EXPECT_EQ(_wcsicmp(cls, name), 0);  // programs compare the class name with "EDIT"/"CAPEDIT"
    DestroyWindow(edit);
  }
  // A second registration in the same test must not disturb the edits already made.
  ce::controls::RegisterEditAndLists();  // again: harmless
}

TEST_F(Controls, EditTextCallsNotifyAndNeverWritePastTheBuffer) {
  HWND edit = MakeEdit();
  EXPECT_TRUE(SetWindowTextW(edit, L"Hello world"));
  EXPECT_EQ(Count(EN_CHANGE), 1);
  EXPECT_EQ(GetWindowTextLengthW(edit), 11);
  wchar_t small[6];
  std::fill(std::begin(small), std::end(small), L'#');
  // A count of 5 leaves room for 4 characters and the terminator. Index 4 gets the terminator and
  // index 5 must keep its '#'.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4);
  EXPECT_EQ(std::wstring(small), L"Hell");
  EXPECT_EQ(small[5], L'#');
  // With a count of zero, nothing is copied and the result is 0.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);
  // Setting the text leaves the caret at 0 with nothing selected.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
}

TEST_F(Controls, EditTypingBackspaceAndFocusNotifications) {
  HWND edit = MakeEdit();
  SetFocus(edit);
  EXPECT_EQ(Count(EN_SETFOCUS), 1);
  ce::test::TypeText(L"abcdef");
  ce::test::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"abcdef");
  // Each typed character sends its own EN_CHANGE, so six characters give six.
  EXPECT_EQ(Count(EN_CHANGE), 6);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{6}, DWORD{6}));
  // Typing sets the modified flag.
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);

  // Backspace with a selection deletes the selection only.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  // Characters 1 to 3 ("bc") are removed: "abcdef" becomes "adef" with the caret at 1.
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(TextOf(edit), L"adef");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{1}));
  // With nothing selected, backspace removes the character before the caret ('a'), leaving "def".
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(TextOf(edit), L"def");
  g_commands.clear();
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);  // at the start: nothing to do
  EXPECT_EQ(TextOf(edit), L"def");
  EXPECT_EQ(Count(EN_CHANGE), 0);
  // Typing over a selection replaces it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // The preceding EM_SETSEL 0, -1 selected everything, so one character replaces it all.
  SendMessageW(edit, WM_CHAR, L'x', 0);
  EXPECT_EQ(TextOf(edit), L"x");

  SetFocus(parent);
  EXPECT_EQ(Count(EN_KILLFOCUS), 1);
  // Every notification in the test, from focus to change, carries the edit's id.
  for (const auto& c : g_commands) EXPECT_EQ(c.first, kEditId);
}

TEST_F(Controls, EditKeysMoveAndSelect) {
  HWND edit = MakeEdit(WS_BORDER, L"one two");
  SetFocus(edit);
  Key(VK_END);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{7}, DWORD{7}));
  ShiftKey(VK_LEFT);
  ShiftKey(VK_LEFT);
  ShiftKey(VK_LEFT);
  // The anchor stays at 7 while each shifted Left moves the caret one step, 7 to 4, so the range
  // reads (4,7).
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{7}));
  Key(VK_LEFT);  // collapses to the selection's start
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{4}));
  ShiftKey(VK_HOME);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{4}));
  // Deleting a selection removes it ("one "). The next Delete removes the character after the
  // caret, the 't'.
  Key(VK_DELETE);
  EXPECT_EQ(TextOf(edit), L"two");
  Key(VK_DELETE);
  EXPECT_EQ(TextOf(edit), L"wo");
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // stays at the end
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{2}, DWORD{2}));
}

TEST_F(Controls, EditSetSelCases) {
  HWND edit = MakeEdit(WS_BORDER, L"abcdef");
  const struct {
    int start, end;
    DWORD wantStart, wantEnd;
  } cases[] = {
      {0, -1, 0, 6},                 // all
      {2, 4, 2, 4},   {4, 2, 2, 4},  // either order
      {3, 100, 3, 6},                // past the end: clamped
      {-1, 0, 6, 6},                 // -1 drops the selection, the caret stays
  };
  for (const auto& c : cases) {
    // The casts carry -1 in as all-ones words, which is what the -1 cases test.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), static_cast<LPARAM>(c.end));
    EXPECT_EQ(Selection(edit), std::make_pair(c.wantStart, c.wantEnd)) << c.start << "," << c.end;
  }
  SendMessageW(edit, EM_SETSEL, 1, 3);
  // With null pointers, EM_GETSEL packs the range into its result: start in the low word, end in
  // the high word.
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELONG(1, 3));
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"XYZ"));
  EXPECT_EQ(TextOf(edit), L"aXYZdef");
  // The caret lands after the inserted text: 1 + 3 = 4.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{4}));
}

TEST_F(Controls, EditReadOnlyNumberAndLimit) {
  HWND edit = MakeEdit(WS_BORDER | ES_READONLY, L"fixed");
  SetFocus(edit);
  // Typed characters and Delete are both ignored while ES_READONLY is set.
  ce::test::TypeText(L"zz");
  ce::test::PumpUntilIdle();
  Key(VK_DELETE);
  EXPECT_EQ(TextOf(edit), L"fixed");
  // EM_SETREADONLY sets or clears the ES_READONLY style bit itself, as the style reads below show.
  EXPECT_TRUE(SendMessageW(edit, EM_SETREADONLY, FALSE, 0));
  EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
  ce::test::TypeText(L"!");
  ce::test::PumpUntilIdle();
  // The refused input left the caret at 0, so '!' goes in front.
  EXPECT_EQ(TextOf(edit), L"!fixed");
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
  // EM_SETINPUTMODE is accepted and returns TRUE.
  EXPECT_EQ(SendMessageW(edit, EM_SETINPUTMODE, 0, 2), TRUE);

  HWND number = Make(L"EDIT", ES_NUMBER, 10, 40, 100, 20, 1027);
  SendMessageW(number, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(number, EM_GETLIMITTEXT, 0, 0), 3);
  // 'a' and '-' are refused by ES_NUMBER, and '4' is refused by the three-character limit, which
  // also sends EN_MAXTEXT.
  for (wchar_t c : std::wstring(L"1a2-34")) SendMessageW(number, WM_CHAR, c, 0);
  EXPECT_EQ(TextOf(number), L"123");
  EXPECT_GE(Count(EN_MAXTEXT), 1);
  // A replacement is cut to the limit.
  SendMessageW(number, EM_SETSEL, 1, 2);
  // Selection 1 to 2 covers "2", leaving room for 3 - 2 = 1 character. "9999" is therefore cut to
  // "9", giving "193".
  SendMessageW(number, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"9999"));
  EXPECT_EQ(TextOf(number), L"193");
}

TEST_F(Controls, EditPasswordKeepsTheText) {
  HWND edit = MakeEdit(WS_BORDER | ES_PASSWORD);
  for (wchar_t c : std::wstring(L"secret")) SendMessageW(edit, WM_CHAR, c, 0);
  // The window text holds the real characters. Only the display uses the password character, '*'
  // by default.
  EXPECT_EQ(TextOf(edit), L"secret");
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
}

TEST_F(Controls, EditMultiLineLinesAndArrows) {
  HWND edit = MakeEdit(WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, L"", 120, 80);
  SetFocus(edit);
  // Each typed '\r' is stored as "\r\n", so the text gains two characters per line break.
  ce::test::TypeText(L"ab\rcdef\rg");
  ce::test::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"ab\r\ncdef\r\ng");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
  Key(VK_UP);  // from the end of "g" to the start of "cdef"'s line, same column
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{5}, DWORD{5}));
  // End goes to the end of "cdef": offset 4 + 4 = 8.
  Key(VK_END);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{8}, DWORD{8}));
  Key(VK_UP);  // a shorter line: its end
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{2}, DWORD{2}));
  // From offset 2 (the end of "ab"), one Right step crosses both "\r" and "\n" to offset 4.
  Key(VK_RIGHT);  // over the line break as one step
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{4}));
  // Backspace at the start of a line removes the whole "\r\n" pair.
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);  // joins the lines
  EXPECT_EQ(TextOf(edit), L"abcdef\r\ng");

  // Without sideways scrolling long lines wrap between words.
  HWND wrapped = Make(L"EDIT", ES_MULTILINE, 10, 100, 60, 80, 1030);
  std::wstring words;
  // Fifty characters in a 60-pixel-wide box force wrapping unless sideways scrolling is on.
  for (int i = 0; i < 10; ++i) words += L"word ";
  SetWindowTextW(wrapped, words.c_str());
  EXPECT_GT(SendMessageW(wrapped, EM_GETLINECOUNT, 0, 0), 2);
  HWND sideways = Make(L"EDIT", ES_MULTILINE | ES_AUTOHSCROLL, 10, 190, 60, 80, 1031);
  SetWindowTextW(sideways, words.c_str());
  EXPECT_EQ(SendMessageW(sideways, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(Controls, EditPenPlacesTheCaretAndDragsASelection) {
  const wchar_t* text = L"abcdefgh";
  HWND edit = MakeEdit(WS_BORDER, text, 200, 20);
  // The text starts 3 pixels in: the border and the margin.
  const int left = 10 + 3;
  // y = 20 is half-way down the edit, which spans 10 to 30.
  const int y = 20;
  // A tap exactly on the boundary after three characters places the caret at 3.
  const int at3 = left + TextWidth(text, 3);
  const int at6 = left + TextWidth(text, 6);
  ce::test::Tap(at3, y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{3}, DWORD{3}));
  ce::test::PenDown(at6, y);
  ce::test::PumpUntilIdle();
  // Dragging left of the text start clamps the caret to 0. With the anchor at 6, the selection
  // becomes (0,6).
  ce::test::PenMove(left - 5, y);
  ce::test::PenUp(left - 5, y);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{6}));
  // Releasing the pen also releases capture.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Controls, EditAlignmentMovesWhereThePenLands) {
  const wchar_t* text = L"ab";
  const int left = 10 + 3;
  // 120 minus 3 pixels of border and margin on each side gives 114.
  const int innerWidth = 120 - 6;
  const struct {
    DWORD style;
    int x;
    DWORD want;
  } cases[] = {
      {ES_LEFT, left + TextWidth(text, 1), 1},
      {ES_RIGHT, left + TextWidth(text, 1), 0},
      {ES_RIGHT, left + innerWidth - TextWidth(text + 1, 1), 1},
      {ES_CENTER, left + (innerWidth - TextWidth(text, 2)) / 2 + TextWidth(text, 1), 1},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh edit, which is destroyed afterwards so the next tap reaches only the
    // next one.
    HWND edit = MakeEdit(WS_BORDER | c.style, text);
    ce::test::Tap(c.x, 20);
    ce::test::PumpUntilIdle();
    EXPECT_EQ(Selection(edit).first, c.want) << c.style << " at " << c.x;
    DestroyWindow(edit);
  }
}

TEST_F(Controls, EditScrollsSidewaysToFollowTheCaret) {
  HWND edit = MakeEdit(WS_BORDER | ES_AUTOHSCROLL, L"", 60, 20);
  SetFocus(edit);
  std::wstring text;
  // 40 letters, a to z and then a to n, are far wider than a 60-pixel box.
  for (int i = 0; i < 40; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
  ce::test::TypeText(text);
  ce::test::PumpUntilIdle();
  // The start of the box now shows a character far from the first.
  ce::test::Tap(14, 20);
  ce::test::PumpUntilIdle();
  const auto sel = Selection(edit);
  // A tap one pixel into the text area lands past index 10, so the text must have scrolled to
  // follow the caret.
  EXPECT_GT(sel.first, 10u);
  // Home scrolls back, so the same tap now finds index 0.
  Key(VK_HOME);
  ce::test::Tap(14, 20);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(Selection(edit).first, 0u);
}

TEST_F(Controls, EditDrawsTheSelectionInTheHighlightColour) {
  HWND edit = MakeEdit(WS_BORDER, L"MMMMMMMM", 120, 24);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  ce::test::PumpUntilIdle();
  // The border is exactly black at the edit's corner.
  EXPECT_EQ(ce::test::ScreenPixel(10, 10), RGB(0, 0, 0));  // border
  const auto highlighted = [] {
    int n = 0;
    // Only the interior is scanned, inside the one-pixel border, counting pixels that are near
    // dark blue.
    for (int y = 11; y < 33; ++y) {
      for (int x = 11; x < 129; ++x) n += Near(ce::test::ScreenPixel(x, y), RGB(0, 0, 128));
    }
    return n;
  };
  EXPECT_GT(highlighted(), 100);
  // A start of -1 drops the selection, so no highlight pixels may remain.
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(highlighted(), 0);
  // The pixel is 20 pixels right of the text end, where the background must be pure white.
  EXPECT_EQ(ce::test::ScreenPixel(12 + TextWidth(L"MMMMMMMM", 8) + 20, 22), RGB(255, 255, 255));
}

// The clipboard's text, or "<none>" when it holds none.
std::wstring ClipboardText() {
  if (!OpenClipboard(nullptr)) return L"<closed>";
  std::wstring text = L"<none>";
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const wchar_t*>(LocalLock(block));
  // The data is fetched again only to unlock it, after the copy above is made.
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) LocalUnlock(block);
  CloseClipboard();
  return text;
}

void SetClipboardText(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // The block has room for the terminator. It is not freed here, because after SetClipboardData
  // the clipboard holds it.
  HLOCAL block = LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(wchar_t));
  ASSERT_NE(block, nullptr);
  std::wmemcpy(static_cast<wchar_t*>(LocalLock(block)), text.c_str(), text.size() + 1);
  LocalUnlock(block);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  ASSERT_TRUE(CloseClipboard());
}

void ControlKey(int vk) {
  // Control is held around the key just as Shift is in ShiftKey.
  ce::test::KeyDown(VK_CONTROL);
  Key(vk);
  ce::test::KeyUp(VK_CONTROL);
  ce::test::PumpUntilIdle();
}

TEST_F(Controls, EditCopyCutAndPasteRoundTrip) {
  HWND edit = MakeEdit(WS_BORDER, L"hello world");
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, 5);
  // Copy puts the selection on the clipboard but leaves the text unchanged and sends no EN_CHANGE.
  SendMessageW(edit, WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), L"hello");
  EXPECT_EQ(TextOf(edit), L"hello world");
  EXPECT_EQ(Count(EN_CHANGE), 0);

  SendMessageW(edit, EM_SETSEL, 5, 11);
  // Cut does both: " world" goes to the clipboard and one EN_CHANGE is sent.
  SendMessageW(edit, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), L" world");
  EXPECT_EQ(TextOf(edit), L"hello");
  EXPECT_EQ(Count(EN_CHANGE), 1);

  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(edit), L" worldhello");
  // Pasting six characters at 0 leaves the caret at 6.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{6}, DWORD{6}));
  EXPECT_EQ(Count(EN_CHANGE), 2);

  SendMessageW(edit, EM_SETSEL, 0, 1);
  // Clear removes the selected space without touching the clipboard.
  SendMessageW(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(edit), L"worldhello");
  EXPECT_EQ(ClipboardText(), L" world");  // clear leaves the clipboard alone

  // The keys: Ctrl+C/X/V and Ctrl+Insert, Shift+Delete, Shift+Insert.
  SendMessageW(edit, EM_SETSEL, 0, 5);
  // Ctrl+C copies "world". Ctrl+V then pastes it at offset 10, the end of the text.
  ControlKey('C');
  EXPECT_EQ(ClipboardText(), L"world");
  SendMessageW(edit, EM_SETSEL, 10, 10);
  ControlKey('V');
  EXPECT_EQ(TextOf(edit), L"worldhelloworld");
  SendMessageW(edit, EM_SETSEL, 5, 10);
  // Ctrl+X cuts "hello", characters 5 to 10.
  ControlKey('X');
  EXPECT_EQ(TextOf(edit), L"worldworld");
  EXPECT_EQ(ClipboardText(), L"hello");
  SendMessageW(edit, EM_SETSEL, 0, 1);
  ControlKey(VK_INSERT);
  EXPECT_EQ(ClipboardText(), L"w");
  SendMessageW(edit, EM_SETSEL, 1, 2);
  // Shift+Delete cuts the 'o' at index 1 to the clipboard, and Shift+Insert then pastes it at 0.
  ShiftKey(VK_DELETE);
  EXPECT_EQ(TextOf(edit), L"wrldworld");
  EXPECT_EQ(ClipboardText(), L"o");
  SendMessageW(edit, EM_SETSEL, 0, 0);
  ShiftKey(VK_INSERT);
  EXPECT_EQ(TextOf(edit), L"owrldworld");
}

TEST_F(Controls, EditClipboardRespectsPasswordReadOnlyLimitAndNumbers) {
  HWND password = MakeEdit(WS_BORDER | ES_PASSWORD, L"secret");
  // The clipboard holds "kept" beforehand, so an unchanged clipboard proves that copy and cut from
  // a password edit did nothing.
  SetClipboardText(L"kept");
  SendMessageW(password, EM_SETSEL, 0, -1);
  SendMessageW(password, WM_COPY, 0, 0);
  SendMessageW(password, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), L"kept");
  EXPECT_EQ(TextOf(password), L"secret");
  // The whole password was still selected, so "kept" replaces all of it.
  SendMessageW(password, WM_PASTE, 0, 0);  // pasting into one is fine
  EXPECT_EQ(TextOf(password), L"kept");

  // A read-only edit refuses cut, paste and clear, but copy still works, so characters 0 to 2 give
  // "fi".
  HWND fixed = Make(L"EDIT", WS_BORDER | ES_READONLY, 10, 40, 100, 20, 1027, L"fixed");
  SendMessageW(fixed, EM_SETSEL, 0, 2);
  SendMessageW(fixed, WM_CUT, 0, 0);
  EXPECT_EQ(TextOf(fixed), L"fixed");
  EXPECT_EQ(ClipboardText(), L"kept");
  SendMessageW(fixed, WM_PASTE, 0, 0);
  SendMessageW(fixed, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(fixed), L"fixed");
  SendMessageW(fixed, WM_COPY, 0, 0);  // copying out of one is fine
  EXPECT_EQ(ClipboardText(), L"fi");

  struct Case {
    DWORD style;
    std::size_t limit;
    const wchar_t* clip;
    const wchar_t* expected;
  };
  // Each case pastes into an empty edit. A multi-line limit of 4 would keep "one\r", half a line
  // break, so the paste stops at "one".
  const Case cases[] = {
      {0, 5, L"abcdefgh", L"abcde"},    // cut to the limit
      {0, 100, L"one\r\ntwo", L"one"},  // a line break ends a single line
      {0, 100, L"one\ntwo", L"one"},
      {ES_MULTILINE, 100, L"one\r\ntwo", L"one\r\ntwo"},
      {ES_MULTILINE, 4, L"one\r\ntwo", L"one"},  // never half a line break
      {ES_NUMBER, 100, L"123", L"123"},
      {ES_NUMBER, 100, L"12a", L""},  // refused whole
      {ES_UPPERCASE, 100, L"mixed", L"MIXED"},
  };
  // Each case edit gets a fresh id from 1101 upward.
  int id = 1100;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clip " << testing::PrintToString(std::wstring(c.clip)));
    HWND edit = Make(L"EDIT", WS_BORDER | c.style, 10, 70, 100, 40, ++id);
    SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
    SetClipboardText(c.clip);
    g_commands.clear();
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), c.expected);
    // An empty result means the paste was refused, and then no EN_CHANGE is sent.
    EXPECT_EQ(Count(EN_CHANGE), *c.expected ? 1 : 0);
    DestroyWindow(edit);
  }
}

TEST_F(Controls, EditDrawsReadOnlyInTheFaceColour) {
  HWND edit = MakeEdit(WS_BORDER | ES_READONLY, L"", 120, 24);
  ce::test::PumpUntilIdle();
  // Pixel (100,20) lies inside the empty edit. A read-only edit paints the button-face colour, and
  // it switches to the window colour once editable.
  EXPECT_TRUE(Near(ce::test::ScreenPixel(100, 20), GetSysColor(COLOR_BTNFACE)));
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(Near(ce::test::ScreenPixel(100, 20), GetSysColor(COLOR_WINDOW)));
}

// ---- trackbar and progress bar ----

TEST_F(Controls, TrackbarMessagesKeepThePositionInTheRange) {
  // A new trackbar starts with the range 0 to 100.
  HWND bar = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 120, 24, 1201);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
  // MAKELPARAM(-5, 20) stores -5 as a 16-bit word, and the trackbar reads it back as signed.
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 20));
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), -5);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 20);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 0);
  // Positions are clamped into the range: 50 becomes 20 and -50 becomes -5.
  SendMessageW(bar, TBM_SETPOS, TRUE, 50);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 20);
  SendMessageW(bar, TBM_SETPOS, TRUE, -50);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), -5);
  // Raising the minimum to 2 pulls the position at -5 up with it. Lowering the maximum to 10 pulls
  // 15 down to 10.
  SendMessageW(bar, TBM_SETRANGEMIN, TRUE, 2);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 2);
  SendMessageW(bar, TBM_SETPOS, TRUE, 15);
  SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 10);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 10);
  // Both size setters return the old value: the default page is 20 and the default line is 1.
  EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 4), 20);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 4);
  EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 2), 1);
  EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 2);
  SendMessageW(bar, TBM_SETTICFREQ, 0, 0);  // no ticks: drawing must not loop forever
  SendMessageW(bar, TBM_SETTICFREQ, 2, 0);
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(g_scrolls.empty()) << "messages from the program tell the parent nothing";
}

TEST_F(Controls, TrackbarKeysAndPenTellTheParent) {
  // The window is 111 wide, so the channel used below is 100 pixels for a range of 10.
  HWND bar = Make(TRACKBAR_CLASSW, 0, 10, 10, 111, 24, 1202);
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(bar, TBM_SETPAGESIZE, 0, 3);
  // DLGC_WANTARROWS stops dialog navigation from taking the arrow keys away from the trackbar.
  EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  SetFocus(bar);
  ce::test::PumpUntilIdle();
  struct Case {
    int key;
    WORD code;
    int pos;
  };
  // The walk is 0, then +1 to 1, +3 to 4, End to 10, Down clamped at 10 (still reported as
  // TB_LINEDOWN), Up to 9, Page Up to 6, Left to 5, Home to 0.
  const Case cases[] = {{VK_RIGHT, TB_LINEDOWN, 1}, {VK_NEXT, TB_PAGEDOWN, 4}, {VK_END, TB_BOTTOM, 10},
                        {VK_DOWN, TB_LINEDOWN, 10}, {VK_UP, TB_LINEUP, 9},     {VK_PRIOR, TB_PAGEUP, 6},
                        {VK_LEFT, TB_LINEUP, 5},    {VK_HOME, TB_TOP, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    g_scrolls.clear();
    Key(c.key);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), c.pos);
    // Key steps report position 0 in the high word. Each step is followed by TB_ENDTRACK.
    const std::vector<Scroll> expected{{WM_HSCROLL, c.code, 0, bar}, {WM_HSCROLL, TB_ENDTRACK, 0, bar}};
    EXPECT_EQ(g_scrolls, expected);
  }

  // The channel runs from x 5 to x 105 of the window: a step is 10 pixels.
  g_scrolls.clear();
  ce::test::PenDown(10 + 80, 22);  // beside the thumb at 5: a page on
  ce::test::PenUp(10 + 80, 22);
  ce::test::PumpUntilIdle();
  // Screen x 90 is window x 80, to the right of the thumb at window x 5. It pages forward by 3.
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 3);
  std::vector<Scroll> expected{{WM_HSCROLL, TB_PAGEDOWN, 0, bar}, {WM_HSCROLL, TB_ENDTRACK, 0, bar}};
  EXPECT_EQ(g_scrolls, expected);

  g_scrolls.clear();
  ce::test::PenDown(10 + 35, 22);  // on the thumb, dragged to 7
  ce::test::PenMove(10 + 76, 22);
  ce::test::PenUp(10 + 76, 22);
  ce::test::PumpUntilIdle();
  // With the position at 3 the thumb is at window x 5 + 30 = 35. Dragging to 76 gives (76 - 5) /
  // 10 = 7. The drag reports track moves while moving and the thumb position on release, both with
  // 7 in the high word.
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 7);
  expected = {
      {WM_HSCROLL, TB_THUMBTRACK, 7, bar}, {WM_HSCROLL, TB_THUMBPOSITION, 7, bar}, {WM_HSCROLL, TB_ENDTRACK, 0, bar}};
  EXPECT_EQ(g_scrolls, expected);

  // Upright it tells WM_VSCROLL.
  HWND upright = Make(TRACKBAR_CLASSW, TBS_VERT, 150, 10, 24, 100, 1203);
  // A vertical trackbar reports the same codes through WM_VSCROLL.
  SetFocus(upright);
  ce::test::PumpUntilIdle();
  g_scrolls.clear();
  Key(VK_DOWN);
  ASSERT_FALSE(g_scrolls.empty());
  EXPECT_EQ(g_scrolls[0], (Scroll{WM_VSCROLL, TB_LINEDOWN, 0, upright}));
}

TEST_F(Controls, ProgressBarRangeStepsAndDrawing) {
  HWND bar = Make(PROGRESS_CLASSW, 0, 10, 10, 102, 12, 1210);
  ASSERT_NE(bar, nullptr);
  PBRANGE range{};
  // With FALSE, PBM_GETRANGE returns the high limit, and it also fills the PBRANGE it is given.
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100);
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  // PBM_SETRANGE returns the old range packed with the low limit in the low word and the high
  // limit in the high word.
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(10, 50)), MAKELONG(0, 100));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10) << "the position moves into the new range";
  // Each position setter returns the previous position. The delta of 100 from 30 clamps at 50.
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 30, 0), 10);
  EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 100, 0), 30);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
  // The default step is 10. PBM_STEPIT returns the position before stepping.
  EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 15, 0), 10);
  // 50 + 15 = 65 passes 50 by 15, so the position wraps to 10 + 15 = 25.
  EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 50);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 25) << "past the end it starts again";
  // The 32-bit range is read back in halves: TRUE returns the low limit and FALSE the high limit.
  SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1000);
  SendMessageW(bar, PBM_SETPOS, 500, 0);
  ce::test::PumpUntilIdle();
  // Half filled: the highlight before the middle, the face after it.
  EXPECT_TRUE(Near(ce::test::ScreenPixel(10 + 20, 16), GetSysColor(COLOR_HIGHLIGHT)));
  // 500 of 1000 fills half the bar, so x 30 lies in the filled part and x 90 in the empty part.
  EXPECT_TRUE(Near(ce::test::ScreenPixel(10 + 80, 16), GetSysColor(COLOR_BTNFACE)));
  SendMessageW(bar, PBM_SETRANGE32, 5, 5);  // an empty range draws and keeps the position sane
  ce::test::PumpUntilIdle();
  // A 5-to-5 range holds the position at 5, and stepping returns 5 and stays there.
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);
  EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 5);
}

// ---- list box ----

constexpr int kListId = 1033;

std::wstring ItemText(HWND list, int index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  if (length == LB_ERR) return L"<error>";
  // Exactly the length the LEN message gave, and a guard after it.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 2, L'#');
  // GETTEXT must return exactly the length LEN gave and write the terminator at that index. The
  // '#' one place further must survive.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data())), length);
  EXPECT_EQ(buffer[static_cast<std::size_t>(length) + 1], L'#');
  // A bad index gives "<error>" rather than reading the list.
  return buffer.data();
}

void AddAll(HWND list, std::initializer_list<const wchar_t*> items) {
  // Each string is added with LB_ADDSTRING, so a sorted list places it by its text.
  for (const wchar_t* item : items) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

TEST_F(Controls, ListBoxItemsSortingAndErrors) {
  HWND sorted = Make(L"LISTBOX", WS_BORDER | LBS_SORT, 10, 10, 100, 80, kListId);
  AddAll(sorted, {L"pear", L"Apple", L"fig", L"banana"});
  // The sort ignores case, so "Apple" comes before "banana".
  const wchar_t* order[] = {L"Apple", L"banana", L"fig", L"pear"};
  ASSERT_EQ(SendMessageW(sorted, LB_GETCOUNT, 0, 0), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ItemText(sorted, i), order[i]);
  // LB_INSERTSTRING keeps its place even in a sorted list.
  EXPECT_EQ(SendMessageW(sorted, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"zz")), 0);
  // After "zz" there are five items, so -1 appends at index 5.
  EXPECT_EQ(SendMessageW(sorted, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"end")), 5);

  HWND list = Make(L"LISTBOX", WS_BORDER, 120, 10, 100, 80, kListId + 1);
  AddAll(list, {L"one", L"two", L"three"});
  EXPECT_EQ(ItemText(list, 1), L"two");
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
  // Item data is stored per item and moves with it, as the checks after the deletion show.
  EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 1, 0x1234), LB_OKAY);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0x1234);
  // Deleting before the selection moves it; deleting it clears it.
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
  // Deleting index 0 returns the remaining count, 2. The selection moves from 2 to 1, and the data
  // from index 1 to 0.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 0x1234);
  // Deleting the selected item clears the selection. Only "two" remains afterwards.
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 1, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

  // With one item left, index 1 and higher are out of range for every message, including insertion
  // past the end.
  const std::pair<UINT, WPARAM> bad[] = {
      {LB_GETTEXTLEN, 1},   {LB_GETTEXTLEN, static_cast<WPARAM>(-1)},
      {LB_DELETESTRING, 5}, {LB_SETCURSEL, 1},
      {LB_GETITEMDATA, 1},  {LB_SETITEMDATA, 7},
      {LB_SETTOPINDEX, 3},  {LB_INSERTSTRING, 3},
  };
  for (const auto& [message, index] : bad) {
    EXPECT_EQ(SendMessageW(list, message, index, reinterpret_cast<LPARAM>(L"x")), LB_ERR) << message;
  }
  wchar_t untouched[4] = {L'#', L'#', L'#', L'#'};
  // A failed LB_GETTEXT must not write into the buffer.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(untouched)), LB_ERR);
  EXPECT_EQ(untouched[0], L'#');
  // Setting the selection to -1 clears it and still returns LB_ERR.
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_RESETCONTENT, 0, 0), LB_OKAY);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  // Changes made by messages, as opposed to user input, send no notifications.
  EXPECT_TRUE(g_commands.empty());  // programs' changes do not notify
}

TEST_F(Controls, ListBoxFindsFromAfterTheStartRoundToIt) {
  HWND list = Make(L"LISTBOX", 0, 10, 10, 100, 80, kListId);
  // The items are Alpha(0), beta(1), ALPHA(2) and alphabet(3). The searches ignore case, start
  // after the given index and wrap around the end.
  AddAll(list, {L"Alpha", L"beta", L"ALPHA", L"alphabet"});
  const struct {
    UINT message;
    int start;
    const wchar_t* text;
    LRESULT want;
  } cases[] = {
      {LB_FINDSTRINGEXACT, -1, L"alpha", 0}, {LB_FINDSTRINGEXACT, 0, L"alpha", 2},
      {LB_FINDSTRINGEXACT, 2, L"alpha", 0},  {LB_FINDSTRINGEXACT, -1, L"alp", LB_ERR},
      {LB_FINDSTRING, 2, L"alp", 3},         {LB_FINDSTRING, 3, L"B", 1},
      {LB_FINDSTRINGEXACT, 99, L"beta", 1},
  };
  // For example, start 2 and "alpha" skip index 2 itself, wrap and find 0. Start 99 is past the
  // end and searches the whole list.
  for (const auto& c : cases) {
    EXPECT_EQ(SendMessageW(list, c.message, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.want)
        << c.start << " " << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST_F(Controls, ListBoxScrollsWithKeysAndTellsTheParent) {
  HWND list = Make(L"LISTBOX", WS_BORDER | LBS_NOTIFY, 10, 10, 100, 62, kListId);
  const LRESULT row = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(row, 0);
  // The list is resized to show exactly three rows plus two border pixels.
  SetWindowPos(list, nullptr, 0, 0, 100, static_cast<int>(3 * row + 2), SWP_NOMOVE | SWP_NOZORDER);
  for (int i = 0; i < 10; ++i) {
    const std::wstring item = L"item " + std::to_wstring(i);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SetFocus(list);
  g_commands.clear();
  Key(VK_DOWN);  // nothing chosen yet: the first
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  Key(VK_UP);  // already at the top: no change, no notification
  // The single change is the first Down, which chose item 0.
  EXPECT_EQ(Count(LBN_SELCHANGE), 1);
  for (int i = 0; i < 4; ++i) Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
  // Four Downs select item 4. The top index becomes 2 so that item 4 sits in the last visible row.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2);  // three rows show
  Key(VK_END);
  // End selects 9, and the top index becomes 10 - 3 = 7.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 7);
  Key(VK_HOME);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  // 1 + 4 + End + Home gives 7 changes.
  EXPECT_EQ(Count(LBN_SELCHANGE), 7);
  ce::test::TypeText(L"i");  // the next item starting with the letter
  ce::test::PumpUntilIdle();
  // Every item starts with 'i', so the typed letter moves to the next one after 0.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  for (const auto& c : g_commands) EXPECT_EQ(c.first, kListId);
  EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 9, 0), LB_OKAY);  // as far as the last page
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 7);
}

TEST_F(Controls, ListBoxPenChoosesAndDrawsTheChoice) {
  // With no border, row n spans 10 + n*row to 10 + (n+1)*row on screen.
  HWND list = Make(L"LISTBOX", LBS_NOTIFY, 10, 10, 100, 100, kListId);
  AddAll(list, {L"a", L"b", L"c", L"d"});
  const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  // The tap lands half-way down the third row, so item 2 is chosen.
  ce::test::Tap(50, 10 + row * 2 + row / 2);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Count(LBN_SELCHANGE), 1);
  // Row 2 is painted in the highlight colour and row 1 stays white.
  EXPECT_TRUE(Near(ce::test::ScreenPixel(100, 10 + row * 2 + 1), RGB(0, 0, 128)));
  EXPECT_TRUE(Near(ce::test::ScreenPixel(100, 10 + row + 1), RGB(255, 255, 255)));
  // A drag follows the pen.
  ce::test::PenDown(50, 10 + row / 2);
  ce::test::PumpUntilIdle();
  // Pressing on row 0 and releasing on row 3 selects where the pen ends.
  ce::test::PenMove(50, 10 + row * 3 + row / 2);
  ce::test::PenUp(50, 10 + row * 3 + row / 2);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
  // A tap below the items changes nothing.
  ce::test::Tap(50, 10 + row * 5);
  ce::test::PumpUntilIdle();
  // Only four rows have items, so a tap on row 5 hits nothing.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
}

// ---- combo box ----

constexpr int kComboId = 1040;

// EnumWindows visits only top-level windows, so the tests' child list boxes are skipped and only a
// combo's visible popup list is found.
HWND FindPopupList() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (std::wstring(cls) == L"LISTBOX" && IsWindowVisible(hwnd)) {
          reinterpret_cast<Search*>(param)->found = hwnd;
          // Returning FALSE stops the enumeration at the first match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Controls, ListBoxHeightIsCutToWholeRowsUnlessAskedNot) {
  HWND fitted = Make(L"LISTBOX", WS_BORDER, 10, 10, 100, 50, 1);
  HWND free = Make(L"LISTBOX", WS_BORDER | LBS_NOINTEGRALHEIGHT, 120, 10, 100, 50, 2);
  HWND tiny = Make(L"LISTBOX", WS_BORDER, 10, 100, 100, 4, 3);
  const int row = static_cast<int>(SendMessageW(fitted, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(row, 0);
  RECT r{};
  GetWindowRect(fitted, &r);
  // The inner 48 pixels (50 minus the 2 border pixels) are cut to whole rows. With a 13-pixel row
  // that is 3 rows, giving 41.
  EXPECT_EQ(r.bottom - r.top, (48 / row) * row + 2);
  GetWindowRect(free, &r);
  EXPECT_EQ(r.bottom - r.top, 50);
  GetWindowRect(tiny, &r);
  // LBS_NOINTEGRALHEIGHT keeps the 50 pixels as given. A list shorter than one row is left alone
  // as well.
  EXPECT_EQ(r.bottom - r.top, 4) << "shorter than a row: left as it is";
  // A larger font changes the rows: the height follows.
  LOGFONTW lf{};
  // A font twice as tall as a row changes the row height, and the list height is cut again to the
  // new rows.
  lf.lfHeight = row * 2;
  HFONT big = CreateFontIndirectW(&lf);
  SendMessageW(fitted, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  const int bigRow = static_cast<int>(SendMessageW(fitted, LB_GETITEMHEIGHT, 0, 0));
  GetWindowRect(fitted, &r);
  EXPECT_EQ((r.bottom - r.top - 2) % bigRow, 0);
  // The list is destroyed before the font it uses is deleted.
  DestroyWindow(fitted);
  DeleteObject(big);
}

TEST_F(Controls, ScrollBarsOfListsAndEditsAreDrawnAndWorkedWithThePen) {
  HWND list = Make(L"LISTBOX", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 82, 1);
  for (int i = 0; i < 20; ++i) {
    const std::wstring item = L"Item " + std::to_wstring(i);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  // The 80 inner pixels show this many whole rows, because LBS_NOINTEGRALHEIGHT keeps the 82-pixel
  // height.
  const int rows = 80 / row;
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // x is the middle of the vertical bar, which sits just inside the right border.
  const int x = 10 + 120 - 1 - bar / 2;
  ce::test::PumpUntilIdle();
  EXPECT_TRUE(Near(ce::test::ScreenPixel(x, 12), GetSysColor(COLOR_BTNFACE))) << "the up arrow's box";

  // The arrows step a row, the track beside the thumb a page, and the
  // thumb drags; none of it changes the selection.
  const int lastTop = 20 - rows;
  // Taps at y 89 hit the down arrow and at y 13 the up arrow. A tap at y 70, below the thumb,
  // pages by one screen of rows and stops at the last page.
  const struct {
    int y;
    LRESULT top;
  } taps[] = {{89, 1}, {89, 2}, {13, 1}, {70, std::min(1 + rows, lastTop)}, {13, std::min(1 + rows, lastTop) - 1}};
  for (const auto& tap : taps) {
    ce::test::Tap(x, tap.y);
    ce::test::PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), tap.top) << tap.y;
  }
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // SB_TOP puts the list back at 0, which places the thumb at the top of the track.
  SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
  ce::test::PumpUntilIdle();
  // The thumb starts below the border and the up arrow's box, whose height is taken to equal the
  // bar's width.
  ce::test::PenDown(x, 10 + 1 + bar + 2);  // the thumb, at the top of the track
  ce::test::PumpUntilIdle();
  // Dragging well past the bottom of the list ends on the last page.
  ce::test::PenMove(x, 200);
  ce::test::PumpUntilIdle();
  ce::test::PenUp(x, 200);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), lastTop);
  SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  // A tap on the rows still chooses, beside the bar.
  ce::test::Tap(20, 10 + 1 + row / 2);
  ce::test::PumpUntilIdle();
  // Scroll-bar taps leave the selection alone, but a tap on the rows still selects.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);

  std::wstring text;
  // Thirty lines followed by a final line break.
  for (int i = 0; i < 30; ++i) text += L"Line " + std::to_wstring(i) + L"\r\n";
  HWND edit = Make(L"EDIT", WS_BORDER | WS_VSCROLL | ES_MULTILINE, 10, 120, 150, 80, kEditId, text.c_str());
  ASSERT_NE(edit, nullptr);
  const int editX = 10 + 150 - 1 - bar / 2;
  // Two taps on the down arrow scroll two lines while the caret stays at 0.
  ce::test::Tap(editX, 120 + 80 - 3);
  ce::test::Tap(editX, 120 + 80 - 3);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0})) << "scrolling leaves the caret";
  // SB_BOTTOM scrolls to the end of the 30 lines. A tap on the up arrow then scrolls back one
  // line.
  SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  const LRESULT last = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(last, 20);
  ce::test::Tap(editX, 120 + 3);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), last - 1);
}

TEST_F(Controls, ComboBoxMessagesAndTextBuffers) {
  // These values must match the device's numbers, because programs send them raw.
  static_assert(CB_ADDSTRING == 0x143 && CB_GETCURSEL == 0x147 && CB_GETLBTEXT == 0x148 && CB_SETCURSEL == 0x14E);
  static_assert(CB_FINDSTRINGEXACT == 0x158 && CB_RESETCONTENT == 331 && CBN_SELCHANGE == 1);
  HWND combo = Make(L"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, 10, 10, 120, 100, kComboId);
  ASSERT_NE(combo, nullptr);
  // The window keeps the field's height; the rest is for the dropped list.
  RECT rect{};
  GetWindowRect(combo, &rect);
  // The window is asked for 100 pixels high but keeps only the field's height.
  EXPECT_LT(rect.bottom - rect.top, 40);
  for (const wchar_t* item : {L"Medium", L"High", L"Low"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // The sorted order is High, Low, Medium, and the exact match ignores case, so "low" is found at
  // 1.
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"low")), 1);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"none")),
            CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
  // Selecting an item copies its text into the combo's window text.
  EXPECT_EQ(TextOf(combo), L"Medium");
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0);
  ASSERT_EQ(length, 6);
  wchar_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 6);
  EXPECT_EQ(std::wstring(buffer), L"Medium");
  // "Medium" plus its terminator fills indexes 0 to 6, so index 7 must keep its '#'.
  EXPECT_EQ(buffer[7], L'#');
  // Index 3 is past the three items, so both text messages fail.
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 0, 77), CB_OKAY);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 77);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 5, 0), CB_ERR);
  // CB_INSERTSTRING keeps the given place even in a sorted list.
  EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"Off")), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);  // the selection moved with its item
  // Deleting index 0 returns the remaining count of 3.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 3);
  // The match ignores case and selects "High" at index 0.
  EXPECT_EQ(SetWindowTextW(combo, L"high"), TRUE);  // names an item: selects it
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(Controls, ComboBoxKeysChangeTheChoice) {
  HWND combo = Make(L"COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 120, 100, kComboId);
  for (const wchar_t* item : {L"one", L"two", L"three"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SetFocus(combo);
  // The first Down selects item 0 and the second selects item 1, giving two changes.
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  Key(VK_UP);
  Key(VK_UP);  // at the top: no change
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // Up to 0 is the third change. The extra Up at the top sends nothing.
  EXPECT_EQ(Count(CBN_SELCHANGE), 3);
  // Dropped: the arrows move in the list, Escape gives it up, Enter takes it.
  Key(VK_F4);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  // While the list is dropped, the arrow keys move only within the list. Escape then drops the
  // list and keeps selection 0 with no change sent.
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Count(CBN_SELCHANGE), 3);
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  // Enter takes item 2, and only that counts as a change.
  EXPECT_EQ(Count(CBN_SELCHANGE), 4);
  // Closing the list releases capture.
  EXPECT_EQ(GetCapture(), nullptr);
  for (const auto& c : g_commands) EXPECT_EQ(c.first, kComboId);
}

TEST_F(Controls, ComboBoxDropsAPopupListChosenWithThePen) {
  HWND combo = Make(L"COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 120, 100, kComboId);
  for (const wchar_t* item : {L"red", L"green", L"blue"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  RECT field{};
  GetWindowRect(combo, &field);
  // A tap on the field at x 20 drops the popup list, and focus stays on the combo.
  ce::test::Tap(20, (field.top + field.bottom) / 2);
  ce::test::PumpUntilIdle();
  HWND popup = FindPopupList();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetFocus(), combo);
  RECT list{};
  GetWindowRect(popup, &list);
  // The popup's top edge is exactly the field's bottom.
  EXPECT_EQ(list.top, field.bottom);  // right under the field
  EXPECT_EQ(SendMessageW(popup, LB_GETCOUNT, 0, 0), 3);
  // Drawn over what lies below the field, the chosen item highlighted.
  const int row = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  // The first row, item 0, is highlighted in the popup.
  EXPECT_TRUE(Near(ce::test::ScreenPixel(list.right - 5, list.top + 1 + row / 2), RGB(0, 0, 128)));
  // A tap on the third row chooses item 2 and hides the popup.
  ce::test::Tap(40, list.top + 1 + row * 2 + row / 2);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  EXPECT_EQ(FindPopupList(), nullptr);
  // A tap outside gives the list up.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_NE(FindPopupList(), nullptr);
  // A tap elsewhere in the parent closes the list without changing the choice.
  ce::test::Tap(200, 280);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(FindPopupList(), nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  // Destroyed while dropped: its popup goes with it.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  DestroyWindow(combo);
  // Destroying the combo must also destroy or hide its top-level popup.
  EXPECT_EQ(FindPopupList(), nullptr);
}

// ---- up-down and the one-line spin list ----

constexpr int kSpinListId = 1033;
// The spin list tests reuse kListId's value for the list and give the up-down this id.
constexpr int kUpDownId = 1034;

TEST_F(Controls, SpinListArrowsMoveTheBuddyListsSelection) {
  // At 18 pixels high the list shows a single row.
  HWND list = Make(L"LISTBOX", WS_BORDER | LBS_NOTIFY, 10, 10, 120, 18, kSpinListId);
  for (const wchar_t* item : {L"eth0", L"wlan0", L"usb0"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  // UDS_AUTOBUDDY takes the list created just before as its buddy. UDS_ALIGNRIGHT moves the arrows
  // from (0,0) onto the list's right end.
  HWND spin = Make(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 18, kUpDownId);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), list);
  // The arrows sit at the list's right end, inside its old width.
  RECT listRect{};
  RECT spinRect{};
  GetWindowRect(list, &listRect);
  GetWindowRect(spin, &spinRect);
  // The list is narrowed so that its right edge meets the arrows, and the arrows end at 10 + 120 =
  // 130, the list's old right edge.
  EXPECT_EQ(listRect.right, spinRect.left);
  EXPECT_EQ(spinRect.right, 130);
  EXPECT_EQ(spinRect.top, listRect.top);

  const int upY = spinRect.top + 3;
  const int downY = spinRect.bottom - 3;
  const int x = (spinRect.left + spinRect.right) / 2;
  const struct {
    int y;
    LRESULT want;
  } taps[] = {{downY, 1}, {downY, 2}, {downY, 2}, {upY, 1}, {upY, 0}, {upY, 0}};
  // The taps give down to 1, down to 2, down held at 2, up to 1, up to 0, and up held at 0.
  for (const auto& tap : taps) {
    ce::test::Tap(x, tap.y);
    ce::test::PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), tap.want);
    // A one-line list shows its selection.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), tap.want);
  }
  // Four of the six taps moved the selection, so there are four changes.
  EXPECT_EQ(Count(LBN_SELCHANGE), 4);  // no change at either end
  for (const auto& c : g_commands) {
    if (c.second == LBN_SELCHANGE) {
      EXPECT_EQ(c.first, kSpinListId);
    }
  }
  // The position is 0, and a zero high word means no error.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELONG(0, 0));
  // UDM_SETPOS returns the old position and moves the buddy list's selection to item 2.
  EXPECT_EQ(SendMessageW(spin, UDM_SETPOS, 0, MAKELONG(2, 0)), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  // The list box takes the arrow keys itself.
  SetFocus(list);
  // With the list focused, Up moves its selection from 2 to 1 without the arrows' help.
  Key(VK_UP);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);

  // With UDS_WRAP the ends meet.
  SetWindowLongW(spin, GWL_STYLE, GetWindowLongW(spin, GWL_STYLE) | UDS_WRAP);
  // The style bit is set directly. With UDS_WRAP, up from 0 wraps to the last item, 2.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  ce::test::Tap(x, upY);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
}

// A spin list without a selection shows no entry: its one row would look
// like a choice. Selected, it shows that entry.
TEST_F(Controls, ASpinListWithoutASelectionShowsNoEntry) {
  HWND list = Make(L"LISTBOX", WS_BORDER, 10, 10, 120, 18, kSpinListId);
  for (const wchar_t* item : {L"No repeat", L"5", L"10"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  const auto inked = [&] {
    InvalidateRect(list, nullptr, TRUE);
    ce::test::PumpUntilIdle();
    RECT rect{};
    GetWindowRect(list, &rect);
    int n = 0;
    // Only pixels 2 or more inside the list's edges count, which keeps the border out of the
    // count.
    for (int y = rect.top + 2; y < rect.bottom - 2; ++y) {
      for (int x = rect.left + 2; x < rect.right - 2; ++x) n += !Near(ce::test::ScreenPixel(x, y), RGB(255, 255, 255));
    }
    return n;
  };
  // With no selection, the single visible row is left blank.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(inked(), 0);
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  EXPECT_GT(inked(), 0);
}

TEST_F(Controls, UpDownWithANumberBuddy) {
  HWND edit = MakeEdit(WS_BORDER | ES_NUMBER, L"", 60, 20);
  // With no alignment style, the arrows stay at x 70 to 86, next to the 60-pixel edit.
  HWND spin = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT, 70, 10, 16, 20, kUpDownId);
  // UDM_SETBUDDY returns the previous buddy. There was none, so it returns 0.
  EXPECT_EQ(SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
  // MAKELONG(2000, 0) puts the maximum in the low word and the minimum in the high word.
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELONG(2000, 0));
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(2000, 0));
  SendMessageW(spin, UDM_SETPOS, 0, MAKELONG(999, 0));
  EXPECT_EQ(TextOf(edit), L"999");
  // y 12 is in the upper half of the arrows, which spans 10 to 30.
  ce::test::Tap(78, 12);  // up
  ce::test::PumpUntilIdle();
  // UDS_SETBUDDYINT writes the new position into the buddy with a thousands separator.
  EXPECT_EQ(TextOf(edit), L"1,000");
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELONG(1000, 0));
  SetWindowTextW(edit, L"abc");
  // The position is read back from the buddy's text, and "abc" sets a non-zero error word.
  EXPECT_NE(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 0);  // not a number: an error
  SendMessageW(spin, UDM_SETRANGE32, 0, 5);
  SendMessageW(spin, UDM_SETPOS32, 0, 5);
  // At the maximum of 5 without UDS_WRAP, up stays at 5.
  ce::test::Tap(78, 12);  // at the top, no wrap: stays
  ce::test::PumpUntilIdle();
  BOOL error = TRUE;
  // UDM_GETPOS32 writes FALSE through the error pointer on success.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 5);
  EXPECT_FALSE(error);
  // y 27 is in the lower half, so the position steps down to 4.
  ce::test::Tap(78, 27);  // down
  ce::test::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"4");
}

// ---- script words ----

TEST(ControlScript, SelectAndTypeNeedAnIdAndText) {
  std::string error;
  // The text after the id runs to the end of the line, spaces included.
  auto commands = ce::program::ParseScript("select 1033 Wireless #2\ntype 1025 a b\n", &error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 2u);
  EXPECT_EQ((*commands)[0].kind, ce::program::ScriptCommand::Kind::Select);
  EXPECT_EQ((*commands)[0].key, 1033);
  EXPECT_EQ((*commands)[0].text, L"Wireless #2");
  EXPECT_EQ((*commands)[1].kind, ce::program::ScriptCommand::Kind::Type);
  EXPECT_EQ((*commands)[1].text, L"a b");
  // Each of these is refused: a missing id or text, a non-numeric id, id 0, or id 70000.
  for (const char* bad : {"select", "select 1033", "type x hello", "select 0 a", "type 70000 a"}) {
    EXPECT_FALSE(ce::program::ParseScript(bad, &error)) << bad;
  }
}

TEST_F(Controls, ScriptSelectsInListsAndTypesIntoEdits) {
  HWND list = Make(L"LISTBOX", LBS_NOTIFY, 10, 10, 100, 60, kSpinListId);
  HWND combo = Make(L"COMBOBOX", CBS_DROPDOWNLIST, 10, 80, 100, 80, kComboId);
  HWND edit = Make(L"EDIT", WS_BORDER, 10, 120, 100, 20, kEditId, L"ab");
  for (const wchar_t* item : {L"eth0", L"wlan0"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  std::string error;
  // "WLAN0" matches "wlan0" regardless of case, so the list selects item 1.
  auto commands = ce::program::ParseScript("select 1033 WLAN0\nselect 1040 eth0\ntype 1025 cd\n", &error);
  ASSERT_TRUE(commands) << error;
  ::testing::internal::CaptureStderr();
  // Standard error is captured while the runner works, so its messages can be read afterwards.
  auto runner = ce::program::ScriptRunner::Start(std::move(*commands), false);
  ASSERT_TRUE(runner);
  while (!runner->Wait(0)) ce::test::RunFor(50);
  // The loop polls Wait(0) and lets the device run between polls until the script ends.
  ce::test::PumpUntilIdle();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // The typed "cd" ends up after the existing "ab", and the edit keeps the focus.
  EXPECT_EQ(TextOf(edit), L"abcd");
  EXPECT_EQ(GetFocus(), edit);
  // LBN_SELCHANGE and CBN_SELCHANGE are both 1, so this count covers the list and the combo. The
  // list's change comes first.
  EXPECT_EQ(Count(LBN_SELCHANGE), 2);  // == CBN_SELCHANGE: one from each
  EXPECT_EQ(g_commands.front(), std::make_pair(kSpinListId, int{LBN_SELCHANGE}));
  // One EN_CHANGE is sent for each typed character.
  EXPECT_EQ(Count(EN_CHANGE), 2);
  EXPECT_EQ(runner->failures(), 0);
  // No such item, not a list, no such control: each a failed command, which
  // ends its script.
  const std::pair<const char*, const char*> failing[] = {
      {"select 1033 none\n", "no item \"none\""},
      {"select 1025 ab\n", "no list box or combo box with id 1025"},
      {"type 4000 x\n", "no control with id 4000"},
  };
  // Each one-command script must record one failure and write its message to standard error.
  for (const auto& [script, message] : failing) {
    ::testing::internal::CaptureStderr();
    // These scripts are known to parse, so the parse result is dereferenced without a check.
    auto failed = ce::program::ScriptRunner::Start(*ce::program::ParseScript(script, &error), false);
    ASSERT_TRUE(failed);
    while (!failed->Wait(0)) ce::test::RunFor(50);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed->failures(), 1) << script;
    EXPECT_NE(said.find(message), std::string::npos) << said;
  }
}

}  // namespace
