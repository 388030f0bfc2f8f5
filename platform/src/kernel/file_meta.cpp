/*
 * Keeps, for each host file, a creation time and attributes in a text table in the runtime folder
 * that every process of the device shares, keyed by the file's device, inode and birth time as
 * statx reports them. One in-memory copy, guarded by its mutex, is read again only when the table
 * file's path, size, inode or modification time differ from the last read. StoreMeta takes a file
 * lock, rereads the table, changes one record and puts a rewritten file in place by rename. The
 * remaining functions convert between FILETIME units (100 ns since 1601) and timespec.
 */
#include "kernel/file_meta.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/folder_walk.h"
#include "kernel/host_runs.h"

namespace ce::kernel::fs {
namespace {

constexpr std::uint64_t kEpochDifference = 116444736000000000ull;  // 1601 to 1970 in 100 ns

// The table file: one line per file, "dev ino birth creation attributes".
struct Table {
  std::mutex lock;
  // Path, stamp, size and inode of the table file as last read, used to skip rereading it; size -1
  // means it was absent or never read, and an empty path forces the next read.
  std::string path;
  timespec stamp{};
  off_t size = -1;
  ino_t ino = 0;
  std::map<FileKey, FileMeta> entries;
};

Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

std::string TablePath() { return ce::device::RuntimeFolder() + "/file-meta"; }

void ReadTable(Table& table, const std::string& path) {
  struct stat st {};
  const bool present = StatOwnHostFile(path, st);
  if (table.path == path && present && st.st_size == table.size && st.st_ino == table.ino &&
      st.st_mtim.tv_sec == table.stamp.tv_sec && st.st_mtim.tv_nsec == table.stamp.tv_nsec) {
    return;  // unchanged since last read
  }
  table.entries.clear();
  table.path = path;
  table.size = present ? st.st_size : -1;
  table.ino = present ? st.st_ino : 0;
  table.stamp = present ? st.st_mtim : timespec{};
  // An absent table leaves no entries, so every lookup finds no record.
  if (!present) return;
  // A table larger than this is no table of the device's: it is left out.
  constexpr std::size_t kLargestTable = 64u << 20;
  std::string text;
  if (!ReadOwnHostFile(path, text, kLargestTable)) {
    DiagnosticOnce("files: cannot read %s: %s", path.c_str(),
                   errno == EFBIG ? "larger than 64 MiB" : HostOpenFailure(path, errno).c_str());
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FileKey key;
    FileMeta meta;
    // A line without all five numbers is skipped, and a key that appears again overwrites the
    // earlier record.
    if (fields >> key.dev >> key.ino >> key.birth >> meta.creation >> meta.attributes) table.entries[key] = meta;
  }
}

bool KeyOfStatx(const struct statx& sx, FileKey& key) {
  // The major number goes in the high 32 bits: major 8, minor 1 gives 0x800000001.
  key.dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  key.ino = sx.stx_ino;
  // Nanoseconds since 1970, e.g. 10 s and 5 ns give 10000000005; 0 when statx does not report a
  // birth time.
  key.birth = (sx.stx_mask & STATX_BTIME)
                  ? static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec
                  : 0;
  return true;
}

}  // namespace

// Orders keys by dev, then ino, then birth, so std::map can hold them.
bool FileKey::operator<(const FileKey& other) const {
  if (dev != other.dev) return dev < other.dev;
  if (ino != other.ino) return ino < other.ino;
  return birth < other.birth;
}

bool KeyOfPath(const std::string& host, FileKey& key) {
  struct statx sx {};
  if (::statx(AT_FDCWD, host.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return false;
  return KeyOfStatx(sx, key);
}

bool KeyOfFd(int fd, FileKey& key) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return false;
  return KeyOfStatx(sx, key);
}

bool KeyOfEntryAt(int folderFd, const std::string& name, FileKey& key) {
  struct statx sx {};
  if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return false;
  return KeyOfStatx(sx, key);
}

std::optional<FileMeta> LoadMeta(const FileKey& key) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  ReadTable(table, TablePath());
  const auto it = table.entries.find(key);
  if (it == table.entries.end()) return std::nullopt;
  return it->second;
}

bool StoreMeta(const FileKey& key, const std::optional<FileMeta>& meta) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const std::string path = TablePath();
  // Other processes of the device share the table: change it under a file
  // lock, from a fresh read, and replace it whole so a reader never sees
  // half a table.
  const std::string lockPath = path + ".lock";
  const int lockFd = OpenOwnHostFile(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lockFd < 0) {
    DiagnosticOnce("files: cannot lock %s: %s; creation times and attributes are not kept", lockPath.c_str(),
                   HostOpenFailure(lockPath, errno).c_str());
    return false;
  }
  (void)host::LockUnlessHolderStopped(lockFd);  // a program stopped while it holds it is not waited for
  // Clearing the path makes ReadTable reread the file now that the lock is held, even when its
  // stamp matches, so changes another process made meanwhile are kept.
  table.path.clear();
  ReadTable(table, path);
  // Forgetting a record that does not exist writes nothing.
  if (!meta && table.entries.count(key) == 0) {
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return true;  // nothing kept for this file
  }
  if (meta) {
    table.entries[key] = *meta;
  } else {
    table.entries.erase(key);
  }
  // The whole table is written to a sibling file and renamed over the table, so a reader sees
  // either the old table or the new one.
  const std::string temp = path + ".new";
  bool ok = false;
  {
    std::ostringstream out;
    for (const auto& [k, m] : table.entries) {
      out << k.dev << ' ' << k.ino << ' ' << k.birth << ' ' << m.creation << ' ' << m.attributes << '\n';
    }
    ok = WriteOwnTempFile(temp, out.str(), 0666);
    if (!ok) {
      DiagnosticOnce("files: cannot write %s: %s; creation times and attributes are not kept", temp.c_str(),
                     HostOpenFailure(temp, errno).c_str());
    }
  }
  if (ok) ok = RenameOwnHostFile(temp, path);
  if (!ok) RemoveOwnHostFile(temp);
  // The next LoadMeta then rereads whatever file is in place, whether or not the write succeeded,
  // rather than trusting entries that may not have been saved.
  table.path.clear();  // read again next time
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return ok;
}

std::uint64_t FileTimeFromTimespec(const struct timespec& ts) {
  // A time before 1970 clamps to the 1970 value; otherwise 1 s and 500 ns give 116444736000000000
  // + 10000000 + 5.
  if (ts.tv_sec < 0) return kEpochDifference;
  return kEpochDifference + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

struct timespec TimespecFromFileTime(std::uint64_t value) {
  timespec ts{};
  // Otherwise, 15000000 units past the 1970 value give 1 s and 500000000 ns.
  if (value <= kEpochDifference) return ts;  // before 1970: the host's epoch
  const std::uint64_t since = value - kEpochDifference;
  ts.tv_sec = static_cast<time_t>(since / 10000000ull);
  ts.tv_nsec = static_cast<long>((since % 10000000ull) * 100);
  return ts;
}

std::uint64_t CreationTime(const FileKey& key, const struct stat& st) {
  // A kept creation of 0 counts as none; a birth of 1500000000 ns becomes 1 s and 500000000 ns
  // before conversion.
  if (const auto meta = LoadMeta(key); meta && meta->creation != 0) return meta->creation;
  if (key.birth > 0) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(key.birth / 1000000000);
    ts.tv_nsec = static_cast<long>(key.birth % 1000000000);
    return FileTimeFromTimespec(ts);
  }
  return FileTimeFromTimespec(st.st_mtim);
}

}  // namespace ce::kernel::fs
