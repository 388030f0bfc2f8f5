// GoogleTest captures a stream (CaptureStdout, CaptureStderr, a death test's
// parent its standard error) into a file it makes with mkstemp in /tmp,
// whatever TMPDIR says, and removes with remove once the capture is read.
// The file is the stream only for part of that time: before the stream is
// switched to it, and after the stream is given back and while it is read,
// it is on another descriptor or on none. Every program that links the test
// support links with mkstemp and remove wrapped (platform/CMakeLists.txt),
// so each capture file is noted here from before it is made until it is
// removed, and a stopped program removes those still noted.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "capture_files.h"

extern "C" int __real_mkstemp(char* name);
extern "C" int __real_remove(const char* path);

namespace {

using ce::test::kCapturePrefix;

constexpr int kMostCaptures = 32;
constexpr std::size_t kLongestName = 64;

// A slot is free; taken, its name being written; making, mkstemp writing
// the name (the file may exist by now); or made, the name the file's.
enum SlotState : int { kFree, kTaken, kMaking, kMade };

struct CaptureSlot {
  std::atomic<int> state{kFree};
  char name[kLongestName] = {};
};
// Set up before any code runs: a static object's constructor may capture.
constinit CaptureSlot g_captures[kMostCaptures];

bool IsCaptureName(const char* path) {
  return path != nullptr && std::strncmp(path, kCapturePrefix, sizeof kCapturePrefix - 1) == 0 &&
         std::strlen(path) < kLongestName;
}

CaptureSlot* TakeSlot() {
  for (CaptureSlot& slot : g_captures) {
    int free = kFree;
    if (slot.state.compare_exchange_strong(free, kTaken)) return &slot;
  }
  return nullptr;
}

}  // namespace

// The file is made in the slot's own name, noted before the call: a stop
// while mkstemp runs (its file made, the name not yet handed back) still
// finds it. With every slot taken, or another name, mkstemp runs as it is.
extern "C" int __wrap_mkstemp(char* name) {
  CaptureSlot* slot = IsCaptureName(name) ? TakeSlot() : nullptr;
  if (slot == nullptr) return __real_mkstemp(name);
  std::strcpy(slot->name, name);
  slot->state.store(kMaking);
  const int fd = __real_mkstemp(slot->name);
  const int error = errno;
  std::strcpy(name, slot->name);
  slot->state.store(fd >= 0 ? kMade : kFree);
  errno = error;
  return fd;
}

// The note goes once the file is gone: a stop in between removes a name
// already removed.
extern "C" int __wrap_remove(const char* path) {
  const int result = __real_remove(path);
  if (!IsCaptureName(path)) return result;
  const int error = errno;
  for (CaptureSlot& slot : g_captures) {
    if (slot.state.load() != kMade || std::strcmp(slot.name, path) != 0) continue;
    int made = kMade;
    if (slot.state.compare_exchange_strong(made, kFree)) break;
  }
  errno = error;
  return result;
}

// A thread frozen inside mkstemp leaves its slot's name as far as mkstemp
// wrote it: a name not made yet is not there to remove.
void ce::test::RemoveOwnCaptureFiles() {
  for (CaptureSlot& slot : g_captures) {
    const int state = slot.state.load();
    if (state == kMaking || state == kMade) ::unlink(slot.name);
  }
}
