// The language table: a ".lng" file read into a map of key to text, and
// lookups that fall back to a caller-given default.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace liba {

// A language file larger than this is refused: the recorder's are a few
// kilobytes.
inline constexpr std::uint32_t kMostLanguageBytes = 4u << 20;

// A language file's bytes as text: UTF-16LE after its mark FF FE (an even
// count of bytes, every surrogate with its partner), UTF-8 after its mark
// or where the bytes read whole as UTF-8, else Windows-1252. The text runs
// to the end of the bytes: a last line needs no line end, and no bytes at
// all are an empty text. False only for bytes that cannot be decoded as
// text: UTF-16 of an odd length or with a surrogate without its partner,
// UTF-8 broken or cut inside a character where UTF-8 was chosen (its mark,
// or a character of UTF-8 past ASCII elsewhere in the bytes), or a
// character no text holds (NUL and the other controls but tab, line feed
// and carriage return; a byte Windows-1252 leaves undefined; U+FFFE,
// U+FFFF).
bool decode_language_text(const std::string& bytes, std::wstring& text);

class StringTranslator {
 public:
  StringTranslator() = default;
  // Loads the file as parse() does; a file that cannot be read leaves the
  // table empty.
  explicit StringTranslator(const std::wstring& path);
  virtual ~StringTranslator() = default;

  // Adds the file's entries, replacing the text of keys already there and
  // keeping the others. False, with the table unchanged, when the file could
  // not be opened or read, is larger than kMostLanguageBytes or is damaged
  // (decode_language_text).
  bool parse(const std::wstring& path);
  // Adds the entries of a text already decoded to wide characters.
  void parse_text(const std::wstring& text);
  // Replaces the whole table with the file's entries, as a change of
  // language does: no key of the previous file outlives it. False, with the
  // table unchanged, when parse refuses the file; a file that gives no
  // entry leaves the table empty.
  bool load(const std::wstring& path);
  // The same over a base language (English): the table holds the base's
  // entries with the file's over them, so a text the file lacks is the
  // base's, never a key. False when the file is refused: the table then
  // holds the base's entries alone.
  bool load(const std::wstring& path, const StringTranslator& base);

  // The stored text of the key, or `fallback` itself when the key is absent.
  const std::wstring& translate(const std::wstring& key, const std::wstring& fallback) const;
  // The stored text, or the key itself.
  const std::wstring& translate(const std::wstring& key) const { return translate(key, key); }

  const std::map<std::wstring, std::wstring>& table() const { return table_; }
  const std::wstring& path() const { return path_; }

 protected:
  std::map<std::wstring, std::wstring> table_;
  std::wstring path_;
};

}  // namespace liba
