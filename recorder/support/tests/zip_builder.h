// Builds ZIP archives from local headers for the reader's tests and fuzzing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vo_test {

struct ZipMember {
  std::string name;
  std::string data;
  std::uint32_t compressed_size;  // equal to data.size() for a stored member
  std::string extra;
};

inline void PutLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The CRC-32 of ZIP over a member's bytes.
inline std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

inline ZipMember Stored(const std::string& name, const std::string& data, const std::string& extra = "") {
  return {name, data, static_cast<std::uint32_t>(data.size()), extra};
}

// Local headers and members, then the central directory (one header per
// member, as the local one says) and the end record.
inline std::string BuildZip(const std::vector<ZipMember>& members) {
  std::string out;
  std::string directory;
  for (const ZipMember& m : members) {
    std::string fields;
    PutLE(fields, 10, 2);  // version needed
    PutLE(fields, 0, 2);   // flags
    PutLE(fields, m.compressed_size == m.data.size() ? 0 : 8, 2);
    PutLE(fields, 0, 4);  // time, date
    PutLE(fields, Crc32(m.data), 4);
    PutLE(fields, m.compressed_size, 4);
    PutLE(fields, static_cast<std::uint32_t>(m.data.size()), 4);
    PutLE(fields, static_cast<std::uint32_t>(m.name.size()), 2);
    const auto at = static_cast<std::uint32_t>(out.size());
    PutLE(out, 0x04034b50u, 4);
    out += fields;
    PutLE(out, static_cast<std::uint32_t>(m.extra.size()), 2);
    out += m.name + m.extra;
    out += m.data.substr(0, m.compressed_size);
    PutLE(directory, 0x02014b50u, 4);
    PutLE(directory, 20, 2);  // made by
    directory += fields;
    PutLE(directory, 0, 2);  // extra
    PutLE(directory, 0, 2);  // comment
    PutLE(directory, 0, 2);  // disk
    PutLE(directory, 0, 2);  // internal attributes
    PutLE(directory, 0, 4);  // external attributes
    PutLE(directory, at, 4);
    directory += m.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  PutLE(out, 0x06054b50u, 4);
  PutLE(out, 0, 4);  // disks
  PutLE(out, static_cast<std::uint32_t>(members.size()), 2);
  PutLE(out, static_cast<std::uint32_t>(members.size()), 2);
  PutLE(out, static_cast<std::uint32_t>(directory.size()), 4);
  PutLE(out, directory_at, 4);
  PutLE(out, 0, 2);  // comment
  return out;
}

}  // namespace vo_test
