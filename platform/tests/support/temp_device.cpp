#include "temp_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ce/testing.h"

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

// The processes below this one (its children, theirs and so on) as /proc
// shows them now: the child programs of its tests, whoever started them
// (a ChildProcess, a death test, a tool run through a shell, a program the
// platform started).
std::set<pid_t> Descendants() {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    if (const pid_t parent = ParentInStat(line.c_str())) {
      children[parent].push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  std::set<pid_t> found;
  std::vector<pid_t> next{::getpid()};
  while (!next.empty()) {
    const pid_t pid = next.back();
    next.pop_back();
    for (const pid_t child : children[pid]) {
      if (found.insert(child).second) next.push_back(child);
    }
  }
  return found;
}

// Ends every process below this one. Each is stopped first, so none starts
// another after the look that found it; the looks go on until one finds no
// new process, then all are killed, and this one's children reaped.
void EndDescendants(std::set<pid_t> known) {
  std::set<pid_t> stopped;
  for (int look = 0; look < 100; ++look) {
    std::set<pid_t> found = Descendants();
    found.insert(known.begin(), known.end());
    known.clear();
    bool more = false;
    for (const pid_t pid : found) {
      if (stopped.insert(pid).second) {
        ::kill(pid, SIGSTOP);
        more = true;
      }
    }
    if (!more) break;
  }
  for (const pid_t pid : stopped) ::kill(pid, SIGKILL);
  for (const pid_t pid : stopped) {
    // Only this process's own children can be reaped here (ECHILD for the rest).
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }
}

// A thread told to freeze waits here until the process ends.
extern "C" void FreezeThread(int) {
  sigset_t any;
  sigemptyset(&any);
  for (;;) ::sigsuspend(&any);
}

// Stops every other thread of the process where it is, so that none writes
// below a folder once it is removed (the test that was running goes on in
// its own thread, and the platform's threads with it). Each is sent a signal
// whose handler waits until the process ends; the looks go on until one
// finds no thread not yet told. Only system calls: a frozen thread may hold
// any lock (the allocator's too).
void FreezeOtherThreads() {
  const int freeze = SIGRTMAX - 1;
  struct sigaction action {};
  action.sa_handler = FreezeThread;
  sigfillset(&action.sa_mask);
  ::sigaction(freeze, &action, nullptr);
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  constexpr int kMostThreads = 4096;
  static pid_t told[kMostThreads];
  int count = 0;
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
    // A moment for the threads told to take the signal.
    const timespec moment{0, 20 * 1000 * 1000};
    ::nanosleep(&moment, nullptr);
  }
}

// Kills the children this process started after the others were ended
// (a frozen thread's fork just before it froze), with system calls only.
void KillLateChildren() {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  const pid_t self = ::getpid();
  alignas(8) char buffer[4096];
  for (ssize_t got; (got = ::getdents64(proc, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      const int process = ::openat(proc, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (process < 0) continue;
      const int fd = ::openat(process, "stat", O_RDONLY | O_CLOEXEC);
      ::close(process);
      if (fd < 0) continue;
      char stat[512];
      const ssize_t n = ::read(fd, stat, sizeof stat - 1);
      ::close(fd);
      if (n <= 0) continue;
      stat[n] = '\0';
      if (ParentInStat(stat) != self) continue;
      pid_t child = 0;
      for (const char* c = entry->d_name; *c >= '0' && *c <= '9'; ++c) child = child * 10 + (*c - '0');
      ::kill(child, SIGKILL);
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    }
  }
  ::close(proc);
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
  std::set<pid_t> children;
  {
    std::lock_guard guard(Registry().lock);
    folders = Registry().folders;
    children = Registry().children;
  }
  EndDescendants(children);
  // Each folder as its parent's path and its own name, made before the
  // other threads freeze: from then on nothing is allocated.
  std::vector<std::pair<std::string, std::string>> places;
  for (const std::string& folder : folders) {
    const std::filesystem::path path(folder);
    places.emplace_back(path.parent_path().string(), path.filename().string());
  }
  FreezeOtherThreads();
  KillLateChildren();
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
