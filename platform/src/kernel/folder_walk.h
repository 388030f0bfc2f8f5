// Folders below the device root reached one component at a time from a
// descriptor of the root, never through a link: every call then works
// relative to the folder opened last, so a name swapped for a link while
// the call is under way cannot lead it out of the device.
//
// Two kinds of entry are reached so. The platform's own files (its
// settings, and the runtime folder with its registry, records, lists, locks
// and sockets) are never reached through a link, even one that stays in the
// device: a link there is refused (ELOOP) and said by the caller, and
// nothing is written through it. An entry a device path names is reached
// through the links inside the device that the path's resolution follows:
// they are replaced by where they lead first, and the folders on the way
// there are then opened without following anything, so one that became a
// link meanwhile is refused instead of followed.
#pragma once

#include <sys/stat.h>

#include <string>

namespace ce::kernel::fs {

// Opens `folder`: `base` as it is given (the device root or a storage card's
// folder, which a person places where they like), and each component below
// it relative to the one before and without following a link; with `make`
// a missing component is made first (with `mode`). Returns an O_PATH
// descriptor, or -1
// with errno set: ELOOP when a component is a link (its host path in
// `*link` when given), ENOTDIR when one is no folder, EXDEV when `folder`
// is neither `base` nor below it.
int OpenFolderBeneath(const std::string& base, const std::string& folder, bool make, std::string* link = nullptr,
                      unsigned mode = 0777);

// An entry named relative to the folder that holds it, the folder held open
// while the entry lives. Outside the device root the folder is AT_FDCWD and
// the name the whole host path (a file a person names, a test's own file).
class HeldEntry {
 public:
  HeldEntry() = default;
  ~HeldEntry();
  HeldEntry(HeldEntry&& other) noexcept;
  HeldEntry& operator=(HeldEntry&& other) noexcept;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;

  // Whether the folder could be opened; else errno's value in error() and,
  // for a link on the way, its host path in link().
  bool ok() const { return ok_; }
  int folder() const { return folder_; }
  const char* name() const { return name_.c_str(); }
  int error() const { return error_; }
  const std::string& link() const { return link_; }

 private:
  friend HeldEntry OwnEntry(const std::string& host, bool makeFolders);
  friend HeldEntry DeviceEntry(const std::string& host, bool followLast, bool makeFolders);
  static HeldEntry Failed(int error, std::string link = {});

  int folder_ = -1;
  bool ok_ = false;
  std::string name_;
  int error_ = 0;
  std::string link_;
};

// One of the platform's own entries, its folder reached from the device
// root with no link on the way; with `makeFolders`, the folders missing on
// the way are made.
HeldEntry OwnEntry(const std::string& host, bool makeFolders = false);

// An entry a resolved device path reaches (its host path), for a call that
// makes, changes or removes it: its folder is opened from the device root
// or the storage card's own folder holding it, once the links on the way
// are replaced by where they lead. With `followLast` a link at the last step
// is replaced too (the call works through it: an open), else the call works
// on the link itself (a delete, a rename). A folder that leads out of the
// device or onto its hidden entries is refused with EACCES, one that turned
// into a link meanwhile with ELOOP; with `makeFolders` the folders missing
// on the way are made.
HeldEntry DeviceEntry(const std::string& host, bool followLast, bool makeFolders = false);

// A folder a resolved device path reaches, opened as DeviceEntry opens the
// folder of an entry: an O_PATH descriptor or -1 with errno set.
int OpenDeviceFolder(const std::string& host);

// Calls on the platform's own entries (see OwnEntry), each false with errno
// set when it failed.
bool StatOwnHostFile(const std::string& host, struct stat& st);  // the entry itself, as lstat
bool RenameOwnHostFile(const std::string& from, const std::string& to);
bool LinkOwnHostFile(const std::string& from, const std::string& to);
bool RemoveOwnHostFile(const std::string& host);
// Makes the folder and those missing on its way (with `mode`); a link on
// the way in `*link` when given.
bool MakeOwnFolder(const std::string& host, std::string* link = nullptr, unsigned mode = 0777);
// Flushes the folder's entries to the disk (after a rename into it).
void SyncOwnFolder(const std::string& host);

}  // namespace ce::kernel::fs
