#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "liba/string_translator.h"
#include "os/file.h"
#include "skin_test_files.h"

namespace {

using skintest::WriteFile;

// UTF-16LE with the byte-order mark, from text whose characters are below 256.
std::string Utf16File(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  for (const wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

TEST(StringTranslator, ParsesEntriesByTheLineRules) {
  liba::StringTranslator t;
  t.parse_text(
      L"plain value here\r\n"
      L"empty=\n"
      L"spaced= two words\n"
      L"glued=value rest\n"
      L"//comment x\n"
      L"// spaced comment\n"
      L"/ slash\n"
      L"\n   \n"
      L"lonely\n"
      L"\n"
      L"next line taken\r"
      L"dup first\n"
      L"dup second\n"
      L"tab\tafter tab\n"
      L"last");
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } expected[] = {
      {L"plain", L"value here"}, {L"empty", L""},        {L"spaced", L" two words"},
      {L"glued=value", L"rest"}, {L"/", L"slash"},       {L"lonely", L"next line taken"},
      {L"dup", L"second"},       {L"tab", L"after tab"}, {L"last", L""},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(t.table().count(e.key)) << e.key;
    EXPECT_EQ(t.table().at(e.key), e.value) << e.key;
  }
  EXPECT_EQ(t.table().size(), std::size(expected));
}

TEST(StringTranslator, Utf16AndAnsiFilesGiveTheSameTable) {
  // "café" and the euro sign: 0x80 is the euro in Windows-1252.
  WriteFile(L"%my_documents%/ansi.lng", "drink caf\xE9\r\nprice 5 \x80\r\n");
  WriteFile(L"%my_documents%/wide.lng", Utf16File(L"drink caf\u00E9\r\nprice 5 \u20AC\r\n"));
  liba::StringTranslator ansi(L"%my_documents%/ansi.lng");
  liba::StringTranslator wide(L"%my_documents%/wide.lng");
  EXPECT_EQ(ansi.table(), wide.table());
  EXPECT_EQ(wide.translate(L"drink"), L"caf\u00E9");
  EXPECT_EQ(wide.translate(L"price"), L"5 \u20AC");
}

TEST(StringTranslator, LaterFilesAddToTheTableAndMissingFilesChangeNothing) {
  WriteFile(L"%my_documents%/one.lng", "a one\nb one\n");
  WriteFile(L"%my_documents%/two.lng", Utf16File(L"b two\nc two\n"));
  liba::StringTranslator t(L"%my_documents%/one.lng");
  EXPECT_TRUE(t.parse(L"%my_documents%/two.lng"));
  EXPECT_FALSE(t.parse(L"%my_documents%/missing.lng"));
  EXPECT_EQ(t.translate(L"a"), L"one");
  EXPECT_EQ(t.translate(L"b"), L"two");
  EXPECT_EQ(t.translate(L"c"), L"two");
  // An empty file is read without error and adds nothing.
  WriteFile(L"%my_documents%/empty.lng", "");
  EXPECT_TRUE(t.parse(L"%my_documents%/empty.lng"));
  EXPECT_EQ(t.table().size(), 3u);
  // An absent key answers the default object itself.
  const std::wstring fallback = L"fallback";
  EXPECT_EQ(&t.translate(L"zz", fallback), &fallback);
  EXPECT_EQ(&t.translate(L"a", fallback), &t.table().at(L"a"));
}

// A file read whole that gives no entry (empty, blanks and comments only,
// a UTF-16 mark with nothing after it) is taken with no entry, as a change
// of language: the table is then empty. One that cannot be read is refused
// and the table in use stays.
TEST(StringTranslator, LoadTakesAFileThatGivesNoEntryAndRefusesOneThatCannotBeRead) {
  WriteFile(L"%my_documents%/in_use.lng", "a one\n");
  WriteFile(L"%my_documents%/nothing.lng", "");
  WriteFile(L"%my_documents%/blank.lng", " \r\n// a comment\r\n\t\r\n");
  WriteFile(L"%my_documents%/mark.lng", "\xFF\xFE");
  for (const wchar_t* path : {L"%my_documents%/nothing.lng", L"%my_documents%/blank.lng", L"%my_documents%/mark.lng"}) {
    liba::StringTranslator t;
    ASSERT_TRUE(t.load(L"%my_documents%/in_use.lng"));
    EXPECT_TRUE(t.load(path)) << path;
    EXPECT_TRUE(t.table().empty()) << path;
  }
  liba::StringTranslator t;
  ASSERT_TRUE(t.load(L"%my_documents%/in_use.lng"));
  EXPECT_FALSE(t.load(L"%my_documents%/missing.lng"));
  EXPECT_EQ(t.translate(L"a"), L"one");
}

// A language file is read to the end of its text, in each encoding: a last
// line without a line end is read as every other line (a key alone on it
// gets an empty value), a file cut anywhere it still decodes gives what it
// holds, and an empty file gives no entry. Only bytes that cannot be
// decoded are refused, with the table in use unchanged.
TEST(StringTranslator, AFileIsReadToTheEndOfItsTextAndOnlyWhatCannotBeDecodedIsRefused) {
  using Table = std::map<std::wstring, std::wstring>;
  const std::wstring text = L"menu Men\u00FC\r\nprice 5 \u20AC\r\nlast caf\u00E9\r\n";
  const std::string utf16 = Utf16File(text);
  const std::string ansi = "menu Men\xFC\r\nprice 5 \x80\r\nlast caf\xE9\r\n";
  const std::string utf8 = "menu Men\xC3\xBC\r\nprice 5 \xE2\x82\xAC\r\nlast caf\xC3\xA9\r\n";
  const std::string mark8 = "\xEF\xBB\xBF";
  std::string garbage;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(seed >> 16));
  }
  const std::string with_nul = utf16.substr(0, 10) + std::string(2, '\0') + utf16.substr(10);
  const std::string lone_surrogate = utf16.substr(0, 10) + std::string("\x00\xD8", 2) + utf16.substr(10);
  // The file's last unit a high surrogate: a pair cut in two.
  const std::string split_pair = Utf16File(L"menu Men\u00FC\r\nsmile ") + std::string("\x3D\xD8", 2);
  // Every file's table is added over the one entry already there.
  const Table before = {{L"a", L"one"}};
  const Table whole = {{L"a", L"one"}, {L"menu", L"Men\u00FC"}, {L"price", L"5 \u20AC"}, {L"last", L"caf\u00E9"}};
  const auto with = [](Table table, const std::wstring& key, const std::wstring& value) {
    table[key] = value;
    return table;
  };
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Table> table;  // none: refused
  } rows[] = {
      {"UTF-16 whole", utf16, whole},
      {"UTF-16 without its final line end", utf16.substr(0, utf16.size() - 4), whole},
      {"UTF-16 with a lone key on its last line", Utf16File(text + L"lone"), with(whole, L"lone", L"")},
      {"UTF-16 with a lone key and a line end", Utf16File(text + L"lone\r\n"), with(whole, L"lone", L"")},
      {"UTF-16 cut at an even length inside its last line", utf16.substr(0, utf16.size() - 8),
       with(whole, L"last", L"ca")},
      {"UTF-16 of its mark alone", "\xFF\xFE", before},
      {"UTF-16, a byte more", utf16 + "x", std::nullopt},
      {"UTF-16, a byte less", utf16.substr(0, utf16.size() - 1), std::nullopt},
      {"UTF-16 cut at an odd length", utf16.substr(0, 21), std::nullopt},
      {"UTF-16 with a surrogate pair cut in two", split_pair, std::nullopt},
      {"UTF-16 with a lone surrogate", lone_surrogate, std::nullopt},
      {"UTF-16 with a NUL", with_nul, std::nullopt},
      {"UTF-16 big-endian", "\xFE\xFF" + std::string("\0m\0e\0n\0u\0 \0x", 12), std::nullopt},
      {"Windows-1252 whole", ansi, whole},
      {"Windows-1252 without its final line end", ansi.substr(0, ansi.size() - 2), whole},
      {"Windows-1252 with a lone key on its last line", ansi + "lone", with(whole, L"lone", L"")},
      {"Windows-1252 with blanks after its last line end", ansi + "  \t", whole},
      {"Windows-1252 cut inside its last line", ansi.substr(0, ansi.size() - 3), with(whole, L"last", L"caf")},
      {"Windows-1252 with a byte it leaves undefined", ansi + "\x81", std::nullopt},
      {"Windows-1252 with a control character", "menu Men\x01\r\n", std::nullopt},
      {"UTF-8 without a mark", utf8, whole},
      {"UTF-8 with its mark", mark8 + utf8, whole},
      {"UTF-8 with its mark, without its final line end", mark8 + utf8.substr(0, utf8.size() - 2), whole},
      {"UTF-8 with a lone key on its last line", mark8 + utf8 + "lone", with(whole, L"lone", L"")},
      {"UTF-8 of its mark alone", mark8, before},
      // Cut inside its only character past ASCII, nothing shows it is UTF-8:
      // it reads as Windows-1252.
      {"UTF-8 cut inside its only character past ASCII", utf8.substr(0, 9), with(before, L"menu", L"Men\u00C3")},
      {"UTF-8 cut inside a character", utf8.substr(0, 22), std::nullopt},
      {"UTF-8 with its mark cut inside its only character", mark8 + utf8.substr(0, 9), std::nullopt},
      {"UTF-8 with a byte flipped", utf8.substr(0, 9) + "\xFF" + utf8.substr(10), std::nullopt},
      {"empty", "", before},
      {"blanks and comments only", " \r\n// a comment\r\n\t", before},
      {"garbage", garbage, std::nullopt},
      {"larger than a language file may be", "a " + std::string(liba::kMostLanguageBytes, 'x'), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(L"%my_documents%/row.lng", row.bytes);
    liba::StringTranslator t;
    t.parse_text(L"a one\n");
    EXPECT_EQ(t.parse(L"%my_documents%/row.lng"), row.table.has_value());
    EXPECT_EQ(t.table(), row.table.value_or(before));
  }
}

// Over a base language, a text the file lacks is the base's; a file that
// is refused leaves the base's texts alone, never a key's name nor a text
// of the language in use before.
TEST(StringTranslator, OverABaseATextTheFileLacksIsTheBasesNeverTheKey) {
  liba::StringTranslator base;
  base.parse_text(L"a base a\nb base b\nc base c\n");
  WriteFile(L"%my_documents%/part.lng", Utf16File(L"a part a\nb part b\nd part d\n"));
  WriteFile(L"%my_documents%/damaged.lng", Utf16File(L"a part a\nb part b\n") + "x");
  liba::StringTranslator t;
  EXPECT_TRUE(t.load(L"%my_documents%/part.lng", base));
  EXPECT_EQ(t.translate(L"a"), L"part a");
  EXPECT_EQ(t.translate(L"c"), L"base c");
  for (const wchar_t* refused : {L"%my_documents%/damaged.lng", L"%my_documents%/missing.lng"}) {
    EXPECT_FALSE(t.load(refused, base));
    EXPECT_EQ(t.table(), base.table());
  }
}

}  // namespace
