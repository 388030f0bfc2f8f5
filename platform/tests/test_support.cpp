// The shared test entry leaves nothing behind in the temporary folder, also
// when a death test runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "temp_device.h"

namespace {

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

}  // namespace
