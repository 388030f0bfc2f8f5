#include "temp_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ce/testing.h"
#include "capture_files.h"
#include "x_server_files.h"

namespace ce::test {
namespace {

struct Registered {
  std::mutex lock;
  std::set<std::string> folders;
  std::set<pid_t> children;
};

Registered& Registry() {
  static Registered* registered = new Registered();  // used until the very end, never destroyed
  return *registered;
}

}  // namespace

void RemoveIfStopped(const std::string& folder) {
  std::lock_guard guard(Registry().lock);
  Registry().folders.insert(folder);
}

void ForgetFolder(const std::string& folder) {
  std::lock_guard guard(Registry().lock);
  Registry().folders.erase(folder);
}

void KillIfStopped(pid_t child) {
  std::lock_guard guard(Registry().lock);
  Registry().children.insert(child);
}

void ForgetChild(pid_t child) {
  std::lock_guard guard(Registry().lock);
  Registry().children.erase(child);
}

namespace {

// The parent named by a /proc/PID/stat line ("PID (NAME) STATE PPID ...",
// the name may hold spaces and parentheses); 0 when the line does not read.
// No allocation: it also serves once the other threads are frozen.
pid_t ParentInStat(const char* stat) {
  const char* name = std::strrchr(stat, ')');
  if (name == nullptr || std::strlen(name) < 5) return 0;
  pid_t parent = 0;
  for (const char* c = name + 4; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return parent;
}

constexpr int kMostProcesses = 1 << 16;
constexpr int kMostDescendants = 4096;
// How long a program started on a device is given to end by itself as the
// device goes.
constexpr int kOwnEndMs = 2000;

// A file of /proc read whole into `buffer` (made a string); its length, or
// 0 when it cannot be read.
std::size_t ReadProcFile(int folder, const char* name, char* buffer, std::size_t size) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = ::read(fd, buffer, size - 1);
  ::close(fd);
  if (got <= 0) return 0;
  buffer[got] = '\0';
  return static_cast<std::size_t>(got);
}

// "/proc/PID" followed by `rest` in `path` (64 bytes), made without the
// C library's formatting, which a stopped program's end may not call.
void ProcPath(char (&path)[64], pid_t pid, const char* rest) {
  std::memcpy(path, "/proc/", 6);
  std::size_t used = 6;
  char digits[16];
  int count = 0;
  for (pid_t value = pid; value > 0 && count < 15; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) path[used++] = digits[--count];
  while (*rest != '\0' && used < 63) path[used++] = *rest++;
  path[used] = '\0';
}

pid_t PidOfName(const char* name) {
  pid_t pid = 0;
  for (const char* c = name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
  return pid;
}

// Every process of the machine and its parent, as /proc shows them now.
struct ProcessLink {
  pid_t pid;
  pid_t parent;
};
ProcessLink g_processes[kMostProcesses];

int ReadProcesses() {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  int count = 0;
  alignas(8) char buffer[4096];
  for (ssize_t got; count < kMostProcesses && (got = ::getdents64(proc, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got && count < kMostProcesses;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      char path[64];
      ProcPath(path, PidOfName(entry->d_name), "/stat");
      char stat[1024];
      if (ReadProcFile(proc, path, stat, sizeof stat) == 0) continue;
      if (const pid_t parent = ParentInStat(stat)) g_processes[count++] = {PidOfName(entry->d_name), parent};
    }
  }
  ::close(proc);
  return count;
}

bool Holds(const pid_t* pids, int count, pid_t pid) {
  for (int i = 0; i < count; ++i) {
    if (pids[i] == pid) return true;
  }
  return false;
}

// Whether the process is gone or its state (in /proc's stat) is one of
// `states`.
bool GoneOrIn(pid_t pid, const char* states) {
  char path[64];
  ProcPath(path, pid, "/stat");
  char stat[1024];
  if (ReadProcFile(AT_FDCWD, path, stat, sizeof stat) == 0) return true;
  const char* state = std::strrchr(stat, ')');
  return state == nullptr || std::strlen(state) < 3 || std::strchr(states, state[2]) != nullptr;
}

// Whether the process is gone or has ended (a zombie whose parent is stopped).
bool Ended(pid_t pid) { return GoneOrIn(pid, "ZX"); }

// Whether the process has stopped (a stop signal taken) or ended: one told
// to stop may still be in a system call, a fork among them, until it takes it.
bool Halted(pid_t pid) { return GoneOrIn(pid, "TtZX"); }

// The files GoogleTest captures a stream's output into (at the start of
// /tmp/, whatever TMPDIR says) that the stopped process `pid` below this
// one holds open, removed: the capture's own removal never comes once the
// process is stopped. Any descriptor counts: the file is the stream only
// while it captures, and on another one while it is made and read back.
// This process's own are removed by name (capture_files.h), held or not.
void RemoveCaptureFiles(pid_t pid) {
  x_server_files_detail::ForEachDescriptorTarget(pid, [&](const char* target) {
    if (IsCaptureFileInPlace(target)) ::unlink(target);
    return false;
  });
}

void Nap(long ms) {
  const timespec moment{ms / 1000, (ms % 1000) * 1000 * 1000};
  ::nanosleep(&moment, nullptr);
}

// Ends the `known` processes, with `everyChild` every child of this one
// too, and every process below them (the child programs of its tests,
// whoever started them). Each is stopped first, so none starts another
// after the look that found it; the looks go on until one finds no new
// process. X servers among them are then ended with SIGTERM, so that each
// removes its socket (at most a few seconds; one that had to be killed has
// it removed here), and the rest killed. With `reap` this one's children
// are reaped; otherwise each is only waited for to end, its status left to
// whoever started it (the platform's watch of a program it started). Only
// system calls: on a stop the other threads are frozen by then.
void EndDescendants(const pid_t* known, int knownCount, bool everyChild, bool reap) {
  static pid_t stopped[kMostDescendants];
  int count = 0;
  const pid_t self = ::getpid();
  for (int i = 0; i < knownCount && count < kMostDescendants; ++i) {
    if (known[i] <= 0 || Holds(stopped, count, known[i])) continue;
    ::kill(known[i], SIGSTOP);
    stopped[count++] = known[i];
  }
  for (int look = 0; look < 100; ++look) {
    // A look is the last only once every process told to stop has stopped
    // before it: one still finishing a fork would add a child after it,
    // which nothing would end.
    bool halted = true;
    for (int i = 0; i < count && halted; ++i) halted = Halted(stopped[i]);
    const int processes = ReadProcesses();
    bool more = false;
    for (bool grew = true; grew && count < kMostDescendants;) {
      grew = false;
      for (int i = 0; i < processes && count < kMostDescendants; ++i) {
        const ProcessLink& link = g_processes[i];
        if (Holds(stopped, count, link.pid)) continue;
        if (!(everyChild && link.parent == self) && !Holds(stopped, count, link.parent)) continue;
        ::kill(link.pid, SIGSTOP);
        stopped[count++] = link.pid;
        grew = more = true;
      }
    }
    if (!more && halted) break;
    if (!more) Nap(5);
  }
  static XServerFiles servers[64];
  int serverCount = 0;
  for (int i = 0; i < count; ++i) {
    RemoveCaptureFiles(stopped[i]);
    if (serverCount == 64) continue;
    const int display = DisplayOfXServer(stopped[i]);
    if (display < 0) continue;
    servers[serverCount++] = NoteXServerFiles(stopped[i], display);
    ::kill(stopped[i], SIGTERM);
    ::kill(stopped[i], SIGCONT);
  }
  for (int waited = 0; waited < 10000; waited += 20) {
    bool left = false;
    for (int i = 0; i < serverCount && !left; ++i) left = !Ended(servers[i].server);
    if (!left) break;
    Nap(20);
  }
  // A server that ended by itself removed its own files, and its display
  // may be another server's by now (its socket perhaps under the same inode
  // number): only those still running are killed ones to clean up after.
  static bool killed[64];
  for (int i = 0; i < serverCount; ++i) killed[i] = !Ended(servers[i].server);
  for (int i = 0; i < count; ++i) ::kill(stopped[i], SIGKILL);
  // A killed server's files go once it has ended and before its status is
  // taken, while its pid is still its own: a socket bound to its display
  // by then is another server's.
  for (int i = 0, waited = 0; i < count && waited < 10000;) {
    if (Ended(stopped[i])) {
      ++i;
    } else {
      Nap(20);
      waited += 20;
    }
  }
  for (int i = 0; i < serverCount; ++i) {
    if (killed[i]) RemoveKilledXServerFiles(servers[i]);
  }
  for (int i = 0; reap && i < count; ++i) {
    // Only this process's own children can be reaped here (ECHILD for the rest).
    while (::waitpid(stopped[i], nullptr, 0) < 0 && errno == EINTR) {}
  }
}

// Whether the process runs on the device root `root`: its environment (as
// it started) names it as DEVICE_ROOT. Unknown while it reads empty: a
// child just started, or one replacing its program, shows its environment
// only once its new program is set up, which may come after its parent
// went on (a start by vfork lets the parent go on before that).
enum class OnDevice { kNo, kYes, kUnknown };

OnDevice RunsOnDevice(pid_t pid, const std::string& root) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string read(std::istreambuf_iterator<char>(file), {});
  if (read.empty()) return OnDevice::kUnknown;
  const std::string environment = std::string(1, '\0') + read;
  const bool found =
      environment.find(std::string(1, '\0') + "DEVICE_ROOT=" + root + std::string(1, '\0')) != std::string::npos;
  return found ? OnDevice::kYes : OnDevice::kNo;
}

// The children of this process still running on the device root `root`;
// `unknown` counts those whose environment cannot be told yet.
int ChildrenOnDevice(const std::string& root, pid_t* found, int most, int& unknown) {
  const pid_t self = ::getpid();
  const int processes = ReadProcesses();
  int count = 0;
  unknown = 0;
  for (int i = 0; i < processes && count < most; ++i) {
    const pid_t pid = g_processes[i].pid;
    if (g_processes[i].parent != self || Ended(pid)) continue;
    switch (RunsOnDevice(pid, root)) {
      case OnDevice::kYes:
        found[count++] = pid;
        break;
      case OnDevice::kUnknown:
        ++unknown;
        break;
      case OnDevice::kNo:
        break;
    }
  }
  return count;
}

// Ends what the tests started on the device root `root` and left running
// (the programs a test's program started, and theirs) before the root goes,
// so that none writes there again once it is gone. Each is first given the
// time to end by itself: one may still be on its way out after writing what
// its test waited for.
void EndProgramsOnDevice(const std::string& root) {
  static std::mutex one;  // the process table is one for all
  std::lock_guard guard(one);
  static pid_t children[kMostDescendants];
  int count = 0;
  for (int waited = 0;; waited += 20) {
    int unknown = 0;
    count = ChildrenOnDevice(root, children, kMostDescendants, unknown);
    // One not yet told is looked at again: it may be one of the device's.
    if (count == 0 && unknown == 0) return;
    if (waited >= kOwnEndMs) break;
    Nap(20);
  }
  // A child still without an environment after all that time has none of
  // its own, so runs on no device.
  if (count > 0) EndDescendants(children, count, false, false);
}

constexpr int kMostThreads = 4096;
// The threads that took the freeze, each noted by itself in its handler.
std::atomic<int> g_frozenCount{0};
std::atomic<pid_t> g_frozen[kMostThreads];

// A thread told to freeze notes that it took the signal, then waits here
// until the process ends.
extern "C" void FreezeThread(int) {
  const int at = g_frozenCount.fetch_add(1);
  if (at < kMostThreads) g_frozen[at].store(static_cast<pid_t>(::syscall(SYS_gettid)));
  sigset_t any;
  sigemptyset(&any);
  for (;;) ::sigsuspend(&any);
}

// Whether the thread `tid` of this process has taken the freeze, or never
// will: it has ended, or it blocks the signal. (/proc/TID is there for a
// thread of any process, though not listed.)
bool FrozenOrNever(pid_t tid, int freeze) {
  const int frozen = std::min(g_frozenCount.load(), kMostThreads);
  for (int i = 0; i < frozen; ++i) {
    if (g_frozen[i].load() == tid) return true;
  }
  if (Ended(tid)) return true;
  char path[64];
  ProcPath(path, tid, "/status");
  char status[4096];
  if (ReadProcFile(AT_FDCWD, path, status, sizeof status) == 0) return true;
  // SigBlk is the blocked set in hexadecimal, signal N as bit N-1.
  const char* blocked = std::strstr(status, "\nSigBlk:\t");
  if (blocked == nullptr) return true;
  return (std::strtoull(blocked + 9, nullptr, 16) >> (freeze - 1) & 1) != 0;
}

// Stops every other thread of the process where it is, so that none writes
// below a folder once it is removed (the test that was running goes on in
// its own thread, and the platform's threads with it). Each is sent a signal
// whose handler waits until the process ends, and is waited for until it
// has taken it (5 s at most in all): one still in a system call takes it
// only as the call ends, and a fork's child shows only then. The looks go on
// until one finds no thread not yet told. Only system calls: a frozen thread
// may hold any lock (the allocator's too).
void FreezeOtherThreads() {
  const int freeze = SIGRTMAX - 1;
  struct sigaction action {};
  action.sa_handler = FreezeThread;
  sigfillset(&action.sa_mask);
  ::sigaction(freeze, &action, nullptr);
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  static pid_t told[kMostThreads];
  int count = 0;
  int waited = 0;
  for (int look = 0; look < 100; ++look) {
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    bool more = false;
    alignas(8) char buffer[4096];
    for (ssize_t got; (got = ::getdents64(tasks, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        pid_t tid = 0;
        for (const char* c = entry->d_name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
        if (tid <= 0 || tid == self) continue;
        bool known = false;
        for (int i = 0; i < count && !known; ++i) known = told[i] == tid;
        if (known || count == kMostThreads) continue;
        told[count++] = tid;
        ::syscall(SYS_tgkill, ::getpid(), tid, freeze);
        more = true;
      }
    }
    ::close(tasks);
    if (!more) break;
    for (int i = 0; i < count && waited < 5000;) {
      if (FrozenOrNever(told[i], freeze)) {
        ++i;
      } else {
        Nap(5);
        waited += 5;
      }
    }
  }
}

// Removes the entry `name` of the folder `parent` and all below it, with
// system calls only (see FreezeOtherThreads).
void RemoveTree(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  if (depth < 64) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      alignas(8) char buffer[2048];
      // Read again from the start until a reading finds nothing left: the
      // entries are removed while they are read.
      for (bool found = true; found;) {
        found = false;
        ::lseek(folder, 0, SEEK_SET);
        for (ssize_t got; (got = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
          for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            RemoveTree(folder, entry->d_name, depth + 1);
            found = true;
          }
        }
      }
      ::close(folder);
    }
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void CleanUpAfterStop() {
  std::set<std::string> folders;
  static pid_t children[kMostDescendants];
  int childCount = 0;
  {
    std::lock_guard guard(Registry().lock);
    folders = Registry().folders;
    for (const pid_t child : Registry().children) {
      if (childCount < kMostDescendants) children[childCount++] = child;
    }
  }
  // Each folder as its parent's path and its own name, made before the
  // other threads freeze: from then on nothing is allocated.
  std::vector<std::pair<std::string, std::string>> places;
  for (const std::string& folder : folders) {
    const std::filesystem::path path(folder);
    places.emplace_back(path.parent_path().string(), path.filename().string());
  }
  // The tests stop where they are before their children end, so that none
  // takes a child's end for a failure of its own.
  FreezeOtherThreads();
  EndDescendants(children, childCount, true, true);
  for (const auto& [parent, name] : places) {
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    RemoveTree(fd, name.c_str(), 0);
    ::close(fd);
  }
}

TempDevice::TempDevice() {
  if (const char* previous = std::getenv("DEVICE_ROOT")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "ce-device-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary device root");
  root_ = pattern;
  RemoveIfStopped(root_);
  ::setenv("DEVICE_ROOT", root_.c_str(), 1);
  ce::testing::ReloadDevice();
}

TempDevice::~TempDevice() {
  EndProgramsOnDevice(root_);
  if (hadPrevious_) {
    ::setenv("DEVICE_ROOT", previous_.c_str(), 1);
  } else {
    ::unsetenv("DEVICE_ROOT");
  }
  ce::testing::ReloadDevice();  // before the root goes: what is pending for it is written there
  // A thread of the program under test may still be finishing a write
  // below the root (a save, the registry's write-back): an entry it makes
  // while the root is removed keeps the root's folder, so the removal is
  // tried again, for up to a minute however slow a loaded machine makes
  // that writer.
  std::error_code ignored;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (true) {
    std::filesystem::remove_all(root_, ignored);
    if (!std::filesystem::exists(root_, ignored) || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ForgetFolder(root_);
}

void TempDevice::WriteHostFile(const std::string& relative, const std::string& contents) const {
  const std::filesystem::path path = HostPath(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string TempDevice::ReadHostFile(const std::string& relative) const {
  std::ifstream in(HostPath(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ce::test
