// Quality harness: encodes reference signals, decodes them with ffmpeg and
// checks that every stream decodes cleanly, has the expected length, and
// keeps a segmental SNR floor per rate and bitrate. Skipped without ffmpeg.
// (Under tools/: it runs host processes and uses host temporary files.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/mp3_encoder.h"
#include "stream_reader.h"
#include "temp_device.h"
#include "temp_folder.h"

namespace {

struct Releaser {
  void operator()(audio::MP3EncoderParams* p) const { audio::mp3_encoder_release(p); }
};
using Encoder = std::unique_ptr<audio::MP3EncoderParams, Releaser>;

// Looked up on the PATH: starting ffmpeg itself to ask costs as much as a
// decode.
bool have_ffmpeg() {
  static const bool have = std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
  return have;
}

// A host file's name for mkstemp, in a folder of the test program's own in
// TMPDIR, which goes with the program however it ends.
std::string TempPattern() {
  static const ce::test::TempFolder folder("mp3enc_quality");
  return folder.str() + "/stream_XXXXXX";
}

bool have_madplay() {
  static const bool have = std::system("command -v madplay > /dev/null 2>&1") == 0;
  return have;
}

// What a second, fixed-point decoder (the recorder's own playback library,
// through its command line) says about the stream: empty when it decodes
// without complaint.
std::string madplay_errors(const std::vector<std::uint8_t>& mp3) {
  std::string path = TempPattern();
  const int fd = mkstemp(path.data());
  if (fd < 0) return "mkstemp failed";
  std::string errors;
  if (write(fd, mp3.data(), mp3.size()) != static_cast<ssize_t>(mp3.size())) errors = "write failed";
  close(fd);
  const std::string cmd = "madplay -q -o raw:/dev/null " + path + " 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) errors += line;
    pclose(p);
  }
  unlink(path.c_str());
  return errors;
}

struct Signal {
  std::vector<std::int16_t> left, right;  // right empty for mono
};

std::vector<std::uint8_t> encode(audio::MP3EncoderParams* e, const Signal& s) {
  std::vector<std::uint8_t> out, buf(audio::kMP3FlushBytes);
  for (std::size_t i = 0; i < s.left.size(); i += 1152) {
    const int n = static_cast<int>(std::min<std::size_t>(1152, s.left.size() - i));
    const int got = audio::mp3_encoder_encode(e, s.left.data() + i, s.right.empty() ? nullptr : s.right.data() + i, n,
                                              buf.data(), static_cast<int>(buf.size()));
    if (got > 0) out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  const int got = audio::mp3_encoder_flush(e, buf.data(), static_cast<int>(buf.size()));
  if (got > 0) out.insert(out.end(), buf.begin(), buf.begin() + got);
  return out;
}

struct Decoded {
  std::vector<std::int16_t> samples;  // interleaved
  std::string errors;
};

// Decodes with ffmpeg, resampled to `rate` when given (0 = the stream's own).
Decoded decode(const std::vector<std::uint8_t>& mp3, int channels, int rate) {
  Decoded d;
  std::string path = TempPattern();
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    d.errors = "mkstemp failed";
    return d;
  }
  if (write(fd, mp3.data(), mp3.size()) != static_cast<ssize_t>(mp3.size())) d.errors = "write failed";
  close(fd);
  const std::string err = path + ".err";
  std::string cmd = "ffmpeg -nostdin -v error -i " + path + " -f s16le -ac " + std::to_string(channels);
  if (rate > 0) cmd += " -ar " + std::to_string(rate);
  cmd += " - 2> " + err;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::int16_t buf[4096];
    for (std::size_t n; (n = std::fread(buf, 2, 4096, p)) > 0;) d.samples.insert(d.samples.end(), buf, buf + n);
    pclose(p);
  }
  {
    std::ifstream f(err);
    for (std::string line; std::getline(f, line);) d.errors += line + "\n";
  }
  unlink(path.c_str());
  unlink(err.c_str());
  return d;
}

// Deterministic signals.
std::vector<std::int16_t> speech_like(int n, int rate, std::uint32_t seed) {
  // Noise through two resonances (formant-like), under a 4 Hz syllable
  // envelope, around -14 dBFS.
  std::vector<std::int16_t> v(static_cast<std::size_t>(n));
  double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  const double pi = 3.14159265358979;
  auto coeffs = [&](double f, double r, double& a1, double& a2) {
    a1 = 2 * r * std::cos(2 * pi * f / rate);
    a2 = -r * r;
  };
  double a1, a2, b1, b2;
  coeffs(std::min(500.0, rate * 0.2), 0.97, a1, a2);
  coeffs(std::min(1800.0, rate * 0.3), 0.95, b1, b2);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double x = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    const double y = x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    const double z = x + b1 * z1 + b2 * z2;
    z2 = z1;
    z1 = z;
    const double env = 0.25 + 0.75 * std::pow(std::sin(pi * 4.0 * i / rate), 2);
    const double s = env * (0.05 * y + 0.08 * z);
    v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
  }
  return v;
}

std::vector<std::int16_t> sweep(int n, int rate, double f0, double f1) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double f = f0 * std::pow(f1 / f0, static_cast<double>(i) / n);
    phase += 2 * 3.14159265358979 * f / rate;
    v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(0.4 * 32767 * std::sin(phase)));
  }
  return v;
}

// The decoder's output lags the input by the codec delay: find it on a
// reference channel by cross-correlation.
int find_lag(const std::vector<std::int16_t>& x, const std::vector<std::int16_t>& y, int stride, int max_lag) {
  int best = 0;
  double best_c = -1e300;
  const int n = std::min<int>(static_cast<int>(x.size()), 8192);
  for (int lag = 0; lag < max_lag; ++lag) {
    double c = 0;
    for (int i = 0; i < n && (i + lag) * stride < static_cast<int>(y.size()); i += 2)
      c += static_cast<double>(x[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>((i + lag) * stride)];
    if (c > best_c) {
      best_c = c;
      best = lag;
    }
  }
  return best;
}

// Mean SNR over 1024-sample segments that carry signal, each clamped to
// -10..90 dB, skipping the first and last segments.
double segmental_snr(const std::vector<std::int16_t>& x, const std::vector<std::int16_t>& y, int stride, int ch,
                     int lag) {
  const int seg = 1024;
  double sum = 0;
  int count = 0;
  for (int start = 2 * seg; start + 3 * seg < static_cast<int>(x.size()); start += seg) {
    double sig = 0, noise = 0;
    for (int i = start; i < start + seg; ++i) {
      const std::size_t at = static_cast<std::size_t>((i + lag) * stride + ch);
      if (at >= y.size()) return count ? sum / count : -100;
      const double a = x[static_cast<std::size_t>(i)];
      sig += a * a;
      noise += (a - y[at]) * (a - y[at]);
    }
    if (sig < seg * 100.0) continue;  // below -50 dBFS: not a measuring segment
    sum += std::clamp(10 * std::log10(sig / std::max(noise, 1.0)), -10.0, 90.0);
    ++count;
  }
  return count ? sum / count : -100;
}

// SNR of a decoded tone of `freq` Hz: the least-squares sinusoid at that
// frequency against everything else, over the middle of the stream (no
// alignment needed, so a fractional resampling delay does not count).
double tone_snr(const std::vector<std::int16_t>& y, int stride, int ch, double freq, int rate) {
  const std::size_t frames = y.size() / static_cast<std::size_t>(stride);
  const std::size_t begin = frames / 4, end = frames * 3 / 4;
  const double w = 2 * 3.14159265358979 * freq / rate;
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double s = std::sin(w * i), c = std::cos(w * i), v = y[i * stride + ch];
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += v * s;
    yc += v * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double fit = 0, rest = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double f = a * std::sin(w * i) + b * std::cos(w * i);
    fit += f * f;
    rest += (y[i * stride + ch] - f) * (y[i * stride + ch] - f);
  }
  return 10 * std::log10(fit / std::max(rest, 1.0));
}

bool write_host_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::int16_t> read_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// What a command writes to its standard output and error.
std::string run_command(const std::string& command) {
  std::string text;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) text += line;
    pclose(p);
  }
  return text;
}

// One case per sample rate: both channel counts at each of the 14 bit rates
// of the rate's MPEG version, every stream decoded on its own and its length
// checked. Across the bit rates of one rate this covers the encoder's set-up
// branches: the output rate lowered (and the resampler run, with 31 or 32
// taps) when the bit rate is too small for the input rate, which also moves a
// stream to the other MPEG version (one or two granules a frame, the other
// side-information layout); the low-pass (fewer coded sub-bands) at the small
// bit rates and the full band at the large ones; frames with and without the
// padding slot (the 44.1 kHz family pads, 48 and 32 kHz never do); the bit
// reservoir at its tightest at the smallest bit rate, and switched off at
// 320 kbit/s; the largest quantized values, where the Huffman escape tables
// come in, at the largest. Two channels add mid/side stereo.
// The decoders are started once a case: ffmpeg decodes all 28 streams as
// separate inputs into separate outputs, madplay reads them one after the
// other; only when one complains are the streams decoded one at a time to
// name the culprit.
class Mp3QualityRates : public testing::TestWithParam<int> {};

TEST_P(Mp3QualityRates, EveryChannelAndBitrateDecodesCleanly) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int rate = GetParam();
  // A private host folder for the streams, removed afterwards.
  const ce::test::TempDevice folder;
  struct Stream {
    int channels, kbps, out_rate, spf;
    std::vector<std::uint8_t> mp3;
    std::size_t frames;
    std::string file;
  };
  std::vector<Stream> streams;
  const int n = rate * 2 / 5;
  const int version = rate > 24000 ? 1 : 0;
  for (int channels = 1; channels <= 2; ++channels) {
    for (int i = 1; i < 15; ++i) {
      const int kbps = mp3test::kKbps[version][i];
      SCOPED_TRACE(testing::Message() << rate << " Hz " << channels << " ch " << kbps << " kbit/s");
      Encoder e(audio::mp3_encoder_create(rate, channels, kbps));
      ASSERT_NE(e, nullptr);
      Signal s{speech_like(n, rate, 7u), {}};
      if (channels == 2) s.right = sweep(n, rate, 200, rate * 0.2);
      Stream stream{channels, kbps, e->output_rate, e->samples_per_frame, encode(e.get(), s), 0, ""};
      bool whole = false;
      stream.frames = mp3test::walk(stream.mp3, &whole).size();
      EXPECT_TRUE(whole);
      stream.file = folder.root() + "/" + std::to_string(channels) + "ch_" + std::to_string(kbps) + ".mp3";
      ASSERT_TRUE(write_host_file(stream.file, stream.mp3));
      streams.push_back(std::move(stream));
    }
  }
  ASSERT_EQ(streams.size(), 2u * 14);

  std::string inputs, outputs, files;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    inputs += " -i " + streams[i].file;
    outputs += " -map " + std::to_string(i) + ":a -f s16le -ac " + std::to_string(streams[i].channels) + " " +
               streams[i].file + ".raw";
    files += " " + streams[i].file;
  }
  const std::string errors = run_command("ffmpeg -nostdin -v error" + inputs + outputs);
  const std::string mad_errors = have_madplay() ? run_command("madplay -q -o raw:/dev/null" + files) : "";
  for (const Stream& stream : streams) {
    SCOPED_TRACE(testing::Message() << rate << " Hz " << stream.channels << " ch " << stream.kbps << " kbit/s");
    if (!errors.empty()) {
      EXPECT_EQ(decode(stream.mp3, stream.channels, 0).errors, "");
    }
    if (!mad_errors.empty()) {
      EXPECT_EQ(madplay_errors(stream.mp3), "");
    }
    // Every input sample (at the output rate) and the 528-sample delay come
    // out, and at most the flush's padding more.
    const long long expected = static_cast<long long>(n) * stream.out_rate / rate + 528;
    const long long got = static_cast<long long>(read_samples(stream.file + ".raw").size()) / stream.channels;
    EXPECT_GE(got + stream.spf, expected);
    EXPECT_LE(got, expected + 1728 + 2 * stream.spf);
    EXPECT_EQ(static_cast<long long>(stream.frames) * stream.spf, got);
  }
  // A complaint the streams decoded alone do not repeat still fails.
  EXPECT_EQ(errors, "");
  EXPECT_EQ(mad_errors, "");
}

INSTANTIATE_TEST_SUITE_P(Mp3Quality, Mp3QualityRates,
                         testing::Values(8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000));

// Floors sit about 3 dB under the measured values: a broken table, a lost
// granule or a misplaced frame costs far more. (32000 Hz stereo at 64
// kbit/s is resampled to 22050 Hz and back, so its waveform comparison
// carries a fractional-sample delay: low floors there.) A test a case.
struct SnrCase {
  int rate, channels, kbps;
  double tone, sweep, speech;  // floors in dB
};

void PrintTo(const SnrCase& c, std::ostream* out) {
  *out << c.rate << " Hz " << c.channels << " ch " << c.kbps << " kbit/s";
}

class Mp3QualitySnr : public testing::TestWithParam<SnrCase> {};

TEST_P(Mp3QualitySnr, SegmentalSnrFloors) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const SnrCase& c = GetParam();
  Encoder probe(audio::mp3_encoder_create(c.rate, c.channels, c.kbps));
  ASSERT_NE(probe, nullptr);
  const double top = std::min(probe->lowpass * 0.8, c.rate * 0.4);
  const int n = c.rate * 3;
  const std::vector<std::int16_t> speech = speech_like(n, c.rate, 99u);
  int lag = -1;
  const double floors[3] = {c.tone, c.sweep, c.speech};
  const char* names[3] = {"tone", "sweep", "speech"};
  // Speech first: its lag serves the periodic signals.
  for (int k : {2, 0, 1}) {
    Signal s;
    s.left = k == 0 ? mp3test::tone(n, 1000, c.rate, 0.5) : k == 1 ? sweep(n, c.rate, 50, top) : speech;
    if (c.channels == 2) s.right = k == 0 ? mp3test::tone(n, 1500, c.rate, 0.3) : speech_like(n, c.rate, 5u);
    Encoder e(audio::mp3_encoder_create(c.rate, c.channels, c.kbps));
    const Decoded d = decode(encode(e.get(), s), c.channels, c.rate);
    ASSERT_EQ(d.errors, "");
    if (lag < 0) lag = find_lag(s.left, d.samples, c.channels, 4000);
    double snr;
    if (k == 0) {
      snr = tone_snr(d.samples, c.channels, 0, 1000, c.rate);
      if (c.channels == 2) snr = (snr + tone_snr(d.samples, c.channels, 1, 1500, c.rate)) / 2;
    } else {
      snr = segmental_snr(s.left, d.samples, c.channels, 0, lag);
      if (c.channels == 2) snr = (snr + segmental_snr(s.right, d.samples, c.channels, 1, lag)) / 2;
    }
    std::printf("  %5d Hz %d ch %3d kbit/s %-6s: SNR %5.1f dB (lag %d)\n", c.rate, c.channels, c.kbps, names[k], snr,
                lag);
    EXPECT_GE(snr, floors[k]) << names[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Mp3Quality, Mp3QualitySnr,
                         testing::Values(SnrCase{44100, 1, 64, 63, 59, 23}, SnrCase{44100, 1, 96, 63, 59, 28},
                                         SnrCase{22050, 1, 32, 64, 58, 18}, SnrCase{44100, 2, 128, 64, 27, 24},
                                         SnrCase{8000, 1, 16, 80, 57, 13}, SnrCase{44100, 1, 32, 64, 58, 16},
                                         SnrCase{48000, 2, 320, 80, 37, 34}, SnrCase{32000, 2, 64, 60, 17, 16}),
                         [](const testing::TestParamInfo<SnrCase>& info) {
                           const SnrCase& c = info.param;
                           return std::to_string(c.rate) + "Hz_" + std::to_string(c.channels) + "ch_" +
                                  std::to_string(c.kbps) + "kbps";
                         });

}  // namespace
