// The list box: strings with a number each, one of them selected, shown a
// row each from the top index down; with WS_VSCROLL a scroll bar at the
// right scrolls it. Unless LBS_NOINTEGRALHEIGHT, its height is cut to a
// whole number of rows. Chosen with the pen (tap or drag), the
// arrows, Home/End/PageUp/PageDown and a typed first letter; LBN_SELCHANGE
// tells the parent of a choice the user made (with LBS_NOTIFY), never of one
// a program made. It claims the arrows and characters in dialogs. Focused,
// it frames its selected row; a list of one row (a spin list) shows its
// selection highlighted only while it has the focus, so the focus shows,
// and shows no entry while none is selected.
// The combo box keeps its items in one of these.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "controls/edit_and_lists.h"
#include "controls/scroll_bar.h"
#include "kernel/not_implemented.h"

namespace ce::controls::detail {
namespace {

// Implements a single-selection list box as a window procedure backed by one ListBox object per
// window. ListBoxProc creates that object on WM_CREATE and stores it in window slot 0, and passes
// later messages to ForwardToState<ListBox>. Handle edits three pieces of shared state (the items_
// vector, the selected_ index and the top_ scroll row) in response to LB_ messages and pen or key
// input. User input goes through Choose, the only path that sends LBN_SELCHANGE. Paint draws rows
// from top_ using itemHeight_, and FitHeight uses the same height to trim the window to whole
// rows. A creation style in this mask makes WM_CREATE fail.
constexpr DWORD kListUnsupportedStyles = LBS_MULTIPLESEL | LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE |
                                         LBS_USETABSTOPS | LBS_MULTICOLUMN | LBS_WANTKEYBOARDINPUT | LBS_EXTENDEDSEL |
                                         LBS_NODATA;
// Horizontal gap in pixels between a row's left edge and its text.
constexpr int kTextInset = 2;

// One entry: its shown text and the number set by LB_SETITEMDATA, which is zero until set.
struct Item {
  std::wstring text;
  LPARAM data = 0;
};

// Compares after towlower, character by character, and returns -1, 0 or 1. When one string is a
// prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = std::towlower(a[i]);
    const auto y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any text, and a prefix longer than the text never matches.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

class ListBox {
 public:
  // Takes its row height from the measuring context before any font is set; WM_SETFONT replaces it
  // later.
  explicit ListBox(HWND hwnd) : hwnd_(hwnd) { itemHeight_ = LineHeightOf(measure_.get()); }
  ListBox(const ListBox&) = delete;
  ListBox& operator=(const ListBox&) = delete;

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void FitHeight();

 private:
  LRESULT count() const { return static_cast<LRESULT>(items_.size()); }
  // WPARAM is unsigned, so an index of -1 wraps to a huge value and counts as invalid.
  bool valid(WPARAM index) const { return index < items_.size(); }
  int Border() const { return (StyleOf(hwnd_) & WS_BORDER) ? 1 : 0; }
  bool HasBar() const { return (StyleOf(hwnd_) & WS_VSCROLL) != 0; }
  // Inside the border; the rows and the scroll bar share it.
  RECT Inside() const;
  // Puts the bar in the rightmost VScrollBar::Width() pixels, never starting left of the inside
  // area. It passes top_, the visible rows and the count so the thumb matches the current state,
  // so it must run before the bar is drawn or pressed.
  void LayoutBar();
  // Counts only whole rows and never returns fewer than 1. A client height of 50 with border 1 and
  // rows of 12 gives 48/12 = 4.
  int VisibleRows() const;
  // With 10 items and 4 visible rows this is 6; with fewer items than rows it is 0.
  int MaxTop() const { return std::max(0, static_cast<int>(items_.size()) - VisibleRows()); }
  void Redraw() {
    // FALSE because Paint fills the whole client area itself.
    if (!(StyleOf(hwnd_) & LBS_NOREDRAW)) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void ShowItem(int index);
  int ItemAt(int y) const;
  LRESULT Insert(int index, LPCWSTR text);
  LRESULT Find(WPARAM start, LPCWSTR text, bool exact) const;
  // A choice of the user's: selects, shows and notifies when it changed.
  void Choose(int index);
  void OnKey(int key);
  void Paint();

  HWND hwnd_;
  std::vector<Item> items_;
  // -1 means no selection.
  int selected_ = -1;
  int top_ = 0;
  bool focused_ = false;
  // True while a pen drag over the rows holds the capture.
  bool tracking_ = false;
  // Null makes Paint use the system font; WM_GETFONT returns it as stored.
  HFONT font_ = nullptr;
  MeasureDC measure_;
  int itemHeight_ = 12;
  VScrollBar bar_;
};

RECT ListBox::Inside() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int border = Border();
  return RECT{client.left + border, client.top + border, client.right - border, client.bottom - border};
}

void ListBox::LayoutBar() {
  if (!HasBar()) return;
  const RECT inside = Inside();
  const RECT bar{std::max(inside.left, static_cast<LONG>(inside.right - VScrollBar::Width())), inside.top, inside.right,
                 inside.bottom};
  bar_.Layout(bar, top_, VisibleRows(), static_cast<int>(items_.size()));
}

// Cuts the height to whole rows; a list shorter than one row is left as
// it is.
void ListBox::FitHeight() {
  // Height 53 with border 1 and rows of 12 gives 51/12 = 4 rows, so the window shrinks to 50. The
  // resize brings WM_SIZE back here, where fitted then equals height and nothing more happens.
  if (StyleOf(hwnd_) & LBS_NOINTEGRALHEIGHT) return;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const int height = window.bottom - window.top;
  const int rows = (height - 2 * Border()) / itemHeight_;
  if (rows < 1) return;
  const int fitted = rows * itemHeight_ + 2 * Border();
  if (fitted != height) {
    SetWindowPos(hwnd_, nullptr, 0, 0, window.right - window.left, fitted, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

int ListBox::VisibleRows() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  return std::max(1, static_cast<int>(client.bottom - client.top - 2 * Border()) / itemHeight_);
}

// Scrolls as little as needed: with top_ 0 and 4 rows, index 6 sets top_ to 3. The result is then
// kept within 0..MaxTop.
void ListBox::ShowItem(int index) {
  if (index < 0) return;
  if (index < top_) top_ = index;
  if (index >= top_ + VisibleRows()) top_ = index - VisibleRows() + 1;
  top_ = std::clamp(top_, 0, MaxTop());
}

int ListBox::ItemAt(int y) const {
  // A point above the first row gives row -1, and one below the last item gives an index past the
  // end, so callers must check the range.
  const int row = (y - Border()) >= 0 ? (y - Border()) / itemHeight_ : -1;
  return top_ + row;
}

// Callers keep index within 0..size. A selection at or after the new item moves down with its
// item. top_ is left unchanged.
LRESULT ListBox::Insert(int index, LPCWSTR text) {
  Item item;
  item.text = text ? text : L"";
  items_.insert(items_.begin() + index, std::move(item));
  if (selected_ >= index) ++selected_;
  Redraw();
  return index;
}

LRESULT ListBox::Find(WPARAM start, LPCWSTR text, bool exact) const {
  if (items_.empty() || !text) return LB_ERR;
  const std::wstring wanted = text;
  // From the item after `start` round to `start` itself; -1 or a bad index
  // searches from the first.
  const std::size_t n = items_.size();
  // With 5 items and start 3, the loop tests 4, 0, 1, 2 and then 3, returning the first match.
  const std::size_t first = start < n ? start + 1 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (first + k) % n;
    const bool match = exact ? CompareNoCase(items_[i].text, wanted) == 0 : StartsWithNoCase(items_[i].text, wanted);
    if (match) return static_cast<LRESULT>(i);
  }
  return LB_ERR;
}

void ListBox::Choose(int index) {
  if (items_.empty()) return;
  // Callers may pass an index out of range; Up on item 0 passes -1 and stays on 0. The list still
  // scrolls and repaints when the choice is unchanged.
  index = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
  ShowItem(index);
  Redraw();
  if (index == selected_) return;
  selected_ = index;
  if (StyleOf(hwnd_) & LBS_NOTIFY) Notify(hwnd_, LBN_SELCHANGE);
}

void ListBox::OnKey(int key) {
  // A page is one row less than the visible rows, so one row stays in view. With 5 rows and item 2
  // selected, PageDown chooses 6.
  const int page = std::max(1, VisibleRows() - 1);
  // On an empty list this is -1, and Choose then does nothing.
  const int last = static_cast<int>(items_.size()) - 1;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      Choose(selected_ < 0 ? 0 : selected_ - 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      Choose(selected_ < 0 ? 0 : selected_ + 1);
      break;
    case VK_PRIOR:
      Choose(selected_ < 0 ? 0 : selected_ - page);
      break;
    case VK_NEXT:
      Choose(selected_ < 0 ? 0 : selected_ + page);
      break;
    case VK_HOME:
      Choose(0);
      break;
    case VK_END:
      Choose(last);
      break;
    default:
      break;
  }
}

void ListBox::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd_, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  FillSolid(dc, client, WindowColor());
  const int border = Border();
  if (border) FrameSolid(dc, client, FrameColor());
  RECT inside = Inside();
  if (HasBar()) {
    LayoutBar();
    bar_.Draw(dc, enabled);
    // Rows are clipped to the left of the bar so text never draws over it.
    inside.right = bar_.rect().left;
  }
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : SystemFont());
  SetBkMode(dc, TRANSPARENT);
  // A list with only one visible row is treated as a spin list.
  const bool spin = VisibleRows() == 1;
  // A spin list's one row is its choice: with none chosen it shows none,
  // rather than an entry that looks chosen.
  const int shown = spin && selected_ < 0 ? 0 : static_cast<int>(items_.size());
  int y = inside.top;
  for (int i = top_; i < shown && y < inside.bottom; ++i, y += itemHeight_) {
    RECT row{inside.left, y, inside.right, std::min(static_cast<int>(inside.bottom), y + itemHeight_)};
    // In a spin list the selection is highlighted only while focused; a normal list highlights it
    // always.
    const bool chosen = i == selected_ && (focused_ || !spin);
    if (chosen) FillSolid(dc, row, HighlightColor());
    SetTextColor(dc, !enabled ? GrayTextColor() : chosen ? HighlightTextColor() : TextColor());
    const std::wstring& text = items_[static_cast<std::size_t>(i)].text;
    ExtTextOutW(dc, row.left + kTextInset, y, ETO_CLIPPED, &row, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The focus frame goes over the highlight in the highlight text colour, so it stays visible.
    if (focused_ && i == selected_) FrameSolid(dc, row, chosen ? HighlightTextColor() : TextColor());
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

LRESULT ListBox::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing here is skipped.
      return 1;
    case WM_SIZE:
      FitHeight();
      // After growing, top_ is lowered so no empty rows show below the last item.
      top_ = std::clamp(top_, 0, MaxTop());
      Redraw();
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // lParam is the redraw flag.
      itemHeight_ = measure_.Select(font_);
      FitHeight();
      if (lParam) InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_VSCROLL:
      top_ = ScrolledTo(LOWORD(wParam), HIWORD(wParam), top_, VisibleRows(), MaxTop());
      Redraw();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETFOCUS:
      focused_ = true;
      Redraw();
      if (StyleOf(hwnd_) & LBS_NOTIFY) Notify(hwnd_, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      Redraw();
      if (StyleOf(hwnd_) & LBS_NOTIFY) Notify(hwnd_, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw();
      return 0;
    case WM_GETDLGCODE:
      // Keeps the arrow keys and typed characters from being used by the dialog, so they arrive
      // here.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      OnKey(static_cast<int>(wParam));
      return 0;
    case WM_CHAR: {
      // A letter goes to the next item starting with it.
      const wchar_t c = static_cast<wchar_t>(wParam);
      // Control characters such as tab or backspace are ignored.
      if (c < 0x20) return 0;
      // Searching after the selection makes a repeated letter cycle. With Apple, Avocado and
      // Banana and item 0 selected, 'a' picks 1 and the next 'a' picks 0. With nothing selected,
      // -1 wraps and the search starts at the first item.
      const LRESULT found = Find(static_cast<WPARAM>(selected_), std::wstring(1, c).c_str(), false);
      if (found != LB_ERR) Choose(static_cast<int>(found));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      // Lays out the bar first so the press is tested against its current size and thumb position.
      // The capture is held only while the thumb is dragged.
      LayoutBar();
      if (HasBar() && bar_.Press(hwnd_, POINT{XOf(lParam), YOf(lParam)})) {
        if (bar_.dragging()) SetCapture(hwnd_);
        return 0;
      }
      const int index = ItemAt(YOf(lParam));
      if (index >= 0 && index < count()) Choose(index);
      if (message == WM_LBUTTONDBLCLK && index >= 0 && index < count() && (StyleOf(hwnd_) & LBS_NOTIFY)) {
        Notify(hwnd_, LBN_DBLCLK);
      }
      // Tracking starts even on a press below the last item, so a drag onto the rows still
      // selects.
      tracking_ = true;
      SetCapture(hwnd_);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (bar_.dragging()) {
        bar_.Drag(hwnd_, POINT{XOf(lParam), YOf(lParam)});
        return 0;
      }
      // Dragging beyond an edge moves one row further.
      if (tracking_ && !items_.empty()) Choose(std::clamp(ItemAt(YOf(lParam)), top_ - 1, top_ + VisibleRows()));
      return 0;
    case WM_LBUTTONUP:
      if (bar_.dragging()) {
        bar_.Release(hwnd_);
        if (GetCapture() == hwnd_) ReleaseCapture();
        return 0;
      }
      if (tracking_) {
        tracking_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture ends both kinds of drag, so later moves neither select nor scroll.
      tracking_ = false;
      bar_.Release(hwnd_);
      return 0;
    case LB_ADDSTRING: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      int at = static_cast<int>(items_.size());
      // upper_bound puts a case-insensitive equal after the existing ones: "apple" added to Apple
      // and Banana lands at 1. Without LBS_SORT the item is appended.
      if (StyleOf(hwnd_) & LBS_SORT) {
        const std::wstring key = text ? text : L"";
        at = static_cast<int>(
            std::upper_bound(items_.begin(), items_.end(), key,
                             [](const std::wstring& k, const Item& item) { return CompareNoCase(k, item.text) < 0; }) -
            items_.begin());
      }
      return Insert(at, text);
    }
    case LB_INSERTSTRING: {
      const int index = static_cast<int>(wParam);
      // -1 appends. An index equal to the count is also accepted below.
      if (index == -1) return Insert(static_cast<int>(items_.size()), reinterpret_cast<LPCWSTR>(lParam));
      if (index < 0 || index > count()) return LB_ERR;
      return Insert(index, reinterpret_cast<LPCWSTR>(lParam));
    }
    case LB_DELETESTRING: {
      if (!valid(wParam)) return LB_ERR;
      const int index = static_cast<int>(wParam);
      items_.erase(items_.begin() + index);
      // Deleting the selected item leaves none selected; a selection after it moves up one.
      if (selected_ == index) selected_ = -1;
      if (selected_ > index) --selected_;
      top_ = std::clamp(top_, 0, MaxTop());
      Redraw();
      // Returns the number of items left.
      return count();
    }
    case LB_RESETCONTENT:
      items_.clear();
      selected_ = -1;
      top_ = 0;
      Redraw();
      return LB_OKAY;
    case LB_GETCOUNT:
      return count();
    case LB_GETCURSEL:
      return selected_ < 0 ? LB_ERR : selected_;
    case LB_SETCURSEL: {
      const int index = static_cast<int>(wParam);
      // Clearing the selection still returns LB_ERR.
      if (index == -1) {
        selected_ = -1;
        Redraw();
        return LB_ERR;
      }
      // An invalid index leaves the selection as it was.
      if (!valid(wParam)) return LB_ERR;
      selected_ = index;
      ShowItem(index);
      Redraw();
      return index;
    }
    case LB_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      // The caller's buffer must hold the length plus a terminator; LB_GETTEXTLEN gives the
      // length.
      if (!valid(wParam) || !out) return LB_ERR;
      const std::wstring& text = items_[wParam].text;
      text.copy(out, text.size());
      out[text.size()] = L'\0';
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      return valid(wParam) ? static_cast<LRESULT>(items_[wParam].text.size()) : LB_ERR;
    case LB_FINDSTRING:
      return Find(wParam, reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT:
      return Find(wParam, reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
      // A prefix search starting after wParam. On a miss the selection is unchanged, and no
      // notification is sent either way.
      const LRESULT found = Find(wParam, reinterpret_cast<LPCWSTR>(lParam), false);
      if (found != LB_ERR) {
        selected_ = static_cast<int>(found);
        ShowItem(selected_);
        Redraw();
      }
      return found;
    }
    case LB_GETITEMDATA:
      return valid(wParam) ? items_[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wParam)) return LB_ERR;
      items_[wParam].data = lParam;
      return LB_OKAY;
    case LB_GETTOPINDEX:
      return top_;
    case LB_SETTOPINDEX:
      // The index must name an item and is capped at MaxTop: with 10 items and 4 rows, asking for
      // 8 gives 6.
      if (!valid(wParam)) return LB_ERR;
      top_ = std::min(static_cast<int>(wParam), MaxTop());
      Redraw();
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return itemHeight_;
    default:
      // Other messages from LB_ADDSTRING up to 0x01B3 are reported and answered with LB_ERR;
      // anything else gets default handling.
      if (message >= LB_ADDSTRING && message <= 0x01B3) {
        ce::kernel::NotImplemented("list box message");
        return LB_ERR;
      }
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning -1 makes creation fail. Otherwise the state is stored in slot 0 and the created
  // height is trimmed right away.
  if (message == WM_CREATE) {
    if (StyleOf(hwnd) & kListUnsupportedStyles) {
      ce::kernel::NotImplemented("list box style");
      return -1;
    }
    auto* list = new ListBox(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(list));
    list->FitHeight();
    return 0;
  }
  return ForwardToState<ListBox>(hwnd, message, wParam, lParam);
}

}  // namespace ce::controls::detail
