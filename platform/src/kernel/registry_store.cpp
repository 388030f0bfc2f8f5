#include "kernel/host_runs.h"
#include "kernel/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "ce/strconv.h"
#include "ce/winerror.h"
#include "kernel/clock.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/folder_walk.h"

namespace ce::kernel::registry {
namespace {

// The registry's files live in the runtime folder, which device paths never
// reach: a program cannot delete or overwrite them through the file calls.
constexpr const char* kFileName = "/registry.dat";
constexpr const char* kLockName = "/registry.lock";
constexpr const char* kTempSuffix = ".tmp";

// A file too large for what the host lets a process write is as a full
// device to the program.
DWORD WriteErrorCode(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ERROR_DISK_FULL : ERROR_REGISTRY_IO_FAILED;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Merges a freshly read key into the live one: the live objects of keys that
// still exist are kept, keys that vanished are marked deleted.
// Live subkeys are found by their folded names, so a key of many subkeys
// merges in time linear in their number.
void Merge(Key& live, Key& fresh) {
  live.values = std::move(fresh.values);
  std::vector<std::shared_ptr<Key>> merged;
  merged.reserve(fresh.subkeys.size());
  std::vector<bool> kept(live.subkeys.size(), false);
  std::unordered_map<std::wstring, std::size_t> liveByName;
  liveByName.reserve(live.subkeys.size());
  for (std::size_t i = 0; i < live.subkeys.size(); ++i) liveByName.emplace(FoldedName(live.subkeys[i]->name), i);
  for (auto& child : fresh.subkeys) {
    const auto found = liveByName.find(FoldedName(child->name));
    const std::size_t match = found == liveByName.end() || kept[found->second] ? live.subkeys.size() : found->second;
    if (match == live.subkeys.size()) {
      merged.push_back(std::move(child));
      continue;
    }
    kept[match] = true;
    auto& same = live.subkeys[match];
    same->name = child->name;
    Merge(*same, *child);
    merged.push_back(same);
  }
  for (std::size_t i = 0; i < live.subkeys.size(); ++i) {
    if (!kept[i]) Store::MarkDeleted(*live.subkeys[i]);
  }
  live.subkeys = std::move(merged);
}

// Wakes the write-back thread. The clock's wakes must not block, so the
// writing (which waits for the file lock and the disk) happens on a thread of
// its own; it is no platform thread, so the virtual clock never waits for it.
class WriteBackThread {
 public:
  static WriteBackThread& Instance() {
    static auto* thread = new WriteBackThread;  // never destroyed: it may run during exit
    return *thread;
  }

  void Kick(std::uint64_t round) {
    std::lock_guard guard(lock_);
    // Rounds only grow: a newer kick stands for every older one.
    round_ = std::max(round_, round);
    kicked_ = true;
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::uint64_t round = 0;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return kicked_; });
        kicked_ = false;
        round = round_;
      }
      Store::Instance().FlushWhenDue(round);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool kicked_ = false;
  std::uint64_t round_ = 0;
  bool started_ = false;
};

bool IsEmptyFile(const std::string& path) {
  struct stat info {};
  return ce::kernel::fs::StatOwnHostFile(path, info) && S_ISREG(info.st_mode) && info.st_size == 0;
}

// Earlier builds kept the registry in the device root itself. On the first
// start without a registry in the runtime folder, the old file moves there
// (a hard link first, so a file another process has just moved is never
// replaced), and the old lock and any half-written temporary file go.
void MoveFromRoot(const std::string& root, const std::string& path) {
  namespace fs = ce::kernel::fs;
  struct stat info {};
  // Looked for only where the runtime folder can be reached (not through a
  // link): the old file stays where it is otherwise.
  if (fs::StatOwnHostFile(path, info) || errno != ENOENT) return;
  const std::string old = root + kFileName;
  if (!fs::StatOwnHostFile(old, info) || !S_ISREG(info.st_mode)) return;
  if (fs::LinkOwnHostFile(old, path)) {
    fs::RemoveOwnHostFile(old);
  } else if (errno != EEXIST && !fs::RenameOwnHostFile(old, path)) {
    ce::kernel::Diagnostic("registry: cannot move %s to %s: %s", old.c_str(), path.c_str(), std::strerror(errno));
    return;
  }
  fs::RemoveOwnHostFile(old + kTempSuffix);
  if (IsEmptyFile(root + kLockName)) fs::RemoveOwnHostFile(root + kLockName);
}

}  // namespace

WriteLock::~WriteLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

DWORD WriteLock::Acquire(const std::string& folder) {
  const std::string path = folder + kLockName;
  fd_ = ce::kernel::fs::OpenOwnHostFile(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const std::string why = ce::kernel::fs::HostOpenFailure(path, errno);
    ce::kernel::DiagnosticOnce("registry: cannot open the lock file %s: %s", path.c_str(), why.c_str());
    return ERROR_REGISTRY_IO_FAILED;
  }
  // A program stopped while it holds the lock is not waited for: the changes
  // stay pending, and are written at a later try.
  if (!ce::kernel::host::LockUnlessHolderStopped(fd_)) {
    ce::kernel::Diagnostic("registry: cannot lock %s: %s", path.c_str(),
                           errno == EWOULDBLOCK ? "a program that holds it is stopped" : std::strerror(errno));
    return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_SUCCESS;
}

bool WriteLock::TryAcquire(const std::string& folder) {
  fd_ = ce::kernel::fs::OpenOwnHostFile(folder + kLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

Store* Store::g_store = nullptr;

Store& Store::Instance() {
  // Never destroyed: keys may be used during exit. The mutex is held across
  // fork(), so a child never starts with it taken by a thread it lacks. The
  // clock is set up first so that fork takes this mutex before the clock's
  // lock, the order a change that schedules its write-back takes them in.
  static Store* store = [] {
    (void)ce::kernel::clock::NowMs();
    g_store = new Store;
    ::pthread_atfork([] { g_store->mutex_.lock(); }, [] { g_store->mutex_.unlock(); },
                     [] { g_store->mutex_.unlock(); });
    return g_store;
  }();
  return *store;
}

bool Store::Stamp::operator==(const Stamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

void Store::MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& child : key.subkeys) MarkDeleted(*child);
}

void Store::Adopt(Roots fresh) {
  for (const Change& change : pending_) Apply(fresh, change);
  for (std::size_t i = 0; i < kRootCount; ++i) Merge(*roots_[i], *fresh[i]);
  fileBytes_ = FormattedBytes(roots_);
}

void Store::Prepare() {
  MoveFromRoot(ce::device::Root(), path_);
  // A writer killed between writing its temporary file and renaming it
  // leaves the file behind; it is removed while no writer can be at work.
  WriteLock lock;
  if (lock.TryAcquire(folder_)) ce::kernel::fs::RemoveOwnHostFile(path_ + kTempSuffix);
}

DWORD Store::Refresh() {
  const std::string folder = ce::device::RuntimeFolder();
  if (folder != folder_) {
    (void)FlushLocked();  // what was written to the old device goes to its own file
    pending_.clear();
    EndWriteBack();
    // Another device: the keys of the old one are gone for its handles.
    for (auto& root : roots_) MarkDeleted(*root);
    roots_ = MakeEmptyRoots();
    fileBytes_ = FormattedBytes(roots_);
    folder_ = folder;
    path_ = folder + kFileName;
    loaded_ = false;
    corrupt_ = false;
    unreadable_ = false;
    stamp_ = Stamp{};
    Prepare();
  }
  return RefreshFile();
}

DWORD Store::RefreshFile() {
  struct stat info {};
  if (!ce::kernel::fs::StatOwnHostFile(path_, info)) {
    if (errno != ENOENT) {
      ce::kernel::DiagnosticOnce("registry: cannot read %s: %s", path_.c_str(),
                                 ce::kernel::fs::HostOpenFailure(path_, errno).c_str());
      return ERROR_REGISTRY_IO_FAILED;
    }
    if (!loaded_ || stamp_.exists) {
      Adopt(MakeEmptyRoots());  // no file yet, or it was removed: an empty registry
      stamp_ = Stamp{};
      loaded_ = true;
      corrupt_ = false;
      unreadable_ = false;
    }
    return ERROR_SUCCESS;
  }
  Stamp seen{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  if (loaded_ && seen == stamp_) {
    if (corrupt_) return ERROR_REGISTRY_CORRUPT;
    return unreadable_ ? ERROR_REGISTRY_IO_FAILED : ERROR_SUCCESS;
  }
  // Anything but a regular file in the file's place is damage, never opened.
  if (S_ISDIR(info.st_mode)) return Damaged(seen, "is a folder, not a file", 0);
  if (S_ISLNK(info.st_mode)) return Damaged(seen, "is a link, not a file", 0);
  if (!S_ISREG(info.st_mode)) return Damaged(seen, "not a regular file", 0);
  // A file the host may not read is refused as the file calls refuse it,
  // also to a process run as root, which the host would let through.
  if (!(info.st_mode & S_IRUSR)) return Unreadable(seen, std::strerror(EACCES));
  return LoadFile(seen);
}

DWORD Store::Unreadable(const Stamp& seen, const std::string& why) {
  if (!(unreadable_ && stamp_ == seen)) {
    ce::kernel::Diagnostic(
        "registry: cannot read %s: %s; every registry call fails until the file may be read or is removed",
        path_.c_str(), why.c_str());
  }
  // The tree keeps what it had, as with a damaged file.
  stamp_ = seen;
  loaded_ = true;
  corrupt_ = false;
  unreadable_ = true;
  return ERROR_REGISTRY_IO_FAILED;
}

DWORD Store::LoadFile(const Stamp& looked) {
  // Opened without waiting: a FIFO in the file's place would block the open
  // for good; it is found below to be no regular file, as a damaged file.
  // A link put there since it was looked at is refused.
  const ce::kernel::fs::HeldEntry entry = ce::kernel::fs::OwnEntry(path_);
  const int fd =
      entry.ok() ? ::openat(entry.folder(), entry.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW) : -1;
  if (fd < 0) {
    const int error = entry.ok() ? errno : entry.error();
    if (error == ENOENT) return RefreshFile();  // replaced and removed in between: look again
    const std::string why = ce::kernel::fs::HostOpenFailure(path_, error);
    // Refused for good while the file stays as it is: said once for it.
    if (error == EACCES || error == EPERM) return Unreadable(looked, why);
    ce::kernel::DiagnosticOnce("registry: cannot read %s: %s", path_.c_str(), why.c_str());
    return ERROR_REGISTRY_IO_FAILED;
  }
  struct stat info {};
  std::string text;
  bool readOk = ::fstat(fd, &info) == 0;
  const Stamp seen{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  std::string fault;
  if (readOk && !S_ISREG(info.st_mode)) {
    fault = "not a regular file";
  } else if (readOk && info.st_size > static_cast<off_t>(kMaxFileBytes)) {
    fault = "file larger than 64 MiB";
  } else if (readOk) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (readOk && done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        readOk = n == 0;  // a file that shrank while read is re-read on the next call
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  const int readError = errno;
  ::close(fd);
  if (!readOk) {
    // Looked at again at the next call; a fault that stays is said once.
    ce::kernel::DiagnosticOnce("registry: cannot read %s: %s", path_.c_str(), std::strerror(readError));
    return ERROR_REGISTRY_IO_FAILED;
  }
  std::size_t line = 0;
  if (fault.empty()) {
    ParseResult parsed = ParseRegistryText(text);
    if (parsed.ok) {
      Adopt(std::move(parsed.roots));
      stamp_ = seen;
      loaded_ = true;
      corrupt_ = false;
      unreadable_ = false;
      return ERROR_SUCCESS;
    }
    fault = parsed.reason;
    line = parsed.line;
  }
  return Damaged(seen, fault, line);
}

DWORD Store::Damaged(const Stamp& seen, const std::string& fault, std::size_t line) {
  // The tree keeps what it had, so handles survive a repair of the file.
  if (!(corrupt_ && stamp_ == seen)) {
    if (line != 0) {
      ce::kernel::Diagnostic("registry: %s:%zu: %s; every registry call fails until the file is repaired or removed",
                             path_.c_str(), line, fault.c_str());
    } else {
      ce::kernel::Diagnostic("registry: %s: %s; every registry call fails until the file is repaired or removed",
                             path_.c_str(), fault.c_str());
    }
  }
  stamp_ = seen;
  loaded_ = true;
  corrupt_ = true;
  unreadable_ = false;
  return ERROR_REGISTRY_CORRUPT;
}

DWORD Store::Commit() {
  if (corrupt_) return ERROR_REGISTRY_CORRUPT;
  const std::string text = FormatRegistryText(roots_);
  fileBytes_ = text.size();
  if (text.size() > kMaxFileBytes) {
    // Changes of another process made the file grow beside ours: what the
    // reader would refuse is never written.
    ce::kernel::DiagnosticOnce(
        "registry: %s would grow past 64 MiB; the old file stays, the change is refused as on a "
        "full device",
        path_.c_str());
    return ERROR_DISK_FULL;
  }
  const std::string temp = path_ + kTempSuffix;
  const int fd = ce::kernel::fs::CreateOwnTempFile(temp, 0644);
  if (fd < 0) {
    // A folder in the temporary file's place: told once, not at every flush.
    const int error = errno;
    ce::kernel::DiagnosticOnce("registry: cannot write %s: %s; the old file stays", temp.c_str(),
                               ce::kernel::fs::HostOpenFailure(temp, error).c_str());
    return WriteErrorCode(error);
  }
  int error = 0;
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !ce::kernel::fs::RenameOwnHostFile(temp, path_)) error = errno;
  if (error != 0) {
    ce::kernel::fs::RemoveOwnHostFile(temp);
    ce::kernel::Diagnostic("registry: cannot write %s (the old file stays): %s", path_.c_str(), std::strerror(error));
    return WriteErrorCode(error);
  }
  // The rename is done; flushing the folder makes it survive a power cut.
  ce::kernel::fs::SyncOwnFolder(folder_);
  struct stat info {};
  if (ce::kernel::fs::StatOwnHostFile(path_, info)) {
    stamp_ = Stamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  } else {
    loaded_ = false;  // read it again next time
  }
  return ERROR_SUCCESS;
}

void Store::Record(Change change) {
  pending_.push_back(std::move(change));
  ScheduleWriteBack();
}

void Store::ScheduleWriteBack() {
  if (writeBackScheduled_ || pending_.empty()) return;
  writeBackScheduled_ = true;
  static const bool atExit = std::atexit([] { (void)FlushPending(); }) == 0;
  (void)atExit;
  const std::uint64_t round = ++writeBackRound_;
  writeBackWake_ = ce::kernel::clock::ScheduleWake(ce::kernel::clock::NowMs() + kWriteBackDelayMs,
                                                   [round] { WriteBackThread::Instance().Kick(round); });
}

DWORD Store::Resize(std::size_t before, std::size_t after) {
  if (after > before && fileBytes_ + (after - before) > kMaxFileBytes) {
    ce::kernel::DiagnosticOnce("registry: %s would grow past 64 MiB; the change is refused as on a full device",
                               path_.c_str());
    return ERROR_DISK_FULL;
  }
  fileBytes_ = fileBytes_ + after - std::min(before, fileBytes_ + after);
  return ERROR_SUCCESS;
}

void Store::EndWriteBack() {
  if (!writeBackScheduled_) return;
  writeBackScheduled_ = false;
  // A wake already run has kicked the write-back thread with this round; the
  // round no longer matches once writeBackScheduled_ is down, so it writes
  // nothing (the next change starts a new round).
  (void)ce::kernel::clock::CancelWake(writeBackWake_);
}

void Store::FlushWhenDue(std::uint64_t round) {
  std::lock_guard guard(mutex_);
  if (!writeBackScheduled_ || round != writeBackRound_) return;
  writeBackScheduled_ = false;
  (void)FlushLocked();  // a failure stays pending for the next change, flush or exit
}

std::uint64_t Store::OpenSave() {
  ++openSaves_;
  return ++lastSave_;
}

DWORD Store::CloseSave(std::uint64_t save, DWORD failure) {
  --openSaves_;
  DWORD result = failure;
  if (result == ERROR_SUCCESS) result = FlushLocked();
  if (result != ERROR_SUCCESS) {
    std::erase_if(pending_, [save](const Change& change) { return change.save == save; });
    // The file and the changes still pending are what the tree holds
    // without the save.
    loaded_ = false;
    (void)RefreshFile();
  }
  // What other threads changed meanwhile waited for this close.
  ScheduleWriteBack();
  return result;
}

DWORD Store::FlushLocked() {
  if (pending_.empty()) return ERROR_SUCCESS;
  // A save being gathered is written whole at its close; what else is
  // pending goes with it.
  if (openSaves_ > 0) return ERROR_SUCCESS;
  struct stat info {};
  if (!ce::kernel::fs::StatOwnHostFile(folder_, info) && errno == ENOENT) {
    pending_.clear();  // the device was removed from under the process: nowhere to write
    EndWriteBack();
    return ERROR_SUCCESS;
  }
  WriteLock lock;
  if (const DWORD error = lock.Acquire(folder_)) return error;
  if (const DWORD error = RefreshFile()) return error;
  if (const DWORD error = Commit()) return error;
  pending_.clear();
  EndWriteBack();
  return ERROR_SUCCESS;
}

void Apply(Roots& roots, const Change& change) {
  Key* key = roots[change.root].get();
  const bool toParent = change.kind == Change::Kind::kDeleteKey;
  const std::size_t walk = change.path.size() - (toParent && !change.path.empty() ? 1 : 0);
  for (std::size_t i = 0; i < walk; ++i) {
    Key* child = FindSubkey(*key, change.path[i]);
    if (!child && change.kind == Change::Kind::kCreateKey) {
      auto made = std::make_shared<Key>();
      made->name = change.path[i];
      made->depth = key->depth + 1;
      child = made.get();
      key->subkeys.push_back(std::move(made));
    }
    if (!child) return;  // another process removed the key meanwhile
    key = child;
  }
  auto& values = key->values;
  switch (change.kind) {
    case Change::Kind::kSetValue:
      if (Value* existing = FindValue(*key, change.value.name)) {
        existing->type = change.value.type;
        existing->data = change.value.data;
      } else {
        values.push_back(change.value);
      }
      break;
    case Change::Kind::kDeleteValue:
      std::erase_if(values, [&](const Value& v) { return EqualsNoCase(v.name, change.value.name); });
      break;
    case Change::Kind::kCreateKey:
      break;
    case Change::Kind::kDeleteKey:
      if (change.path.empty()) break;
      std::erase_if(key->subkeys, [&](const auto& k) { return EqualsNoCase(k->name, change.path.back()); });
      break;
  }
}

DWORD FlushPending() {
  Store& store = Store::Instance();
  std::lock_guard guard(store.mutex());
  return store.FlushLocked();
}

}  // namespace ce::kernel::registry
