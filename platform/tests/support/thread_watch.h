// What the kernel says of a thread of this process: how often it went to
// sleep and was woken again, and its state now; and a watch that counts
// both while a thread waits. For the idle tests and the idle benchmark.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace ce::test {

// The times a thread of this process went to sleep and was woken again
// (the kernel's count of its voluntary context switches), or -1.
inline long WakeUpsOf(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(tid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long count = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1) break;
  }
  std::fclose(file);
  return count;
}

// The wake-ups so far (as WakeUpsOf) of every thread of this process, by
// thread id.
inline std::map<pid_t, long> WakeUpsOfEveryThread() {
  std::map<pid_t, long> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
    const long count = WakeUpsOf(tid);
    if (count >= 0) out[tid] = count;
  }
  return out;
}

// The state of a thread of this process now ('R' running or ready to, 'S'
// asleep, ...), or 0.
inline char ThreadState(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The state follows the command name's closing parenthesis.
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  return end != nullptr && end[1] == ' ' ? end[2] : 0;
}

// Watches a thread while it lives: its wake-ups, and the share of looks
// (every 20 ms, from a thread of its own) that found it running. A thread
// that waits is woken only for what it is sent and is found asleep; one that
// polls is woken many times a second, one that spins is found running. Both
// figures grow on a loaded machine (a thread waits longer for a core, and
// for locks others hold), so they are measured, not tested. With `settle`,
// both count only from that long after the watch starts (opening a loop
// wakes its thread a few times).
class ThreadWatch {
 public:
  explicit ThreadWatch(pid_t tid, std::chrono::milliseconds settle = {}) : tid_(tid), start_(WakeUpsOf(tid)) {
    looker_ = std::thread([this, settle] {
      const auto settled = std::chrono::steady_clock::now() + settle;
      while (!stop_.load() && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (settle.count() > 0) start_ = WakeUpsOf(tid_);
      while (!stop_.load()) {
        ++looks_;
        if (ThreadState(tid_) == 'R') ++running_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~ThreadWatch() { Stop(); }
  ThreadWatch(const ThreadWatch&) = delete;
  ThreadWatch& operator=(const ThreadWatch&) = delete;

  // Ends the watch: the figures below stay as they are then.
  void Stop() {
    if (!looker_.joinable()) return;
    stop_ = true;
    looker_.join();
    const long end = WakeUpsOf(tid_);
    const long start = start_.load();
    wakeUps_ = start < 0 || end < 0 ? -1 : end - start;
  }
  long wakeUps() const { return wakeUps_; }
  double runningShare() const { return looks_ == 0 ? 1.0 : static_cast<double>(running_) / looks_; }

 private:
  const pid_t tid_;
  std::atomic<long> start_;
  long wakeUps_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> looks_{0};
  std::atomic<int> running_{0};
  std::thread looker_;
};

}  // namespace ce::test
