/*
 * Keeps library-trial refusals in a text table in the device's runtime folder. A lookup reads the
 * whole table and takes the newest line for a key. A new refusal is written under a lock file from
 * a fresh read: any older line for the key is dropped, the new one is appended, the table is cut
 * to the newest 64, and a fully written copy is renamed over it.
 */
#include "kernel/host_runs.h"
#include "kernel/library_verdicts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/folder_walk.h"

namespace ce::kernel {
namespace {

// The table file: one line a refusal, "key<TAB>error<TAB>reason", oldest
// first. Lines that do not read so (a damaged table) are dropped.
constexpr std::size_t kMostEntries = 64;
constexpr std::size_t kLongestKey = 512;
constexpr std::size_t kLongestKeptReason = 1024;
// The most bytes read back: 64 lines of 512 + 1024 + 16 = 1552 bytes, 99328 in all. The 16 covers
// the two tabs, a DWORD in decimal (at most 10 digits) and the line end.
constexpr std::size_t kLongestTable = kMostEntries * (kLongestKey + kLongestKeptReason + 16);

struct Entry {
  std::string key;
  LibraryVerdict verdict;
};

std::string TablePath() { return ce::device::RuntimeFolder() + "/library-verdicts"; }

// Cuts the text to `longest` bytes before turning tabs and line ends into spaces, so a key or
// reason can never split a field or a line.
std::string OneLine(std::string_view text, std::size_t longest) {
  std::string line(text.substr(0, longest));
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return line;
}

std::vector<Entry> ReadTable(const std::string& path) {
  std::vector<Entry> entries;
  std::string text;
  if (!fs::ReadOwnHostFile(path, text, kLongestTable)) return entries;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    // A line is kept only with two tabs and a non-empty key of at most kLongestKey bytes; a
    // further tab stays inside the reason.
    if (second == std::string_view::npos || first == 0 || first > kLongestKey) continue;
    const std::string_view number = line.substr(first + 1, second - first - 1);
    DWORD error = 0;
    const auto [at, problem] = std::from_chars(number.data(), number.data() + number.size(), error);
    const std::string_view reason = line.substr(second + 1);
    // The number must fill its whole field, fit a DWORD and not be 0, since only refusals are
    // stored; the reason must be non-empty and within kLongestKeptReason.
    if (problem != std::errc{} || at != number.data() + number.size() || error == 0 || reason.empty() ||
        reason.size() > kLongestKeptReason) {
      continue;
    }
    entries.push_back({std::string(line.substr(0, first)), {error, std::string(reason)}});
  }
  if (entries.size() > kMostEntries) entries.erase(entries.begin(), entries.end() - kMostEntries);
  return entries;
}

}  // namespace

std::optional<LibraryVerdict> KeptLibraryVerdict(const std::string& key) {
  // The key is cut and cleaned as KeepLibraryVerdict stored it, so an overlong key still finds its
  // line.
  const std::string wanted = OneLine(key, kLongestKey);
  const std::vector<Entry> entries = ReadTable(TablePath());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->key == wanted) return it->verdict;
  }
  return std::nullopt;
}

bool KeepLibraryVerdict(const std::string& key, const LibraryVerdict& verdict) {
  const std::string path = TablePath();
  // The device's programs share the table: it is changed under a file
  // lock, from a fresh read.
  const std::string lockPath = path + ".lock";
  const int lockFd = fs::OpenOwnHostFile(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lockFd < 0) {
    DiagnosticOnce("LoadLibraryW: cannot lock %s: %s; refused libraries are tried again at each start",
                   lockPath.c_str(), fs::HostOpenFailure(lockPath, errno).c_str());
    return false;
  }
  (void)host::LockUnlessHolderStopped(lockFd);  // a program stopped while it holds it is not waited for
  std::vector<Entry> entries = ReadTable(path);
  const std::string line = OneLine(key, kLongestKey);
  // Dropping the older line for the key leaves one line per key, and the new one, appended last,
  // survives the trimming to the newest 64.
  std::erase_if(entries, [&](const Entry& entry) { return entry.key == line; });
  entries.push_back({line, {verdict.error, OneLine(verdict.reason, kLongestKeptReason)}});
  if (entries.size() > kMostEntries) entries.erase(entries.begin(), entries.end() - kMostEntries);
  std::string text;
  for (const Entry& entry : entries) {
    text += entry.key + '\t' + std::to_string(entry.verdict.error) + '\t' + entry.verdict.reason + '\n';
  }
  const std::string temp = path + ".new";
  bool ok = fs::WriteOwnTempFile(temp, text, 0666);
  if (!ok) {
    DiagnosticOnce("LoadLibraryW: cannot write %s: %s; refused libraries are tried again at each start", temp.c_str(),
                   fs::HostOpenFailure(temp, errno).c_str());
  }
  // The table changes only by renaming a complete copy; if the write or the rename fails, the copy
  // is removed and the old table stays.
  if (ok) ok = fs::RenameOwnHostFile(temp, path);
  if (!ok) fs::RemoveOwnHostFile(temp);
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return ok;
}

}  // namespace ce::kernel
