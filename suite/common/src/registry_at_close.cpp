#include "common/registry_at_close.h"

#include <string>

#include "ce/winmain.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "common/log.h"

namespace suite {

bool SaveRegistryAtClose(LPCWSTR program) {
  const LONG status = RegFlushKey(HKEY_CURRENT_USER);
  if (status == ERROR_SUCCESS) return true;
  const std::wstring why =
      status == static_cast<LONG>(ERROR_DISK_FULL) ? L"the device is full" : L"the device refused to write them";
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
