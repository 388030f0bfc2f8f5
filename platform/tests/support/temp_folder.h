// A folder of a test's own in TMPDIR ("<prefix>.XXXXXX"), removed with all
// it holds when the object goes: also when the test failed on the way, or
// the test program was stopped (temp_device.h).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "temp_device.h"

namespace ce::test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) : TempFolder(prefix, std::filesystem::temp_directory_path()) {}
  // The same below another folder (another file system, say); it goes all
  // the same.
  TempFolder(const std::string& prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    RemoveIfStopped(path_.string());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ForgetFolder(path_.string());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // How many entries other than folders lie in it, at any depth.
  std::size_t CountFiles() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      count += entry.is_directory() ? 0 : 1;
    return count;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ce::test
