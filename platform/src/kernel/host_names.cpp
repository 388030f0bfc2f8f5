#include "kernel/host_names.h"

#include "ce/strconv.h"

namespace ce::kernel::fs {
namespace {

constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = kEscapeBase + 0x80;
constexpr char32_t kLastEscape = kEscapeBase + 0xFF;

bool IsEscape(char32_t c) { return c >= kFirstEscape && c <= kLastEscape; }

}  // namespace

std::wstring DeviceNameOfHost(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  std::size_t i = 0;
  while (i < host.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(host, i, c);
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
