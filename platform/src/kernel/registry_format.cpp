/*
 * Converts the registry tree of root keys to and from a line-based UTF-8 text, and predicts the
 * exact byte size of that text. Writing emits a comment and a header, then each key's "[path]"
 * line, its value lines and then its subkeys, depth-first. Values whose data has a plain form are
 * written as words (sz, expand_sz, multi_sz, dword); all others are written as hex bytes. Reading
 * builds a fresh tree line by line; any Fault thrown inside becomes a failed result with the line
 * number, the reason and empty roots. The size functions write each value line's start into a
 * scratch string and count hex bytes by arithmetic, so their totals match the writer and the store
 * can track changes as byte differences.
 */
#include "kernel/registry_format.h"

#include <charconv>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ce/strconv.h"

namespace ce::kernel::registry {
namespace {

// Written first on every format; the reader skips it like any other line starting with '#'.
constexpr std::string_view kComment = "# The device registry. Every change rewrites this whole file.\n";
// The first line that is neither blank nor a comment must equal this exactly, after surrounding
// spaces and tabs are trimmed.
constexpr std::string_view kHeader = "device-registry 1";
// Indexed by root number, in the same order RootName, MakeEmptyRoots and the key-line parser use,
// so a root index means the same root in memory and in the file.
constexpr std::wstring_view kRootNames[kRootCount] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                                      L"HKEY_USERS"};
// The numbers of REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD and REG_MULTI_SZ, the only types
// with a kind word of their own.
constexpr DWORD kTypeSz = 1;
constexpr DWORD kTypeExpandSz = 2;
constexpr DWORD kTypeBinary = 3;
constexpr DWORD kTypeDword = 4;
constexpr DWORD kTypeMultiSz = 7;

// Lowercase digits on output; the reader's from_chars accepts either case.
constexpr char kHex[] = "0123456789abcdef";

// ---- writing ----

bool NeedsEscape(char c, bool quoted) {
  // Works on UTF-8 bytes: control bytes, DEL and '%' always become %hh, and '"' only inside
  // quotes, where it would end the string. Bytes from 0x80 up pass unchanged, which is why
  // Unescape refuses escapes at or above 0x80.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || c == '%' || (quoted && c == '"');
}

void AppendEscaped(std::string& out, std::wstring_view text, bool quoted) {
  for (char c : Utf8FromWide(text)) {
    if (NeedsEscape(c, quoted)) {
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
}

// Counts exactly what AppendEscaped writes: three bytes per escaped byte, one otherwise. For
// example, "a%b" takes 1 + 3 + 1 = 5.
std::size_t EscapedBytes(std::wstring_view text, bool quoted) {
  std::size_t bytes = 0;
  for (char c : Utf8FromWide(text)) bytes += NeedsEscape(c, quoted) ? 3 : 1;
  return bytes;
}

void AppendQuoted(std::string& out, std::wstring_view text) {
  out += '"';
  AppendEscaped(out, text, true);
  out += '"';
}

// A byte of binary data in a line: a space and two hex digits.
constexpr std::size_t kHexByteChars = 3;

// Grows the string once and fills it by index, since binary data may be large. Each byte takes
// kHexByteChars characters, so {0x0a, 0xff} gives " 0a ff".
void AppendHexBytes(std::string& out, const std::vector<std::uint8_t>& data) {
  std::size_t at = out.size();
  out.resize(at + kHexByteChars * data.size());
  for (std::uint8_t b : data) {
    out[at++] = ' ';
    out[at++] = kHex[b >> 4];
    out[at++] = kHex[b & 15];
  }
}

// Reads little-endian pairs; an odd last byte is dropped, which the callers rule out by checking
// the size first.
std::u16string UnitsOf(const std::vector<std::uint8_t>& data) {
  std::u16string units;
  units.reserve(data.size() / 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

// A high surrogate must be followed by a low one, and a low one may not stand alone. Any broken
// pair sends the value to the raw hex form, so the text form only holds well-formed text.
bool ValidUtf16(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The text of a string value in its plain form (one terminator at the end and
// nowhere else), or false when the bytes need the raw form.
bool PlainString(const std::vector<std::uint8_t>& data, std::wstring& text) {
  // "ab" stored as 61 00 62 00 00 00 gives the units a, b, 0 and is plain. A zero inside or a
  // missing terminator falls back to the raw form, which keeps the bytes exactly.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const std::u16string units = UnitsOf(data);
  const std::u16string_view body(units.data(), units.size() - 1);
  if (units.back() != 0 || body.find(u'\0') != std::u16string_view::npos || !ValidUtf16(body)) return false;
  text = WideFromUtf16(body);
  return true;
}

// The strings of a REG_MULTI_SZ in its plain form: non-empty strings, each
// terminated, then one more terminator.
bool PlainMultiString(const std::vector<std::uint8_t>& data, std::vector<std::wstring>& items) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const std::u16string units = UnitsOf(data);
  if (units.back() != 0) return false;
  const std::u16string_view body(units.data(), units.size() - 1);
  if (!ValidUtf16(body)) return false;
  // Data that is only the final terminator (00 00) is an empty list, written as a bare "multi_sz".
  if (body.empty()) return true;
  if (body.back() != 0) return false;
  // Each item ends at a zero, since the body ends in one; a zero where an item starts would be an
  // empty string, which the plain form cannot show. For example, the units a 0 b 0 0 give the
  // items "a" and "b".
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t end = body.find(u'\0', start);
    if (end == start) return false;
    items.push_back(WideFromUtf16(body.substr(start, end - start)));
    start = end + 1;
  }
  return true;
}

// A value's line up to its data's hex bytes, which a binary value and one
// of a kind the format has no words for end with: true when they follow.
// The line end is left to the caller.
bool AppendValueStart(std::string& out, std::wstring_view name, DWORD type, const std::vector<std::uint8_t>& data) {
  // Example lines are "N" = sz "x", "N" = dword 0x0000002a and "N" = binary 01 02. A REG_SZ with
  // no plain form falls through to "type 1" and its hex bytes, so its data still reads back
  // unchanged.
  AppendQuoted(out, name);
  out += " = ";
  std::wstring text;
  std::vector<std::wstring> items;
  if ((type == kTypeSz || type == kTypeExpandSz) && PlainString(data, text)) {
    out += type == kTypeSz ? "sz " : "expand_sz ";
    AppendQuoted(out, text);
  } else if (type == kTypeMultiSz && PlainMultiString(data, items)) {
    out += "multi_sz";
    for (const auto& item : items) {
      out += ' ';
      AppendQuoted(out, item);
    }
  } else if (type == kTypeDword && data.size() == 4) {
    // Little-endian; the top byte is widened first so that shifting it by 24 stays unsigned.
    const std::uint32_t number =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    out += "dword 0x";
    // Always eight digits, from the top nibble down.
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(number >> shift) & 15];
  } else if (type == kTypeBinary) {
    out += "binary";
    return true;
  } else {
    out += "type " + std::to_string(type);
    return true;
  }
  return false;
}

void AppendValue(std::string& out, std::wstring_view name, DWORD type, const std::vector<std::uint8_t>& data) {
  if (AppendValueStart(out, name, type, data)) AppendHexBytes(out, data);
  out += '\n';
}

void AppendValue(std::string& out, const Value& value) { AppendValue(out, value.name, value.type, value.data); }

// Depth-first. path holds the escaped "ROOT\a\b" of the current key and is cut back to mark
// afterwards, so each sibling starts from its parent's path.
void AppendKey(std::string& out, std::string& path, const Key& key) {
  const std::size_t mark = path.size();
  path += '\\';
  AppendEscaped(path, key.name, false);
  out += '[';
  out += path;
  out += "]\n";
  for (const auto& value : key.values) AppendValue(out, value);
  for (const auto& child : key.subkeys) AppendKey(out, path, *child);
  path.resize(mark);
}

// ---- reading ----

struct Fault {
  std::string reason;
};

// A cursor over one line. Each read skips spaces and tabs first, and any mismatch throws Fault,
// which ParseRegistryText reports with the line number.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  void SkipSpace() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= line_.size();
  }
  bool Peek(char c) {
    SkipSpace();
    return pos_ < line_.size() && line_[pos_] == c;
  }
  void Expect(char c, const char* what) {
    if (!Peek(c)) throw Fault{std::string("expected ") + what};
    ++pos_;
  }
  std::string_view Word() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t') ++pos_;
    return line_.substr(start, pos_ - start);
  }
  std::wstring Quoted(std::size_t maxChars) {
    Expect('"', "a quoted string");
    // The first '"' after the opening one ends the string; this works because the writer escapes
    // every '"' inside quotes.
    const std::size_t end = line_.find('"', pos_);
    if (end == std::string_view::npos) throw Fault{"unterminated quoted string"};
    std::wstring text = Unescape(line_.substr(pos_, end - pos_), maxChars);
    pos_ = end + 1;
    return text;
  }

  // Only escapes below 0x80 are accepted, as the writer makes no others; "a%25b" gives "a%b".
  static std::wstring Unescape(std::string_view raw, std::size_t maxChars) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        bytes += raw[i];
        continue;
      }
      unsigned code = 0;
      if (raw.size() - i < 3) throw Fault{"bad % escape"};
      const auto [ptr, ec] = std::from_chars(raw.data() + i + 1, raw.data() + i + 3, code, 16);
      if (ec != std::errc() || ptr != raw.data() + i + 3 || code >= 0x80) throw Fault{"bad % escape"};
      bytes += static_cast<char>(code);
      i += 2;
    }
    std::wstring text = WideFromUtf8(bytes);
    // Decoding and re-encoding must give the same bytes, so malformed UTF-8 is rejected rather
    // than replaced.
    if (Utf8FromWide(text) != bytes) throw Fault{"text is not valid UTF-8"};
    if (text.size() > maxChars) throw Fault{"name too long"};
    return text;
  }

  std::vector<std::uint8_t> HexBytes() {
    // A value may be megabytes: its bytes, at least three characters each,
    // go into one buffer of the most the rest of the line can hold.
    std::vector<std::uint8_t> data;
    // With " 01 02" left (six characters), (6 + 1) / 3 reserves two bytes.
    data.reserve((line_.size() - pos_ + 1) / kHexByteChars);
    while (!AtEnd()) {
      const std::string_view word = Word();
      unsigned byte = 0;
      const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), byte, 16);
      // Each word must be exactly two hex digits, so "1" or "001" fails.
      if (word.size() != 2 || ec != std::errc() || ptr != word.data() + word.size()) {
        throw Fault{"expected two-digit hex bytes"};
      }
      data.push_back(static_cast<std::uint8_t>(byte));
    }
    return data;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// The text as UTF-16LE plus one 16-bit zero, the shape PlainString accepts.
void AppendText(std::vector<std::uint8_t>& data, std::wstring_view text) {
  AppendUtf16LE(data, text);
  data.push_back(0);
  data.push_back(0);
}

Value ParseValue(std::string_view line) {
  LineReader reader(line);
  Value value;
  value.name = reader.Quoted(kMaxValueNameChars);
  reader.Expect('=', "'=' after the value name");
  const std::string_view kind = reader.Word();
  if (kind == "sz" || kind == "expand_sz") {
    value.type = kind == "sz" ? kTypeSz : kTypeExpandSz;
    AppendText(value.data, reader.Quoted(SIZE_MAX));
  } else if (kind == "multi_sz") {
    value.type = kTypeMultiSz;
    // Each item becomes a terminated string, and the final pair of zeros ends the list, so a bare
    // "multi_sz" reads back as 00 00.
    while (!reader.AtEnd()) {
      const std::wstring item = reader.Quoted(SIZE_MAX);
      if (item.empty()) throw Fault{"empty string inside multi_sz"};
      AppendText(value.data, item);
    }
    value.data.push_back(0);
    value.data.push_back(0);
  } else if (kind == "dword") {
    const std::string_view word = reader.Word();
    std::uint32_t number = 0;
    // One to eight hex digits after "0x", so the number always fits in 32 bits; the writer always
    // uses eight.
    if (word.size() < 3 || word.size() > 10 || word.substr(0, 2) != "0x") throw Fault{"expected dword 0xHHHHHHHH"};
    const auto [ptr, ec] = std::from_chars(word.data() + 2, word.data() + word.size(), number, 16);
    if (ec != std::errc() || ptr != word.data() + word.size()) throw Fault{"expected dword 0xHHHHHHHH"};
    value.type = kTypeDword;
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
  } else if (kind == "binary") {
    value.type = kTypeBinary;
    value.data = reader.HexBytes();
  } else if (kind == "type") {
    const std::string_view word = reader.Word();
    std::uint32_t type = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), type, 10);
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size()) throw Fault{"expected a type number"};
    value.type = type;
    value.data = reader.HexBytes();
  } else {
    throw Fault{"unknown value kind '" + std::string(kind) + "'"};
  }
  // Anything left over, such as a second string after sz, is an error.
  if (!reader.AtEnd()) throw Fault{"unexpected text after the value"};
  return value;
}

// The keys read so far by their parent and folded name, so that a key line
// finds the keys on its path without walking their parents' subkeys.
struct ChildName {
  const Key* parent = nullptr;
  std::wstring folded;
  bool operator==(const ChildName& other) const = default;
};

// Mixes the folded name's hash with the parent pointer's hash. Equality still compares both
// fields, so a collision only costs time.
struct ChildNameHash {
  std::size_t operator()(const ChildName& child) const {
    return std::hash<std::wstring>()(child.folded) ^ (std::hash<const Key*>()(child.parent) * 31);
  }
};

using ChildIndex = std::unordered_map<ChildName, Key*, ChildNameHash>;

// Keys on the path that have no line of their own yet are made here. So "[HKEY_LOCAL_MACHINE\a\b]"
// also makes "a", and a later "[HKEY_LOCAL_MACHINE\a]" line finds that key and is accepted.
Key* ParseKeyLine(std::string_view line, Roots& roots, ChildIndex& children, std::set<const Key*>& listed) {
  const std::size_t end = line.find_last_not_of(" \t");
  if (end == std::string_view::npos || line[end] != ']') throw Fault{"key line without closing ']'"};
  const std::string_view path = line.substr(1, end - 1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t sep = path.find('\\', start);
    parts.push_back(path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  std::size_t rootIndex = kRootCount;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    if (parts[0] == Utf8FromWide(kRootNames[i])) rootIndex = i;
  }
  if (rootIndex == kRootCount) throw Fault{"unknown root key '" + std::string(parts[0]) + "'"};
  // parts includes the root, so "[ROOT\a]" has depth one.
  if (parts.size() - 1 > kMaxDepth) throw Fault{"key nested too deep"};
  Key* key = roots[rootIndex].get();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) throw Fault{"empty key name in path"};
    std::wstring name = LineReader::Unescape(parts[i], kMaxKeyNameChars);
    if (name.find(L'\\') != std::wstring::npos) throw Fault{"backslash inside a key name"};
    // operator[] inserts a null slot on a miss, which the branch below fills. Folding makes "A"
    // and "a" the same key.
    Key*& child = children[ChildName{key, FoldedName(name)}];
    if (!child) {
      auto made = std::make_shared<Key>();
      made->name = std::move(name);
      made->depth = i;
      child = made.get();
      key->subkeys.push_back(std::move(made));
    }
    key = child;
  }
  // Each key, roots included, may have only one line; a second spelling that folds to the same
  // name counts as the same key.
  if (!listed.insert(key).second) throw Fault{"key listed twice"};
  return key;
}

}  // namespace

// An index out of range gives an empty name instead of reading past the table.
std::wstring_view RootName(std::size_t index) { return index < kRootCount ? kRootNames[index] : std::wstring_view(); }

// One empty key per root. The parser also falls back to these on failure, so no partial tree is
// returned.
Roots MakeEmptyRoots() {
  Roots roots;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    roots[i] = std::make_shared<Key>();
    roots[i]->name = std::wstring(kRootNames[i]);
  }
  return roots;
}

// A linear, case-insensitive search in which the first match wins.
Key* FindSubkey(const Key& key, std::wstring_view name) {
  for (const auto& child : key.subkeys) {
    if (EqualsNoCase(child->name, name)) return child.get();
  }
  return nullptr;
}

// Returns shared ownership, so a handle's reference keeps the key alive after it leaves the tree.
std::shared_ptr<Key> FindSubkeyShared(const Key& key, std::wstring_view name) {
  for (const auto& child : key.subkeys) {
    if (EqualsNoCase(child->name, name)) return child;
  }
  return nullptr;
}

Value* FindValue(Key& key, std::wstring_view name) {
  for (auto& value : key.values) {
    if (EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

ParseResult ParseRegistryText(std::string_view text) {
  ParseResult result;
  result.roots = MakeEmptyRoots();
  std::set<const Key*> listed;
  ChildIndex children;
  // The folded names of the current key's values: a key's values are all
  // listed under its one key line.
  std::unordered_set<std::wstring> valueNames;
  Key* current = nullptr;
  bool sawHeader = false;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  try {
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++lineNumber;
      // Trailing CR, spaces and tabs are dropped, so CRLF files read the same.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
      }
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] == '#') continue;
      line.remove_prefix(first);
      if (!sawHeader) {
        if (line != kHeader) throw Fault{"not a registry file (expected \"" + std::string(kHeader) + "\")"};
        sawHeader = true;
      } else if (line[0] == '[') {
        current = ParseKeyLine(line, result.roots, children, listed);
        // Value names need only be unique within one key.
        valueNames.clear();
      } else if (line[0] == '"') {
        if (!current) throw Fault{"value before any key"};
        Value value = ParseValue(line);
        if (!valueNames.insert(FoldedName(value.name)).second) throw Fault{"value listed twice"};
        current->values.push_back(std::move(value));
      } else {
        throw Fault{"unrecognised line"};
      }
    }
    if (!sawHeader) {
      lineNumber = lineNumber == 0 ? 1 : lineNumber;
      throw Fault{"not a registry file (no \"" + std::string(kHeader) + "\" line)"};
    }
  } catch (const Fault& fault) {
    result.line = lineNumber;
    result.reason = fault.reason;
    // On failure the roots are emptied rather than left cut off at the bad line, and ok stays
    // false.
    result.roots = MakeEmptyRoots();
    return result;
  }
  result.ok = true;
  return result;
}

std::string FormatRegistryText(const Roots& roots) {
  // Made at its whole size at once: a registry near its limit is tens of
  // megabytes, which growing step by step would copy over and over.
  std::string out;
  out.reserve(FormattedBytes(roots));
  out += kComment;
  out += kHeader;
  out += '\n';
  for (const auto& root : roots) {
    std::string path = Utf8FromWide(root->name);
    // A root gets a "[ROOT]" line only when it has values. Its subkeys' lines carry the full path,
    // so the reader needs no line for the root.
    if (!root->values.empty()) {
      out += '[' + path + "]\n";
      for (const auto& value : root->values) AppendValue(out, value);
    }
    for (const auto& child : root->subkeys) AppendKey(out, path, *child);
  }
  return out;
}

// Gives the keys for the reader's duplicate checks by upper-casing each wchar_t on its own.
std::wstring FoldedName(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = ToUpperInvariant(c);
  return folded;
}

namespace {

// A value's line, written out into scratch, so the count is what the writer
// writes whatever the kind, but for the hex bytes of the data, counted (a
// value may be megabytes).
std::size_t LineBytes(std::string& scratch, std::wstring_view name, DWORD type, const std::vector<std::uint8_t>& data) {
  scratch.clear();
  const bool hexBytes = AppendValueStart(scratch, name, type, data);
  // For a two-byte binary value named "B": "\"B\" = binary" is 12 characters, plus 6 for the bytes
  // and 1 for the newline, which gives 19, the length of the line the writer produces.
  return scratch.size() + (hexBytes ? kHexByteChars * data.size() : 0) + 1;
}

// Mirrors AppendKey: the key's line, then its values, then each subkey with the path grown by one
// component.
std::size_t TreeBytes(std::string& scratch, const Key& key, std::size_t pathBytes) {
  std::size_t bytes = KeyLineBytes(pathBytes);
  for (const auto& value : key.values) bytes += LineBytes(scratch, value.name, value.type, value.data);
  for (const auto& child : key.subkeys) {
    bytes += TreeBytes(scratch, *child, pathBytes + PathComponentBytes(child->name));
  }
  return bytes;
}

}  // namespace

std::size_t ValueLineBytes(std::wstring_view name, DWORD type, const std::vector<std::uint8_t>& data) {
  // The line's buffer is kept from one call to the next.
  thread_local std::string line;
  return LineBytes(line, name, type, data);
}

// The backslash plus the unquoted escaped name, as AppendKey writes it; "a%b" adds 1 + 5 = 6.
std::size_t PathComponentBytes(std::wstring_view name) { return 1 + EscapedBytes(name, false); }

// The '[' before the path and the "]\n" after it.
std::size_t KeyLineBytes(std::size_t pathBytes) { return pathBytes + 3; }

// Counts each key that is found by its stored spelling, since that is what the writer outputs.
// Once a part is missing, it and the parts after it are counted as given.
std::size_t KeyPathBytes(const Key& root, const std::vector<std::wstring>& path) {
  std::size_t bytes = Utf8FromWide(root.name).size();
  const Key* key = &root;
  for (const std::wstring& part : path) {
    key = key ? FindSubkey(*key, part) : nullptr;
    bytes += PathComponentBytes(key ? std::wstring_view(key->name) : std::wstring_view(part));
  }
  return bytes;
}

// Counts what removing a key takes out of the file: its line, its values and every line below it,
// given the bytes of its full path.
std::size_t SubtreeBytes(const Key& key, std::size_t pathBytes) {
  std::string scratch;
  return TreeBytes(scratch, key, pathBytes);
}

std::size_t FormattedBytes(const Roots& roots) {
  // Its lines are written out into a buffer of its own, not the thread's:
  // the writer measures the text as the program exits too (its last
  // write-back), when the thread's own buffers are gone.
  std::string scratch;
  // The comment line, the header and the header's newline.
  std::size_t bytes = kComment.size() + kHeader.size() + 1;
  for (const auto& root : roots) {
    const std::size_t pathBytes = Utf8FromWide(root->name).size();
    if (!root->values.empty()) {
      bytes += KeyLineBytes(pathBytes);
      for (const auto& value : root->values) bytes += LineBytes(scratch, value.name, value.type, value.data);
    }
    for (const auto& child : root->subkeys) {
      bytes += TreeBytes(scratch, *child, pathBytes + PathComponentBytes(child->name));
    }
  }
  return bytes;
}

}  // namespace ce::kernel::registry
