#include "audio/chains.h"

#include <cstring>

#include "audio/mp3_decoder.h"
#include "audio/wav_info.h"
#include "chain_formats.h"
#include "os/file.h"

namespace audio {

namespace {

// Format tags of MPEG audio carried in a WAV file.
constexpr std::uint32_t kWaveFormatMpeg = 0x50;
constexpr std::uint32_t kWaveFormatMpegLayer3 = 0x55;

// A file that begins as RIFF/WAVE but holds no MPEG audio. Once the WAV
// readers have refused it (24 or 32 bits, a rate no device plays, another
// codec, a damaged header), it is no recording this system plays: the
// MP3 reader would take chance bit patterns in its samples for frame
// headers. MPEG audio in a WAV file holds real frames and goes on to it.
bool is_wav_without_mpeg(const std::wstring& path) {
  os::File file(path, 0);
  char head[12];
  if (!file.is_ok() || file.read(head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return false;
  }
  WAVInfoPCM info;
  if (file.seek(0) == 0 || !read_wav_header(info, file)) return true;
  return info.format_tag != kWaveFormatMpeg && info.format_tag != kWaveFormatMpegLayer3;
}

}  // namespace

std::unique_ptr<RecordChain> create_record_chain(const std::wstring& path, const std::wstring& format_name,
                                                 std::uint32_t mp3_bitrate, bool append) {
  if (format_name == format_name_pcm) return std::make_unique<RecordChainWAV>(path, append);
  if (format_name == format_name_mp3) return chain_formats::create_mp3_record_chain(path, mp3_bitrate, append);
  if (format_name == format_name_adpcm) return chain_formats::create_adpcm_record_chain(path, append);
  if (format_name == format_name_gsm) return chain_formats::create_gsm_record_chain(path, append);
  return nullptr;
}

std::unique_ptr<PlayChain> create_play_chain(const std::wstring& path) {
  using Opener = std::unique_ptr<PlayChain> (*)(const std::wstring&);
  static constexpr Opener kWav[] = {chain_formats::open_pcm_chain, chain_formats::open_adpcm_chain,
                                    chain_formats::open_gsm_chain};
  static constexpr Opener kOthers[] = {chain_formats::open_vorbis_chain, chain_formats::open_mpc_chain,
                                       chain_formats::open_mp3_chain};
  const auto first_open = [&path](const auto& openers) -> std::unique_ptr<PlayChain> {
    for (Opener open : openers) {
      std::unique_ptr<PlayChain> chain = open(path);
      if (chain && chain->get_reader() != nullptr && chain->get_reader()->is_open()) return chain;
    }
    return nullptr;
  };
  if (std::unique_ptr<PlayChain> chain = first_open(kWav)) return chain;
  if (is_wav_without_mpeg(path)) return nullptr;
  return first_open(kOthers);
}

bool is_mp3_at_unplayed_rate(PlayChain& chain) {
  const std::uint32_t rate = chain.get_reader()->get_sample_rate();
  return chain.get_format_name() == format_name_mp3 && rate != 0 && !mp3_rate_is_played(rate);
}

}  // namespace audio
