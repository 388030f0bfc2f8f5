// What a piece of a test writes to standard error, read through a pipe
// rather than GoogleTest's capture file: a limit on the size of the files
// the process writes (a full device, made with RLIMIT_FSIZE) leaves a pipe
// alone. What it writes must fit the pipe's buffer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace ce::test {

inline std::string StderrOf(const std::function<void()>& run) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(pipeEnds[1], 2);
  ::close(pipeEnds[1]);
  run();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  return text;
}

}  // namespace ce::test
