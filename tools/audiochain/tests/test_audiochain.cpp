// Runs the audiochain harness on short generated signals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "ce/testing.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs audiochain; with `file_limit_kb` its writes fail past that size, as
// on a full disk (the shell's file size limit, with the signal for it
// ignored so the write fails instead).
Outcome run(const std::string& arguments, int file_limit_kb = 0) {
  Outcome r;
  std::string command = std::string(AUDIOCHAIN_BINARY) + " " + arguments + " 2>&1";
  if (file_limit_kb > 0) {
    command = "sh -c \"trap '' XFSZ; ulimit -f " + std::to_string(file_limit_kb * 2) + "; exec " + command + "\"";
  }
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) r.out += chunk.data();
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class AudioChain : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "audiochain_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A 16-bit WAV of a 440 Hz tone at a quarter of full scale.
  std::string write_tone(const std::string& name, unsigned rate, unsigned channels, double seconds) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::uint8_t> samples;
    for (std::size_t f = 0; f < frames; ++f) {
      const auto v = static_cast<std::int16_t>(
          std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(f) / rate)));
      for (unsigned c = 0; c < channels; ++c) {
        samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
        samples.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      }
    }
    const std::vector<std::uint8_t> image = ce::testing::MakeWav(ce::testing::PcmFormat{channels, rate, 16}, samples);
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return path;
  }
  std::vector<std::uint8_t> read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The names in the folder, so a test sees that nothing was left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  fs::path dir_;
};

// Every input frame is recorded (a little silence may follow), and what is
// played back is what was recorded.
TEST_F(AudioChain, RecordsPcmThenPlaysItBack) {
  struct Case {
    unsigned rate, channels, boost;
  };
  for (const Case& c : {Case{8000, 1, 1}, Case{22050, 2, 4}, Case{44100, 1, 8}}) {
    const std::string in = write_tone("in.wav", c.rate, c.channels, 1.5);
    const Outcome rec =
        run("record --format pcm --rate " + std::to_string(c.rate) + " --channels " + std::to_string(c.channels) +
            " --boost " + std::to_string(c.boost) + " --replace --in " + in + " --out " + path("rec.wav"));
    ASSERT_EQ(rec.status, 0) << rec.out;
    unsigned long long samples = 0, written = 0;
    double peak = 0;
    ASSERT_EQ(std::sscanf(rec.out.c_str(), "samples in: %llu, bytes written: %llu, peak level: %lf", &samples, &written,
                          &peak),
              3)
        << rec.out;
    const std::size_t frames = c.rate * 3 / 2;
    EXPECT_GE(samples, frames) << rec.out;
    EXPECT_LE(samples, frames + c.rate / 250) << rec.out;
    EXPECT_EQ(written, 44 + samples * 2 * c.channels) << "the file: header and samples";
    EXPECT_GT(peak, 0.2);
    const auto recorded = read("rec.wav");
    const auto wav = ce::testing::ParseWav(recorded.data(), recorded.size());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataSize, samples * 2 * c.channels);
    EXPECT_EQ(recorded.size(), written);
    EXPECT_EQ(wav->format, (ce::testing::PcmFormat{c.channels, c.rate, 16}));
    if (c.boost == 1) {
      const auto input = read("in.wav");
      EXPECT_TRUE(std::equal(input.begin() + 44, input.end(), recorded.begin() + 44)) << "recorded as heard";
    }

    const Outcome played = run("play " + path("rec.wav") + " --out " + path("heard.wav"));
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("format: PCM, " + std::to_string(c.rate) + " Hz"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("duration: 1.5"), std::string::npos) << played.out;
    const auto heard = read("heard.wav");
    const auto heard_wav = ce::testing::ParseWav(heard.data(), heard.size());
    ASSERT_TRUE(heard_wav);
    EXPECT_EQ(heard_wav->dataSize, wav->dataSize);
    EXPECT_TRUE(std::equal(heard.begin() + 44, heard.end(), recorded.begin() + 44)) << "heard as recorded";
  }
}

// The coded formats record and play back in their own format.
TEST_F(AudioChain, CodedFormatsRecordAndPlayBack) {
  const std::string in = write_tone("in.wav", 8000, 1, 1.0);
  for (const char* format : {"adpcm", "gsm", "mp3"}) {
    const std::string name = std::string("rec_") + format;
    const Outcome rec =
        run(std::string("record --format ") + format + " --rate 8000 --channels 1 --in " + in + " --out " + path(name));
    ASSERT_EQ(rec.status, 0) << format << ": " << rec.out;
    unsigned long long samples = 0, written = 0;
    ASSERT_EQ(std::sscanf(rec.out.c_str(), "samples in: %llu, bytes written: %llu", &samples, &written), 2)
        << format << ": " << rec.out;
    EXPECT_GE(samples, 8000u) << format;
    EXPECT_LE(samples, 8032u) << format;
    EXPECT_EQ(written, read(name).size()) << format;
    const Outcome played = run("play " + path(name) + " --out " + path("heard.wav"));
    EXPECT_EQ(played.status, 0) << played.out;
  }
}

TEST_F(AudioChain, EncodesAWavFileToMp3) {
  const std::string in = write_tone("in.wav", 44100, 1, 1.0);
  const Outcome r = run("encode-mp3 --bitrate 64 " + in + " " + path("out.mp3"));
  ASSERT_EQ(r.status, 0) << r.out;
  unsigned long long written = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "bytes written: %llu", &written), 1) << r.out;
  EXPECT_EQ(written, read("out.mp3").size());
  // About one second at 64 kbit/s, with the encoder's delay and last frame.
  EXPECT_GT(written, 7000u);
  EXPECT_LT(written, 10000u);
  const Outcome played = run("play " + path("out.mp3") + " --out " + path("heard.wav"));
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_NE(played.out.find("mp3"), std::string::npos) << played.out;
}

TEST_F(AudioChain, BadArgumentsAndInputsAreRefused) {
  const std::string in = write_tone("in.wav", 8000, 1, 0.2);
  struct Case {
    std::string arguments;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"dance", 2},
      {"record --format ogg --rate 8000 --channels 1 --in " + in + " --out " + path("o.wav"), 2},
      {"record --format pcm --rate 8000 --channels 3 --in " + in + " --out " + path("o.wav"), 2},
      {"record --format pcm --rate fast --channels 1 --in " + in + " --out " + path("o.wav"), 2},
      {"record --format pcm --channels 1 --in " + in + " --out " + path("o.wav"), 2},
      {"record --format pcm --rate 8000 --channels 1 --in " + in, 2},
      {"play " + in, 2},
      {"record --format pcm --rate 8000 --channels 1 --in " + path("missing.wav") + " --out " + path("o.wav"), 1},
      {"record --format pcm --rate 8000 --channels 1 --in " + path("o") + " --out " + path("o.wav"), 1},
      {"record --format pcm --rate 8000 --channels 1 --in " + in + " --out " + path("no/such/o.wav"), 1},
      {"play " + path("missing.wav") + " --out " + path("h.wav"), 1},
      {"encode-mp3 " + in + " " + path("o.mp3"), 2},
      {"encode-mp3 --bitrate 1000 " + in + " " + path("o.mp3"), 2},
      {"encode-mp3 --bitrate 64 " + path("o") + " " + path("o.mp3"), 1},
      {"encode-mp3 --bitrate 64 " + path("missing.wav") + " " + path("o.mp3"), 1},
  };
  std::ofstream(path("o")) << "not a sound";
  for (const Case& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
    EXPECT_NE(r.out.find("audiochain: "), std::string::npos) << c.arguments;
  }
}

// Commands that can write nothing fail and say why, leaving no file.
TEST_F(AudioChain, NothingWrittenIsAFailureThatSaysWhy) {
  write_tone("t12.wav", 12000, 1, 0.5);
  write_tone("t16.wav", 16000, 1, 0.5);
  write_tone("t32.wav", 32000, 1, 0.5);
  // MP3 files at rates the decoder plays nothing of.
  for (const auto& [wav, kbps] : {std::pair{"t12", 32}, std::pair{"t16", 32}, std::pair{"t32", 64}}) {
    const Outcome made = run("encode-mp3 --bitrate " + std::to_string(kbps) + " " + path(std::string(wav) + ".wav") +
                             " " + path(std::string(wav) + ".mp3"));
    ASSERT_EQ(made.status, 0) << made.out;
  }
  const std::string in = write_tone("in.wav", 8000, 1, 0.2);
  // A WAV header claiming an impossible rate or channel count.
  std::vector<std::uint8_t> wav = read("in.wav");
  for (int i = 24; i < 28; ++i) wav[i] = 0xFF;
  write("huge_rate.wav", wav);
  wav = read("in.wav");
  wav[22] = 255;  // channels, with the block align to match
  wav[32] = 510 & 0xFF;
  wav[33] = 510 >> 8;
  write("many_channels.wav", wav);
  // A damaged Ogg header over bytes the MP3 reader takes for frames (a
  // run of frames whose contents decode to nothing); and over bytes that
  // only look like frame headers, one after another, which no reader takes.
  std::vector<std::uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2};
  ogg.resize(26);
  for (const char c : std::string("\x01\x1e\x01vorbis")) ogg.push_back(static_cast<std::uint8_t>(c));
  std::vector<std::uint8_t> headers = ogg;
  for (int i = 0; i < 300; ++i) headers.insert(headers.end(), {0xFF, 0xFB, 0x90, 0x64});
  write("headers.ogg", headers);
  for (int i = 0; i < 10; ++i) {
    ogg.insert(ogg.end(), {0xFF, 0xFB, 0x90, 0x64});
    ogg.resize(ogg.size() + 413, 0xFF);
  }
  write("damaged.ogg", ogg);
  write("empty.mp3", {});
  write("text.wav", {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'});
  // MPEG-1 Layer II of one channel at 224 kbit/s, which that layer does not
  // allow and the decoder does not play.
  std::vector<std::uint8_t> layer2;
  for (int i = 0; i < 10; ++i) {
    layer2.insert(layer2.end(), {0xFF, 0xFD, 0xB0, 0xC0});
    layer2.resize(layer2.size() + 727, 0x55);
  }
  write("layer2.mp3", layer2);

  struct Case {
    std::string arguments, says;
  };
  const Case cases[] = {
      {"play " + path("t12.mp3") + " --out " + path("heard.wav"), "is MP3 at 12000 Hz"},
      {"play " + path("t16.mp3") + " --out " + path("heard.wav"), "is MP3 at 16000 Hz"},
      {"play " + path("t32.mp3") + " --out " + path("heard.wav"), "is MP3 at 32000 Hz"},
      {"play " + path("damaged.ogg") + " --out " + path("heard.wav"), "nothing could be played"},
      {"play " + path("headers.ogg") + " --out " + path("heard.wav"), "is not a recording this system plays"},
      // Headers no device plays are refused by the reader as damaged ones.
      {"play " + path("huge_rate.wav") + " --out " + path("heard.wav"), "is not a recording"},
      {"play " + path("many_channels.wav") + " --out " + path("heard.wav"), "is not a recording"},
      {"play " + path("empty.mp3") + " --out " + path("heard.wav"), "empty.mp3 is empty"},
      {"play " + path("text.wav") + " --out " + path("heard.wav"), "is not a recording"},
      {"play " + path("layer2.mp3") + " --out " + path("heard.wav"), "is not a recording this system plays"},
      {"record --format gsm --rate 22050 --channels 2 --in " + in + " --out " + path("g.wav"), "8000 Hz mono"},
      {"record --format gsm --rate 8000 --channels 2 --in " + in + " --out " + path("g.wav"), "8000 Hz mono"},
      // The MP3 encoder takes no 1000 Hz at 320 kbit/s: said before any file
      // is made.
      {"record --format mp3 --rate 1000 --channels 1 --bitrate 320 --in " + in + " --out " + path("m.mp3"),
       "the MP3 encoder takes no 1000 Hz, 1 channel at 320 kbit/s"},
      // Nor is an MP3 file made that would not play back.
      {"record --format mp3 --rate 32000 --channels 1 --in " + in + " --out " + path("m.mp3"),
       "would be 32000 Hz, and MP3 at 12000, 16000 or 32000 Hz does not play back here"},
      {"record --format mp3 --rate 16000 --channels 1 --in " + in + " --out " + path("m.mp3"), "would be 16000 Hz"},
  };
  const auto before = names();
  for (const Case& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.arguments << "\n" << r.out;
    EXPECT_EQ(names(), before) << c.arguments;
  }
}

// MPEG Layer II made by an encoder: a stream the decoder plays is played;
// one of a bit rate its channel mode does not allow (the encoder's default
// for one channel) is no recording this system plays. Neither is called
// empty, which only a file of no bytes is.
TEST_F(AudioChain, LayerIIFromAnEncoderPlaysOrIsNoRecordingButIsNeverEmpty) {
  const std::string tone = write_tone("tone.wav", 44100, 2, 0.5);
  const struct {
    const char* name;
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"stereo.mp2", "-b:a 128k", 0, "format: mp3, 44100 Hz, 16 bit, 2 ch"},
      {"mono.mp3", "-ac 1 -b:a 384k", 1, "mono.mp3 is not a recording this system plays"},
  };
  for (const auto& c : cases) {
    const std::string made =
        "ffmpeg -v error -y -i '" + tone + "' " + c.options + " -c:a mp2 -f mp2 '" + path(c.name) + "' </dev/null 2>&1";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    ASSERT_GT(fs::file_size(path(c.name)), 0u);
    const Outcome r = run("play " + path(c.name) + " --out " + path("heard.wav"));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("empty"), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(fs::exists(path("heard.wav")), c.status == 0) << c.name;
    fs::remove(path("heard.wav"));
  }
}

// An input that is a link to a file outside its folder is refused as a link
// the tool does not follow, not as something that is no recording; a link
// within the folder is read.
TEST_F(AudioChain, LinksOutOfTheInputsFolderAreRefusedAsSuch) {
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directories(dir_ / "out");
  write_tone("elsewhere/tone.wav", 8000, 1, 0.3);
  write_tone("in/tone.wav", 8000, 1, 0.3);
  fs::create_symlink("../elsewhere/tone.wav", dir_ / "in" / "outside.wav");
  fs::create_symlink("tone.wav", dir_ / "in" / "inside.wav");
  const std::string heard = " --out " + path("out/heard.wav");
  for (const std::string& arguments :
       {"play " + path("in/outside.wav") + heard,
        "record --format pcm --rate 8000 --channels 1 --in " + path("in/outside.wav") + heard}) {
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, 1) << arguments << "\n" << r.out;
    EXPECT_NE(r.out.find("outside.wav is a link to ../elsewhere/tone.wav, outside its folder"), std::string::npos)
        << arguments << "\n"
        << r.out;
    EXPECT_FALSE(fs::exists(path("out/heard.wav")));
  }
  const Outcome played = run("play " + path("in/inside.wav") + heard);
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_NE(played.out.find("format: PCM, 8000 Hz"), std::string::npos) << played.out;
}

// Random bytes are no recording, whatever their name: a header that parses
// by chance somewhere in them does not make them MP3.
TEST_F(AudioChain, RandomBytesAreNotARecording) {
  for (std::uint32_t seed = 1; seed <= 32; ++seed) {
    std::uint32_t state = seed * 2654435761u;
    std::vector<std::uint8_t> bytes(seed % 4 == 0 ? 200 + seed * 40 : 5000);
    for (std::uint8_t& b : bytes) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(state >> 24);
    }
    const std::string name = seed % 2 == 0 ? "small.bin" : "junk.wav";
    write(name, bytes);
    const Outcome r = run("play " + path(name) + " --out " + path("heard.wav"));
    EXPECT_EQ(r.status, 1) << seed << "\n" << r.out;
    EXPECT_NE(r.out.find("is not a recording this system plays"), std::string::npos) << seed << "\n" << r.out;
    EXPECT_EQ(r.out.find("MP3 at"), std::string::npos) << seed << "\n" << r.out;
    EXPECT_FALSE(fs::exists(path("heard.wav"))) << seed;
  }
}

// MPEG audio frames that carry the same 4 bytes at the same place, as an
// encoder's Layer II frames of one channel at high bit rates can: bytes that
// look like a header with a reserved field, at the frame period. One
// channel of Layer II at 384 kbit/s (48000 Hz) or 256 kbit/s (32000 Hz) is
// no stream, and neither are frames whose own headers have a reserved
// field: nothing is played and no format is claimed. A true stream around
// such bytes is played as what it is.
TEST_F(AudioChain, HeadersWithReservedFieldsAreNoStream) {
  using Bytes = std::array<std::uint8_t, 4>;
  struct Case {
    const char* name;
    Bytes header;
    std::size_t length;
    Bytes embedded;
    const char* says;
  };
  // Version 01 read as MPEG-2.5 would be Layer III at 128 kbit/s and
  // 8000 Hz (1152 bytes), or 64 kbit/s and 11025 Hz (417 bytes); emphasis
  // 10 is otherwise MPEG-1 Layer III at 256 kbit/s and 32000 Hz (1152
  // bytes). Each is as long as the frames that carry it.
  const Bytes version{0xFF, 0xEB, 0xC8, 0x00};
  const Bytes version417{0xFF, 0xEB, 0x80, 0x00};
  const Bytes emphasis{0xFF, 0xFB, 0xD8, 0xC2};
  const Bytes mono48{0xFF, 0xFD, 0xE4, 0xC0};
  const Bytes mono32{0xFF, 0xFD, 0xC8, 0xC0};
  const Bytes layer2{0xFF, 0xFD, 0xE4, 0x00};  // two channels, 384 kbit/s, 48000 Hz
  const Bytes layer3{0xFF, 0xFB, 0x90, 0x00};  // two channels, 128 kbit/s, 44100 Hz
  const Bytes layer3_emphasis{0xFF, 0xFB, 0x90, 0x02};
  const char* refused = "is not a recording this system plays";
  const Case cases[] = {
      {"v48.mp3", mono48, 1152, version, refused},
      {"v32.mp3", mono32, 1152, version, refused},
      {"e48.mp3", mono48, 1152, emphasis, refused},
      {"e32.mp3", mono32, 1152, emphasis, refused},
      {"own_emphasis.mp3", layer3_emphasis, 417, version417, refused},
      {"layer2.mp3", layer2, 1152, version, "format: mp3, 48000 Hz, 16 bit, 2 ch, duration: 0.960 s"},
      {"layer3.mp3", layer3, 417, version417, "format: mp3, 44100 Hz, 16 bit, 2 ch, duration: 1.045 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Silent frames: no bit allocated (Layer II), no main data (Layer
    // III), so the embedded bytes lie in ancillary data.
    std::vector<std::uint8_t> frame(c.length, 0);
    std::copy(c.header.begin(), c.header.end(), frame.begin());
    std::copy(c.embedded.begin(), c.embedded.end(), frame.begin() + 40);
    std::vector<std::uint8_t> file;
    for (int i = 0; i < 40; ++i) file.insert(file.end(), frame.begin(), frame.end());
    write(c.name, file);
    const bool plays = c.says != refused;
    const Outcome r = run("play " + path(c.name) + " --out " + path("heard.wav"));
    EXPECT_EQ(r.status, plays ? 0 : 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (!plays) {
      EXPECT_EQ(r.out.find("format:"), std::string::npos) << r.out;
    }
    EXPECT_EQ(fs::exists(path("heard.wav")), plays);
    fs::remove(path("heard.wav"));
  }
}

// An MP3 recording without --bitrate may get another sample rate than the
// input's: the tool says which.
TEST_F(AudioChain, AnMp3RecordingTellsItsBitRateAndSampleRate) {
  const std::string in = write_tone("in.wav", 16000, 2, 0.5);
  const Outcome r = run("record --format mp3 --rate 16000 --channels 2 --in " + in + " --out " + path("r.mp3"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("mp3: 32 kbit/s, 11025 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("resampled from 16000 Hz"), std::string::npos) << r.out;
}

// Outputs are never destroyed: not by naming the input, not by a failed
// write, and a recording does not go over an existing file unless told to.
TEST_F(AudioChain, OutputsAreNeverDestroyed) {
  const std::string in = write_tone("in.wav", 44100, 1, 4.0);
  const auto input = read("in.wav");
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  write("old.wav", old);
  write("old.mp3", old);
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string arguments;
    int limit_kb;
    int status;
  };
  const Case cases[] = {
      {"play " + in + " --out " + in, 0, 2},
      {"play " + in + " --out " + path("./in.wav"), 0, 2},
      {"encode-mp3 --bitrate 64 " + in + " " + in, 0, 2},
      {"record --format pcm --rate 8000 --channels 1 --replace --in " + in + " --out " + in, 0, 2},
      {"play " + in + " --out " + path("folder"), 0, 1},
      {"encode-mp3 --bitrate 64 " + in + " " + path("folder"), 0, 1},
      // A full disk: the heard file and the MP3 are larger than the limit.
      {"play " + in + " --out " + path("old.wav"), 100, 1},
      {"encode-mp3 --bitrate 64 " + in + " " + path("old.mp3"), 10, 1},
      {"record --format pcm --rate 8000 --channels 1 --in " + in + " --out " + path("old.wav"), 0, 1},
      // --replace gives up the old file only for a finished recording: not
      // for arguments found wrong, nor for a write that fails.
      {"record --format mp3 --rate 44100 --channels 2 --bitrate 100 --replace --in " + in + " --out " + path("old.mp3"),
       0, 1},
      {"record --format pcm --rate 44100 --channels 1 --replace --in " + in + " --out " + path("old.wav"), 100, 1},
  };
  const auto before = names();
  for (const Case& c : cases) {
    const Outcome r = run(c.arguments, c.limit_kb);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
    EXPECT_NE(r.out.find("audiochain: "), std::string::npos) << c.arguments;
    EXPECT_EQ(read("in.wav"), input) << c.arguments;
    EXPECT_EQ(read("old.wav"), old) << c.arguments;
    EXPECT_EQ(read("old.mp3"), old) << c.arguments;
    EXPECT_EQ(names(), before) << c.arguments << ": nothing half-written left behind";
  }
  // What does fit replaces the old files whole.
  const Outcome played = run("play " + in + " --out " + path("old.wav"));
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_EQ(read("old.wav").size(), input.size());
  const Outcome recorded =
      run("record --format pcm --rate 44100 --channels 1 --replace --in " + in + " --out " + path("old.wav"));
  EXPECT_EQ(recorded.status, 0) << recorded.out;
  EXPECT_GE(read("old.wav").size(), input.size());
  EXPECT_EQ(names(), before);
}

// A WAV file of a kind no WAV reader takes is no recording this system
// plays: not taken for MP3 because its samples hold bit patterns like frame
// headers.
TEST_F(AudioChain, AWavFileNoWavReaderTakesIsNotPlayedAsAnythingElse) {
  struct Case {
    const char* name;
    unsigned rate, bits;
  };
  for (const Case& c :
       {Case{"bits24.wav", 48000, 24}, Case{"bits32.wav", 48000, 32}, Case{"rate200k.wav", 200000, 16}}) {
    SCOPED_TRACE(c.name);
    // Two seconds of noise, mono, written as the header says.
    const unsigned width = c.bits / 8;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
    const auto put = [&wav](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(c.rate, 4);
    put(c.rate * width, 4);
    put(width, 2);
    put(c.bits, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    const std::uint32_t data = 2 * c.rate * width;
    put(data, 4);
    std::uint32_t seed = 12345;
    for (std::uint32_t i = 0; i < data; ++i) {
      seed = seed * 1103515245u + 12345u;
      wav.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    write(c.name, wav);
    const Outcome r = run(std::string("play ") + path(c.name) + " --out " + path("heard.wav"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("is not a recording this system plays"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("mp3"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(path("heard.wav")));
  }
}

// The length of an MS ADPCM or GSM recording counts its whole blocks, and
// playback goes on to the last sample recorded: 3.002 s recorded shows as
// 3.000 s and is heard whole.
TEST_F(AudioChain, ABlockCodedRecordingsLengthCountsItsWholeBlocksAndAllOfItPlays) {
  const std::string in = write_tone("in.wav", 8000, 1, 3.002);
  for (const char* format : {"adpcm", "gsm"}) {
    SCOPED_TRACE(format);
    const Outcome rec = run(std::string("record --format ") + format + " --rate 8000 --channels 1 --replace --in " +
                            in + " --out " + path("rec.wav"));
    ASSERT_EQ(rec.status, 0) << rec.out;
    unsigned long long samples = 0;
    ASSERT_EQ(std::sscanf(rec.out.c_str(), "samples in: %llu", &samples), 1) << rec.out;
    ASSERT_GE(samples, 24016u);
    ASSERT_LT(samples, 24100u);
    const Outcome played = run("play " + path("rec.wav") + " --out " + path("heard.wav"));
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("duration: 3.000 s"), std::string::npos) << played.out;
    const auto heard = read("heard.wav");
    const auto wav = ce::testing::ParseWav(heard.data(), heard.size());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataSize, samples * 2) << "every sample recorded is heard, and nothing after it";
  }
}

// A run killed while it records over a file leaves its temporary file
// beside the output and its device folder in TMPDIR; the next run removes
// both, and leaves those of a run that is alive.
TEST_F(AudioChain, WhatAKilledRunLeavesTheNextRunRemoves) {
  const fs::path temp = dir_ / "tmp";
  fs::create_directory(temp);
  write_tone("long.wav", 8000, 1, 300.0);
  const std::string short_in = write_tone("in.wav", 8000, 1, 0.2);
  write("old.wav", {'o', 'l', 'd'});
  const auto before = names();
  const auto hidden = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().filename().string());
    }
    return found;
  };
  // The device folders in TMPDIR (beside them each run notes where its
  // temporary output lies).
  const auto devices = [&] {
    return std::count_if(fs::directory_iterator(temp), fs::directory_iterator(),
                         [](const fs::directory_entry& entry) { return entry.is_directory(); });
  };
  const std::string record_over_old = "TMPDIR='" + temp.string() + "' exec " + AUDIOCHAIN_BINARY +
                                      " record --format pcm --rate 8000 --channels 1 --replace --in ";
  // Starts a run recording the long input over old.wav and stops it in its
  // tracks once its own temporary file is there (waiting at most 20 s).
  const auto caught_recording = [&] {
    const auto others = hidden();
    const std::string command = record_over_old + path("long.wav") + " --out " + path("old.wav") + " > /dev/null 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto has_own = [&] {
      for (const std::string& name : hidden())
        if (std::find(others.begin(), others.end(), name) == others.end()) return true;
      return false;
    };
    for (int i = 0; i < 10000 && !has_own(); ++i) ::usleep(2000);
    ::kill(pid, SIGSTOP);
    return pid;
  };
  const auto kill_and_wait = [](pid_t pid) {
    int status = 0;
    return ::kill(pid, SIGKILL) == 0 && ::waitpid(pid, &status, 0) == pid;
  };
  const auto run_short = [&] {
    return std::system((record_over_old + short_in + " --out " + path("old.wav") + " > /dev/null 2>&1").c_str());
  };

  const pid_t killed = caught_recording();
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(kill_and_wait(killed));
  ASSERT_EQ(hidden().size(), 1u) << "the killed run was caught recording";
  ASSERT_EQ(devices(), 1);

  // The next run, alive and stopped while it records, has removed them.
  const pid_t alive = caught_recording();
  ASSERT_GT(alive, 0);
  EXPECT_EQ(hidden().size(), 1u);
  EXPECT_EQ(devices(), 1);
  // A run beside it leaves its files alone.
  EXPECT_EQ(run_short(), 0);
  EXPECT_EQ(hidden().size(), 1u);
  EXPECT_EQ(devices(), 1);

  ASSERT_TRUE(kill_and_wait(alive));
  EXPECT_EQ(run_short(), 0);
  EXPECT_TRUE(hidden().empty());
  EXPECT_EQ(devices(), 0);
  EXPECT_TRUE(fs::is_empty(temp)) << "nor a note of a run";
  EXPECT_EQ(names(), before);
}

// A recording killed early, with or without --replace, leaves no partial
// output under its name: only its hidden temporary file, which the next
// run removes, whether it is the same command again or a run writing to
// another folder.
TEST_F(AudioChain, AKilledRecordingLeavesNoPartialOutput) {
  const fs::path temp = dir_ / "tmp";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(temp);
  fs::create_directory(elsewhere);
  const std::string long_in = write_tone("long.wav", 8000, 1, 300.0);
  const std::string short_in = write_tone("in.wav", 8000, 1, 0.2);
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const auto hidden = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().filename().string());
    }
    return found;
  };
  const auto command = [&](bool replace, const std::string& in, const std::string& out) {
    return "TMPDIR='" + temp.string() + "' exec " + AUDIOCHAIN_BINARY +
           " record --format pcm --rate 8000 --channels 1" + (replace ? " --replace" : "") + " --in " + in + " --out " +
           out + " > /dev/null 2>&1";
  };
  struct Case {
    const char* name;
    bool replace;
    bool next_elsewhere;
  };
  const Case cases[] = {
      {"a new output, then the same command", false, false},
      {"a new output, then a run writing elsewhere", false, true},
      {"over an old file with --replace, then a run writing elsewhere", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("out.wav"));
    if (c.replace) write("out.wav", old);
    // Killed once its recording has reached a file (waiting at most 20 s).
    const std::string started = command(c.replace, long_in, path("out.wav"));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", started.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto recording = [&] {
      std::error_code ignored;
      return !hidden().empty() || (!c.replace && fs::file_size(path("out.wav"), ignored) > 0 && !ignored);
    };
    for (int i = 0; i < 10000 && !recording(); ++i) ::usleep(2000);
    int status = 0;
    ASSERT_TRUE(::kill(pid, SIGKILL) == 0 && ::waitpid(pid, &status, 0) == pid);
    if (c.replace) {
      EXPECT_EQ(read("out.wav"), old);
    } else {
      EXPECT_FALSE(fs::exists(path("out.wav"))) << read("out.wav").size() << " bytes of a killed recording";
    }

    const std::string next = c.next_elsewhere ? (elsewhere / "other.wav").string() : path("out.wav");
    EXPECT_EQ(std::system(command(false, short_in, next).c_str()), 0);
    EXPECT_TRUE(fs::exists(next));
    EXPECT_TRUE(hidden().empty());
    fs::remove(next);
  }
}

}  // namespace
