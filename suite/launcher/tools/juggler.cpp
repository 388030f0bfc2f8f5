/*
 * Builds a task-switch list of the device's top-level program windows and lets the user switch to
 * or close them. Collect clears the entries and runs EnumWindows through Consider, which hands
 * each window to ConsiderWindow to filter it and append it with an icon; equal titles are then
 * flagged. OnPaint draws the current page off-screen, eight entries plus a ninth "More..." row
 * when more remain. CJugglerDialog turns digits, arrows, Enter, menu commands and Back into
 * selection, paging, switching and closing. m_selection is a row on the current page, and
 * SelectedEntry adds m_page times eight to it.
 */
#include "juggler.h"

#include <iterator>

#include "ce/aygshell.h"
#include "ce/crt.h"
#include "ce/shellapi.h"
#include "common/iss_utility.h"
#include "common/string_helper.h"
#include "common/ui_helpers.h"
#include "tool_host.h"

namespace tessivo {

namespace {

constexpr UINT kJugglerMenuBar = 166;
// After Close App the list is looked at again this often, this many times
// at most, while a closed window is still listed.
constexpr UINT_PTR kLookAgainTimer = 104;
constexpr UINT kLookAgainMs = 250;
// ShowWhatIsLeft runs once at once and then on the timer, and each run decrements first, so there
// are at most 19 timer looks, about 4.75 seconds at 250 ms.
constexpr int kLooksAfterClosing = 20;
// Row format resource, filled with the row's digit and the title; OnPaint uses "%d  %s" when it
// cannot be loaded.
constexpr UINT kStrRow = 40043;
constexpr int kRowHeight = 18;

// Window titles that are not programs the user switches between.
constexpr const wchar_t* kSkippedTitles[] = {L"Tray", L"Tessivo", L"MS_SIPBUTTON", L"Phone"};

struct OwnIcon {
  const wchar_t* title;
  int resource;
};
// The organiser's three windows get the bar's own pictures.
constexpr OwnIcon kOrganiserIcons[] = {{L"Tasks", 31}, {L"Contacts", 30}, {L"Calendar", 28}};

// EnumWindows callback whose context is the CJugglerLogic that Collect passes; returning FALSE
// ends the enumeration.
BOOL CALLBACK Consider(HWND window, LPARAM context) {
  return reinterpret_cast<CJugglerLogic*>(context)->ConsiderWindow(window) ? TRUE : FALSE;
}

bool SameText(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

}  // namespace

// The negative height asks for a character height. If CreateFontIndirectW fails, m_font stays null
// and OnPaint draws in the DC's current font.
CJugglerLogic::CJugglerLogic() : CToolLogic(0) {
  LOGFONTW font{};
  font.lfHeight = -suite::ScaleByDpi(18);
  font.lfWeight = FW_BOLD;
  lstrcpyW(font.lfFaceName, L"Nina");
  m_font = CreateFontIndirectW(&font);
}

CJugglerLogic::~CJugglerLogic() {
  ClearEntries();
  if (m_font != nullptr) DeleteObject(m_font);
}

// The entries own their icons, so each is destroyed here before the entry is reset; this runs
// before every Collect and in the destructor.
void CJugglerLogic::ClearEntries() {
  for (int i = 0; i < m_count; ++i) {
    if (m_entries[i].icon != nullptr) DestroyIcon(m_entries[i].icon);
    m_entries[i] = JugglerEntry{};
  }
  m_count = 0;
}

// Titles A, B, A leave the third entry with firstOfTitle false. With at most 64 entries the
// pairwise scan stays small.
void CJugglerLogic::Collect() {
  ClearEntries();
  EnumWindows(Consider, reinterpret_cast<LPARAM>(this));
  for (int i = 0; i < m_count; ++i) {
    for (int j = 0; j < i; ++j) {
      if (lstrcmpW(m_entries[i].title, m_entries[j].title) == 0) {
        m_entries[i].firstOfTitle = false;
        break;
      }
    }
  }
  // The list may have shrunk under the selection.
  if (SelectedEntry() >= m_count) {
    m_page = 0;
    m_selection = 0;
  }
}

bool CJugglerLogic::ConsiderWindow(HWND window) {
  // A full list stops the enumeration at once.
  if (m_count >= kJugglerMaxEntries) return false;
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  if (!(style & WS_VISIBLE) || (style & WS_CHILD) || (style & WS_POPUP) || (exStyle & WS_EX_TOOLWINDOW)) return true;
  if (GetParent(window) != nullptr) return true;

  WCHAR title[256] = {};
  GetWindowTextW(window, title, static_cast<int>(std::size(title)));
  WCHAR module[MAX_PATH] = {};
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // If the process cannot be opened, module stays empty, so no file icon is set and neither the
  // calculator rule nor the organiser rule applies.
  if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId)) {
    GetModuleFileNameW(reinterpret_cast<HMODULE>(process), module, MAX_PATH);
    CloseHandle(process);
  }
  // Gives a nameless calculator window a title so it is listed and not dropped by the next check.
  if (title[0] == 0 && SameText(module, L"\\Windows\\calc.exe")) lstrcpyW(title, L"Calculator");
  if (title[0] == 0) return true;
  for (const wchar_t* skipped : kSkippedTitles) {
    if (lstrcmpW(title, skipped) == 0) return true;
  }
  ToolHost* host = GetToolHost();
  // ActiveSync is listed only when a host exists and its CWA option is nonzero.
  if (lstrcmpW(title, L"ActiveSync") == 0 && (host == nullptr || host->Options().CWA == 0)) return true;

  JugglerEntry& entry = m_entries[m_count++];
  entry.window = window;
  lstrcpynW(entry.title, title, static_cast<int>(std::size(entry.title)));
  entry.firstOfTitle = true;
  SHFILEINFOW info{};
  // The small icon from the program's file goes to the entry, which owns it from here on.
  if (module[0] != 0 && SHGetFileInfoW(module, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON)) {
    entry.icon = info.hIcon;
  }
  // The organiser's windows take icons from the host's resources, and the file icon is replaced
  // only when loading succeeds.
  if (SameText(module, L"\\Windows\\poutlook.exe") && host != nullptr) {
    for (const OwnIcon& own : kOrganiserIcons) {
      if (lstrcmpW(title, own.title) != 0) continue;
      const int size = suite::ScaleByDpi(16);
      auto icon = static_cast<HICON>(
          LoadImageW(host->Module(), MAKEINTRESOURCEW(own.resource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
      if (icon != nullptr) {
        if (entry.icon != nullptr) DestroyIcon(entry.icon);
        entry.icon = icon;
      }
    }
  }
  // Returns false when this append filled the list, so no later window is considered.
  return m_count < kJugglerMaxEntries;
}

// With 20 entries: page 0 leaves 20 and page 1 leaves 12, so each has 9 rows; page 2 leaves 4, so
// it has 4 rows. Exactly 8 left gives 8 rows and no More row.
int CJugglerLogic::RowsOnPage() const {
  const int left = m_count - m_page * kJugglerRowsPerPage;
  if (left <= 0) return 0;
  return left > kJugglerRowsPerPage ? kJugglerRowsPerPage + 1 : left;
}

void CJugglerLogic::NextPage() {
  // Pages forward only when a More row exists; the selection goes back to the top either way.
  if (RowsOnPage() > kJugglerRowsPerPage) ++m_page;
  m_selection = 0;
}

void CJugglerLogic::SwitchTo(int entry) {
  // Callers keep the More row away from here, because its SelectedEntry is a valid index on the
  // next page.
  if (entry < 0 || entry >= m_count) return;
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(m_entries[entry].window) | 1));
}

// For ordinary windows this brings the window forward, sends a tap to the dialog's parent, then
// sends WM_CLOSE, and sends IDOK if the window survives. For desktop-class windows only the tap is
// sent.
void CJugglerLogic::CloseWindow(HWND window) {
  WCHAR className[128] = {};
  GetClassNameW(window, className, static_cast<int>(std::size(className)));
  // The desktop (here the home screen's window, whose class is the
  // platform's desktop class) and the file explorer are never closed.
  const bool desktop = lstrcmpW(className, L"DesktopExplorerWindow") == 0 || lstrcmpW(className, L"Explore") == 0 ||
                       lstrcmpW(className, DESKTOP_WINDOW_CLASS) == 0;
  HWND dialog = CJugglerDialog::Existing() != nullptr ? CJugglerDialog::Existing()->Window() : nullptr;
  HWND parent = dialog != nullptr ? GetParent(dialog) : nullptr;
  ToolHost* host = GetToolHost();
  const int barWidth = host != nullptr ? host->BarWidth() : 0;
  // The tap lands 20 scaled pixels left of the bar's width at the top edge; with no host it lies
  // at a negative x.
  const LPARAM tap = MAKELPARAM(barWidth - suite::ScaleByDpi(20), 0);
  if (!desktop) {
    SetForegroundWindow(window);
    Sleep(50);
  }
  if (parent != nullptr) {
    SendMessageW(parent, WM_LBUTTONDOWN, MK_LBUTTON, tap);
    SendMessageW(parent, WM_LBUTTONUP, 0, tap);
  }
  if (desktop) return;
  Sleep(50);
  SendMessageW(window, WM_CLOSE, 0, 0);
  if (IsWindow(window)) SendMessageW(window, WM_COMMAND, IDOK, 0);
}

void CJugglerLogic::CloseApp(int entry) {
  if (entry < 0 || entry >= m_count) return;
  const HWND window = m_entries[entry].window;
  WCHAR title[128];
  // The title and window are copied first because Collect rewrites m_entries.
  lstrcpyW(title, m_entries[entry].title);
  Collect();
  bool listed = false;
  for (int i = 0; i < m_count; ++i) listed = listed || m_entries[i].window == window;
  m_closingCount = 0;
  // A window that has already left the list is closed on its own; m_closing still records it for
  // ClosingListed.
  if (!listed) {
    m_closing[m_closingCount++] = window;
    CloseWindow(window);
    return;
  }
  // Collect the windows first: closing changes the list.
  for (int i = 0; i < m_count; ++i) {
    // m_closing has room for kJugglerMaxEntries windows, the most the list can hold, so it cannot
    // overflow.
    if (lstrcmpW(m_entries[i].title, title) == 0) m_closing[m_closingCount++] = m_entries[i].window;
  }
  for (int i = 0; i < m_closingCount; ++i) CloseWindow(m_closing[i]);
}

bool CJugglerLogic::ClosingListed() const {
  for (int i = 0; i < m_closingCount; ++i) {
    for (int j = 0; j < m_count; ++j) {
      if (m_entries[j].window == m_closing[i]) return true;
    }
  }
  return false;
}

// The whole client area is drawn into a memory bitmap and copied in one BitBlt, and the objects
// are restored before deletion.
void CJugglerLogic::OnPaint(HDC dc, HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP surface = CreateCompatibleBitmap(dc, width, height);
  if (memory == nullptr || surface == nullptr) {
    if (surface != nullptr) DeleteObject(surface);
    if (memory != nullptr) DeleteDC(memory);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(memory, surface);
  COLORREF left = RGB(0, 0, 0);
  COLORREF right = RGB(0, 0, 0);
  if (GetToolHost() != nullptr) GetToolHost()->GradientColours(&left, &right);
  suite::IssUtility::GetInstance()->DrawGradient(memory, 0, 0, width, height, left, right);
  // The rows stand under the bar's header with the dialog's caption.
  PaintCaptionHeader(memory, hwnd);
  const int top = ToolHeaderHeight();
  // The rows' text in black or white, whichever stands out more from the
  // gradient's middle: black rows on a dark gradient could not be read.
  const int shade = (GetRValue(left) + GetRValue(right)) * 299 + (GetGValue(left) + GetGValue(right)) * 587 +
                    (GetBValue(left) + GetBValue(right)) * 114;
  const COLORREF text = shade < 2 * 128 * 1000 ? RGB(255, 255, 255) : RGB(0, 0, 0);
  SetBkMode(memory, TRANSPARENT);
  HGDIOBJ oldFont = m_font != nullptr ? SelectObject(memory, m_font) : nullptr;
  WCHAR format[32] = {};
  if (GetToolHost() == nullptr ||
      LoadStringW(GetToolHost()->Module(), kStrRow, format, static_cast<int>(std::size(format))) <= 0) {
    lstrcpyW(format, L"%d  %s");
  }
  // The current page's rows (later pages too, not only the first).
  const int rowHeight = suite::ScaleByDpi(kRowHeight);
  const int rows = RowsOnPage();
  const int iconSize = suite::ScaleByDpi(16);
  for (int row = 0; row < rows; ++row) {
    RECT band = {0, top + row * rowHeight, width, top + (row + 1) * rowHeight};
    const bool selected = row == m_selection;
    if (selected) {
      HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
      FillRect(memory, &band, brush);
      DeleteObject(brush);
    }
    SetTextColor(memory, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    // Row index 8, the ninth row, is the More row and has no entry or icon.
    const bool more = row == kJugglerRowsPerPage;
    const JugglerEntry* entry = more ? nullptr : &m_entries[m_page * kJugglerRowsPerPage + row];
    WCHAR line[200] = {};
    suite::CStringHelper::GetInstance()->Format(line, format, row + 1, more ? L"More..." : entry->title);
    // The right edge leaves room for the icon, which is drawn 18 scaled pixels from the right.
    RECT textRect = {suite::ScaleByDpi(4), band.top, width - iconSize - suite::ScaleByDpi(4), band.bottom};
    DrawTextW(memory, line, -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (entry != nullptr && entry->icon != nullptr) {
      DrawIconEx(memory, width - suite::ScaleByDpi(18), band.top + 1, entry->icon, iconSize, iconSize, 0, nullptr,
                 DI_NORMAL);
    }
  }
  BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  if (oldFont != nullptr) SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(surface);
  DeleteDC(memory);
}

// --- The dialog ---------------------------------------------------------------------------

CJugglerDialog::CJugglerDialog() = default;

INT_PTR CJugglerDialog::Show(HWND parent) {
  m_swallowEnter = true;
  return CDialogWindow::Show(parent);
}

BOOL CJugglerDialog::OnInitDialog(HWND hwnd) {
  SetUpToolWindow(hwnd, {kJugglerMenuBar, true, kToolDialogFlags});
  m_selection = 0;
  m_page = 0;
  Collect();
  return CJugglerLogic::OnInitDialog(hwnd);
}

bool CJugglerDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  *result = TRUE;
  switch (message) {
    case WM_ACTIVATE:
      // Only activation stamps the time, but the list is collected again on both activation and
      // deactivation.
      if (LOWORD(wParam) != WA_INACTIVE) m_activatedAt = GetTickCount();
      Collect();
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case WM_KILLFOCUS:
      m_selection = 0;
      m_page = 0;
      return true;
    case WM_CHAR: {
      // Any character ends the swallowing, so a later Enter acts.
      m_swallowEnter = false;
      const auto ch = static_cast<wchar_t>(wParam);
      // Digits '1' to '9' map to rows 0 to 8, and '9' on the More row pages forward. A digit past
      // the page's rows does nothing, and any other character moves the selection to the top.
      if (ch >= L'1' && ch <= L'9') {
        const int row = ch - L'1';
        if (row < RowsOnPage()) {
          if (row == kJugglerRowsPerPage) {
            NextPage();
          } else {
            m_selection = row;
            SwitchTo(SelectedEntry());
          }
        }
      } else {
        m_selection = 0;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
    case WM_KEYUP: {
      const int rows = RowsOnPage();
      if (wParam == VK_RETURN) {
        if (m_swallowEnter) {
          m_swallowEnter = false;
        } else if (m_selection == kJugglerRowsPerPage) {
          NextPage();
        } else {
          SwitchTo(SelectedEntry());
        }
      } else if (wParam == VK_UP && rows > 0) {
        // Wraps around: with 9 rows, Up from row 0 gives (0+8)%9 = 8, the More row.
        m_selection = (m_selection + rows - 1) % rows;
      } else if (wParam == VK_DOWN && rows > 0) {
        m_selection = (m_selection + 1) % rows;
      } else {
        return false;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kCmdCloseApp) {
        // The More row has no program, so closing and switching ignore it.
        if (m_selection < kJugglerRowsPerPage) {
          CloseApp(SelectedEntry());
          // The budget of looks is reset before the first look.
          m_looksLeft = kLooksAfterClosing;
          ShowWhatIsLeft(hwnd);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
      }
      if (LOWORD(wParam) == kCmdSwitchTo) {
        if (m_selection < kJugglerRowsPerPage) SwitchTo(SelectedEntry());
        return true;
      }
      return false;
    case WM_TIMER:
      if (wParam != kLookAgainTimer) return false;
      ShowWhatIsLeft(hwnd);
      return true;
    case WM_HOTKEY:
      // Back steps to the previous page, and on page 0 it closes the dialog.
      if (!suite::IsBackKeyUp(message, lParam)) return false;
      if (m_page > 0) {
        --m_page;
        m_selection = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        EndDialog(hwnd, 0);
      }
      return true;
    default:
      return false;
  }
}

void CJugglerDialog::ShowWhatIsLeft(HWND hwnd) {
  // The windows closed may have gone already (a program ends as its window
  // closes) or go a little later; the list must not keep them until the
  // dialog is activated again.
  Collect();
  InvalidateRect(hwnd, nullptr, FALSE);
  // Looks again only while a closed window is still listed and looks remain; otherwise the timer
  // is stopped.
  if (ClosingListed() && --m_looksLeft > 0) {
    SetTimer(hwnd, kLookAgainTimer, kLookAgainMs, nullptr);
  } else {
    KillTimer(hwnd, kLookAgainTimer);
    m_looksLeft = 0;
  }
}

}  // namespace tessivo
