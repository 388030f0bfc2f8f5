#include "settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <vector>

#include "ce/windows.h"
#include "os/file.h"
#include "os/path.h"
#include "os/xml.h"

namespace vocamo {

namespace {

// The attributes the program writes; a whole document gives these.
const wchar_t* const kNames[] = {L"Language", L"ScreenOff", L"SelectedPath", L"Volume",
                                 L"VasLevel", L"Boost",     L"Folder",       L"Format"};

// The program writes a few hundred bytes; a longer file is read this far.
constexpr std::uint32_t kMostBytes = 1u << 20;

// Copies of damaged files kept beside the settings at most.
constexpr int kMostCopies = 99;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// UTF-8 to wide characters; false on a byte sequence that is no character.
bool decode_utf8(const char* begin, const char* end, std::wstring& out) {
  if (begin == end) return true;
  const int count = static_cast<int>(end - begin);
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, begin, count, nullptr, 0);
  if (length <= 0) return false;
  std::vector<wchar_t> chars(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, begin, count, chars.data(), length) != length) return false;
  out.append(chars.data(), chars.size());
  return true;
}

// One reference after its "&" (up to and with its ";") as the character it
// stands for: the five named ones and decimal or hexadecimal numbers of the
// basic plane. False for anything else.
bool decode_reference(const std::string& name, std::wstring& out) {
  static const struct {
    const char* name;
    wchar_t c;
  } kNamed[] = {{"lt", L'<'}, {"gt", L'>'}, {"amp", L'&'}, {"quot", L'"'}, {"apos", L'\''}};
  for (const auto& named : kNamed) {
    if (name == named.name) {
      out.push_back(named.c);
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::size_t first = hex ? 2 : 1;
  if (first >= name.size() || name.size() - first > 6) return false;
  std::uint32_t code = 0;
  for (std::size_t i = first; i < name.size(); ++i) {
    const char c = name[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    code = code * (hex ? 16 : 10) + digit;
  }
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                       (code >= 0xE000 && code <= 0xFFFD);
  if (!allowed) return false;
  out.push_back(static_cast<wchar_t>(code));
  return true;
}

// An attribute's value between its quotes as the document would give it:
// references replaced, a line end or tab read as a space.
bool decode_value(const char* begin, const char* end, std::wstring& out) {
  const char* run = begin;
  for (const char* p = begin; p != end; ++p) {
    if (*p == '<') return false;
    if (*p != '&' && *p != '\t' && *p != '\r' && *p != '\n') continue;
    if (!decode_utf8(run, p, out)) return false;
    if (*p == '&') {
      const char* stop = p + 1;
      while (stop != end && *stop != ';' && stop - p <= 8) ++stop;
      if (stop == end || *stop != ';' || !decode_reference(std::string(p + 1, stop), out)) return false;
      p = stop;
    } else if (*p == '\r' && p + 1 != end && p[1] == '\n') {
      out.push_back(L' ');
      ++p;
    } else {
      out.push_back(L' ');
    }
    run = p + 1;
  }
  return decode_utf8(run, end, out);
}

// The whole of a regular file of at most kMostBytes; false otherwise.
bool read_whole(const std::wstring& path, std::string& bytes) {
  os::File reader(path, 0);
  if (!reader.is_ok()) return false;
  const std::uint32_t size = reader.get_size();
  if (size > kMostBytes) return false;
  bytes.resize(size);
  return size == 0 || (reader.read(bytes.data(), size) == size && reader.is_ok());
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring_view without_blanks(std::wstring_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The sign and the digits of a whole decimal number with blanks around it.
bool split_whole_number(const std::wstring& text, bool& negative, std::wstring_view& digits) {
  std::wstring_view rest = without_blanks(text);
  negative = false;
  if (!rest.empty() && (rest.front() == L'+' || rest.front() == L'-')) {
    negative = rest.front() == L'-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return false;
  for (const wchar_t c : rest) {
    if (c < L'0' || c > L'9') return false;
  }
  digits = rest;
  return true;
}

}  // namespace

bool parse_setting_int(const std::wstring& text, int& out) {
  bool negative = false;
  std::wstring_view digits;
  if (!split_whole_number(text, negative, digits)) return false;
  // Held at the limit past it, so the sum never grows beyond 36 bits.
  const std::int64_t limit = negative ? -std::int64_t{INT32_MIN} : std::int64_t{INT32_MAX};
  std::int64_t value = 0;
  for (const wchar_t c : digits) value = std::min<std::int64_t>(value * 10 + (c - L'0'), limit);
  out = static_cast<int>(negative ? -value : value);
  return true;
}

bool parse_setting_index(const std::wstring& text, int count, int& out) {
  bool negative = false;
  std::wstring_view digits;
  if (!split_whole_number(text, negative, digits)) return false;
  if (count <= 0) {
    out = 0;
    return true;
  }
  // The remainder digit by digit: exact for a number of any length.
  std::int64_t rest = 0;
  for (const wchar_t c : digits) rest = (rest * 10 + (c - L'0')) % count;
  if (negative && rest != 0) rest = count - rest;
  out = static_cast<int>(rest);
  return true;
}

bool parse_setting_number(const std::wstring& text, double& out) {
  const std::wstring number(without_blanks(text));
  if (number.empty()) return false;
  wchar_t* end = nullptr;
  const double value = std::wcstod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || std::isnan(value)) return false;
  out = value;
  return true;
}

std::map<std::wstring, std::wstring> salvage_xml_attributes(const std::string& bytes) {
  std::map<std::wstring, std::wstring> found;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // The first element: "<" and a name, past the declaration and comments.
  while (p != end && !(*p == '<' && p + 1 != end && is_name_start(p[1]))) ++p;
  if (p == end) return found;
  ++p;
  while (p != end && is_name_char(*p)) ++p;
  for (;;) {
    // Attributes stand apart from the name and from each other.
    if (p == end || !is_space(*p)) break;
    while (p != end && is_space(*p)) ++p;
    if (p == end || !is_name_start(*p)) break;
    const char* name_begin = p;
    while (p != end && is_name_char(*p)) ++p;
    const char* name_end = p;
    while (p != end && is_space(*p)) ++p;
    if (p == end || *p != '=') break;
    ++p;
    while (p != end && is_space(*p)) ++p;
    if (p == end || (*p != '"' && *p != '\'')) break;
    const char quote = *p++;
    const char* value_begin = p;
    while (p != end && *p != quote) ++p;
    if (p == end) break;  // the value never closes: cut inside it
    std::wstring name;
    std::wstring value;
    if (!decode_utf8(name_begin, name_end, name) || !decode_value(value_begin, p, value)) break;
    ++p;
    if (!found.emplace(std::move(name), std::move(value)).second) break;
  }
  return found;
}

SettingsFile read_settings_file(const std::wstring& path) {
  SettingsFile file;
  const std::wstring full = os::expand_path(path);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    file.state = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SettingsState::missing
                                                                                : SettingsState::unreadable;
    return file;
  }
  file.state = SettingsState::unreadable;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return file;
  std::string bytes;
  {
    os::File reader(full, 0);
    if (!reader.is_ok()) return file;
    const std::uint32_t size = reader.get_size();
    bytes.resize(size < kMostBytes ? size : kMostBytes);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    if (count != 0 && (reader.read(bytes.data(), count) != count || !reader.is_ok())) return file;
  }
  const os::XmlNode root = os::find_xml_child(os::load_xml_document(full), L"Settings");
  if (!root.empty()) {
    file.state = SettingsState::read;
    for (const wchar_t* name : kNames) {
      std::wstring text;
      if (os::get_xml_attribute(root, name, text)) file.attributes[name] = text;
    }
    return file;
  }
  file.state = SettingsState::damaged;
  file.attributes = salvage_xml_attributes(bytes);
  return file;
}

std::wstring copy_damaged_settings(const std::wstring& path) {
  const std::wstring full = os::expand_path(path);
  std::string bytes;
  const bool known = read_whole(full, bytes);
  for (int n = 1; n <= kMostCopies; ++n) {
    const std::wstring copy = full + L".damaged" + (n == 1 ? std::wstring() : L"." + std::to_wstring(n));
    if (GetFileAttributesW(copy.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Taken (a copy, a folder, anything): kept as it is.
      std::string kept;
      if (known && read_whole(copy, kept) && kept == bytes) return copy;
      continue;
    }
    if (CopyFileW(full.c_str(), copy.c_str(), TRUE)) return copy;
    const DWORD error = GetLastError();
    // Made meanwhile by another: the next name.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace vocamo
