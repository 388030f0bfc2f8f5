// What an X server leaves on the machine outside any test's folder: its
// socket in /tmp/.X11-unix and, when given its display, a lock file in /tmp.
// A server ended by SIGTERM removes both itself; one that had to be killed
// leaves them, and a later server of that display may take them over. So
// the files are noted while the server runs and, after a kill, removed only
// while they are still that server's.
//
// A socket file is told for the server's own by the sockets bound to the
// display, never by its inode number alone: the number of a removed socket
// is soon given to the next, and another test's server on the same display
// makes a socket that looks like the old one. A server binds the display's
// abstract name and then its socket file, and holds both while it runs;
// once it has ended, a socket bound to either is another server's.
//
// Only system calls and no allocation: the stop of a test program uses these
// once its other threads are frozen (temp_device.cpp). Header only, as the
// programs that build the temporary device's source into themselves (the
// benchmarks) take it with that source.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace ce::test {

struct XServerFiles {
  pid_t server = 0;
  int display = -1;  // -1: none noted
  ino_t socket = 0;  // the socket file's inode while the server ran
};

namespace x_server_files_detail {

// A path built in a fixed buffer, without allocation.
class Path {
 public:
  Path& Text(const char* text) {
    while (*text != '\0' && used_ + 1 < sizeof text_) text_[used_++] = *text++;
    text_[used_] = '\0';
    return *this;
  }
  Path& Number(long value) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < 23);
    while (count > 0 && used_ + 1 < sizeof text_) text_[used_++] = digits[--count];
    text_[used_] = '\0';
    return *this;
  }
  const char* c_str() const { return text_; }

 private:
  char text_[128] = {};
  std::size_t used_ = 0;
};

inline Path SocketPath(int display) { return Path().Text("/tmp/.X11-unix/X").Number(display); }
inline Path LockPath(int display) { return Path().Text("/tmp/.X").Number(display).Text("-lock"); }

// The decimal number at `text` (digits only), or -1.
inline long NumberAt(const char* text) {
  if (*text < '0' || *text > '9') return -1;
  long value = 0;
  for (; *text >= '0' && *text <= '9' && value < 100000000; ++text) value = value * 10 + (*text - '0');
  return value;
}

inline void Nap(long ms) {
  const timespec moment{ms / 1000, (ms % 1000) * 1000 * 1000};
  ::nanosleep(&moment, nullptr);
}

inline constexpr int kMostSockets = 256;

// Calls `take(target)` with what each open descriptor of the process leads
// to ("socket:[INODE]", a file's path, "PATH (deleted)" for a removed one)
// until it returns true. System calls only: a stopped test program's end
// calls it with its other threads frozen.
template <typename Take>
void ForEachDescriptorTarget(pid_t process, Take take) {
  const int fds = ::open(Path().Text("/proc/").Number(process).Text("/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return;
  alignas(8) char buffer[4096];
  bool done = false;
  for (ssize_t got; !done && (got = ::getdents64(fds, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got && !done;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      char target[256];
      const ssize_t length = ::readlinkat(fds, entry->d_name, target, sizeof target - 1);
      if (length <= 0) continue;
      target[length] = '\0';
      done = take(static_cast<const char*>(target));
    }
  }
  ::close(fds);
}

// The inodes of the sockets the process holds open.
inline int SocketsOf(pid_t process, unsigned long* inodes) {
  int count = 0;
  ForEachDescriptorTarget(process, [&](const char* target) {
    if (std::strncmp(target, "socket:[", 8) != 0) return false;
    const long inode = NumberAt(target + 8);
    if (inode > 0) inodes[count++] = static_cast<unsigned long>(inode);
    return count == kMostSockets;
  });
  return count;
}

// Calls `take(inode, path)` for each socket of /proc/net/unix (lines "Num
// RefCount Protocol Flags Type St Inode Path"; an abstract name's path
// starts with "@", an unbound socket's is empty) until it returns true.
template <typename Take>
void ForEachUnixSocket(Take take) {
  const int table = ::open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
  if (table < 0) return;
  char buffer[8192];
  std::size_t kept = 0;  // the start of a line the last read cut
  bool done = false;
  for (ssize_t got; !done && (got = ::read(table, buffer + kept, sizeof buffer - 1 - kept)) > 0;) {
    const std::size_t end = kept + static_cast<std::size_t>(got);
    buffer[end] = '\0';
    std::size_t start = 0;
    for (std::size_t i = 0; i < end && !done; ++i) {
      if (buffer[i] != '\n') continue;
      buffer[i] = '\0';
      const char* at = buffer + start;
      start = i + 1;
      for (int field = 0; field < 6; ++field) {
        while (*at == ' ') ++at;
        while (*at != ' ' && *at != '\0') ++at;
      }
      while (*at == ' ') ++at;
      const long inode = NumberAt(at);
      if (inode <= 0) continue;
      while (*at != ' ' && *at != '\0') ++at;
      while (*at == ' ') ++at;
      done = take(static_cast<unsigned long>(inode), at);
    }
    kept = end - start;
    if (kept >= sizeof buffer / 2) kept = 0;  // no line is that long: skip it
    std::memmove(buffer, buffer + start, kept);
  }
  ::close(table);
}

inline bool Holds(const unsigned long* inodes, int count, unsigned long inode) {
  for (int i = 0; i < count; ++i) {
    if (inodes[i] == inode) return true;
  }
  return false;
}

constexpr char kSockets[] = "/tmp/.X11-unix/X";

}  // namespace x_server_files_detail

// The display whose lock file (/tmp/.X<display>-lock, the server's pid in
// text) names the process `server`, or -1.
inline int DisplayLockedBy(pid_t server) {
  using namespace x_server_files_detail;
  const int tmp = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tmp < 0) return -1;
  int display = -1;
  alignas(8) char buffer[4096];
  for (ssize_t got; display < 0 && (got = ::getdents64(tmp, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got && display < 0;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] != '.' || name[1] != 'X') continue;
      const long number = NumberAt(name + 2);
      const char* rest = name + 2;
      while (*rest >= '0' && *rest <= '9') ++rest;
      if (number < 0 || number >= 65536 || std::strcmp(rest, "-lock") != 0) continue;
      const int fd = ::openat(tmp, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0) continue;
      char text[32] = {};
      const ssize_t length = ::read(fd, text, sizeof text - 1);
      ::close(fd);
      const char* pid = text;
      while (*pid == ' ') ++pid;
      if (length > 0 && NumberAt(pid) == server) display = static_cast<int>(number);
    }
  }
  ::close(tmp);
  return display;
}

// The display an X server process serves, found from its sockets (a server
// started with -displayfd names it nowhere else) or, once it has closed them
// on its way out, from its lock file: it closes its sockets before it
// removes their files, and its lock last, so one stopped in between still
// has its socket file there. -1 when neither tells one.
inline int DisplayOfXServer(pid_t server) {
  using namespace x_server_files_detail;
  unsigned long inodes[kMostSockets];
  const int count = SocketsOf(server, inodes);
  int display = -1;
  if (count > 0) {
    ForEachUnixSocket([&](unsigned long inode, const char* path) {
      if (!Holds(inodes, count, inode) || std::strncmp(path, kSockets, sizeof kSockets - 1) != 0) return false;
      const long number = NumberAt(path + sizeof kSockets - 1);
      if (number >= 0 && number < 65536) display = static_cast<int>(number);
      return display >= 0;
    });
  }
  return display >= 0 ? display : DisplayLockedBy(server);
}

// The files of the X server `server` that serves `display`.
inline XServerFiles NoteXServerFiles(pid_t server, int display) {
  XServerFiles files;
  files.server = server;
  files.display = display;
  struct stat socket {};
  if (display >= 0 && ::lstat(x_server_files_detail::SocketPath(display).c_str(), &socket) == 0 &&
      S_ISSOCK(socket.st_mode)) {
    files.socket = socket.st_ino;
  }
  return files;
}

// Whether a socket not the server's own is bound to the display's socket
// file or to its abstract name (which a server binds first): another
// server has taken the display.
inline bool XDisplayTakenByAnother(const XServerFiles& files) {
  using namespace x_server_files_detail;
  if (files.display < 0) return false;
  unsigned long inodes[kMostSockets];
  const int count = files.server > 0 ? SocketsOf(files.server, inodes) : 0;
  const Path path = SocketPath(files.display);
  bool taken = false;
  ForEachUnixSocket([&](unsigned long inode, const char* bound) {
    const char* name = *bound == '@' ? bound + 1 : bound;
    taken = std::strcmp(name, path.c_str()) == 0 && !Holds(inodes, count, inode);
    return taken;
  });
  return taken;
}

// Whether the server's socket is still there as it made it: the socket file
// it made, while no other server holds the display.
inline bool XServerSocketLeft(const XServerFiles& files) {
  struct stat socket {};
  return files.display >= 0 && files.socket != 0 &&
         ::lstat(x_server_files_detail::SocketPath(files.display).c_str(), &socket) == 0 &&
         socket.st_ino == files.socket && !XDisplayTakenByAnother(files);
}

// After the server was killed: its socket and lock file, where they are
// still its own. A server that took the display since made a socket of its
// own, and holds a lock of its own.
inline void RemoveKilledXServerFiles(const XServerFiles& files) {
  if (files.display < 0) return;
  if (XServerSocketLeft(files)) ::unlink(x_server_files_detail::SocketPath(files.display).c_str());
  const x_server_files_detail::Path lock = x_server_files_detail::LockPath(files.display);
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  char text[32] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return;
  const char* at = text;
  while (*at == ' ') ++at;
  if (x_server_files_detail::NumberAt(at) == files.server) ::unlink(lock.c_str());
}

// Waits up to `limitMs` for this process's child `pid` to end, leaving its
// status to be taken; whether it ended.
inline bool WaitForEndOfChild(pid_t pid, int limitMs) {
  for (int waited = 0;; waited += 10) {
    siginfo_t info{};
    const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (result == 0 && info.si_pid == pid) return true;
    if (result < 0 && errno != EINTR) return true;  // not a child of this process: nothing to wait for
    if (waited >= limitMs) return false;
    x_server_files_detail::Nap(10);
  }
}

// Ends the X server that is this process's child `server`: SIGTERM, so that
// it removes its own files, and at most `limitMs` later SIGKILL and the
// files removed here. Its files are looked at before its status is taken,
// while its pid is still its own. Returns whether its socket is still there
// after its end.
inline bool EndOwnXServer(const XServerFiles& files, int limitMs) {
  if (files.server <= 0) return false;
  ::kill(files.server, SIGTERM);
  if (!WaitForEndOfChild(files.server, limitMs)) {
    ::kill(files.server, SIGKILL);
    WaitForEndOfChild(files.server, 60000);
    RemoveKilledXServerFiles(files);
  }
  const bool left = XServerSocketLeft(files);
  while (::waitpid(files.server, nullptr, 0) < 0 && errno == EINTR) {}
  return left;
}

}  // namespace ce::test
