// What the host tells of a process or a thread while another program waits
// for it: whether it is there, stopped (by a signal: Ctrl-Z, SIGSTOP; or by
// a debugger) or running, and the processor time it has used. A wait on
// another program ends early on these, which no machine's speed changes,
// rather than on a time alone.
#pragma once

#include <sys/types.h>

namespace ce::kernel::host {

struct Run {
  bool there = false;    // it lives (a process that ended, not yet reaped, does not)
  bool stopped = false;  // stopped by a signal or a debugger: it answers nothing until it goes on
  bool running = false;  // running or waiting for a processor, or waiting for the disk
  long long ticks = -1;  // processor time used, in clock ticks (-1 when not there)
};

// Host process `pid`.
Run OfProcess(pid_t pid);
// Host thread `tid` of this process.
Run OfOwnThread(pid_t tid);

// The host process holding a lock (flock) on the file open as `fd` that this
// process does not hold itself; 0 when none is seen.
pid_t LockHolder(int fd);

// Takes an exclusive lock (flock) on the file open as `fd`, waiting while
// the program holding it runs: the device's programs hold such a lock for a
// moment, so one that holds it for longer is stopped, and nothing of this
// program waits for it to go on. False when the lock was not taken (the
// program holding it is stopped, or the lock fails): the caller goes on
// without it.
bool LockUnlessHolderStopped(int fd);

}  // namespace ce::kernel::host
