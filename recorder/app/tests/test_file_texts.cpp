// The list's and the form's texts, and the next free recording name.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>

#include <unistd.h>

#include "ce/winbase.h"
#include "file_texts.h"
#include "os/file.h"
#include "temp_device.h"

namespace {

// Sizes below 1024 show in bytes and below 1 MiB in whole K. Larger sizes show megabytes with a
// decimal comma, cut rather than rounded: 5000000 / 1048576 = 4.77 gives "4,7M", and INT32_MAX
// gives "2047,9M".
TEST(FileTexts, SizeTexts) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {{0, L""},
               {1023, L"1023B"},
               {1024, L"1K"},
               {1048575, L"1023K"},
               {1048576, L"1,0M"},
               {1572864, L"1,5M"},
               {5000000, L"4,7M"},
               {214748365, L"204,8M"},
               {INT32_MAX, L"2047,9M"},
               // Files past 2 GB and 4 GB, and the largest size there is.
               {2684354560ull, L"2560,0M"},
               {4294967296ull, L"4096,0M"},
               {5368709120ull, L"5120,0M"},
               {UINT64_MAX, L"17592186044415,9M"}};
  // Streaming c.bytes names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(vocamo::format_size(c.bytes), c.text) << c.bytes;
}

TEST(FileTexts, DurationsNumbersAndDates) {
  // 3725.9 s is 1 h 2 min 5.9 s; the fraction is dropped, giving "1:02:05".
  EXPECT_EQ(vocamo::format_duration(3725.9), L"1:02:05");
  EXPECT_EQ(vocamo::format_duration(0), L"0:00:00");
  // A damaged file's time reads as nothing rather than overflowing.
  EXPECT_EQ(vocamo::format_duration(std::nan("")), L"0:00:00");
  EXPECT_EQ(vocamo::format_duration(1e300), L"0:00:00");
  // Only the last two digits are kept, zero-padded: 2026 gives "26" and 5 gives "05".
  EXPECT_EQ(vocamo::format_padded_number(2026), L"26");
  EXPECT_EQ(vocamo::format_padded_number(5), L"05");
  os::DateTime when;
  when.system_time.wYear = 2026;
  when.system_time.wMonth = 12;
  when.system_time.wDay = 8;
  when.system_time.wHour = 9;
  when.system_time.wMinute = 5;
  // The date reads month/day/two-digit year, then a 24-hour time with zero-padded parts.
  EXPECT_EQ(vocamo::format_date_time(when), L"12/08/26 09:05");
  EXPECT_EQ(vocamo::make_file_message(L"Delete", L"a.wav", true), L"Delete\n\"a.wav\"?");
  EXPECT_EQ(vocamo::make_file_message(L"Gone", L"a.wav", false), L"Gone\n\"a.wav\"");
}

TEST(FileTexts, NextRecordNameTakesTheFirstGap) {
  ce::test::TempDevice device;
  CreateDirectoryW(L"\\Rec", nullptr);
  // Every name from memo001 to memo999 but memo042 is taken, so 042 is the only gap.
  for (int n = 1; n <= 999; ++n) {
    if (n == 42) continue;
    wchar_t name[32];
    swprintf(name, 32, L"\\Rec\\memo%03d.mp3", n);
    os::File(name, 1);
  }
  EXPECT_EQ(vocamo::next_record_name(L"\\Rec", L"memo", L"mp3"), L"\\Rec\\memo042.mp3");
  // A link that leads nowhere takes its name.
  ASSERT_EQ(::symlink(device.HostPath("nowhere").c_str(), device.HostPath("Rec/memo042.mp3").c_str()), 0);
  // The link fills the one gap, and no other name is free, so the result is empty.
  EXPECT_EQ(vocamo::next_record_name(L"\\Rec", L"memo", L"mp3"), L"");
  ::unlink(device.HostPath("Rec/memo042.mp3").c_str());
  os::File(L"\\Rec\\memo042.mp3", 1);
  // A real file in that place likewise leaves no name.
  EXPECT_EQ(vocamo::next_record_name(L"\\Rec", L"memo", L"mp3"), L"");
  // Another extension is another name.
  EXPECT_EQ(vocamo::next_record_name(L"\\Rec", L"memo", L"wav"), L"\\Rec\\memo001.wav");
}

}  // namespace
