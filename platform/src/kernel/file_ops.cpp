// Calls on files and folders by name: delete, move, copy, folders and
// attributes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/clock.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/file_info.h"
#include "kernel/file_meta.h"
#include "kernel/fs_fail.h"
#include "kernel/folder_walk.h"
#include "kernel/host_runs.h"
#include "kernel/open_files.h"
#include "kernel/volume.h"
#include "kernel/work_files.h"

namespace ce::kernel::fs {
namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Resolves a name that must exist; 0 or the error to report.
DWORD ResolveExisting(LPCWSTR name, Resolved& out) {
  if (const DWORD error = Resolve(name, out)) return error;
  return out.exists ? 0 : ERROR_FILE_NOT_FOUND;
}

std::string ParentOf(const std::string& host) { return host.substr(0, host.rfind('/')); }

constexpr std::string_view kWorkPrefix = ".ce-partial-";

// How many work files this process has named.
std::atomic<unsigned> g_workFiles{0};

// A sibling name for work in progress, in the folder the result will live in.
std::string TempSibling(const std::string& folder) { return NewWorkFile(folder); }

std::uint64_t TreeSize(const std::string& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  std::uint64_t total = 0;
  if (DIR* dir = ::opendir(host.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") total += TreeSize(host + "/" + name);
    }
    ::closedir(dir);
  }
  return total;
}

// Removes the entry `name` of an open folder and, for a folder, all it
// holds, each relative to the folder opened before and never through a link.
void RemoveTreeAt(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  FileKey key;
  if (KeyOfEntryAt(folder, name, key)) StoreMeta(key, std::nullopt);
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(folder, name.c_str(), 0);
    return;
  }
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* dir = ::fdopendir(fd)) {
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(child);
      }
      for (const std::string& child : names) RemoveTreeAt(::dirfd(dir), child);
      ::closedir(dir);
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// Copies one file's bytes, permission and times to a new entry `toName` of
// the open folder `toFolder`. With keepCreation the record of the source
// (creation time and attributes) goes with it; otherwise the copy is
// created now with the same attributes. Returns 0 or an errno value; a
// failed copy leaves nothing behind.
int CopyHostFile(const std::string& from, int toFolder, const std::string& toName, bool keepCreation) {
  const int in = OpenRegularHostFile(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  // A file the host may not read is not read for a copy either, as
  // CreateFileW refuses it to readers: a privileged host process could
  // read it all the same.
  if ((st.st_mode & S_IRUSR) == 0) {
    ::close(in);
    return EACCES;
  }
  const int out = ::openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  if (st.st_size > 0 && ::fallocate(out, 0, 0, st.st_size) != 0 && (errno == ENOSPC || errno == EDQUOT)) error = errno;
  std::vector<char> buffer(1 << 16);
  while (error == 0) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && error == 0;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : ENOSPC;
      if (w > 0) done += w;
    }
  }
  if (error == 0 && ::ftruncate(out, st.st_size) != 0) error = errno;
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (error == 0) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, st.st_mode & 07777);
    FileKey fromKey;
    FileKey toKey;
    if (KeyOfPath(from, fromKey) && KeyOfFd(out, toKey)) {
      FileMeta meta = LoadMeta(fromKey).value_or(FileMeta{});
      if (keepCreation) {
        meta.creation = CreationTime(fromKey, st);
      } else {
        meta.creation = toKey.birth == 0 ? SystemTimeNow100ns() : 0;
      }
      if (meta.creation != 0 || meta.attributes != 0) StoreMeta(toKey, meta);
    }
  }
  ::close(in);
  ::close(out);
  if (error != 0) RemoveTreeAt(toFolder, toName);
  return error;
}

// Copies a file or a whole folder to the new entry `toName` of the open
// folder `toFolder`, each folder made relative to the one before.
int CopyTree(const std::string& from, int toFolder, const std::string& toName) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return CopyHostFile(from, toFolder, toName, true);
  if (::mkdirat(toFolder, toName.c_str(), st.st_mode & 07777) != 0) return errno;
  FileKey fromKey;
  FileKey toKey;
  if (KeyOfPath(from, fromKey) && KeyOfEntryAt(toFolder, toName, toKey)) {
    if (const auto meta = LoadMeta(fromKey)) StoreMeta(toKey, meta);
  }
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return errno;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  const int to = ::openat(toFolder, toName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (to < 0) return errno;
  int error = 0;
  for (const std::string& name : names) {
    if ((error = CopyTree(from + "/" + name, to, name)) != 0) break;
  }
  ::close(to);
  return error;
}

// Renames without ever replacing an existing entry. Returns 0 or an errno
// value (EEXIST when the target exists).
int RenameNoReplace(const HeldEntry& from, const HeldEntry& to, bool directory) {
  if (::renameat2(from.folder(), from.name(), to.folder(), to.name(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // A host file system without the no-replace rename.
  if (!directory) {
    if (::linkat(from.folder(), from.name(), to.folder(), to.name(), 0) != 0) return errno;
    ::unlinkat(from.folder(), from.name(), 0);
    return 0;
  }
  struct stat st {};
  if (::fstatat(to.folder(), to.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(from.folder(), from.name(), to.folder(), to.name()) == 0 ? 0 : errno;
}

// The entries a call works on, each in its folder reached without following
// a link (folder_walk.h); false with the call's error set when one of them
// cannot be reached so.
template <typename... Entries>
bool Reached(const Entries&... entries) {
  for (const HeldEntry* entry : {&entries...}) {
    if (!entry->ok()) {
      SetLastError(entry->error() == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(entry->error()));
      return false;
    }
  }
  return true;
}

// Changes the permission of the file a resolved device path reaches, links
// on its way replaced by where they lead: the file is opened (O_PATH, not
// through a link) and changed through its descriptor, so a link put in its
// place meanwhile is refused. False with the call's error set.
bool ChangeMode(const std::string& host, mode_t mode) {
  const HeldEntry entry = DeviceEntry(host, true);
  if (!Reached(entry)) return false;
  const int fd = ::openat(entry.folder(), entry.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
    const int error = fd < 0 ? errno : ELOOP;
    if (fd >= 0) ::close(fd);
    SetLastError(ErrorFromErrno(error));
    return false;
  }
  // An O_PATH descriptor is changed through its name in /proc.
  const bool changed = ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode) == 0;
  const int error = errno;
  ::close(fd);
  if (!changed) SetLastError(ErrorFromErrno(error));
  return changed;
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::wstring LeafOf(LPCWSTR name) {
  std::wstring text(name);
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  const auto cut = text.find_last_of(L"\\/");
  return cut == std::wstring::npos ? text : text.substr(cut + 1);
}

bool IsReadOnlyFile(const Resolved& entry) { return !entry.isDirectory && !(entry.st.st_mode & S_IWUSR); }

bool FileIsHeld(const std::string& host, bool deleting, DWORD access) {
  FileKey key;
  return KeyOfPath(host, key) && OpenForbids(key, access, deleting);
}

// The record of the folders work files were made in, and the lock that
// keeps its readers and writers of every process apart. Both are opened
// without waiting and never through a link: a FIFO, socket, folder or link
// in their place is reported and the work goes on without it.
std::string WorkFolderRecord() { return ce::device::RuntimeFolder() + "/work-folders.txt"; }

// A record larger than this is none of the device's: it is left unread.
constexpr std::size_t kLargestRecord = 16u << 20;

// Each fault is told once a process: the record is used by every move and
// copy.
void ReportRecordFailure(const char* what, const std::string& path, int error) {
  const std::string why = error == EFBIG ? "larger than 16 MiB" : HostOpenFailure(path, error);
  DiagnosticOnce("files: cannot %s %s: %s; work files left by killed programs may stay", what, path.c_str(),
                 why.c_str());
}

class RecordLock {
 public:
  RecordLock() {
    const std::string path = ce::device::RuntimeFolder() + "/work-folders.lock";
    fd_ = OpenOwnHostFile(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      ReportRecordFailure("lock", path, errno);
      return;
    }
    // A program stopped while it holds the lock is not waited for.
    if (!host::LockUnlessHolderStopped(fd_)) ReportRecordFailure("lock", path, EWOULDBLOCK);
  }
  ~RecordLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

 private:
  int fd_ = -1;
};

std::vector<std::string> ReadRecordLocked() {
  std::vector<std::string> folders;
  const std::string path = WorkFolderRecord();
  std::string text;
  if (!ReadOwnHostFile(path, text, kLargestRecord)) {
    if (errno != ENOENT) ReportRecordFailure("read", path, errno);
    return folders;
  }
  std::set<std::string> seen;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] == '/' && seen.insert(line).second) folders.push_back(std::move(line));
    start = end + 1;
  }
  return folders;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Notes `folder` in the record unless it is there already.
void NoteWorkFolder(const std::string& folder) {
  RecordLock recordLock;
  for (const std::string& noted : ReadRecordLocked()) {
    if (noted == folder) return;
  }
  const std::string path = WorkFolderRecord();
  const int fd = OpenOwnHostFile(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    ReportRecordFailure("write", path, errno);
    return;
  }
  WriteAll(fd, folder + "\n");
  ::close(fd);
}

// The process that made a work file of that name; 0 when the name is not
// one of a work file.
pid_t WorkFileOwner(std::string_view name) {
  if (name.substr(0, kWorkPrefix.size()) != kWorkPrefix) return 0;
  name.remove_prefix(kWorkPrefix.size());
  long long pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0 || pid > 0x7FFFFFFF) return 0;
  return static_cast<pid_t>(pid);
}

bool Running(pid_t pid) {
  // Before this process named a work file, one bearing its number is a
  // leftover of an earlier process that had the same number.
  if (pid == ::getpid()) return g_workFiles.load() > 0;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string NewWorkFile(const std::string& folder) {
  const unsigned n = g_workFiles.fetch_add(1);
  NoteWorkFolder(folder);
  return folder + "/" + std::string(kWorkPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

void RemoveLeftoverWorkFiles() {
  RecordLock recordLock;
  const std::vector<std::string> noted = ReadRecordLocked();
  std::string kept;
  std::size_t keptCount = 0;
  for (const std::string& folder : noted) {
    // Reached as every change a device path makes is, so a folder that
    // became a link out of the device since is passed over, never emptied.
    const int held = OpenDeviceFolder(folder);
    const int fd = held < 0 ? -1 : ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (held >= 0) ::close(held);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      if (fd >= 0) ::close(fd);
      // A folder that is gone (or left the device) holds nothing of the
      // device's; one that cannot be read now is looked at again by the
      // next start.
      if (error != ENOENT && error != ENOTDIR && error != ELOOP && error != EACCES) {
        kept += folder + "\n";
        ++keptCount;
      }
      continue;
    }
    std::vector<std::string> leftovers;
    bool inUse = false;
    while (const dirent* entry = ::readdir(dir)) {
      const pid_t owner = WorkFileOwner(entry->d_name);
      if (owner == 0) continue;
      if (Running(owner)) {
        inUse = true;
      } else {
        leftovers.emplace_back(entry->d_name);
      }
    }
    for (const std::string& name : leftovers) RemoveTreeAt(::dirfd(dir), name);
    ::closedir(dir);
    if (inUse) {
      kept += folder + "\n";
      ++keptCount;
    }
  }
  if (keptCount == noted.size()) return;
  // The record is written anew beside itself and put in place whole.
  const std::string record = WorkFolderRecord();
  const std::string fresh = record + ".new";
  const int fd = CreateOwnTempFile(fresh, 0644);
  if (fd < 0) {
    ReportRecordFailure("write", fresh, errno);
    return;
  }
  const bool written = WriteAll(fd, kept);
  ::close(fd);
  if (!written || !RenameOwnHostFile(fresh, record)) RemoveOwnHostFile(fresh);
}

}  // namespace ce::kernel::fs

using namespace ce::kernel::fs;

BOOL DeleteFileW(LPCWSTR fileName) {
  Resolved file;
  // A link is deleted as itself, wherever it leads (out of the device, or
  // nowhere); what it leads to stays, with its attributes, its records and
  // its room on the volume.
  if (const DWORD error = ResolveEntry(fileName, file)) return Fail(error);
  if (!file.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (file.isFixed || file.readOnly) return Fail(ERROR_ACCESS_DENIED);
  if (!file.isLink) {
    if (file.isDirectory || IsReadOnlyFile(file)) return Fail(ERROR_ACCESS_DENIED);
    if (FileIsHeld(file.host, true, 0)) return Fail(ERROR_SHARING_VIOLATION);
  }
  FileKey key;
  const bool keyed = !file.isLink && KeyOfPath(file.host, key);
  const HeldEntry entry = DeviceEntry(file.host, false);
  if (!Reached(entry)) return FALSE;
  if (::unlinkat(entry.folder(), entry.name(), 0) != 0) return Fail(ErrorFromErrno(errno));
  if (keyed) StoreMeta(key, std::nullopt);
  if (!file.isLink && file.st.st_nlink <= 1) ReleaseSpace(file.volume, static_cast<std::uint64_t>(file.st.st_size));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
  Resolved from;
  Resolved to;
  // A link is renamed as itself, wherever it leads; an entry already at the
  // new name is one even when it is a link.
  if (const DWORD error = ResolveEntry(existingName, from)) return Fail(error);
  if (!from.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (const DWORD error = ResolveEntry(newName, to)) return Fail(error);
  if (from.isFixed || to.isFixed || from.readOnly) return Fail(ERROR_ACCESS_DENIED);
  // Only within its folder: moved elsewhere, a link that names its target
  // relative to itself would lead nowhere, and on another volume it would
  // hold none of what it leads to.
  if (from.isLink && ParentOf(from.host) != ParentOf(to.host)) return Fail(ERROR_ACCESS_DENIED);
  if (!to.exists) {
    if (const DWORD error = PrepareWrite(to)) return Fail(error);
  }
  const std::string folder = ParentOf(to.host);
  std::string target = to.host;
  if (to.exists) {
    if (!SameEntry(from.st, to.st)) return Fail(ERROR_ALREADY_EXISTS);
    // The same entry under another spelling: a change of letter case only.
    target = HostChild(folder, LeafOf(newName));
    if (target == from.host) return TRUE;
  }
  if (from.isDirectory && (target + "/").compare(0, from.host.size() + 1, from.host + "/") == 0) {
    return Fail(ERROR_ACCESS_DENIED);  // a folder cannot move into itself
  }
  if (!from.isDirectory && !from.isLink && FileIsHeld(from.host, true, 0)) return Fail(ERROR_SHARING_VIOLATION);

  // Moving to another device volume needs room there, even when both lie on
  // one host file system.
  const HeldEntry source = DeviceEntry(from.host, false);
  const HeldEntry destination = DeviceEntry(target, false);
  if (!Reached(source, destination)) return FALSE;
  const std::uint64_t size = from.volume != to.volume ? TreeSize(from.host) : 0;
  if (!ReserveSpace(to.volume, size)) return Fail(ERROR_DISK_FULL);
  int error = RenameNoReplace(source, destination, from.isDirectory);
  if (error == EXDEV) {
    // Another host file system: copy beside the target, put the copy in
    // place, and only then remove the original, so a failure at any step
    // leaves the original whole.
    const std::uint64_t copied = from.volume != to.volume ? 0 : TreeSize(from.host);
    if (!ReserveSpace(to.volume, copied)) {
      ReleaseSpace(to.volume, size);
      return Fail(ERROR_DISK_FULL);
    }
    const HeldEntry partial = DeviceEntry(TempSibling(folder), false);
    error = partial.ok() ? CopyTree(from.host, partial.folder(), partial.name()) : partial.error();
    if (error == 0) error = RenameNoReplace(partial, destination, from.isDirectory);
    if (error != 0) {
      if (partial.ok()) RemoveTreeAt(partial.folder(), partial.name());
      ReleaseSpace(to.volume, size + copied);
      return Fail(error == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error));
    }
    RemoveTreeAt(source.folder(), source.name());
    ReleaseSpace(from.volume, size + copied);
    return TRUE;
  }
  if (error != 0) {
    ReleaseSpace(to.volume, size);
    return Fail(error == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error));
  }
  ReleaseSpace(from.volume, size);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if ((flags & ~MOVEFILE_REPLACE_EXISTING) != 0) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileW(existingName, newName);
  Resolved from;
  Resolved to;
  if (const DWORD error = ResolveExisting(existingName, from)) return Fail(error);
  if (const DWORD error = Resolve(newName, to)) return Fail(error);
  if (!to.exists || SameEntry(from.st, to.st)) return MoveFileW(existingName, newName);
  if (from.isDirectory || to.isDirectory || from.isFixed || to.isFixed || from.readOnly || to.readOnly ||
      IsReadOnlyFile(to)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (from.volume != to.volume) return Fail(ERROR_NOT_SAME_DEVICE);
  if (FileIsHeld(from.host, true, 0) || FileIsHeld(to.host, true, 0)) return Fail(ERROR_SHARING_VIOLATION);
  FileKey replaced;
  const bool keyed = KeyOfPath(to.host, replaced);
  const HeldEntry source = DeviceEntry(from.host, false);
  const HeldEntry destination = DeviceEntry(to.host, false);
  if (!Reached(source, destination)) return FALSE;
  if (::renameat(source.folder(), source.name(), destination.folder(), destination.name()) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  if (keyed) StoreMeta(replaced, std::nullopt);
  if (to.st.st_nlink <= 1) ReleaseSpace(to.volume, static_cast<std::uint64_t>(to.st.st_size));
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  Resolved from;
  Resolved to;
  if (const DWORD error = ResolveExisting(existingName, from)) return Fail(error);
  if (const DWORD error = Resolve(newName, to)) return Fail(error);
  if (from.isDirectory) return Fail(ERROR_ACCESS_DENIED);
  if (to.exists && to.readOnly && !failIfExists) {
    // Over an installed file: the copy becomes the device's own file.
    if (to.isDirectory || to.writeHost.empty() || IsReadOnlyFile(to)) return Fail(ERROR_ACCESS_DENIED);
    to.host = to.writeHost;
    to.exists = false;
    to.readOnly = false;
  }
  if (!to.exists) {
    if (const DWORD error = PrepareWrite(to)) return Fail(error);
  }
  if (to.exists) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (to.isDirectory || to.isFixed || IsReadOnlyFile(to)) return Fail(ERROR_ACCESS_DENIED);
    if (SameEntry(from.st, to.st) || FileIsHeld(to.host, true, GENERIC_WRITE)) return Fail(ERROR_SHARING_VIOLATION);
  } else if (to.isFixed) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (FileIsHeld(from.host, false, GENERIC_READ)) return Fail(ERROR_SHARING_VIOLATION);
  const auto size = static_cast<std::uint64_t>(from.st.st_size);
  if (!ReserveSpace(to.volume, size)) return Fail(ERROR_DISK_FULL);
  // The copy is made under a temporary name and then put in place, so an
  // existing target is either replaced whole or left as it was.
  const HeldEntry partial = DeviceEntry(TempSibling(ParentOf(to.host)), false);
  const HeldEntry destination = DeviceEntry(to.host, false);
  if (!Reached(partial, destination)) {
    ReleaseSpace(to.volume, size);
    return FALSE;
  }
  int error = CopyHostFile(from.host, partial.folder(), partial.name(), false);
  if (error == 0) {
    if (to.exists) {
      error = ::renameat(partial.folder(), partial.name(), destination.folder(), destination.name()) == 0 ? 0 : errno;
    } else {
      error = RenameNoReplace(partial, destination, false);
    }
  }
  if (error != 0) {
    RemoveTreeAt(partial.folder(), partial.name());
    ReleaseSpace(to.volume, size);
    return Fail(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error));
  }
  if (to.exists) ReleaseSpace(to.volume, static_cast<std::uint64_t>(to.st.st_size));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES /*security*/) {
  Resolved folder;
  if (const DWORD error = Resolve(pathName, folder)) return Fail(error);
  if (folder.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (const DWORD error = PrepareWrite(folder)) return Fail(error);
  const HeldEntry entry = DeviceEntry(folder.host, false);
  if (!Reached(entry)) return FALSE;
  if (::mkdirat(entry.folder(), entry.name(), 0777) != 0) {
    const int error = errno;
    return Fail(error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  Resolved folder;
  if (const DWORD error = ResolveExisting(pathName, folder)) return Fail(error);
  if (!folder.isDirectory) return Fail(ERROR_DIRECTORY);
  if (folder.isFixed || folder.readOnly) return Fail(ERROR_ACCESS_DENIED);
  FileKey key;
  const bool keyed = KeyOfPath(folder.host, key);
  const HeldEntry entry = DeviceEntry(folder.host, false);
  if (!Reached(entry)) return FALSE;
  if (::unlinkat(entry.folder(), entry.name(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    return Fail(error == ENOTEMPTY || error == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(error));
  }
  if (keyed) StoreMeta(key, std::nullopt);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  Resolved entry;
  if (const DWORD error = ResolveExisting(fileName, entry)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  EntryInfo info;
  if (!InfoOfHost(entry.host, entry.isCard, info)) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.attributes;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  Resolved entry;
  if (const DWORD error = ResolveExisting(fileName, entry)) return Fail(error);
  if (entry.isFixed || entry.readOnly) return Fail(ERROR_ACCESS_DENIED);
  FileKey key;
  if (!KeyOfPath(entry.host, key)) return Fail(ErrorFromErrno(errno));
  FileMeta meta = LoadMeta(key).value_or(FileMeta{});
  const DWORD kept = entry.isDirectory ? (kKeptAttributes | FILE_ATTRIBUTE_READONLY) : kKeptAttributes;
  meta.attributes = attributes & kept;
  if (!entry.isDirectory) {
    // Read-only is the host's write permission, so the host sees it too.
    const mode_t mode = entry.st.st_mode & 07777;
    const mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (wanted != mode && !ChangeMode(entry.host, wanted)) return FALSE;
  }
  if (!StoreMeta(key, meta)) return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  Resolved entry;
  if (const DWORD error = ResolveExisting(fileName, entry)) return Fail(error);
  EntryInfo data;
  if (!InfoOfHost(entry.host, entry.isCard, data)) return Fail(ErrorFromErrno(errno));
  auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  out->dwFileAttributes = data.attributes;
  out->ftCreationTime = ToFileTime(data.creation);
  out->ftLastAccessTime = ToFileTime(data.lastAccess);
  out->ftLastWriteTime = ToFileTime(data.lastWrite);
  out->nFileSizeHigh = static_cast<DWORD>(data.size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(data.size & 0xFFFFFFFFu);
  return TRUE;
}

DWORD GetCanonicalPathNameW(LPCWSTR path, LPWSTR buffer, DWORD bufferLength) {
  std::wstring canonical;
  if (const DWORD error = CanonicalPath(path, canonical)) {
    SetLastError(error);
    return 0;
  }
  if (!buffer || bufferLength <= canonical.size()) return static_cast<DWORD>(canonical.size() + 1);
  std::wmemcpy(buffer, canonical.c_str(), canonical.size() + 1);
  return static_cast<DWORD>(canonical.size());
}
