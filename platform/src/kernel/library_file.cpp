#include "kernel/library_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ce::kernel {
namespace {

// More program headers than any library has: a count past it is damage.
constexpr std::size_t kMostHeaders = 1024;

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

LibraryFileCheck CheckLibraryFile(int fd) {
  LibraryFileCheck check;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return check;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  Elf64_Ehdr header{};
  if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return check;
  }
  if (header.e_phnum > kMostHeaders || header.e_phoff > size ||
      size - header.e_phoff < std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)) {
    check.fault = "its program headers lie past the end of its file";
    return check;
  }
  std::vector<Elf64_Phdr> headers(header.e_phnum);
  if (!ReadAt(fd, headers.data(), headers.size() * sizeof(Elf64_Phdr), header.e_phoff)) {
    check.fault = "its program headers cannot be read";
    return check;
  }
  for (const Elf64_Phdr& segment : headers) {
    if (segment.p_type != PT_LOAD) continue;
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
      check.fault = "a loaded segment lies past the end of its file";
      check.segments.clear();
      return check;
    }
    check.segments.push_back(segment);
  }
  return check;
}

}  // namespace ce::kernel
