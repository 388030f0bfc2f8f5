// Runs the language-file loader over files mutated deterministically from a
// few sound ones (or over the files named on the command line): odd byte
// counts after the mark, a lone mark, NULs, long lines, '=' at every place,
// UTF-8 cut inside a character, a last line without its end. A file taken
// holds text only, and its last line is read as every other one; one
// refused leaves the base language's texts, never a key.
//   vo_skinner_fuzz_language [-runs=N] [file...]
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "liba/string_translator.h"
#include "liba/text.h"
#include "os/file.h"

namespace {

const std::wstring kPath = L"%my_documents%/fuzz.lng";

void write(const std::wstring& path, const std::uint8_t* data, std::size_t size) {
  os::File f(path, 1);
  f.write(data, static_cast<std::uint32_t>(size));
}

bool is_text(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && (c < 0x7F || c > 0x9F)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const liba::StringTranslator base = [] {
    liba::StringTranslator table;
    table.parse_text(L"base_key base\n");
    return table;
  }();
  write(kPath, data, size);

  std::wstring text;
  const bool whole = liba::decode_language_text(std::string(data, data + size), text);
  if (whole) {
    for (const wchar_t c : text)
      if (!is_text(c)) __builtin_trap();
    // The last line gives the entry it would give with a line end after it.
    liba::StringTranslator as_read;
    liba::StringTranslator with_end;
    as_read.parse_text(text);
    with_end.parse_text(text + L"\n");
    if (as_read.table() != with_end.table()) __builtin_trap();
  }
  liba::StringTranslator t(kPath);
  if (!whole && !t.table().empty()) __builtin_trap();  // a refused file adds nothing
  t.parse(kPath);                                      // a second load merges over the first
  const std::wstring fallback = L"-";
  for (const auto& [key, value] : t.table()) {
    if (key.empty() || &t.translate(key, fallback) != &value) __builtin_trap();
  }
  if (&t.translate(L"\x1F\x1F no such key", fallback) != &fallback) __builtin_trap();

  // Over a base: a file refused leaves the base's texts alone; one taken
  // keeps every text of the base it does not give itself.
  liba::StringTranslator over;
  const bool taken = over.load(kPath, base);
  if (taken && !whole) __builtin_trap();
  if (!taken && over.table().size() != 1) __builtin_trap();
  if (over.translate(L"base_key", fallback) == fallback) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> KsFuzzSeeds() {
  std::string wide = "\xFF\xFE";
  for (const char c : std::string("key value\r\nempty=\r\n// note\r\nk= v\r\nlast\r\n")) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return {
      ks_fuzz::Bytes("menuOk OK\nmenuMenu Menu\r\nspaced= two\n//c\n/ slash\nlone\n\nnext\ncaf\xE9 \x80\n"),
      ks_fuzz::Bytes(wide),
      ks_fuzz::Bytes(wide + "x"),
      ks_fuzz::Bytes(wide.substr(0, wide.size() - 6)),
      ks_fuzz::Bytes("\xFF\xFE"),
      ks_fuzz::Bytes("\xFF\xFE\x61"),
      ks_fuzz::Bytes("\xEF\xBB\xBFmenu Men\xC3\xBC\r\nprice \xE2\x82\xAC\r\n"),
      ks_fuzz::Bytes("menu Men\xC3\xBC\r\nprice \xE2\x82"),
  };
}

std::vector<std::string> KsFuzzDictionary() {
  return {"\xFF\xFE", "\xEF\xBB\xBF", "=", "//", "\r\n", std::string(1, '\0'), "\xC3\xBC", std::string("\x00\xD8", 2)};
}
