// Seeks and lengths in MP3 files as lame and ffmpeg make them, short and
// long: after a seek the position the reader reports is the place whose
// sound the decoder gives next, found in a decode of the whole file, and
// the length is what a whole decode plays, also where an information frame
// says otherwise (two files joined, a file cut short).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/mp3_reader.h"
#include "media_fixtures.h"

namespace {

using audio::MP3Data;
using audio::PCMData;
using vo_test::MediaFolder;

// Low and mono, so that ten minutes encode in about a second; 576-sample
// frames of MPEG-2.5. At a constant 24 kbit/s a frame is large enough for
// the encoders' information frame.
constexpr std::uint32_t kSeekRate = 8000;

std::string LittleEndian(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Noise whose loudness steps every 1.3 s, so a variable bit rate varies
// and every stretch of the sound is like no other.
std::string SteppedNoiseWav(double seconds) {
  const auto count = static_cast<std::uint32_t>(seconds * kSeekRate);
  std::string wav = "RIFF" + LittleEndian(36 + count * 2, 4) + "WAVEfmt " + LittleEndian(16, 4) + LittleEndian(1, 2) +
                    LittleEndian(1, 2) + LittleEndian(kSeekRate, 4) + LittleEndian(kSeekRate * 2, 4) +
                    LittleEndian(2, 2) + LittleEndian(16, 2) + "data" + LittleEndian(count * 2, 4);
  wav.reserve(wav.size() + count * 2);
  std::uint32_t seed = 2024;
  for (std::uint32_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int spread = (i / (kSeekRate * 13 / 10)) % 2 == 0 ? 24000 : 1200;
    const int v = static_cast<int>(seed >> 16) % spread - spread / 2;
    wav += LittleEndian(static_cast<std::uint32_t>(v), 2);
  }
  return wav;
}

// The samples of every block the decoder pushes; a frame that gives none
// stands as a frame of silence, so that samples and the reader's units
// stay in step.
class Heard : public audio::Consumer<PCMData> {
 public:
  explicit Heard(std::uint32_t frame_samples) : frame_samples_(frame_samples) {}
  void on_data(const PCMData& block) override {
    if (block.size() == 0) {
      samples.insert(samples.end(), frame_samples_, 0);
      return;
    }
    const std::size_t at = samples.size();
    samples.resize(at + block.size() / 2);
    std::memcpy(samples.data() + at, block.buffer.data(), block.size() / 2 * 2);
  }
  std::vector<std::int16_t> samples;

 private:
  std::uint32_t frame_samples_;
};

// A reader and decoder of one file, the decoder's samples collected.
struct Player {
  explicit Player(const std::wstring& path) : reader(path) {
    audio::connect<MP3Data>(&reader, &decoder);
    heard = std::make_unique<Heard>(frame_samples());
    audio::connect<PCMData>(&decoder, heard.get());
  }
  ~Player() {
    audio::connect<PCMData>(&decoder, nullptr);
    audio::connect<MP3Data>(&reader, nullptr);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  std::uint32_t frame_samples() { return reader.get_sample_rate() > 24000 ? 1152 : 576; }
  // Decodes up to `frames` frames (all when 0); answers how many there were.
  std::uint32_t play(std::uint32_t frames) {
    std::uint32_t done = 0;
    for (; frames == 0 || done < frames; ++done) {
      MP3Data block;
      reader.get_data(block, 1);
      if (block.size() == 0) break;
      decoder.on_data(block);
    }
    return done;
  }

  audio::FileReaderMP3 reader;
  audio::DecoderMP3 decoder;
  std::unique_ptr<Heard> heard;
};

// Where `piece` lies in `whole`, sample for sample, starting within
// `around` samples of `near`; -1 when nowhere there.
std::int64_t FindNear(const std::vector<std::int16_t>& whole, const std::vector<std::int16_t>& piece, std::size_t near,
                      std::size_t around) {
  if (piece.empty() || piece.size() > whole.size()) return -1;
  const std::size_t last = std::min(whole.size() - piece.size(), near + around);
  for (std::size_t at = near > around ? near - around : 0; at <= last; ++at) {
    if (whole[at] == piece[0] && std::memcmp(&whole[at], piece.data(), piece.size() * 2) == 0) {
      return static_cast<std::int64_t>(at);
    }
  }
  return -1;
}

std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  return std::uint32_t{static_cast<std::uint8_t>(s[at])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 8 | static_cast<std::uint8_t>(s[at + 3]);
}

// Where the first frame's "Xing" or "Info" tag lies, 0 when it has none.
std::size_t InformationTag(const std::string& file, std::size_t first) {
  for (const char* tag : {"Xing", "Info"}) {
    const std::size_t at = file.find(tag, first);
    if (at != std::string::npos && at < first + 64) return at;
  }
  return 0;
}

// The offset of the first frame: after the ID3v2 tag, when there is one.
std::size_t FirstFrame(const std::string& file) {
  if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return 0;
  return 10 + (std::size_t{static_cast<std::uint8_t>(file[6])} << 21 |
               std::size_t{static_cast<std::uint8_t>(file[7])} << 14 |
               std::size_t{static_cast<std::uint8_t>(file[8])} << 7 | static_cast<std::uint8_t>(file[9]));
}

// The file with its information frame's table of contents taken out: the
// flag cleared, the fields after it moved up and the frame filled with
// zeros to its length. Empty when it has no table.
std::string WithoutContents(std::string file) {
  const std::size_t first = FirstFrame(file);
  audio::MP3FrameInfo info;
  const std::size_t tag = InformationTag(file, first);
  if (first + 4 > file.size() ||
      !audio::parse_frame_header(reinterpret_cast<const std::uint8_t*>(file.data()) + first, info) || tag == 0) {
    return {};
  }
  const std::uint32_t flags = BigEndian32(file, tag + 4);
  if ((flags & 4) == 0) return {};
  file[tag + 7] = static_cast<char>(flags & ~4u);
  const std::size_t contents = tag + 8 + ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0);
  file.erase(contents, 100);
  file.insert(first + info.frame_length - 100, 100, '\0');
  return file;
}

// MP3 files of the stepped noise, each made by its encoder or from another.
struct Mp3Kind {
  const char* name;
  const char* tool;       // nullptr: made from `from`
  const char* arguments;  // from in.wav to <name>.mp3
  const char* from;
  enum Make { kEncoded, kWithoutContents, kJoined, kFirstHalf } make;
};

// lame and ffmpeg write an information frame with a table of contents
// unless told not to (-t, -write_xing 0); ffmpeg writes an ID3v2 tag first.
const Mp3Kind kKinds[] = {
    {"lame_cbr", "lame", "--quiet -b 24 in.wav lame_cbr.mp3", nullptr, Mp3Kind::kEncoded},
    {"lame_vbr", "lame", "--quiet -V4 in.wav lame_vbr.mp3", nullptr, Mp3Kind::kEncoded},
    {"lame_cbr_without_information_frame", "lame", "--quiet -t -b 24 in.wav lame_cbr_without_information_frame.mp3",
     nullptr, Mp3Kind::kEncoded},
    {"lame_vbr_without_information_frame", "lame", "--quiet -t -V4 in.wav lame_vbr_without_information_frame.mp3",
     nullptr, Mp3Kind::kEncoded},
    {"lame_vbr_behind_id3v2", "lame",
     "--quiet -V4 --add-id3v2 --pad-id3v2-size 3000 --tt Noise in.wav lame_vbr_behind_id3v2.mp3", nullptr,
     Mp3Kind::kEncoded},
    {"ffmpeg_cbr", "ffmpeg", "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -b:a 24k ffmpeg_cbr.mp3", nullptr,
     Mp3Kind::kEncoded},
    {"ffmpeg_vbr", "ffmpeg", "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -q:a 4 ffmpeg_vbr.mp3", nullptr,
     Mp3Kind::kEncoded},
    {"ffmpeg_vbr_without_information_frame", "ffmpeg",
     "-nostdin -loglevel error -y -i in.wav -c:a libmp3lame -q:a 4 -write_xing 0 "
     "ffmpeg_vbr_without_information_frame.mp3",
     nullptr, Mp3Kind::kEncoded},
    {"lame_cbr_without_contents", nullptr, nullptr, "lame_cbr", Mp3Kind::kWithoutContents},
    {"lame_vbr_without_contents", nullptr, nullptr, "lame_vbr", Mp3Kind::kWithoutContents},
    {"ffmpeg_vbr_without_contents", nullptr, nullptr, "ffmpeg_vbr", Mp3Kind::kWithoutContents},
    // The information frame of the first counts only its own frames.
    {"lame_cbr_joined_to_lame_vbr", nullptr, nullptr, "lame_cbr", Mp3Kind::kJoined},
    // The information frame counts twice the frames there are.
    {"lame_vbr_first_half", nullptr, nullptr, "lame_vbr", Mp3Kind::kFirstHalf},
};

TEST(FileReaderMP3, EverySeekIsHeardWhereThePositionSaysAndTheLengthIsWhatPlays) {
  for (const char* tool : {"lame", "ffmpeg"}) {
    if (!MediaFolder::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  MediaFolder folder;
  const double shares[] = {0.10, 0.50, 0.78, 0.98};
  // The short file of each kind is joined to the long one.
  for (const double seconds : {7.0, 600.0}) {
    const std::string suffix = seconds < 10 ? "_short" : "";
    folder.Write("in.wav", SteppedNoiseWav(seconds));
    // The encoders run side by side.
    std::vector<std::future<bool>> encoded;
    for (const Mp3Kind& kind : kKinds) {
      if (kind.make != Mp3Kind::kEncoded) continue;
      encoded.push_back(
          std::async(std::launch::async, [&folder, &kind] { return folder.Run(kind.tool, kind.arguments); }));
    }
    std::size_t next = 0;
    for (const Mp3Kind& kind : kKinds) {
      const std::string name = std::string(kind.name) + suffix + ".mp3";
      const std::string source = kind.from == nullptr ? "" : folder.Read(std::string(kind.from) + suffix + ".mp3");
      switch (kind.make) {
        case Mp3Kind::kEncoded: {
          ASSERT_TRUE(encoded[next++].get()) << kind.arguments;
          const std::string made = folder.Read(std::string(kind.name) + ".mp3");
          const bool without = std::string(kind.name).find("without_information_frame") != std::string::npos;
          ASSERT_EQ(InformationTag(made, FirstFrame(made)) == 0, without) << name << ": the information frame";
          folder.Write(name, made);
          break;
        }
        case Mp3Kind::kWithoutContents:
          folder.Write(name, WithoutContents(source));
          ASSERT_FALSE(folder.Read(name).empty()) << name;
          break;
        case Mp3Kind::kJoined:
          folder.Write(name, source + folder.Read("lame_vbr_short.mp3"));
          break;
        case Mp3Kind::kFirstHalf:
          folder.Write(name, source.substr(0, source.size() / 2));
          break;
      }
    }
  }

  for (const double seconds : {7.0, 600.0}) {
    const std::string suffix = seconds < 10 ? "_short" : "";
    for (const Mp3Kind& kind : kKinds) {
      const std::string name = std::string(kind.name) + suffix + ".mp3";
      SCOPED_TRACE(name);
      const std::wstring path = MediaFolder::DevicePath(name);
      Player whole(path);
      ASSERT_TRUE(whole.reader.is_open());
      const std::uint32_t frame = whole.frame_samples();
      const std::uint32_t length = whole.reader.get_length();
      whole.play(0);
      const std::vector<std::int16_t>& all = whole.heard->samples;
      ASSERT_GT(all.size(), seconds * kSeekRate / 2 - frame);
      EXPECT_NEAR(length, all.size(), frame) << "the length is what plays";
      EXPECT_EQ(whole.reader.get_position(), length) << "at the end";

      // Each share sought in a reader of its own (which has counted no
      // frame but those the seek needs), then in one reader from the end
      // back to the start.
      Player again(path);
      const auto expect_heard_where_shown = [&](Player& player, double share) {
        SCOPED_TRACE(share);
        const auto asked = static_cast<std::uint32_t>(length * share);
        player.reader.seek(asked);
        const std::uint32_t place = player.reader.get_position();
        EXPECT_NEAR(place, asked, frame) << "the seek lands where it was asked";
        player.heard->samples.clear();
        player.play(3);
        const std::int64_t found = FindNear(all, player.heard->samples, place, 60 * kSeekRate);
        ASSERT_GE(found, 0) << "what follows the seek is nowhere within a minute of the place";
        EXPECT_NEAR(static_cast<double>(found), place, frame) << "the sound heard after the seek";
        if (share < 0.9) return;
        // Near the end: the position reaches the length as the sound ends.
        player.play(0);
        EXPECT_EQ(player.reader.get_position(), length);
        EXPECT_NEAR(static_cast<double>(place) + static_cast<double>(player.heard->samples.size()), all.size(), frame)
            << "the sound from the place on";
      };
      for (const double share : shares) {
        Player fresh(path);
        expect_heard_where_shown(fresh, share);
      }
      for (int i = 3; i >= 0; --i) expect_heard_where_shown(again, shares[i]);
    }
  }
}

}  // namespace
