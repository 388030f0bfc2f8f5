/*
 * Holds Tuneup's registry keys open for the dialog's life and writes each platform setting the
 * moment its control changes. The constructor opens or creates the eight keys once and reads the
 * notification state and the current system font; the destructor closes them. Each setter stores
 * through a CRegSave bracket and updates its cached field only when the store is confirmed, so the
 * dialog can put a refused control back to the cached value. OnInitDialog fills checks and lists
 * from the registry, WindowMessage stores changes one at a time, and OnOK reorders the Today
 * items, asks for a soft reset and saves the launcher's settings.
 */
#include "tuneup.h"

#include <iterator>

#include "ce/aygshell.h"
#include "common/registry_at_close.h"
#include "common/reg_helper.h"
#include "tool_host.h"

namespace tessivo {

namespace {

// Resource ids in the host's module; the four strings from kStrTitleBarFirst to kStrTitleBarLast
// fill the title-bar list, so a row's position is the value stored in TBOpt.
constexpr UINT kTuneupMenuBar = 162;
constexpr UINT kStrTitle = 125;
constexpr UINT kStrSoftReset = 126;
constexpr UINT kStrTitleBarFirst = 134;
constexpr UINT kStrTitleBarLast = 137;
constexpr wchar_t kNotificationKey[] = L"ControlPanel\\Notifications\\{A877D663-239C-47a7-9304-0D347F580408}";
constexpr wchar_t kTodayItems[] = L"SOFTWARE\\Microsoft\\Today\\Items";
// Capacity of ReorderTodayItems' fixed array; any item past the fiftieth keeps its Order
// untouched.
constexpr int kMaxTodayItems = 50;

// Opens the key with full access, creating it if it is absent; any failure yields null, which
// every later helper treats as "no key" rather than as an error.
HKEY Create(HKEY root, LPCWSTR path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Opens only an existing key and never creates one, so on a device without the key the handle
// stays null and writes to it do nothing.
HKEY Open(HKEY root, LPCWSTR path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// A null key gives false without calling the registry, so writes to an absent key quietly do
// nothing.
bool WriteDword(HKEY key, LPCWSTR name, DWORD value) {
  return key != nullptr &&
         RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

// A null key gives false without reading, leaving *value as it was, so callers keep their
// defaults.
bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) { return key != nullptr && suite::RegReadDword(key, name, value); }

// Stores one value a control changed at once, in the registry's file, so a
// refusal is known while the person is there: what the registry answered
// (ERROR_SUCCESS also for a key the device lacks, which stores nothing, as
// before), and in `stored` whether the value is stored.
LONG StoreDword(HKEY key, LPCWSTR name, DWORD value, bool& stored) {
  suite::CRegSave save;
  const bool written = WriteDword(key, name, value);
  const LONG status = save.End();
  // Both must hold: a write that succeeded but whose flush failed leaves stored false, and the
  // setter then keeps its old cached value.
  stored = written && status == ERROR_SUCCESS;
  return status;
}

// The handle is nulled after closing, so a second Close on the same field does nothing.
void Close(HKEY& key) {
  if (key != nullptr) RegCloseKey(key);
  key = nullptr;
}

}  // namespace

// The shell, GWE and font keys are created if absent, so those settings can be written on any
// device; the notification key and the HKLM shell key are only opened.
CTuneupLogic::CTuneupLogic() : CToolLogic(kStrTitle) {
  m_shellUser = Create(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Shell");
  m_gwe = Create(HKEY_LOCAL_MACHINE, L"SYSTEM\\GWE");
  m_barFont = Create(HKEY_LOCAL_MACHINE, L"SYSTEM\\GWE\\Menu\\BarFnt");
  m_popupFont = Create(HKEY_LOCAL_MACHINE, L"SYSTEM\\GWE\\Menu\\PopFnt");
  m_memoryFont = Create(HKEY_LOCAL_MACHINE, L"SYSTEM\\GWE\\OOMFnt");
  m_systemFont = Create(HKEY_LOCAL_MACHINE, L"SYSTEM\\GDI\\SYSFNT");
  m_notification = Open(HKEY_CURRENT_USER, kNotificationKey);
  m_shellMachine = Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shell");
  DWORD options = 0;
  // A stored 1 means hidden and any other value counts as shown; when the value can't be read,
  // m_notificationShown keeps its initial TRUE.
  if (ReadDword(m_notification, L"Options", &options)) m_notificationShown = options == 1 ? FALSE : TRUE;
  // The font the system uses now is the one to show selected.
  WCHAR current[32] = {};
  // If Nm can't be read, m_lastFont stays empty and SelectLastFont falls back to the first row.
  if (m_systemFont != nullptr &&
      suite::RegReadString(m_systemFont, L"Nm", current, sizeof(current) / sizeof(WCHAR) * 2) == ERROR_SUCCESS) {
    lstrcpynW(m_lastFont, current, static_cast<int>(std::size(m_lastFont)));
  }
}

CTuneupLogic::~CTuneupLogic() {
  // Each handle is passed by address so that Close can null it.
  for (HKEY* key : {&m_shellUser, &m_gwe, &m_barFont, &m_popupFont, &m_memoryFont, &m_systemFont, &m_notification,
                    &m_shellMachine}) {
    Close(*key);
  }
}

void CTuneupLogic::OnPaint(HDC dc, HWND hwnd) { PaintToolHeader(dc, hwnd, m_title); }

// All three DWORD setters follow this pattern: the cache changes only when StoreDword confirms the
// store, and the status goes back so the caller can report a refusal.
LONG CTuneupLogic::SetClearType(DWORD value) {
  bool stored = false;
  const LONG status = StoreDword(m_shellUser, L"Cleartype", value, stored);
  if (stored) m_clearType = value;
  return status;
}

LONG CTuneupLogic::SetAnimate(DWORD value) {
  bool stored = false;
  const LONG status = StoreDword(m_gwe, L"Animate", value, stored);
  if (stored) m_animate = value;
  return status;
}

LONG CTuneupLogic::SetSystemFont(LPCWSTR name) {
  // A null name, or one of 32 or more characters (m_lastFont holds 31 plus the terminator), is
  // ignored and answered as ERROR_SUCCESS; nothing is stored and m_lastFont stays as it was.
  if (name == nullptr || lstrlenW(name) >= static_cast<int>(std::size(m_lastFont))) return ERROR_SUCCESS;
  // Every font the system draws with, or none.
  suite::CRegSave save;
  bool all = true;
  for (HKEY key : {m_systemFont, m_barFont, m_popupFont, m_memoryFont}) {
    // all comes last in the && so every non-null key is still written after an earlier failure; a
    // null key counts as a failure.
    all = key != nullptr && suite::RegWriteString(key, L"Nm", name) == ERROR_SUCCESS && all;
  }
  const LONG status = save.End();
  // m_lastFont follows the new name only when the flush succeeded and all four keys took the
  // write.
  if (status == ERROR_SUCCESS && all) lstrcpyW(m_lastFont, name);
  return status;
}

LONG CTuneupLogic::SetLowBatteryNotification(BOOL shown) {
  bool stored = false;
  // The only two values written: 9 for shown, 1 for hidden, which the constructor and OnInitDialog
  // read back.
  const LONG status = StoreDword(m_notification, L"Options", shown ? 9 : 1, stored);
  if (stored) m_notificationShown = shown;
  return status;
}

void CTuneupLogic::LoadTexts() {
  if (m_notification == nullptr) return;
  // Written each time the dialog opens, followed by the cached shown state; without the key both
  // steps are skipped.
  suite::RegWriteString(m_notification, L"Default", L"Low Battery Warning");
  SetLowBatteryNotification(m_notificationShown);
}

LONG CTuneupLogic::SetTitleBarOption(DWORD value) {
  bool stored = false;
  const LONG status = StoreDword(m_shellMachine, L"TBOpt", value, stored);
  if (stored) m_titleBarOption = value;
  return status;
}

// Each setter stores and flushes on its own, so a refused one keeps its cache and does not stop
// the rest; removing Default undoes LoadTexts' write.
void CTuneupLogic::RestoreSystemDefaults() {
  SetClearType(0);
  SetAnimate(0);
  SetSystemFont(L"Tahoma");
  SetLowBatteryNotification(TRUE);
  SetTitleBarOption(1);
  if (m_notification != nullptr) RegDeleteValueW(m_notification, L"Default");
}

// A selection sort over the kept items: each round takes the smallest untaken Order (strict <
// keeps the earlier one among equals), writes (round + 1) * 10 and closes that key. For example,
// orders 5, 3, 5 become 20, 10, 30.
void CTuneupLogic::ReorderTodayItems() {
  HKEY items = Open(HKEY_LOCAL_MACHINE, kTodayItems);
  if (items == nullptr) return;
  struct Item {
    HKEY key;
    DWORD order;
    bool taken;
  };
  Item kept[kMaxTodayItems];
  int count = 0;
  for (DWORD index = 0;; ++index) {
    WCHAR name[65];
    DWORD length = static_cast<DWORD>(std::size(name));
    // Enumeration stops at the first failure, which includes running past the last subkey.
    if (RegEnumKeyExW(items, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY item = Open(items, name);
    DWORD order = 0;
    // Subkeys with no readable Order, and any that arrive once the array is full, are closed and
    // left unchanged.
    if (item != nullptr && count < kMaxTodayItems && ReadDword(item, L"Order", &order)) {
      kept[count++] = {item, order, false};
    } else {
      Close(item);
    }
  }
  // Each of the count rounds takes exactly one untaken item, so smallest has been set by the time
  // it is used.
  for (int round = 0; round < count; ++round) {
    int smallest = -1;
    for (int i = 0; i < count; ++i) {
      if (!kept[i].taken && (smallest < 0 || kept[i].order < kept[smallest].order)) smallest = i;
    }
    WriteDword(kept[smallest].key, L"Order", static_cast<DWORD>((round + 1) * 10));
    kept[smallest].taken = true;
    Close(kept[smallest].key);
  }
  Close(items);
}

void CTuneupLogic::AddFont(LPCWSTR name) {
  // Drops input once the list is full, along with empty names, one excluded face and exact
  // (case-sensitive) duplicates; lstrcpynW cuts names longer than 31 characters.
  if (m_fontCount >= kTuneupMaxFonts || name == nullptr || name[0] == 0) return;
  if (lstrcmpW(name, L"Bookdings") == 0) return;
  for (int i = 0; i < m_fontCount; ++i) {
    if (lstrcmpW(m_fonts[i], name) == 0) return;
  }
  lstrcpynW(m_fonts[m_fontCount++], name, static_cast<int>(std::size(m_fonts[0])));
}

int CALLBACK CTuneupLogic::OnFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM self) {
  // self is the object pointer that CollectFonts passed; returning nonzero lets enumeration go on
  // through every family.
  reinterpret_cast<CTuneupLogic*>(self)->AddFont(font->lfFaceName);
  return 1;
}

void CTuneupLogic::CollectFonts(HDC dc) {
  // The list is emptied first, so opening the dialog again doesn't add duplicate rows.
  m_fontCount = 0;
  EnumFontFamiliesW(dc, nullptr, OnFontFamily, reinterpret_cast<LPARAM>(this));
}

// --- The dialog ---------------------------------------------------------------------------

CTuneupDialog::CTuneupDialog() = default;

BOOL CTuneupDialog::OnInitDialog(HWND hwnd) {
  // The Back key is not asked for: Tuneup's bar only has Done and Cancel.
  m_menuBar = SetUpToolWindow(hwnd, {kTuneupMenuBar, false, kToolDialogFlags});
  // Reset on each opening, so the soft-reset notice covers only changes made since the dialog
  // opened.
  m_restartNeeded = false;
  LoadTexts();
  DWORD value = 0;
  // The caches are refreshed from the registry before the boxes are checked, so a later refused
  // change reverts to what is stored now.
  if (ReadDword(m_shellUser, L"Cleartype", &value)) m_clearType = value;
  if (ReadDword(m_gwe, L"Animate", &value)) m_animate = value;
  CheckDlgButton(hwnd, kIdClearType, m_clearType ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, kIdAnimate, m_animate ? BST_CHECKED : BST_UNCHECKED);
  // The warning box is checked for a stored 1, meaning hidden, and the box is hidden entirely when
  // Options can't be read, as on a device without the notification key.
  if (ReadDword(m_notification, L"Options", &value)) {
    CheckDlgButton(hwnd, kIdRemoveBatteryWarning, value == 1 ? BST_CHECKED : BST_UNCHECKED);
  } else {
    ShowWindow(GetDlgItem(hwnd, kIdRemoveBatteryWarning), SW_HIDE);
  }
  // This box edits the host's options in memory only; SaveAll in OnOK writes it.
  CheckDlgButton(hwnd, kIdJugglerButton, GetToolHost()->Options().CW ? BST_CHECKED : BST_UNCHECKED);

  HWND parent = GetParent(hwnd);
  HDC dc = GetDC(parent);
  CollectFonts(dc);
  ReleaseDC(parent, dc);
  ResetList(hwnd, kIdSystemFont);
  for (int i = 0; i < m_fontCount; ++i) AddListString(hwnd, kIdSystemFont, m_fonts[i]);
  SelectLastFont(hwnd);

  ResetList(hwnd, kIdTitleBarDisplay);
  // Ids kStrTitleBarFirst..kStrTitleBarLast become rows 0..3, so a selected row index is the TBOpt
  // value that gets written.
  for (UINT id = kStrTitleBarFirst; id <= kStrTitleBarLast; ++id) {
    WCHAR text[64] = {};
    LoadStringW(GetToolHost()->Module(), id, text, static_cast<int>(std::size(text)));
    AddListString(hwnd, kIdTitleBarDisplay, text);
  }
  m_titleBarOption = 1;
  // 1 stays in force when TBOpt can't be read.
  if (ReadDword(m_shellMachine, L"TBOpt", &value)) m_titleBarOption = value;
  SelectTitleBarOption(hwnd);
  SetFocus(GetDlgItem(hwnd, kIdClearType));
  return CTuneupLogic::OnInitDialog(hwnd);
}

// The match ignores case, unlike the duplicate check in AddFont; the last match wins, and with no
// match (for example an empty m_lastFont) row 0 is selected.
void CTuneupDialog::SelectLastFont(HWND hwnd) {
  int selected = 0;
  for (int i = 0; i < m_fontCount; ++i) {
    if (lstrcmpiW(m_fonts[i], m_lastFont) == 0) selected = i;
  }
  if (m_fontCount > 0) SetListSelection(hwnd, kIdSystemFont, selected);
}

void CTuneupDialog::SelectTitleBarOption(HWND hwnd) {
  // The difference is 3, so values 0..3 select their row and anything larger clears the selection
  // with -1.
  const bool listed = m_titleBarOption <= kStrTitleBarLast - kStrTitleBarFirst;
  SetListSelection(hwnd, kIdTitleBarDisplay, listed ? static_cast<int>(m_titleBarOption) : -1);
}

bool CTuneupDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  if (message != WM_COMMAND) return false;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // Read for every id but used only by the checkbox cases.
  const bool checked = id != 0 && IsDlgButtonChecked(hwnd, id) == BST_CHECKED;
  switch (id) {
    case kCmdCancel:
      // Ends as IDCANCEL does: what was changed stays.
      Cancel(hwnd);
      break;
    // Each change is stored at once; one the registry refuses is told, the
    // control shows again what is stored, and no soft reset is asked for it.
    case kIdClearType:
      if (code != BN_CLICKED) return false;
      // A true answer from TellSettingsSave marks the change as needing a soft reset; on false the
      // box is redrawn from m_clearType, which the setter left unchanged.
      if (suite::TellSettingsSave(hwnd, nullptr, SetClearType(checked ? 1 : 0))) {
        m_restartNeeded = true;
      } else {
        CheckDlgButton(hwnd, id, m_clearType ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    case kIdAnimate:
      if (code != BN_CLICKED) return false;
      if (suite::TellSettingsSave(hwnd, nullptr, SetAnimate(checked ? 1 : 0))) {
        m_restartNeeded = true;
      } else {
        CheckDlgButton(hwnd, id, m_animate ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    case kIdSystemFont: {
      if (code != CBN_SELCHANGE) return false;
      WCHAR name[32];
      // A selection whose text can't be read stores nothing.
      if (!GetListText(hwnd, kIdSystemFont, name, static_cast<int>(std::size(name)))) break;
      if (suite::TellSettingsSave(hwnd, nullptr, SetSystemFont(name))) {
        m_restartNeeded = true;
      } else {
        SelectLastFont(hwnd);
      }
      break;
    }
    case kIdTitleBarDisplay: {
      if (code != CBN_SELCHANGE) return false;
      const int index = GetListSelection(hwnd, kIdTitleBarDisplay);
      // With no selection (-1), nothing is stored.
      if (index < 0) break;
      if (suite::TellSettingsSave(hwnd, nullptr, SetTitleBarOption(static_cast<DWORD>(index)))) {
        m_restartNeeded = true;
      } else {
        SelectTitleBarOption(hwnd);
      }
      break;
    }
    case kIdRemoveBatteryWarning:
      if (code != BN_CLICKED) return false;
      // The box means "remove", so checked stores shown = FALSE and the revert inverts
      // m_notificationShown the same way; this change never flags a soft reset.
      if (!suite::TellSettingsSave(hwnd, nullptr, SetLowBatteryNotification(checked ? FALSE : TRUE))) {
        CheckDlgButton(hwnd, id, m_notificationShown ? BST_UNCHECKED : BST_CHECKED);
      }
      break;
    case kIdJugglerButton:
      if (code != BN_CLICKED) return false;
      GetToolHost()->Options().CW = checked ? 1 : 0;
      break;
    default:
      return false;
  }
  (void)lParam;
  *result = TRUE;
  return true;
}

void CTuneupDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    Cancel(hwnd);
    return;
  }
  // The Today items are renumbered only here on Done, never when the box is ticked.
  if (IsDlgButtonChecked(hwnd, kIdCleanTodayOrder) == BST_CHECKED) {
    ReorderTodayItems();
    m_restartNeeded = true;
  }
  // The notice comes before SaveAll; SaveAll's answer is reported but the dialog still ends.
  if (m_restartNeeded) ShowToolMessage(hwnd, kStrTitle, kStrSoftReset, MB_ICONEXCLAMATION);
  suite::TellSettingsSave(hwnd, nullptr, GetToolHost()->SaveAll());
  // Destroyed before EndDialog and nulled, so the handle isn't used again.
  if (m_menuBar != nullptr) DestroyWindow(m_menuBar);
  m_menuBar = nullptr;
  EndDialog(hwnd, id);
}

void CTuneupDialog::Cancel(HWND hwnd) {
  m_menuBar = nullptr;  // goes with the dialog
  EndDialog(hwnd, IDCANCEL);
}

}  // namespace tessivo
