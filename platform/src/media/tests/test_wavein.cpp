#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <numbers>
#include <string>
#include <vector>

#include "ce/mmsystem.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "fifo_wait.h"
#include "kernel/clock.h"
#include "kernel/device.h"
#include "media/audio_backend.h"
#include "media/wav_file.h"
#include "scoped_setting.h"

namespace {

namespace clock = ce::kernel::clock;
using ce::test::ScopedSetting;

using clock::kStart2010;
const WAVEFORMATEX kMono16 = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};  // 1600 bytes last 100 ms

struct Buffer {
  explicit Buffer(std::size_t bytes) : data(bytes, 'x') {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  // A copy has a header of its own over its own bytes.
  Buffer(const Buffer& other) : Buffer(other.data.size()) {}
  Buffer& operator=(const Buffer&) = delete;
  std::int16_t Sample(std::size_t i) const {
    std::int16_t v = 0;
    std::memcpy(&v, data.data() + 2 * i, 2);
    return v;
  }
  std::vector<char> data;
  WAVEHDR header{};
};

class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override { clock::UseVirtualClock(0, kStart2010); }

  // A desktop has no microphone of its own: the tests ask for the tone.
  ScopedSetting tone_{"DEVICE_MIC", "tone"};

  HWAVEIN OpenToThisThread(const WAVEFORMATEX& format = kMono16) {
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &format, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    MSG msg{};
    EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, MM_WIM_OPEN);
    return device;
  }
  void Queue(HWAVEIN device, std::vector<Buffer>& buffers) {
    for (Buffer& b : buffers) {
      ASSERT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  // The next MM_WIM_DATA, with the tick it arrived at.
  WAVEHDR* NextData(DWORD* tick = nullptr) {
    MSG msg{};
    EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, MM_WIM_DATA);
    if (tick) *tick = GetTickCount();
    return reinterpret_cast<WAVEHDR*>(msg.lParam);
  }
  void CloseAfterReset(HWAVEIN device) {
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, MM_WIM_CLOSE);
  }
};

TEST_F(WaveIn, BuffersFillInTurnWithTheGeneratedSignal) {
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPSW caps{};
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

  HWAVEIN device = OpenToThisThread();
  std::vector<Buffer> buffers(3, Buffer(1600));
  Queue(device, buffers);
  clock::Advance(500);  // nothing is recorded before the start
  EXPECT_EQ(buffers[0].header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
  DWORD tick = 0;
  for (int i = 0; i < 3; ++i) {
    WAVEHDR* header = NextData(&tick);
    EXPECT_EQ(header, &buffers[i].header);
    EXPECT_EQ(tick, 600u + 100u * i);
    EXPECT_EQ(header->dwBytesRecorded, 1600u);
    EXPECT_EQ(header->dwFlags, WHDR_PREPARED | WHDR_DONE);
  }
  // A 440 Hz sine at a quarter of full scale, continuing across buffers.
  for (std::size_t frame : {std::size_t{1}, std::size_t{5}, std::size_t{801}}) {
    const std::size_t b = frame / 800;
    const double expected = 8192.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 8000.0);
    EXPECT_EQ(buffers[b].Sample(frame % 800), static_cast<std::int16_t>(std::lround(expected))) << frame;
  }
  CloseAfterReset(device);
}

TEST_F(WaveIn, StopReturnsTheBufferUnderWayAndKeepsTheRest) {
  HWAVEIN device = OpenToThisThread();
  std::vector<Buffer> buffers(3, Buffer(1600));
  Queue(device, buffers);
  waveInStart(device);
  clock::Advance(150);
  EXPECT_EQ(NextData(), &buffers[0].header);
  ASSERT_EQ(waveInStop(device), MMSYSERR_NOERROR);
  WAVEHDR* cut = NextData();
  EXPECT_EQ(cut, &buffers[1].header);
  EXPECT_EQ(cut->dwBytesRecorded, 800u) << "50 ms of 8 kHz 16-bit mono";
  EXPECT_EQ(buffers[2].header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  // Stopped: nothing more comes until a start.
  clock::Advance(1000);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR) << "stopping twice is harmless";
  waveInStart(device);
  DWORD tick = 0;
  EXPECT_EQ(NextData(&tick), &buffers[2].header);
  EXPECT_EQ(tick, 1250u);
  CloseAfterReset(device);
}

TEST_F(WaveIn, ResetReturnsEveryBuffer) {
  HWAVEIN device = OpenToThisThread();
  std::vector<Buffer> buffers(4, Buffer(1600));
  Queue(device, buffers);
  EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);
  waveInStart(device);
  clock::Advance(30);
  ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  std::vector<DWORD> recorded;
  for (int i = 0; i < 4; ++i) recorded.push_back(NextData()->dwBytesRecorded);
  EXPECT_EQ(recorded, (std::vector<DWORD>{480, 0, 0, 0}));
  for (const Buffer& b : buffers) EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
  MSG msg{};
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, MM_WIM_CLOSE);
}

TEST_F(WaveIn, MicrophoneFileIsReadInTheAskedFormatThenSilence) {
  // 8-bit mono at 4 kHz: a ramp 0x80, 0x90, ... of 4 samples.
  const std::string path = ce::device::Root() + "/mic.wav";
  std::vector<std::uint8_t> image(44);
  const std::uint8_t samples[] = {0x80, 0x90, 0xA0, 0xB0};
  ce::media::WriteWavHeader(image.data(), ce::media::PcmFormat{1, 4000, 8}, sizeof samples);
  image.insert(image.end(), std::begin(samples), std::end(samples));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(image.data(), 1, image.size(), file);
  std::fclose(file);
  ScopedSetting mic("DEVICE_MIC", path);

  HWAVEIN device = OpenToThisThread();  // 16-bit mono at 8 kHz
  std::vector<Buffer> buffers(1, Buffer(24));
  Queue(device, buffers);
  waveInStart(device);
  NextData();
  const std::int16_t expected[] = {0, 0, 4096, 4096, 8192, 8192, 12288, 12288, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(buffers[0].Sample(i), expected[i]) << i;
  CloseAfterReset(device);
}

// The microphone's file written as `format` holding `data`, with a data
// size in its header of `declared` bytes (the file is made that long, the
// rest a hole that costs no disk).
std::string WriteMicFile(const std::string& name, const ce::media::PcmFormat& format,
                         const std::vector<std::uint8_t>& data, std::uint32_t declared) {
  const std::string path = ce::device::Root() + "/" + name;
  std::uint8_t header[44];
  ce::media::WriteWavHeader(header, format, declared);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path;
  std::fwrite(header, 1, sizeof header, file);
  std::fwrite(data.data(), 1, data.size(), file);
  std::fclose(file);
  ::truncate(path.c_str(), static_cast<off_t>(sizeof header + declared));
  return path;
}

WAVEFORMATEX Wanted(const ce::media::PcmFormat& f) {
  return {WAVE_FORMAT_PCM,
          static_cast<WORD>(f.channels),
          f.rate,
          f.rate * f.BlockAlign(),
          static_cast<WORD>(f.BlockAlign()),
          static_cast<WORD>(f.bits),
          0};
}

// Whatever the capture's pieces, the microphone gives what the conversion
// of the whole file gives, then silence: in the file's own format, and
// converted to other rates, widths and channel counts across the pieces in
// which the file is read.
TEST_F(WaveIn, AMicrophoneFileGivesItsWholeConversionInAnyPieces) {
  using ce::media::PcmFormat;
  const struct {
    PcmFormat file, asked;
  } cases[] = {
      {{1, 8000, 16}, {1, 8000, 16}},
      {{2, 44100, 16}, {1, 8000, 16}},
      {{1, 22050, 8}, {2, 44100, 16}},
      {{2, 11025, 16}, {1, 22050, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file.rate << " Hz " << c.file.channels << " ch " << c.file.bits << " bits to "
                                    << c.asked.rate << " Hz " << c.asked.channels << " ch " << c.asked.bits);
    // 2.3 seconds of changing samples.
    std::vector<std::uint8_t> data(c.file.rate * 23 / 10 * c.file.BlockAlign());
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    ScopedSetting mic("DEVICE_MIC", WriteMicFile("mic.wav", c.file, data, static_cast<std::uint32_t>(data.size())));
    std::vector<std::uint8_t> expected;
    ce::media::ConvertPcm(c.file, data.data(), data.size(), c.asked, expected);
    const WAVEFORMATEX wanted = Wanted(c.asked);
    HWAVEIN device = OpenToThisThread(wanted);
    // Pieces of uneven sizes, a few frames up to more than a second, and
    // room for silence after the sound.
    std::vector<Buffer> buffers;
    std::size_t room = 0;
    for (std::size_t frames : {3u, 700u, 50000u, 1u, 90000u, 8000u}) {
      buffers.emplace_back(frames * c.asked.BlockAlign());
      room += frames * c.asked.BlockAlign();
    }
    ASSERT_GT(room, expected.size() + 64);
    Queue(device, buffers);
    waveInStart(device);
    std::vector<std::uint8_t> heard;
    for (Buffer& b : buffers) {
      WAVEHDR* header = NextData();
      ASSERT_EQ(header, &b.header);
      heard.insert(heard.end(), b.data.begin(), b.data.begin() + header->dwBytesRecorded);
    }
    ASSERT_EQ(heard.size(), room);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin())) << "the sound differs";
    const std::uint8_t silence = c.asked.bits == 8 ? 0x80 : 0;
    EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(expected.size()), heard.end(),
                            [&](std::uint8_t b) { return b == silence; }))
        << "then silence";
    CloseAfterReset(device);
  }
}

// The process's peak of resident memory in kB, since `reset` cleared it.
long PeakKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long peak = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  }
  std::fclose(status);
  return peak;
}

bool ResetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool done = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && done;
}

// A ten-minute microphone file (100 MB) is read as the capture goes: opening
// and recording from it costs a few buffers of memory, not the file's size,
// in its own format and converted.
TEST_F(WaveIn, ALongMicrophoneFileIsReadAsTheCaptureGoes) {
  using ce::media::PcmFormat;
  const PcmFormat cd{2, 44100, 16};
  const std::uint32_t seconds = 600;
  // The first frame is known; the rest is silence.
  const std::vector<std::uint8_t> first = {0x34, 0x12, 0x78, 0x56};
  ScopedSetting mic("DEVICE_MIC", WriteMicFile("long.wav", cd, first, seconds * cd.rate * cd.BlockAlign()));
  for (const PcmFormat asked : {cd, PcmFormat{1, 8000, 16}}) {
    SCOPED_TRACE(testing::Message() << asked.rate << " Hz");
    if (!ResetPeak()) GTEST_SKIP() << "the peak of memory cannot be reset here";
    const long before = PeakKilobytes();
    const WAVEFORMATEX wanted = Wanted(asked);
    HWAVEIN device = OpenToThisThread(wanted);
    std::vector<Buffer> buffers(1, Buffer(asked.rate / 10 * asked.BlockAlign()));
    Queue(device, buffers);
    waveInStart(device);
    NextData();
    // Left 0x1234 and right 0x5678, or their mean in mono.
    EXPECT_EQ(buffers[0].Sample(0), asked.channels == 2 ? 0x1234 : (0x1234 + 0x5678) / 2);
    CloseAfterReset(device);
    const long grown = PeakKilobytes() - before;
    EXPECT_LT(grown, 16 * 1024) << "kB more at the peak";
  }
}

// A FIFO named as the microphone file is no file: the microphone opens (and
// records silence) where reading it would have waited for a writer for good.
TEST_F(WaveIn, AMicrophoneFileThatIsAFifoHoldsNothingUp) {
  const std::string path = ce::device::Root() + "/mic.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ScopedSetting mic("DEVICE_MIC", path);
  auto opened = std::async(std::launch::async, [] {
    HWAVEIN device = nullptr;
    const MMRESULT status = waveInOpen(&device, WAVE_MAPPER, &kMono16, 0, 0, CALLBACK_NULL);
    if (status == MMSYSERR_NOERROR) waveInClose(device);
    return status;
  });
  EXPECT_TRUE(ce::test::EndsWithoutAWriter(opened, path)) << "waveInOpen blocked in the FIFO";
  EXPECT_EQ(opened.get(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ::unlink(path.c_str());
}

TEST_F(WaveIn, AbsentFailingAndSilentMicrophones) {
  for (const char* setting : {"DEVICE_MIC", "DEVICE_MIC_DEVICES"}) {
    ScopedSetting none(setting, std::string(setting) == "DEVICE_MIC" ? "" : "0");
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInGetNumDevs(), 0u) << setting;
    EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &kMono16, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER) << setting;
    EXPECT_EQ(waveInOpen(&device, 0, &kMono16, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER) << setting;
    EXPECT_EQ(device, nullptr);
  }
  {
    ScopedSetting fail("DEVICE_MIC_FAIL", "open");
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &kMono16, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(device, nullptr);
  }
  ScopedSetting silence("DEVICE_MIC", "silence");
  HWAVEIN device = OpenToThisThread();
  std::vector<Buffer> buffers(1, Buffer(16));
  EXPECT_EQ(waveInAddBuffer(device, &buffers[0].header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  Queue(device, buffers);
  waveInStart(device);
  NextData();
  EXPECT_EQ(buffers[0].data, std::vector<char>(16, 0));
  CloseAfterReset(device);
}

// A function callback that hands each filled buffer straight back.
struct Requeue {
  int filled = 0;
};
void CALLBACK RequeueCallback(HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WIM_DATA) return;
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  auto* state = reinterpret_cast<Requeue*>(instance);
  if (header->dwBytesRecorded == 0) return;  // the reset's return
  if (++state->filled < 5) waveInAddBuffer(static_cast<HWAVEIN>(device), header, sizeof(WAVEHDR));
}

TEST_F(WaveIn, CallbackAddsTheBufferBack) {
  Requeue state;
  HWAVEIN device = nullptr;
  ASSERT_EQ(waveInOpen(&device, 0, &kMono16, reinterpret_cast<DWORD_PTR>(RequeueCallback),
                       reinterpret_cast<DWORD_PTR>(&state), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Buffer buffer(160);
  waveInPrepareHeader(device, &buffer.header, sizeof(WAVEHDR));
  waveInAddBuffer(device, &buffer.header, sizeof(WAVEHDR));
  waveInStart(device);
  clock::Advance(200);
  EXPECT_EQ(state.filled, 5);
  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInUnprepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

}  // namespace
