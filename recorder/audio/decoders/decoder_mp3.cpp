#include <algorithm>
#include <cstdint>

#include "audio/mp3_decoder.h"
#include "audio/mp3_reader.h"

namespace audio {

DecoderMP3::DecoderMP3() : state_(mp3_decoder_create()) {}

DecoderMP3::~DecoderMP3() { mp3_decoder_destroy(state_); }

void DecoderMP3::restart() {
  if (state_ != nullptr) mp3_decoder_reset(state_);
}

void DecoderMP3::decode_block(PCMData& out, const MP3Data& in) {
  out = PCMData();
  MP3FrameInfo first;
  if (state_ == nullptr || in.size() < 4 || !parse_frame_header(in.buffer.data(), first)) return;
  if (!mp3_rate_is_played(first.sample_rate)) return;
  // The block holds one frame, or the frames of a seek's lead-in one after
  // another: each frame of the first one's kind within frame_size is
  // decoded in turn.
  const std::uint8_t* bytes = in.buffer.data();
  const std::uint32_t span = std::max(in.frame_size, first.frame_length);
  std::uint32_t frames = 0;
  MP3FrameInfo info;
  for (std::uint32_t at = 0;
       at < span && at + 4 <= in.size() && parse_frame_header(bytes + at, info) && info.version == first.version &&
       info.layer == first.layer && info.sample_rate == first.sample_rate && info.channels == first.channels;
       at += info.frame_length) {
    ++frames;
  }
  const std::uint32_t frame_bytes = first.channels * first.samples * 2;
  SharedBuffer pcm(frames * frame_bytes);
  std::uint8_t* target = pcm.make_unique();
  std::uint32_t written = 0;
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    parse_frame_header(bytes + at, info);
    std::uint32_t consumed = 0;
    std::uint32_t made = 0;
    const int result = mp3_decoder_decode(state_, bytes + at, in.size() - at, target + written, frame_bytes, &consumed,
                                          &made, 16, false);
    // A frame that does not decode gives nothing (the first after a seek
    // whose main data lies before the lead-in, say); the next may.
    if (result == kMP3DecodeDone) written += made;
    at += info.frame_length;
  }
  if (written == 0) return;
  out = PCMData(SharedBuffer(pcm, 0, written), first.channels, 16, first.sample_rate);
}

}  // namespace audio
