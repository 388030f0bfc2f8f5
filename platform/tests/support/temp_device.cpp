#include "temp_device.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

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

void CleanUpAfterStop() {
  std::set<std::string> folders;
  std::set<pid_t> children;
  {
    std::lock_guard guard(Registry().lock);
    folders = Registry().folders;
    children = Registry().children;
  }
  for (const pid_t child : children) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
  }
  std::error_code ignored;
  for (const std::string& folder : folders) std::filesystem::remove_all(folder, ignored);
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
