// The files GoogleTest captures a stream's output into (in /tmp, whatever
// TMPDIR says) that this process made and has not yet removed, noted by the
// test support's mkstemp and remove (capture_files.cpp; every program that
// links the support links them in place of the C library's).
#pragma once

#include <cstring>

namespace ce::test {

// Where every capture file's path starts.
inline constexpr char kCapturePrefix[] = "/tmp/gtest_captured_stream.";

// Whether `target`, what a descriptor leads to as /proc/PID/fd shows it, is
// a capture file still in place: a removed one shows as "PATH (deleted)".
inline bool IsCaptureFileInPlace(const char* target) {
  return std::strncmp(target, kCapturePrefix, sizeof kCapturePrefix - 1) == 0 && std::strchr(target, ' ') == nullptr;
}

// Removes them, with system calls only: a stopped test program's last step,
// its other threads frozen, one perhaps in the middle of a capture.
void RemoveOwnCaptureFiles();

}  // namespace ce::test
