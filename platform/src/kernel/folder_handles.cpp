// Folder handles: a tree is walked and emptied relative to folders already
// open, never by a path looked up again, so a name swapped for a link while
// the walk runs cannot lead it elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/device_path.h"
#include "kernel/file_meta.h"
#include "kernel/fs_fail.h"
#include "kernel/host_names.h"
#include "kernel/folder_handle.h"
#include "kernel/open_files.h"
#include "kernel/volume.h"

namespace ce::kernel::fs {

FolderObject::~FolderObject() { ::close(fd); }

std::shared_ptr<FolderObject> LookupFolder(HANDLE folder) {
  return LookupHandleAs<FolderObject>(folder, HandleKind::Folder);
}

bool EntryName(LPCWSTR name, std::string& hostName) {
  if (name == nullptr) return false;
  const std::wstring_view text(name);
  if (text.empty() || text.size() >= MAX_PATH || text == L"." || text == L"..") return false;
  if (text.find_first_of(L"\\/") != std::wstring_view::npos) return false;
  hostName = HostNameOfDevice(text);
  return true;
}

namespace {

HANDLE FailWith(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// A link met where a folder was asked for is refused, as is a path out of
// the device.
DWORD OpenError(int error) { return error == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(error); }

// The entry `name` of the folder, not followed; 0 or the error to report.
DWORD EntryOf(const FolderObject& folder, LPCWSTR name, std::string& hostName, struct stat& st) {
  if (!EntryName(name, hostName)) return ERROR_INVALID_NAME;
  if (folder.atRoot && IsHiddenRootEntry(hostName)) return ERROR_ACCESS_DENIED;
  if (::fstatat(folder.fd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
  }
  return 0;
}

}  // namespace
}  // namespace ce::kernel::fs

using namespace ce::kernel;
using namespace ce::kernel::fs;

HANDLE OpenFolderW(LPCWSTR path) {
  Resolved entry;
  if (const DWORD error = Resolve(path, entry)) return FailWith(error);
  if (!entry.exists) return FailWith(ERROR_PATH_NOT_FOUND);
  if (!entry.isDirectory) return FailWith(ERROR_DIRECTORY);
  const int fd = OpenFolderNoLinks(entry);
  if (fd < 0) return FailWith(OpenError(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const DWORD error = ErrorFromErrno(errno);
    ::close(fd);
    return FailWith(error);
  }
  auto folder = std::make_shared<FolderObject>(fd, st.st_dev, entry.volume, entry.device == L"\\");
  return InsertHandle(std::move(folder));
}

HANDLE OpenFolderInW(HANDLE handle, LPCWSTR name) {
  const auto folder = LookupFolder(handle);
  if (!folder) return nullptr;
  std::string hostName;
  if (!EntryName(name, hostName)) return FailWith(ERROR_INVALID_NAME);
  if (folder->atRoot && IsHiddenRootEntry(hostName)) return FailWith(ERROR_ACCESS_DENIED);
  const int fd = ::openat(folder->fd, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    // The host says "not a folder" for a link refused this way.
    if (::fstatat(folder->fd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return FailWith(ERROR_ACCESS_DENIED);
    }
    return FailWith(error == ENOENT ? ERROR_PATH_NOT_FOUND : OpenError(error));
  }
  if (::fstat(fd, &st) != 0 || st.st_dev != folder->device) {
    // Another host file system mounted here (or one that cannot be told):
    // not the tree the first folder stands in.
    ::close(fd);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  return InsertHandle(std::make_shared<FolderObject>(fd, folder->device, folder->volume, false));
}

BOOL DeleteFileInW(HANDLE handle, LPCWSTR name) {
  const auto folder = LookupFolder(handle);
  if (!folder) return FALSE;
  std::string hostName;
  struct stat st {};
  if (const DWORD error = EntryOf(*folder, name, hostName, st)) return Fail(error);
  const bool link = S_ISLNK(st.st_mode);
  if (S_ISDIR(st.st_mode) || (!link && !(st.st_mode & S_IWUSR))) return Fail(ERROR_ACCESS_DENIED);
  FileKey key;
  const bool keyed = !link && KeyOfEntryAt(folder->fd, hostName, key);
  if (keyed && OpenForbids(key, 0, true)) return Fail(ERROR_SHARING_VIOLATION);
  if (::unlinkat(folder->fd, hostName.c_str(), 0) != 0) return Fail(ErrorFromErrno(errno));
  if (keyed) StoreMeta(key, std::nullopt);
  if (!link && st.st_nlink <= 1) ReleaseSpace(folder->volume, static_cast<std::uint64_t>(st.st_size));
  return TRUE;
}

BOOL RemoveDirectoryInW(HANDLE handle, LPCWSTR name) {
  const auto folder = LookupFolder(handle);
  if (!folder) return FALSE;
  std::string hostName;
  struct stat st {};
  if (const DWORD error = EntryOf(*folder, name, hostName, st)) return Fail(error);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (st.st_dev != folder->device) return Fail(ERROR_ACCESS_DENIED);
  FileKey key;
  const bool keyed = KeyOfEntryAt(folder->fd, hostName, key);
  if (::unlinkat(folder->fd, hostName.c_str(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    return Fail(error == ENOTEMPTY || error == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(error));
  }
  if (keyed) StoreMeta(key, std::nullopt);
  return TRUE;
}
