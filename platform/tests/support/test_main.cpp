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
// nothing a chance), ends every process below it and removes its temporary
// folders (temp_device.h) and GoogleTest's capture files (capture_files.h)
// before it ends, naming the test that was running on the standard error it
// started with (a test may have its own captured just then). Its tests are
// frozen first, so none takes the end of its child for a failure; an X
// server below it ends by SIGTERM, removing its socket.
// It runs in a folder of its own in TMPDIR (TMPDIR names it for the program
// and whatever it starts), removed whole when it is stopped, so nothing made
// there on the way is missed. Its handlers stay first even when a test runs
// a program, whose platform takes those signals as its close: a signal a
// test sends its own program goes on to the platform's handler.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "capture_files.h"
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
// The platform's handlers of the signals to end, which take the signals the
// tests send their own program.
struct sigaction g_platformActions[NSIG];

// Whether the signal came from this process itself: a test that sends its
// own program a signal to end (raise, kill) checks how a running program
// takes it.
bool SentByThisProcess(const siginfo_t* info) {
  return info != nullptr && info->si_pid == ::getpid() &&
         (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE);
}

// Async-signal-safe: a signal from outside writes its number into the pipe;
// one the tests sent themselves goes to the platform's handler.
extern "C" void OnStopSignal(int signal, siginfo_t* info, void* context) {
  const struct sigaction& platform = g_platformActions[signal];
  if (SentByThisProcess(info)) {
    if ((platform.sa_flags & SA_SIGINFO) != 0) {
      platform.sa_sigaction(signal, info, context);
      return;
    }
    if (platform.sa_handler != SIG_DFL && platform.sa_handler != SIG_IGN) {
      platform.sa_handler(signal);
      return;
    }
  }
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (::write(g_stopPipe[1], &number, 1) < 0) {
    // The watcher has one already.
  }
  errno = saved;
}

// The standard error the program was started with, kept at its start: a
// test may have its standard error captured (into a file) when the program
// is stopped, and the stop is still said where the person or the runner
// reads it.
int g_standardError = STDERR_FILENO;

void KeepStandardError() {
  const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept >= 0) g_standardError = kept;
}

void SayOnStandardError(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(g_standardError, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

// A thread of its own waits for a signal or the limit, then cleans up and
// ends the program. The platform's handlers are installed first, so that no
// program a test runs puts them in place of these.
void ce::test::WatchForStop(long limitSeconds) {
  if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) return;
  ce::testing::InstallEndSignalHandlers();
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, &g_platformActions[signal]);
  std::thread([limitSeconds] {
    // A signal from outside comes to a thread that does not block it: this
    // one never does, whatever the threads that started the program block.
    sigset_t ends;
    sigemptyset(&ends);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ends, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &ends, nullptr);
    pollfd watched{g_stopPipe[0], POLLIN, 0};
    int polled = 0;
    do {
      polled = ::poll(&watched, 1, limitSeconds > 0 ? static_cast<int>(limitSeconds * 1000) : -1);
    } while (polled < 0 && errno == EINTR);
    unsigned char signal = 0;
    if (polled > 0 && ::read(g_stopPipe[0], &signal, 1) != 1) signal = 0;
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = running ? std::string(running->test_suite_name()) + "." + running->name() : "none";
    const std::string line = signal != 0
                                 ? "\nstopped by signal " + std::to_string(signal) + " while running " + test + "\n"
                                 : "\nstopped after " + std::to_string(limitSeconds) +
                                       " s, the test program's limit, while running " + test + "\n";
    SayOnStandardError(line);
    ce::test::CleanUpAfterStop();
    ce::test::RemoveOwnCaptureFiles();
    if (signal != 0) {
      // Ends as the signal ends a program.
      ::signal(signal, SIG_DFL);
      ::kill(::getpid(), signal);
    }
    ::_exit(1);
  }).detach();
}

namespace {

// A folder of the program's own in TMPDIR, which TMPDIR then names for the
// program and every program it starts: whatever any of them makes there
// (a test's folders, a tool's files, a killed child's leftovers) goes with
// it when the program is stopped. At the program's exit, after the objects
// made since (a test's static temporary folder) are gone, it goes when
// empty; what the tests left in it stays for the run to see, and is named.
std::string g_ownFolder;

void LeaveOwnTemporaryFolder() {
  ce::test::ForgetFolder(g_ownFolder);
  std::error_code error;
  if (std::filesystem::remove(g_ownFolder, error) || !error) return;
  std::fprintf(stderr, "the tests left these in their temporary folder %s:\n", g_ownFolder.c_str());
  for (const auto& entry : std::filesystem::directory_iterator(g_ownFolder, error)) {
    std::fprintf(stderr, "  %s\n", entry.path().filename().c_str());
  }
}

void UseOwnTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ce-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  g_ownFolder = pattern;
  ce::test::RemoveIfStopped(g_ownFolder);
  ::setenv("TMPDIR", g_ownFolder.c_str(), 1);
  std::atexit(LeaveOwnTemporaryFolder);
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
  KeepStandardError();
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
  if (deathTestChild) return RUN_ALL_TESTS();
  ce::test::WatchForStop(limit);
  UseOwnTemporaryFolder();
  ce::test::TempDevice device;
  return RUN_ALL_TESTS();
}
