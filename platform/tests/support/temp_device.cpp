#include "temp_device.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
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
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent) children[static_cast<pid_t>(parent)].push_back(static_cast<pid_t>(std::stol(name)));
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
  // The test that was running goes on in its own thread while this one
  // cleans up, and may write below a folder as it is removed: the folders
  // are removed again until two looks a moment apart find each gone.
  std::error_code ignored;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int goneLooks = 0;
  while (goneLooks < 2 && std::chrono::steady_clock::now() < limit) {
    bool gone = true;
    for (const std::string& folder : folders) {
      std::filesystem::remove_all(folder, ignored);
      gone = gone && !std::filesystem::exists(folder, ignored);
    }
    goneLooks = gone ? goneLooks + 1 : 0;
    if (goneLooks < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
