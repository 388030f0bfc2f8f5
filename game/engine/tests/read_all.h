// Reads a stream to its end, `chunk` bytes a call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file.h"

namespace ks::test {

inline std::string ReadAll(ssFile& f, std::uint32_t chunk = 1000) {
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    const std::uint32_t n = f.Read(buf.data(), chunk);
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

}  // namespace ks::test
