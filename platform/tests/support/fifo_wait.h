// For tests that put a FIFO where a file should be: whatever reads it must
// not wait for a writer. A test that finds it waiting still ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace ce::test {

// Whether `pending` ends within 20 seconds. If it does not (stuck in the
// open of `fifo`), a writer that comes and goes lets it go; false once it
// has ended.
template <typename T>
bool EndsWithoutAWriter(std::future<T>& pending, const std::string& fifo) {
  if (pending.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  pending.wait();
  return false;
}

}  // namespace ce::test
