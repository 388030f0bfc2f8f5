// The shell's title bar: a strip across the top of the screen with the
// foreground window's title and the clock, on a Pocket PC and, as the
// phone's own title bar, on a Smartphone (without the done button there).
// Each program has a screen of its own (the headless memory screen, or its
// own desktop window), so each program's platform makes the bar that shows
// on it: a window of the program's input thread (its window thread), made
// with its first top-level window there and painted by that thread's
// message loop, so that nothing draws on the screen behind the program's
// back (not while it ends, either). It stays in front of the program's
// windows and is never activated (WS_EX_NOACTIVATE), so the window layer
// keeps the program's drawing off it and its own drawing off the windows in
// front of it (windows placed on the bar, popups); it hides while the
// foreground window asked for the whole screen (SHFullScreen(
// SHFS_HIDETASKBAR): the game) and while a program draws the whole screen
// through the game display, so the clock's minute never paints over it.
#include <algorithm>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>

#include "ce/aygshell.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winnls.h"
#include "ce/winuser.h"
#include "gdi/screen.h"
#include "kernel/device.h"
#include "menus/draw.h"
#include "menus/menus.h"
#include "user/input.h"
#include "user/observe.h"

namespace {

constexpr wchar_t kClassName[] = L"ShellTitleBar";
constexpr UINT_PTR kClockTimer = 1;
constexpr UINT kMsgRefresh = WM_USER + 1;  // the title or the foreground changed
constexpr COLORREF kTitleText = 0x00FFFFFF;

std::mutex g_titleLock;
HWND g_bar = nullptr;
bool g_making = false;
ce::menus::TitleBarView g_titleView;
// The done button is held down by the pen (it went down on it).
bool g_donePressed = false;

// Hours and minutes on the 24-hour clock: short enough for the corner.
std::wstring ClockText() {
  wchar_t text[32] = {};
  constexpr DWORD kFlags = TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, kFlags, nullptr, nullptr, text, 32) <= 0) return L"";
  return text;
}

// The clock changes at the next whole minute of the local time.
UINT MillisecondsToNextMinute() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return static_cast<UINT>((60 - now.wSecond) * 1000 - now.wMilliseconds);
}

// Where the title and the clock go. The part between them is where
// programs place indicator windows on the bar, and where they sample its
// colour (184, 7 at 96 DPI): nothing is drawn there.
RECT TitleArea(int width, int height) {
  return RECT{ce::menus::Scaled(6), 0, std::max(ce::menus::Scaled(6), width - ce::menus::Scaled(96)), height};
}
RECT ClockArea(int width, int height) {
  return RECT{width - ce::menus::Scaled(44), 0, width - ce::menus::Scaled(4), height};
}
// The done button, at the bar's right end, within the clock's place.
RECT DoneArea(int width, int height) {
  return RECT{width - ce::menus::Scaled(36), ce::menus::Scaled(3), width - ce::menus::Scaled(4),
              height - ce::menus::Scaled(3)};
}

// The bar's height: 26 pixels at 96 DPI on a Pocket PC; on a Smartphone the
// band its programs leave free at the top for the phone's title bar, by the
// width of the screen (none on a screen of another width).
int ShellBarHeight() {
  if (!ce::menus::IsSmartphone()) return ce::menus::Scaled(26);
  switch (GetSystemMetrics(SM_CXSCREEN)) {
    case 176:
      return 20;
    case 240:
      return 27;
    case 352:
      return 40;
    case 480:
      return 54;
    default:
      return 0;
  }
}

bool DoneHit(HWND hwnd, LPARAM lParam) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT area = DoneArea(client.right, client.bottom);
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// The done button: "ok" (or "x" for SHDB_SHOWCANCEL) in a frame, drawn
// inverted while the pen holds it.
void PaintDone(HDC dc, const RECT& area, bool cancel, bool pressed) {
  if (pressed) {
    ce::menus::Fill(dc, area, kTitleText);
  } else {
    ce::menus::Frame(dc, area, kTitleText);
  }
  SetTextColor(dc, pressed ? ce::menus::kBarFace : kTitleText);
  RECT text = area;
  DrawTextW(dc, cancel ? L"x" : L"ok", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  std::wstring title;
  const std::wstring clock = ClockText();
  bool done = false;
  bool cancel = false;
  bool pressed = false;
  {
    std::lock_guard guard(g_titleLock);
    title = g_titleView.title;
    done = g_titleView.done;
    cancel = g_titleView.doneCancels;
    pressed = g_donePressed;
    g_titleView.clock = done ? std::wstring() : clock;
    ++g_titleView.paints;
  }
  HBRUSH face = CreateSolidBrush(ce::menus::kBarFace);
  FillRect(dc, &client, face);
  DeleteObject(face);
  LOGFONTW font{};
  font.lfHeight = -ce::menus::Scaled(13);
  font.lfWeight = FW_BOLD;
  std::wcscpy(font.lfFaceName, L"Tahoma");
  HFONT made = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, made ? made : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTitleText);
  RECT titleArea = TitleArea(client.right, client.bottom);
  DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &titleArea,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (done) {
    PaintDone(dc, DoneArea(client.right, client.bottom), cancel, pressed);
  } else {
    RECT clockArea = ClockArea(client.right, client.bottom);
    DrawTextW(dc, clock.c_str(), static_cast<int>(clock.size()), &clockArea,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  if (made) DeleteObject(made);
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK TitleBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wParam == kClockTimer) {
        SetTimer(hwnd, kClockTimer, MillisecondsToNextMinute(), nullptr);
        // A hidden bar is painted when it shows again, with the clock then.
        if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case kMsgRefresh:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      bool done = false;
      {
        std::lock_guard guard(g_titleLock);
        done = g_titleView.done;
      }
      if (done && DoneHit(hwnd, lParam)) {
        {
          std::lock_guard guard(g_titleLock);
          g_donePressed = true;
        }
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      bool pressed = false;
      HWND target = nullptr;
      {
        std::lock_guard guard(g_titleLock);
        pressed = g_donePressed;
        g_donePressed = false;
        target = g_titleView.done ? g_titleView.doneWindow : nullptr;
      }
      if (!pressed) return 0;
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      // Pressed where it was let go: the window gets the button's command,
      // after this tap has been handled.
      if (target && DoneHit(hwnd, lParam)) ce::menus::PostDoneButton(target);
      return 0;
    }
    case WM_CLOSE:  // the shell's bar stays
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

namespace ce::menus {

void EnsureTitleBar() {
  HWND existing = nullptr;
  {
    std::lock_guard guard(g_titleLock);
    if (g_making) return;
    existing = g_bar;
  }
  if (existing && IsWindow(existing)) return;
  if (!ce::user::IsInputThread() || ce::device::SettingOr("title_bar", "on") == "off") return;
  const int height = ShellBarHeight();
  if (height <= 0) return;
  {
    std::lock_guard guard(g_titleLock);
    if (g_making || g_bar != existing) return;
    g_making = true;  // its own window must not make another
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = TitleBarProc;
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // already registered for an earlier bar: fine
  // Shown once it is known: the foreground window decides.
  HWND bar = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), height, nullptr, nullptr, nullptr, nullptr);
  if (bar) SetTimer(bar, kClockTimer, MillisecondsToNextMinute(), nullptr);
  {
    std::lock_guard guard(g_titleLock);
    g_bar = bar;
    g_making = false;
  }
  ForegroundChanged();
}

void ForegroundChanged() {
  HWND bar = nullptr;
  {
    std::lock_guard guard(g_titleLock);
    bar = g_bar;
  }
  if (!bar) return;
  const ce::user::ForegroundView front = ce::user::Foreground();
  // A phone's bar has no done button: the phone's soft keys do that.
  const std::optional<DWORD> done =
      front.hwnd && !ce::menus::IsSmartphone() ? DoneButtonState(front.hwnd) : std::nullopt;
  const bool covered = front.fullScreen || ce::gdi::GameDisplayShown();
  bool changed = false;
  {
    std::lock_guard guard(g_titleLock);
    const bool cancels = done && *done == SHDB_SHOWCANCEL;
    changed = g_titleView.title != front.title || g_titleView.done != done.has_value() ||
              g_titleView.doneCancels != cancels || (done && g_titleView.doneWindow != front.hwnd);
    g_titleView.title = front.title;
    g_titleView.shown = !covered;
    g_titleView.done = done.has_value();
    g_titleView.doneCancels = cancels;
    g_titleView.doneWindow = done ? front.hwnd : nullptr;
    if (!done) g_donePressed = false;
  }
  // Shown or hidden here, on the caller's thread, so that a program taking
  // the whole screen never finds the bar drawn over its first frame.
  if ((IsWindowVisible(bar) != FALSE) != !covered) ShowWindow(bar, covered ? SW_HIDE : SW_SHOWNA);
  if (changed) PostMessageW(bar, kMsgRefresh, 0, 0);
}

std::optional<TitleBarView> TitleBarNow() {
  std::lock_guard guard(g_titleLock);
  if (!g_bar) return std::nullopt;
  TitleBarView view = g_titleView;
  view.hwnd = g_bar;
  return view;
}

}  // namespace ce::menus
