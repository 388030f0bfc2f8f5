/*
 * Tests for the WAV writers: each writes through a PCM, MS ADPCM or GSM writer, or prepares a file
 * and reopens it for appending, then checks the stored bytes and header fields at fixed offsets.
 * Fresh files must carry the exact header for their format. Appending must patch the sizes in
 * place, and blocks a writer cannot store must be dropped. A full disk or the 32-bit size limit
 * must stop the writer with a header that still matches the stored data, and the header must be
 * refreshed on a clock while recording.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/wav_reader.h"
#include "audio/wav_writer.h"
#include "ce/testing.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "wav_test_files.h"

namespace {

using namespace wav_test;

// Builds one ADPCMData holding count blocks of align bytes each; with the defaults (mono, 4 bits,
// 256 bytes) each block holds (256 - 7) * 8 / 4 + 2 = 500 samples.
audio::ADPCMData ADPCMBlocks(std::uint32_t count, std::uint32_t align = 256, std::uint32_t channels = 1,
                             std::uint32_t rate = 8000) {
  audio::ADPCMData block;
  const std::string bytes = Ramp(count * align);
  block.buffer = audio::SharedBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  block.channels = channels;
  block.bits = 4;
  block.rate = rate;
  block.block_align = align;
  return block;
}

// GSM blocks are a fixed 65 bytes and carry no format fields, since the GSM writer's format never
// changes.
audio::GSMData GSMBlocks(std::uint32_t count) {
  audio::GSMData block;
  const std::string bytes = Ramp(count * 65);
  block.buffer = audio::SharedBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return block;
}

TEST(WavWriter, PCMRecordingGivesTheExactFileAndAppendingRewritesTheHeaderInPlace) {
  // At 1 channel, 16 bits and 8000 Hz, 16000 bytes is one second, so ten blocks give 160000 bytes
  // and 16000 * 8 = 128000 bits a second.
  const std::string second = Ramp(16000);
  {
    audio::FileWriterWAVPCM writer(TestPath(), false);
    for (int i = 0; i < 10; ++i) writer.on_data(PCMBlock(second));
    EXPECT_TRUE(writer.is_open());
    EXPECT_EQ(writer.get_written(), 160000u);
    EXPECT_EQ(writer.get_bitrate(), 128000u);
    EXPECT_TRUE(writer.finish()) << "written whole";
  }
  std::string file = ReadFile(TestPath());
  ASSERT_EQ(file.size(), 160044u);
  std::string header = "RIFF";
  // The RIFF size counts everything after its own 8 bytes: 44 + 160000 - 8.
  Put32(header, 160036);
  header += "WAVEfmt ";
  Put32(header, 16);
  Put16(header, 1);
  Put16(header, 1);
  Put32(header, 8000);
  Put32(header, 16000);
  Put16(header, 2);
  Put16(header, 16);
  header += "data";
  Put32(header, 160000);
  EXPECT_EQ(file.substr(0, 44), header);

  {
    // Appending reads the header, so get_written starts at the stored 160000 and the new block is
    // added after the data.
    audio::FileWriterWAVPCM writer(TestPath(), true);
    EXPECT_TRUE(writer.is_open());
    EXPECT_EQ(writer.get_written(), 160000u);
    writer.on_data(PCMBlock(Ramp(16000, 7)));
    EXPECT_EQ(writer.get_written(), 176000u);
  }
  file = ReadFile(TestPath());
  ASSERT_EQ(file.size(), 176044u);
  EXPECT_EQ(Get32(file, 4), 176036u);
  EXPECT_EQ(Get32(file, 40), 176000u);
  // The tenth second, at 44 + 9 * 16000, must survive the append untouched.
  EXPECT_TRUE(SameBytes(file.substr(44 + 9 * 16000, 16000), second));
  EXPECT_TRUE(SameBytes(file.substr(44 + 160000), Ramp(16000, 7)));
}

TEST(WavWriter, ADPCMAndGSMFilesHaveTheirFixedLayouts) {
  {
    audio::FileWriterWAVADPCM writer(TestPath(), false);
    writer.on_data(ADPCMBlocks(2));
    writer.on_data(ADPCMBlocks(1));
    EXPECT_EQ(writer.get_written(), 768u);
  }
  std::string file = ReadFile(TestPath());
  // The ADPCM header is 90 bytes: RIFF, a 50-byte fmt chunk, a 12-byte fact chunk and the data
  // chunk's 8 bytes.
  ASSERT_EQ(file.size(), 90u + 768u);
  EXPECT_EQ(Get32(file, 4), 82u + 768u);
  EXPECT_EQ(Get32(file, 16), 50u);
  EXPECT_EQ(Get16(file, 20), 2u);
  // 8000 samples a second at 500 samples per 256-byte block is 8000 * 256 / 500 = 4096 bytes a
  // second.
  EXPECT_EQ(Get32(file, 28), 4096u);  // byte rate
  EXPECT_EQ(Get16(file, 32), 256u);   // block align
  EXPECT_EQ(Get16(file, 34), 4u);
  // 32 bytes: samples per block, the coefficient count and 7 pairs of 16-bit coefficients.
  EXPECT_EQ(Get16(file, 36), 32u);   // extra size
  EXPECT_EQ(Get16(file, 38), 500u);  // samples per block
  EXPECT_EQ(Get16(file, 40), 7u);
  // The seven coefficient pairs, read as signed 16-bit values from offset 42.
  const std::int16_t pairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(static_cast<std::int16_t>(Get16(file, 42 + 2 * i)), pairs[i]) << i;
  EXPECT_EQ(file.substr(70, 4), "fact");
  EXPECT_EQ(Get32(file, 74), 4u);
  // Three blocks of 500 samples each.
  EXPECT_EQ(Get32(file, 78), 1500u);
  EXPECT_TRUE(SameBytes(file.substr(82, 4), "data"));
  EXPECT_EQ(Get32(file, 86), 768u);

  {
    audio::FileWriterWAVGSM writer(TestPath(), false);
    writer.on_data(GSMBlocks(2));
    writer.on_data(GSMBlocks(3));
    // Five 65-byte blocks make 325 bytes; being odd, the data chunk gets one zero pad byte,
    // counted in the RIFF size but not in the data size.
    EXPECT_EQ(writer.get_written(), 325u);
  }
  file = ReadFile(TestPath());
  ASSERT_EQ(file.size(), 60u + 325u + 1u) << "the odd data chunk's pad byte";
  EXPECT_EQ(Get32(file, 4), 52u + 325u + 1u);
  EXPECT_EQ(file.back(), '\0');
  EXPECT_EQ(Get32(file, 16), 20u);
  EXPECT_EQ(Get16(file, 20), 49u);
  EXPECT_EQ(Get16(file, 22), 1u);
  EXPECT_EQ(Get32(file, 24), 8000u);
  // 65 bytes per 320 samples at 8000 Hz is 1625 bytes a second.
  EXPECT_EQ(Get32(file, 28), 1625u);
  EXPECT_EQ(Get16(file, 32), 65u);
  EXPECT_EQ(Get16(file, 34), 0u);
  EXPECT_EQ(Get16(file, 36), 2u);
  EXPECT_EQ(Get16(file, 38), 320u);
  EXPECT_EQ(file.substr(40, 4), "fact");
  // 5 blocks * 320 samples.
  EXPECT_EQ(Get32(file, 48), 1600u);
  EXPECT_EQ(Get32(file, 56), 325u);
}

// A block's padding is left out of the "fact" count while it ends the
// file; once more blocks follow it, it is played, and counted.
TEST(WavWriter, TheSampleCountLeavesOutTheLastBlocksPadding) {
  {
    audio::FileWriterWAVADPCM writer(TestPath(), false);
    audio::ADPCMData blocks = ADPCMBlocks(2);
    blocks.padding = 123;
    writer.on_data(blocks);
  }
  // Two blocks of 500 samples, less the 123 padded samples of the last one.
  EXPECT_EQ(Get32(ReadFile(TestPath()), 78), 1000u - 123u);
  {
    audio::FileWriterWAVGSM writer(TestPath(), false);
    audio::GSMData blocks = GSMBlocks(3);
    blocks.padding = 300;
    writer.on_data(blocks);
  }
  // Three GSM blocks of 320 samples are 960, less 300.
  EXPECT_EQ(Get32(ReadFile(TestPath()), 48), 960u - 300u);
  {
    // The appended block overwrites the first file's pad byte; the previous 300 padded samples now
    // lie before more sound and are counted, so 4 * 320 - 20.
    audio::FileWriterWAVGSM writer(TestPath(), true);
    audio::GSMData blocks = GSMBlocks(1);
    blocks.padding = 20;
    writer.on_data(blocks);
  }
  EXPECT_EQ(Get32(ReadFile(TestPath()), 48), 1280u - 20u);
}

TEST(WavWriter, BlocksTheFileCannotTakeAreDroppedWithoutStoppingTheWriter) {
  ce::test::TempDevice device;  // the files it expects to be missing are missing each time
  {
    audio::FileWriterWAVPCM writer(TestPath(), false);
    writer.on_data(PCMBlock(""));                 // nothing to set the format from
    // Zero channels give a frame size of 0, which configure refuses, so no file is made.
    writer.on_data(PCMBlock("ab", 0, 16, 8000));  // a zero format
    EXPECT_FALSE(Exists(TestPath()));
    // This block sets the format: mono, 16 bits, 8000 Hz, so 100 of its 101 bytes are stored.
    writer.on_data(PCMBlock(Ramp(101)));  // the last half frame is not stored
    // Blocks whose channels, bits or rate differ from the first are skipped, and the writer stays
    // open.
    writer.on_data(PCMBlock(Ramp(100), 2, 16, 8000));
    writer.on_data(PCMBlock(Ramp(100), 1, 8, 8000));
    writer.on_data(PCMBlock(Ramp(100), 1, 16, 11025));
    writer.on_data(PCMBlock(Ramp(10, 100)));
    EXPECT_TRUE(writer.is_open());
    // 100 bytes from the first stored block plus 10 from the last.
    EXPECT_EQ(writer.get_written(), 110u);
  }
  EXPECT_TRUE(SameBytes(ReadFile(TestPath()).substr(44), Ramp(110)));

  const std::wstring adpcm = TestPath("2.wav");
  {
    audio::FileWriterWAVADPCM writer(adpcm, false);
    writer.on_data(ADPCMBlocks(1, 256, 3));  // three channels: no file
    // Two channels need 2 * 7 header bytes, more than 13, so no samples fit and configure refuses.
    writer.on_data(ADPCMBlocks(1, 13, 2));   // a block too small for its headers
    EXPECT_FALSE(Exists(adpcm));
    writer.on_data(ADPCMBlocks(1));
    // Once a 256-byte block set the format, other block sizes and rates are skipped.
    writer.on_data(ADPCMBlocks(1, 512));
    writer.on_data(ADPCMBlocks(1, 256, 1, 22050));
    EXPECT_TRUE(writer.is_open());
    EXPECT_EQ(writer.get_written(), 256u);
  }
  // Only the one 256-byte block of 500 samples is counted.
  EXPECT_EQ(Get32(ReadFile(adpcm), 78), 500u);
}

TEST(WavWriter, AWriterThatGetsNoBlockCreatesNoFile) {
  { audio::FileWriterWAVPCM writer(TestPath(), false); }
  { audio::FileWriterWAVGSM writer(TestPath(), false); }
  // The file is only created by the first block, so finish in each destructor has no file to
  // close.
  EXPECT_FALSE(Exists(TestPath()));
}

TEST(WavWriter, AppendNeverCreatesAFileNorTouchesOneOfAnotherFormat) {
  ce::test::TempDevice device;  // the files it expects to be missing are missing each time
  {
    audio::FileWriterWAVPCM writer(TestPath(), true);
    EXPECT_FALSE(writer.is_open());
    writer.on_data(PCMBlock(Ramp(100)));
  }
  EXPECT_FALSE(Exists(TestPath()));

  // Each file fails the ADPCM writer's header read, so the writer drops its handle and must leave
  // every byte as it was.
  const std::string foreign[] = {"plain text, no RIFF here", GSMWav(Ramp(130), 640), PCMWav(Ramp(100), 1, 8)};
  for (const std::string& bytes : foreign) {
    WriteFile(TestPath(), bytes);
    {
      audio::FileWriterWAVADPCM writer(TestPath(), true);
      EXPECT_FALSE(writer.is_open());
      EXPECT_EQ(writer.get_written(), 0u);
      writer.on_data(ADPCMBlocks(1));
    }
    EXPECT_TRUE(SameBytes(ReadFile(TestPath()), bytes));
  }
}

TEST(WavWriter, AppendingToAFileWithOtherChunksPatchesItsSizesInPlace) {
  const std::string list = Chunk("LIST", "INFOabc");
  std::string extra;
  Put16(extra, 2);
  Put16(extra, 320);
  // GSM fmt with 320 samples per block, a LIST chunk before fact, and a data chunk whose size
  // field is 0.
  const std::string head = Riff(FmtChunk({49, 1, 8000, 1625, 65, 0, extra}) + list + Fact(320) + Chunk("data", ""));
  WriteFile(TestPath(), head + Ramp(65));  // data size 0: the block after it counts
  {
    audio::FileWriterWAVGSM writer(TestPath(), true);
    ASSERT_TRUE(writer.is_open());
    // The 65 raw bytes after the zero-sized data chunk are taken as one stored block.
    EXPECT_EQ(writer.get_written(), 65u);
    writer.on_data(GSMBlocks(2));
  }
  const std::string file = ReadFile(TestPath());
  // 65 + 130 bytes of data make 195, odd, so a pad byte follows.
  ASSERT_EQ(file.size(), head.size() + 195 + 1);
  // Everything from fmt through LIST, leaving out the 12-byte fact chunk and the data chunk's
  // 8-byte header.
  EXPECT_EQ(file.substr(12, head.size() - 12 - 20), head.substr(12, head.size() - 12 - 20)) << "fmt and LIST kept";
  EXPECT_EQ(Get32(file, 4), file.size() - 8);
  // The data chunk's size field is the header's last 4 bytes, and the fact count sits 8 bytes
  // before it.
  EXPECT_EQ(Get32(file, head.size() - 4), 195u);
  // Three blocks of 320 samples: the one found plus the two written.
  EXPECT_EQ(Get32(file, head.size() - 12), 320u + 640u);

  audio::FileReaderWAVGSM reader(TestPath());
  ASSERT_TRUE(reader.is_open());
  // The reader sees the three blocks through the patched sizes.
  EXPECT_EQ(reader.get_length(), 3u);
}

TEST(WavWriter, AFullDiskStopsTheWriterWithAHeaderThatMatchesTheStoredFrames) {
  // Room for the 44-byte header and two 8000-byte blocks with 100 bytes to spare; the third block
  // does not fit.
  ce::test::ScopedSetting free("DEVICE_FREE_BYTES", std::to_string(44 + 2 * 8000 + 100));
  {
    audio::FileWriterWAVPCM writer(TestPath(), false);
    for (int i = 0; i < 4; ++i) writer.on_data(PCMBlock(Ramp(8000, i)));
    EXPECT_FALSE(writer.is_open());
    EXPECT_EQ(writer.get_written(), 16000u);
    // finish still writes a closed header, but reports false because the writer had stopped.
    EXPECT_FALSE(writer.finish()) << "not written to its end";
  }
  const std::string file = ReadFile(TestPath());
  ASSERT_EQ(file.size(), 44u + 16000u);
  EXPECT_EQ(Get32(file, 4), 36u + 16000u);
  EXPECT_EQ(Get32(file, 40), 16000u);
  // The file ends with the second block; nothing of the third or fourth is kept.
  EXPECT_TRUE(SameBytes(file.substr(44 + 8000), Ramp(8000, 1)));
}

TEST(WavWriter, TheHeaderIsRefreshedAboutOnceASecondWhileRecording) {
  using ce::testing::AdvanceClock;
  using ce::testing::UseRealClock;
  using ce::testing::UseVirtualClock;
  UseVirtualClock(1000, 0);
  {
    audio::FileWriterWAVPCM writer(TestPath(), false);
    writer.on_data(PCMBlock(Ramp(4000)));
    // The first block's sizes are in the header at once: a crash before
    // the first refresh leaves a file that plays the first block, not an
    // empty one. Its RIFF chunk stays open until the end, so the file shows
    // itself unfinished.
    std::string file = ReadHostFile(TestHostPath());
    EXPECT_EQ(Get32(file, 4), audio::kOpenRiffSize);
    EXPECT_EQ(Get32(file, 40), 4000u);
    // Half a second since the header was last written, so this block leaves the header's sizes
    // alone.
    AdvanceClock(500);
    writer.on_data(PCMBlock(Ramp(4000)));
    EXPECT_EQ(Get32(ReadHostFile(TestHostPath()), 40), 4000u) << "not yet a second";
    // A full second has now passed, so this block's write refreshes the header.
    AdvanceClock(500);
    writer.on_data(PCMBlock(Ramp(4000)));
    // A crash now would leave a file that plays the 12,000 bytes so far.
    file = ReadHostFile(TestHostPath());
    EXPECT_EQ(Get32(file, 4), audio::kOpenRiffSize);
    EXPECT_EQ(Get32(file, 40), 12000u);
    // The clock has not moved since the refresh, so the header stays at 12000.
    writer.on_data(PCMBlock(Ramp(4000)));
    EXPECT_EQ(Get32(ReadHostFile(TestHostPath()), 40), 12000u);
    EXPECT_TRUE(writer.is_open());
  }
  // Closing writes the finished RIFF size: 36 + 16000, four blocks of 4000.
  EXPECT_EQ(Get32(ReadFile(TestPath()), 4), 36u + 16000u);
  EXPECT_EQ(Get32(ReadFile(TestPath()), 40), 16000u);
  UseRealClock();
}

TEST(WavWriter, AFileAboutToPassFourGigabytesStopsTheWriter) {
  // A sparse file whose data runs to just below 4 GB.
  const std::uint32_t size = 0xFFFFF000u;
  {
    os::File file(TestPath(), 1);
    const std::string header = PCMWav("").substr(0, 40);
    file.write(header.data(), 40);
    std::string data_size;
    // The data size is set so that data_offset + data_size equals the file size, and appending
    // starts at the file's end.
    Put32(data_size, size - 44);
    file.write(data_size.data(), 4);
    ASSERT_TRUE(file.set_size(size));
  }
  {
    audio::FileWriterWAVPCM writer(TestPath(), true);
    ASSERT_TRUE(writer.is_open());
    // 0xFFFFFFFF - 0xFFFFF000 leaves 4095 bytes of room, so 2048 fit.
    writer.on_data(PCMBlock(Ramp(2048)));
    EXPECT_TRUE(writer.is_open());
    // Only 2047 bytes are left, so the 4096-byte block is refused whole and the writer stops.
    writer.on_data(PCMBlock(Ramp(4096)));
    EXPECT_FALSE(writer.is_open());
  }
  EXPECT_EQ(os::File(TestPath(), 0).get_size(), size + 2048);
  os::File file(TestPath(), 0);
  char b[44];
  ASSERT_EQ(file.read(b, 44), 44u);
  // The data size covers exactly the one appended block.
  EXPECT_EQ(Get32(std::string(b, 44), 40), size - 44 + 2048);
}

}  // namespace
