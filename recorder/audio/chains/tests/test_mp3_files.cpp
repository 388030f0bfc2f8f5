// MP3 files as other encoders make them (lame and ffmpeg; constant, variable
// and average bit rate; with an information frame and without one), behind
// and before tags of every size, played through the play session: the
// length is that of the frames ffprobe finds, the clock and the bar stand
// where the sound heard stands, and a seek to the middle is heard from the
// middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sessions.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "heard_sound.h"
#include "media_fixtures.h"
#include "speaker_time.h"

namespace {

using vo_test::MediaFolder;

constexpr int kSeconds = 8;
constexpr std::uint32_t kRate = 44100;
using ce::testing::kStart2010;

struct Mp3File {
  const char* name;
  const char* tool;
  // The encoder's command line after the tool, from in.wav to enc.mp3.
  const char* arguments;
  std::uint32_t channels;
  // Bytes of an ID3v2 tag (a picture) before the encoder's file, 0 for none.
  std::size_t front_tag;
  // Tags after it: ID3v1, APEv2 (with a header), in that order or the other.
  bool id3v1;
  bool ape;
  bool ape_last;
};

// Shown by its name in the test's messages and listing.
void PrintTo(const Mp3File& file, std::ostream* out) { *out << file.name; }

// Bytes that look like anything, frame headers among them.
std::string Scramble(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string LittleEndian32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// An ID3v2.3 tag of `size` bytes in all: one picture frame.
std::string Id3v2Picture(std::size_t size) {
  const std::string head = std::string("\0image/png\0\x03\0", 13);
  const std::size_t picture = size - 10 - 10 - head.size();
  const std::string frame = "APIC" + BigEndian32(static_cast<std::uint32_t>(head.size() + picture)) +
                            std::string(2, '\0') + head + Scramble(picture, static_cast<std::uint32_t>(size));
  const auto body = static_cast<std::uint32_t>(frame.size());
  std::string tag = std::string("ID3\x03\0\0", 6);
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
  return tag + frame;
}

std::string Id3v1() {
  std::string tag = "TAG" + std::string(125, '\0');
  return tag.replace(3, 5, "Heard");
}

// An APEv2 tag with a header: one title item.
std::string Ape() {
  const std::string item = LittleEndian32(5) + LittleEndian32(0) + std::string("Title\0Heard", 11);
  const auto block = [&](std::uint32_t flags) {
    return "APETAGEX" + LittleEndian32(2000) + LittleEndian32(static_cast<std::uint32_t>(item.size() + 32)) +
           LittleEndian32(1) + LittleEndian32(flags) + std::string(8, '\0');
  };
  return block(0xA0000000u) + item + block(0x80000000u);
}

// The stepped tone, loud noise over its first half: a variable bit rate
// spends more bytes on that half, so a seek in proportion to the bytes
// lands short of its place.
std::vector<std::uint8_t> InputSamples(std::uint32_t channels) {
  const std::string tone = heard_sound::SteppedTone(kRate, kSeconds);
  std::vector<std::uint8_t> samples;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i + 1 < tone.size(); i += 2) {
    int v = static_cast<std::int16_t>(static_cast<std::uint8_t>(tone[i]) | static_cast<std::uint8_t>(tone[i + 1]) << 8);
    if (i / 2 < kRate * kSeconds / 2) {
      seed = seed * 1664525u + 1013904223u;
      v = std::clamp(v + static_cast<int>(seed >> 20) - 2048, -32768, 32767);
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
      samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
      samples.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return samples;
}

// The seconds of sound ffprobe finds in a file: its frames' durations.
double ProbedSeconds(const MediaFolder& folder, const std::string& name) {
  const std::string command = "cd '" + folder.HostPath("") + "' && ffprobe -v error -select_streams a:0 " +
                              "-show_entries packet=duration_time " + name + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0.0;
  double total = 0.0, duration = 0.0;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    if (std::sscanf(line, "duration_time=%lf", &duration) == 1) total += duration;
  }
  ::pclose(pipe);
  return total;
}

class Mp3Files : public ::testing::TestWithParam<Mp3File> {
 protected:
  void SetUp() override {
    for (const char* tool : {"lame", "ffmpeg", "ffprobe"}) {
      if (!MediaFolder::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ce::testing::UseVirtualClock(0, kStart2010);
    ce::testing::KeepPlayedAudio();
  }
  void TearDown() override { ce::testing::UseRealClock(); }
};

TEST_P(Mp3Files, ShowWhatIsHeardAndSeekToIt) {
  const Mp3File& f = GetParam();
  MediaFolder folder;
  const std::vector<std::uint8_t> input = InputSamples(f.channels);
  const std::vector<std::uint8_t> wav = ce::testing::MakeWav({f.channels, kRate, 16}, input);
  folder.Write("in.wav", std::string(wav.begin(), wav.end()));
  ASSERT_TRUE(folder.Run(f.tool, f.arguments)) << f.tool << " " << f.arguments;
  std::string file = folder.Read("enc.mp3");
  ASSERT_FALSE(file.empty());
  if (f.front_tag > 0) file = Id3v2Picture(f.front_tag) + file;
  if (f.ape && !f.ape_last) file += Ape();
  if (f.id3v1) file += Id3v1();
  if (f.ape && f.ape_last) file += Ape();
  folder.Write("heard.mp3", file);
  const double probed = ProbedSeconds(folder, "heard.mp3");
  ASSERT_GT(probed, kSeconds - 0.1);

  audio::PlaySession session;
  ASSERT_TRUE(session.start(audio::create_play_chain(MediaFolder::DevicePath("heard.mp3"))));
  const double length = session.length_time();
  EXPECT_NEAR(length, probed, probed * 0.01);

  // The clock and the bar after 1 s and 5 s, and once all is played.
  std::vector<ce::testing::PlayedBuffer> played;
  const auto expect_shown_as_heard = [&](const char* when) {
    for (auto& buffer : ce::testing::TakePlayedAudio()) played.push_back(std::move(buffer));
    const double heard = ce::test::SpeakerSeconds(played, GetTickCount());
    EXPECT_NEAR(session.position_time(), heard, 0.1) << when;
    EXPECT_NEAR(static_cast<double>(session.position()) / session.length() * length, heard, 0.1) << when;
  };
  const std::uint64_t start = GetTickCount();
  ce::testing::AdvanceClock(start + 1000 - GetTickCount());
  expect_shown_as_heard("at 1 s");
  ce::testing::AdvanceClock(start + 5000 - GetTickCount());
  expect_shown_as_heard("at 5 s");
  for (int i = 0; i < 100 && !session.is_played_out(); ++i) ce::testing::AdvanceClock(100);
  ASSERT_TRUE(session.is_played_out());
  expect_shown_as_heard("at the end");
  EXPECT_NEAR(ce::test::SpeakerSeconds(played, GetTickCount()), length, 0.1) << "all of it is heard";

  // A seek to the middle, half a second into the playback: the clock shows
  // the middle, and the middle's pitches are heard.
  ASSERT_TRUE(session.start(audio::create_play_chain(MediaFolder::DevicePath("heard.mp3"))));
  ce::testing::AdvanceClock(500);
  ce::testing::TakePlayedAudio();
  session.seek(session.length() / 2);
  const double place = session.position_time();
  EXPECT_NEAR(place, length / 2, 0.05);
  ce::testing::AdvanceClock(1000);
  const std::uint32_t rate = session.chain()->get_reader()->get_sample_rate();
  heard_sound::ExpectPitchesFrom(heard_sound::HeardSamples(), place, 0.2, 0.9, rate, kSeconds);
  session.stop();
}

// lame leaves the information frame out with -t; ffmpeg with -write_xing 0.
const Mp3File kFiles[] = {
    {"lame_cbr", "lame", "--quiet -b 128 in.wav enc.mp3", 1, 0, false, false, false},
    {"lame_cbr_without_information_frame", "lame", "--quiet -t -b 96 in.wav enc.mp3", 1, 30000, true, false, false},
    {"lame_vbr", "lame", "--quiet -V2 in.wav enc.mp3", 1, 2000000, false, false, false},
    {"lame_vbr_without_information_frame", "lame", "--quiet -t -V2 in.wav enc.mp3", 1, 30000, false, true, false},
    {"lame_abr", "lame", "--quiet --abr 96 in.wav enc.mp3", 1, 0, true, true, false},
    {"lame_abr_without_information_frame", "lame", "--quiet -t --abr 96 in.wav enc.mp3", 1, 2000000, false, false,
     false},
    {"lame_vbr_22050_hz_without_information_frame", "lame", "--quiet -t -V5 --resample 22.05 in.wav enc.mp3", 1, 30000,
     true, false, false},
    // ffmpeg writes an ID3v2 tag of its own: two follow each other.
    {"ffmpeg_cbr_stereo", "ffmpeg", "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -b:a 128k enc.mp3", 2,
     2000000, true, false, false},
    {"ffmpeg_vbr_without_information_frame", "ffmpeg",
     "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -q:a 2 -write_xing 0 enc.mp3", 1, 30000, false, true,
     false},
    {"ffmpeg_abr", "ffmpeg", "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -abr 1 -b:a 96k enc.mp3", 1, 0,
     true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Encoders, Mp3Files, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<Mp3File>& info) { return std::string(info.param.name); });

}  // namespace
