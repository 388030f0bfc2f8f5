#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3_reader.h"
#include "media_fixtures.h"

namespace {

using audio::FileReaderMP3;
using audio::MP3Data;
using audio::MP3FrameInfo;
using vo_test::FrameFields;
using vo_test::MediaFolder;
using vo_test::SilentFrame;

const FrameFields kRef{};                             // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes
const FrameFields kPadded{1, 3, 9, 0, 1, false};      // the same with padding: 418 bytes
const FrameFields kOtherRate{1, 3, 11, 0, 0, false};  // 192 kbit/s: 626 bytes
const FrameFields kMono{1, 3, 9, 0, 0, true};
const FrameFields kLayer2{1, 2, 9, 0, 0, false};

std::string Frames(const FrameFields& fields, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += SilentFrame(fields);
  return s;
}

// Every block the reader gives until the end, with the reader's position
// after each.
struct Drained {
  std::vector<std::uint32_t> frame_sizes;
  std::vector<std::uint32_t> block_sizes;
  std::vector<std::string> first_bytes;
};

Drained Drain(FileReaderMP3& reader) {
  Drained d;
  for (int guard = 0; guard < 100000; ++guard) {
    MP3Data block;
    reader.get_data(block, 1);
    if (block.size() == 0) break;
    d.frame_sizes.push_back(block.frame_size);
    d.block_sizes.push_back(block.size());
    d.first_bytes.emplace_back(reinterpret_cast<const char*>(block.buffer.data()), 4);
  }
  return d;
}

TEST(MP3FrameHeader, ParsesTheStandardTables) {
  struct Case {
    const char* name;
    FrameFields fields;
    MP3FrameInfo want;
  };
  const Case cases[] = {
      {"MPEG-2 Layer III 64k 22050", {2, 3, 8, 0, 0, false}, {2, 3, 2, 22050, 64, 208, 576}},
      {"MPEG-1 Layer III 128k 44100", kRef, {1, 3, 2, 44100, 128, 417, 1152}},
      {"padding adds a byte", kPadded, {1, 3, 2, 44100, 128, 418, 1152}},
      {"mono", kMono, {1, 3, 1, 44100, 128, 417, 1152}},
      {"MPEG-1 Layer I 384k 48000 padded", {1, 1, 12, 1, 1, false}, {1, 1, 2, 48000, 384, 388, 384}},
      {"MPEG-1 Layer II 128k 32000", {1, 2, 8, 2, 0, false}, {1, 2, 2, 32000, 128, 576, 1152}},
      {"MPEG-1 Layer II 192k mono", {1, 2, 10, 0, 0, true}, {1, 2, 1, 44100, 192, 626, 1152}},
      {"MPEG-2.5 Layer II 160k 8000", {3, 2, 14, 2, 0, false}, {3, 2, 2, 8000, 160, 2880, 1152}},
      {"MPEG-2.5 Layer III 8k 11025", {3, 3, 1, 0, 0, true}, {3, 3, 1, 11025, 8, 52, 576}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string header = vo_test::FrameHeader(c.fields);
    MP3FrameInfo info;
    ASSERT_TRUE(audio::parse_frame_header(reinterpret_cast<const std::uint8_t*>(header.data()), info));
    EXPECT_EQ(info.version, c.want.version);
    EXPECT_EQ(info.layer, c.want.layer);
    EXPECT_EQ(info.channels, c.want.channels);
    EXPECT_EQ(info.sample_rate, c.want.sample_rate);
    EXPECT_EQ(info.bitrate, c.want.bitrate);
    EXPECT_EQ(info.frame_length, c.want.frame_length);
    EXPECT_EQ(info.samples, c.want.samples);
  }
}

TEST(MP3FrameHeader, RefusesUnusableFields) {
  const std::uint32_t good = 0xFFFB9000u;
  const std::uint32_t cases[] = {
      good & ~0x00200000u,  // a sync bit clear
      good & ~0x00060000u,  // layer 0
      good & ~0x0000F000u,  // bitrate index 0 (free format)
      good | 0x0000F000u,   // bitrate index 15
      good | 0x00000C00u,   // sampling-rate index 3
      good & ~0x00100000u,  // version 01
      good | 0x00000002u,   // emphasis 10
      0xFFEBC800u,          // version 01 read as MPEG-2.5 would be Layer III at 8000 Hz
      0xFFFDB0C0u,          // MPEG-1 Layer II, one channel at 224 kbit/s
  };
  for (const std::uint32_t h : cases) {
    SCOPED_TRACE(h);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
                                   static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
    MP3FrameInfo info;
    EXPECT_FALSE(audio::is_valid_frame_header(bytes));
    EXPECT_FALSE(audio::parse_frame_header(bytes, info));
  }
}

TEST(FileReaderMP3, OpensAfterForeignDataAndGivesEveryFrameToTheEnd) {
  MediaFolder folder;
  // Several KB of foreign bytes (behind a tag header whose size points past
  // the file), a false (mono) header that no header follows, then frames of
  // changing bitrate, the last ending exactly at the end of the file.
  std::string junk = std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + std::string(5000, '\x11');
  junk += vo_test::FrameHeader(kMono) + std::string(600, '\x22');
  const std::string frames = Frames(kRef, 3) + SilentFrame(kOtherRate) + SilentFrame(kPadded) + Frames(kRef, 2);
  folder.Write("a.mp3", junk + frames);

  FileReaderMP3 reader(MediaFolder::DevicePath("a.mp3"));
  ASSERT_TRUE(reader.is_open());
  EXPECT_FALSE(reader.is_end());
  EXPECT_EQ(reader.get_channels(), 2u);
  EXPECT_EQ(reader.get_sample_rate(), 44100u);
  EXPECT_EQ(reader.get_bitrate(), 128000u);
  EXPECT_EQ(reader.get_bits_per_sample(), 16u);
  EXPECT_EQ(reader.get_length(), 7u * 1152) << "the frames' samples, not the bytes before them";

  const Drained d = Drain(reader);
  EXPECT_EQ(d.frame_sizes, (std::vector<std::uint32_t>{417, 417, 417, 626, 418, 417, 417}));
  for (std::uint32_t size : d.block_sizes) EXPECT_EQ(size, FileReaderMP3::kBlockBytes);
  EXPECT_TRUE(reader.is_end());
  EXPECT_EQ(reader.get_position(), reader.get_length());
}

TEST(FileReaderMP3, SkipsFramesOfAnotherKindAndGarbageBetweenFrames) {
  MediaFolder folder;
  // Garbage longer than the read buffer, and frames of another layer,
  // channel count or rate, lie between matching frames.
  std::string file = Frames(kRef, 2) + std::string(25000, '\x5A') + SilentFrame(kMono) + SilentFrame(kLayer2) +
                     SilentFrame({1, 3, 9, 1, 0, false}) + Frames(kRef, 2);
  folder.Write("b.mp3", file);
  FileReaderMP3 reader(MediaFolder::DevicePath("b.mp3"));
  ASSERT_TRUE(reader.is_open());
  const Drained d = Drain(reader);
  ASSERT_EQ(d.frame_sizes.size(), 4u);
  for (const std::string& head : d.first_bytes) EXPECT_EQ(head, vo_test::FrameHeader(kRef));
  EXPECT_TRUE(reader.is_end());
}

TEST(FileReaderMP3, LongFramesAreCopiedWholeWithGuardBytes) {
  MediaFolder folder;
  const FrameFields big{3, 2, 14, 2, 0, false};  // 2880 bytes
  std::string frame = vo_test::FrameHeader(big);
  for (std::uint32_t i = 4; i < vo_test::FrameLength(big); ++i) frame += static_cast<char>(i * 7);
  folder.Write("c.mp3", frame + frame + frame);
  FileReaderMP3 reader(MediaFolder::DevicePath("c.mp3"));
  ASSERT_TRUE(reader.is_open());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MP3Data block;
    reader.get_data(block, 1);
    ASSERT_EQ(block.frame_size, 2880u);
    ASSERT_EQ(block.size(), 2888u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.buffer.data()), 2880), frame);
    // The last frame ends the file: its guard bytes are zeros.
    if (i == 2) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.buffer.data()) + 2880, 8), std::string(8, '\0'));
    }
  }
  MP3Data block;
  reader.get_data(block, 1);
  EXPECT_EQ(block.size(), 0u);
  EXPECT_EQ(block.frame_size, 0u);
}

// Frames of one channel of MPEG-1 Layer II above 192 kbit/s (no stream), each
// carrying the same 4 bytes at the same place, as such encoders' frames can.
// Both kinds are 1152 bytes long, the length the embedded headers give.
std::string LayerTwoCarrying(const std::string& embedded, bool at_32k) {
  const FrameFields kind = at_32k ? FrameFields{1, 2, 12, 2, 0, true} : FrameFields{1, 2, 14, 1, 0, true};
  std::string frame = SilentFrame(kind);
  frame.replace(40, 4, embedded);
  std::string frames;
  for (int i = 0; i < 40; ++i) frames += frame;
  return frames;
}

TEST(FileReaderMP3, FilesWithoutConfirmedFramesDoNotOpen) {
  MediaFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Headers with a reserved field that chain at that period: version 01
  // (MPEG-2.5 Layer III, 128 kbit/s at 8000 Hz, if it were read so) and
  // emphasis 10 (MPEG-1 Layer III, 256 kbit/s at 32000 Hz).
  const std::string reserved_version("\xFF\xEB\xC8\x00", 4);
  const std::string reserved_emphasis("\xFF\xFB\xD8\xC2", 4);
  const Case cases[] = {
      {"junk", std::string(30000, '\x33')},
      {"shorter than a header", "\xFF\xFB\x90"},
      {"one header with nothing after it", vo_test::FrameHeader(kRef)},
      {"headers one length apart disagree", SilentFrame(kRef) + SilentFrame(kMono) + std::string(100, '\0')},
      {"reserved version in 48000 Hz frames", LayerTwoCarrying(reserved_version, false)},
      {"reserved version in 32000 Hz frames", LayerTwoCarrying(reserved_version, true)},
      {"reserved emphasis in 48000 Hz frames", LayerTwoCarrying(reserved_emphasis, false)},
      {"reserved emphasis in 32000 Hz frames", LayerTwoCarrying(reserved_emphasis, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("x.mp3", c.bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("x.mp3"));
    EXPECT_FALSE(reader.is_open());
    EXPECT_TRUE(reader.is_end());
    MP3Data block;
    reader.get_data(block, 1);
    EXPECT_EQ(block.size(), 0u);
  }
  FileReaderMP3 missing(MediaFolder::DevicePath("missing.mp3"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_TRUE(missing.is_end());
}

TEST(FileReaderMP3, RandomBytesAreNoStream) {
  // A stray header somewhere in random bytes (one position in about four
  // thousand parses) once made such a file MP3; several frames in a row
  // never come together by chance.
  MediaFolder folder;
  for (std::uint32_t seed = 1; seed <= 96; ++seed) {
    SCOPED_TRACE(seed);
    std::uint32_t state = seed * 2654435761u;
    std::string bytes(seed % 3 == 0 ? 300 + seed * 37 : 5000, '\0');
    for (char& c : bytes) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<char>(state >> 24);
    }
    folder.Write("junk.wav", bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("junk.wav"));
    EXPECT_FALSE(reader.is_open());
    EXPECT_TRUE(reader.is_end());
  }
}

TEST(FileReaderMP3, ShortStreamsOpenBetweenTheirTags) {
  MediaFolder folder;
  const std::string front = std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + std::string(128, '\xFF');
  std::string back = "TAG" + std::string(125, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t frames;
  };
  const Case cases[] = {
      {"one frame", SilentFrame(kRef), 1},
      {"two frames, tags at both ends", front + SilentFrame(kRef) + SilentFrame(kPadded) + back, 2},
      {"three long frames after a tag", front + Frames({3, 2, 14, 2, 0, false}, 3), 3},
      {"a run of four, then a cut frame", Frames(kMono, 4) + SilentFrame(kMono).substr(0, 100), 4},
      {"two frames, then a cut one", Frames(kRef, 2) + SilentFrame(kRef).substr(0, 50), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("s.mp3", c.bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("s.mp3"));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(Drain(reader).frame_sizes.size(), c.frames);
  }
  // One frame not ending the file, a short run after other bytes, frames
  // that disagree: no stream.
  for (const std::string& bytes :
       {SilentFrame(kRef) + "x", std::string("junk") + Frames(kRef, 3), SilentFrame(kRef) + SilentFrame(kMono) + "x"}) {
    folder.Write("s.mp3", bytes);
    EXPECT_FALSE(FileReaderMP3(MediaFolder::DevicePath("s.mp3")).is_open()) << bytes.size();
  }
}

// An ID3v2 tag (version 4) around `body`, with the footer that repeats its
// header when `footer`.
std::string Id3v2(const std::string& body, bool footer) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string syncsafe;
  for (int shift = 21; shift >= 0; shift -= 7) syncsafe += static_cast<char>((size >> shift) & 0x7F);
  const std::string flags(1, footer ? '\x10' : '\0');
  return "ID3\x04" + std::string(1, '\0') + flags + syncsafe + body +
         (footer ? "3DI\x04" + std::string(1, '\0') + flags + syncsafe : "");
}

// An APEv2 tag of `items`, with a header before them when `header`.
std::string Ape(const std::string& items, bool header) {
  const auto le32 = [](std::uint32_t v) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    return bytes;
  };
  const auto block = [&](std::uint32_t flags) {
    return "APETAGEX" + le32(2000) + le32(static_cast<std::uint32_t>(items.size()) + 32) + le32(1) + le32(flags) +
           std::string(8, '\0');
  };
  return (header ? block(0xA0000000u) : "") + items + block(header ? 0x80000000u : 0);
}

// Tags at either end hold no sound, though their bytes read as frames: the
// length, the frames given and a seek count only the sound between them.
TEST(FileReaderMP3, TagsAtEitherEndHoldNoSound) {
  MediaFolder folder;
  const std::string sound = Frames(kRef, 20);
  const std::string framed = Frames(kRef, 6);
  const std::string id3v1 = "TAG" + std::string(125, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"ID3v2", Id3v2(framed, false) + sound},
      {"ID3v2 with a footer", Id3v2(framed, true) + sound},
      {"two ID3v2 in a row", Id3v2(framed, false) + Id3v2(framed, true) + sound},
      {"APEv2", sound + Ape(framed, false)},
      {"APEv2 with a header", sound + Ape(framed, true)},
      {"APEv2, then ID3v1", sound + Ape(framed, true) + id3v1},
      {"ID3v1, then APEv2", sound + id3v1 + Ape(framed, false)},
      {"at both ends", Id3v2(framed, true) + sound + Ape(framed, false) + id3v1},
      // MPEG audio in a WAV file: its header chunks before the frames and
      // a list chunk after them are no sound either.
      {"a WAV file's chunks",
       std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x55\0\x02\0\x44\xAC\0\0\0\x3E\0\0\x01\0\0\0data", 40) +
           std::string("\x94\x20\0\0", 4) + sound + "LIST" +
           std::string("\x18\0\0\0INFOINAM\x0C\0\0\0sound title\0", 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("tags.mp3", c.bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("tags.mp3"));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_length(), 20u * 1152);
    EXPECT_EQ(reader.get_position(), 0u);
    EXPECT_EQ(Drain(reader).frame_sizes.size(), 20u);
    EXPECT_TRUE(reader.is_end());
    reader.seek(15 * 1152);
    EXPECT_EQ(reader.get_position(), 15u * 1152);
    EXPECT_EQ(Drain(reader).frame_sizes.size(), 5u);
  }
}

// A silent frame made an information frame: `tag` at `offset` (after the
// header), then the flags and the count of frames, big-endian.
std::string InfoFrame(const FrameFields& fields, std::size_t offset, const std::string& tag, std::uint32_t flags,
                      std::uint32_t count) {
  std::string frame = SilentFrame(fields);
  std::string body = tag;
  for (std::uint32_t word : {flags, count})
    for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>((word >> shift) & 0xFF);
  return frame.replace(offset, body.size(), body);
}

// A seek finds the frame that holds the place however the frames' sizes
// vary, exactly, from the frames counted (in a long stream, from every
// second, fourth, ... frame's place): also where an information frame
// gives the length, whose table of contents points elsewhere. At the same
// share of the bytes lies another frame.
TEST(FileReaderMP3, ASeekFindsItsFrameWhenBitRatesVary) {
  MediaFolder folder;
  const FrameFields big{1, 3, 14, 0, 0, false};     // 320 kbit/s: 1044 bytes
  const FrameFields tiny{3, 3, 1, 0, 0, true};      // 8 kbit/s at 11025 Hz: 52 bytes, 576 samples
  const FrameFields tiny_big{3, 3, 8, 0, 0, true};  // 64 kbit/s: 417 bytes
  const FrameFields tiny_info{3, 3, 8, 0, 0, true};
  const std::string sound = Frames(kRef, 50) + Frames(big, 50);
  const std::string many = Frames(tiny, 2500) + Frames(tiny_big, 500);
  // An information frame with its count of frames and of bytes (from it
  // on), and a table of contents: for each hundredth of the frames, where
  // it starts in 256ths of those bytes, here as if the bit rate were
  // constant.
  const auto with_info = [](const FrameFields& fields, std::size_t side, std::uint32_t frames,
                            const std::string& after) {
    std::string frame = InfoFrame(fields, 4 + side, "Xing", 1 | 2 | 4, frames);
    const auto bytes = static_cast<std::uint32_t>(frame.size() + after.size());
    for (int i = 0; i < 4; ++i) frame[4 + side + 12 + i] = static_cast<char>(bytes >> (24 - 8 * i));
    for (std::size_t i = 0; i < 100; ++i) frame[4 + side + 16 + i] = static_cast<char>(i * 256 / 100);
    return frame + after;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t frame;  // sought
    std::uint32_t samples;
    std::size_t left;     // frames from there on
    std::uint32_t first;  // the size of the first of them
  };
  const Case cases[] = {
      {"information frame", with_info(kRef, 32, 100, sound), 45, 1152, 55, 417},
      {"frames counted", sound, 45, 1152, 55, 417},
      {"many frames counted", many, 2345, 576, 655, 52},
      {"many frames and an information frame", with_info(tiny_info, 9, 3000, many), 2345, 576, 655, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("vbr.mp3", c.bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("vbr.mp3"));
    ASSERT_TRUE(reader.is_open());
    reader.seek(c.frame * c.samples + c.samples / 2);
    EXPECT_EQ(reader.get_position(), c.frame * c.samples);
    const Drained d = Drain(reader);
    ASSERT_FALSE(d.frame_sizes.empty());
    EXPECT_EQ(d.frame_sizes[0], c.first);
    EXPECT_EQ(d.frame_sizes.size(), c.left);
    // Back to a frame counted before.
    reader.seek(c.samples * 10);
    EXPECT_EQ(reader.get_position(), c.samples * 10);
    EXPECT_EQ(Drain(reader).frame_sizes.size(), c.left + c.frame - 10);
  }
}

TEST(FileReaderMP3, AnEmptyFileIsOpenAndAtItsEnd) {
  MediaFolder folder;
  folder.Write("empty.mp3", "");
  FileReaderMP3 reader(MediaFolder::DevicePath("empty.mp3"));
  EXPECT_TRUE(reader.is_open());
  EXPECT_TRUE(reader.is_end());
  EXPECT_EQ(reader.get_length(), 0u);
  EXPECT_EQ(reader.get_bitrate(), 0u);
  EXPECT_EQ(reader.get_length_time(), 0.0);
}

TEST(FileReaderMP3, SeekGoesToTheFrameThatHoldsThePlaceAndClamps) {
  MediaFolder folder;
  folder.Write("s.mp3", Frames(kRef, 10));
  FileReaderMP3 reader(MediaFolder::DevicePath("s.mp3"));
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(reader.get_length(), 11520u);

  reader.seek(1152 * 4 + 100);  // inside the fifth frame
  EXPECT_EQ(reader.get_position(), 1152u * 4);
  EXPECT_EQ(Drain(reader).frame_sizes.size(), 6u);
  EXPECT_EQ(reader.get_position(), reader.get_length());

  reader.seek(1000000);
  EXPECT_EQ(reader.get_position(), reader.get_length());
  EXPECT_TRUE(reader.is_end());

  EXPECT_EQ(reader.time_to_units(1.0), 44100u);
  EXPECT_DOUBLE_EQ(reader.units_to_time(22050), 0.5);
  reader.seek_time(0.0);
  EXPECT_EQ(reader.get_position(), 0u);
  EXPECT_FALSE(reader.is_end());
  EXPECT_DOUBLE_EQ(reader.get_length_time(), 11520.0 / 44100.0);
}

// A stream lasts as long as its frames: the count of an information frame
// at its start (as encoders write one), whatever that frame's bit rate, or
// else the frames counted, whatever the first one's bit rate. The
// information frame itself holds no sound and is not given.
TEST(FileReaderMP3, TheLengthIsTheCountOfFrames) {
  MediaFolder folder;
  const FrameFields info224{1, 3, 12, 0, 0, false};  // 224 kbit/s: 731 bytes
  const FrameFields mono_info{1, 3, 12, 0, 0, true};
  const FrameFields mpeg2{2, 3, 8, 0, 0, true};        // 64 kbit/s, 22050 Hz, 576 samples
  const FrameFields mpeg2_info{2, 3, 14, 0, 0, true};  // 160 kbit/s
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t frames;  // of sound, each of `samples`
    std::uint32_t samples;
  };
  // The count of bytes after the count of frames.
  const auto with_bytes = [](std::string frame, std::uint32_t bytes) {
    for (int i = 0; i < 4; ++i) frame[4 + 32 + 12 + i] = static_cast<char>(bytes >> (24 - 8 * i));
    return frame;
  };
  const Case cases[] = {
      // 118 frames of 128 kbit/s: 3.08 s, not the 1.78 s 224 kbit/s make of them.
      {"Xing, stereo", InfoFrame(info224, 4 + 32, "Xing", 1, 118) + Frames(kRef, 118), 118, 1152},
      {"Info, mono", InfoFrame(mono_info, 4 + 17, "Info", 3, 50) + Frames(kMono, 50), 50, 1152},
      {"Xing, MPEG-2 mono", InfoFrame(mpeg2_info, 4 + 9, "Xing", 15, 200) + Frames(mpeg2, 200), 200, 576},
      {"VBRI",
       InfoFrame(info224, 4 + 32, "VBRI", 0, 0).replace(36 + 14, 4, std::string("\0\0\0\x50", 4)) + Frames(kRef, 80),
       80, 1152},
      // A count of bytes that is the file's (from the information frame
      // on) confirms the count of frames; one that is not (a file joined
      // to another, or cut short) leaves the frames to be counted.
      {"Xing with the file's bytes",
       with_bytes(InfoFrame(info224, 4 + 32, "Xing", 3, 118), 731 + 118 * 417) + Frames(kRef, 118), 118, 1152},
      {"joined to another",
       with_bytes(InfoFrame(info224, 4 + 32, "Xing", 3, 118), 731 + 118 * 417) + Frames(kRef, 118) + Frames(kRef, 60),
       178, 1152},
      {"cut short", with_bytes(InfoFrame(info224, 4 + 32, "Xing", 3, 118), 731 + 118 * 417) + Frames(kRef, 59), 59,
       1152},
      // No count, or more frames than the file could hold: the frames are
      // counted.
      {"Xing without a count", InfoFrame(info224, 4 + 32, "Xing", 6, 118) + Frames(kRef, 118), 118, 1152},
      {"a count too large", InfoFrame(info224, 4 + 32, "Xing", 1, 0xFFFFFF00u) + Frames(kRef, 118), 118, 1152},
      // Variable bit rate without an information frame: 3.13 s, not the
      // 3.65 s the first frame's 128 kbit/s make of the bytes.
      {"bit rates differ", Frames(kRef, 40) + Frames(kOtherRate, 40) + Frames(kPadded, 40), 120, 1152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("info.mp3", c.bytes);
    FileReaderMP3 reader(MediaFolder::DevicePath("info.mp3"));
    ASSERT_TRUE(reader.is_open());
    const std::uint32_t rate = reader.get_sample_rate();
    EXPECT_EQ(reader.get_length(), c.frames * c.samples);
    EXPECT_NEAR(reader.get_length_time(), static_cast<double>(c.frames) * c.samples / rate, 1e-9);
    EXPECT_EQ(reader.time_to_units(1.0), rate);
    EXPECT_EQ(Drain(reader).frame_sizes.size(), c.frames);
    EXPECT_EQ(reader.get_position(), reader.get_length());
    EXPECT_TRUE(reader.is_end());
  }
}

class Collector : public audio::Consumer<MP3Data> {
 public:
  void on_data(const MP3Data& block) override { sizes.push_back(block.frame_size); }
  void on_seek(const MP3Data& lead_in) override {
    lead_ins.emplace_back(reinterpret_cast<const char*>(lead_in.buffer.data()), lead_in.size());
    lead_in_sizes.push_back(lead_in.frame_size);
  }
  std::vector<std::uint32_t> sizes;
  std::vector<std::string> lead_ins;
  std::vector<std::uint32_t> lead_in_sizes;
};

// A seek sends the decoder the frames before the place (whose main data
// the place's frames use), up to kLeadInFrames of them, and the start of
// the frame at the place; a seek to the start or the end sends none.
TEST(FileReaderMP3, ASeekSendsTheFramesBeforeThePlace) {
  MediaFolder folder;
  std::string file;
  for (int i = 0; i < 100; ++i) file += SilentFrame(i % 2 == 0 ? kRef : kPadded);
  const auto start_of = [](std::size_t frame) { return frame * 417 + frame / 2; };
  folder.Write("lead.mp3", file);
  FileReaderMP3 reader(MediaFolder::DevicePath("lead.mp3"));
  ASSERT_TRUE(reader.is_open());
  Collector sink;
  audio::connect<MP3Data>(&reader, &sink);
  struct Case {
    std::uint32_t frame;
    std::size_t first;  // frame of the lead-in
  };
  for (const Case c : {Case{40, 40 - FileReaderMP3::kLeadInFrames}, Case{5, 0}}) {
    SCOPED_TRACE(c.frame);
    reader.seek(c.frame * 1152);
    ASSERT_EQ(sink.lead_ins.size(), 1u);
    const std::size_t bytes = start_of(c.frame) - start_of(c.first);
    EXPECT_EQ(sink.lead_in_sizes[0], bytes);
    EXPECT_TRUE(sink.lead_ins[0] == file.substr(start_of(c.first), bytes + 64) + std::string(8, '\0'))
        << "the frames from " << c.first << " and the start of the next";
    EXPECT_EQ(reader.get_position(), c.frame * 1152);
    MP3Data block;
    reader.get_data(block, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.buffer.data()), 4), file.substr(start_of(c.frame), 4));
    sink.lead_ins.clear();
    sink.lead_in_sizes.clear();
  }
  for (const std::uint32_t units : {0u, 100u * 1152}) {
    reader.seek(units);
    ASSERT_EQ(sink.lead_ins.size(), 1u);
    EXPECT_EQ(sink.lead_in_sizes[0], 0u);
    EXPECT_TRUE(sink.lead_ins[0].empty());
    sink.lead_ins.clear();
    sink.lead_in_sizes.clear();
  }
  audio::connect<MP3Data>(&reader, nullptr);
}

TEST(FileReaderMP3, ReadPushesFramesUntilTheAmountIsCovered) {
  MediaFolder folder;
  folder.Write("r.mp3", Frames(kRef, 6));
  FileReaderMP3 reader(MediaFolder::DevicePath("r.mp3"));
  Collector sink;
  audio::connect<MP3Data>(&reader, &sink);
  EXPECT_TRUE(reader.read(1152 * 2 + 1));  // three frames cover it
  EXPECT_EQ(sink.sizes.size(), 3u);
  EXPECT_TRUE(reader.read_time(0.01));
  EXPECT_EQ(sink.sizes.size(), 4u);
  EXPECT_FALSE(reader.read(1152 * 5));  // only two frames are left
  EXPECT_EQ(sink.sizes.size(), 6u);
  audio::connect<MP3Data>(&reader, nullptr);
}

std::string TagBody(const std::string& title, const std::string& comment, std::uint8_t track, std::uint8_t genre) {
  std::string body(125, '\0');
  body.replace(0, title.size(), title);
  body.replace(30, 6, "Artist");
  body.replace(60, 8, "Album   ");
  body.replace(90, 4, "2024");
  body.replace(94, comment.size(), comment);
  if (track != 0) {
    body[122] = '\0';
    body[123] = static_cast<char>(track);
  }
  body[124] = static_cast<char>(genre);
  return body;
}

TEST(MP3Tag, ReadsTheLastTagOfTheFileEnd) {
  MediaFolder folder;
  struct Case {
    const char* name;
    std::string file;
    bool found;
    std::string title;
    std::string comment;
    std::uint32_t track;
  };
  const std::string audio = Frames(kRef, 4);
  const Case cases[] = {
      {"tag with track", audio + "TAG" + TagBody("Title  ", "note", 7, 12), true, "Title", "note", 7},
      {"title with NUL then text is cut", audio + "TAG" + TagBody(std::string("Ab\0cd", 5), "", 0, 1), true, "Ab", "",
       0},
      {"comment of 30 bytes has no track", audio + "TAG" + TagBody("T", std::string(30, 'c'), 0, 1), true, "T",
       std::string(30, 'c'), 0},
      {"a later TAG too close to the end", audio + "TAG" + TagBody("Old", "", 0, 1) + "TAGshort", false, "", "", 0},
      {"no tag", audio, false, "", "", 0},
      {"tiny file", "TAG", false, "", "", 0},
      {"file of one tag only", "TAG" + TagBody("Only", "", 3, 0), true, "Only", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("t.mp3", c.file);
    const audio::MP3TagInfo tag = audio::read_mp3_tag(MediaFolder::DevicePath("t.mp3"));
    EXPECT_EQ(tag.found != 0, c.found);
    EXPECT_EQ(tag.title, c.title);
    EXPECT_EQ(tag.comment, c.comment);
    EXPECT_EQ(tag.track, c.track);
    if (c.found) {
      EXPECT_EQ(tag.artist, "Artist");
      EXPECT_EQ(tag.album, "Album");
      EXPECT_EQ(tag.year, "2024");
    }
  }
  EXPECT_EQ(audio::read_mp3_tag(MediaFolder::DevicePath("none.mp3")).found, 0);
}

TEST(FileReaderMP3, PlaysEncodedFilesWithTagsAtBothEnds) {
  if (!MediaFolder::HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
  MediaFolder folder;
  folder.Write("tone.wav", vo_test::SineWav(1, 22050, 2.0, 1000.0));
  ASSERT_TRUE(folder.Run("lame",
                         "--quiet -b 32 --add-id3v2 --pad-id3v2-size 4000 --tt 'Song Title' --ta Singer "
                         "--tn 5 tone.wav tagged.mp3"));
  const audio::MP3TagInfo tag = audio::read_mp3_tag(MediaFolder::DevicePath("tagged.mp3"));
  EXPECT_EQ(tag.found, 1);
  EXPECT_EQ(tag.title, "Song Title");
  EXPECT_EQ(tag.artist, "Singer");
  EXPECT_EQ(tag.track, 5u);

  FileReaderMP3 reader(MediaFolder::DevicePath("tagged.mp3"));
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(reader.get_sample_rate(), 22050u);
  EXPECT_EQ(reader.get_channels(), 1u);
  EXPECT_EQ(reader.get_bitrate(), 32000u);
  const Drained d = Drain(reader);
  // 2 s of 576-sample frames, plus the encoder's own lead-in frame and delay.
  EXPECT_GE(d.frame_sizes.size(), 77u);
  EXPECT_LE(d.frame_sizes.size(), 82u);
  EXPECT_TRUE(reader.is_end());
}

}  // namespace
