#include "liba/string_translator.h"

#include <cstdint>

#include "liba/text.h"
#include "os/file.h"

namespace liba {

namespace {

bool is_line_end(wchar_t c) { return c == L'\r' || c == L'\n'; }

// One pass over the decoded text; each line gives at most one entry.
void parse_entries(const std::wstring& text, std::map<std::wstring, std::wstring>& table) {
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  std::wstring key;
  while (p != end) {
    p = skip_spaces(p, end);
    if (p == end) break;
    const wchar_t* token_end = p;
    while (token_end != end && !is_space(*token_end)) ++token_end;
    key.assign(p, token_end);
    const wchar_t* value = token_end;
    if (key.size() >= 2 && key[0] == L'/' && key[1] == L'/') {
      key.clear();
    } else if (!key.empty() && key.back() == L'=') {
      key.pop_back();
    } else {
      // A key alone on its line takes the next non-blank line as its value.
      value = skip_spaces(token_end, end);
    }
    p = value;
    while (p != end && !is_line_end(*p)) ++p;
    if (!key.empty()) table[key].assign(value, p);
  }
}

// The code points of bytes 0x80 to 0x9F in Windows-1252 (0 where the page
// leaves the byte undefined).
constexpr char32_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A character a language file may hold: text, tabs and line ends; not NUL
// or another control character, not a surrogate, not U+FFFE or U+FFFF.
bool is_text(char32_t c) {
  if (c == U'\t' || c == U'\n' || c == U'\r') return true;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c <= 0x10FFFF && c != 0xFFFE && c != 0xFFFF;
}

bool append(char32_t c, std::wstring& out) {
  if (!is_text(c)) return false;
  out.push_back(static_cast<wchar_t>(c));
  return true;
}

// UTF-16LE units in pairs, each surrogate with its partner.
bool decode_utf16(const std::string& bytes, std::size_t from, std::wstring& out) {
  if ((bytes.size() - from) % 2 != 0) return false;
  const auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                             << 8);
  };
  for (std::size_t at = from; at < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (at + 4 > bytes.size()) return false;
      const char32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    if (!append(c, out)) return false;
  }
  return true;
}

// The length of the UTF-8 sequence at `at`, with its character in `c`, as
// the standard has it (no overlong form, no surrogate, nothing past
// U+10FFFF, none cut short); 0 for anything else.
std::size_t utf8_char(const std::string& bytes, std::size_t at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t extra = lead < 0x80             ? 0
                            : (lead & 0xE0) == 0xC0 ? 1
                            : (lead & 0xF0) == 0xE0 ? 2
                            : (lead & 0xF8) == 0xF0 ? 3
                                                    : 4;
  if (extra == 4 || bytes.size() - at <= extra) return 0;
  c = extra == 0 ? lead : lead & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = c << 6 | (next & 0x3F);
  }
  constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

bool decode_utf8(const std::string& bytes, std::size_t from, std::wstring& out) {
  for (std::size_t at = from; at < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = utf8_char(bytes, at, c);
    if (length == 0 || !append(c, out)) return false;
    at += length;
  }
  return true;
}

// Whether the bytes hold a character of UTF-8 past ASCII anywhere.
bool holds_utf8_sequence(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char32_t c = 0;
    if (utf8_char(bytes, at, c) > 1) return true;
  }
  return false;
}

bool decode_1252(const std::string& bytes, std::wstring& out) {
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : b;
    if (c == 0 || !append(c, out)) return false;
  }
  return true;
}

// The text by the encoding the bytes show (decode_language_text).
bool decode_characters(const std::string& bytes, std::wstring& text) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return decode_utf16(bytes, 2, text);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return decode_utf8(bytes, 3, text);
  // Without a mark: UTF-8 where every byte past ASCII reads as UTF-8 (text
  // in Windows-1252 almost never does), else Windows-1252; but a file that
  // holds a sequence of UTF-8 and fails elsewhere is UTF-8 cut short or
  // damaged, not text in Windows-1252.
  if (decode_utf8(bytes, 0, text)) return true;
  text.clear();
  return !holds_utf8_sequence(bytes) && decode_1252(bytes, text);
}

}  // namespace

bool decode_language_text(const std::string& bytes, std::wstring& text) {
  text.clear();
  if (decode_characters(bytes, text)) return true;
  text.clear();
  return false;
}

StringTranslator::StringTranslator(const std::wstring& path) : path_(path) { parse(path); }

bool StringTranslator::parse(const std::wstring& path) {
  os::File file(path, 0);
  if (!file.is_ok()) return false;
  const std::uint32_t size = file.get_size();
  if (size > kMostLanguageBytes) return false;
  std::string bytes(size, '\0');
  if (size != 0 && (file.read(bytes.data(), size) != size || !file.is_ok())) return false;
  std::wstring text;
  if (!decode_language_text(bytes, text)) return false;
  parse_text(text);
  return true;
}

bool StringTranslator::load(const std::wstring& path) {
  StringTranslator fresh;
  // A file read whole that gives no entry (empty, only blanks or comments)
  // is taken: it names no text, so every text is the default (over a base,
  // the base's).
  if (!fresh.parse(path)) return false;
  table_.swap(fresh.table_);
  return true;
}

bool StringTranslator::load(const std::wstring& path, const StringTranslator& base) {
  std::map<std::wstring, std::wstring> under = base.table_;
  StringTranslator over;
  const bool taken = over.load(path);
  if (taken)
    for (auto& [key, text] : over.table_) under[key] = std::move(text);
  table_.swap(under);
  return taken;
}

void StringTranslator::parse_text(const std::wstring& text) { parse_entries(text, table_); }

const std::wstring& StringTranslator::translate(const std::wstring& key, const std::wstring& fallback) const {
  const auto it = table_.find(key);
  return it == table_.end() ? fallback : it->second;
}

}  // namespace liba
