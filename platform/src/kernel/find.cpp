// Folder search: FindFirstFileW, FindNextFileW, FindClose. The matching
// entries are read at FindFirstFileW, sorted by name ignoring case, so a
// search sees one consistent listing. "." and ".." are never listed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/device_path.h"
#include "kernel/file_info.h"
#include "kernel/file_meta.h"
#include "kernel/folder_handle.h"
#include "kernel/handles.h"
#include "kernel/host_names.h"

namespace ce::kernel::fs {
namespace {

// Holds one search's listing, filled and sorted before the handle exists, so `entries` never
// changes afterwards. `next` is the index that FindNextFileW hands out next, and `lock` keeps two
// concurrent calls from handing out the same entry.
class FindObject : public KernelObject {
 public:
  FindObject() : KernelObject(HandleKind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  std::mutex lock;
  std::size_t next = 0;  // guarded by lock
};

// The device's wildcards, ignoring case: '*' any run of characters, '?' one
// character; "*" and "*.*" match every name, with or without a dot.
bool Matches(std::wstring_view mask, std::wstring_view name) {
  // Without this shortcut the loop would require a literal dot for "*.*", so a name such as
  // "README" would not match.
  if (mask == L"*" || mask == L"*.*") return true;
  std::size_t m = 0;
  std::size_t n = 0;
  // `starMask` keeps the position of the last '*' seen and `starName` keeps how much of the name
  // that star has taken. On a mismatch the star takes one more character and matching resumes
  // after it; without any star, a mismatch fails.
  std::size_t starMask = std::wstring_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == L'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == L'?' || ToUpperInvariant(mask[m]) == ToUpperInvariant(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::wstring_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  return m == mask.size();
}

// Builds one entry from the host metadata read by InfoOfHost. It returns false, so the caller
// drops the entry, when the metadata can't be read or the name has MAX_PATH or more characters,
// since cFileName needs room for the terminator.
bool Fill(WIN32_FIND_DATAW& data, const std::wstring& name, const std::string& host, bool isCard) {
  EntryInfo info;
  if (name.size() >= MAX_PATH || !InfoOfHost(host, isCard, info)) return false;
  // Zeroed first so every field not set below reads as zero.
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = info.attributes;
  data.ftCreationTime = ToFileTime(info.creation);
  data.ftLastAccessTime = ToFileTime(info.lastAccess);
  data.ftLastWriteTime = ToFileTime(info.lastWrite);
  // The 64-bit size is split into halves: 0x140000000 bytes gives high 1 and low 0x40000000.
  data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
  std::copy(name.begin(), name.end(), data.cFileName);
  data.cFileName[name.size()] = L'\0';
  return true;
}

// A host name the device can show: valid text, no character the device
// refuses in names, not the work file of a move or copy in progress.
bool Showable(const std::string& hostName, const std::wstring& name) {
  // rfind at position 0 is a prefix test.
  if (hostName.rfind(".ce-partial-", 0) == 0) return false;
  // Drops names whose device-to-host conversion doesn't give back the same host name, so each
  // listed name leads back to the entry it came from.
  if (HostNameOfDevice(name) != hostName) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == L'\\' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
        c == L'|') {
      return false;
    }
  }
  return true;
}

// Sorts the listing, gives its first entry and returns the search's handle.
HANDLE Start(std::shared_ptr<FindObject> find, LPWIN32_FIND_DATAW findData) {
  // Names equal apart from case are ordered by their exact characters. This gives a fixed order
  // and a strict ordering for std::sort.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    const int order = CompareNoCase(a.cFileName, b.cFileName);
    return order != 0 ? order < 0 : std::wstring_view(a.cFileName) < std::wstring_view(b.cFileName);
  });
  *findData = find->entries[0];
  // Set before InsertHandle publishes the object, so no FindNextFileW call can see it unset.
  find->next = 1;
  HANDLE handle = InsertHandle(std::move(find));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

}  // namespace
}  // namespace ce::kernel::fs

using namespace ce::kernel;
using namespace ce::kernel::fs;
using ce::CompareNoCase;
using ce::EqualsNoCase;

// Lists the entries of one folder matching a wildcard mask. Mount entries come first, then the
// host folder, then its installed folder beneath it.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Resolved folder;
  std::wstring mask;
  DWORD error = ResolveWithMask(fileName, folder, mask);
  // A path to something that isn't a folder, or a missing path, is reported as
  // ERROR_FILE_NOT_FOUND.
  if (error == 0 && !folder.isDirectory) error = ERROR_FILE_NOT_FOUND;
  if (error == ERROR_PATH_NOT_FOUND) error = ERROR_FILE_NOT_FOUND;
  if (error != 0) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }

  const bool atRoot = folder.device == L"\\";
  std::vector<std::wstring> cards;
  if (atRoot) {
    for (const Volume& volume : Volumes()) {
      // Volumes past index 0 are storage cards, and their names at the root are flagged as cards
      // for InfoOfHost.
      if (volume.index > 0) cards.push_back(volume.name);
    }
  }
  const std::wstring exePath = ProgramDevicePath();
  const std::wstring exeFolder = exePath.substr(0, exePath.rfind(L'\\'));
  const std::wstring exeName = exePath.substr(exePath.rfind(L'\\') + 1);
  const std::string exeHost = ProgramHostPath();
  const std::string exeHostName = exeHost.substr(exeHost.rfind('/') + 1);
  // An empty program path leaves exeFolder and exeName empty, and this check keeps the swap below
  // from applying.
  const bool inProgramFolder = !exePath.empty() && EqualsNoCase(folder.device, exeFolder);
  // The executable shows under its device name in its installed folder.
  const std::string installedProgramFolder = folder.underHost.empty() ? folder.host : folder.underHost;
  const std::vector<MountEntry> mounts = MountsIn(folder.device);

  auto find = std::make_shared<FindObject>();
  for (const MountEntry& mount : mounts) {
    WIN32_FIND_DATAW data;
    if (Matches(mask, mount.name) && Fill(data, mount.name, mount.host, mount.card)) find->entries.push_back(data);
  }
  // The folder itself, then the installed folder beneath it, whose entries
  // show where the folder above has none of the same name.
  std::vector<std::wstring> seen;
  // With `below` false, the names listed are recorded in `seen` (only when an installed folder
  // exists). With `below` true, entries whose names were already seen are skipped, compared
  // ignoring case.
  auto list = [&](const std::string& host, bool below) {
    DIR* dir = ::opendir(host.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string hostName = entry->d_name;
      if (hostName == "." || hostName == ".." || (atRoot && IsHiddenRootEntry(hostName))) continue;
      std::wstring name = DeviceNameOfHost(hostName);
      if (!Showable(hostName, name)) continue;
      if (inProgramFolder && host == installedProgramFolder && hostName == exeHostName) name = exeName;
      const bool mounted =
          std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& m) { return EqualsNoCase(m.name, name); });
      if (mounted || !Matches(mask, name)) continue;
      const auto same = [&](const std::wstring& other) { return EqualsNoCase(other, name); };
      if (below && std::any_of(seen.begin(), seen.end(), same)) continue;
      if (!below && !folder.underHost.empty()) seen.push_back(name);
      const bool isCard =
          std::any_of(cards.begin(), cards.end(), [&](const std::wstring& card) { return EqualsNoCase(card, name); });
      WIN32_FIND_DATAW data;
      // A failed Fill silently leaves the entry out.
      if (Fill(data, name, host + "/" + hostName, isCard)) find->entries.push_back(data);
    }
    ::closedir(dir);
  };
  list(folder.host, false);
  if (!folder.underHost.empty()) list(folder.underHost, true);
  // A folder with entries where none match the mask also ends here.
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Start(std::move(find), findData);
}

// Lists every entry of an already open folder, with no mask, building attributes from lstat-style
// data and stored metadata.
HANDLE FindFirstFileInW(HANDLE handle, LPWIN32_FIND_DATAW findData) {
  const auto folder = LookupFolder(handle);
  if (!folder) return INVALID_HANDLE_VALUE;
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // A descriptor of its own for the listing, so the folder's stays unread.
  const int fd = ::openat(folder->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On success fdopendir owns fd and closedir closes it. On failure fd is still open and closed
  // below, after errno has been turned into an error.
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    const DWORD error = ErrorFromErrno(errno);
    if (fd >= 0) ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string hostName = entry->d_name;
    if (hostName == "." || hostName == ".." || (folder->atRoot && IsHiddenRootEntry(hostName))) continue;
    const std::wstring name = DeviceNameOfHost(hostName);
    // MAX_PATH is checked here because Fill isn't used.
    if (!Showable(hostName, name) || name.size() >= MAX_PATH) continue;
    struct stat st {};
    // An entry removed between readdir and this call is skipped.
    if (::fstatat(folder->fd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    WIN32_FIND_DATAW data{};
    FileKey key;
    const bool keyed = KeyOfEntryAt(folder->fd, hostName, key);
    if (S_ISLNK(st.st_mode)) {
      // Never followed here: the link's own times below, no size.
      data.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
    } else {
      const auto meta = keyed ? LoadMeta(key) : std::nullopt;
      const DWORD kept = meta ? meta->attributes : 0;
      if (S_ISDIR(st.st_mode)) {
        // Folders keep only the stored hidden, system, archive and read-only bits. Files instead
        // take read-only from the owner's write bit.
        data.dwFileAttributes =
            FILE_ATTRIBUTE_DIRECTORY |
            (kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
      } else {
        data.dwFileAttributes = kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        if (!(st.st_mode & S_IWUSR)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        if (!S_ISREG(st.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_HOST_SPECIAL;
        // NORMAL is used only when no other bit applies.
        if (data.dwFileAttributes == 0) data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        // Only regular files report a size, so devices and pipes show 0.
        const auto size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
      }
    }
    data.ftCreationTime = ToFileTime(CreationTime(key, st));
    data.ftLastAccessTime = ToFileTime(FileTimeFromTimespec(st.st_atim));
    data.ftLastWriteTime = ToFileTime(FileTimeFromTimespec(st.st_mtim));
    std::copy(name.begin(), name.end(), data.cFileName);
    data.cFileName[name.size()] = L'\0';
    find->entries.push_back(data);
  }
  ::closedir(dir);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Start(std::move(find), findData);
}

// Hands out entries in sorted order. Once they run out, each later call fails with
// ERROR_NO_MORE_FILES.
BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW findData) {
  const auto find = LookupHandleAs<FindObject>(handle, HandleKind::Find);
  if (!find) return FALSE;
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(find->lock);
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *findData = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // Checked as a search handle first, so a handle of another kind is never removed here.
  if (!LookupHandle(handle, HandleKind::Find)) return FALSE;
  return RemoveHandle(handle) ? TRUE : FALSE;
}
