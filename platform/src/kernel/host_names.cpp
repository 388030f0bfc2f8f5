#include "kernel/host_names.h"

#include "ce/strconv.h"

namespace ce::kernel::fs {
namespace {

constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = kEscapeBase + 0x80;
constexpr char32_t kLastEscape = kEscapeBase + 0xFF;

bool IsEscape(char32_t c) { return c >= kFirstEscape && c <= kLastEscape; }

// The length of the valid UTF-8 sequence at `at` and the code point it
// encodes; 0 when the bytes there are no valid sequence.
std::size_t DecodeOne(std::string_view text, std::size_t at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at <= extra) return 0;
  for (std::size_t j = 1; j <= extra; ++j) {
    const auto next = static_cast<unsigned char>(text[at + j]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

}  // namespace

std::wstring DeviceNameOfHost(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  std::size_t i = 0;
  while (i < host.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeOne(host, i, c);
    if (length != 0 && !IsEscape(c)) {
      out += static_cast<wchar_t>(c);
      i += length;
      continue;
    }
    // Not text, or text that reads as an escape: each byte escaped alone.
    const std::size_t count = length == 0 ? 1 : length;
    for (std::size_t j = 0; j < count; ++j)
      out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(host[i + j]));
    i += count;
  }
  return out;
}

std::string HostNameOfDevice(std::wstring_view device) {
  std::string out;
  out.reserve(device.size());
  for (wchar_t c : device) {
    const auto code = static_cast<char32_t>(c);
    if (IsEscape(code)) {
      out += static_cast<char>(code - kEscapeBase);
    } else {
      AppendUtf8(out, code);
    }
  }
  return out;
}

}  // namespace ce::kernel::fs
