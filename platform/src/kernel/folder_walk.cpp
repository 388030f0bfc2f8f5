/*
 * Opens host folders one component at a time beneath a base folder, refusing links, "." and "..",
 * so a path can't climb out of the base. OwnEntry and DeviceEntry return a HeldEntry: a descriptor
 * of the parent folder plus the last name, which the helpers below pass to fstatat, renameat,
 * linkat or unlinkat. DeviceEntry first resolves links with RealPathOf, then opens beneath the
 * device root or the storage-card folder holding the result. Failures travel as errno values, and
 * a refused link's path is reported through `link`.
 */
#include "kernel/folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "kernel/device.h"
#include "kernel/device_path.h"

namespace ce::kernel::fs {
namespace {

// The components of `path` below `base` (which holds it), in order.
std::vector<std::string> ComponentsBelow(const std::string& base, const std::string& path) {
  std::vector<std::string> names;
  // Base "/r" with path "/r/a//b" starts at 3 and gives "a", "b", since empty components are
  // skipped. Base "/" starts at 1.
  std::size_t start = base == "/" ? 1 : base.size() + 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The folder part and the last component of a host path.
std::pair<std::string, std::string> Split(const std::string& host) {
  const std::size_t cut = host.rfind('/');
  // A name with no slash is taken as relative to ".".
  if (cut == std::string::npos) return {".", host};
  // "/x" splits into "/" and "x".
  return {cut == 0 ? std::string("/") : host.substr(0, cut), host.substr(cut + 1)};
}

}  // namespace

// Returns an O_PATH descriptor of `folder`, or -1 with errno set. EXDEV means the folder lies
// outside `base` or passes through "." or "..", and ELOOP means a link was met.
int OpenFolderBeneath(const std::string& base, const std::string& folder, bool make, std::string* link, unsigned mode) {
  if (!IsWithin(folder, base)) {
    errno = EXDEV;
    return -1;
  }
  // If this open fails, the loop stops at once and -1 is returned with open's errno. If `folder`
  // equals `base`, this descriptor is the result.
  int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Starts empty for "/" so reached becomes "/a", not "//a".
  std::string reached = base == "/" ? std::string() : base;
  for (const std::string& name : ComponentsBelow(base, folder)) {
    if (fd < 0) break;
    reached += "/" + name;
    if (name == "." || name == "..") {
      ::close(fd);
      errno = EXDEV;
      return -1;
    }
    // EEXIST is accepted even when the existing entry isn't a folder; openat then fails on it.
    if (make && ::mkdirat(fd, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved at once because fstatat and close below may change errno.
    int error = errno;
    // The host says "not a folder" for a link refused this way.
    struct stat st {};
    if (next < 0 && (error == ENOTDIR || error == ELOOP) &&
        ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      // For example, a link "lnk" under "/r/a" reports ELOOP with link set to "/r/a/lnk".
      error = ELOOP;
      if (link) *link = reached;
    }
    ::close(fd);
    errno = error;
    // A failed step leaves fd at -1, which ends the loop on the next turn and keeps errno.
    fd = next;
  }
  return fd;
}

HeldEntry::~HeldEntry() {
  // AT_FDCWD is negative, so an entry held by absolute path closes nothing.
  if (folder_ >= 0) ::close(folder_);
}

// The source is left at -1 and not ok, so its destructor closes nothing.
HeldEntry::HeldEntry(HeldEntry&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      ok_(std::exchange(other.ok_, false)),
      name_(std::move(other.name_)),
      error_(other.error_),
      link_(std::move(other.link_)) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    ok_ = std::exchange(other.ok_, false);
    name_ = std::move(other.name_);
    error_ = other.error_;
    link_ = std::move(other.link_);
  }
  return *this;
}

HeldEntry HeldEntry::Failed(int error, std::string link) {
  HeldEntry entry;
  entry.error_ = error;
  entry.link_ = std::move(link);
  return entry;
}

// Paths outside the device root, and the root itself, are used as absolute paths with AT_FDCWD.
// Others have their parent walked from the root, while the last name is left to the caller's call.
HeldEntry OwnEntry(const std::string& host, bool makeFolders) {
  HeldEntry entry;
  const std::string root = ce::device::Root();
  if (!IsWithin(host, root) || host == root) {
    entry.folder_ = AT_FDCWD;
    entry.name_ = host;
    entry.ok_ = true;
    return entry;
  }
  auto [folder, name] = Split(host);
  std::string link;
  const int fd = OpenFolderBeneath(root, folder, makeFolders, &link);
  if (fd < 0) return HeldEntry::Failed(errno, std::move(link));
  entry.folder_ = fd;
  entry.name_ = std::move(name);
  entry.ok_ = true;
  return entry;
}

namespace {

// Where a folder of the device stands now, the links on its way replaced by
// where they lead; the folders missing at its end (to be made) are kept as
// named. Empty when no part of it exists.
std::string RealFolder(const std::string& folder) {
  // When "/r/a" resolves to "/r/A2" and "/r/a/b/c" doesn't exist yet, the loop builds missing as
  // "/b/c" and returns "/r/A2/b/c".
  std::string existing = folder;
  std::string missing;
  for (;;) {
    const std::string real = RealPathOf(existing);
    // A real "/" would make "//b", so only the missing part is returned.
    if (!real.empty()) return real == "/" && !missing.empty() ? missing : real + missing;
    const std::size_t cut = existing.rfind('/');
    if (cut == std::string::npos || cut == 0) return {};
    missing = existing.substr(cut) + missing;
    existing.resize(cut);
  }
}

// The folder a device entry may be changed in: the device root or a storage
// card's own folder, whichever holds `real` most closely; empty for none.
// A folder of the root's hidden entries is none.
std::string WritableBase(const std::string& real) {
  const std::string root = RealPathOf(ce::device::Root());
  std::string base = IsWithin(real, root) ? root : std::string();
  for (const Volume& volume : Volumes()) {
    if (volume.index == 0) continue;
    const std::string card = RealPathOf(volume.host);
    // The longest card folder holding `real` wins over the root, even a card inside the root.
    if (!card.empty() && IsWithin(real, card) && card.size() > base.size()) base = card;
  }
  if (base == root && !base.empty()) {
    const std::vector<std::string> names = ComponentsBelow(root, real);
    if (!names.empty() && IsHiddenRootEntry(names.front())) return {};
  }
  return base;
}

}  // namespace

HeldEntry DeviceEntry(const std::string& host, bool followLast, bool makeFolders) {
  std::string target = host;
  struct stat st {};
  // A failed lstat leaves the path unchanged, so a missing last entry is not an error here.
  if (followLast && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    target = RealPathOf(host);
    if (target.empty()) return HeldEntry::Failed(EACCES);  // a link that leads nowhere
  }
  auto [folder, name] = Split(target);
  const std::string real = RealFolder(folder);
  if (real.empty()) return HeldEntry::Failed(ENOENT);
  const std::string base = WritableBase(real);
  if (base.empty()) return HeldEntry::Failed(EACCES);
  std::string link;
  const int fd = OpenFolderBeneath(base, real, makeFolders, &link);
  if (fd < 0) return HeldEntry::Failed(errno, std::move(link));
  HeldEntry entry;
  entry.folder_ = fd;
  entry.name_ = std::move(name);
  entry.ok_ = true;
  return entry;
}

// No folders are made here. errno is ENOENT when the path doesn't resolve and EACCES when no
// writable base holds it.
int OpenDeviceFolder(const std::string& host) {
  const std::string real = RealPathOf(host);
  const std::string base = real.empty() ? std::string() : WritableBase(real);
  if (base.empty()) {
    errno = real.empty() ? ENOENT : EACCES;
    return -1;
  }
  return OpenFolderBeneath(base, real, false);
}

bool StatOwnHostFile(const std::string& host, struct stat& st) {
  const HeldEntry entry = OwnEntry(host);
  if (!entry.ok()) {
    errno = entry.error();
    return false;
  }
  return ::fstatat(entry.folder(), entry.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RenameOwnHostFile(const std::string& from, const std::string& to) {
  const HeldEntry source = OwnEntry(from);
  const HeldEntry target = OwnEntry(to);
  if (!source.ok() || !target.ok()) {
    // When both fail, the source's error is reported.
    errno = source.ok() ? target.error() : source.error();
    return false;
  }
  return ::renameat(source.folder(), source.name(), target.folder(), target.name()) == 0;
}

bool LinkOwnHostFile(const std::string& from, const std::string& to) {
  const HeldEntry source = OwnEntry(from);
  const HeldEntry target = OwnEntry(to);
  if (!source.ok() || !target.ok()) {
    errno = source.ok() ? target.error() : source.error();
    return false;
  }
  return ::linkat(source.folder(), source.name(), target.folder(), target.name(), 0) == 0;
}

bool RemoveOwnHostFile(const std::string& host) {
  const HeldEntry entry = OwnEntry(host);
  if (!entry.ok()) {
    errno = entry.error();
    return false;
  }
  return ::unlinkat(entry.folder(), entry.name(), 0) == 0;
}

bool MakeOwnFolder(const std::string& host, std::string* link, unsigned mode) {
  // The descriptor only shows that every folder now exists, so it is closed at once.
  const int fd = OpenFolderBeneath(ce::device::Root(), host, true, link, mode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void SyncOwnFolder(const std::string& host) {
  // A folder that can't be opened is not flushed, and nothing is reported.
  const int folder = OpenFolderBeneath(ce::device::Root(), host, false);
  if (folder < 0) return;
  // An O_PATH descriptor cannot be flushed: the folder is opened through it.
  if (const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  ::close(folder);
}

}  // namespace ce::kernel::fs
