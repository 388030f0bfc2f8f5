// Windows across programs: slots, the published window lists and the
// message socket (see ipc.h).
//
// Files in <runtime>/windows:
//   slot-N.lock     held (flock) by the program in slot N while it lives
//   slot-N.windows  its top-level windows, one a line (written atomically)
//   slot-N.sock     its socket
//   foreground      the programs that held the device's foreground, most
//                   recent first: "<slot> <window>" a line, the window hex
//                   (written atomically under foreground.lock)
// Each request is one connection: a fixed header, then the data bytes; the
// answer is a fixed reply, for a post as soon as the message is taken, for a
// sent message once the window procedure returned. The peer's data is
// checked before it is used.
#include "user/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "kernel/folder_walk.h"
#include "kernel/host_runs.h"
#include "kernel/registry_store.h"
#include "kernel/wait.h"
#include "user/input.h"
#include "user/state.h"
#include "user/window_tree.h"

namespace ce::user::ipc {
namespace {

constexpr std::uint32_t kMagic = 0x4D574543;   // "CEWM"
constexpr std::uint32_t kMaxData = 16u << 20;  // WM_COPYDATA's bytes at most
// Another program answers a request within 2 s, or is taken for one that
// does not answer: the request waits this long at the most, which leaves the
// rest of the 2 s to what the asking program does around it. A sent
// message's answer is waited for as long (the setting send_timeout_ms
// changes that). A notice waits for no answer.
constexpr long long kAnswerMs = 1800;
// A window thread that has neither taken what was left for it nor used
// processor time for this long is held in a wait (code not its program's,
// a server that does not answer): its program does not answer.
constexpr auto kHeldFor = std::chrono::milliseconds(1000);
// How often a wait for another program looks at how that program runs.
constexpr auto kLookEvery = std::chrono::milliseconds(20);
// The window and foreground lists are a few lines a window; a file far
// larger is none of theirs and read as empty.
constexpr std::size_t kLargestList = 16u << 20;

enum Kind : std::uint32_t { kPost = 1, kSend = 2, kForward = 3, kTakeOver = 4, kInput = 5, kLostFront = 6 };
enum Status : std::uint32_t { kOk = 0, kNoWindow = 1, kTimedOut = 2, kBadRequest = 3 };

struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t hwnd;
  std::uint32_t message;
  std::uint64_t wParam;
  std::int64_t lParam;
  std::uint64_t dwData;  // WM_COPYDATA's dwData
  std::uint32_t dataSize;
  std::uint32_t hasData;  // WM_COPYDATA with a block
};

struct Reply {
  std::uint32_t magic;
  std::uint32_t status;
  std::int64_t result;
};

struct Local {
  std::mutex lock;
  pid_t pid = 0;
  int slot = 0;
  bool tried = false;
  int lockFd = -1;
  int listenFd = -1;
  std::string folder;  // the windows folder the slot was taken in
};

Local& L() {
  static Local local;
  return local;
}

std::string Folder() { return ce::device::RuntimeFolder() + "/windows"; }
std::string PathOf(int slot, const char* suffix) { return Folder() + "/slot-" + std::to_string(slot) + suffix; }

long long TimeoutMs() {
  const long long value = ce::device::SettingNumber("send_timeout_ms", kAnswerMs);
  return value > 0 && value < 3600000 ? value : kAnswerMs;
}

using Clock = std::chrono::steady_clock;

// After a fork the child holds copies of the parent's files: it lets go of
// them (closing, never unlocking: the lock stays the parent's) and takes a
// slot of its own when it needs one.
void CheckForkLocked(Local& l) {
  const pid_t pid = ::getpid();
  if (l.pid == pid) return;
  if (l.pid != 0) {
    if (l.lockFd >= 0) ::close(l.lockFd);
    if (l.listenFd >= 0) ::close(l.listenFd);
  }
  l.slot = 0;
  l.tried = false;
  l.lockFd = -1;
  l.listenFd = -1;
  l.folder.clear();
  l.pid = pid;
}

bool ReadAll(int fd, void* buffer, std::size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, std::size_t size) {
  const auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SetTimeouts(int fd, long long ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The address of a slot's socket, reached through the windows folder opened
// from the device root without following a link: "/proc/self/fd/N/slot-K.sock"
// names that entry of the folder the descriptor holds, whatever becomes of
// the folder's path meanwhile, and fits the host's 108 bytes whatever the
// length of the root's own path. (A relative path after fchdir would do
// neither: the working folder is the whole process's, not the thread's.)
// To connect, the socket itself is opened first (O_PATH, not through a link)
// and must be a socket: the address then names just that entry.
class SlotAddress {
 public:
  SlotAddress(int slot, bool toConnect) : entry_(ce::kernel::fs::OwnEntry(PathOf(slot, ".sock"))) {
    if (!entry_.ok()) return;
    if (entry_.folder() == AT_FDCWD) {
      ok_ = MakeAddress(entry_.name(), &address_);
      return;
    }
    if (!toConnect) {
      ok_ = MakeAddress("/proc/self/fd/" + std::to_string(entry_.folder()) + "/" + entry_.name(), &address_);
      return;
    }
    socket_ = ::openat(entry_.folder(), entry_.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (socket_ < 0 || ::fstat(socket_, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    ok_ = MakeAddress("/proc/self/fd/" + std::to_string(socket_), &address_);
  }
  ~SlotAddress() {
    if (socket_ >= 0) ::close(socket_);
  }
  SlotAddress(const SlotAddress&) = delete;
  SlotAddress& operator=(const SlotAddress&) = delete;

  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }

 private:
  ce::kernel::fs::HeldEntry entry_;
  sockaddr_un address_{};
  int socket_ = -1;
  bool ok_ = false;
};

// Whether the program in a slot lives; a dead one's files are removed.
bool SlotAlive(int slot) {
  const int fd = ce::kernel::fs::OpenOwnHostFile(PathOf(slot, ".lock"), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return true;
  }
  ce::kernel::fs::RemoveOwnHostFile(PathOf(slot, ".windows"));
  ce::kernel::fs::RemoveOwnHostFile(PathOf(slot, ".sock"));
  ::close(fd);
  return false;
}

// ---- window lists ----

// Writes a list whole beside its file, then puts it in place. A list that
// cannot be written (a folder in its place) is told once: other programs
// do not see what it holds.
void WriteList(const std::string& path, const std::string& text, const char* what) {
  const std::string temp = path + ".new";
  std::string failed = temp;
  bool written = ce::kernel::fs::WriteOwnTempFile(temp, text, 0666);
  int error = errno;
  if (written && !ce::kernel::fs::RenameOwnHostFile(temp, path)) {
    error = errno;
    failed = path;
    written = false;
  }
  if (written) return;
  ce::kernel::fs::RemoveOwnHostFile(temp);
  if (error == ENOENT || error == ENOTDIR) return;  // no windows folder: nothing is shared
  ce::kernel::DiagnosticOnce("platform: cannot write %s in %s: %s", what, failed.c_str(),
                             ce::kernel::fs::HostOpenFailure(failed, error).c_str());
}

std::string Escape(const std::wstring& text) {
  std::string out;
  for (unsigned char c : ce::Utf8FromWide(text)) {
    if (c < 0x20 || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::wstring Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex = text.substr(i + 1, 2);
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return ce::WideFromUtf8(out);
}

bool ParseNumber(const std::string& text, int base, unsigned long long limit, unsigned long long* out) {
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || end != text.c_str() + text.size() || value > limit) return false;
  *out = value;
  return true;
}

bool ParseSigned(const std::string& text, LONG* out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<LONG>(value);
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The windows listed for a slot (and the program's process, when `pid` is
// given); malformed lines are skipped, and a window whose handle is not of
// that slot is not believed.
std::vector<WindowInfo> ReadList(int slot, DWORD* listedPid = nullptr) {
  std::vector<WindowInfo> list;
  std::string text;
  (void)ce::kernel::fs::ReadOwnHostFile(PathOf(slot, ".windows"), text, kLargestList);
  std::istringstream in(text);
  std::string line;
  DWORD pid = 0;
  while (std::getline(in, line)) {
    const auto f = Split(line);
    unsigned long long v[5] = {};
    if (f.size() == 2 && f[0] == "pid") {
      if (ParseNumber(f[1], 10, 0xFFFFFFFFull, &v[0])) pid = static_cast<DWORD>(v[0]);
      continue;
    }
    if (f.size() != 11) continue;
    WindowInfo info;
    if (!ParseNumber(f[0], 16, 0xFFFFFFFFull, &v[0]) || !ParseNumber(f[1], 16, 0xFFFFFFFFull, &v[1]) ||
        !ParseNumber(f[2], 16, 0xFFFFFFFFull, &v[2]) || !ParseNumber(f[3], 16, 0xFFFFFFFFull, &v[3]) ||
        !ParseNumber(f[4], 10, 0xFFFFFFFFull, &v[4]) || !ParseSigned(f[5], &info.rect.left) ||
        !ParseSigned(f[6], &info.rect.top) || !ParseSigned(f[7], &info.rect.right) ||
        !ParseSigned(f[8], &info.rect.bottom)) {
      continue;
    }
    info.hwnd = ToHwnd(static_cast<std::uintptr_t>(v[0]));
    if (SlotOf(info.hwnd) != slot || (v[0] & 3) != 0 || v[0] == 0) continue;
    info.owner = ToHwnd(static_cast<std::uintptr_t>(v[1]));
    info.style = static_cast<DWORD>(v[2]);
    info.exStyle = static_cast<DWORD>(v[3]);
    info.threadId = static_cast<DWORD>(v[4]);
    info.className = Unescape(f[9]);
    info.title = Unescape(f[10]);
    list.push_back(std::move(info));
  }
  for (auto& info : list) info.processId = pid;
  if (listedPid) *listedPid = pid;
  return list;
}

// ---- the server side ----

struct Pending {
  std::mutex lock;
  std::condition_variable done;
  bool started = false;
  bool finished = false;
  LRESULT result = 0;
  std::vector<BYTE> data;
  COPYDATASTRUCT copy{};
};

// ---- the device's foreground ----

struct ForegroundEntry {
  int slot = 0;
  HWND hwnd = nullptr;
};

std::string ForegroundPath() { return Folder() + "/foreground"; }

// Holds the foreground list's lock while it lives (none when the runtime
// folder cannot be used).
class ForegroundLock {
 public:
  ForegroundLock() {
    const std::string path = Folder() + "/foreground.lock";
    fd_ = ce::kernel::fs::OpenOwnHostFile(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // The list is used without its lock: a change of two programs at
      // once may be lost.
      if (errno != ENOENT && errno != ENOTDIR) {
        ce::kernel::DiagnosticOnce("platform: cannot lock %s: %s", path.c_str(),
                                   ce::kernel::fs::HostOpenFailure(path, errno).c_str());
      }
      return;
    }
    // A program stopped while it holds the lock is not waited for.
    (void)ce::kernel::host::LockUnlessHolderStopped(fd_);
  }
  ~ForegroundLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForegroundLock(const ForegroundLock&) = delete;
  ForegroundLock& operator=(const ForegroundLock&) = delete;

 private:
  int fd_ = -1;
};

// The list as stored; malformed lines, and windows not of their slot, are
// skipped.
std::vector<ForegroundEntry> ReadForeground() {
  std::vector<ForegroundEntry> entries;
  std::string text;
  (void)ce::kernel::fs::ReadOwnHostFile(ForegroundPath(), text, kLargestList);
  std::istringstream in(text);
  std::string line;
  while (entries.size() < static_cast<std::size_t>(kMaxSlots) && std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    unsigned long long slot = 0;
    unsigned long long hwnd = 0;
    if (space == std::string::npos || !ParseNumber(line.substr(0, space), 10, kMaxSlots, &slot) ||
        !ParseNumber(line.substr(space + 1), 16, 0xFFFFFFFFull, &hwnd) || slot == 0) {
      continue;
    }
    const HWND window = ToHwnd(static_cast<std::uintptr_t>(hwnd));
    if (SlotOf(window) != static_cast<int>(slot)) continue;
    entries.push_back(ForegroundEntry{static_cast<int>(slot), window});
  }
  return entries;
}

void WriteForeground(const std::vector<ForegroundEntry>& entries) {
  std::ostringstream text;
  for (const ForegroundEntry& e : entries) {
    text << e.slot << ' ' << std::hex << static_cast<unsigned long>(Value(e.hwnd)) << std::dec << '\n';
  }
  WriteList(ForegroundPath(), text.str(), "the device's foreground");
}

// The entry of the live program in front (none when no live program's
// window is); programs that are gone are passed over.
std::optional<ForegroundEntry> FrontEntry() {
  ForegroundLock lock;
  for (const ForegroundEntry& e : ReadForeground()) {
    if (e.slot == CurrentSlot() || SlotAlive(e.slot)) return e;
  }
  return std::nullopt;
}

// The slot of the live program in front (0 for none).
int ForegroundSlot() {
  const auto front = FrontEntry();
  return front ? front->slot : 0;
}

DWORD OwnerThread(HWND hwnd) {
  std::lock_guard guard(S().lock);
  auto w = FindLocked(hwnd);
  return w && !w->destroying ? w->threadId : 0;
}

// Another program took the device's front (`to` its window): this
// program's active window hears it on its own thread.
void TellLostFront(HWND to) {
  DWORD thread = 0;
  {
    std::lock_guard guard(S().lock);
    auto w = S().active ? FindLocked(S().active) : nullptr;
    if (w && !w->destroying) thread = w->threadId;
  }
  if (thread) PushTask(thread, [to] { LoseForeground(to); });
}

// The window thread begins what was left for it.
void Begin(Pending& pending) {
  std::lock_guard guard(pending.lock);
  pending.started = true;
  pending.done.notify_all();
}

// Whether window thread `thread` takes what was left for it (`pending`): it
// does once it begins it, or once it is seen using processor time (it comes
// to it in its own time, however busy the machine) or waiting for another
// program's answer (which comes within 2 s). It does not when it has
// ended, or has done neither for kHeldFor: it is held in a wait (code not
// its program's, a server that does not answer), and would not answer a
// person either.
bool Takes(DWORD thread, Pending& pending) {
  pid_t tid = 0;
  {
    auto lock = ce::kernel::LockScheduler();
    if (const auto record = ce::kernel::FindThreadLocked(thread)) tid = record->hostThread;
  }
  const long long ticks = ce::kernel::host::OfOwnThread(tid).ticks;
  const auto held = Clock::now() + kHeldFor;
  std::unique_lock lock(pending.lock);
  while (!pending.started) {
    if (pending.done.wait_for(lock, kLookEvery, [&] { return pending.started; })) break;
    const auto run = ce::kernel::host::OfOwnThread(tid);
    if (!run.there) return false;
    if (run.ticks != ticks || WaitsForAnswer(thread)) return true;
    if (Clock::now() >= held) return false;
  }
  return true;
}

Reply Handle(const Header& h, std::vector<BYTE> data) {
  Reply reply{kMagic, kOk, 0};
  if (h.kind == kLostFront) {
    // Told of the program, not of one window: the window noted in front may
    // have gone since. The window named is only passed on, never used here.
    TellLostFront(ToHwnd(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(h.lParam))));
    return reply;
  }
  const HWND hwnd = ToHwnd(h.hwnd);
  const DWORD thread = OwnerThread(hwnd);
  if (!thread) {
    reply.status = kNoWindow;
    return reply;
  }
  switch (h.kind) {
    case kForward: {
      // Answered once the window's thread takes it (the window comes
      // forward when that thread comes to it, however busy it is): a
      // program whose window thread is held in a wait does not answer, and
      // the program that asked does not take it for one that comes forward.
      auto pending = std::make_shared<Pending>();
      if (!PushTask(thread, [pending, hwnd] {
            Begin(*pending);
            BringToFront(hwnd);
          })) {
        reply.status = kNoWindow;
        return reply;
      }
      if (!Takes(thread, *pending)) reply.status = kTimedOut;
      return reply;
    }
    case kTakeOver:
      // Only while nothing took the foreground since it was handed on: asked
      // now, and again when the window's thread comes to it (the program
      // that handed it on may have taken it back meanwhile).
      if (ForegroundSlot() == CurrentSlot() && !PushTask(thread, [hwnd] {
            if (ForegroundSlot() == CurrentSlot()) BringToFront(hwnd);
          })) {
        reply.status = kNoWindow;
      }
      return reply;
    case kInput: {
      // Delivered before the answer, so a sender's keys keep their order.
      if (h.message == WM_CHAR) {
        if (data.size() % sizeof(wchar_t) != 0) {
          reply.status = kBadRequest;
          return reply;
        }
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        if (!data.empty()) std::memcpy(text.data(), data.data(), data.size());
        DeliverTextHere(text);
      } else if ((h.message == WM_KEYDOWN || h.message == WM_KEYUP) && !h.hasData && h.wParam <= 0xFFFF) {
        DeliverKeyHere(static_cast<int>(h.wParam), h.message == WM_KEYDOWN);
      } else {
        reply.status = kBadRequest;
      }
      return reply;
    }
    case kSend: {
      auto pending = std::make_shared<Pending>();
      LPARAM lParam = static_cast<LPARAM>(h.lParam);
      if (h.hasData) {
        pending->data = std::move(data);
        pending->copy.dwData = static_cast<ULONG_PTR>(h.dwData);
        pending->copy.cbData = static_cast<DWORD>(pending->data.size());
        pending->copy.lpData = pending->data.empty() ? nullptr : pending->data.data();
        lParam = reinterpret_cast<LPARAM>(&pending->copy);
      }
      const UINT message = h.message;
      const auto wParam = static_cast<WPARAM>(h.wParam);
      const auto until = Clock::now() + std::chrono::milliseconds(TimeoutMs());
      const bool pushed = PushTask(thread, [pending, hwnd, message, wParam, lParam] {
        Begin(*pending);
        const LRESULT result = CallProc(hwnd, message, wParam, lParam);
        std::lock_guard guard(pending->lock);
        pending->result = result;
        pending->finished = true;
        pending->done.notify_all();
      });
      if (!pushed) {
        reply.status = kNoWindow;
        return reply;
      }
      // A window thread held in a wait is not waited for to the end.
      if (!Takes(thread, *pending)) {
        reply.status = kTimedOut;
        return reply;
      }
      std::unique_lock lock(pending->lock);
      if (!pending->done.wait_until(lock, until, [&] { return pending->finished; })) {
        reply.status = kTimedOut;
        return reply;
      }
      reply.result = static_cast<std::int64_t>(pending->result);
      return reply;
    }
    default:
      reply.status = kBadRequest;
      return reply;
  }
}

// Held while a post is acknowledged and queued, so that posts are queued in
// the order they were acknowledged: a sender makes its next post only once
// the last one was.
std::mutex g_postOrder;

// A post needs no answer from the window procedure: it is acknowledged once
// it is taken, and queued after that. Acknowledged after queueing, the
// answer could be lost to a window procedure that ends this program as soon
// as it has the message, and the sender would take a delivered message for
// a lost one. A post whose acknowledgement cannot be written is dropped.
void ServePost(int fd, const Header& h) {
  Reply reply{kMagic, kOk, 0};
  const HWND hwnd = ToHwnd(h.hwnd);
  if (!OwnerThread(hwnd)) {
    reply.status = kNoWindow;
  } else if (h.message == WM_COPYDATA || h.hasData) {
    reply.status = kBadRequest;
  }
  if (reply.status != kOk) {
    WriteAll(fd, &reply, sizeof reply);
    return;
  }
  std::lock_guard guard(g_postOrder);
  if (WriteAll(fd, &reply, sizeof reply)) {
    PostToWindow(hwnd, h.message, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
  }
}

void ServeConnection(int fd) {
  SetTimeouts(fd, TimeoutMs());
  Header h{};
  if (ReadAll(fd, &h, sizeof h) && h.magic == kMagic && h.dataSize <= kMaxData && (h.hasData || h.dataSize == 0)) {
    std::vector<BYTE> data(h.dataSize);
    if (data.empty() || ReadAll(fd, data.data(), data.size())) {
      if (h.kind == kPost) {
        ServePost(fd, h);
      } else {
        const Reply reply = Handle(h, std::move(data));
        WriteAll(fd, &reply, sizeof reply);
      }
    }
  }
  ::close(fd);
}

void Serve(int listenFd, pid_t owner) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (::getpid() != owner) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // A connection of its own, so a slow window procedure holds up no other.
    std::thread(ServeConnection, fd).detach();
  }
}

// ---- the client side ----

// Whether the program of a host process answers at all: it lives and is not
// stopped (by a signal, or a debugger).
bool Answers(pid_t pid) {
  const auto run = ce::kernel::host::OfProcess(pid);
  return run.there && !run.stopped;
}

// One connection to another program's socket, made without waiting for
// that program: every step waits at most until a deadline, and not at all
// once the program is seen stopped or gone.
class Connection {
 public:
  // Connects to the socket of `slot`; while that program's queue of
  // connections is full, tries again until `deadline`.
  Connection(int slot, Clock::time_point deadline) {
    const SlotAddress address(slot, true);
    if (!address.ok()) return;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
      error_ = ERROR_NOT_ENOUGH_MEMORY;
      return;
    }
    while (::connect(fd_, address.get(), address.size()) != 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        error_ = ERROR_INVALID_WINDOW_HANDLE;
        return;
      }
      // A full queue: the program takes no connection (stopped, or its
      // socket's thread held) or many come at once.
      error_ = ERROR_TIMEOUT;
      if (Clock::now() >= deadline) return;
      DWORD pid = 0;
      (void)ReadList(slot, &pid);
      if (pid != 0 && !Answers(static_cast<pid_t>(pid))) return;
      std::this_thread::sleep_for(kLookEvery);
    }
    // The process that listens: the program itself, whatever its files say.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) peer_ = peer.pid;
    connected_ = true;
    error_ = 0;
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  // Why it is not connected: ERROR_TIMEOUT when the program does not take
  // connections, another error for no program there (0).
  DWORD error() const { return error_; }
  // Whether the program at the other end answers at all.
  bool PeerAnswers() const { return peer_ <= 0 || Answers(peer_); }

  bool Send(const void* buffer, std::size_t size, Clock::time_point deadline) {
    return Move(const_cast<void*>(buffer), size, deadline, true);
  }
  bool Receive(void* buffer, std::size_t size, Clock::time_point deadline) {
    return Move(buffer, size, deadline, false);
  }

 private:
  bool Move(void* buffer, std::size_t size, Clock::time_point deadline, bool out) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
      const ssize_t n = out ? ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv(fd_, p, size, MSG_DONTWAIT);
      if (n > 0) {
        p += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
      if (errno == EAGAIN && !Await(out ? POLLOUT : POLLIN, deadline)) return false;
    }
    return true;
  }
  // Waits until the socket is ready, the deadline passes or the program at
  // the other end is seen stopped or gone.
  bool Await(short events, Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{fd_, events, 0};
      const int got = ::poll(&ready, 1, static_cast<int>(std::min(left, kLookEvery).count()) + 1);
      if (got > 0) return true;  // ready, or closed: the next call says which
      if (got < 0 && errno != EINTR) return false;
      if (!PeerAnswers()) return false;
    }
  }

  int fd_ = -1;
  pid_t peer_ = 0;
  bool connected_ = false;
  DWORD error_ = ERROR_INVALID_WINDOW_HANDLE;
};

// The slot of hwnd's program, after the registry's changes are in its file:
// the other program may act on them as soon as it has the message. 0 (with
// the error set) for a handle of no program.
int SlotToTell(HWND hwnd) {
  const int slot = SlotOf(hwnd);
  if (slot == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  (void)ce::kernel::registry::FlushPending();
  return slot;
}

// Sends a request to the slot of hwnd and reads the answer, all within
// limitMs; a program stopped or gone is not waited for.
bool Request(HWND hwnd, Header h, const std::vector<BYTE>& data, Reply* reply, long long limitMs) {
  const int slot = SlotToTell(hwnd);
  if (slot == 0) return false;
  h.magic = kMagic;
  h.hwnd = static_cast<std::uint32_t>(Value(hwnd));
  // Bound to end: neither the watch of this program's end nor another
  // program's request takes the wait as a hold.
  const ce::kernel::BoundedHostWait bounded;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  Connection connection(slot, deadline);
  if (!connection.connected()) {
    if (connection.error() != ERROR_TIMEOUT) SlotAlive(slot);  // cleans up after a program that is gone
    SetLastError(connection.error());
    return false;
  }
  // A stopped program is not asked: it would act on the request when it
  // goes on, long after this one went on without it.
  if (!connection.PeerAnswers()) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  const bool answered = connection.Send(&h, sizeof h, deadline) &&
                        (data.empty() || connection.Send(data.data(), data.size(), deadline)) &&
                        connection.Receive(reply, sizeof *reply, deadline) && reply->magic == kMagic;
  if (!answered) {
    SetLastError(SlotAlive(slot) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  switch (reply->status) {
    case kOk:
      return true;
    case kTimedOut:
      SetLastError(ERROR_TIMEOUT);
      return false;
    case kBadRequest:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    default:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
  }
}

// A request that needs no answer: written if the other program's socket
// takes it at once, and left to that program, which acts on it whenever it
// comes to it (a stopped one once it goes on).
void Notify(HWND hwnd, Header h) {
  const int slot = SlotToTell(hwnd);
  if (slot == 0) return;
  h.magic = kMagic;
  h.hwnd = static_cast<std::uint32_t>(Value(hwnd));
  const auto now = Clock::now();
  Connection connection(slot, now);
  if (connection.connected()) (void)connection.Send(&h, sizeof h, now);
}

}  // namespace

int AcquireSlot() {
  Local& l = L();
  std::lock_guard guard(l.lock);
  CheckForkLocked(l);
  if (l.tried) return l.slot;
  l.tried = true;
  std::string link;
  if (!ce::kernel::fs::MakeOwnFolder(Folder(), &link, 0700)) {
    // Nothing of this program's is written through a link in the folder's
    // place (or the runtime folder's).
    ce::kernel::Diagnostic("platform: cannot use the windows folder %s: %s; windows stay private to this program",
                           Folder().c_str(),
                           link.empty() ? std::strerror(errno) : (link + " is a link, not a folder").c_str());
    return 0;
  }
  for (int slot = 1; slot <= kMaxSlots; ++slot) {
    // A FIFO, socket, folder or link in a slot's lock's place makes that
    // slot unusable; the next one is tried.
    const int fd = ce::kernel::fs::OpenOwnHostFile(PathOf(slot, ".lock"), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EISDIR || errno == ELOOP)) continue;
    if (fd < 0) break;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const std::string socketPath = PathOf(slot, ".sock");
    const SlotAddress address(slot, false);
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // What a program of this slot left goes; so does a FIFO or link there.
    ce::kernel::fs::RemoveOwnHostFile(socketPath);
    ce::kernel::fs::RemoveOwnHostFile(PathOf(slot, ".windows"));
    const bool bound = listenFd >= 0 && address.ok() && ::bind(listenFd, address.get(), address.size()) == 0;
    const int error = errno;
    if (!bound || ::listen(listenFd, 16) != 0) {
      if (listenFd >= 0) ::close(listenFd);
      ::close(fd);
      // A folder in the socket's place makes that slot unusable too.
      if (!bound && error == EADDRINUSE) continue;
      ce::kernel::Diagnostic(
          "platform: cannot open the window socket %s; "
          "windows stay private to this program",
          socketPath.c_str());
      return 0;
    }
    l.slot = slot;
    l.lockFd = fd;
    l.listenFd = listenFd;
    l.folder = Folder();
    std::thread(Serve, listenFd, l.pid).detach();
    return slot;
  }
  ce::kernel::Diagnostic(
      "platform: no free window slot in %s; windows stay "
      "private to this program",
      Folder().c_str());
  return 0;
}

int CurrentSlot() {
  Local& l = L();
  std::lock_guard guard(l.lock);
  CheckForkLocked(l);
  return l.slot;
}

bool IsRemote(HWND hwnd) {
  const int slot = SlotOf(hwnd);
  return slot != 0 && slot != CurrentSlot();
}

void Publish(const std::vector<WindowInfo>& windows) {
  Local& l = L();
  std::lock_guard guard(l.lock);
  CheckForkLocked(l);
  if (l.slot == 0) return;
  std::ostringstream text;
  text << "pid\t" << static_cast<unsigned long>(l.pid) << '\n';
  for (const WindowInfo& w : windows) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%lx\t%lx\t%x\t%x\t%u\t%d\t%d\t%d\t%d",
                  static_cast<unsigned long>(Value(w.hwnd)), static_cast<unsigned long>(Value(w.owner)),
                  static_cast<unsigned>(w.style), static_cast<unsigned>(w.exStyle), static_cast<unsigned>(w.threadId),
                  static_cast<int>(w.rect.left), static_cast<int>(w.rect.top), static_cast<int>(w.rect.right),
                  static_cast<int>(w.rect.bottom));
    text << numbers << '\t' << Escape(w.className) << '\t' << Escape(w.title) << '\n';
  }
  WriteList(PathOf(l.slot, ".windows"), text.str(), "the program's windows");
}

std::vector<WindowInfo> OtherWindows() {
  std::vector<WindowInfo> all;
  const int own = CurrentSlot();
  for (int slot = 1; slot <= kMaxSlots; ++slot) {
    if (slot == own) continue;
    struct stat st {};
    if (!ce::kernel::fs::StatOwnHostFile(PathOf(slot, ".windows"), st)) continue;
    if (!SlotAlive(slot)) continue;
    auto list = ReadList(slot);
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

std::optional<WindowInfo> Describe(HWND hwnd) {
  const int slot = SlotOf(hwnd);
  if (slot == 0 || slot == CurrentSlot() || !SlotAlive(slot)) return std::nullopt;
  for (auto& info : ReadList(slot)) {
    if (info.hwnd == hwnd) return info;
  }
  return std::nullopt;
}

bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Header h{};
  h.kind = kPost;
  h.message = message;
  h.wParam = wParam;
  h.lParam = lParam;
  Reply reply{};
  return Request(hwnd, h, {}, &reply, std::min(TimeoutMs(), kAnswerMs));
}

std::optional<LRESULT> Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Header h{};
  h.kind = kSend;
  h.message = message;
  h.wParam = wParam;
  h.lParam = lParam;
  std::vector<BYTE> data;
  if (message == WM_COPYDATA) {
    // The block's bytes travel; its address means nothing over there.
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (copy) {
      if (copy->cbData > kMaxData || (copy->cbData > 0 && !copy->lpData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
      }
      const auto* bytes = static_cast<const BYTE*>(copy->lpData);
      data.assign(bytes, bytes + copy->cbData);
      h.dwData = copy->dwData;
      h.dataSize = copy->cbData;
      h.hasData = 1;
    }
    h.lParam = 0;
  }
  Reply reply{};
  if (!Request(hwnd, h, data, &reply, TimeoutMs())) return std::nullopt;
  return static_cast<LRESULT>(reply.result);
}

bool BringForward(HWND hwnd) {
  Header h{};
  h.kind = kForward;
  Reply reply{};
  return Request(hwnd, h, {}, &reply, std::min(TimeoutMs(), kAnswerMs));
}

void NoteForeground(HWND hwnd) {
  const int own = CurrentSlot();
  if (own == 0 || hwnd == nullptr) return;
  const int slot = IsRemote(hwnd) ? SlotOf(hwnd) : own;
  if (slot == own) {
    // A program that ends without closing its windows still hands the
    // foreground on.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { LeaveForeground(); }); });
  }
  std::optional<ForegroundEntry> before;  // the live program in front until now
  {
    ForegroundLock lock;
    std::vector<ForegroundEntry> entries = ReadForeground();
    if (!entries.empty() && entries.front().slot == slot && entries.front().hwnd == hwnd) {
      // Noted already. Another program this one brought forward may have
      // noted itself first: this one, in front until then, hears it here and
      // now rather than when that program's notice comes.
      if (slot == own || entries.size() < 2 || entries[1].slot != own) return;
      before = entries[1];
    } else {
      std::erase_if(entries, [own](const ForegroundEntry& e) { return e.slot != own && !SlotAlive(e.slot); });
      if (!entries.empty()) before = entries.front();
      std::erase_if(entries, [slot](const ForegroundEntry& e) { return e.slot == slot; });
      entries.insert(entries.begin(), ForegroundEntry{slot, hwnd});
      WriteForeground(entries);
    }
  }
  // The program that stood in front hears it has lost the front, as the
  // device deactivates its window (told after the lock: it reads the list).
  if (!before || before->slot == slot) return;
  if (before->slot == own) {
    TellLostFront(hwnd);
    return;
  }
  Header h{};
  h.kind = kLostFront;
  h.lParam = static_cast<std::int64_t>(Value(hwnd));
  Notify(before->hwnd, h);
}

void LeaveForeground() {
  const int own = CurrentSlot();
  if (own == 0) return;
  // Only on the device the slot was taken on, and never by making a device
  // anew: a program whose device was switched or forgotten (a test's, gone
  // at its exit) has no place in another device's foreground.
  const auto runtime = ce::device::RuntimeFolderInUse();
  {
    Local& l = L();
    std::lock_guard guard(l.lock);
    if (!runtime || *runtime + "/windows" != l.folder) return;
  }
  std::vector<ForegroundEntry> behind;
  {
    ForegroundLock lock;
    std::vector<ForegroundEntry> entries = ReadForeground();
    std::erase_if(entries, [own](const ForegroundEntry& e) { return e.slot != own && !SlotAlive(e.slot); });
    if (entries.empty() || entries.front().slot != own) {
      // Not in front: it only leaves the list.
      std::erase_if(entries, [own](const ForegroundEntry& e) { return e.slot == own; });
      WriteForeground(entries);
      return;
    }
    entries.erase(entries.begin());
    WriteForeground(entries);
    behind = entries;
  }
  // The program that stood behind comes forward, as the device activates
  // the next window when the one in front goes (the first in the list
  // that lives: it stands in front now).
  for (const ForegroundEntry& e : behind) {
    if (!SlotAlive(e.slot)) continue;
    Header h{};
    h.kind = kTakeOver;
    Notify(e.hwnd, h);
    return;
  }
}

HWND ForegroundElsewhere() {
  const int own = CurrentSlot();
  if (own == 0) return nullptr;
  ForegroundLock lock;
  for (const ForegroundEntry& e : ReadForeground()) {
    if (e.slot == own) return nullptr;
    if (SlotAlive(e.slot)) return e.hwnd;
  }
  return nullptr;
}

HWND Foreground() {
  const auto front = FrontEntry();
  return front ? front->hwnd : nullptr;
}

bool ForwardInput(HWND hwnd, UINT message, WPARAM key, std::wstring_view text) {
  Header h{};
  h.kind = kInput;
  h.message = message;
  h.wParam = key;
  std::vector<BYTE> data;
  if (message == WM_CHAR && !text.empty()) {
    if (text.size() > kMaxData / sizeof(wchar_t)) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    data.assign(bytes, bytes + text.size() * sizeof(wchar_t));
    h.dataSize = static_cast<std::uint32_t>(data.size());
    h.hasData = 1;
  }
  Reply reply{};
  return Request(hwnd, h, data, &reply, std::min(TimeoutMs(), kAnswerMs));
}

bool WaitsForAnswer(DWORD thread) {
  auto lock = ce::kernel::LockScheduler();
  const auto record = ce::kernel::FindThreadLocked(thread);
  return record != nullptr && record->boundedHostWaits > 0;
}

}  // namespace ce::user::ipc
