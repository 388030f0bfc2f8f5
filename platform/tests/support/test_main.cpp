// Entry of every test program: unimplemented platform calls abort, the
// program runs on a device root of its own unless a test makes another, and
// on the headless back end whatever the environment says, so tests run at a
// desktop open no windows (a test that wants the window sets DEVICE_BACKEND
// itself). The shell's title bar is off: tests place their windows over the
// whole screen (the title bar's own tests put it on). The headless speaker
// keeps no copy of what it plays unless a test asks for one. Each test
// leaves the device settings (DEVICE_<KEY>) as it found them: one that
// leaves a setting changed fails, and its settings are put back, so each
// test starts from the same settings whatever order the tests run in.
//
// Death tests fork and exec: the child starts the program afresh and runs
// only the death test, so no lock held by another thread at the fork (the
// platform's threads keep running) can stop it. Such a child works on its
// parent's device root, so what it leaves there shows to the test. So does
// a test's child program (child_process.h), which runs its own function
// instead of the tests.
//
// A program stopped before its end, by a signal to end (SIGTERM, SIGINT,
// SIGHUP: a person, a cancelled run) or by its limit (--ce_test_limit=S
// seconds, which the build sets below CTest's own limit, whose kill leaves
// nothing a chance), ends the child programs it started and removes its
// temporary folders (temp_device.h) before it ends, naming the test that
// was running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "ce/testing.h"
#include "child_process.h"
#include "device_settings.h"
#include "temp_device.h"

namespace {

// Each test starts with a headless speaker that keeps no copy of what it
// plays: a test that reads it asks, whatever ran before it.
class KeepNoPlayedAudio : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { ce::testing::KeepPlayedAudio(false); }
};

// A setting a test leaves changed reaches every test after it (the title
// bar turned on, another screen): such a test fails, naming what it left,
// and the settings go back for the next.
class KeepDeviceSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { found_ = ce::test::DeviceSettings::Now(); }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    const std::string left = ce::test::DeviceSettings::Now().ChangesSince(found_);
    if (left.empty()) return;
    ADD_FAILURE() << "the test left device settings changed for the tests after it:\n" << left;
    found_.Restore();
  }
  ce::test::DeviceSettings found_;
};

int g_stopPipe[2] = {-1, -1};

// Async-signal-safe: the signal's number into the pipe.
extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (::write(g_stopPipe[1], &number, 1) < 0) {
    // The watcher has one already.
  }
  errno = saved;
}

// A thread of its own waits for a signal or the limit, then cleans up and
// ends the program.
void WatchForStop(long limitSeconds) {
  if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  std::thread([limitSeconds] {
    pollfd watched{g_stopPipe[0], POLLIN, 0};
    int polled = 0;
    do {
      polled = ::poll(&watched, 1, limitSeconds > 0 ? static_cast<int>(limitSeconds * 1000) : -1);
    } while (polled < 0 && errno == EINTR);
    unsigned char signal = 0;
    if (polled > 0 && ::read(g_stopPipe[0], &signal, 1) != 1) signal = 0;
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = running ? std::string(running->test_suite_name()) + "." + running->name() : "none";
    if (signal != 0) {
      std::fprintf(stderr, "\nstopped by signal %d while running %s\n", signal, test.c_str());
    } else {
      std::fprintf(stderr, "\nstopped after %ld s, the test program's limit, while running %s\n", limitSeconds,
                   test.c_str());
    }
    std::fflush(stderr);
    ce::test::CleanUpAfterStop();
    if (signal != 0) {
      // Ends as the signal ends a program.
      ::signal(signal, SIG_DFL);
      ::kill(::getpid(), signal);
    }
    ::_exit(1);
  }).detach();
}

// Takes --ce_test_limit=S out of the arguments: S, or 0 when not given.
long TakeLimit(int* argc, char** argv) {
  long limit = 0;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--ce_test_limit=", 16) == 0) {
      limit = std::atol(argv[i] + 16);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return limit;
}

}  // namespace

int main(int argc, char** argv) {
  ce::testing::SetStrictMode(true);
  ::setenv("DEVICE_BACKEND", "headless", 1);
  ::setenv("DEVICE_TITLE_BAR", "off", 1);
  if (const auto code = ce::test::RunChildIfAsked(argc, argv)) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::UnitTest::GetInstance()->listeners().Append(new KeepNoPlayedAudio);
  ::testing::UnitTest::GetInstance()->listeners().Append(new KeepDeviceSettings);
  // A death test run in a fresh process ("threadsafe" style) starts here
  // again and ends with _exit, which runs no destructor: it works on the
  // device root of the test program that started it, which removes it.
  const bool deathTestChild = !GTEST_FLAG_GET(internal_run_death_test).empty() && std::getenv("DEVICE_ROOT") != nullptr;
  const long limit = TakeLimit(&argc, argv);
  std::unique_ptr<ce::test::TempDevice> device;
  if (!deathTestChild) {
    WatchForStop(limit);
    device = std::make_unique<ce::test::TempDevice>();
  }
  return RUN_ALL_TESTS();
}
