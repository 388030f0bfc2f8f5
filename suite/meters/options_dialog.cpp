/*
 * Runs the meters' options dialog. It has four child pages made from templates 301 to 304, each
 * filled from the shared CMeterSettings when it is created. Each control change is written
 * straight back into those settings, and the row or the title-bar meters are redrawn at once. Show
 * snapshots the changed settings (Remember) only on a fresh opening; PutBack and KeepStored copy
 * that snapshot back, and KeepStored then reloads what ReloadOptions reads. Page messages reach
 * the single instance through the static PageProc, which learns its page number from the creation
 * value kept in DWLP_USER. The menu's commands switch pages or run Done, which saves and falls
 * back to the stored values when saving fails.
 */
#include "options_dialog.h"

#include <algorithm>
#include <cstdio>

#include "ce/aygshell.h"
#include "ce/commctrl.h"
#include "common/registry_at_close.h"
#include "obj_banks.h"
#include "obj_battery.h"
#include "obj_network.h"
#include "title_bar_meters.h"

namespace pelmora {
namespace {

// Dialog templates of the four pages in the order General, Customize, Speech, title bar; the index
// into this array is the page number used everywhere else (m_pages, kFirstControl, DWLP_USER).
constexpr UINT kPageTemplates[4] = {301, 302, 303, 304};
// The control that takes the focus on each page.
constexpr int kFirstControl[4] = {1021, 1025, 501, 1013};
// Each one-line list's up-down carries the list's id plus 100.
constexpr int kSpinOffset = 100;

// Appends a row; the lists' rows are chosen by index, so the order of AddText calls sets each
// row's index.
void AddText(HWND page, int id, const wchar_t* text) {
  SendDlgItemMessageW(page, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Sixteen characters hold any int in decimal with its sign and terminator.
void AddNumber(HWND page, int id, int n) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", n);
  AddText(page, id, text);
}

// Selects entry `value` when it is below `limit`; otherwise no selection.
void Select(HWND page, int id, DWORD value, DWORD limit) {
  // LB_SETCURSEL with -1 clears the selection, so a stored value beyond the list (vblv 51 against
  // 51 rows) shows as nothing chosen rather than a wrong row.
  SendDlgItemMessageW(page, id, LB_SETCURSEL, value < limit ? static_cast<WPARAM>(value) : static_cast<WPARAM>(-1), 0);
}

// Any non-zero value checks the box.
void Check(HWND page, int id, DWORD on) {
  SendDlgItemMessageW(page, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Makes the list the buddy of the up-down at listId + 100 (1121 for list 1021), so its arrows step
// the list's selection.
void Spin(HWND page, int listId) {
  SendDlgItemMessageW(page, listId + kSpinOffset, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, listId)), 0);
}

// Bit 0 of the button's state: 1 when checked.
BOOL IsChecked(HWND hwnd, int id) { return static_cast<BOOL>(SendDlgItemMessageW(hwnd, id, BM_GETSTATE, 0, 0) & 1); }

// Returns the chosen row, or 0xFFFFFFFF when none is chosen; every caller compares it against an
// upper limit, so no selection fails those checks and leaves the setting unchanged.
DWORD Selection(HWND page, int id) {
  const LRESULT at = SendDlgItemMessageW(page, id, LB_GETCURSEL, 0, 0);
  return at == LB_ERR ? 0xFFFFFFFFu : static_cast<DWORD>(at);
}

}  // namespace

// Whole megabytes, then the tenth truncated, not rounded: 2560 KB gives 2 and 512 * 10 / 1024 = 5,
// "2.5 MB"; 1025000 KB gives 1000 and 1000 * 10 / 1024 = 9, "1000.9 MB".
void CardSizeText(std::uint32_t totalKb, wchar_t* out, int outChars) {
  // Tenths of a megabyte from the remainder (kilobytes out of 1024).
  std::swprintf(out, static_cast<std::size_t>(outChars), L"%u.%u MB", totalKb / 1024, totalKb % 1024 * 10 / 1024);
}

// Only a fresh opening loads the strings, takes the starting page and snapshots the settings; a
// call while open keeps the first snapshot, so PutBack still returns to the values before any
// change.
INT_PTR COptionsDialog::Show(HWND parent, int page) {
  if (Window() == nullptr) {
    LoadStrings();
    m_firstPage = page;
    Remember();
  }
  return CDialogWindow::Show(parent);
}

// String 10 becomes the window title in OnInitDialog, string 19 the first row of the repeat list;
// both buffers hold the 40 characters passed.
void COptionsDialog::LoadStrings() {
  LoadStringW(DialogModule(), 10, m_title, 40);
  LoadStringW(DialogModule(), 19, m_noRepeat, 40);
}

// The empty braces leave d and pictures zeroed for the loops below; aggregate initialisation
// assigns by position, so this order must follow the fields of Values.
void COptionsDialog::Remember() {
  const CMeterSettings& s = CMeterSettings::Get();
  m_saved = Values{s.bs,   s.ur,   s.pim,   {},   s.disableNetMon, s.vbl, s.vbc, s.vml, s.vsl,
                   s.vblv, s.vmlv, s.vfreq, s.bt, s.tbb,           s.mtb, s.tbm, {}};
  for (int i = 0; i < kBankCount; ++i) m_saved.d[i] = s.d[i];
  for (int i = 0; i < kCardSlots; ++i) m_saved.pictures[i] = s.sci[i].picture;
}

// Used by IDCANCEL and WM_CLOSE: the settings return to the snapshot and the row and title-bar
// meters are redrawn to match.
void COptionsDialog::PutBack() {
  RestoreOpening();
  ShowSettings();
}

// The snapshot goes back first, so a setting ReloadOptions does not read keeps its opening value
// instead of the failed change; the reloaded values are then shown.
void COptionsDialog::KeepStored() {
  RestoreOpening();
  CMeterSettings::Get().ReloadOptions();
  ShowSettings();
}

// Copies every field Remember took; a setting added to Values needs a line here and in Remember,
// or putting back would leave it changed.
void COptionsDialog::RestoreOpening() {
  CMeterSettings& s = CMeterSettings::Get();
  s.bs = m_saved.bs;
  s.ur = m_saved.ur;
  s.pim = m_saved.pim;
  for (int i = 0; i < kBankCount; ++i) s.d[i] = m_saved.d[i];
  s.disableNetMon = m_saved.disableNetMon;
  s.vbl = m_saved.vbl;
  s.vbc = m_saved.vbc;
  s.vml = m_saved.vml;
  s.vsl = m_saved.vsl;
  s.vblv = m_saved.vblv;
  s.vmlv = m_saved.vmlv;
  s.vfreq = m_saved.vfreq;
  s.bt = m_saved.bt;
  s.tbb = m_saved.tbb;
  s.mtb = m_saved.mtb;
  s.tbm = m_saved.tbm;
  for (int i = 0; i < kCardSlots; ++i) s.sci[i].picture = m_saved.pictures[i];
}

void COptionsDialog::ShowSettings() {
  ApplyLayout();
  CTitleBarMeters::Get().ApplySettings();
}

// Relayout follows changes of the bank types and size (d, bs); RequestRedraw then repaints the
// row.
void COptionsDialog::ApplyLayout() {
  Banks().Relayout();
  RequestRedraw();
}

// Each page is created with its index as creation value; its WM_INITDIALOG fills its controls, so
// every page holds the settings before any is shown.
BOOL COptionsDialog::OnInitDialog(HWND hwnd) {
  suite::SetUpDialog(hwnd, DialogModule(), {204});
  SetWindowTextW(hwnd, m_title);
  // The card pictures sit side by side in one strip, which PaintCard cuts into 12 columns.
  m_cardPicture.Load(DialogModule(), L"PM_StgCard_0.bmp", 105, 197);
  for (int i = 0; i < 4; ++i)
    m_pages[i] = suite::CreateDialogPage(DialogModule(), kPageTemplates[i], hwnd, PageProc, i);
  // Stays null when the Customize page could not be made.
  m_netCheck = m_pages[1] != nullptr ? GetDlgItem(m_pages[1], 1020) : nullptr;
  // A starting page outside 0 to 3 falls back to General.
  const int first = m_firstPage >= 0 && m_firstPage < 4 ? m_firstPage : 0;
  SetForegroundWindow(hwnd);
  // The focus goes to the first control of the page shown (never to a
  // control of a hidden page).
  ShowPage(first);
  return TRUE;
}

// Hides every other page, then records the index before the null check, so ShownPage reports the
// request even when that page could not be made; the page's first control from kFirstControl takes
// the focus.
void COptionsDialog::ShowPage(int index) {
  for (int i = 0; i < 4; ++i) {
    if (m_pages[i] != nullptr && i != index) ShowWindow(m_pages[i], SW_HIDE);
  }
  m_shown = index;
  if (m_pages[index] == nullptr) return;
  ShowWindow(m_pages[index], SW_SHOW);
  SetFocus(GetDlgItem(m_pages[index], kFirstControl[index]));
}

// Lists only slots with a size and a picture other than 255, keeping each row's slot in
// m_cardSlots: with cards in slots 2 and 5, row 0 maps to slot 2 and row 1 to slot 5.
void COptionsDialog::FillCards(HWND page) {
  const CMeterSettings& s = CMeterSettings::Get();
  SendDlgItemMessageW(page, 1024, LB_RESETCONTENT, 0, 0);
  m_cardCount = 0;
  for (int i = 0; i < kCardSlots; ++i) {
    if (s.sci[i].totalKb == 0 || s.sci[i].picture == 255) continue;
    wchar_t text[32];
    CardSizeText(s.sci[i].totalKb, text, 32);
    AddText(page, 1024, text);
    m_cardSlots[m_cardCount++] = i;
  }
  // With no card the list gets one row (string 11) while m_cardCount stays 0, which keeps Next and
  // PaintCard from touching any slot.
  if (m_cardCount == 0) {
    wchar_t none[40] = {};
    LoadStringW(DialogModule(), 11, none, 40);
    AddText(page, 1024, none);
  }
  // A remembered row past the new list falls back to the first.
  if (m_card >= m_cardCount) m_card = 0;
  SendDlgItemMessageW(page, 1024, LB_SETCURSEL, static_cast<WPARAM>(m_card), 0);
}

void COptionsDialog::FillPage(int index, HWND page) {
  const CMeterSettings& s = CMeterSettings::Get();
  wchar_t text[40];
  switch (index) {
    case 0:
      // Strings 40 to 42 give the three sizes; bs indexes them, so only 0 to 2 select a row.
      for (int id = 40; id <= 42; ++id) {
        text[0] = L'\0';
        LoadStringW(DialogModule(), static_cast<UINT>(id), text, 40);
        AddText(page, 1021, text);
      }
      Select(page, 1021, s.bs, 3);
      // Rows follow kUpdateSeconds, so ur is an index: 3 means 30 seconds, and the limit 7 is the
      // array's length.
      for (int seconds : kUpdateSeconds) AddNumber(page, 1022, seconds);
      Select(page, 1022, s.ur, 7);
      Check(page, 1010, s.pim);
      FillCards(page);
      for (int id : {1021, 1022, 1024}) Spin(page, id);
      break;
    case 1:
      // Bank b's list is control 1025 + b with six type names from strings 11 to 16; d[b] is the
      // row, so d[2] = 5 selects the sixth name in list 1027.
      for (int bank = 0; bank < kBankCount; ++bank) {
        const int id = 1025 + bank;
        for (int name = 11; name <= 16; ++name) {
          text[0] = L'\0';
          LoadStringW(DialogModule(), static_cast<UINT>(name), text, 40);
          AddText(page, id, text);
        }
        Select(page, id, s.d[bank], 6);
        Spin(page, id);
      }
      Check(page, 1020, s.disableNetMon);
      break;
    case 2:
      Check(page, 501, s.vbl);
      Check(page, 502, s.vbc);
      Check(page, 503, s.vml);
      Check(page, 504, s.vsl);
      // Rows 0 to 50 hold their own numbers, so the row index equals the percentage kept in vblv
      // and vmlv.
      for (int n = 0; n <= 50; ++n) {
        AddNumber(page, 1024, n);
        AddNumber(page, 1025, n);
      }
      Select(page, 1024, s.vblv, 51);
      Select(page, 1025, s.vmlv, 51);
      // Repeat list: row 0 is the no-repeat text, rows 1 to 6 come from kRepeatMinutes[1..6], and
      // vfreq is the row index.
      AddText(page, 1002, m_noRepeat);
      for (int i = 1; i < 7; ++i) AddNumber(page, 1002, kRepeatMinutes[i]);
      Select(page, 1002, s.vfreq, 8);
      for (int id : {1024, 1025, 1002}) Spin(page, id);
      break;
    case 3:
      Check(page, 1013, s.bt);
      // Button ids are 1016 plus tbb, so only 0, 1 and 3 (1016, 1017, 1019) have a button; any
      // other value leaves the group unchecked.
      if (s.tbb == 0 || s.tbb == 1 || s.tbb == 3) Check(page, 1016 + static_cast<int>(s.tbb), 1);
      Check(page, 1014, s.mtb);
      // tbm maps the same way from 1020: 1 checks 1021, 3 checks 1023, other values nothing.
      if (s.tbm == 1 || s.tbm == 3) Check(page, 1020 + static_cast<int>(s.tbm), 1);
      break;
    default:
      break;
  }
}

// BeginPaint and EndPaint run even when nothing is drawn, so the update region is validated each
// time.
void COptionsDialog::PaintCard(HWND page) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(page, &paint);
  const CMeterSettings& s = CMeterSettings::Get();
  const MeterBitmap strip = m_cardPicture.Bitmap();
  if (m_cardCount > 0 && strip.dc != nullptr) {
    // Row m_card maps through m_cardSlots to its slot, whose picture number picks the column.
    const int picture = s.sci[m_cardSlots[m_card]].picture;
    // 255, or any number from 12 up, draws nothing.
    if (picture < 12) {
      // One picture's width: with a strip 240 pixels wide each column is 20, and picture 4 starts
      // at x = 80.
      const int column = strip.width / 12;
      // Beside the card list and its Next button, level with the list: at a
      // fixed place the picture fell under the Reset button or the list's
      // label at some densities.
      POINT at = {Scale(119), Scale(103)};
      RECT list{};
      RECT next{};
      HWND listWindow = GetDlgItem(page, 1024);
      HWND nextWindow = GetDlgItem(page, 1005);
      if (listWindow != nullptr && nextWindow != nullptr && GetWindowRect(listWindow, &list) &&
          GetWindowRect(nextWindow, &next)) {
        // Scale(8) right of whichever ends further right, the list or Next, level with the list's
        // top; the rectangles are in screen coordinates, hence the conversion to the page's client
        // area.
        at = {std::max(list.right, next.right) + Scale(8), list.top};
        ScreenToClient(page, &at);
      }
      CopyTransparent(dc, at.x, at.y, column, strip.height, strip.dc, column * picture, 0);
    }
  }
  EndPaint(page, &paint);
}

// Each change goes into the shared settings and is shown at once; nothing is written to storage
// here.
void COptionsDialog::OnPageCommand(HWND page, int index, WORD id, WORD code) {
  CMeterSettings& s = CMeterSettings::Get();
  // Lists report LBN_SELCHANGE and buttons BN_CLICKED; any other notification matches no branch.
  const bool selection = code == LBN_SELCHANGE;
  const bool clicked = code == BN_CLICKED;
  switch (index) {
    case 0:
      if (id == 1021 && selection) {
        const DWORD size = Selection(page, id);
        // Turns away the no-selection value as well as rows past the three sizes.
        if (size < 3) {
          s.bs = size;
          ApplyLayout();
        }
      } else if (id == 1022 && selection) {
        const DWORD at = Selection(page, id);
        if (at < 7) s.ur = at;
      } else if (id == 1010 && clicked) {
        s.pim = IsChecked(page, id);
        RequestRedraw();
      } else if (id == 1011 && clicked) {
        // Resets the battery meter's time-remaining figure; no setting changes.
        Battery().ResetTimeRemaining();
      } else if (id == 1024 && selection) {
        const DWORD at = Selection(page, id);
        // m_card changes only for a real card's row; the page is repainted with erase so the card
        // picture follows.
        if (static_cast<int>(at) < m_cardCount) m_card = static_cast<int>(at);
        InvalidateRect(page, nullptr, TRUE);
      } else if (id == 1005 && clicked && m_cardCount > 0) {
        CardInfo& card = s.sci[m_cardSlots[m_card]];
        // Skipped when no card is listed. Steps the picture through 0 to 11 and wraps: 11 becomes
        // 0, 4 becomes 5; the erased repaint shows the new column.
        if (card.picture != 255) card.picture = static_cast<std::uint8_t>((card.picture + 1) % 12);
        InvalidateRect(page, nullptr, TRUE);
      }
      break;
    case 1:
      // Ids 1025 to 1030 are the six banks, 1027 setting d[2]; a new type relayouts the row.
      if (id >= 1025 && id <= 1030 && selection) {
        const DWORD type = Selection(page, id);
        if (type < 6) {
          s.d[id - 1025] = type;
          ApplyLayout();
        }
      } else if (id == 1020 && clicked) {
        // The network check goes through the network meter rather than a field write, then the row
        // is redrawn.
        Network().SetDisabled(IsChecked(page, id) != 0);
        RequestRedraw();
      }
      break;
    case 2:
      if (clicked && id >= 501 && id <= 504) {
        // Ids 501 to 504 index this table: 501 sets vbl, 504 sets vsl.
        DWORD* flags[4] = {&s.vbl, &s.vbc, &s.vml, &s.vsl};
        *flags[id - 501] = static_cast<DWORD>(IsChecked(page, id));
      } else if (selection && (id == 1024 || id == 1025)) {
        const DWORD at = Selection(page, id);
        // The row index is the percentage, 0 to 50.
        if (at <= 50) (id == 1024 ? s.vblv : s.vmlv) = at;
      } else if (selection && id == 1002) {
        const DWORD at = Selection(page, id);
        if (at < 7) s.vfreq = at;
      }
      break;
    case 3:
      // Only clicks count here; ids matching no control below break out before ApplySettings.
      if (!clicked) break;
      if (id == 1013) {
        s.bt = static_cast<DWORD>(IsChecked(page, id));
      } else if (id == 1014) {
        s.mtb = static_cast<DWORD>(IsChecked(page, id));
      } else if (id == 1016 || id == 1017 || id == 1019) {
        // Gives 0, 1 or 3, the mapping FillPage uses to check the button.
        s.tbb = static_cast<DWORD>(id - 1016);
      } else if (id == 1021 || id == 1023) {
        s.tbm = static_cast<DWORD>(id - 1020);
      } else {
        break;
      }
      CTitleBarMeters::Get().ApplySettings();
      break;
    default:
      break;
  }
}

// Static, so it reaches the one dialog through Get(); the page number comes from DWLP_USER.
INT_PTR CALLBACK COptionsDialog::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  COptionsDialog& self = Get();
  // During WM_INITDIALOG nothing is stored yet, so that case uses lParam instead of this value.
  const int index = static_cast<int>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      self.FillPage(static_cast<int>(lParam), hwnd);
      // FALSE leaves the focus alone; ShowPage places it.
      return FALSE;
    case WM_SETFOCUS:
      // Passes the focus on to the page's first control when the page itself receives it.
      if (index >= 0 && index < 3) SetFocus(GetDlgItem(hwnd, kFirstControl[index]));
      return TRUE;
    case WM_PAINT:
      // Only General draws itself (the card picture); FALSE leaves other pages to default
      // painting.
      if (index != 0) return FALSE;
      self.PaintCard(hwnd);
      return TRUE;
    case WM_COMMAND:
      self.OnPageCommand(hwnd, index, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// Pages go with the dialog; the cached check box handle is cleared so it does not outlive its
// page.
void COptionsDialog::OnDestroy(HWND) {
  DestroyPages(m_pages);
  m_netCheck = nullptr;
}

// Ends with 0 like Done, but neither PutBack nor Save runs.
void COptionsDialog::Cancel(HWND hwnd) {
  // The changes made stay in force, unsaved until the next save.
  EndDialog(hwnd, 0);
}

// IDCANCEL restores the snapshot and ends with IDCANCEL; any other id saves.
void COptionsDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    PutBack();
    EndDialog(hwnd, IDCANCEL);
    return;
  }
  // The shell's done button means what Done means.
  const LONG status = CMeterSettings::Get().Save();
  // A failed save would otherwise leave unsaved changes in force; KeepStored puts back what
  // storage holds.
  if (status != ERROR_SUCCESS) KeepStored();
  // Reports the outcome with its status, success or failure alike.
  suite::TellSettingsSave(hwnd, nullptr, status);
  EndDialog(hwnd, 0);
}

bool COptionsDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  *result = 1;
  if (message == WM_CLOSE) {
    // Closed on losing the activation: nothing is kept.
    PutBack();
    // false lets the base class go on closing after the values are restored.
    return false;
  }
  // Menu commands handled here return true, so the base class does not see them.
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kCmdDone:
        OnOK(hwnd, IDOK);
        return true;
      case kCmdGeneral:
        ShowPage(0);
        return true;
      case kCmdCustomize:
        ShowPage(1);
        return true;
      case kCmdSpeech:
        ShowPage(2);
        return true;
      case kCmdTitleBar:
        ShowPage(3);
        return true;
      default:
        break;
    }
  }
  // Everything else, unknown commands included, goes to CMeterDialog.
  return CMeterDialog::WindowMessage(hwnd, message, wParam, lParam, result);
}

}  // namespace pelmora
