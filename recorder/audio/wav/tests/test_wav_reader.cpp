/*
 * Exercises the three WAV readers, FileReaderWAVPCM, FileReaderWAVADPCM and FileReaderWAVGSM, on
 * files built by the wav_test helpers. The PCM reader counts its position and length in bytes,
 * while ADPCM and GSM count in blocks. get_data answers a request with a single block, whereas
 * read pushes as many blocks as it needs to a connected Sink. The tests check seeking to whole
 * frames, behaviour at the end of the data, truncated files, block padding taken from the fact
 * count, and readers that cannot open their file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "audio/wav_reader.h"
#include "wav_test_files.h"

namespace {

using namespace wav_test;

TEST(WavReaderPCM, SeeksLandOnWholeFramesWithinTheData) {
  WriteFile(TestPath(), PCMWav(Ramp(4000), 2));
  audio::FileReaderWAVPCM reader(TestPath());
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(reader.get_channels(), 2u);
  EXPECT_EQ(reader.get_bits_per_sample(), 16u);
  // 2 channels × 16 bits × 8000 Hz gives 256000.
  EXPECT_EQ(reader.get_bitrate(), 256000u);
  EXPECT_EQ(reader.get_length(), 4000u);
  reader.seek(1001);
  // A seek to byte 1001 falls back to 1000, the start of the 4-byte frame it lands in.
  EXPECT_EQ(reader.get_position(), 1000u);
  audio::PCMData block;
  // The request counts frames, so 2 frames come back as 8 bytes.
  reader.get_data(block, 2);
  EXPECT_TRUE(SameBytes(Bytes(block.buffer), Ramp(4000).substr(1000, 8)));
  EXPECT_FALSE(reader.is_end());
  reader.seek(0xFFFFFFFFu);
  EXPECT_EQ(reader.get_position(), 4000u);
  EXPECT_TRUE(reader.is_end());
  reader.seek_time(0.0625);  // 500 frames of 4 bytes
  EXPECT_EQ(reader.get_position(), 2000u);
  EXPECT_DOUBLE_EQ(reader.get_position_time(), 0.0625);
}

TEST(WavReaderPCM, ARequestNearTheEndAnswersTheRestThenAnEmptyBlock) {
  const std::string data = Ramp(160000);
  WriteFile(TestPath(), PCMWav(data));
  audio::FileReaderWAVPCM reader(TestPath());
  EXPECT_DOUBLE_EQ(reader.get_length_time(), 10.0);
  // This leaves 300 bytes, which is 150 frames of 2 bytes at 8000 Hz mono; the 160000 bytes make
  // 10 seconds.
  reader.seek(160000 - 300);
  audio::PCMData block;
  reader.get_data(block, 16384);
  EXPECT_EQ(block.get_frames(), 150u);
  EXPECT_EQ(block.rate, 8000u);
  EXPECT_TRUE(SameBytes(Bytes(block.buffer), data.substr(160000 - 300)));
  EXPECT_TRUE(reader.is_end());
  reader.get_data(block, 16384);
  EXPECT_EQ(block.size(), 0u);
  // Past the end, the empty block also has zero for its channels, bits and rate.
  EXPECT_EQ(block.channels + block.bits + block.rate, 0u);
}

TEST(WavReaderPCM, ATruncatedFilePlaysWhatIsThereAndReachesItsEnd) {
  std::string bytes = PCMWav(Ramp(1000));
  bytes.resize(44 + 601);  // the header still says 1000 bytes; half a frame at the end
  WriteFile(TestPath(), bytes);
  audio::FileReaderWAVPCM reader(TestPath());
  ASSERT_TRUE(reader.is_open());
  // The header still claims 1000 bytes, but only the 600 bytes of whole frames are counted; the
  // odd trailing byte is dropped.
  EXPECT_EQ(reader.get_length(), 600u);
  Sink<audio::PCMData> sink;
  audio::connect<audio::PCMData>(&reader, &sink);
  // read answers false because fewer bytes than asked remained, though everything there was still
  // pushed.
  EXPECT_FALSE(reader.read(1000));
  EXPECT_TRUE(SameBytes(sink.bytes, Ramp(600)));
  EXPECT_TRUE(reader.is_end());
  EXPECT_GE(reader.get_position(), reader.get_length());
}

TEST(WavReaderPCM, ReadPushesExactlyTheAskedBytesInPieces) {
  const std::string data = Ramp(2 * 12000);
  WriteFile(TestPath(), PCMWav(data));
  audio::FileReaderWAVPCM reader(TestPath());
  Sink<audio::PCMData> sink;
  audio::connect<audio::PCMData>(&reader, &sink);
  // 22001 bytes are asked for; the odd byte is rounded down to a whole frame, and the 11000 frames
  // arrive as blocks of 5000, 5000 and 1000.
  ASSERT_TRUE(reader.read(2 * 11000 + 1));
  EXPECT_TRUE(SameBytes(sink.bytes, data.substr(0, 2 * 11000)));
  ASSERT_EQ(sink.blocks.size(), 3u);
  EXPECT_EQ(sink.blocks[0].get_frames(), 5000u);
  EXPECT_EQ(sink.blocks[2].get_frames(), 1000u);
  // 0.125 s at 8000 Hz is 1000 frames, exactly what is left; the read(2) after it finds nothing.
  EXPECT_TRUE(reader.read_time(0.125));  // the last 1000 frames
  EXPECT_FALSE(reader.read(2));
  EXPECT_TRUE(SameBytes(sink.bytes, data));
}

TEST(WavReaderADPCM, LengthAndTimeAreCountedInBlocks) {
  const std::string data = Ramp(20 * 256);
  WriteFile(TestPath(), ADPCMWav(data, 20 * 500 - 100));
  audio::FileReaderWAVADPCM reader(TestPath());
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(reader.get_bits_per_sample(), 16u);
  EXPECT_EQ(reader.get_bitrate(), 32768u);
  // The count ends 100 samples into the last block: the length counts the
  // 19 whole blocks, and the last is read with them, carrying the 100
  // frames of padding beyond the count.
  EXPECT_EQ(reader.get_length(), 19u);
  // 500 samples per block at 8000 Hz makes 16 blocks a second, and 16 blocks of 256 bytes × 8 bits
  // gives a bitrate of 32768.
  EXPECT_EQ(reader.time_to_units(1.0), 16u);
  EXPECT_DOUBLE_EQ(reader.units_to_time(16), 1.0);

  audio::ADPCMData block;
  reader.get_data(block, 2);
  EXPECT_EQ(block.padding, 0u);
  reader.seek(17);
  reader.get_data(block, 10);
  EXPECT_EQ(block.size(), 3u * 256u);
  // Blocks 17, 18 and 19 are returned; the last holds 500 samples, of which the count of 9900 uses
  // 400, so it carries 100 of padding.
  EXPECT_EQ(block.padding, 100u);
  EXPECT_TRUE(SameBytes(Bytes(block.buffer), data.substr(17 * 256, 768)));
  EXPECT_EQ(block.channels, 1u);
  EXPECT_EQ(block.bits, 4u);
  EXPECT_EQ(block.rate, 8000u);
  EXPECT_EQ(block.block_align, 256u);
  EXPECT_TRUE(reader.is_end());
  reader.get_data(block, 10);
  EXPECT_EQ(block.size(), 0u);
}

// The length is the whole blocks of the "fact" count; what is read goes on
// to the count's last sample, and a request for the length's blocks reads
// all of it.
TEST(WavReaderGSM, LengthFollowsTheFactCountHeldToTheStoredBlocks) {
  struct Case {
    std::uint32_t blocks_stored;
    std::uint32_t fact;
    std::uint32_t length;
    std::uint32_t read;     // blocks
    std::uint32_t padding;  // of the last block read
  };
  // Each block holds 320 samples, or 0.04 s. A fact count of 0, or one beyond the stored blocks,
  // gives the 10 blocks actually stored. A count of 319 has no whole block, so the length is 0,
  // but one block is read with 1 sample of padding. A count of 961 has 3 whole blocks; 4 are read,
  // and 4 × 320 − 961 = 319 of padding.
  for (const Case& c : {Case{10, 320 * 4, 4, 4, 0}, Case{10, 320 * 50, 10, 10, 0}, Case{10, 0, 10, 10, 0},
                        Case{10, 319, 0, 1, 1}, Case{10, 320 * 3 + 1, 3, 4, 319}}) {
    SCOPED_TRACE(c.fact);
    // The 30 extra bytes do not make up a block, so they are never counted or read.
    WriteFile(TestPath(), GSMWav(Ramp(65 * c.blocks_stored + 30), c.fact));
    audio::FileReaderWAVGSM reader(TestPath());
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_length(), c.length);
    EXPECT_DOUBLE_EQ(reader.get_length_time(), c.length * 0.04);
    // 65 bytes × 8 bits × 25 blocks a second gives 13000.
    EXPECT_EQ(reader.get_bitrate(), 13000u);
    audio::GSMData block;
    reader.get_data(block, std::max(c.length, 1u));
    EXPECT_EQ(block.size(), 65 * c.read);
    EXPECT_EQ(block.padding, c.padding);
    EXPECT_TRUE(reader.is_end());
    EXPECT_EQ(reader.get_data(block, 100).size(), 0u);
  }
}

TEST(WavReaderGSM, ReadPushesWholeBlocksAndStopsAtTheEnd) {
  const std::string data = Ramp(65 * 25);
  WriteFile(TestPath(), GSMWav(data, 320 * 25));
  audio::FileReaderWAVGSM reader(TestPath());
  Sink<audio::GSMData> sink;
  audio::connect<audio::GSMData>(&reader, &sink);
  ASSERT_TRUE(reader.read(23));
  EXPECT_EQ(sink.blocks.size(), 3u);  // 10, 10 and 3 blocks
  EXPECT_TRUE(SameBytes(sink.bytes, data.substr(0, 65 * 23)));
  EXPECT_EQ(reader.get_position(), 23u);
  // One second is 25 blocks, but only 2 remain; both are pushed, and the answer is false.
  EXPECT_FALSE(reader.read_time(1.0));  // 25 blocks wanted, 2 left
  EXPECT_TRUE(SameBytes(sink.bytes, data));
}

TEST(WavReader, AFileNoReaderCanUseIsClosedAtItsEnd) {
  // Every reader refuses each of these: an empty file, one cut short, a GSM file at a rate it
  // refuses, and a PCM file with an unusable rate.
  const std::string files[] = {"", "RIFF", PCMWav(Ramp(10)).substr(0, 43), GSMWav(Ramp(65), 320, 11025),
                               PCMWav(Ramp(10), 1, 16, 0xFFFFFFFFu)};
  for (const std::string& bytes : files) {
    WriteFile(TestPath(), bytes);
    audio::FileReaderWAVPCM pcm(TestPath());
    audio::FileReaderWAVADPCM adpcm(TestPath());
    audio::FileReaderWAVGSM gsm(TestPath());
    audio::FileReader* readers[] = {&pcm, &adpcm, &gsm};
    for (audio::FileReader* reader : readers) {
      EXPECT_FALSE(reader->is_open());
      EXPECT_TRUE(reader->is_end());
      EXPECT_FALSE(reader->read(10));
      reader->seek(5);
      // A seek on a closed reader leaves its position at 0.
      EXPECT_EQ(reader->get_position(), 0u);
    }
    audio::PCMData block;
    EXPECT_EQ(pcm.get_data(block, 100).size(), 0u);
    audio::GSMData gsm_block;
    EXPECT_EQ(gsm.get_data(gsm_block, 100).size(), 0u);
  }
  audio::FileReaderWAVPCM missing(L"%my_documents%/none.wav");
  EXPECT_FALSE(missing.is_open());
}

}  // namespace
