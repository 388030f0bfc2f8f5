#include "kernel/host_runs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace ce::kernel::host {
namespace {

// A stat line of /proc: "pid (name) state ...", the name any bytes up to
// its last ')'; state is the 3rd field, user and system time the 14th and
// 15th.
Run FromStat(const char* path) {
  Run run;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return run;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return run;
  text[got] = 0;
  const char* nameEnd = std::strrchr(text, ')');
  char state = 0;
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (nameEnd == nullptr ||
      std::sscanf(nameEnd + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user, &system) != 3) {
    return run;
  }
  // Z: ended, its status not yet taken; X: on its way out.
  if (state == 'Z' || state == 'X') return run;
  run.there = true;
  run.stopped = state == 'T' || state == 't';
  run.running = state == 'R' || state == 'D';
  run.ticks = static_cast<long long>(user + system);
  return run;
}

}  // namespace

Run OfProcess(pid_t pid) {
  if (pid <= 0) return Run{};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  return FromStat(path);
}

Run OfOwnThread(pid_t tid) {
  if (tid <= 0) return Run{};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  return FromStat(path);
}

pid_t LockHolder(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  // "N: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", the
  // numbers of the device in hex; a waiter's line has "->" after "N:".
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  const pid_t self = ::getpid();
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, id, where;
    if (!(fields >> number >> kind >> advisory >> mode >> id >> where) || kind != "FLOCK" || where != file) continue;
    const long pid = std::strtol(id.c_str(), nullptr, 10);
    if (pid > 0 && pid != self) return static_cast<pid_t>(pid);
  }
  return 0;
}

bool LockUnlessHolderStopped(int fd) {
  for (int tries = 0;; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;
    // The holder is looked at now and then: a moment's hold is the rule.
    if (tries % 20 == 19 && OfProcess(LockHolder(fd)).stopped) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ce::kernel::host
