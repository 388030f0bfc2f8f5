// Libraries are tried in a process of their own before the program maps
// them: the host's loader trusts the file it maps, and a damaged library (a
// segment cut short, a program header or relocation out of place) crashes
// the process that loads it, before any refusal. The trial is the program
// "ce-library-trial" beside the platform library; it loads the platform
// library the program has loaded and then the library, and only it ends if
// the loader crashes. The library counts as loaded only on the trial's own
// report, written once the load returned and every page of the library's
// segments was read: a library whose start ends the process, crashes it or
// never ends (the trial is stopped after a limit the build sets) is
// refused, and so is one whose loaded segments lie outside its file. A
// verdict is kept by the file's identity (device, inode, size, change and
// modification times), a refusal across starts too (library_verdicts.h),
// so a library is tried once for as long as it stays the same file. The
// libraries installed beside the running program, unchanged since it
// started, are part of the product as the program itself is and are not
// tried; their files get the checks that cost nothing (library_file.h), so
// one cut short is refused rather than mapped.
#pragma once

#include <sys/stat.h>

#include <string>

#include "ce/minwindef.h"

namespace ce::kernel {

struct LibraryVerdict {
  // 0: it loads. ERROR_BAD_FORMAT: the loader refuses it (no library, one
  // for another machine, one it cannot complete). ERROR_BAD_EXE_FORMAT: its
  // file is damaged (a loaded segment outside it), its start crashed, ended
  // or held up the trial, its file changed while it was tried, or no trial
  // could be run.
  DWORD error = 0;
  std::string reason;  // why, for a message
};

// The verdict on the library file `host` whose identity is `st`.
LibraryVerdict TryLibrary(const std::string& host, const struct stat& st);

}  // namespace ce::kernel
