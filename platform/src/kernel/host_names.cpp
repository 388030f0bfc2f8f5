#include "kernel/host_names.h"

#include "ce/strconv.h"

namespace ce::kernel::fs {
namespace {

constexpr char32_t kEscapeBase = 0xF700;

// A byte the device refuses in a name: a control character, or one of its
// separators and wildcards. Never NUL or '/', which no host name holds.
bool IsRefusedByte(unsigned char byte) {
  if (byte >= 0x01 && byte < 0x20) return true;
  for (const char refused : {'\\', ':', '*', '?', '"', '<', '>', '|'}) {
    if (byte == static_cast<unsigned char>(refused)) return true;
  }
  return false;
}

// A character that stands for one host byte: a byte past ASCII, or one the
// device refuses.
bool IsEscape(char32_t c) {
  if (c < kEscapeBase || c > kEscapeBase + 0xFF) return false;
  const auto byte = static_cast<unsigned char>(c - kEscapeBase);
  return byte >= 0x80 || IsRefusedByte(byte);
}

}  // namespace

std::wstring DeviceNameOfHost(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  std::size_t i = 0;
  while (i < host.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(host, i, c);
    if (length != 0 && !IsEscape(c) && !(length == 1 && IsRefusedByte(static_cast<unsigned char>(c)))) {
      out += static_cast<wchar_t>(c);
      i += length;
      continue;
    }
    // Not text, a character the device refuses, or text that reads as an
    // escape: each byte escaped alone.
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
