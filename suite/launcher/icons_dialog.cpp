#include "icons_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bar_settings.h"
#include "ce/crt.h"
#include "common/registry_at_close.h"
#include "common/ui_helpers.h"
#include "launcher_state.h"
#include "obj_bar.h"
#include "obj_icons.h"
#include "program_list.h"

namespace tessivo {
namespace {

constexpr int kAreaControl = 1042;
constexpr int kProgramList = 1000;
constexpr int kNameText = 1007;
constexpr int kPathText = 1008;

// However long the slot's details grow, the program list keeps this many
// rows (or its whole height, when the template makes it smaller).
constexpr int kListRowsKept = 3;

bool SlotSelected() { return State().tappedIndex >= 0 && State().tappedIndex < kIconItemCount; }

// A child's window rectangle in its dialog's client coordinates.
RECT ChildFrame(HWND dialog, int id) {
  RECT frame = {};
  HWND child = GetDlgItem(dialog, id);
  if (child == nullptr || !GetWindowRect(child, &frame)) return RECT{};
  POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
  ScreenToClient(dialog, &corners[0]);
  ScreenToClient(dialog, &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The height `text` takes in the control `label` when it wraps at the
// control's width, the way the control draws it.
int WrappedHeight(HWND label, const std::wstring& text, int width) {
  HDC dc = GetDC(label);
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT bounds = {0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &bounds, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return bounds.bottom;
}

}  // namespace

BOOL CIconsDialog::OnInitDialog(HWND hwnd) {
  SetUpToolWindow(hwnd, suite::DialogSetup{162, true, kToolDialogFlags});
  // A new window each opening: its area is subclassed afresh (the dialog
  // object outlives the window, and WM_DESTROY does not reach it).
  m_area = GetDlgItem(hwnd, kAreaControl);
  m_previousProc = nullptr;
  m_areaHasFocus = false;
  // The area shows the bar's icons at the bar's own size: it spans the
  // dialog, whatever the template's dialog units come to at this DPI.
  RECT client;
  RECT area;
  if (m_area != nullptr && GetClientRect(hwnd, &client) && GetWindowRect(m_area, &area)) {
    POINT top = {area.left, area.top};
    ScreenToClient(hwnd, &top);
    SetWindowPos(m_area, nullptr, 0, top.y, client.right, area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_detailsFrame = ChildFrame(hwnd, kPathText);
  m_listFrame = ChildFrame(hwnd, kProgramList);
  PostMessageW(hwnd, kFinishOpening, 0, 0);
  return TRUE;
}

void CIconsDialog::FinishOpening(HWND hwnd) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  LoadTexts();
  // The bar rebuilds the program list and reloads its items.
  if (HWND bar = Bar().Window()) {
    SendMessageW(bar, WM_InitExeLists, 0, 0);
  } else {
    Bar().RebuildProgramList();
  }
  Icons().ResetSelection();
  State().tappedIndex = 0;
  if (m_area != nullptr && m_previousProc == nullptr) {
    m_previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_area, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AreaProc)));
  }
  const CProgramList& list = ProgramList();
  SendDlgItemMessageW(hwnd, kProgramList, LB_RESETCONTENT, 0, 0);
  m_entries = 0;
  for (int i = 0; i < list.Count(); ++i) {
    SendDlgItemMessageW(hwnd, kProgramList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.Entry(i).name.c_str()));
    ++m_entries;
  }
  ShowSlotProgram(hwnd);
  SetFocus(GetDlgItem(hwnd, kProgramList));
  if (m_area != nullptr) InvalidateRect(m_area, nullptr, TRUE);
  SetCursor(previous);
}

void CIconsDialog::ShowSlotProgram(HWND hwnd) {
  if (!SlotSelected()) return;
  const std::wstring& name = BarSettings().Item(State().tappedIndex).Name();
  const LRESULT index = SendDlgItemMessageW(hwnd, kProgramList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(name.c_str()));
  SendDlgItemMessageW(hwnd, kProgramList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

BOOL CIconsDialog::ChooseProgram(HWND hwnd, LPCWSTR name) {
  if (!SlotSelected() || name == nullptr) return FALSE;
  CIconItem& slot = BarSettings().Item(State().tappedIndex);
  if (_wcsicmp(slot.Name().c_str(), name) == 0) return FALSE;
  CProgramList& list = ProgramList();
  const int entry = list.FindByName(name);
  if (entry < 0) return FALSE;
  if (list.Entry(entry).name == list.CustomLinkText()) {
    CCustomLinkDialog* link = CCustomLinkDialog::Instance();
    link->Show(hwnd);
    // Whatever the link dialog ended with, the slot takes what it holds.
    slot.Set(link->path, link->parameters, list.CustomLinkText().c_str(), nullptr, 0);
    slot.AdoptIcon(list.FindIcon(link->path, link->parameters));
  } else {
    slot.SetFromEntry(entry);
  }
  if (m_area != nullptr) InvalidateRect(m_area, nullptr, TRUE);
  return TRUE;
}

void CIconsDialog::PaintArea(HWND area) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(area, &ps);
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(area, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Icons().Draw(dc, 0, 0, BarSettings().date != 0, TRUE, 1, TRUE, TRUE);
  if (m_areaHasFocus) {
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left + 1, client.top + 1, client.right, client.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  EndPaint(area, &ps);
  HWND dialog = GetParent(area);
  WCHAR name[MAX_PATH] = {};
  if (SlotSelected()) {
    const CIconItem& item = BarSettings().Item(State().tappedIndex);
    wcsncpy(name, item.Name().c_str(), MAX_PATH - 1);
    PlaceDetails(dialog, item.Path(), item.Parameters());
  } else {
    LoadStringW(Module(), 121, name, MAX_PATH);
    PlaceDetails(dialog, std::wstring(), std::wstring());
  }
  SetDlgItemTextW(dialog, kNameText, name);
}

// Shows the slot's path, and its parameters on a line of their own. A path
// that wraps takes more lines than the template allows for: the details then
// grow downwards and the program list gives up that room at its top, so the
// parameters never slip under the list. The list keeps a few rows; a path
// too long even for that loses its first folders to an ellipsis instead.
void CIconsDialog::PlaceDetails(HWND dialog, const std::wstring& path, const std::wstring& parameters) {
  auto compose = [&parameters](const std::wstring& shownPath) {
    return parameters.empty() ? shownPath : shownPath + L"\r\n" + parameters;
  };
  std::wstring details = compose(path);
  HWND label = GetDlgItem(dialog, kPathText);
  HWND list = GetDlgItem(dialog, kProgramList);
  const int width = m_detailsFrame.right - m_detailsFrame.left;
  const int least = m_detailsFrame.bottom - m_detailsFrame.top;
  const int listHeight = m_listFrame.bottom - m_listFrame.top;
  if (label != nullptr && list != nullptr && width > 0 && least > 0 && listHeight > 0) {
    const int gap = std::max(0, static_cast<int>(m_listFrame.top - m_detailsFrame.bottom));
    const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    // The kept rows and the list's one-pixel border above and below them.
    const int keptList = std::min(listHeight, kListRowsKept * std::max(row, 1) + 2);
    const int most = std::max(least, static_cast<int>(m_listFrame.bottom - keptList - gap - m_detailsFrame.top));
    int height = WrappedHeight(label, details, width);
    for (std::size_t cut = 1; height > most && cut < path.size(); ++cut) {
      // Whole folders go first: the cut lands on a separator while one lies
      // ahead, and only a file name too long on its own loses characters.
      if (path[cut] != L'\\' && path.find(L'\\', cut) != std::wstring::npos) continue;
      details = compose(L"\u2026" + path.substr(cut));
      height = WrappedHeight(label, details, width);
    }
    height = std::clamp(height, least, most);
    const int listTop = m_detailsFrame.top + height + gap;
    const RECT shown = ChildFrame(dialog, kPathText);
    if (shown.bottom - shown.top != height) {
      SetWindowPos(label, nullptr, m_detailsFrame.left, m_detailsFrame.top, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(list, nullptr, m_listFrame.left, listTop, m_listFrame.right - m_listFrame.left,
                   m_listFrame.bottom - listTop, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  SetDlgItemTextW(dialog, kPathText, details.c_str());
}

LRESULT CALLBACK CIconsDialog::AreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
  CIconsDialog* self = Existing();
  if (self == nullptr) return DefWindowProcW(area, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      self->PaintArea(area);
      return 0;
    case WM_SETFOCUS:
      self->m_areaHasFocus = true;
      InvalidateRect(area, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      // A tap picks the slot under the pen.
      const int code =
          Icons().ButtonClick(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), FALSE);
      if (code >= 0 && code < kIconItemCount) {
        State().tappedIndex = code;
        self->ShowSlotProgram(GetParent(area));
      }
      SetFocus(area);
      InvalidateRect(area, nullptr, TRUE);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_RIGHT) {
        const BOOL moved = wParam == VK_LEFT ? Icons().SelectPrevColumn() : Icons().SelectNextColumn();
        if (moved) {
          self->ShowSlotProgram(GetParent(area));
          InvalidateRect(area, nullptr, TRUE);
        }
        return 0;
      }
      if (wParam == VK_UP || wParam == VK_DOWN) {
        self->m_areaHasFocus = false;
        SetFocus(GetDlgItem(GetParent(area), kProgramList));
        InvalidateRect(area, nullptr, TRUE);
        return 0;
      }
      break;
    default:
      break;
  }
  return self->m_previousProc != nullptr ? CallWindowProcW(self->m_previousProc, area, message, wParam, lParam)
                                         : DefWindowProcW(area, message, wParam, lParam);
}

bool CIconsDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  if (message == kFinishOpening) {
    FinishOpening(hwnd);
    *result = TRUE;
    return true;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == kProgramList && HIWORD(wParam) == LBN_SELCHANGE) {
    const LRESULT index = SendDlgItemMessageW(hwnd, kProgramList, LB_GETCURSEL, 0, 0);
    const LRESULT length = SendDlgItemMessageW(hwnd, kProgramList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (index >= 0 && length >= 0 && length < MAX_PATH) {
      WCHAR name[MAX_PATH] = {};
      SendDlgItemMessageW(hwnd, kProgramList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
      ChooseProgram(hwnd, name);
    }
    *result = TRUE;
    return true;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    Cancel(hwnd);
    *result = TRUE;
    return true;
  }
  return CDialogWindow::WindowMessage(hwnd, message, wParam, lParam, result);
}

void CIconsDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    Cancel(hwnd);
    return;
  }
  CBarSettings& settings = BarSettings();
  LineRules::Finish(settings);
  LONG status = ERROR_SUCCESS;
  if (!settings.SaveIcons(&status)) {
    // Nothing of it was kept: the slots go back to what the bar reads at
    // its start, the stored ones (a new device's set while none is stored).
    Bar().LoadBar(Bar().Window());
  }
  suite::TellSettingsSave(hwnd, nullptr, status);
  EndDialog(hwnd, 0);
}

}  // namespace tessivo
