#include "liba/zip_file.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "liba/text.h"
#include "os/path.h"

namespace liba {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50u;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50u;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50u;
// General purpose flags the reader cannot follow: encrypted (bit 0), sizes
// in a descriptor after the data (bit 3).
constexpr std::uint16_t kUnreadableFlags = 0x0009;

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320), carried on from `crc`.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::uint32_t size) {
  static constexpr auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  crc = ~crc;
  for (std::uint32_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// A short read leaves the missing bytes 0, so the field reads as 0.
std::uint32_t ReadU32(os::File& file) {
  std::uint8_t b[4] = {};
  file.read(b, 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t ReadU16(os::File& file) {
  std::uint8_t b[2] = {};
  file.read(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// The fields a local header (after its version) and a central directory
// header (after its two versions) share, in the order both store them.
struct HeaderFields {
  std::uint16_t flags, method;
  std::uint32_t crc, compressed_size, size;
  std::uint16_t name_length, extra_length;

  // A member the reader takes as it stands: stored, neither encrypted nor
  // sized after its data, its two sizes the same.
  bool stored_whole() const { return (flags & kUnreadableFlags) == 0 && method == 0 && compressed_size == size; }
};

HeaderFields ReadHeaderFields(os::File& file) {
  HeaderFields h{};
  h.flags = ReadU16(file);
  h.method = ReadU16(file);
  ReadU32(file);  // time and date
  h.crc = ReadU32(file);
  h.compressed_size = ReadU32(file);
  h.size = ReadU32(file);
  h.name_length = ReadU16(file);
  h.extra_length = ReadU16(file);
  return h;
}

}  // namespace

ZipFile::ZipFile(const std::wstring& path) : file_(path, 0) {}

bool ZipFile::find_entry(const std::wstring& name) {
  next_header_ = 0;
  // As os::paths_equal, the wanted name normalised once for the whole walk.
  const std::wstring wanted = os::path_normalize(name);
  for (;;) {
    const std::wstring entry = next_entry();
    if (entry.empty()) return false;
    if (os::path_normalize(entry) == wanted) return true;
  }
}

std::wstring ZipFile::next_entry() {
  // The header whole in one read (a lookup walks every member before the
  // one it wants); one cut short is no member.
  std::uint8_t header[30];
  file_.seek(next_header_);
  if (file_.read(header, sizeof header) != sizeof header) return std::wstring();
  const auto u16 = [&header](int at) { return static_cast<std::uint16_t>(header[at] | (header[at + 1] << 8)); };
  const auto u32 = [&u16](int at) { return u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); };
  if (u32(0) != kLocalHeaderSignature) return std::wstring();
  // Version, flags, method, time, date and CRC-32 are not needed.
  const std::uint32_t compressed_size = u32(18);
  const std::uint32_t size = u32(22);
  const std::uint16_t name_length = u16(26);
  const std::uint16_t extra_length = u16(28);
  std::string name(name_length, '\0');
  if (file_.read(name.data(), name_length) != name_length) return std::wstring();
  const std::wstring decoded = decode_name(name.data(), name.data() + name_length);
  if (file_.skip(extra_length) != extra_length) return std::wstring();
  // Skipping moves past the end of a file without complaint: a header cut
  // short inside its extra field must not select a member.
  const std::uint32_t data_start = file_.tell();
  if (data_start > file_.get_size()) return std::wstring();
  // No decompressor: a compressed member ends the walk.
  if (compressed_size != size) return std::wstring();
  // A member that would put the next header past 4 GB would wrap the offset
  // back into the archive and walk in a circle.
  if (compressed_size > 0xFFFFFFFFu - data_start) return std::wstring();
  data_start_ = data_start;
  next_header_ = data_start + compressed_size;
  position_ = 0;
  member_size_ = size;
  return decoded;
}

bool ZipFile::is_archive() {
  file_.seek(0);
  return ReadU32(file_) == kLocalHeaderSignature;
}

bool ZipFile::check_archive() {
  const std::uint32_t file_size = file_.get_size();
  // What each local header says, for the central directory to agree with.
  struct Member {
    std::uint32_t offset, crc, size;
    std::string name;
  };
  std::vector<Member> members;
  std::uint8_t buffer[4096];
  std::uint32_t at = 0;
  for (;;) {
    // The smallest local header is 30 bytes; after the members comes at
    // least a 4-byte signature.
    if (file_size < 4 || at > file_size - 4) return false;
    file_.seek(at);
    const std::uint32_t signature = ReadU32(file_);
    if (signature == kCentralHeaderSignature || signature == kEndRecordSignature) break;
    if (signature != kLocalHeaderSignature || file_size - at < 30) return false;
    ReadU16(file_);  // version needed
    const HeaderFields h = ReadHeaderFields(file_);
    if (!h.stored_whole()) return false;
    const std::uint64_t data_start = static_cast<std::uint64_t>(at) + 30 + h.name_length + h.extra_length;
    if (data_start + h.size > file_size) return false;
    std::string name(h.name_length, '\0');
    if (file_.read(name.data(), h.name_length) != h.name_length) return false;
    file_.seek(static_cast<std::uint32_t>(data_start));
    std::uint32_t sum = 0;
    for (std::uint32_t left = h.size; left != 0;) {
      const std::uint32_t chunk = left < sizeof buffer ? left : static_cast<std::uint32_t>(sizeof buffer);
      if (file_.read(buffer, chunk) != chunk) return false;
      sum = Crc32(sum, buffer, chunk);
      left -= chunk;
    }
    if (sum != h.crc) return false;
    members.push_back({at, h.crc, h.size, std::move(name)});
    at = static_cast<std::uint32_t>(data_start + h.size);
  }
  // The central directory: one header per member, in order, saying what its
  // local header says; then the end record, which counts and places it.
  const std::uint32_t directory_at = at;
  for (const Member& m : members) {
    if (file_size - at < 46) return false;
    file_.seek(at);
    if (ReadU32(file_) != kCentralHeaderSignature) return false;
    ReadU32(file_);  // versions made by and needed
    const HeaderFields h = ReadHeaderFields(file_);
    const std::uint16_t comment_length = ReadU16(file_);
    ReadU32(file_);  // disk, internal attributes
    ReadU32(file_);  // external attributes
    const std::uint32_t offset = ReadU32(file_);
    if (!h.stored_whole() || h.crc != m.crc || h.size != m.size || offset != m.offset ||
        h.name_length != m.name.size()) {
      return false;
    }
    const std::uint64_t next = static_cast<std::uint64_t>(at) + 46 + h.name_length + h.extra_length + comment_length;
    if (next > file_size) return false;
    std::string name(h.name_length, '\0');
    if (file_.read(name.data(), h.name_length) != h.name_length || name != m.name) return false;
    at = static_cast<std::uint32_t>(next);
  }
  if (file_size - at < 22) return false;
  file_.seek(at);
  if (ReadU32(file_) != kEndRecordSignature) return false;
  ReadU32(file_);  // disk numbers
  const std::uint16_t on_disk = ReadU16(file_);
  const std::uint16_t total = ReadU16(file_);
  const std::uint32_t directory_size = ReadU32(file_);
  const std::uint32_t directory_offset = ReadU32(file_);
  return on_disk == members.size() && total == members.size() && directory_size == at - directory_at &&
         directory_offset == directory_at;
}

std::wstring ZipFile::decode_name(const char* begin, const char* end) {
  std::wstring out;
  narrow_range_to_wide(out, begin, end);
  return out;
}

std::uint32_t ZipFile::read(void* buffer, std::uint32_t count) {
  // A seek may have put the position past the member: nothing is left then.
  if (position_ >= member_size_) return 0;
  const std::uint32_t left = member_size_ - position_;
  const std::uint32_t done = file_.read(buffer, count < left ? count : left);
  position_ += done;
  return done;
}

std::uint32_t ZipFile::skip(std::uint32_t count) {
  if (position_ >= member_size_) return 0;
  const std::uint32_t left = member_size_ - position_;
  const std::uint32_t moved = file_.skip(count < left ? count : left);
  position_ += moved;
  return moved;
}

std::uint32_t ZipFile::write(const void*, std::uint32_t) { return 0; }

std::uint32_t ZipFile::seek(std::uint32_t p) {
  // Kept within the member, so that reads never reach the bytes after it.
  position_ = p < member_size_ ? p : member_size_;
  return file_.seek(data_start_ + position_);
}

}  // namespace liba
