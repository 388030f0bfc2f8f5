// Watches what a process and those below it hold outside their TMPDIR that
// their stop must not leave: the files GoogleTest captures their output into
// (in /tmp, open on any of their descriptors), their X servers' sockets. It
// looks every 0.2 s until the moment UNTIL_MS (the host's clock in ms, as
// the scripts' now_ms gives it), once more at that moment, and then ends; a
// process that does not yet take SIGTERM (still loading, its stop handling
// not yet set: the signal would end it before it could say so) is waited
// for until it does, 60 s at most.
// With --at-server-below-child the watch ends instead at the first look
// (every 10 ms) that finds an X server below a child of PID holding its
// socket (a death test's child's own server): the moment to stop it; it
// fails (status 3) when none showed by UNTIL_MS. Each thing seen is printed
// once, a line each:
//   PATH INODE                       a capture file (INODE 0: already gone)
//   PATH INODE DISPLAY SERVER START  an X server's socket, with its display,
//                                    the server's pid and its start (clock
//                                    ticks since the machine's start)
// One process looking from /proc for the whole run, where a script's look
// started a dozen small tools each round and, on a busy machine, took
// seconds instead of 0.2.
//   held_outside [--at-server-below-child] PID UNTIL_MS
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture_files.h"
#include "x_server_files.h"

namespace {

struct Process {
  long parent = 0;
  std::string name;
  std::string start;
};

long long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Number(const char* text, long& value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && value > 0;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The process's parent, name and start from /proc/PID/stat; false when it is
// gone. The name is in parentheses and may hold spaces and ')'.
bool ReadProcess(long pid, Process& process) {
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  process.name = stat.substr(open + 1, close - open - 1);
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: the state, the parent, ..., the start the 19th after
  // the state.
  for (int i = 0; i <= 19 && fields >> field; ++i) {
    if (i == 1) process.parent = std::atol(field.c_str());
    if (i == 19) process.start = field;
  }
  return !process.start.empty();
}

std::map<long, Process> Processes() {
  std::map<long, Process> table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* entry = ::readdir(proc)) {
    long pid = 0;
    Process process;
    if (Number(entry->d_name, pid) && ReadProcess(pid, process)) table[pid] = process;
  }
  ::closedir(proc);
  return table;
}

std::string Inode(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? std::to_string(status.st_ino) : "0";
}

// What the processes below TOP (and TOP) hold now, a line each;
// `serverBelowChild` tells whether an X server below one of TOP's children
// (not a child itself) holds a socket.
std::vector<std::string> Held(long top, bool& serverBelowChild) {
  serverBelowChild = false;
  const std::map<long, Process> table = Processes();
  std::vector<std::string> held;
  for (const auto& [pid, process] : table) {
    long above = pid;
    std::size_t steps = 0;
    // Up the parents: a cycle cannot be, but a table read while processes
    // come and go may show one, so the climb is bounded.
    for (; above > 1 && above != top && steps < table.size(); ++steps) {
      const auto parent = table.find(above);
      above = parent == table.end() ? 0 : parent->second.parent;
    }
    if (above != top) continue;
    // On any descriptor: the file is the stream only while it captures,
    // and on another one before that and while it is read back.
    ce::test::x_server_files_detail::ForEachDescriptorTarget(static_cast<pid_t>(pid), [&](const char* target) {
      if (ce::test::IsCaptureFileInPlace(target)) held.push_back(std::string(target) + " " + Inode(target));
      return false;
    });
    if (process.name != "Xvfb") continue;
    // The paths of the display sockets among the server's own.
    using namespace ce::test::x_server_files_detail;
    unsigned long inodes[kMostSockets];
    const int count = SocketsOf(static_cast<pid_t>(pid), inodes);
    std::set<std::string> paths;
    ForEachUnixSocket([&](unsigned long inode, const char* path) {
      if (Holds(inodes, count, inode) && std::strncmp(path, kSockets, sizeof kSockets - 1) == 0) paths.insert(path);
      return false;
    });
    if (!paths.empty() && steps >= 2) serverBelowChild = true;
    for (const std::string& path : paths) {
      held.push_back(path + " " + Inode(path) + " " + path.substr(16) + " " + std::to_string(pid) + " " +
                     process.start);
    }
  }
  return held;
}

// Whether the process catches SIGTERM (its "SigCgt" mask); a process gone
// counts as one that does, as there is nothing to wait for.
bool TakesEndSignal(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return true;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caught >> (15 - 1)) & 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool atServerBelowChild = argc == 4 && std::string(argv[1]) == "--at-server-below-child";
  if (atServerBelowChild) {
    --argc;
    ++argv;
  }
  long top = 0;
  char* end = nullptr;
  const long long until = argc == 3 ? std::strtoll(argv[2], &end, 10) : 0;
  if (argc != 3 || !Number(argv[1], top) || end == argv[2] || *end != '\0') {
    std::fprintf(stderr, "usage: held_outside [--at-server-below-child] PID UNTIL_MS\n");
    return 2;
  }
  std::set<std::string> printed;
  for (;;) {
    bool serverBelowChild = false;
    for (const std::string& line : Held(top, serverBelowChild)) {
      if (printed.insert(line).second) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    if (atServerBelowChild && serverBelowChild) return 0;
    const long long left = until - NowMs();
    if (atServerBelowChild && left <= 0) {
      std::fprintf(stderr, "no X server below a child of %ld showed\n", top);
      return 3;
    }
    if (left <= 0 && (left < -60000 || TakesEndSignal(top))) return 0;
    const long long every = atServerBelowChild ? 10 : 200;
    const long long nap = left <= 0 ? 10 : left < every ? left : every;
    const timespec wait{static_cast<time_t>(nap / 1000), static_cast<long>(nap % 1000) * 1000000};
    ::nanosleep(&wait, nullptr);
  }
}
