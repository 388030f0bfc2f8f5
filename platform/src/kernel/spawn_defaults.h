// What a process the platform starts begins with: the host's default
// handling of every signal a program of ours turns off for itself. A
// program ignores SIGPIPE (a write to a connection whose other end went, the
// display's among them, fails instead of ending it), and an ignored signal
// would otherwise stay ignored across the new program's start: a host
// viewer's pipeline would then write on into a closed pipe for good.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace ce::kernel {

class SpawnDefaults {
 public:
  SpawnDefaults() {
    ::posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnDefaults() { ::posix_spawnattr_destroy(&attr_); }
  SpawnDefaults(const SpawnDefaults&) = delete;
  SpawnDefaults& operator=(const SpawnDefaults&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace ce::kernel
