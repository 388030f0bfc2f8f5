// The shared test entry leaves nothing behind in the temporary folder, also
// when a death test runs in a process of its own, and no capture file of
// GoogleTest's in /tmp when it is stopped; a test's device goes with the
// programs started on it; a test's child program starts with the signals'
// own handling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "stderr_of.h"
#include "temp_device.h"

namespace {

CE_TEST_CHILD(WaitsToBeEnded) {
  ce::test::Report("waiting");
  for (;;) ::pause();
}

TEST(TestMain, ThreadsafeDeathTestLeavesNoDeviceFolder) {
  namespace fs = std::filesystem;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's process runs this body again from the top, up to the
  // same EXPECT_EXIT: only the first process sets up and checks.
  const bool first = GTEST_FLAG_GET(internal_run_death_test).empty();
  const fs::path scratch = fs::temp_directory_path() / ("ce-support-" + std::to_string(::getpid()));
  const char* old = std::getenv("TMPDIR");
  const std::string previous = old != nullptr ? old : "";
  if (first) {
    // The death test's process inherits the environment: its temporary
    // folder is the scratch folder.
    fs::create_directories(scratch);
    ::setenv("TMPDIR", scratch.c_str(), 1);
  }
  EXPECT_EXIT(std::_Exit(0), ::testing::ExitedWithCode(0), "");
  if (!first) return;
  if (old != nullptr) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(fs::is_empty(scratch)) << "a device folder was left in " << scratch;
  fs::remove_all(scratch);
}

// A test program with the shared stop watch whose standard error GoogleTest
// captures, brought to the moment of the capture args[0] names: "capturing"
// (the stream writes into the file), "read back" (the stream given back,
// the file open on a descriptor of its own) or "read" (the file on no
// descriptor, not yet removed). It reports the file's path and waits to be
// stopped.
CE_TEST_CHILD(StoppedWithItsStderrCaptured) {
  ce::test::WatchForStop(0);
  const int stream = ::dup(STDERR_FILENO);
  ::testing::internal::CaptureStderr();
  char path[256] = {};
  if (::readlink("/proc/self/fd/2", path, sizeof path - 1) <= 0) return 1;
  if (args.at(0) != "capturing") {
    ::dup2(stream, STDERR_FILENO);
    if (args.at(0) == "read back" && ::open(path, O_RDONLY | O_CLOEXEC) < 0) return 1;
  }
  ce::test::Report(path);
  for (;;) ::pause();
}

// GoogleTest makes its capture files in /tmp whatever TMPDIR says, and
// removes one only once the capture is read: a test program stopped at any
// moment of a capture removes the file itself, and says it was stopped.
TEST(TestMain, AStopLeavesNoCaptureFileAtAnyMomentOfACapture) {
  for (const char* moment : {"capturing", "read back", "read"}) {
    SCOPED_TRACE(moment);
    std::string path;
    std::optional<int> status;
    const std::string said = ce::test::StderrOf([&] {
      ce::test::ChildProcess child;
      if (!child.Start("StoppedWithItsStderrCaptured", {moment})) return;
      path = child.ReadLine();
      ::kill(child.pid(), SIGTERM);
      status = child.Wait();
    });
    ASSERT_EQ(path.rfind("/tmp/gtest_captured_stream.", 0), 0u) << "the child reported " << path;
    ASSERT_TRUE(status.has_value()) << "the child did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_NE(said.find("stopped by signal 15"), std::string::npos) << "it said: " << said;
    EXPECT_FALSE(std::filesystem::exists(path)) << "left " << path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

// A thread of the program under test may still be writing below the root
// as a test's device goes (a save, the registry's write-back): what it
// adds while the root is removed goes too.
TEST(TestMain, ADeviceGoesWholeWhileAThreadStillWritesInIt) {
  namespace fs = std::filesystem;
  for (int round = 0; round < 5; ++round) {
    std::string root;
    std::atomic<bool> started{false};
    std::thread writer;
    {
      ce::test::TempDevice device;
      root = device.root();
      writer = std::thread([&started, root] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
          std::ofstream(root + "/file-" + std::to_string(n)) << "x";
          started = true;
        }
      });
      while (!started) std::this_thread::yield();
    }
    writer.join();
    EXPECT_FALSE(fs::exists(root)) << "round " << round << ": " << root << " was left";
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
}

// A program a test started on its device and left running ends before the
// device goes, and what it is started below it with it: one on its way out
// is let end, one that would go on is ended. None makes the removed root
// again, also one whose environment cannot be read yet (as a child just
// started by vfork, before its program is set up).
TEST(TempDevice, TheProgramsStartedOnItEndBeforeItGoes) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* script;  // $1 is the device's root
    bool noEnvironment;
  } cases[] = {
      {"ending by itself", "sleep 0.3; mkdir -p \"$1/late\"", false},
      {"going on, with a program of its own", "(while :; do mkdir -p \"$1/busy\"; sleep 0.05; done) & wait", false},
      {"its environment not shown yet", "sleep 0.3; mkdir -p \"$1/fresh\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root;
    pid_t pid = 0;
    {
      ce::test::TempDevice device;
      root = device.root();
      std::string shell = "/bin/sh", option = "-c", script = c.script, name = "sh";
      char* argv[] = {shell.data(), option.data(), script.data(), name.data(), root.data(), nullptr};
      char* none[] = {nullptr};
      // A group of its own, which the test ends whole should it run on.
      posix_spawnattr_t attributes;
      ::posix_spawnattr_init(&attributes);
      ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      const int spawned =
          ::posix_spawn(&pid, shell.c_str(), nullptr, &attributes, argv, c.noEnvironment ? none : environ);
      ::posix_spawnattr_destroy(&attributes);
      ASSERT_EQ(spawned, 0);
    }
    const bool ranOn = ::waitpid(pid, nullptr, WNOHANG) == 0;
    if (ranOn) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_FALSE(ranOn) << "still running after its device went";
    EXPECT_FALSE(fs::exists(root)) << root << " was made again";
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
}

// Started by a shell without job control, the test program has SIGINT and
// SIGQUIT ignored; a thread may block signals. Its children still end on
// those signals, as a test that sends one expects.
TEST(TestChild, EndsOnSIGINTAndSIGQUITWhateverTheTestProgramIgnoresOrBlocks) {
  const int signals[] = {SIGINT, SIGQUIT};
  // The test program's own handling goes back at the end, however it ends.
  struct Ignored {
    explicit Ignored(const int (&signals)[2]) : signals_(signals) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      for (int i = 0; i < 2; ++i) ::sigaction(signals_[i], &ignore, &before_[i]);
    }
    ~Ignored() {
      for (int i = 0; i < 2; ++i) ::sigaction(signals_[i], &before_[i], nullptr);
    }
    const int (&signals_)[2];
    struct sigaction before_[2];
  } ignored(signals);
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    ce::test::ChildProcess child;
    // Started from a thread that blocks every signal.
    std::thread([&child] {
      sigset_t all;
      sigfillset(&all);
      ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
      ASSERT_TRUE(child.Start("WaitsToBeEnded", {}));
    }).join();
    ASSERT_EQ(child.ReadLine(), "waiting");
    ::kill(child.pid(), signal);
    const auto status = child.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the child did not end on the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "status " << *status;
  }
}

}  // namespace
