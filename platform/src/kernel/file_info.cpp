#include "kernel/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "ce/kernel/file.h"
#include "kernel/file_meta.h"

namespace ce::kernel::fs {

namespace {

// A link tells only what it is itself: its own times, no size, and whether
// it stands for a folder (so a folder the device reaches through a link
// inside it still reads as one). Its target's size, dates and attributes
// never show: a link out of the device, which is never opened, must not
// look like the file it leads to.
bool InfoOfLink(const std::string& host, const struct stat& own, EntryInfo& info) {
  FileKey key;
  if (!KeyOfEntryAt(AT_FDCWD, host, key)) return false;
  info = EntryInfo{};
  struct stat target {};
  info.directory = ::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  info.attributes = FILE_ATTRIBUTE_REPARSE_POINT | (info.directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  info.creation = CreationTime(key, own);
  info.lastAccess = FileTimeFromTimespec(own.st_atim);
  info.lastWrite = FileTimeFromTimespec(own.st_mtim);
  return true;
}

}  // namespace

bool InfoOfHost(const std::string& host, bool isCard, EntryInfo& info) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return InfoOfLink(host, st, info);
  FileKey key;
  if (!KeyOfPath(host, key)) return false;
  const auto meta = LoadMeta(key);
  info = EntryInfo{};
  info.directory = S_ISDIR(st.st_mode);
  DWORD kept = meta ? meta->attributes : 0;
  if (info.directory) {
    info.attributes =
        FILE_ATTRIBUTE_DIRECTORY |
        (kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    if (isCard) info.attributes |= FILE_ATTRIBUTE_TEMPORARY;
  } else {
    info.attributes = kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (!(st.st_mode & S_IWUSR)) info.attributes |= FILE_ATTRIBUTE_READONLY;
    if (!S_ISREG(st.st_mode)) info.attributes |= FILE_ATTRIBUTE_HOST_SPECIAL;
    if (info.attributes == 0) info.attributes = FILE_ATTRIBUTE_NORMAL;
    if (S_ISREG(st.st_mode)) info.size = static_cast<std::uint64_t>(st.st_size);
  }
  info.creation = (meta && meta->creation) ? meta->creation : CreationTime(key, st);
  info.lastAccess = FileTimeFromTimespec(st.st_atim);
  info.lastWrite = FileTimeFromTimespec(st.st_mtim);
  return true;
}

}  // namespace ce::kernel::fs
