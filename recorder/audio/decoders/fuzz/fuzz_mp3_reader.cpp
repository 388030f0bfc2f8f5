// Runs the MP3 frame reader, its tag reader and the frame decoder over files
// mutated deterministically from a few sound seeds (or over the files named
// on the command line), so every run checks the same inputs. A hang shows as
// the test's time-out, a bad memory access under the sanitizer build.
//   vo_audio_decoders_fuzz_mp3 [-runs=N] [file...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/mp3_reader.h"
#include "ce/testing.h"
#include "fuzz_driver.h"
#include "media_fixtures.h"

namespace {

const vo_test::MediaFolder& Folder() {
  static const vo_test::MediaFolder folder;
  return folder;
}

void RunOne(const vo_test::MediaFolder& folder, const std::string& bytes, ks_fuzz::Random& random) {
  folder.Write("fuzz.mp3", bytes);
  const std::wstring path = vo_test::MediaFolder::DevicePath("fuzz.mp3");
  audio::read_mp3_tag(path);
  audio::FileReaderMP3 reader(path);
  audio::DecoderMP3 decoder;
  audio::connect<audio::MP3Data>(&reader, &decoder);
  // A pass decodes 40,000 samples at most (some 35 frames): what a longer
  // file holds after them is more of the same frames, and decoding all of
  // it made each input cost as much as hundreds of short ones. The cap also
  // ends a pass whose reader would not come to an end; one that ends by
  // itself must have read the whole file.
  constexpr std::uint32_t kSamplesPerPass = 40000;
  for (int pass = 0; pass < 2; ++pass) {
    std::uint32_t samples = 0;
    std::uint32_t blocks = 0;
    bool ended = false;
    while (samples < kSamplesPerPass && ++blocks <= kSamplesPerPass) {
      audio::PCMData pcm;
      decoder.get_data(pcm, 1 + static_cast<std::uint32_t>(random.Below(3000)));
      if (pcm.size() == 0) {
        ended = true;
        break;
      }
      samples += pcm.get_frames();
    }
    if (ended && reader.is_open() && !reader.is_end()) {
      std::fprintf(stderr, "playback stopped before the end\n");
      std::abort();
    }
    reader.seek(static_cast<std::uint32_t>(random.Below(std::uint64_t{reader.get_length()} + 5000)));
  }
  audio::connect<audio::MP3Data>(&reader, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ce::testing::SetStrictMode(true);
  Folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The read sizes and seek positions follow from the input, so an input
  // always runs the same way.
  ks_fuzz::Random random = ks_fuzz::RandomFor(data, size);
  RunOne(Folder(), std::string(reinterpret_cast<const char*>(data), size), random);
  return 0;
}

// A silent frame made an information frame: "Xing" with a count of frames
// and a table of contents that goes up evenly.
std::string XingFrame(std::uint32_t frames) {
  std::string frame = vo_test::SilentFrame({1, 3, 9, 0, 0, false});
  std::string body = std::string("Xing\0\0\0\x05", 8);
  for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>((frames >> shift) & 0xFF);
  for (int i = 0; i < 100; ++i) body += static_cast<char>(i * 256 / 100);
  return frame.replace(4 + 32, body.size(), body);
}

// An APEv2 tag with a header around one item.
std::string ApeTag() {
  const auto block = [](char flags) {
    return std::string("APETAGEX\xD0\x07\0\0\x2D\0\0\0\x01\0\0\0\0\0\0", 23) + flags + std::string(8, '\0');
  };
  return block('\xA0') + std::string("\x02\0\0\0\0\0\0\0Ab\0hi", 13) + block('\x80');
}

std::vector<std::vector<std::uint8_t>> KsFuzzSeeds() {
  using vo_test::FrameFields;
  using vo_test::SilentFrame;
  std::string tag = "TAG" + std::string(125, '\0');
  tag.replace(3, 5, "Title");
  std::string stereo, mpeg2, layer2, mixed, vbr;
  for (int i = 0; i < 12; ++i) stereo += SilentFrame({1, 3, 9 + i % 3, 0, i % 2, false});
  for (int i = 0; i < 20; ++i) mpeg2 += SilentFrame({2, 3, 8, 0, 0, true});
  for (int i = 0; i < 6; ++i) layer2 += SilentFrame({3, 2, 14, 2, 0, false});
  for (int i = 0; i < 40; ++i) vbr += SilentFrame({1, 3, 1 + i * 7 % 14, 0, i % 3 == 0, false});
  mixed = SilentFrame({1, 1, 12, 1, 1, false}) + SilentFrame({1, 1, 12, 1, 0, false}) + stereo;
  const std::string id3v2_footer = std::string("ID3\x04\x00\x10\x00\x00\x01\x00", 10) + std::string(128, '\xFF') +
                                   std::string("3DI\x04\x00\x10\x00\x00\x01\x00", 10);
  std::vector<std::string> seeds = {
      std::string("ID3\x03\x00\x00\x00\x00\x10\x00", 10) + std::string(2048, '\0') + stereo + tag,
      mpeg2 + tag,
      layer2,
      mixed,
      std::string(300, '\xFF') + stereo,
      // Tags at both ends, several at the front; a variable bit rate with
      // and without an information frame.
      id3v2_footer + id3v2_footer + vbr + ApeTag() + tag,
      XingFrame(40) + vbr + tag + ApeTag(),
      vbr,
  };
  // Files of the command-line encoder, with and without an information
  // frame and tags, when it is installed.
  if (vo_test::MediaFolder::HaveTool("lame")) {
    Folder().Write("in.wav", vo_test::SineWav(1, 22050, 0.4, 700.0));
    const char* options[] = {"-V5", "-t -V5", "--abr 48 --add-id3v2 --pad-id3v2-size 500 --tt Title"};
    for (const char* option : options) {
      if (Folder().Run("lame", std::string("--quiet ") + option + " in.wav seed.mp3"))
        seeds.push_back(Folder().Read("seed.mp3"));
    }
  }
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const std::string& seed : seeds) bytes.push_back(ks_fuzz::Bytes(seed));
  return bytes;
}

std::vector<std::string> KsFuzzDictionary() {
  // Frame headers of several versions, layers and rates, tag openings, and
  // a run of sync bits.
  return {std::string("\xFF\xFB\x90\x00", 4),
          std::string("\xFF\xF3\x80\xC0", 4),
          std::string("\xFF\xE3\x18\xC4", 4),
          std::string("\xFF\xFD\xE0\x00", 4),
          "TAG",
          "Xing",
          "Info",
          "VBRI",
          "APETAGEX",
          "3DI",
          std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10),
          std::string("\xFF\xFF\xFF\xFF", 4)};
}
