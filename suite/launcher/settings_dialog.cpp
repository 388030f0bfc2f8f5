/*
 * Edits the bar's shared settings in place while the settings dialog runs. Each list or check box
 * change goes through LineRules, which keep static plus scrolling lines within kMaxLines and the
 * shown width under the scrolling count. ShowLines then reselects the lists from the settings.
 * OnInitDialog keeps the line counts and date in members so Cancel can put them back, and Done
 * runs Finish, saves through SaveIcons and reports the status. The custom link dialog loads its
 * path and parameters buffers into two edits and reads them back on OK or Done.
 */
#include "settings_dialog.h"

#include <string>

#include "bar_settings.h"
#include "common/registry_at_close.h"

namespace tessivo {
namespace {

constexpr int kStaticList = 1006;
constexpr int kScrollingList = 1009;
constexpr int kWidthList = 1010;
constexpr int kDateBox = 1005;
constexpr int kAnimateBox = 1019;
constexpr int kPathEdit = 1025;
constexpr int kParametersEdit = 1027;

void SelectNumber(HWND dialog, int id, DWORD value) {
  const std::wstring text = std::to_wstring(value);
  // Selects the list entry whose text is the value in decimal, so 3 selects the entry "3".
  CToolLogic::SetListSelection(dialog, id, CToolLogic::FindListString(dialog, id, text.c_str()));
}

// The chosen number of a list, or -1.
long ChosenNumber(HWND dialog, int id) {
  WCHAR text[16] = {};
  // Unreadable text gives -1, which callers treat as no choice.
  if (!CToolLogic::GetListText(dialog, id, text, 16)) return -1;
  return std::wcstol(text, nullptr, 10);
}

}  // namespace

void LineRules::ChooseStatic(CBarSettings& settings, DWORD lines) {
  // A count over kMaxLines is ignored, and numLines is clipped so the two counts together fit;
  // with kMaxLines 10 and ns 2, choosing 10 leaves 8.
  if (lines > kMaxLines) return;
  settings.numLines = lines;
  if (settings.numLines + settings.ns > kMaxLines) settings.numLines = kMaxLines - settings.ns;
}

void LineRules::ChooseScrolling(CBarSettings& settings, DWORD lines) {
  if (lines > kMaxLines) return;
  settings.ns = lines;
  // Clipped the same way (numLines 8, choosing 5 gives 2), then the width is made to fit the new
  // scrolling count.
  if (settings.numLines + settings.ns > kMaxLines) settings.ns = kMaxLines - settings.numLines;
  WidthRule(settings);
}

void LineRules::ChooseWidth(CBarSettings& settings, DWORD lines) {
  if (lines < 1 || lines > kMaxShownLines) return;
  const DWORD old = settings.sw;
  settings.sw = lines;
  WidthRule(settings);
  // A width the rule would alter is refused whole: with ns 4, choosing 4 would become 1, so the
  // old width stays.
  if (settings.sw != lines) settings.sw = old;
}

void LineRules::WidthRule(CBarSettings& settings) {
  // A width equal to the scrolling count becomes 1, and a larger one becomes ns - 1 (ns 3, sw 4
  // gives 2); with ns below 2 a larger width is left alone.
  if (settings.sw == settings.ns) {
    settings.sw = 1;
  } else if (settings.sw >= settings.ns && settings.ns >= 2) {
    settings.sw = settings.ns - 1;
  }
}

void LineRules::Finish(CBarSettings& settings) {
  // Keeps at least one line on the bar, and a bar with no scrolling lines shows none of them.
  if (settings.numLines == 0 && settings.ns == 0) settings.numLines = 1;
  if (settings.ns == 0) settings.sw = 0;
}

BOOL CSettingsDialog::OnInitDialog(HWND hwnd) {
  SetUpToolWindow(hwnd, suite::DialogSetup{162, true, kToolDialogFlags});
  const CBarSettings& settings = BarSettings();
  // Starting values that Cancel restores.
  m_numLines = settings.numLines;
  m_ns = settings.ns;
  m_sw = settings.sw;
  m_date = settings.date;
  m_restored = false;
  ResetList(hwnd, kStaticList);
  // The lists offer fewer counts than ChooseStatic and ChooseScrolling accept.
  for (const wchar_t* text : {L"0", L"1", L"2", L"3"}) AddListString(hwnd, kStaticList, text);
  ResetList(hwnd, kScrollingList);
  for (const wchar_t* text : {L"0", L"2"}) AddListString(hwnd, kScrollingList, text);
  ResetList(hwnd, kWidthList);
  for (const wchar_t* text : {L"1", L"2", L"3", L"4", L"5"}) AddListString(hwnd, kWidthList, text);
  // WidthRule runs before the lists are selected, so a stored width that breaks the rule shows
  // already corrected.
  ShowLines(hwnd);
  CheckDlgButton(hwnd, kDateBox, settings.date ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, kAnimateBox, settings.an ? BST_CHECKED : BST_UNCHECKED);
  // The date box gets the focus, so the first Space toggles it.
  SetFocus(GetDlgItem(hwnd, kDateBox));
  return CSettingsLogic::OnInitDialog(hwnd);
}

void CSettingsDialog::ShowLines(HWND hwnd) {
  CBarSettings& settings = BarSettings();
  LineRules::WidthRule(settings);
  SelectNumber(hwnd, kStaticList, settings.numLines);
  SelectNumber(hwnd, kScrollingList, settings.ns);
  SelectNumber(hwnd, kWidthList, settings.sw);
}

bool CSettingsDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  if (message == WM_COMMAND) {
    CBarSettings& settings = BarSettings();
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Any command not handled below clears this and falls through to the base handler.
    bool changed = true;
    if (id == kStaticList && code == CBN_SELCHANGE) {
      const long n = ChosenNumber(hwnd, id);
      if (n >= 0) LineRules::ChooseStatic(settings, static_cast<DWORD>(n));
    } else if (id == kScrollingList && code == CBN_SELCHANGE) {
      const long n = ChosenNumber(hwnd, id);
      if (n >= 0) LineRules::ChooseScrolling(settings, static_cast<DWORD>(n));
    } else if (id == kWidthList && code == CBN_SELCHANGE) {
      const long n = ChosenNumber(hwnd, id);
      if (n >= 0) LineRules::ChooseWidth(settings, static_cast<DWORD>(n));
    } else if (id == kDateBox && code == BN_CLICKED) {
      settings.date = IsDlgButtonChecked(hwnd, kDateBox) == BST_CHECKED;
    } else if (id == kAnimateBox && code == BN_CLICKED) {
      settings.an = IsDlgButtonChecked(hwnd, kAnimateBox) == BST_CHECKED;
    } else {
      changed = false;
    }
    if (changed) {
      // Reselecting from the settings shows a refused choice as the value kept, and the whole
      // dialog is erased and redrawn.
      ShowLines(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      *result = TRUE;
      return true;
    }
    if (id == IDCANCEL) {
      Cancel(hwnd);
      *result = TRUE;
      return true;
    }
  }
  return CDialogWindow::WindowMessage(hwnd, message, wParam, lParam, result);
}

void CSettingsDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    Cancel(hwnd);
    return;
  }
  CBarSettings& settings = BarSettings();
  // Finish runs before the save, and the dialog ends with 0 whether or not the save succeeds.
  LineRules::Finish(settings);
  LONG status = ERROR_SUCCESS;
  settings.SaveIcons(&status);
  suite::TellSettingsSave(hwnd, nullptr, status);
  EndDialog(hwnd, 0);
}

void CSettingsDialog::Cancel(HWND hwnd) {
  CBarSettings& settings = BarSettings();
  settings.numLines = m_numLines;
  settings.ns = m_ns;
  settings.sw = m_sw;
  settings.date = m_date;
  // Puts back the line counts and date captured in OnInitDialog.
  m_restored = true;
  EndDialog(hwnd, 0);
}

BOOL CCustomLinkDialog::OnInitDialog(HWND hwnd) {
  // Done button and full screen; the input panel stays as it is.
  SetUpToolWindow(hwnd, suite::DialogSetup{162, true, 5});
  SetDlgItemTextW(hwnd, kPathEdit, path);
  SetDlgItemTextW(hwnd, kParametersEdit, parameters);
  SetFocus(GetDlgItem(hwnd, kPathEdit));
  return TRUE;
}

void CCustomLinkDialog::OnOK(HWND hwnd, int id) {
  // Only OK or Done read the edits back, up to MAX_PATH characters each; any other id leaves the
  // buffers as they were.
  if (id == IDOK || id == kCmdDone) {
    GetDlgItemTextW(hwnd, kPathEdit, path, MAX_PATH);
    GetDlgItemTextW(hwnd, kParametersEdit, parameters, MAX_PATH);
  }
  EndDialog(hwnd, id);
}

bool CCustomLinkDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  // Cancel ends with IDCANCEL before the base handler sees it, and the edits are not read.
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(hwnd, IDCANCEL);
    *result = TRUE;
    return true;
  }
  return CDialogWindow::WindowMessage(hwnd, message, wParam, lParam, result);
}

}  // namespace tessivo
