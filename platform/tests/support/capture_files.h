// The files GoogleTest captures a stream's output into (in /tmp, whatever
// TMPDIR says) that this process made and has not yet removed, noted by the
// test support's mkstemp and remove (capture_files.cpp; every program that
// links the support links them in place of the C library's).
#pragma once

namespace ce::test {

// Removes them, with system calls only: a stopped test program's last step,
// its other threads frozen, one perhaps in the middle of a capture.
void RemoveOwnCaptureFiles();

}  // namespace ce::test
