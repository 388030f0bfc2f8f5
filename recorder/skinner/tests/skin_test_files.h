// Writes a file on the device for the skinner's tests: a skin, an archive, a
// picture or a language file for the code under test to find.
#pragma once

#include <cstdint>
#include <string>

#include "os/file.h"

namespace skintest {

inline void WriteFile(const std::wstring& path, const std::string& bytes) {
  os::File f(path, 1);
  f.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace skintest
