// The test seam as tests outside the platform use it: only ce/ headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "ce/mmsystem.h"
#include "ce/testing.h"
#include "ce/wingdi.h"
#include "scoped_setting.h"
#include "screen_config.h"
#include "temp_folder.h"

namespace {

// Three cases: an odd byte count, a stereo 16-bit body and an empty body. Each must come back with
// the same format and length behind the 44-byte header.
TEST(TestingSeam, WavFilesRoundTripAndBrokenOnesAreRefused) {
  struct Case {
    ce::testing::PcmFormat format;
    std::size_t bytes;
  };
  for (const Case& c : {Case{{1, 8000, 8}, 7}, Case{{2, 44100, 16}, 400}, Case{{1, 22050, 16}, 0}}) {
    const std::vector<std::uint8_t> samples(c.bytes, 0x5A);
    const std::vector<std::uint8_t> file = ce::testing::MakeWav(c.format, samples);
    ASSERT_EQ(file.size(), 44 + c.bytes);
    const auto wav = ce::testing::ParseWav(file.data(), file.size());
    ASSERT_TRUE(wav) << c.bytes;
    EXPECT_EQ(wav->format, c.format);
    EXPECT_EQ(wav->dataOffset, 44u);
    // A data size of 0 reads as "to the end of the file", which is empty here.
    EXPECT_EQ(wav->dataSize, c.bytes);
  }
  // Ten silent 8-bit samples make a 54-byte file; only its first 20 bytes are offered, which stops
  // before the 44-byte header ends.
  const std::vector<std::uint8_t> file = ce::testing::MakeWav({1, 8000, 8}, std::vector<std::uint8_t>(10));
  EXPECT_FALSE(ce::testing::ParseWav(nullptr, 0));
  EXPECT_FALSE(ce::testing::ParseWav(file.data(), 20)) << "cut inside the format chunk";
  // The header is written with three channels and no data, and exactly its 44 bytes are offered;
  // ParseWav must still refuse it.
  EXPECT_FALSE(ce::testing::ParseWav(ce::testing::MakeWav({3, 8000, 8}, {}).data(), 44)) << "three channels";
}

TEST(TestingSeam, ScreenMemoryShowsAsPixelsAndOutsideIsSafe) {
  // The screen is set to 240 by 320 at 16 bits per pixel with a rotation of 90 for this test.
  ce::test::ScreenConfig config{{"DEVICE_SCREEN_WIDTH", "240"},
                                {"DEVICE_SCREEN_HEIGHT", "320"},
                                {"DEVICE_SCREEN_BPP", "16"},
                                {"DEVICE_SCREEN_ROTATION", "90"}};
  // In the 16-bit 5-6-5 layout 0xF800 is full red and 0x001F full blue, which the reads below
  // expect.
  ce::testing::PokeScreenMemory(0, 0, 0xF800);
  // The far corner checks that the last valid pixel is reachable with the rotation applied.
  ce::testing::PokeScreenMemory(239, 319, 0x001F);
  EXPECT_EQ(ce::testing::ScreenPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(ce::testing::ScreenPixel(239, 319), RGB(0, 0, 255));
  // Each point lies one step past an edge: the poke must be ignored and the read must give
  // CLR_INVALID.
  for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{240, 0}, std::pair{0, 320}, std::pair{0, -1}}) {
    ce::testing::PokeScreenMemory(x, y, 0xFFFF);
    EXPECT_EQ(ce::testing::ScreenPixel(x, y), CLR_INVALID);
  }
  // After the 0xFFFF pokes next to the origin, the pixel beside it must still be black.
  EXPECT_EQ(ce::testing::ScreenPixel(1, 0), RGB(0, 0, 0)) << "nothing spilled into the next pixel";
}

TEST(TestingSeam, PlayedAudioCarriesFormatTimeAndBytes) {
  // The virtual clock starts at tick 0, so start times in the played buffers are exact
  // milliseconds.
  ce::testing::UseVirtualClock(0, ce::testing::kStart2010);
  ce::testing::KeepPlayedAudio();
  // Empties anything kept before this test so that only this buffer is counted.
  ce::testing::TakePlayedAudio();
  // PCM, two channels, 22050 Hz, 88200 bytes per second, 4-byte frames, 16 bits.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 2205 frames of 4 bytes are 8820 bytes, or 100 ms at 22050 Hz.
  std::vector<char> data(2205 * 4, 0x11);
  WAVEHDR header{};
  header.lpData = data.data();
  header.dwBufferLength = static_cast<DWORD>(data.size());
  ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  ce::testing::AdvanceClock(50);
  // The clock reads 50 here, and the expected startMs of 50 shows that the start time is taken at
  // waveOutWrite, not at open or prepare.
  ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
  // 200 ms is twice the buffer's 100 ms length, so it has finished playing.
  ce::testing::AdvanceClock(200);
  const auto played = ce::testing::TakePlayedAudio();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].startMs, 50u);
  EXPECT_EQ(played[0].format, (ce::testing::PcmFormat{2, 22050, 16}));
  EXPECT_EQ(played[0].bytes, std::vector<std::uint8_t>(data.size(), 0x11));
  EXPECT_TRUE(ce::testing::TakePlayedAudio().empty()) << "taken once";
  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);
  ce::testing::UseRealClock();
}

// The speaker keeps no copy of what it plays until a test asks for one (a
// program that plays for hours would hold all of it), and drops what it
// kept when told to stop; its file gets everything either way.
TEST(TestingSeam, PlayedAudioIsKeptOnlyWhileATestAsks) {
  ce::testing::UseVirtualClock(0, ce::testing::kStart2010);
  ce::test::TempFolder folder("speaker");
  const std::string file = (folder.path() / "heard.wav").string();
  // The speaker writes to a WAV file in a temporary folder for the length of this test.
  ce::test::ScopedSetting speaker("DEVICE_SPEAKER", file);
  // Mono, 8000 Hz, 16 bits: 16000 bytes per second, so each 1600-byte buffer lasts 100 ms.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> data(1600);
  // Each call fills the buffer with one byte value, plays it, waits twice its length and
  // unprepares the header.
  const auto play = [&](char value) {
    std::fill(data.begin(), data.end(), value);
    WAVEHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    ce::testing::AdvanceClock(200);
    waveOutUnprepareHeader(out, &header, sizeof header);
  };
  play(0x11);
  // 0x11 played before any request to keep audio, so nothing is kept.
  EXPECT_TRUE(ce::testing::TakePlayedAudio().empty()) << "kept though no test asked";
  ce::testing::KeepPlayedAudio();
  play(0x22);
  const auto played = ce::testing::TakePlayedAudio();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].bytes, std::vector<std::uint8_t>(data.size(), 0x22));
  play(0x33);
  // 0x33 was kept; turning keeping off must drop it before it is taken.
  ce::testing::KeepPlayedAudio(false);
  EXPECT_TRUE(ce::testing::TakePlayedAudio().empty()) << "what was kept is dropped";
  play(0x44);
  EXPECT_TRUE(ce::testing::TakePlayedAudio().empty());
  waveOutClose(out);
  ce::testing::UseRealClock();

  // The file is read only after waveOutClose.
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> heard{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto wav = ce::testing::ParseWav(heard.data(), heard.size());
  ASSERT_TRUE(wav);
  // All four buffers reach the file whether kept or not: 4 × 1600 = 6400 bytes.
  ASSERT_EQ(wav->dataSize, 4 * data.size());
  // The first byte of each buffer is its fill value 0x11, 0x22, 0x33, 0x44, which is 0x11 × (i +
  // 1).
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(heard[wav->dataOffset + i * data.size()], 0x11 * (i + 1)) << i;
}

}  // namespace
