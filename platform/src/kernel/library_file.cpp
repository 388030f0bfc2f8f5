#include "kernel/library_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ce::kernel {
namespace {

// More program headers than any library has: a count past it is damage.
constexpr std::size_t kMostHeaders = 1024;
// A file of the other byte order is not read here: its fields would read
// as other numbers.
constexpr unsigned char kHostByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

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

// What the ELF rules forbid of a loaded segment, given those before it: the
// loader maps it as it is, and one that breaks them lays the library out
// over itself or reads past what it mapped, a crash or an end of the
// process in the loader rather than a refusal. Null when it keeps them.
const char* SegmentFault(const Elf64_Phdr& segment, const std::vector<Elf64_Phdr>& before) {
  if (segment.p_filesz > segment.p_memsz) return "a loaded segment is longer in its file than in memory";
  if (segment.p_memsz > UINT64_MAX - segment.p_vaddr) return "a loaded segment runs past the end of memory";
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (page != 0 && segment.p_vaddr % page != segment.p_offset % page) {
    return "a loaded segment's address and its offset in its file differ within a page";
  }
  if (before.empty()) return nullptr;
  // In address order, each after the end of the one before.
  const Elf64_Phdr& last = before.back();
  if (segment.p_vaddr < last.p_vaddr) return "its loaded segments are not in address order";
  if (segment.p_vaddr < last.p_vaddr + last.p_memsz) return "two of its loaded segments overlap";
  return nullptr;
}

// Whether `segment` lies inside what one loaded segment maps of its file.
bool InsideLoadedBytes(const Elf64_Phdr& segment, const std::vector<Elf64_Phdr>& loads) {
  for (const Elf64_Phdr& load : loads) {
    if (segment.p_vaddr >= load.p_vaddr && segment.p_vaddr - load.p_vaddr <= load.p_filesz &&
        segment.p_memsz <= load.p_filesz - (segment.p_vaddr - load.p_vaddr)) {
      return true;
    }
  }
  return false;
}

}  // namespace

LibraryFileCheck CheckLibraryFile(int fd) {
  LibraryFileCheck check;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return check;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  Elf64_Ehdr header{};
  if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kHostByteOrder ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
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
    } else if (const char* fault = SegmentFault(segment, check.segments)) {
      check.fault = fault;
    }
    if (!check.fault.empty()) {
      check.segments.clear();
      return check;
    }
    check.segments.push_back(segment);
  }
  // The loader reads these through the loaded segments: outside them it
  // reads memory that is not the library's.
  for (const Elf64_Phdr& segment : headers) {
    if ((segment.p_type == PT_DYNAMIC || segment.p_type == PT_PHDR) && !InsideLoadedBytes(segment, check.segments)) {
      check.fault = segment.p_type == PT_DYNAMIC ? "its dynamic section lies outside its loaded segments"
                                                 : "its program headers' segment lies outside its loaded segments";
      check.segments.clear();
      return check;
    }
  }
  return check;
}

}  // namespace ce::kernel
