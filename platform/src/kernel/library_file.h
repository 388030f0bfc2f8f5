// The checks of a library's file that cost nothing: its own ELF headers and
// loaded segments against its size and the ELF rules for them, read before
// anything maps it. The host's loader trusts the file it maps: a loaded
// segment the file does not hold is a bus error as it is touched, and
// segments out of order, over one another, longer in the file than in
// memory, or a dynamic section or program header segment outside them make
// the loader crash or end the process, in whatever process loaded it. The
// library trial runs these before its load, and the platform runs them on
// the libraries it loads without a trial (those installed with the program).
// Built into the trial program as well, so it uses nothing of the platform.
#pragma once

#include <elf.h>

#include <string>
#include <vector>

namespace ce::kernel {

struct LibraryFileCheck {
  // Why the file is damaged, for a message; empty when its headers and
  // loaded segments lie inside it and keep the rules, and for a file that
  // is no 64-bit ELF object of this byte order (the loader refuses it with
  // its own reason).
  std::string fault;
  std::vector<Elf64_Phdr> segments;  // its loaded segments, when sound
};

// Checks the library file open as `fd` (a regular file).
LibraryFileCheck CheckLibraryFile(int fd);

}  // namespace ce::kernel
