#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/file_writer_mp3.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "wav_test_files.h"

namespace {

using namespace wav_test;

std::wstring Mp3Path() { return TestPath(".mp3"); }

// A block whose view holds `bytes` and whose first `valid` bytes count.
audio::MP3Data Frame(const std::string& bytes, std::uint32_t valid) {
  audio::MP3Data block;
  block.buffer = audio::SharedBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  block.frame_size = valid;
  return block;
}

std::uint32_t SizeOnDisk() { return os::FileInfo(Mp3Path()).get_size(); }

using ce::testing::kStart2010;

// On the platform's virtual clock, so the writer's waits cost no real time.
struct VirtualClock {
  VirtualClock() { ce::testing::UseVirtualClock(0, kStart2010); }
  ~VirtualClock() { ce::testing::UseRealClock(); }
};

// Frames as the encoder hands them on through a recording: gathered, and
// written in few writes, each of whole blocks, none of them waiting for its
// write longer than a little over half a second.
TEST(FileWriterMP3, FramesAreGatheredAndWrittenWholeAboutTwiceASecond) {
  const VirtualClock clock;
  const struct {
    std::uint32_t bytes;     // of each block
    std::uint32_t interval;  // ms between blocks
  } cases[] = {
      {417, 26},    // one 128 kbit/s frame at a time
      {1560, 113},  // a capture buffer of 44.1 kHz at 96 kbit/s
      {800, 227},   // a capture buffer of 22.05 kHz at 32 kbit/s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes every " << c.interval << " ms");
    std::string expected;
    int writes = 0;
    std::uint64_t now = 0;
    {
      audio::FileWriterMP3 writer(Mp3Path(), false);
      ASSERT_TRUE(writer.is_open());
      std::vector<std::uint64_t> came;  // when each block whose bytes are not yet on the file came
      std::size_t on_disk = 0;
      for (int i = 0; now < 20000; ++i, now += c.interval) {
        ce::testing::AdvanceClock(c.interval);
        writer.on_data(Frame(Ramp(c.bytes, i), c.bytes));
        expected += Ramp(c.bytes, i);
        came.push_back(now);
        const std::size_t size = SizeOnDisk();
        if (size != on_disk) {
          ++writes;
          ASSERT_EQ(size % c.bytes, 0u) << "a write ends at a block's end";
          const std::size_t blocks = (size - on_disk) / c.bytes;
          ASSERT_LE(blocks, came.size());
          came.erase(came.begin(), came.begin() + static_cast<std::ptrdiff_t>(blocks));
          on_disk = size;
        }
        ASSERT_TRUE(came.empty() || now - came.front() <= 600) << "a block waited " << now - came.front() << " ms";
        EXPECT_EQ(writer.get_written(), expected.size());
      }
    }
    // About twice a second, where a write of each block would make one for
    // every block.
    EXPECT_LE(writes, 20 * 2 + 1);
    EXPECT_GE(writes, 20);
    EXPECT_TRUE(SameBytes(ReadFile(Mp3Path()), expected)) << "the rest is written at the end";
  }
}

// 120,000 bytes are gathered at most; a block that would overflow them is
// written after what came before it, at once when it is longer still.
TEST(FileWriterMP3, AtMost120000BytesAreGatheredInOrder) {
  const VirtualClock clock;
  std::string expected;
  {
    audio::FileWriterMP3 writer(Mp3Path(), false);
    ASSERT_TRUE(writer.is_open());
    // Frames of 417 valid bytes in copies of 2,000, as the MP3 reader hands
    // them on; and one that claims more than its view holds. They come
    // faster than any wait.
    for (int i = 0; i < 200; ++i) {
      writer.on_data(Frame(Ramp(2000, i), 417));
      expected += Ramp(417, i);
    }
    writer.on_data(Frame(Ramp(300, 9), 5000));
    expected += Ramp(300, 9);
    EXPECT_EQ(writer.get_written(), expected.size());
    EXPECT_EQ(SizeOnDisk(), 0u) << "still gathered";
    for (int i = 0; i < 100; ++i) {
      writer.on_data(Frame(Ramp(417, i + 1), 417));
      expected += Ramp(417, i + 1);
    }
    EXPECT_EQ(SizeOnDisk(), 200u * 417 + 300 + 87 * 417) << "one write when the buffer would overflow";
    // A block longer than the buffer goes out at once, after what was gathered.
    writer.on_data(Frame(Ramp(130000, 3), 130000));
    expected += Ramp(130000, 3);
    EXPECT_EQ(SizeOnDisk(), expected.size());
    writer.on_data(Frame("abc", 3));
    expected += "abc";
    writer.on_data(Frame("", 0));
    EXPECT_EQ(writer.get_written(), expected.size());
  }
  EXPECT_TRUE(SameBytes(ReadFile(Mp3Path()), expected));
}

TEST(FileWriterMP3, AppendingContinuesAnExistingFileOnly) {
  ce::test::TempDevice device;  // the file it expects to be missing is missing each time
  {
    audio::FileWriterMP3 writer(Mp3Path(), true);
    EXPECT_FALSE(writer.is_open());
    writer.on_data(Frame("abc", 3));
  }
  EXPECT_FALSE(Exists(Mp3Path()));

  WriteFile(Mp3Path(), "old frames|");
  {
    audio::FileWriterMP3 writer(Mp3Path(), true);
    ASSERT_TRUE(writer.is_open());
    EXPECT_EQ(writer.get_written(), 11u);
    writer.on_data(Frame("new", 3));
    EXPECT_EQ(writer.get_written(), 14u);
  }
  EXPECT_EQ(ReadFile(Mp3Path()), "old frames|new");
}

// Finishing writes what was gathered and answers whether it reached the
// file: on a medium with room, and on one with none.
TEST(FileWriterMP3, FinishAnswersWhetherTheGatheredFramesReachedTheFile) {
  // A device of its own, and no room first: emptying a file made before
  // (by an earlier run of the test) would give room back.
  ce::test::TempDevice device;
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "no room");
    ce::test::ScopedSetting free("DEVICE_FREE_BYTES", room ? "" : "0");
    audio::FileWriterMP3 writer(Mp3Path(), false);
    writer.on_data(Frame("gathered", 8));
    EXPECT_EQ(writer.finish(), room);
    EXPECT_FALSE(writer.is_open());
    EXPECT_EQ(ReadFile(Mp3Path()), room ? "gathered" : "");
  }
}

// A full medium closes the writer, and the file keeps whole writes only:
// it ends on a whole frame.
TEST(FileWriterMP3, AFullDiskClosesTheWriterAndTheFileEndsOnAWholeFrame) {
  ce::test::ScopedSetting free("DEVICE_FREE_BYTES", "150000");
  {
    audio::FileWriterMP3 writer(Mp3Path(), false);
    for (int i = 0; i < 1000 && writer.is_open(); ++i) writer.on_data(Frame(Ramp(417, i), 417));
    EXPECT_FALSE(writer.is_open());
    const std::uint32_t written = writer.get_written();
    writer.on_data(Frame(Ramp(417), 417));
    EXPECT_EQ(writer.get_written(), written) << "a closed writer takes nothing";
  }
  const std::uint32_t size = SizeOnDisk();
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % 417, 0u) << size << " bytes";
}

}  // namespace
