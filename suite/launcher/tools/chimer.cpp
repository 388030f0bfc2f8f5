/*
 * Runs the chimer settings dialog. CChimerLogic copies the host's ToolOptions into the controls
 * and reads them back, taking sounds from the .wav files in \Windows and numbers from combo boxes
 * with fixed ranges. CChimerDialog snapshots the options when it opens, stores and saves them on
 * OK, and writes the snapshot back on cancel. When OK flips NT, the reminder player is switched
 * over: its minute timer is armed on the bar window, or all its sounds are stopped.
 */
#include "chimer.h"

#include <iterator>

#include "common/registry_at_close.h"
#include "common/ui_helpers.h"
#include "reminder_player.h"

namespace tessivo {

namespace {

constexpr UINT kChimerMenuBar = 162;
// The loop in ShowSettings loads every id from kStrNormal to kStrQuietThenLouder, so these four
// strings must keep consecutive ids, 139 to 142.
constexpr UINT kStrNormal = 139;
constexpr UINT kStrQuietThenLouder = 142;

// Every "\Windows\*.wav" by its name without the part from the last ".",
// in the order the search gives them; then the current name selected.
void FillSounds(HWND dialog, int id, LPCWSTR current) {
  CToolLogic::ResetList(dialog, id);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"\\Windows\\*.wav", &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      WCHAR name[MAX_PATH];
      lstrcpynW(name, found.cFileName, MAX_PATH);
      // Only the last dot ends the name, so "bell.old.wav" lists as "bell.old"; a file named only
      // ".wav" becomes empty and is skipped.
      if (WCHAR* dot = wcsrchr(name, L'.')) *dot = 0;
      if (name[0] != 0) CToolLogic::AddListString(dialog, id, name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // If the current name is not among the files, no entry is selected.
  const int index = CToolLogic::FindListString(dialog, id, current);
  if (index >= 0) CToolLogic::SetListSelection(dialog, id, index);
}

void StoreSound(HWND dialog, int id, LPWSTR setting) {
  WCHAR name[MAX_PATH];
  // setting changes only when the list gives text, and must have room for MAX_PATH characters.
  if (CToolLogic::GetListText(dialog, id, name, MAX_PATH)) lstrcpyW(setting, name);
}

void StoreNumber(HWND dialog, int id, ULONG highest, DWORD* setting) {
  ULONG value = 0;
  // A value the helper rejects, outside 0 to highest, leaves the setting unchanged.
  if (suite::GetComboNumberInRange(dialog, id, 0, highest, 1, &value)) *setting = value;
}

}  // namespace

CChimerLogic::CChimerLogic() : CToolLogic(164) {}

void CChimerLogic::OnPaint(HDC dc, HWND hwnd) { PaintToolHeader(dc, hwnd, m_title); }

void CChimerLogic::ShowSettings(HWND hwnd) {
  const ToolOptions& options = GetToolHost()->Options();
  CheckDlgButton(hwnd, kIdChimerEnable, options.NT ? BST_CHECKED : BST_UNCHECKED);
  FillSounds(hwnd, kIdCalendarSound, options.NWC);
  FillSounds(hwnd, kIdTaskSound, options.NWT);
  FillSounds(hwnd, kIdAlarmSound, options.NWL);
  // The volume list holds the four choices in order, so its index is NV.
  ResetList(hwnd, kIdVolume);
  for (UINT id = kStrNormal; id <= kStrQuietThenLouder; ++id) {
    WCHAR text[64] = {};
    LoadStringW(GetToolHost()->Module(), id, text, static_cast<int>(std::size(text)));
    AddListString(hwnd, kIdVolume, text);
  }
  // An NV above 3 leaves no volume selected rather than picking a wrong one.
  if (options.NV <= 3) SetListSelection(hwnd, kIdVolume, static_cast<int>(options.NV));
  CheckDlgButton(hwnd, kIdPlayWhenMuted, options.NM ? BST_CHECKED : BST_UNCHECKED);
  // These ranges, 0 to 59, 0 to 30 and 0 to 120, are the same highest values StoreSettings
  // accepts.
  suite::FillComboWithNumbers(GetDlgItem(hwnd, kIdPlaySeconds), 0, 59, 1, -1);
  suite::SelectComboNumber(GetDlgItem(hwnd, kIdPlaySeconds), options.NT1);
  suite::FillComboWithNumbers(GetDlgItem(hwnd, kIdRepeatMinutes), 0, 30, 1, -1);
  suite::SelectComboNumber(GetDlgItem(hwnd, kIdRepeatMinutes), options.NT2);
  suite::FillComboWithNumbers(GetDlgItem(hwnd, kIdStopMinutes), 0, 120, 1, -1);
  suite::SelectComboNumber(GetDlgItem(hwnd, kIdStopMinutes), options.NT3);
}

void CChimerLogic::StoreSettings(HWND hwnd) {
  ToolOptions& options = GetToolHost()->Options();
  options.NT = IsDlgButtonChecked(hwnd, kIdChimerEnable) == BST_CHECKED ? 1 : 0;
  StoreSound(hwnd, kIdCalendarSound, options.NWC);
  StoreSound(hwnd, kIdTaskSound, options.NWT);
  StoreSound(hwnd, kIdAlarmSound, options.NWL);
  const int volume = GetListSelection(hwnd, kIdVolume);
  // With no selection, -1, NV keeps its old value.
  if (volume >= 0 && volume <= 3) options.NV = static_cast<DWORD>(volume);
  options.NM = IsDlgButtonChecked(hwnd, kIdPlayWhenMuted) == BST_CHECKED ? 1 : 0;
  StoreNumber(hwnd, kIdPlaySeconds, 59, &options.NT1);
  StoreNumber(hwnd, kIdRepeatMinutes, 30, &options.NT2);
  StoreNumber(hwnd, kIdStopMinutes, 120, &options.NT3);
}

CChimerDialog::CChimerDialog() = default;

BOOL CChimerDialog::OnInitDialog(HWND hwnd) {
  SetUpToolWindow(hwnd, {kChimerMenuBar, true, kToolDialogFlags});
  // The snapshot is taken before any control can change the options, so Cancel has the values from
  // when the dialog opened.
  m_copy = GetToolHost()->Options();
  ShowSettings(hwnd);
  SetFocus(GetDlgItem(hwnd, kIdChimerEnable));
  return CChimerLogic::OnInitDialog(hwnd);
}

void CChimerDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    Cancel(hwnd);
    return;
  }
  ToolHost* host = GetToolHost();
  // NT is read before StoreSettings so the player is touched only when OK really changes it.
  const DWORD wasOn = host->Options().NT;
  StoreSettings(hwnd);
  suite::TellSettingsSave(hwnd, nullptr, host->SaveOptions());
  const DWORD on = host->Options().NT;
  if (on != wasOn) {
    if (CReminderPlayer* player = host->ReminderPlayer()) {
      // The platform's own reminder sound is turned off while the chimer is on, and back on when
      // it is off; with no player yet, only the options change.
      player->SetPlatformReminderSound(on ? FALSE : TRUE);
      if (on)
        player->ArmMinuteTimer(host->BarWindow());
      else
        player->StopAll();
    }
  }
  EndDialog(hwnd, id);
}

void CChimerDialog::Cancel(HWND hwnd) {
  ToolOptions& options = GetToolHost()->Options();
  // Only the fields this dialog edits are restored, then saved; other options keep their current
  // values.
  options.NT = m_copy.NT;
  options.NM = m_copy.NM;
  lstrcpyW(options.NWC, m_copy.NWC);
  lstrcpyW(options.NWT, m_copy.NWT);
  lstrcpyW(options.NWL, m_copy.NWL);
  options.NV = m_copy.NV;
  options.NT1 = m_copy.NT1;
  options.NT2 = m_copy.NT2;
  options.NT3 = m_copy.NT3;
  GetToolHost()->SaveOptions();
  // The save result is not checked, and the dialog ends with 0 instead of the control id.
  EndDialog(hwnd, 0);
}

}  // namespace tessivo
