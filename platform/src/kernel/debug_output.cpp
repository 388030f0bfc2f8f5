/*
 * Writes diagnostic text to standard error, one line per call. DiagnosticLine trims the text and
 * writes it. Diagnostic and DiagnosticOnce first format printf-style arguments, and DiagnosticOnce
 * skips text it has already written. OutputDebugStringW converts wide text to UTF-8 and passes it
 * on.
 */
#include "kernel/debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "ce/kernel/debug.h"
#include "ce/strconv.h"

namespace ce::kernel {

// Strips leading and trailing CR and LF, drops inner CRs and adds one LF, so "\r\nA\r\nB\n"
// becomes "A\nB\n"; text made only of line breaks writes nothing.
void DiagnosticLine(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  std::string line;
  line.reserve(text.size() + 1);
  for (char c : text) {
    if (c != '\r') line += c;
  }
  line += '\n';
  const char* at = line.data();
  std::size_t left = line.size();
  // write may take only part of the buffer or be interrupted, so the loop resumes where it stopped
  // and retries on EINTR.
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report that the report failed
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

namespace {

__attribute__((format(printf, 1, 0))) std::string Format(const char* format, va_list args) {
  va_list again;
  // The measuring call consumes args, so the copy feeds the second call; a failed or empty format
  // yields an empty string.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (size > 0) {
    text.assign(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(size));
  }
  va_end(again);
  return text;
}

}  // namespace

void Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  DiagnosticLine(text);
}

void DiagnosticOnce(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  struct Told {
    std::mutex lock;
    std::set<std::string> lines;
  };
  static Told* told = new Told;  // never destroyed: a thread may report during exit
  {
    std::lock_guard guard(told->lock);
    // Duplicates are judged by the formatted text, so one format with different arguments is
    // written each time.
    if (!told->lines.insert(text).second) return;
  }
  DiagnosticLine(text);
}

}  // namespace ce::kernel

void OutputDebugStringW(LPCWSTR text) {
  if (text != nullptr) ce::kernel::DiagnosticLine(ce::Utf8FromWide(text));
}
