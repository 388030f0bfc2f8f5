// A library whose start (its initialiser, run as it is loaded) does what
// CE_TEST_LIBRARY_START says: "exit0", "_exit0", "exit3", "abort", "crash"
// or "hang" (never returns); anything else, nothing. With
// CE_TEST_LIBRARY_STARTS set, each start first adds a line to that file,
// so a test can count how often the library was started.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void Start() {
  if (const char* note = std::getenv("CE_TEST_LIBRARY_STARTS")) {
    const int fd = ::open(note, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const ssize_t written = ::write(fd, "started\n", 8);
      static_cast<void>(written);
      ::close(fd);
    }
  }
  const char* start = std::getenv("CE_TEST_LIBRARY_START");
  if (start == nullptr) return;
  if (std::strcmp(start, "exit0") == 0) std::exit(0);
  if (std::strcmp(start, "_exit0") == 0) ::_exit(0);
  if (std::strcmp(start, "exit3") == 0) std::exit(3);
  if (std::strcmp(start, "abort") == 0) std::abort();
  if (std::strcmp(start, "crash") == 0) ::raise(SIGSEGV);
  if (std::strcmp(start, "hang") == 0) {
    for (;;) ::pause();
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int StartLibraryAnswer() { return 42; }
