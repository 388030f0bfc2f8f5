// The cheap checks of a library's file before anything maps it: any bytes
// are either refused with a reason and no segments, or taken with loaded
// segments that lie inside the file, are no longer in it than in memory,
// and follow one another in address order without overlapping.
//   ce_fuzz_library_file [-runs=N] [file...]
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "kernel/library_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, const T& value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A small library's headers: two loaded segments, the dynamic section in
// the second, the program headers in the first.
std::vector<std::uint8_t> SmallLibrary(bool withPhdr) {
  std::vector<std::uint8_t> bytes(0x300, 0);
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  std::vector<Elf64_Phdr> segments = {
      {PT_LOAD, PF_R, 0, 0, 0, 0x200, 0x200, 0x1000},
      {PT_LOAD, PF_R | PF_W, 0x200, 0x1200, 0x1200, 0x100, 0x300, 0x1000},
      {PT_DYNAMIC, PF_R | PF_W, 0x200, 0x1200, 0x1200, 0x80, 0x80, 8},
  };
  if (withPhdr) {
    segments.insert(segments.begin(), {PT_PHDR, PF_R, sizeof(Elf64_Ehdr), sizeof(Elf64_Ehdr), sizeof(Elf64_Ehdr),
                                       4 * sizeof(Elf64_Phdr), 4 * sizeof(Elf64_Phdr), 8});
  }
  header.e_phnum = static_cast<Elf64_Half>(segments.size());
  Put(bytes, 0, header);
  for (std::size_t i = 0; i < segments.size(); ++i) Put(bytes, sizeof header + i * sizeof(Elf64_Phdr), segments[i]);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The check reads an open file: the input goes to one in memory.
  const int fd = ::memfd_create("library", MFD_CLOEXEC);
  if (fd < 0) Fail("no file in memory can be made");
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) Fail("the input cannot be written to its file");
    at += static_cast<std::size_t>(n);
  }
  const auto check = ce::kernel::CheckLibraryFile(fd);
  ::close(fd);
  if (!check.fault.empty()) {
    if (!check.segments.empty()) Fail("a file refused still names loaded segments");
    return 0;
  }
  const Elf64_Phdr* before = nullptr;
  for (const Elf64_Phdr& segment : check.segments) {
    if (segment.p_type != PT_LOAD) Fail("a segment taken as loaded is not one");
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
      Fail("a segment taken lies past the file");
    if (segment.p_filesz > segment.p_memsz) Fail("a segment taken is longer in its file than in memory");
    if (before != nullptr && segment.p_vaddr < before->p_vaddr + before->p_memsz) {
      Fail("the segments taken overlap or are out of order");
    }
    before = &segment;
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> KsFuzzSeeds() { return {SmallLibrary(true), SmallLibrary(false)}; }

std::vector<std::string> KsFuzzDictionary() {
  using ks_fuzz::LittleEndian;
  return {ELFMAG,
          LittleEndian(PT_LOAD, 4),
          LittleEndian(PT_DYNAMIC, 4),
          LittleEndian(PT_PHDR, 4),
          LittleEndian(0x1000, 4),
          LittleEndian(0xFFFFFFFF, 4),
          LittleEndian(sizeof(Elf64_Phdr), 2)};
}
