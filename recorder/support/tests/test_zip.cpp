/*
 * Tests liba::ZipFile on archives that BuildZip makes and that are written to one file, each read
 * through a fresh reader. The reader walks local headers in order and finds a member by path. It
 * then reads, skips and seeks only within that member's stored bytes, and compressed, truncated or
 * oversized members stop it. check_archive judges the whole archive, its central directory and its
 * end record included.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "liba/zip_file.h"
#include "os/file.h"
#include "zip_builder.h"

namespace {

using vo_test::BuildZip;
using vo_test::Stored;

const std::wstring kPath = L"%my_documents%/skin.zip";

void WriteArchive(const std::string& bytes) {
  os::File f(kPath, 1);
  f.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Reads piece bytes at a time until read returns 0; piece must not exceed the 64-byte buffer.
std::string ReadRest(liba::ZipFile& zip, std::uint32_t piece) {
  std::string out;
  char buffer[64];
  for (;;) {
    const std::uint32_t n = zip.read(buffer, piece);
    if (n == 0) return out;
    out.append(buffer, n);
  }
}

TEST(ZipFile, WalksMembersAndFindsByPathEquality) {
  WriteArchive(BuildZip({Stored("readme", "hello"), Stored("Skin", "0123456789abcdef", "EXTRA"), Stored("x", "")}));
  liba::ZipFile zip(kPath);
  EXPECT_EQ(zip.get_size(), 0u);
  EXPECT_EQ(zip.next_entry(), L"readme");
  EXPECT_EQ(zip.get_size(), 5u);
  EXPECT_EQ(zip.next_entry(), L"Skin");
  EXPECT_EQ(zip.next_entry(), L"x");
  EXPECT_EQ(zip.next_entry(), L"");  // the central directory is not a local header

  // Matching compares paths rather than bytes: "Skin" and a trailing backslash still match "skin",
  // but "skins" does not.
  ASSERT_TRUE(zip.find_entry(L"skin"));
  EXPECT_EQ(zip.get_size(), 16u);
  // Every piece size yields the 16 data bytes and no more, and the "EXTRA" field ahead of them is
  // never read.
  for (std::uint32_t piece : {1u, 3u, 7u, 16u, 64u}) {
    SCOPED_TRACE(piece);
    zip.seek(0);
    EXPECT_EQ(ReadRest(zip, piece), "0123456789abcdef");
    EXPECT_EQ(zip.tell(), 16u);
  }
  EXPECT_TRUE(zip.find_entry(L"skin\\"));
  EXPECT_FALSE(zip.find_entry(L"skins"));
}

TEST(ZipFile, SeekSkipAndWritesNothing) {
  WriteArchive(BuildZip({Stored("a", "xyz"), Stored("skin", "0123456789")}));
  liba::ZipFile zip(kPath);
  ASSERT_TRUE(zip.find_entry(L"skin"));
  // After skip(4) the next byte read is '4', which leaves the position at 5 of 10.
  EXPECT_EQ(zip.skip(4), 4u);
  char c = 0;
  EXPECT_EQ(zip.read(&c, 1), 1u);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(zip.skip(100), 5u);  // only up to the member's end
  EXPECT_EQ(zip.skip(1), 0u);
  EXPECT_EQ(zip.seek(2), 1u);
  EXPECT_EQ(zip.read(&c, 1), 1u);
  EXPECT_EQ(c, '2');
  // A position past the member reads nothing, not the bytes that follow it.
  zip.seek(20);
  // A seek past the member's end clamps to its size.
  EXPECT_EQ(zip.tell(), 10u);
  EXPECT_EQ(zip.read(&c, 1), 0u);
  EXPECT_EQ(zip.skip(1), 0u);
  zip.seek(0xFFFFFFF0u);
  EXPECT_EQ(zip.read(&c, 1), 0u);
  // A write is refused without putting the reader into a failed state.
  EXPECT_EQ(zip.write("q", 1), 0u);
  EXPECT_TRUE(zip.is_ok());
  // Back inside after a seek past the end.
  EXPECT_EQ(zip.seek(9), 1u);
  EXPECT_EQ(zip.read(&c, 5), 1u);
  EXPECT_EQ(c, '9');
}

TEST(ZipFile, RefusesWhatItCannotRead) {
  // A compressed first member ends the walk, even before a stored "skin".
  vo_test::ZipMember packed = Stored("packed", "aaaaaaaaaa");
  // A compressed size that differs from the data size makes BuildZip record method 8 and write
  // only 4 data bytes.
  packed.compressed_size = 4;
  WriteArchive(BuildZip({packed, Stored("skin", "data")}));
  {
    liba::ZipFile zip(kPath);
    EXPECT_FALSE(zip.find_entry(L"skin"));
  }
  // Truncated inside the header, inside the name, inside the extra field.
  const std::string good = BuildZip({Stored("skin", "data", "EX")});
  // The local header takes 30 bytes, the name bytes 30 to 33 and the extra field bytes 34 and 35,
  // so cuts at 2 and 20 fall in the header, 31 in the name and 35 in the extra field.
  for (std::size_t cut : {std::size_t{2}, std::size_t{20}, std::size_t{31}, std::size_t{35}}) {
    SCOPED_TRACE(cut);
    WriteArchive(good.substr(0, cut));
    liba::ZipFile zip(kPath);
    EXPECT_FALSE(zip.find_entry(L"skin"));
  }
  // A member size that would carry the next header offset past 4 GB.
  vo_test::ZipMember huge = Stored("a", "");
  std::string bytes = BuildZip({huge, Stored("skin", "d")});
  // Bytes 18 to 25 of the first local header hold its compressed and uncompressed sizes, both set
  // to 0xFFFFFFFF.
  bytes[18] = bytes[19] = bytes[20] = bytes[21] = '\xFF';
  bytes[22] = bytes[23] = bytes[24] = bytes[25] = '\xFF';
  WriteArchive(bytes);
  {
    liba::ZipFile zip(kPath);
    EXPECT_FALSE(zip.find_entry(L"skin"));
  }
  // A missing archive.
  liba::ZipFile missing(L"%my_documents%/none.zip");
  EXPECT_FALSE(missing.is_ok());
  // A missing file fails without adding to the error list.
  EXPECT_TRUE(missing.error_list().empty());
  EXPECT_FALSE(missing.find_entry(L"skin"));
  EXPECT_EQ(missing.get_size(), 0u);
  char c;
  EXPECT_EQ(missing.read(&c, 1), 0u);
}

TEST(ZipFile, SizesKeptInADataDescriptorSelectSizeZero) {
  vo_test::ZipMember deferred = Stored("skin", "");
  // The header records both sizes as 0, so the bytes appended after the archive are never returned
  // as the member's data.
  WriteArchive(BuildZip({deferred}) + "trailing descriptor bytes");
  liba::ZipFile zip(kPath);
  ASSERT_TRUE(zip.find_entry(L"skin"));
  EXPECT_EQ(zip.get_size(), 0u);
  char c;
  EXPECT_EQ(zip.read(&c, 1), 0u);
}

// The whole-archive check a skin loader makes before it trusts a member:
// each case is a good archive with one thing changed.
TEST(ZipFile, CheckArchiveFindsEveryDamage) {
  const std::string good = BuildZip({Stored("readme", "hello"), Stored("a.skin", "0123456789", "EX")});
  const std::size_t second = 30 + 6 + 5;  // where the second local header starts
  // A 30-byte header, "readme" and 5 data bytes make 41; another 30 bytes, 6 for "a.skin" and 2
  // for "EX" make 79; the directory starts at 89, after the 10 data bytes, and the end record is
  // the last 22 bytes.
  const std::size_t data = second + 30 + 6 + 2;
  const std::size_t directory = data + 10;
  const std::size_t end_record = good.size() - 22;
  // The archive with bits flipped in bytes at these offsets.
  const auto flipped = [&](std::initializer_list<std::size_t> offsets, int bits) {
    std::string bytes = good;
    for (std::size_t at : offsets) bytes[at] = static_cast<char>(bytes[at] ^ bits);
    return bytes;
  };
  // Local header offsets: flags at 6, method at 8, date at 12, CRC at 14, sizes at 18 and 22, name
  // and extra lengths at 26 and 28. Directory header offsets: date at 14, CRC at 16, local header
  // place at 42, name at 46. End record offsets: count at 10, directory place at 16. Flipping bit
  // 0 of bytes 19 and 23 adds 256 to both sizes.
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"good", good, true},
      {"no members", std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
      {"the date only", flipped({second + 12}, 0x21), true},
      {"a data byte", flipped({data + 4}, 0x10), false},
      {"the CRC", flipped({second + 14}, 0x01), false},
      {"the stored size", flipped({second + 18}, 0x01), false},
      {"both sizes, past the end", flipped({second + 19, second + 23}, 0x01), false},
      {"compressed", flipped({second + 8}, 0x08), false},
      {"encrypted", flipped({second + 6}, 0x01), false},
      {"sized after the data", flipped({second + 6}, 0x08), false},
      {"the name length", flipped({second + 26}, 0x07), false},
      {"the extra length", flipped({second + 28}, 0x01), false},
      {"the directory's signature", flipped({directory + 2}, 0x40), false},
      {"a name in the directory", flipped({directory + 46}, 0x20), false},
      {"a CRC in the directory", flipped({directory + 16}, 0x01), false},
      {"a place in the directory", flipped({directory + 42}, 0x01), false},
      {"a date in the directory", flipped({directory + 14}, 0x21), true},
      {"the end record's count", flipped({end_record + 10}, 0x01), false},
      {"the directory's place", flipped({end_record + 16}, 0x01), false},
      {"cut inside the data", good.substr(0, data + 5), false},
      {"cut inside the directory", good.substr(0, directory + 50), false},
      {"cut inside the end record", good.substr(0, good.size() - 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(c.bytes);
    liba::ZipFile zip(kPath);
    // is_archive looks only at the first four bytes, so a bare end record is whole yet is no
    // archive.
    EXPECT_EQ(zip.is_archive(), c.bytes.compare(0, 4, "PK\x03\x04", 4) == 0);
    // Dates are not checked, so both date flips stay whole, while a directory name that differs
    // only in case from its local header counts as damage.
    EXPECT_EQ(zip.check_archive(), c.whole);
  }
  // The walk of members is not disturbed by the check.
  WriteArchive(good);
  {
    liba::ZipFile zip(kPath);
    ASSERT_TRUE(zip.check_archive());
    ASSERT_TRUE(zip.find_entry(L"a.skin"));
    EXPECT_EQ(ReadRest(zip, 64), "0123456789");
  }

  WriteArchive("not an archive at all");
  liba::ZipFile other(kPath);
  EXPECT_FALSE(other.is_archive());
  EXPECT_FALSE(other.check_archive());
}

}  // namespace
