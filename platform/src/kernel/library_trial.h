// Libraries are tried in a process of their own before the program maps
// them: the host's loader trusts the file it maps, and a damaged library (a
// segment cut short, a program header or relocation out of place) crashes
// the process that loads it, before any refusal. The trial is the program
// "ce-library-trial" beside the platform library; it loads the platform
// library the program has loaded and then the library, and only it ends if
// the loader crashes. A verdict is kept by the file's identity (device,
// inode, size, change and modification times), so a library is tried once
// for as long as it stays the same file. The libraries installed beside the
// running program, unchanged since it started, are part of the product as
// the program itself is and are not tried.
#pragma once

#include <sys/stat.h>

#include <string>

#include "ce/minwindef.h"

namespace ce::kernel {

struct LibraryVerdict {
  // 0: it loads. ERROR_BAD_FORMAT: the loader refuses it (no library, one
  // for another machine, one it cannot complete). ERROR_BAD_EXE_FORMAT: it
  // crashed or held up the loader in the trial, its file changed while it
  // was tried, or no trial could be run.
  DWORD error = 0;
  std::string reason;  // why, for a message
};

// The verdict on the library file `host` whose identity is `st`.
LibraryVerdict TryLibrary(const std::string& host, const struct stat& st);

}  // namespace ce::kernel
