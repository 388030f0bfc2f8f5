// The suite's programs at their close with the registry's new file kept
// from being written. What the home screen and the setup program keep at
// their close goes into the registry (the home screen's plug-ins save their
// bytes and settings as its window goes; the setup program writes what its
// run changed); the registry file is written beside the old one and renamed
// over it. Each program, with a folder in the new file's place, its folder
// read-only or the device full, closed by a person (its window's close,
// which another program of the device asks for here), an end signal or its
// script's quit: it ends with status 0, the registry file is the one it
// found, byte for byte, and what was not kept is said in a message box where
// a person closed it and logged otherwise (a headless run writes both to
// standard error). The limit on the end only tells an end from a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ce/testing.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "temp_device.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Far more than a close takes, even on a loaded machine under the
// sanitizers: reached only when a program does not end.
constexpr auto kPatience = std::chrono::seconds(60);
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Prevention {
  std::string cause;    // "none", "folder", "readonly", "full"
  std::string runtime;  // the device's runtime folder, which holds the registry
  rlim_t fullAt = 0;    // "full": no file of the program's grows past this
};

// Runs in the forked child before it becomes the program: only calls a
// child of a threaded program may make. A read-only folder is mounted so in
// a view of the files of the child's own where root would write it anyway.
void PreventInChild(const Prevention& p) {
  if (p.cause == "full") {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{p.fullAt, p.fullAt};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (p.cause == "readonly" && ::geteuid() == 0) {
    // The window slots stay writable: the program is found by the others.
    const std::string windows = p.runtime + "/windows";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(p.runtime.c_str(), p.runtime.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(windows.c_str(), windows.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, p.runtime.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::_exit(97);
    }
  }
}

// A program of the device started from its host folder on a script. What
// it writes to standard error comes through a pipe (a full device limits
// files, not pipes).
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_errors >= 0) ::close(m_errors);
  }

  bool Start(const std::string& name, const std::string& script, const Prevention& prevention) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (std::string(*e).rfind("DEVICE_SCRIPT=", 0) != 0 && std::string(*e).rfind("DEVICE_CLOCK=", 0) != 0) {
        env.emplace_back(*e);
      }
    }
    env.push_back("DEVICE_SCRIPT=" + script);
    env.push_back("DEVICE_CLOCK=real");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = std::string(SETUP_PROGRAM_FOLDER) + "/" + name;
    char* argv[] = {path.data(), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 2);
      PreventInChild(prevention);
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    m_errors = fds[0];
    ::fcntl(m_errors, F_SETFL, O_NONBLOCK);
    return m_pid > 0;
  }

  // Waits for the program to end: its exit status, or -1 when it still
  // runs after `limit` (it is then killed).
  int Wait(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (m_pid > 0) {
      TakeErrors();
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        TakeErrors();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > until) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
        return -1;
      }
      Sleep(10);
    }
    return -1;
  }

  pid_t pid() const { return m_pid; }
  // What it wrote to standard error so far.
  const std::string& errors() {
    TakeErrors();
    return m_said;
  }

 private:
  void TakeErrors() {
    char buffer[4096];
    ssize_t n = 0;
    while (m_errors >= 0 && (n = ::read(m_errors, buffer, sizeof buffer)) > 0)
      m_said.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t m_pid = 0;
  int m_errors = -1;
  std::string m_said;
};

HWND MainWindow(const std::string& program) {
  return program == "Home" ? GetDesktopWindow() : FindWindowW(L"QVXOPTIONS", L"Quorvist");
}

std::string WindowClass(const std::string& program) { return program == "Home" ? "HomeDesktop" : "QVXOPTIONS"; }

// Sets the device's runtime folder read-only where the program cannot
// change that (not root: root writes any folder, and the child mounts it
// read-only instead), and back.
void ChangeRuntimeMode(const Prevention& p, bool writable) {
  if (p.cause == "readonly" && ::geteuid() != 0) ::chmod(p.runtime.c_str(), writable ? 0755 : 0555);
}

TEST(CloseSaves, AFailedSaveOfTheSettingsAtTheCloseIsSaidAndLeavesTheOldFile) {
  const char* const programs[] = {"Home", "Quorvist"};
  const char* const causes[] = {"folder", "readonly", "full"};
  const char* const ways[] = {"person", "signal", "quit"};
  for (const char* program : programs) {
    for (const char* cause : causes) {
      for (const char* way : ways) {
        const std::string row = std::string(program) + ", " + cause + ", " + way;
        SCOPED_TRACE(row);
        ce::test::TempDevice device;
        const std::string runtime = ce::testing::DeviceRuntimeFolder();
        const std::string until = "front " + WindowClass(program) + "\nsettle\n";
        device.WriteHostFile("first.script", until + "quit\n");
        device.WriteHostFile("quit.script", until + "quit\n");
        device.WriteHostFile("wait.script", until + "wait 600000\n");
        {
          // A first start sets the device up.
          Program first;
          ASSERT_TRUE(first.Start(program, device.HostPath("first.script"), {"none", runtime}));
          ASSERT_EQ(first.Wait(kPatience), 0) << first.errors();
        }
        // The setup program's welcome is to come again: its run writes that
        // it has been shown.
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
          RegDeleteValueW(key, L"FirstUse");
          RegCloseKey(key);
        }
        ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
        const std::string registry = runtime + "/registry.dat";
        const std::string before = ReadHostFile(registry);
        ASSERT_FALSE(before.empty());

        // A full device: no file grows past half of the registry file (the
        // window lists the other programs read are smaller).
        const Prevention prevention{cause, runtime, before.size() / 2};
        if (prevention.cause == "folder") {
          ASSERT_EQ(::mkdir((registry + ".tmp").c_str(), 0755), 0);
        }
        ChangeRuntimeMode(prevention, false);
        Program run;
        const bool quit = std::string(way) == "quit";
        ASSERT_TRUE(run.Start(program, device.HostPath(quit ? "quit.script" : "wait.script"), prevention));
        auto asked = Clock::now();
        if (!quit) {
          // Once its window is there and has handled what came before, the
          // program is asked to end.
          HWND window = nullptr;
          while ((window = MainWindow(program)) == nullptr && Clock::now() - asked < kPatience) Sleep(10);
          ASSERT_NE(window, nullptr) << run.errors();
          SendMessageW(window, WM_NULL, 0, 0);
          asked = Clock::now();
          if (std::string(way) == "person") {
            PostMessageW(window, WM_CLOSE, 0, 0);
          } else {
            ::kill(run.pid(), SIGTERM);
          }
        }
        const int status = run.Wait(kPatience);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        ChangeRuntimeMode(prevention, true);
        const std::string said = run.errors();
        ASSERT_NE(status, 97) << "no read-only view of the folder could be made";
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(ReadHostFile(registry), before) << "the registry file changed";
        const std::string why = prevention.cause == "full" ? "the device is full" : "the device refused to write them";
        const std::string box = std::string(program) + ": The settings changed in this run could not be saved: " + why;
        const std::string logged =
            std::string(program) + ": the settings changed in this run were not saved at the close: " + why;
        const bool person = std::string(way) == "person";
        EXPECT_EQ(said.find(box) != std::string::npos, person) << said;
        EXPECT_EQ(said.find(logged) != std::string::npos, !person) << said;
        std::printf("%s: ended %lld ms after it was asked to\n", row.c_str(), static_cast<long long>(took));
        ::rmdir((registry + ".tmp").c_str());
      }
    }
  }
}

}  // namespace
