// Mending a recording that a crash cut off: WAV sizes taken from what the
// file holds, an MP3 cut back to its last whole frame, anything else left
// alone; and the marker that names the recording being made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/chains.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "os/file.h"
#include "recording_repair.h"
#include "temp_device.h"

namespace {

using Bytes = std::string;

void put16(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint32_t get32(const Bytes& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// A mono 16-bit PCM file whose sizes say `stated` data bytes and whose
// data chunk holds `present` bytes; its RIFF chunk ends where the stated
// data does, as a finished file's.
Bytes pcm_wav(std::uint32_t stated, std::uint32_t present) {
  Bytes out = "RIFF";
  put32(out, 36 + stated);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 8000);
  put32(out, 16000);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, stated);
  for (std::uint32_t i = 0; i < present; ++i) out.push_back(static_cast<char>(i * 7));
  return out;
}

// GSM 06.10: 65-byte blocks of 320 samples, a "fact" count, data at 60.
Bytes gsm_wav(std::uint32_t stated_blocks, std::uint32_t present) {
  Bytes out = "RIFF";
  put32(out, 52 + stated_blocks * 65);
  out += "WAVEfmt ";
  put32(out, 20);
  put16(out, 49);
  put16(out, 1);
  put32(out, 8000);
  put32(out, 1625);
  put16(out, 65);
  put16(out, 0);
  put16(out, 2);
  put16(out, 320);
  out += "fact";
  put32(out, 4);
  put32(out, stated_blocks * 320);
  out += "data";
  put32(out, stated_blocks * 65);
  out.append(present, '\x11');
  return out;
}

// The file with its RIFF chunk left open, as the recorder's writer leaves
// it until the recording is finished: cut off between two refreshes of its
// header, the stated data is followed by more.
Bytes opened(Bytes bytes) {
  for (std::size_t i = 4; i < 8; ++i) bytes[i] = '\xFF';
  return bytes;
}

// A finished PCM file as other programs leave it: 24,000 data bytes, then
// a LIST chunk that the RIFF size counts.
Bytes listed_wav() {
  Bytes out = pcm_wav(24000, 24000);
  out += "LIST";
  put32(out, 20);
  out += "INFOISFT";
  put32(out, 8);
  out += Bytes("tool 1.0", 8);
  const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<char>(riff >> (8 * i));
  return out;
}

// MPEG-1 Layer III, 64 kbit/s, 44.1 kHz, mono: 208-byte frames.
constexpr std::uint32_t kFrame = 208;
Bytes mp3_frames(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    Bytes frame("\xFF\xFB\x50\xC0", 4);
    frame.append(kFrame - 4, '\x00');
    out += frame;
  }
  return out;
}

class RecordingRepair : public ::testing::Test {
 protected:
  void SetUp() override { ce::testing::ReloadDevice(); }
  // Writes the file, mends it, and answers what it holds afterwards.
  Bytes mend(const std::string& name, const Bytes& contents, bool expect_change) {
    device_.WriteHostFile(name, contents);
    EXPECT_EQ(vocamo::repair_recording(L"\\" + std::wstring(name.begin(), name.end())), expect_change) << name;
    return device_.ReadHostFile(name);
  }

  ce::test::TempDevice device_;
};

TEST_F(RecordingRepair, WavSizesComeFromWhatTheFileHolds) {
  // Data written after the last refresh, ending in half a sample frame.
  const Bytes pcm = mend("cut.wav", opened(pcm_wav(2000, 3001)), true);
  EXPECT_EQ(pcm.size(), 44u + 3000u);
  EXPECT_EQ(get32(pcm, 4), 36u + 3000u);
  EXPECT_EQ(get32(pcm, 40), 3000u);
  EXPECT_EQ(pcm.substr(44, 3000), pcm_wav(0, 3000).substr(44));

  // A header that was never refreshed (sizes 0).
  Bytes never = pcm_wav(0, 800);
  never.replace(4, 4, Bytes(4, '\0'));
  EXPECT_EQ(get32(mend("never.wav", never, true), 40), 800u);

  // GSM: whole blocks only, the odd data chunk padded, the sample count
  // following the blocks.
  const Bytes gsm = mend("cut_gsm.wav", opened(gsm_wav(2, 5 * 65 + 30)), true);
  EXPECT_EQ(get32(gsm, 56), 5u * 65u);
  EXPECT_EQ(get32(gsm, 48), 5u * 320u);
  EXPECT_EQ(gsm.size(), 60u + 5u * 65u + 1u);
  EXPECT_EQ(get32(gsm, 4), gsm.size() - 8);
}

// Only a recording cut short, whose RIFF chunk the writer left open, has its
// data chunk run to the end of the file: a finished file's RIFF chunk ends
// inside it, and whatever follows (a tag appended later, junk) is never
// taken for sound. The real writer's own cut-short file is mended to every
// whole frame it holds.
TEST_F(RecordingRepair, OnlyADataChunkThatRunsToTheEndOfTheFileIsExtended) {
  Bytes id3v2 = Bytes("ID3\x04\x00\x00\x00\x00\x00\x0A", 10) + "TIT2" + Bytes("\0\0\0\x02\0\0\0a", 8);
  Bytes samples;
  for (std::uint32_t i = 0; i < 4000; ++i) put16(samples, static_cast<std::uint16_t>(i * 37));
  {
    auto chain = audio::create_record_chain(L"\\written.wav", L"PCM", 0, false);
    ASSERT_NE(chain, nullptr);
    chain->get_consumer()->on_data(
        audio::PCMData(audio::SharedBuffer(samples.data(), static_cast<std::uint32_t>(samples.size())), 1, 16, 8000));
  }
  const Bytes written = device_.ReadHostFile("written.wav");
  ASSERT_EQ(written.size(), 44u + samples.size());
  // As the writer left the file cut off: its header refreshed after the
  // first 3,000 bytes, the rest written since.
  Bytes killed = written;
  killed.replace(4, 4, Bytes(4, '\xFF'));
  killed.replace(40, 4, Bytes("\xB8\x0B\0\0", 4));
  const Bytes finished = pcm_wav(1000, 1000);
  const struct {
    const char* name;
    Bytes contents;
    Bytes mended;  // empty: left as it is
  } table[] = {
      {"ID3v1 tag appended", finished + "TAG" + Bytes(125, 't'), {}},
      {"ID3v2 tag appended", finished + id3v2, {}},
      {"trailing junk", finished + Bytes(333, '\x7F'), {}},
      {"junk of whole frames", finished + Bytes(3000, '\x33'), {}},
      {"a finished file", finished, {}},
      {"a cut-short recording", killed, written},
      {"a cut-short recording with a torn last frame", killed + "\x01", written},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const Bytes after = mend("row.wav", row.contents, !row.mended.empty());
    const Bytes& expected = row.mended.empty() ? row.contents : row.mended;
    EXPECT_TRUE(after == expected) << after.size() << " bytes left, " << expected.size() << " expected";
  }
}

TEST_F(RecordingRepair, Mp3IsCutBackToItsLastWholeFrame) {
  EXPECT_EQ(mend("cut.mp3", mp3_frames(10) + mp3_frames(1).substr(0, 100), true), mp3_frames(10));
  EXPECT_EQ(mend("header.mp3", mp3_frames(3) + Bytes("\xFF\xFB", 2), true), mp3_frames(3));

  // Whole files, a file with a tag at its end, and files that are not the
  // recorder's MP3 files stay as they are.
  const Bytes tagged = mp3_frames(4) + "TAG" + Bytes(125, 'x');
  const Bytes garbage(5000, 'g');
  for (const auto& [name, contents] : {std::pair<std::string, Bytes>{"whole.mp3", mp3_frames(6)},
                                       {"tagged.mp3", tagged},
                                       {"garbage.mp3", garbage},
                                       {"cut.txt", mp3_frames(2) + "xx"}}) {
    EXPECT_EQ(mend(name, contents, false), contents) << name;
  }
}

TEST_F(RecordingRepair, ARecordingWithNoWholeBlockOrFrameIsDeleted) {
  // Killed before the first block or frame reached the file: it was made
  // empty, or stops inside its header or its first frame.
  for (const auto& [name, contents] : {std::pair<std::string, Bytes>{"empty.mp3", ""},
                                       {"empty.wav", ""},
                                       {"sync.mp3", Bytes("\xFF\xFB", 2)},
                                       {"first.mp3", mp3_frames(1).substr(0, kFrame - 1)},
                                       {"riff.wav", pcm_wav(0, 0).substr(0, 30)},
                                       {"header.wav", pcm_wav(0, 0)},
                                       {"half.wav", pcm_wav(0, 1)},
                                       {"gsm.wav", gsm_wav(0, 64)}}) {
    device_.WriteHostFile(name, contents);
    EXPECT_TRUE(vocamo::repair_recording(L"\\" + std::wstring(name.begin(), name.end()))) << name;
    EXPECT_FALSE(os::FileInfo(L"\\" + std::wstring(name.begin(), name.end())).exists()) << name;
  }
  // One whole block or frame is enough to keep it.
  EXPECT_EQ(mend("one.mp3", mp3_frames(1) + "\xFF", true), mp3_frames(1));
  EXPECT_EQ(mend("one.wav", opened(pcm_wav(0, 3)), true).size(), 46u);
  // A short file that is no header of ours stays.
  EXPECT_EQ(mend("short.wav", "notes", false), "notes");
}

// An MS ADPCM recording whose block align field was damaged gets back the
// block align of its rate and plays as recorded, whether the damage made it
// seem to hold no whole block or to be no ADPCM file at all; and cut off
// besides, it is mended to what was recorded. A damaged rate is not taken
// for a damaged block align.
TEST_F(RecordingRepair, AnADPCMRecordingWithADamagedBlockAlignIsMended) {
  struct Format {
    std::uint32_t rate, channels;
  };
  for (const Format& f : {Format{8000, 1}, Format{22050, 2}}) {
    SCOPED_TRACE(f.rate);
    Bytes samples;
    for (std::uint32_t i = 0; i < f.rate * 13 / 10 * f.channels; ++i)
      put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(i * 0.05))));
    {
      auto chain = audio::create_record_chain(L"\\made.wav", L"ADPCM", 0, false);
      ASSERT_NE(chain, nullptr);
      chain->get_consumer()->on_data(audio::PCMData(
          audio::SharedBuffer(samples.data(), static_cast<std::uint32_t>(samples.size())), f.channels, 16, f.rate));
    }
    const Bytes made = device_.ReadHostFile("made.wav");
    ASSERT_GT(made.size(), 90u);
    const auto with = [&](std::size_t at, std::uint32_t value, int width) {
      Bytes bytes = made;
      for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
      return bytes;
    };
    for (const std::uint32_t align : {0xFFFFu, 9000u, 100u, 7u, 0u}) {
      SCOPED_TRACE(align);
      EXPECT_EQ(mend("damaged.wav", with(32, align, 2), true), made);
      std::unique_ptr<audio::PlayChain> chain(audio::create_play_chain(L"\\damaged.wav"));
      ASSERT_NE(chain, nullptr);
      EXPECT_EQ(chain->get_format_name(), L"ADPCM");
      EXPECT_NEAR(chain->get_reader()->get_length_time(), 1.3, 0.1);
    }
    // Cut off besides: the RIFF chunk left open, a partial block after it.
    Bytes cut = with(32, 0xFFFF, 2);
    cut.replace(4, 4, Bytes(4, '\xFF'));
    EXPECT_EQ(mend("cut.wav", cut + Bytes(100, '\x21'), true), made);
    const Bytes other_rate = with(24, f.rate == 8000 ? 44100 : 8000, 4);
    EXPECT_EQ(mend("rate.wav", other_rate, false), other_rate);
  }
}

// The marker may name any file: only a recording in a recordings folder
// whose header shows it unfinished is mended; a finished file, wherever it
// lies and whatever follows its data, stays byte for byte.
TEST_F(RecordingRepair, OnlyAnUnfinishedRecordingInARecordingsFolderIsMended) {
  const Bytes listed = listed_wav();
  EXPECT_EQ(mend("listed.wav", listed, false), listed);

  const Bytes cut = opened(pcm_wav(2000, 3000));
  const struct {
    const char* path;
    const Bytes& contents;
    bool mended;
  } table[] = {
      {"My Documents/song.wav", listed, false},
      {"My Documents/My Vocamo/song.wav", listed, false},
      {"My Documents/cut.wav", cut, false},
      {"My Documents/My Vocamo/old/cut.wav", cut, false},
      {"My Documents/My Vocamo/../cut.wav", cut, false},
      {"My Documents/My Vocamo/cut.wav", cut, true},
  };
  const std::wstring marker = L"\\Recording.txt";
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    device_.WriteHostFile(row.path, row.contents);
    std::wstring path = L"\\";
    for (const char* c = row.path; *c != 0; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    ASSERT_TRUE(vocamo::mark_unfinished(marker, path));
    EXPECT_EQ(vocamo::repair_unfinished(marker), row.mended);
    EXPECT_FALSE(os::FileInfo(marker).exists());
    const Bytes after = device_.ReadHostFile(row.path);
    if (row.mended) {
      EXPECT_EQ(after.size(), 44u + 3000u);
      EXPECT_EQ(get32(after, 40), 3000u);
    } else {
      EXPECT_EQ(after, row.contents);
    }
  }
}

TEST_F(RecordingRepair, TheMarkerNamesTheRecordingUntilItIsMended) {
  device_.WriteHostFile("My Documents/My Vocamo/cut.mp3", mp3_frames(2) + "\xFF");
  const std::wstring marker = L"\\Recording.txt";
  const std::wstring recording = L"\\My Documents\\My Vocamo\\cut.mp3";
  ASSERT_TRUE(vocamo::mark_unfinished(marker, recording));
  EXPECT_EQ(vocamo::read_unfinished(marker), recording);
  EXPECT_TRUE(vocamo::repair_unfinished(marker));
  EXPECT_EQ(device_.ReadHostFile("My Documents/My Vocamo/cut.mp3"), mp3_frames(2));
  EXPECT_FALSE(os::FileInfo(marker).exists());

  // A marker naming a file that is gone, or a damaged one, only goes away.
  for (const Bytes& contents : {Bytes("\\\0g\0o\0n\0e\0.\0w\0a\0v\0", 18), Bytes("odd"), Bytes()}) {
    device_.WriteHostFile("Recording.txt", contents);
    EXPECT_FALSE(vocamo::repair_unfinished(marker));
    EXPECT_FALSE(os::FileInfo(marker).exists());
  }
}

// A recording that cannot be written at the next start (read-only) stays
// named and is left as it is, also while another is recorded and finished;
// the first start that can write it mends it, or deletes it when it holds
// nothing whole, and only then does the marker go.
TEST_F(RecordingRepair, ARecordingThatCannotBeWrittenIsMendedAtALaterStart) {
  const std::wstring marker = L"\\Recording.txt";
  const struct {
    const char* name;
    Bytes contents;
    Bytes mended;  // empty: deleted
  } table[] = {
      {"cut.mp3", mp3_frames(3) + "\xFF\xFB", mp3_frames(3)},
      {"cut.wav", opened(pcm_wav(200, 3001)), pcm_wav(3000, 3000)},
      {"empty.wav", "", {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string host = std::string("My Documents/My Vocamo/") + row.name;
    const std::wstring path = L"\\My Documents\\My Vocamo\\" + std::wstring(row.name, row.name + std::strlen(row.name));
    device_.WriteHostFile(host, row.contents);
    ASSERT_TRUE(vocamo::mark_unfinished(marker, path));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(vocamo::repair_unfinished(marker));
    EXPECT_EQ(vocamo::read_unfinished(marker), path);
    EXPECT_EQ(device_.ReadHostFile(host), row.contents);
    // A recording made and finished meanwhile leaves the name as it was.
    const std::wstring other = L"\\My Documents\\My Vocamo\\other.wav";
    ASSERT_TRUE(vocamo::mark_unfinished(marker, other));
    EXPECT_EQ(vocamo::read_unfinished(marker), other);
    vocamo::clear_unfinished(marker, other);
    EXPECT_EQ(vocamo::read_unfinished(marker), path);

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(vocamo::repair_unfinished(marker));
    EXPECT_FALSE(os::FileInfo(marker).exists());
    if (row.mended.empty()) {
      EXPECT_FALSE(os::FileInfo(path).exists());
    } else {
      EXPECT_EQ(device_.ReadHostFile(host), row.mended);
    }
  }
}

}  // namespace
