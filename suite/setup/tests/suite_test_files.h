// Device files for the setup tests: a layout or scheme written whole before
// the code under test runs, and a file read back whole after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ce/kernel/file.h"
#include "ce/winbase.h"

namespace suite_test {

// Writes `text` as the whole file at `path`; callers assert on the result,
// so a test stops where its starting files could not be made.
[[nodiscard]] inline ::testing::AssertionResult WriteDeviceFile(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return ::testing::AssertionFailure() << "cannot create " << ::testing::PrintToString(path);
  DWORD written = 0;
  const bool wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (!wrote) return ::testing::AssertionFailure() << "cannot write " << ::testing::PrintToString(path);
  return ::testing::AssertionSuccess();
}

// The file's text, or "<missing>" when it cannot be opened.
inline std::string ReadDeviceFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(1 << 16, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

}  // namespace suite_test
