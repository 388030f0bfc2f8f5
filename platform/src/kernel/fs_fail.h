// The end of a file call that fails: the thread's last error is set and the
// call returns FALSE.
#pragma once

#include "ce/minwindef.h"
#include "ce/winbase.h"

namespace ce::kernel::fs {

inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace ce::kernel::fs
