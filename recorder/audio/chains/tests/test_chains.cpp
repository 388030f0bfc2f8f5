/*
 * Tests the audio chain factories and templates. Record chains take PCM blocks through an encoder
 * into a file writer. Play chains open a file with a reader and hand decoded PCM to a provider,
 * and a play chain's reader can be linked to a record chain of its own format to copy data without
 * re-encoding. A pair of fake GSM codecs lets the templates run without a real codec. Each
 * recording is made in its own scope, so the chain's destruction finishes the file before a play
 * chain opens it.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "audio/block_coder.h"
#include "audio/chains.h"
#include "wav_test_files.h"

namespace {

using namespace wav_test;

std::wstring Path() { return TestPath(); }

// Stand-ins for a block codec, so the chain templates can be tried with any
// format: one "GSM" block holds the first 65 bytes of 320 samples, and
// decodes to 320 samples that repeat its bytes.
class FakeEncoderGSM : public audio::BlockEncoderPCM<audio::GSMData>, public audio::Encoder {
 public:
  std::uint32_t get_bitrate() override { return 13000; }

 protected:
  // Only mono 16-bit 8000 Hz input gets a block format: 640 bytes, which is 320 samples. Any other
  // input gets an empty PCMData.
  void get_block_format(audio::PCMData& out, const audio::PCMData& in) override {
    out = in.channels == 1 && in.bits == 16 && in.rate == 8000 ? audio::PCMData(audio::SharedBuffer(640), 1, 16, 8000)
                                                               : audio::PCMData();
  }
  void encode_block(audio::GSMData& out, const audio::PCMData& in) override {
    // Keeps bytes 0 to 64 of the 640-byte block, so each encoded block is 65 bytes.
    out.buffer = audio::SharedBuffer(in.buffer, 0, 65);
  }
};

class FakeDecoderGSM : public audio::BlockDecoderPCM<audio::GSMData> {
 protected:
  void decode_block(audio::PCMData& out, const audio::GSMData& in) override {
    // Each 65-byte block becomes ten copies of its first 64 bytes, giving 640 bytes or 320
    // samples. For example, 130 input bytes give 1280 output bytes.
    std::string samples;
    for (std::uint32_t b = 0; b < in.size() / 65; ++b) {
      for (int r = 0; r < 10; ++r) samples += Bytes(audio::SharedBuffer(in.buffer, b * 65, 64));
    }
    out = PCMBlock(samples);
  }
  // Rounds up to whole 320-sample blocks: 690 frames give (690 + 319) / 320 = 3 blocks.
  std::uint32_t count_blocks(std::uint32_t frames) override { return (frames + 319) / 320; }
};

using GSMPlayChain = audio::PlayChainReaderDecoder<audio::FileReaderWAVGSM, FakeDecoderGSM>;
using GSMRecordChain = audio::RecordChainBase<FakeEncoderGSM, audio::FileWriterWAVGSM, audio::FileReaderWAVGSM>;

// Drains a provider into one string through a temporary consumer, pulling up to 16384 at a time
// until a block comes back empty.
std::string PullAll(audio::Provider<audio::PCMData>* provider) {
  audio::Consumer<audio::PCMData> puller;
  audio::connect(provider, &puller);
  std::string all;
  for (;;) {
    audio::PCMData block;
    puller.pull(block, 16384);
    if (block.size() == 0) break;
    all += Bytes(block.buffer);
  }
  // Disconnects before returning, so the provider is not left connected to the local consumer,
  // which goes out of scope here.
  audio::connect<audio::PCMData>(provider, nullptr);
  return all;
}

TEST(Chains, APCMRecordingPlaysBackThroughThePCMChain) {
  // 12000 mono samples at 8000 Hz, which is 1.5 s of sound and 24000 bytes.
  const std::string samples = Sine(12000, 1, 440.0, 8000);
  {
    std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), L"PCM", 0, false));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->get_format_name(), L"PCM");
    // The samples go in as two uneven blocks, so the writer must join them in order.
    chain->get_consumer()->on_data(PCMBlock(samples.substr(0, 10000)));
    chain->get_consumer()->on_data(PCMBlock(samples.substr(10000)));
    // For PCM, the bitrate is 8000 Hz × 16 bits = 128000.
    EXPECT_EQ(chain->get_encoder()->get_bitrate(), 128000u);
    // For PCM, the writer counts every byte it is given, so the count equals the input size.
    EXPECT_EQ(chain->get_writer()->get_written(), samples.size());
    EXPECT_TRUE(chain->get_writer()->is_open());
  }
  std::unique_ptr<audio::PlayChain> play(audio::create_play_chain(Path()));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->get_format_name(), L"PCM");
  // A PCM chain's title is the file's path.
  EXPECT_EQ(play->get_title(), Path());
  EXPECT_DOUBLE_EQ(play->get_reader()->get_length_time(), 1.5);
  EXPECT_TRUE(SameBytes(PullAll(play->get_provider()), samples));
  EXPECT_TRUE(play->get_reader()->is_end());
}

TEST(Chains, RecordFormatNamesAreMatchedExactly) {
  struct Case {
    const wchar_t* name;
    bool made;
  };
  // Matching is case-sensitive: "PCM" and lowercase "mp3" make chains, while "pcm", "MP3" and
  // "Mp3" do not. Neither does the container name "WAV" or the empty name.
  const Case cases[] = {
      {L"PCM", true},  {L"pcm", false},  {L"Mp3", false}, {L"MP3", false}, {L"", false},
      {L"WAV", false}, {L"ADPCM", true}, {L"GSM", true},  {L"mp3", true},
  };
  for (const Case& c : cases) {
    const std::wstring name = c.name;
    std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), name, 32000, false));
    EXPECT_EQ(chain != nullptr, c.made) << std::string(name.begin(), name.end());
    if (!chain) continue;
    EXPECT_EQ(chain->get_format_name(), name);
    // The chain is destroyed before the existence check, so the check sees what the writer leaves
    // behind.
    chain.reset();
    // A WAV writer makes its file on the first block; the MP3 writer at once.
    EXPECT_EQ(Exists(Path()), name == L"mp3");
    // Deleting the file keeps one case's file from being seen by the next case's check.
    os::delete_file(Path());
  }
}

TEST(Chains, ThePlayFactoryTakesTheFirstFormatThatOpensTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* format;  // null: no chain
  };
  {
    // Records one second at 22050 Hz through the mp3 chain to get a real MP3 image for the cases
    // below.
    std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), L"mp3", 32000, false));
    ASSERT_NE(chain, nullptr);
    chain->get_consumer()->on_data(PCMBlock(Sine(22050, 1, 440.0, 22050), 1, 16, 22050));
  }
  const std::string mp3 = ReadFile(Path());
  // MPEG-1 Layer II of one channel at 192 kbit/s plays; at 224 kbit/s, which
  // that layer does not allow, the decoder plays none of it.
  std::string layer2_192, layer2_224;
  // Ten frames each, built from a four-byte header followed by filler bytes.
  for (int i = 0; i < 10; ++i) {
    layer2_192 += "\xFF\xFD\xA0\xC0" + std::string(622, '\x55');
    layer2_224 += "\xFF\xFD\xB0\xC0" + std::string(727, '\x55');
  }
  const Case cases[] = {
      // A WAV file is a WAV file or nothing, though its samples hold what
      // look like MP3 frames; MPEG audio in a WAV file plays as MP3.
      {"24-bit WAV", Riff(FmtChunk({1, 1, 8000, 24000, 3, 24, ""}) + Chunk("data", mp3)), nullptr},
      {"MP3 in WAV", Riff(FmtChunk({0x55, 1, 22050, 4000, 1, 0, ""}) + Chunk("data", mp3)), L"mp3"},
      {"MP3", mp3, L"mp3"},
      {"Layer II", layer2_192, L"mp3"},
      {"Layer II at a bit rate its mode does not allow", layer2_224, nullptr},
      {"PCM", PCMWav(Ramp(800)), L"PCM"},
      // An empty file counts as an open MP3 file with nothing in it.
      {"empty file", "", L"mp3"},
      {"junk", Ramp(5000), nullptr},
      {"PCM with a zero channel count", Riff(FmtChunk({1, 0, 8000, 0, 0, 16, ""}) + Chunk("data", "abcd")), nullptr},
      {"MS ADPCM", ADPCMWav(Ramp(512), 1000), L"ADPCM"},
      {"GSM", GSMWav(Ramp(650), 3200), L"GSM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same path, so each factory call sees only that case's bytes.
    WriteFile(Path(), c.bytes);
    std::unique_ptr<audio::PlayChain> chain(audio::create_play_chain(Path()));
    if (c.format == nullptr) {
      EXPECT_EQ(chain, nullptr);
      continue;
    }
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->get_format_name(), c.format);
    EXPECT_TRUE(chain->get_reader()->is_open());
  }
  // A path to a file that does not exist gives no chain.
  EXPECT_EQ(audio::create_play_chain(L"%my_documents%/missing.wav"), nullptr);
}

TEST(Chains, ADecoderChainDecodesTheBlocksItsReaderGives) {
  // Four 65-byte GSM blocks, declared in the header as 1280 samples.
  const std::string data = Ramp(65 * 4);
  WriteFile(Path(), GSMWav(data, 320 * 4));
  GSMPlayChain chain(new audio::FileReaderWAVGSM(Path()), Path(), L"GSM");
  ASSERT_TRUE(chain.get_reader()->is_open());
  // The reader's length counts blocks, not samples.
  EXPECT_EQ(chain.get_reader()->get_length(), 4u);
  std::string expected;
  for (int b = 0; b < 4; ++b) {
    for (int r = 0; r < 10; ++r) expected += data.substr(b * 65, 64);
  }
  EXPECT_TRUE(SameBytes(PullAll(chain.get_provider()), expected));
  EXPECT_TRUE(chain.get_reader()->is_end());
}

TEST(Chains, ARecordChainEncodesIntoItsWriterAndFinishesTheFileLast) {
  {
    GSMRecordChain chain(new FakeEncoderGSM, Path(), L"GSM", false);
    EXPECT_EQ(chain.get_encoder()->get_bitrate(), 13000u);
    // 1380 bytes, which is 690 samples. Two whole 320-sample blocks are encoded at once, giving
    // 130 bytes; the last 50 samples wait in the encoder.
    chain.get_consumer()->on_data(PCMBlock(Ramp(640 * 2 + 100)));
    // The written count is checked while the chain is alive, before the last partial block is
    // flushed.
    EXPECT_EQ(chain.get_writer()->get_written(), 130u);
  }
  const std::string file = ReadFile(Path());
  // After destruction the third, padded block is flushed: 3 × 65 = 195 data bytes. Because that
  // length is odd, a pad byte follows the 60-byte header and the data.
  ASSERT_EQ(file.size(), 60u + 195u + 1u) << "the odd data chunk's pad byte";
  EXPECT_EQ(Get32(file, 56), 195u) << "the encoder's flushed last block is in the final header";
  EXPECT_EQ(Get32(file, 48), 690u) << "the samples recorded, not the padding of the last block";
  // Each block holds the first 65 bytes of the consecutive 640-byte pieces of the ramp. The last
  // piece is only 100 bytes long, so its 65 bytes are all recorded samples.
  EXPECT_TRUE(SameBytes(file.substr(60, 195),
                        Ramp(640).substr(0, 65) + Ramp(640, 640).substr(0, 65) + Ramp(100, 1280).substr(0, 65)));
}

TEST(Chains, AReaderIsOfferedOnlyToTheRecordChainOfItsFormat) {
  const std::wstring pcm_source = TestPath(".pcm.wav");
  const std::wstring gsm_source = TestPath(".gsm.wav");
  WriteFile(pcm_source, PCMWav(Ramp(3000)));
  WriteFile(gsm_source, GSMWav(Ramp(65 * 3), 320 * 3));
  // Kind 0 is a PCM WAV reader with no decoder, and kind 1 is the fake GSM decoder chain. The
  // record chains use the same numbering.
  const auto play_chain = [&](int kind) -> std::unique_ptr<audio::PlayChain> {
    if (kind == 0) {
      return std::make_unique<audio::PlayChainReaderOnly<audio::FileReaderWAVPCM>>(
          new audio::FileReaderWAVPCM(pcm_source), pcm_source, L"PCM");
    }
    return std::make_unique<GSMPlayChain>(new audio::FileReaderWAVGSM(gsm_source), gsm_source, L"GSM");
  };
  const auto record_chain = [&](int kind) -> std::unique_ptr<audio::RecordChain> {
    if (kind == 0) return std::make_unique<audio::RecordChainWAV>(Path(), false);
    return std::make_unique<GSMRecordChain>(new FakeEncoderGSM, Path(), L"GSM", false);
  };
  for (int play = 0; play < 2; ++play) {
    for (int record = 0; record < 2; ++record) {
      SCOPED_TRACE(testing::Message() << "play " << play << " record " << record);
      // Removes the previous iteration's output, so only a linked copy leaves a file behind.
      os::delete_file(Path());
      {
        auto source = play_chain(play);
        auto target = record_chain(record);
        const bool linked = source->accept(*target);
        EXPECT_EQ(linked, play == record);
        // Copying the whole file reaches the target's writer only when linked.
        source->get_reader()->read(source->get_reader()->get_length());
        EXPECT_EQ(target->get_writer()->get_written(), linked ? (play == 0 ? 3000u : 195u) : 0u);
      }
      if (play == record) {
        const std::string copied = ReadFile(Path());
        EXPECT_TRUE(
            SameBytes(copied.substr(play == 0 ? 44 : 60, play == 0 ? 3000 : 195), play == 0 ? Ramp(3000) : Ramp(195)));
      }
    }
  }
}

// Files of the compressed formats, made at test time by their encoders from
// a WAV file we write; each opens in its own chain, whatever its name.
TEST(Chains, CompressedFilesOpenInTheirOwnChains) {
  // Runs each installed external encoder on one second of 44.1 kHz stereo audio. Encoders that are
  // not installed are skipped, and the whole test is skipped if none ran.
  struct Case {
    const char* tool;
    const char* command;  // "$in" and "$out" stand for the two files
    const wchar_t* format;
  };
  const Case cases[] = {
      {"oggenc", "oggenc -Q -o $out $in", L"Vorbis"},
      {"mpcenc", "mpcenc --silent --overwrite $in $out.mpc && mv $out.mpc $out", L"MPC"},
      {"lame", "lame --quiet $in $out", L"mp3"},
  };
  const std::wstring source = TestPath(".src.wav");
  {
    audio::FileWriterWAVPCM writer(source, false);
    writer.on_data(PCMBlock(Sine(44100, 2, 440.0, 44100), 2, 16, 44100));
  }
  int ran = 0;
  for (const Case& c : cases) {
    if (!HasTool(c.tool)) continue;
    SCOPED_TRACE(c.tool);
    ++ran;
    std::string command = c.command;
    // "$in" appears once in each command, while "$out" can appear more than once (the mpcenc
    // command has it twice), so every "$out" is replaced in a loop.
    command.replace(command.find("$in"), 3, Quote(TestHostPath(".src.wav")));
    for (std::size_t at; (at = command.find("$out")) != std::string::npos;)
      command.replace(at, 4, Quote(TestHostPath(".audio")));
    ASSERT_TRUE(RunTool(command)) << command;
    std::unique_ptr<audio::PlayChain> chain(audio::create_play_chain(TestPath(".audio")));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->get_format_name(), c.format);
    EXPECT_EQ(chain->get_title(), TestPath(".audio"));
    EXPECT_EQ(chain->get_reader()->get_sample_rate(), 44100u);
    EXPECT_NEAR(chain->get_reader()->get_length_time(), 1.0, 0.1);
    audio::PCMData block;
    audio::Consumer<audio::PCMData> puller;
    audio::connect(chain->get_provider(), &puller);
    // Pulling one block is enough to show that the chain decodes something.
    EXPECT_GT(puller.pull(block, 4096).size(), 0u);
    // Disconnects so the provider is not left connected to the local consumer.
    audio::connect<audio::PCMData>(chain->get_provider(), nullptr);
  }
  if (ran == 0) GTEST_SKIP() << "none of the encoders is installed";
}

TEST(Chains, AnMP3ChainIsTitledByItsTagWhenTheTagHasATitle) {
  if (!HasTool("lame")) GTEST_SKIP() << "lame is not installed";
  {
    audio::FileWriterWAVPCM writer(TestPath(".src.wav"), false);
    writer.on_data(PCMBlock(Sine(22050, 1, 440.0, 22050), 1, 16, 22050));
  }
  struct Case {
    const char* tag;
    std::wstring title;
  };
  // With a title in the tag, the chain is titled by it. With only an artist, the title falls back
  // to the path.
  const Case cases[] = {{"--tt 'Night Song' --ta Someone", L"Night Song"}, {"--ta Someone", Path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string command = "lame --quiet --id3v1-only " + std::string(c.tag) + " " +
                                Quote(TestHostPath(".src.wav")) + " " + Quote(TestHostPath());
    ASSERT_TRUE(RunTool(command)) << command;
    std::unique_ptr<audio::PlayChain> chain(audio::create_play_chain(Path()));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->get_format_name(), L"mp3");
    EXPECT_EQ(chain->get_title(), c.title);
  }
}

// The last block of a recording is padded with silence; the file's "fact"
// count and what its reader plays end with the last recorded sample. The
// length counts the whole blocks only.
TEST(Chains, BlockCodedRecordingsPlayBackThroughTheirChains) {
  struct Case {
    const wchar_t* format;
    std::uint32_t samples;
    std::uint32_t blocks, length;
    std::uint32_t fact_at, data_at, block_bytes;
  };
  // ADPCM blocks are 256 bytes and GSM blocks are 65 bytes. 8000 samples fill exactly 16 ADPCM
  // blocks or 25 GSM blocks. 7900 samples still need 16 and 25 blocks, but the length counts only
  // whole ones: 15 and 24. The two formats' headers put the fact count and the data at different
  // offsets.
  for (const Case& c : {Case{L"ADPCM", 8000, 16, 16, 78, 90, 256}, Case{L"GSM", 8000, 25, 25, 48, 60, 65},
                        Case{L"ADPCM", 7900, 16, 15, 78, 90, 256}, Case{L"GSM", 7900, 25, 24, 48, 60, 65}}) {
    SCOPED_TRACE(std::string(c.format, c.format + std::wcslen(c.format)) + " " + std::to_string(c.samples));
    const std::string samples = Sine(c.samples, 1, 440.0, 8000);
    {
      std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), c.format, 0, false));
      ASSERT_NE(chain, nullptr);
      chain->get_consumer()->on_data(PCMBlock(samples));
      EXPECT_TRUE(chain->get_writer()->is_open());
    }
    const std::string file = ReadFile(Path());
    // For example, GSM gives 25 × 65 = 1625 data bytes. That length is odd, so the file ends with
    // one pad byte.
    const std::uint32_t data = c.blocks * c.block_bytes;
    EXPECT_EQ(Get32(file, c.fact_at), c.samples);
    EXPECT_EQ(Get32(file, c.data_at - 4), data);
    EXPECT_EQ(file.size(), c.data_at + data + data % 2) << "an odd data chunk has its pad byte";
    // The RIFF size field at offset 4 counts everything after the first 8 bytes.
    EXPECT_EQ(Get32(file, 4), file.size() - 8);
    std::unique_ptr<audio::PlayChain> play(audio::create_play_chain(Path()));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->get_format_name(), c.format);
    EXPECT_EQ(play->get_reader()->get_length(), c.length);
    const std::string decoded = PullAll(play->get_provider());
    // The decoded output is cut to the fact count, so it matches the input's size even though the
    // last block is padded.
    ASSERT_EQ(decoded.size(), samples.size());
    // A lossy copy of the tone: close to it sample by sample.
    double error = 0;
    double power = 0;
    // Sums the squared error and the squared signal over the 16-bit samples. Requiring the error
    // to stay below a tenth of the power means the signal-to-error ratio is above 10 dB.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
      const double a = static_cast<std::int16_t>(Get16(samples, i));
      const double b = static_cast<std::int16_t>(Get16(decoded, i));
      error += (a - b) * (a - b);
      power += a * a;
    }
    EXPECT_LT(error, power / 10);

    // Its reader copies into a record chain of the same format as it is.
    std::unique_ptr<audio::RecordChain> pcm(audio::create_record_chain(TestPath(".pcm.wav"), L"PCM", 0, false));
    EXPECT_FALSE(play->accept(*pcm));
    std::unique_ptr<audio::RecordChain> same(audio::create_record_chain(TestPath(".copy.wav"), c.format, 0, false));
    // The reader is rewound because the decode above left it at the end.
    play->get_reader()->seek(0);
    ASSERT_TRUE(play->accept(*same));
    EXPECT_TRUE(play->get_reader()->read(play->get_reader()->get_length()));
    same.reset();
    // A copy through the linked reader and writer gives the same bytes as the recording.
    EXPECT_TRUE(SameBytes(ReadFile(TestPath(".copy.wav")), ReadFile(Path())));
  }
}

// Every chain plays a file of known length on the device, and its reader
// goes to any place asked for, as the chain says.
TEST(Chains, EveryChainIsASeekableFileOnTheDevice) {
  struct Case {
    const wchar_t* format;
    std::uint32_t rate, bitrate;
  };
  // Each case records rate × 2 samples, which is two seconds at the format's rate. mp3 uses 22050
  // Hz and is given a bitrate.
  for (const Case& c :
       {Case{L"PCM", 8000, 0}, Case{L"ADPCM", 8000, 0}, Case{L"GSM", 8000, 0}, Case{L"mp3", 22050, 32000}}) {
    SCOPED_TRACE(std::string(c.format, c.format + std::wcslen(c.format)));
    {
      std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), c.format, c.bitrate, false));
      ASSERT_NE(chain, nullptr);
      chain->get_consumer()->on_data(PCMBlock(Sine(c.rate * 2, 1, 440.0, c.rate), 1, 16, c.rate));
    }
    std::unique_ptr<audio::PlayChain> play(audio::create_play_chain(Path()));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->get_format_name(), c.format);
    audio::FileReader& reader = *play->get_reader();
    EXPECT_FALSE(play->is_stream());
    EXPECT_NEAR(reader.get_length_time(), 2.0, 0.1);
    EXPECT_FALSE(play->is_remote());
    EXPECT_TRUE(play->can_seek());
    // Seeking to half the length should give a position time near one second, within 0.05 s.
    reader.seek(reader.get_length() / 2);
    EXPECT_NEAR(reader.get_position_time(), 1.0, 0.05);
    reader.seek(0);
    EXPECT_EQ(reader.get_position(), 0u);
  }
}

TEST(Chains, AnMP3RecordingPlaysBackAndCopiesFrameForFrame) {
  {
    std::unique_ptr<audio::RecordChain> chain(audio::create_record_chain(Path(), L"mp3", 32000, false));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->get_encoder()->get_bitrate(), 32000u);
    // One second at 22050 Hz, which the reader must report back as the sample rate.
    chain->get_consumer()->on_data(PCMBlock(Sine(22050, 1, 440.0, 22050), 1, 16, 22050));
    EXPECT_TRUE(chain->get_writer()->is_open());
  }
  std::unique_ptr<audio::PlayChain> play(audio::create_play_chain(Path()));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->get_format_name(), L"mp3");
  EXPECT_EQ(play->get_reader()->get_sample_rate(), 22050u);
  EXPECT_NEAR(play->get_reader()->get_length_time(), 1.0, 0.1);

  std::unique_ptr<audio::RecordChain> copy(audio::create_record_chain(TestPath(".copy.mp3"), L"mp3", 32000, false));
  ASSERT_TRUE(play->accept(*copy));
  // Reading the whole length sends every MP3 frame to the copy's writer. Resetting the copy then
  // finishes its file before the two files are compared byte for byte.
  play->get_reader()->read(play->get_reader()->get_length());
  copy.reset();
  EXPECT_TRUE(SameBytes(ReadFile(TestPath(".copy.mp3")), ReadFile(Path())));
}

}  // namespace
