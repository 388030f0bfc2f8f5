// The test seam over the platform's own parts: the device, the clock, the
// screen and the headless sound devices.
#include "ce/testing.h"

#include <mutex>

#include "backend/headless/audio_headless.h"
#include "backend/headless/headless_display.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/device.h"
#include "kernel/network.h"
#include "kernel/not_implemented.h"
#include "kernel/registry_store.h"
#include "media/wav_file.h"
#include "program/end_signals.h"
#include "user/ipc.h"

namespace ce::testing {

namespace {

// Both converters copy channels, rate and bits across unchanged, so the seam's format and the
// media layer's format always describe the same PCM layout.
PcmFormat FromMedia(const media::PcmFormat& format) { return PcmFormat{format.channels, format.rate, format.bits}; }
media::PcmFormat ToMedia(const PcmFormat& format) {
  return media::PcmFormat{format.channels, format.rate, format.bits};
}

}  // namespace

void SetStrictMode(bool strict) { kernel::SetStrictMode(strict); }
void InstallEndSignalHandlers() { program::InstallEndSignals(); }

std::string DeviceRoot() { return device::Root(); }
std::string DeviceRuntimeFolder() { return device::RuntimeFolder(); }
// Three KEY=VALUE settings that select the SDL backend with SDL's dummy video and audio drivers.
std::vector<std::string> WindowWithoutADisplay() {
  return {"DEVICE_BACKEND=sdl", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
}
HWND DeviceForeground() { return user::ipc::Foreground(); }
// The result of FlushPending is discarded, and the flush must run before device::Reset.
void ReloadDevice() {
  // What was written to the registry goes to the device it was written on.
  (void)kernel::registry::FlushPending();
  device::Reset();
  // A new device's interfaces count from what they show, not on from the
  // totals an earlier test's adapters ran up.
  kernel::network::ForgetCounters();
}

static_assert(kStart2010 == kernel::clock::kStart2010, "the tests start where the device's clock starts");

// The start tick is in milliseconds and the start system time in 100 ns units; AdvanceClock then
// moves the virtual clock by whole milliseconds.
void UseVirtualClock(std::uint64_t startTickMs, std::uint64_t startSystemTime100ns) {
  kernel::clock::UseVirtualClock(startTickMs, startSystemTime100ns);
}
void UseRealClock() { kernel::clock::UseRealClock(); }
void AdvanceClock(std::uint64_t ms) { kernel::clock::Advance(ms); }

void ReloadScreen() { gdi::Screen::Reset(); }

// Returns CLR_INVALID whenever the current screen's display is not the headless one, since only
// that display can be read back.
COLORREF ScreenPixel(int x, int y) {
  const auto screen = gdi::Screen::Current();
  const auto* display = dynamic_cast<const backend::HeadlessDisplay*>(&screen->display());
  return display ? display->Pixel(x, y) : CLR_INVALID;
}

void PokeScreenMemory(int x, int y, std::uint32_t value) {
  const auto screen = gdi::Screen::Current();
  // Coordinates are checked against the screen's width and height first, so on a 240-wide screen x
  // = 240 returns without writing and valid x runs 0 to 239.
  if (x < 0 || y < 0 || x >= screen->width() || y >= screen->height()) return;
  // The write into screen memory is made while holding the GDI lock, so it cannot interleave with
  // other code that holds that lock.
  std::lock_guard guard(gdi::GdiLock());
  screen->view().Write(x, y, value);
}

void KeepPlayedAudio(bool keep) { backend::headless::KeepPlayedAudio(keep); }

std::vector<PlayedBuffer> TakePlayedAudio() {
  std::vector<PlayedBuffer> out;
  // The backend's buffers are taken in one call; each one's bytes are moved rather than copied,
  // and its format is converted.
  for (backend::headless::PlayedBuffer& played : backend::headless::TakePlayedAudio()) {
    out.push_back(PlayedBuffer{played.startMs, played.device, played.stream, FromMedia(played.format), played.volume,
                               std::move(played.bytes)});
  }
  return out;
}

std::vector<std::uint8_t> MakeWav(const PcmFormat& format, const std::vector<std::uint8_t>& samples) {
  // 44 bytes are reserved for the header, which WriteWavHeader fills using the sample count; the
  // samples follow, so 7 samples give a 51-byte file.
  std::vector<std::uint8_t> file(44);
  media::WriteWavHeader(file.data(), ToMedia(format), static_cast<std::uint32_t>(samples.size()));
  file.insert(file.end(), samples.begin(), samples.end());
  return file;
}

std::optional<WavLayout> ParseWav(const std::uint8_t* bytes, std::size_t size) {
  const auto image = media::ParseWav(bytes, size);
  // Any layout media::ParseWav refuses gives nullopt.
  if (!image) return std::nullopt;
  return WavLayout{FromMedia(image->format), image->dataOffset, image->dataSize};
}

}  // namespace ce::testing
