// MP3 files this system makes, read back by its own MP3 reader; and what a
// recording cut off at any moment (the process killed) leaves in its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/chains.h"
#include "audio/mp3_encoder.h"
#include "audio/mp3_reader.h"
#include "audio/sessions.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "scoped_setting.h"
#include "stage_test_support.h"
#include "temp_device.h"
#include "wav_test_files.h"

namespace {

using stage_test::kStart2010;

// The whole frames from the start of an MP3 image, as the mend keeps them,
// and the first one's rate and samples per frame.
struct Walk {
  std::size_t frames = 0;
  std::uint32_t rate = 0;
  std::uint32_t samples = 0;
};

Walk WalkFrames(const std::string& bytes) {
  Walk walk;
  std::size_t at = 0;
  audio::MP3FrameInfo info;
  while (at + 4 <= bytes.size() &&
         audio::parse_frame_header(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, info) &&
         at + info.frame_length <= bytes.size()) {
    if (walk.frames++ == 0) {
      walk.rate = info.sample_rate;
      walk.samples = info.samples;
    }
    at += info.frame_length;
  }
  return walk;
}

std::size_t ReaderFrames(const std::wstring& path) {
  audio::FileReaderMP3 reader(path);
  if (!reader.is_open()) return 0;
  std::size_t frames = 0;
  for (;;) {
    audio::MP3Data block;
    reader.get_data(block, 1);
    if (block.size() == 0) return frames;
    ++frames;
  }
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  os::File file(path, 1);
  file.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Every stream the encoder makes, however short, is taken for MP3 by the
// reader and gives every frame: the reader's stricter look at what starts a
// stream must not refuse our own recordings.
TEST(OwnMp3Files, EveryRateBitrateAndLengthOpensInTheReader) {
  const ce::test::TempDevice device;
  const std::wstring path = L"\\made.mp3";
  const std::int32_t kbps[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};
  int streams = 0;
  for (std::int32_t rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    for (std::int32_t channels = 1; channels <= 2; ++channels) {
      for (std::int32_t bitrate : kbps) {
        for (std::int32_t count : {1, 300, rate / 2}) {
          audio::MP3EncoderParams* encoder = audio::mp3_encoder_create(rate, channels, bitrate);
          if (encoder == nullptr) continue;
          SCOPED_TRACE(testing::Message()
                       << rate << " Hz " << channels << " ch " << bitrate << " kbit/s, " << count << " samples");
          const std::vector<std::int16_t> left = stage_test::speech_like(static_cast<std::size_t>(count), rate);
          std::vector<std::uint8_t> out(static_cast<std::size_t>(count) * 4 + 4 * audio::kMP3FlushBytes);
          std::int32_t size = 0;
          if (count > 0) size = audio::mp3_encoder_encode(encoder, left.data(), left.data(), count, out.data(), 0);
          ASSERT_GE(size, 0);
          const std::int32_t tail =
              audio::mp3_encoder_flush(encoder, out.data() + size, static_cast<std::int32_t>(out.size()) - size);
          audio::mp3_encoder_release(encoder);
          ASSERT_GE(tail, 0);
          const std::string bytes(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(size + tail));
          WriteBytes(path, bytes);
          const Walk walk = WalkFrames(bytes);
          // (A resampled stream of a few samples comes out empty: there
          // is nothing to open then.)
          if (walk.frames == 0 && bytes.empty() && count < rate / 2) continue;
          ASSERT_GT(walk.frames, 0u) << bytes.size() << " bytes";
          EXPECT_EQ(ReaderFrames(path), walk.frames);
          ++streams;
        }
      }
    }
  }
  EXPECT_GT(streams, 400);
}

// The seconds of sound in what the file holds at a moment: its whole MP3
// frames less the encoder's lead-in, or its whole PCM sample frames.
double SecondsHeld(const std::string& bytes, bool mp3, std::uint32_t rate, std::uint32_t channels) {
  if (!mp3) return bytes.size() < 44 ? 0.0 : static_cast<double>((bytes.size() - 44) / (2 * channels)) / rate;
  const Walk walk = WalkFrames(bytes);
  if (walk.frames == 0) return 0.0;
  const double samples = static_cast<double>(walk.frames) * walk.samples - audio::kMP3EncoderDelay;
  return std::max(samples, 0.0) / walk.rate;
}

// A recording killed at any moment keeps what its file holds then: every
// write reaches the system at once, which keeps it when the process dies,
// and the mend keeps the whole frames or sample frames. However long the
// recording had gone, at most a second of it is missing, within its first
// second too.
TEST(RecordingCutOff, LosesAtMostASecondAtAnyMoment) {
  const ce::test::TempDevice device;
  ce::testing::UseVirtualClock(0, kStart2010);
  struct Case {
    const wchar_t* format;
    std::uint32_t rate, channels, bitrate;
  };
  const Case cases[] = {
      // The recorder's formats: MP3 low, middle and high, WAV low.
      {audio::format_name_mp3.c_str(), 22050, 1, 32000},
      {audio::format_name_mp3.c_str(), 44100, 1, 64000},
      {audio::format_name_mp3.c_str(), 44100, 1, 96000},
      {audio::format_name_pcm.c_str(), 8000, 1, 0},
  };
  for (const Case& c : cases) {
    const bool mp3 = c.format == audio::format_name_mp3;
    SCOPED_TRACE(testing::Message() << (mp3 ? "MP3 " : "PCM ") << c.rate << " Hz " << c.channels << " ch");
    const std::vector<std::int16_t> mono = stage_test::speech_like(c.rate * 6, c.rate, 3000);
    std::vector<std::int16_t> samples;
    for (std::int16_t s : mono) samples.insert(samples.end(), c.channels, s);
    ce::test::ScopedSetting mic("DEVICE_MIC",
                                stage_test::write_mic_file(stage_test::to_bytes(samples), c.channels, 16, c.rate));
    const std::wstring path = mp3 ? L"\\cut.mp3" : L"\\cut.wav";
    audio::RecordSession session;
    ASSERT_TRUE(session.start(audio::create_record_chain(path, c.format, c.bitrate, false), c.channels, c.rate));
    std::uint64_t at = 0;
    double worst = 0.0;
    for (std::uint64_t kill : {300, 700, 950, 1200, 1450, 1700, 1950, 2200, 2450, 2700, 2950, 3200, 3450, 3700, 4000}) {
      ce::testing::AdvanceClock(kill - at);
      at = kill;
      const std::string held = device.ReadHostFile(mp3 ? "cut.mp3" : "cut.wav");
      const double lost = kill / 1000.0 - SecondsHeld(held, mp3, c.rate, c.channels);
      EXPECT_LE(lost, 1.0) << "killed at " << kill << " ms";
      // Once a capture buffer (5,000 sample frames) and the encoder's
      // lead-in have passed, something whole is kept.
      if (kill >= 950) {
        EXPECT_TRUE(mp3 ? WalkFrames(held).frames > 0 : held.size() > 44) << "killed at " << kill << " ms";
      }
      worst = std::max(worst, lost);
    }
    std::printf("  %s %u Hz: at most %.3f s lost\n", mp3 ? "MP3" : "PCM", c.rate, worst);
    session.stop();
  }
  ce::testing::UseRealClock();
}

}  // namespace
