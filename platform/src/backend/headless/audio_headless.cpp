#include "backend/headless/audio_headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <string>

#include "kernel/clock.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/device_path.h"
#include "backend/wav_file.h"

namespace ce::backend::headless {
namespace {

constexpr DWORD kAllStandardFormats = 0x0FFF;

struct PlayedRecord {
  std::atomic<bool> keep{false};
  std::mutex mutex;
  std::deque<PlayedBuffer> buffers;
  std::size_t bytes = 0;
  std::uint64_t streams = 0;
};

PlayedRecord& Record() {
  static PlayedRecord* record = new PlayedRecord;  // device threads may outlive static destruction
  return *record;
}

// The speaker's WAV file, shared by every open stream.
class SpeakerFile {
 public:
  void Write(const std::string& path, const backend::PcmFormat& format, const std::uint8_t* bytes, std::size_t count,
             std::uint32_t volume) {
    std::lock_guard guard(mutex_);
    if (path != path_) Open(path, format);
    if (!file_) return;
    // One buffer for every write: it grows to the largest sound written
    // and is used again.
    std::vector<std::uint8_t>& data = data_;
    if (format == format_) {
      data.assign(bytes, bytes + count);
    } else {
      data.clear();
      backend::ConvertPcm(format, bytes, count, format_, data);
    }
    backend::ApplyVolume(format_, data.data(), data.size(), volume);
    if (data.empty() || data.size() > 0xFFFFFFFFu - 36 - size_) return;
    std::fseek(file_, 0, SEEK_END);
    std::fwrite(data.data(), 1, data.size(), file_);
    size_ += static_cast<std::uint32_t>(data.size());
    // The header is kept right after every write, so the file is whole
    // however the program ends.
    std::uint8_t header[44];
    backend::WriteWavHeader(header, format_, size_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    std::fflush(file_);
  }

 private:
  void Open(const std::string& path, const backend::PcmFormat& format) {
    if (file_) std::fclose(file_);
    path_ = path;
    format_ = format;
    size_ = 0;
    // The speaker file is opened without waiting: a FIFO or device named as
    // the speaker would block the sound thread for good.
    const int fd = kernel::fs::OpenRegularHostFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file_) {
      const std::string why = kernel::fs::HostOpenFailure(path, errno);
      if (fd >= 0) ::close(fd);
      ce::kernel::Diagnostic("platform: cannot write the speaker file \"%s\": %s; nothing is heard", path.c_str(),
                             why.c_str());
      return;
    }
    std::uint8_t header[44];
    backend::WriteWavHeader(header, format_, 0);
    std::fwrite(header, 1, sizeof header, file_);
    std::fflush(file_);
  }

  std::mutex mutex_;
  std::string path_;
  std::FILE* file_ = nullptr;
  backend::PcmFormat format_;
  std::uint32_t size_ = 0;
  std::vector<std::uint8_t> data_;
};

SpeakerFile& Speaker() {
  static SpeakerFile* speaker = new SpeakerFile;
  return *speaker;
}

class HeadlessSink final : public backend::AudioSink {
 public:
  HeadlessSink(UINT device, const backend::PcmFormat& format, std::uint64_t stream)
      : device_(device), format_(format), stream_(stream) {}

  void Play(const std::uint8_t* bytes, std::size_t count, std::uint32_t volume) override {
    const std::string path = ce::device::SettingOr("speaker", "");
    if (!path.empty()) Speaker().Write(path, format_, bytes, count, volume);
    PlayedRecord& r = Record();
    if (!r.keep.load()) return;
    const auto limit = static_cast<std::size_t>(ce::device::SettingNumber("speaker_memory_limit", 64ll << 20));
    std::lock_guard guard(r.mutex);
    PlayedBuffer played;
    played.startMs = kernel::clock::NowMs();
    played.device = device_;
    played.stream = stream_;
    played.format = format_;
    played.volume = volume;
    played.bytes.assign(bytes, bytes + count);
    r.bytes += count;
    r.buffers.push_back(std::move(played));
    while (r.bytes > limit && !r.buffers.empty()) {
      r.bytes -= r.buffers.front().bytes.size();
      r.buffers.pop_front();
    }
  }

 private:
  UINT device_;
  backend::PcmFormat format_;
  std::uint64_t stream_;
};

// The microphone: a WAV file's samples in the asked format, then silence;
// or a generated signal. The file is read as the capture goes, a second of
// it at a time when it is converted, so a long file costs no more memory
// than a short one.
class HeadlessSource final : public backend::AudioSource {
 public:
  HeadlessSource(const backend::PcmFormat& format, const std::string& mic) : format_(format) {
    if (mic == "tone") {
      frequency_ = static_cast<double>(ce::device::SettingNumber("mic_frequency", 440));
    } else if (mic == "silence") {
      sine_ = false;
    } else {
      OpenFile(mic);
    }
  }
  ~HeadlessSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Capture(std::uint8_t* bytes, std::size_t count) override {
    const unsigned align = format_.BlockAlign();
    const std::uint8_t silence = format_.bits == 8 ? 0x80 : 0x00;
    if (haveFile_) {
      const std::size_t take = fd_ < 0 ? 0 : same_ ? ReadSamples(bytes, count) : TakeConverted(bytes, count);
      std::memset(bytes + take, silence, count - take);
      return;
    }
    for (std::size_t f = 0; f < count / align; ++f) {
      int v = 0;
      if (sine_) {
        const double phase = 2.0 * std::numbers::pi * frequency_ * static_cast<double>(frame_) / format_.rate;
        v = static_cast<int>(std::lround(8192.0 * std::sin(phase)));
      }
      ++frame_;
      for (unsigned c = 0; c < format_.channels; ++c) {
        std::uint8_t* p = bytes + f * align + c * (format_.bits / 8);
        if (format_.bits == 8) {
          p[0] = static_cast<std::uint8_t>((v >> 8) + 128);
        } else {
          const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
          p[0] = static_cast<std::uint8_t>(u);
          p[1] = static_cast<std::uint8_t>(u >> 8);
        }
      }
    }
  }

 private:
  void OpenFile(const std::string& path) {
    haveFile_ = true;
    // Only a regular file: a FIFO's open would block the device for good.
    const int fd = kernel::fs::OpenRegularHostFile(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      ce::kernel::Diagnostic("platform: cannot read the microphone file \"%s\"; recording silence", path.c_str());
      return;
    }
    const auto wav = backend::ParseWavFile(
        [fd](std::uint64_t offset, std::uint8_t* out, std::size_t n) { return ReadAt(fd, offset, out, n); },
        static_cast<std::uint64_t>(st.st_size));
    if (!wav) {
      ::close(fd);
      ce::kernel::Diagnostic("platform: \"%s\" is not a PCM WAV file; recording silence", path.c_str());
      return;
    }
    fd_ = fd;
    wav_ = wav->format;
    next_ = wav->dataOffset;
    end_ = wav->dataOffset + wav->dataSize;
    same_ = wav_ == format_;
    if (!same_) {
      // Room for a second of the file and what it becomes, made once.
      input_.resize(static_cast<std::size_t>(wav_.rate) * wav_.BlockAlign());
      converted_.reserve(static_cast<std::size_t>(format_.rate) * format_.BlockAlign());
    }
  }

  // Reads up to `count` bytes at `offset`, through short reads; stops at
  // the end of the file or an error.
  static std::size_t ReadAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // The file's samples as they are, straight into the capture buffer.
  std::size_t ReadSamples(std::uint8_t* bytes, std::size_t count) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - next_));
    std::size_t got = ReadAt(fd_, next_, bytes, want);
    got -= got % format_.BlockAlign();
    // A file that became shorter ends the sound where it now ends.
    next_ = got < want ? end_ : next_ + got;
    return got;
  }

  // The file's samples converted, a second of the file at a time: a
  // conversion of whole seconds steps through the samples exactly as one
  // of the whole file does.
  std::size_t TakeConverted(std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (taken_ == converted_.size()) {
        converted_.clear();
        taken_ = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), end_ - next_));
        if (want == 0) break;
        std::size_t got = ReadAt(fd_, next_, input_.data(), want);
        got -= got % wav_.BlockAlign();
        next_ = got < want ? end_ : next_ + got;
        backend::ConvertPcm(wav_, input_.data(), got, format_, converted_);
        if (converted_.empty()) break;
      }
      const std::size_t n = std::min(count - done, converted_.size() - taken_);
      std::memcpy(bytes + done, converted_.data() + taken_, n);
      taken_ += n;
      done += n;
    }
    return done;
  }

  backend::PcmFormat format_;
  bool haveFile_ = false;
  int fd_ = -1;
  backend::PcmFormat wav_;
  bool same_ = true;
  std::uint64_t next_ = 0;  // file offset of the next sample to take
  std::uint64_t end_ = 0;   // file offset where the samples end
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> converted_;
  std::size_t taken_ = 0;  // bytes of converted_ given out
  bool sine_ = true;
  double frequency_ = 440.0;
  std::uint64_t frame_ = 0;
};

UINT DeviceCount(const char* key) {
  const long long n = ce::device::SettingNumber(key, 1);
  return n < 0 ? 0 : static_cast<UINT>(std::min(n, 8ll));
}

bool FailsOpen(const char* key) { return ce::device::SettingOr(key, "") == "open"; }

bool FormatAllowed(const backend::PcmFormat& format) {
  const std::string only = ce::device::SettingOr("speaker_only_format", "");
  if (only.empty()) return true;
  unsigned rate = 0, bits = 0, channels = 0;
  if (std::sscanf(only.c_str(), "%u,%u,%u", &rate, &bits, &channels) != 3) return true;
  return format == backend::PcmFormat{channels, rate, bits};
}

// The microphone the device was given, if any.
std::string MicSetting() { return ce::device::SettingOr("mic", ""); }

}  // namespace

void KeepPlayedAudio(bool keep) {
  PlayedRecord& r = Record();
  std::lock_guard guard(r.mutex);
  r.keep.store(keep);
  if (keep) return;
  r.buffers.clear();
  r.bytes = 0;
}

std::vector<PlayedBuffer> TakePlayedAudio() {
  PlayedRecord& r = Record();
  std::lock_guard guard(r.mutex);
  std::vector<PlayedBuffer> out(std::make_move_iterator(r.buffers.begin()), std::make_move_iterator(r.buffers.end()));
  r.buffers.clear();
  r.bytes = 0;
  return out;
}

UINT HeadlessAudio::OutputCount() { return DeviceCount("speaker_devices"); }

backend::DeviceInfo HeadlessAudio::OutputInfo(UINT device) {
  backend::DeviceInfo info;
  info.name = L"Speaker " + std::to_wstring(device);
  info.formats = static_cast<DWORD>(ce::device::SettingNumber("speaker_formats", kAllStandardFormats));
  return info;
}

MMRESULT HeadlessAudio::OpenOutput(UINT device, const backend::PcmFormat& format,
                                   std::unique_ptr<backend::AudioSink>* sink) {
  if (device >= OutputCount()) return MMSYSERR_BADDEVICEID;
  if (!backend::IsSupportedFormat(format) || !FormatAllowed(format)) return WAVERR_BADFORMAT;
  if (FailsOpen("speaker_fail")) return MMSYSERR_ALLOCATED;
  if (sink) {
    PlayedRecord& r = Record();
    std::uint64_t stream = 0;
    {
      std::lock_guard guard(r.mutex);
      stream = ++r.streams;
    }
    *sink = std::make_unique<HeadlessSink>(device, format, stream);
  }
  return MMSYSERR_NOERROR;
}

UINT HeadlessAudio::InputCount() { return MicSetting().empty() ? 0 : DeviceCount("mic_devices"); }

backend::DeviceInfo HeadlessAudio::InputInfo(UINT device) {
  backend::DeviceInfo info;
  info.name = L"Microphone " + std::to_wstring(device);
  info.formats = kAllStandardFormats;
  info.channels = 2;
  return info;
}

MMRESULT HeadlessAudio::OpenInput(UINT device, const backend::PcmFormat& format,
                                  std::unique_ptr<backend::AudioSource>* source) {
  if (device >= InputCount()) return MMSYSERR_BADDEVICEID;
  if (!backend::IsSupportedFormat(format)) return WAVERR_BADFORMAT;
  if (FailsOpen("mic_fail")) return MMSYSERR_ALLOCATED;
  if (source) *source = std::make_unique<HeadlessSource>(format, MicSetting());
  return MMSYSERR_NOERROR;
}

}  // namespace ce::backend::headless
