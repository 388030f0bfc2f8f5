// User notifications: the device's store of registrations, one text file in
// the runtime folder that every program of the device reads and rewrites
// under a lock (see notify_store.h for its form).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "ce/notify.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/folder_walk.h"
#include "kernel/host_runs.h"
#include "kernel/notify_store.h"

namespace ce::kernel::notify {
namespace {

// The store's first line must equal this text exactly, or ParseStore rejects the whole file.
constexpr std::string_view kHeading = "notifications 1";

// Converts to UTF-8 and escapes backslash, tab, newline and carriage return, so a text never holds
// the tab that separates fields or the newline that ends a line. For example, a title of a, tab, b
// is written as the four characters a, backslash, t, b.
std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : ce::Utf8FromWide(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reverses Escape. A lone backslash at the end, or a backslash before any letter other than t, n
// or r, makes the text invalid, and so does a decoded text longer than kLongestText wide
// characters.
std::optional<std::wstring> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  std::wstring wide = ce::WideFromUtf8(out);
  if (wide.size() > kLongestText) return std::nullopt;
  return wide;
}

// Always returns at least one part. Empty input gives one empty part, and two separators in a row
// give an empty part between them: "a\t\tb" splits into "a", "", "b".
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find(separator, pos);
    parts.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return parts;
    pos = end + 1;
  }
}

// Accepts only unsigned decimal digits that fill the whole text. Signs, spaces, trailing
// characters and values beyond 32 bits (from_chars reports out of range) are all rejected.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Writes the eight SYSTEMTIME words, each after a space, in member order. ParseLine rebuilds the
// struct by aggregate initialisation in this same order.
void PutTime(std::ostringstream& out, const SYSTEMTIME& t) {
  out << ' ' << t.wYear << ' ' << t.wMonth << ' ' << t.wDayOfWeek << ' ' << t.wDay << ' ' << t.wHour << ' ' << t.wMinute
      << ' ' << t.wSecond << ' ' << t.wMilliseconds;
}

// A line is six tab-separated fields. The first holds 22 space-separated numbers: id, type and
// event, eight start words, eight end words, then hasUser, actionFlags and maxSound. The other
// five fields are the escaped application, arguments, title, text and sound.
std::optional<Notification> ParseLine(std::string_view line) {
  const auto fields = SplitOn(line, '\t');
  if (fields.size() != 6) return std::nullopt;
  const auto words = SplitOn(fields[0], ' ');
  constexpr std::size_t kNumbers = 3 + 8 + 8 + 3;
  if (words.size() != kNumbers) return std::nullopt;
  std::uint32_t numbers[kNumbers];
  for (std::size_t i = 0; i < kNumbers; ++i) {
    const auto value = Number(words[i]);
    if (!value) return std::nullopt;
    numbers[i] = *value;
  }
  // Indices 3 through 18 are the sixteen time words; each must fit in a WORD before the narrowing
  // cast below.
  for (std::size_t i = 3; i < 19; ++i) {
    if (numbers[i] > 0xFFFF) return std::nullopt;
  }
  Notification n;
  n.id = numbers[0];
  n.type = numbers[1];
  n.event = numbers[2];
  const auto word = [&](std::size_t i) { return static_cast<WORD>(numbers[i]); };
  n.start = SYSTEMTIME{word(3), word(4), word(5), word(6), word(7), word(8), word(9), word(10)};
  n.end = SYSTEMTIME{word(11), word(12), word(13), word(14), word(15), word(16), word(17), word(18)};
  // hasUser must be written as 0 or 1; any other value rejects the line.
  if (numbers[19] > 1) return std::nullopt;
  n.hasUser = numbers[19] == 1;
  n.actionFlags = numbers[20];
  n.maxSound = numbers[21];
  // Id 0 is never valid, because HandleOf(0) is a null handle. The type range matches the check in
  // CeSetUserNotificationEx. The times are not validated here.
  if (n.id == 0 || n.type < CNT_EVENT || n.type > CNT_CLASSICTIME) return std::nullopt;
  std::wstring* texts[] = {&n.application, &n.arguments, &n.title, &n.text, &n.sound};
  for (std::size_t i = 0; i < 5; ++i) {
    auto text = Unescape(fields[i + 1]);
    if (!text) return std::nullopt;
    *texts[i] = std::move(*text);
  }
  // CeSetUserNotificationEx refuses an empty application, so a stored empty one marks the line as
  // invalid.
  if (n.application.empty()) return std::nullopt;
  return n;
}

}  // namespace

// Validates the whole file. A single bad line, an id equal to or above next, or a repeated id
// rejects the entire store. Load then treats a rejected store as empty.
std::optional<Store> ParseStore(std::string_view text) {
  if (text.size() > kLargestStore) return std::nullopt;
  auto lines = SplitOn(text, '\n');
  // FormatStore ends every line with a newline, which leaves one empty last part to drop. An empty
  // line anywhere else fails ParseLine.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The second line must begin with "next " followed by the next id to hand out. substr clamps on
  // a shorter line, so a short line simply fails the comparison.
  if (lines.size() < 2 || lines[0] != kHeading || lines[1].substr(0, 5) != "next ") return std::nullopt;
  const auto next = Number(lines[1].substr(5));
  if (!next || *next == 0) return std::nullopt;
  Store store;
  store.next = *next;
  // The two heading lines are not counted; only notification lines count toward
  // kMostNotifications.
  if (lines.size() - 2 > kMostNotifications) return std::nullopt;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    auto n = ParseLine(lines[i]);
    // Keeping every id below next means a new id taken from next can never equal a stored one.
    if (!n || n->id >= store.next) return std::nullopt;
    for (const Notification& other : store.items) {
      if (other.id == n->id) return std::nullopt;
    }
    store.items.push_back(std::move(*n));
  }
  return store;
}

// Writes exactly the form that ParseStore reads. It does not validate, so a store that breaks the
// id rules round-trips only as a rejected file.
std::string FormatStore(const Store& store) {
  std::ostringstream out;
  out << kHeading << '\n' << "next " << store.next << '\n';
  for (const Notification& n : store.items) {
    out << n.id << ' ' << n.type << ' ' << n.event;
    PutTime(out, n.start);
    PutTime(out, n.end);
    out << ' ' << (n.hasUser ? 1 : 0) << ' ' << n.actionFlags << ' ' << n.maxSound;
    for (const std::wstring* t : {&n.application, &n.arguments, &n.title, &n.text, &n.sound}) out << '\t' << Escape(*t);
    out << '\n';
  }
  return out.str();
}

}  // namespace ce::kernel::notify

namespace {

using ce::kernel::notify::Notification;
using ce::kernel::notify::Store;

std::string StorePath() { return ce::device::RuntimeFolder() + "/notifications.txt"; }

// Holds the store's lock (a lock file beside it) while it lives.
class StoreLock {
 public:
  // If the lock file cannot be opened or locked, the caller goes on without the lock, and the
  // diagnostic is shown once. The lock is held through fd_, and closing fd_ in the destructor ends
  // it.
  StoreLock() {
    const std::string path = ce::device::RuntimeFolder() + "/notifications.lock";
    fd_ = ce::kernel::fs::OpenOwnHostFile(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      ce::kernel::DiagnosticOnce("notifications: cannot lock %s: %s; the store is used without its lock", path.c_str(),
                                 ce::kernel::fs::HostOpenFailure(path, errno).c_str());
      return;
    }
    // A program stopped while it holds the lock is not waited for.
    if (!ce::kernel::host::LockUnlessHolderStopped(fd_)) {
      ce::kernel::DiagnosticOnce(
          "notifications: %s is held by a program that is stopped; the store is used without "
          "its lock",
          path.c_str());
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  // Stays -1 when opening failed; the destructor then has nothing to close.
  int fd_ = -1;
};

// Returns an empty store in every failure case. A missing file gives no message. Any other open
// error, an oversized file or an invalid store is reported, and the next Save overwrites it.
Store Load() {
  const std::string path = StorePath();
  const int fd = ce::kernel::fs::OpenOwnHostFile(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      const std::string why = ce::kernel::fs::HostOpenFailure(path, errno);
      ce::kernel::Diagnostic("notifications: cannot read %s: %s; it is taken as empty", path.c_str(), why.c_str());
    }
    return Store{};
  }
  std::string text;
  // Reading stops as soon as the text exceeds kLargestStore, so at most one extra 64 KiB chunk is
  // read past the limit.
  char chunk[65536];
  bool tooLarge = false;
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried. Any other error ends the loop as if at end of
    // file, and ParseStore judges whatever text was read.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > ce::kernel::notify::kLargestStore) {
      tooLarge = true;
      break;
    }
  }
  ::close(fd);
  auto store = tooLarge ? std::nullopt : ce::kernel::notify::ParseStore(text);
  if (!store) {
    ce::kernel::Diagnostic("notifications: %s is not a valid store; it is taken as empty", path.c_str());
    return Store{};
  }
  return *store;
}

// Writes the full text to a temporary file beside the store, flushes it to disk, then renames it
// over the store. Readers therefore see either the old file or the new one whole. On any failure
// the temporary file is removed, false is returned and the old store is left as it was.
bool Save(const Store& store) {
  const std::string path = StorePath();
  const std::string temp = path + ".new";
  const std::string text = ce::kernel::notify::FormatStore(store);
  const int fd = ce::kernel::fs::CreateOwnTempFile(temp, 0644);
  if (fd < 0) {
    const int error = errno;
    ce::kernel::Diagnostic("notifications: cannot write %s: %s; the old store stays", temp.c_str(),
                           ce::kernel::fs::HostOpenFailure(temp, error).c_str());
    return false;
  }
  bool ok = true;
  // Partial writes continue from where they stopped. A zero-byte write or an error other than
  // EINTR ends the loop with ok false.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  // The data reaches the disk before the rename makes it the store.
  ok = ok && ::fsync(fd) == 0;
  // close runs even after an earlier failure, because it is evaluated before ok.
  ok = ::close(fd) == 0 && ok;
  // A folder in the store's place cannot be replaced.
  if (ok && !ce::kernel::fs::RenameOwnHostFile(temp, path)) {
    // errno is saved before RemoveOwnHostFile can change it.
    const int error = errno;
    ce::kernel::fs::RemoveOwnHostFile(temp);
    ce::kernel::Diagnostic("notifications: cannot write %s: %s; the old store stays", path.c_str(),
                           ce::kernel::fs::HostOpenFailure(path, error).c_str());
    return false;
  }
  // Reached when the write, fsync or close failed.
  if (!ok) {
    ce::kernel::fs::RemoveOwnHostFile(temp);
    ce::kernel::Diagnostic("notifications: cannot write %s (the old store stays)", path.c_str());
  }
  return ok;
}

// A handle is its id as a pointer value. A value wider than 32 bits maps to 0, which matches no
// stored notification, so the lookup fails with ERROR_INVALID_HANDLE.
std::uint32_t IdOf(HANDLE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

HANDLE HandleOf(std::uint32_t id) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(id)); }

std::wstring Text(const TCHAR* text) { return text ? std::wstring(text) : std::wstring(); }

// A time counts as valid only if SystemTimeToFileTime can convert it; the converted value is
// discarded.
bool ValidTime(const SYSTEMTIME& time) {
  FILETIME unused{};
  return SystemTimeToFileTime(&time, &unused) != FALSE;
}

// A null text is never too long; callers check for null separately where it matters.
bool TooLong(const TCHAR* text) { return text && std::wcslen(text) > ce::kernel::notify::kLongestText; }

}  // namespace

// Validates all input before taking the lock, then loads, changes and saves the store under one
// lock. A given handle replaces that notification and keeps its id; a null handle appends a new
// one with the next id.
HANDLE CeSetUserNotificationEx(HANDLE notification, CE_NOTIFICATION_TRIGGER* trigger,
                               CE_USER_NOTIFICATION* userNotification) {
  if (!trigger || trigger->dwSize != sizeof(CE_NOTIFICATION_TRIGGER) || trigger->dwType < CNT_EVENT ||
      trigger->dwType > CNT_CLASSICTIME || !trigger->lpszApplication || trigger->lpszApplication[0] == L'\0' ||
      TooLong(trigger->lpszApplication) || TooLong(trigger->lpszArguments)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD type = trigger->dwType;
  // CNT_EVENT needs no time. Every other type needs a valid start time. CNT_PERIOD also needs a
  // valid end time, and both CNT_PERIOD and CNT_CLASSICTIME need a user notification.
  if ((type != CNT_EVENT && !ValidTime(trigger->stStartTime)) ||
      (type == CNT_PERIOD && !ValidTime(trigger->stEndTime)) ||
      ((type == CNT_PERIOD || type == CNT_CLASSICTIME) && !userNotification)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (userNotification && (TooLong(userNotification->pwszDialogTitle) || TooLong(userNotification->pwszDialogText) ||
                           TooLong(userNotification->pwszSound))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Notification n;
  n.type = type;
  // The event is kept only for CNT_EVENT. Times not used by the type stay default-initialised in
  // the stored line.
  n.event = type == CNT_EVENT ? trigger->dwEvent : 0;
  if (type != CNT_EVENT) n.start = trigger->stStartTime;
  if (type == CNT_PERIOD) n.end = trigger->stEndTime;
  n.application = trigger->lpszApplication;
  n.arguments = Text(trigger->lpszArguments);
  if (userNotification) {
    n.hasUser = true;
    n.actionFlags = userNotification->ActionFlags;
    n.maxSound = userNotification->nMaxSound;
    n.title = Text(userNotification->pwszDialogTitle);
    n.text = Text(userNotification->pwszDialogText);
    n.sound = Text(userNotification->pwszSound);
  }

  // Holding the lock from Load through Save keeps two programs that change the store at the same
  // time from losing each other's change.
  StoreLock lock;
  Store store = Load();
  if (notification) {
    const std::uint32_t id = IdOf(notification);
    const auto it =
        std::find_if(store.items.begin(), store.items.end(), [&](const Notification& x) { return x.id == id; });
    if (id == 0 || it == store.items.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    n.id = id;
    *it = std::move(n);
  } else {
    // A full store, or next at its highest value (so next++ cannot wrap to 0), is reported as
    // ERROR_NOT_ENOUGH_MEMORY.
    if (store.items.size() >= ce::kernel::notify::kMostNotifications || store.next == 0xFFFFFFFFu) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    n.id = store.next++;
    store.items.push_back(std::move(n));
  }
  // For a new notification, the id is that of the item just pushed to the back.
  const std::uint32_t id = notification ? IdOf(notification) : store.items.back().id;
  // On a failed save the file keeps its old contents, so the change made in memory is lost.
  if (!Save(store)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return HandleOf(id);
}

// The handle is resolved to an id before the lock is taken; an unknown id leaves the store
// unchanged.
BOOL CeClearUserNotification(HANDLE notification) {
  const std::uint32_t id = IdOf(notification);
  StoreLock lock;
  Store store = Load();
  const auto it =
      std::find_if(store.items.begin(), store.items.end(), [&](const Notification& x) { return x.id == id; });
  if (id == 0 || it == store.items.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  store.items.erase(it);
  if (!Save(store)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL CeGetUserNotificationHandles(HANDLE* handles, DWORD count, LPDWORD needed) {
  if (!needed || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The lock is held only while loading, because nothing is written back.
  Store store;
  {
    StoreLock lock;
    store = Load();
  }
  *needed = static_cast<DWORD>(store.items.size());
  if (count < store.items.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (std::size_t i = 0; i < store.items.size(); ++i) handles[i] = HandleOf(store.items[i].id);
  return TRUE;
}

namespace {

// Rounds up to a multiple of alignment: AlignUp(10, 8) = (10 + 7) / 8 * 8 = 16.
constexpr std::size_t AlignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

// Fills a single caller buffer with a header, a trigger, an optional user notification and the
// texts. Every pointer in it points inside the buffer, so the result is valid only while the
// buffer lives.
BOOL CeGetUserNotification(HANDLE notification, UINT bufferSize, LPDWORD needed, LPBYTE buffer) {
  if (!needed || (bufferSize > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::uint32_t id = IdOf(notification);
  Store store;
  {
    StoreLock lock;
    store = Load();
  }
  const auto it =
      std::find_if(store.items.begin(), store.items.end(), [&](const Notification& x) { return x.id == id; });
  if (id == 0 || it == store.items.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const Notification& n = *it;
  // The layout: header, trigger, user notification, then the texts.
  const std::size_t triggerAt = AlignUp(sizeof(CE_NOTIFICATION_INFO_HEADER), alignof(CE_NOTIFICATION_TRIGGER));
  const std::size_t userAt = AlignUp(triggerAt + sizeof(CE_NOTIFICATION_TRIGGER), alignof(CE_USER_NOTIFICATION));
  std::size_t textAt = AlignUp(n.hasUser ? userAt + sizeof(CE_USER_NOTIFICATION) : userAt, alignof(TCHAR));
  const std::wstring* texts[] = {&n.application, &n.arguments, &n.title, &n.text, &n.sound};
  // Without a user notification only the application and arguments are copied, and the texts start
  // directly at userAt.
  const std::size_t textCount = n.hasUser ? 5 : 2;
  std::size_t total = textAt;
  // Each text takes its length plus one terminating character.
  for (std::size_t i = 0; i < textCount; ++i) total += (texts[i]->size() + 1) * sizeof(TCHAR);
  *needed = static_cast<DWORD>(total);
  if (bufferSize < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The alignment test comes after the size test, so a buffer that is both too small and
  // misaligned reports ERROR_INSUFFICIENT_BUFFER.
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(CE_NOTIFICATION_INFO_HEADER) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Zeroing clears padding and the parts that stay unwritten.
  std::memset(buffer, 0, total);
  // Entries for texts that were not copied stay null, which is what the trigger and user
  // notification receive for them.
  TCHAR* placed[5] = {};
  for (std::size_t i = 0; i < textCount; ++i) {
    placed[i] = reinterpret_cast<TCHAR*>(buffer + textAt);
    // The copy includes the terminator, matching the length counted in total.
    std::wmemcpy(placed[i], texts[i]->c_str(), texts[i]->size() + 1);
    textAt += (texts[i]->size() + 1) * sizeof(TCHAR);
  }
  auto* trigger = reinterpret_cast<CE_NOTIFICATION_TRIGGER*>(buffer + triggerAt);
  *trigger =
      CE_NOTIFICATION_TRIGGER{sizeof(CE_NOTIFICATION_TRIGGER), n.type, n.event, placed[0], placed[1], n.start, n.end};
  CE_USER_NOTIFICATION* user = nullptr;
  if (n.hasUser) {
    user = reinterpret_cast<CE_USER_NOTIFICATION*>(buffer + userAt);
    *user = CE_USER_NOTIFICATION{n.actionFlags, placed[2], placed[3], placed[4], n.maxSound, 0};
  }
  auto* header = reinterpret_cast<CE_NOTIFICATION_INFO_HEADER*>(buffer);
  *header = CE_NOTIFICATION_INFO_HEADER{HandleOf(n.id), 0, trigger, user};
  return TRUE;
}
