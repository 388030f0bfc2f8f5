/*
 * Reports registry saves that failed: a logged line when ce::EndingUnattended says the run is
 * ending unattended, and an exclamation box otherwise. Both functions return true only for
 * ERROR_SUCCESS, and then they show nothing.
 */
#include "common/registry_at_close.h"

#include <string>

#include "ce/winmain.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "common/log.h"

namespace suite {

namespace {

std::wstring WhyNotWritten(LONG status) {
  // Only a full disk gets its own wording; every other failure code reads the same.
  return status == static_cast<LONG>(ERROR_DISK_FULL) ? L"the device is full" : L"the device refused to write them";
}

}  // namespace

bool TellSettingsSave(HWND owner, LPCWSTR caption, LONG status) {
  if (status == ERROR_SUCCESS) return true;
  const std::wstring why = WhyNotWritten(status);
  // Without a caption of its own, the box has the dialog's title.
  WCHAR title[128] = {};
  // The borrowed title is cut to 127 characters.
  if (caption == nullptr && owner != nullptr) GetWindowTextW(owner, title, 128);
  const std::wstring named = caption != nullptr ? caption : title;
  if (ce::EndingUnattended()) {
    LogLine(L"%s: the settings were not saved: %s; the stored settings stay as they were", named.c_str(), why.c_str());
  } else {
    const std::wstring text = L"The settings could not be saved: " + why + L". The stored settings stay as they were.";
    MessageBoxW(owner, text.c_str(), named.c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
  return false;
}

bool SaveRegistryAtClose(LPCWSTR program) {
  // Flushing HKEY_CURRENT_USER writes this run's changes out, and its status is the only check
  // made at close.
  const LONG status = RegFlushKey(HKEY_CURRENT_USER);
  if (status == ERROR_SUCCESS) return true;
  const std::wstring why = WhyNotWritten(status);
  if (ce::EndingUnattended()) {
    LogLine(L"%s: the settings changed in this run were not saved at the close: %s; the settings file stays as it was",
            program, why.c_str());
  } else {
    const std::wstring text =
        L"The settings changed in this run could not be saved: " + why + L". The settings file stays as it was.";
    MessageBoxW(nullptr, text.c_str(), program, MB_OK | MB_ICONEXCLAMATION);
  }
  return false;
}

}  // namespace suite
