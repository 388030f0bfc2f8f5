// A private device for a test: a fresh temporary device root that
// DEVICE_ROOT points at while the object lives, removed afterwards. The
// programs started on it and still running (the test's, and the ones they
// started) end before it goes: each is given a moment to end by itself, and
// then ended, so that none makes the removed root again.
#pragma once

#include <sys/types.h>

#include <string>

namespace ce::test {

// What a test program ends and removes should it be stopped before its own
// end (test_main.cpp watches for a signal to end and for the program's
// limit): the temporary folders and the child processes registered here.
// TempDevice and TempFolder register their folders, ChildProcess its child,
// each while it lives.
void RemoveIfStopped(const std::string& folder);
void ForgetFolder(const std::string& folder);
void KillIfStopped(pid_t child);
void ForgetChild(pid_t child);
// Kills the registered children and removes the registered folders.
void CleanUpAfterStop();
// Watches, on a thread of its own, for a signal to end and for the limit of
// `limitSeconds` (0: none); then says so, cleans up (CleanUpAfterStop and
// RemoveOwnCaptureFiles, capture_files.h) and ends the program. Every test
// program's main (test_main.cpp) starts it; a check of the build finds it in
// every test program.
void WatchForStop(long limitSeconds);

class TempDevice {
 public:
  TempDevice();
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // Host path of the device root.
  const std::string& root() const { return root_; }
  // Host path of a device path below the root ("My Documents/a.txt").
  std::string HostPath(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes a host file below the root, creating its folders.
  void WriteHostFile(const std::string& relative, const std::string& contents) const;
  std::string ReadHostFile(const std::string& relative) const;

 private:
  std::string root_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace ce::test
