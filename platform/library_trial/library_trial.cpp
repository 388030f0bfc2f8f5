// The trial of a library, run by the platform in a process of its own
// before a program maps the library itself: the host's loader trusts the
// file it maps, and a damaged one (a segment cut short is a bus error as it
// is touched, a relocation out of place a segmentation fault) would end the
// program at every start. Here only this process ends.
//
//   ce-library-trial LIBRARY [PLATFORM]
//
// PLATFORM is the platform library the program has loaded: it is loaded
// first, so LIBRARY binds to it as it would in the program (and finds it by
// its name wherever LIBRARY lies). LIBRARY's loaded segments are checked to
// lie inside its file, then it is loaded with every symbol bound at once and
// every page of its segments is read. Only then is "loaded" written to
// descriptor 3: a library whose start ends the process (exit, a crash, a
// signal) ends the trial before that report, whatever its status. A refusal
// writes its reason to descriptor 3 instead. Exit status: 0 loaded, 1
// refused by the loader, 2 wrong use, 3 damaged. Nothing else is run: the
// process ends at once, without the exit handlers of what it loaded. It
// ends with the thread that started it, so a library whose start never
// ends is not left behind by a program that ended meanwhile.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kernel/library_file.h"

namespace {

constexpr int kLoaded = 0;
constexpr int kRefused = 1;
constexpr int kWrongUse = 2;
constexpr int kDamaged = 3;

void Report(std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    for (std::size_t left = std::strlen(part); left > 0;) {
      const ssize_t n = ::write(3, part, left);
      if (n <= 0) return;
      part += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

[[noreturn]] void Refuse(const char* what) {
  const char* why = ::dlerror();
  Report({what, why != nullptr ? why : "refused"});
  ::_exit(kRefused);
}

[[noreturn]] void Damaged(const char* why) {
  Report({why});
  ::_exit(kDamaged);
}

// The loadable segments of the library's file, checked to lie inside it.
// A file that is no 64-bit ELF object of this byte order is left to the
// loader, which refuses it with its own reason (none are loaded).
std::vector<Elf64_Phdr> LoadedSegments(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  ce::kernel::LibraryFileCheck check = ce::kernel::CheckLibraryFile(fd);
  ::close(fd);
  if (!check.fault.empty()) Damaged(check.fault.c_str());
  return std::move(check.segments);
}

// Reads a byte of every page of the segments' file contents as mapped, so
// a page the file does not hold ends the trial rather than the program.
// Not checked by the address sanitizer: a byte read may lie in the poisoned
// space it keeps around a library's variables.
__attribute__((no_sanitize_address)) void ReadEveryPage(void* library, const std::vector<Elf64_Phdr>& segments) {
  link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) Refuse("");
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  volatile unsigned char sink = 0;
  for (const Elf64_Phdr& segment : segments) {
    if ((segment.p_flags & PF_R) == 0 || segment.p_filesz == 0) continue;
    const std::uintptr_t start = map->l_addr + segment.p_vaddr;
    const std::uintptr_t end = start + segment.p_filesz;
    for (std::uintptr_t at = start; at < end; at = (at | (page - 1)) + 1) {
      sink = sink ^ *reinterpret_cast<const volatile unsigned char*>(at);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return kWrongUse;
  // Ends with the thread that started it (checked once more in case that
  // thread already ended before the request was made).
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(kWrongUse);
  if (argc == 3 && ::dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL) == nullptr) Refuse("the platform library: ");
  const std::vector<Elf64_Phdr> segments = LoadedSegments(argv[1]);
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Refuse("");
  ReadEveryPage(library, segments);
  Report({"loaded"});
  ::_exit(kLoaded);
}
