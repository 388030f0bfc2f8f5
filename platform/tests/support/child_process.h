// Another program for a test: the test program started afresh (fork, then
// exec at once) to run one function registered under a name, on the test's
// device root. A plain fork would copy every lock another thread of the
// test held at that moment (the sanitizers' allocator, the platform's
// clock or registry write-back) into a child with no thread to let it go;
// a new program holds none.
//
// The child reports to the test through a pipe, one line at a time, and
// every wait on it has a limit: a child that never answers fails the test
// instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ce::test {

// A child's function: its arguments as the test gave them; what it returns
// is its exit code. Report() sends a line to the test.
using ChildMain = int (*)(const std::vector<std::string>& args);

// Registers a child's function under a name when the program starts.
struct ChildRegistration {
  ChildRegistration(const char* name, ChildMain main);
};

// Defines the function of the child NAME:
//   CE_TEST_CHILD(Peer) { ... return 0; }   (args: its arguments)
#define CE_TEST_CHILD(name)                                                                    \
  static int name##ChildMain(const std::vector<std::string>& args);                            \
  static const ::ce::test::ChildRegistration name##ChildRegistration(#name, &name##ChildMain); \
  static int name##ChildMain([[maybe_unused]] const std::vector<std::string>& args)

// In a child: sends one line to the test (its end added).
void Report(const std::string& line);

// Only tells a child that hangs: far more than any step of a child takes,
// even under the sanitizers on a machine loaded many times over (where a
// child's start, a whole test program's with its desktop window, was seen
// to take over a minute).
inline constexpr std::chrono::milliseconds kChildLimit{180000};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills and reaps a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child registered as name with args; false when it could not
  // be started.
  bool Start(const std::string& name, const std::vector<std::string>& args = {});
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // The child's next line, without its end; "<nothing>" when none comes
  // within limit (or the child ended first).
  std::string ReadLine(std::chrono::milliseconds limit = kChildLimit);
  // Waits for the child to end: its status as waitpid gives it, or nothing
  // when it did not end within limit (it is then killed).
  std::optional<int> Wait(std::chrono::milliseconds limit = kChildLimit);
  // Ends the child at once (SIGKILL) and reaps it.
  void Kill();
  // Stops the child as Ctrl-Z or a debugger does (SIGSTOP); true once the
  // host shows it stopped. WaitStopped waits for a child that stops itself;
  // Continue lets it go on (SIGCONT).
  bool Stop();
  bool WaitStopped(std::chrono::milliseconds limit = kChildLimit);
  void Continue();

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
  std::string pending_;  // read past the last line handed out
};

// Runs the child a command line asks for (the test program started by
// ChildProcess::Start) and returns its exit code; nothing when the command
// line asks for none.
std::optional<int> RunChildIfAsked(int argc, char** argv);

}  // namespace ce::test
