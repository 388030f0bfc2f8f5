/*
 * Captures PCM audio from the default wave-in device and pushes each filled buffer to the owning
 * RecorderPCM. RecorderPCMImpl runs a device thread that receives the driver's MM_WIM_* messages.
 * The constructor opens the device and queues every buffer; on_data hands each returned buffer
 * downstream and queues it again; the destructor resets and closes the device before ending the
 * thread. One critical section guards the device handle and flags shared by the caller's thread
 * and the device thread. RecorderPCM forwards its public calls to the impl and cannot be pulled
 * from.
 */
#include "audio/recorder_pcm.h"

#include <vector>

#include "audio/device_thread.h"
#include "ce/mmsystem.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "liba/error.h"

namespace audio {
namespace {

// Twenty buffers of 5,000 frames stay queued with the driver, so capture goes on while one is
// handed downstream; at 44,100 Hz one buffer holds about 113 ms.
constexpr int kRecordBufferCount = 20;
constexpr std::uint32_t kBufferFrames = 5000;
// Handled after every notification posted before it: stop() waits for it.
constexpr UINT kDrained = WM_USER + 1;

}  // namespace

class RecorderPCMImpl : public DeviceThread {
 public:
  // The impl keeps a reference to owner and pushes into it from the device thread, so owner must
  // outlive it. If the thread, the format or the open fails, the constructor returns with device_
  // null, and start() then answers false.
  RecorderPCMImpl(RecorderPCM& owner, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
      : owner_(owner), channels_(channels), rate_(rate), bits_(bits) {
    for (WAVEHDR& h : headers_) h = WAVEHDR{};
    // Auto-reset event that the device thread sets when it handles kDrained; stop() waits on it.
    drained_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The thread must exist before waveInOpen, which sends its notifications to thread_id().
    if (!start_and_wait()) return;
    // Bytes per frame: 2 channels of 16 bits give 2 x 2 = 4, so each buffer holds 4 x 5,000 =
    // 20,000 bytes.
    const std::uint64_t align = block_align();
    const std::uint64_t size = align * kBufferFrames;
    // A zero format would give empty buffers that come back at once, forever.
    if (align == 0 || rate_ == 0 || align > 0xFFFF || channels_ > 0xFFFF || bits_ > 0xFFFF || size > 0xFFFFFFFFu) {
      return;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels_);
    format.nSamplesPerSec = rate_;
    format.nBlockAlign = static_cast<WORD>(align);
    format.nAvgBytesPerSec = static_cast<DWORD>(align * rate_);
    format.wBitsPerSample = static_cast<WORD>(bits_);
    format.cbSize = 0;
    // Held while buffers are queued, so an MM_WIM_DATA handled on the device thread cannot reach
    // on_data before every header is set up.
    liba::Lock hold(lock_);
    HWAVEIN device = nullptr;
    // CALLBACK_THREAD posts the open, data and close notifications as messages to the device
    // thread, where on_message handles them.
    if (waveInOpen(&device, WAVE_MAPPER, &format, thread_id(), 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) return;
    device_ = device;
    buffer_size_ = static_cast<std::uint32_t>(size);
    for (int i = 0; i < kRecordBufferCount; ++i) {
      buffers_[i].assign(buffer_size_, 0);
      WAVEHDR& h = headers_[i];
      h = WAVEHDR{};
      // lpData points into buffers_[i], which must not be resized while the header is with the
      // driver.
      h.lpData = buffers_[i].data();
      h.dwBufferLength = buffer_size_;
      waveInPrepareHeader(device_, &h, sizeof(WAVEHDR));
      waveInAddBuffer(device_, &h, sizeof(WAVEHDR));
    }
  }

  // closing_ is set before waveInReset so buffers returned by the reset are not queued again; the
  // thread is ended only after the device is closed, and drained_ is closed only after wait().
  ~RecorderPCMImpl() override {
    {
      liba::Lock hold(lock_);
      closing_ = true;
      if (device_ != nullptr) {
        waveInReset(device_);
        waveInClose(device_);
      }
    }
    if (thread_id() != 0) PostThreadMessageW(thread_id(), WM_QUIT, 0, 0);
    wait();
    if (drained_ != nullptr) CloseHandle(drained_);
  }

  // Capture begins only here; the constructor queues buffers but does not start the device.
  bool start() {
    liba::Lock hold(lock_);
    if (device_ == nullptr) return false;
    const bool ok = waveInStart(device_) == MMSYSERR_NOERROR;
    // A failed start leaves the recorder marked stopped.
    stopped_ = !ok;
    return ok;
  }

  bool stop() {
    {
      liba::Lock hold(lock_);
      // A repeated stop() returns at once, without waiting for another drain.
      if (stopped_) return true;
      if (device_ == nullptr || waveInStop(device_) != MMSYSERR_NOERROR) {
        stopped_ = false;
        return false;
      }
      stopped_ = true;
    }
    // The buffer under way has been posted back to this thread with what it
    // holds; wait until it has been pushed downstream.
    if (GetCurrentThreadId() != thread_id() && drained_ != nullptr && PostThreadMessageW(thread_id(), kDrained, 0, 0)) {
      // Skipped on the device thread itself, which would wait on an event only it can set; if the
      // post fails, stop() returns without waiting.
      WaitForSingleObject(drained_, INFINITE);
    }
    return true;
  }

  bool is_stopped() {
    liba::Lock hold(lock_);
    return stopped_;
  }
  bool is_open() {
    liba::Lock hold(lock_);
    // False once on_data has seen every buffer come back with none left queued, or once the device
    // has closed.
    return device_ != nullptr && capturing_;
  }
  std::uint32_t channels() {
    liba::Lock hold(lock_);
    return channels_;
  }
  std::uint32_t bits() {
    liba::Lock hold(lock_);
    return bits_;
  }
  std::uint32_t rate() {
    liba::Lock hold(lock_);
    return rate_;
  }
  std::uint32_t bitrate() {
    liba::Lock hold(lock_);
    // Example: 2 channels, 16 bits, 44,100 Hz give 4 x 44,100 x 8 = 1,411,200 bits per second.
    return static_cast<std::uint32_t>(block_align() * rate_ * 8);
  }
  std::uint32_t buffer_size() {
    liba::Lock hold(lock_);
    return buffer_size_;
  }

 private:
  // Rounds bits up to whole bytes: 12-bit mono takes 2 bytes per frame.
  std::uint64_t block_align() const { return static_cast<std::uint64_t>(channels_) * ((bits_ + 7ull) / 8); }

  void on_message(const MSG& msg) override {
    switch (msg.message) {
      // Only takes and drops the lock, so the device thread waits here until the constructor has
      // released it.
      case MM_WIM_OPEN: {
        liba::Lock hold(lock_);
        break;
      }
      // With the handle cleared, start() fails and on_data queues nothing more.
      case MM_WIM_CLOSE: {
        liba::Lock hold(lock_);
        device_ = nullptr;
        stopped_ = true;
        break;
      }
      case MM_WIM_DATA:
        on_data(reinterpret_cast<WAVEHDR*>(msg.lParam));
        break;
      case kDrained:
        SetEvent(drained_);
        break;
      default:
        break;
    }
  }

  // Runs on the device thread for each buffer the driver returns: full, or partly filled after a
  // stop or reset.
  void on_data(WAVEHDR* header) {
    liba::Lock hold(lock_);
    if (header == nullptr) return;
    waveInUnprepareHeader(device_, header, sizeof(WAVEHDR));
    // dwBytesRecorded is capped at the buffer length, so the pushed block never reaches past the
    // buffer.
    const std::uint32_t recorded = std::min(header->dwBytesRecorded, header->dwBufferLength);
    owner_.push(PCMData(SharedBuffer(header->lpData, recorded), channels_, bits_, rate_));
    bool all_done = true;
    // The returned header is itself done, so all_done holds only if no other buffer is still
    // queued with the driver.
    for (const WAVEHDR& h : headers_) all_done = all_done && (h.dwFlags & WHDR_DONE) != 0;
    if (all_done) {
      // The device has been reset or starves: the buffers stay with us.
      capturing_ = false;
      return;
    }
    capturing_ = true;
    // Clearing the flags drops WHDR_DONE and WHDR_PREPARED so the header can be prepared and added
    // again.
    header->dwUser = 0;
    header->dwFlags = 0;
    header->dwBytesRecorded = 0;
    // While the destructor is closing, returned buffers are kept rather than queued again.
    if (!closing_ && device_ != nullptr) {
      waveInPrepareHeader(device_, header, sizeof(WAVEHDR));
      waveInAddBuffer(device_, header, sizeof(WAVEHDR));
    }
  }

  liba::CriticalSection lock_;
  RecorderPCM& owner_;
  // headers_[i] describes buffers_[i]; the two arrays are indexed together.
  WAVEHDR headers_[kRecordBufferCount];
  std::vector<char> buffers_[kRecordBufferCount];
  HWAVEIN device_ = nullptr;
  std::uint32_t buffer_size_ = 0;
  // Starts true so is_open() reports an open device before any buffer has returned.
  bool capturing_ = true;
  bool stopped_ = false;
  bool closing_ = false;
  std::uint32_t channels_, rate_, bits_;
  HANDLE drained_ = nullptr;
};

RecorderPCM::RecorderPCM(std::uint32_t channels, std::uint32_t sample_rate, std::uint32_t bits_per_sample)
    : impl_(std::make_unique<RecorderPCMImpl>(*this, channels, sample_rate, bits_per_sample)) {}

// Destroying the impl first ends its thread while this object, which the thread pushes into, is
// still whole.
RecorderPCM::~RecorderPCM() { impl_.reset(); }

// The recorder pushes captured data from its own thread, so a pull from downstream ends the
// program.
PCMData& RecorderPCM::get_data(PCMData& /*out*/, std::uint32_t /*count*/) {
  liba::fatal_error(L"RecorderPCM::get_data", L"get_data unexpected - recorder is active object");
}

bool RecorderPCM::start() { return impl_->start(); }
bool RecorderPCM::stop() { return impl_->stop(); }
bool RecorderPCM::is_stopped() { return impl_->is_stopped(); }
bool RecorderPCM::is_open() { return impl_->is_open(); }
std::uint32_t RecorderPCM::get_channels() { return impl_->channels(); }
std::uint32_t RecorderPCM::get_bits_per_sample() { return impl_->bits(); }
std::uint32_t RecorderPCM::get_sample_rate() { return impl_->rate(); }
std::uint32_t RecorderPCM::get_bitrate() { return impl_->bitrate(); }
std::uint32_t RecorderPCM::get_buffer_size() { return impl_->buffer_size(); }

}  // namespace audio
