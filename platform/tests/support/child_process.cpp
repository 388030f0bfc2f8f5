#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "temp_device.h"

namespace ce::test {
namespace {

// The child finds its pipe to the test here, whatever number it had in the
// test.
constexpr int kReportFd = 3;
constexpr char kChildFlag[] = "--ce_test_child=";

std::map<std::string, ChildMain>& Children() {
  static std::map<std::string, ChildMain> children;
  return children;
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildRegistration::ChildRegistration(const char* name, ChildMain main) { Children()[name] = main; }

void Report(const std::string& line) {
  const std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(kReportFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string& name, const std::vector<std::string>& args) {
  Kill();
  if (!Children().count(name)) {
    std::fprintf(stderr, "no test child named %s\n", name.c_str());
    return false;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec it only makes system calls.
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  std::vector<std::string> words{self, kChildFlag + name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;

  const pid_t child = ::fork();
  if (child == 0) {
    // The child starts with every signal's own handling, as a program on
    // the device does, whatever the test program got from whoever started
    // it (a shell without job control starts its background commands with
    // SIGINT and SIGQUIT ignored) or the forking thread blocks: an ignored
    // or blocked disposition would outlive the exec.
    struct sigaction own {};
    own.sa_handler = SIG_DFL;
    for (const int signal : {SIGINT, SIGQUIT}) ::sigaction(signal, &own, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The pipe's end becomes the report descriptor, the only one kept past
    // the standard three.
    if (pipeFds[1] == kReportFd) {
      ::fcntl(kReportFd, F_SETFD, 0);
    } else if (::dup2(pipeFds[1], kReportFd) < 0) {
      ::_exit(126);
    }
    ::close_range(kReportFd + 1, ~0u, 0);
    ::execv(self, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (child < 0) {
    ::close(pipeFds[0]);
    return false;
  }
  pid_ = child;
  KillIfStopped(pid_);
  reports_ = pipeFds[0];
  pending_.clear();
  return true;
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (reports_ < 0) return "<nothing>";
    pollfd ready{reports_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, MsLeft(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return "<nothing>";
    char buffer[256];
    const ssize_t n = ::read(reports_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "<nothing>";  // the child ended (or closed its end)
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      ForgetChild(pid_);
      pid_ = -1;
      return std::nullopt;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "test child %d did not end within %lld ms: killed\n", static_cast<int>(pid_),
                   static_cast<long long>(limit.count()));
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ForgetChild(pid_);
  pid_ = -1;
  return status;
}

void ChildProcess::Kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    ForgetChild(pid_);
    pid_ = -1;
  }
  if (reports_ >= 0) ::close(reports_);
  reports_ = -1;
  pending_.clear();
}

bool ChildProcess::Stop() { return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0 && WaitStopped(); }

bool ChildProcess::WaitStopped(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const std::string path = "/proc/" + std::to_string(pid_) + "/stat";
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    // "pid (name) state ...": the state after the name's last ')'.
    char text[512] = {};
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      (void)!std::fread(text, 1, sizeof text - 1, file);
      std::fclose(file);
    }
    const char* end = std::strrchr(text, ')');
    if (end != nullptr && end[1] == ' ' && end[2] == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ChildProcess::Continue() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::optional<int> RunChildIfAsked(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], kChildFlag, sizeof kChildFlag - 1) != 0) return std::nullopt;
  const std::string name = argv[1] + sizeof kChildFlag - 1;
  const auto found = Children().find(name);
  if (found == Children().end()) {
    std::fprintf(stderr, "no test child named %s\n", name.c_str());
    return 125;
  }
  return found->second(std::vector<std::string>(argv + 2, argv + argc));
}

}  // namespace ce::test
