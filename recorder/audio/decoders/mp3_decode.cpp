/*
 * Decodes MPEG audio one frame per call with libmad and writes the synthesized samples as
 * interleaved little-endian PCM of 8, 16, 24 or 32 bits. A caller creates a state, passes it to
 * mp3_decoder_decode for each frame, may reset it to drop what earlier frames left behind, and
 * destroys it at the end. Decoding buffers the input into the stream, decodes and synthesizes one
 * frame, and hands the samples to write_pcm. write_pcm clips them, truncates them and carries each
 * channel's rounding error into that channel's next sample.
 */
#include <mad.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "audio/mp3_decoder.h"

namespace audio {

// write_pcm receives the synth's sample arrays as int32 pointers, which holds only while
// mad_fixed_t is that type.
static_assert(std::is_same_v<mad_fixed_t, std::int32_t>, "libmad samples are 32-bit fixed point");

struct MP3DecodeState {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
};

MP3DecodeState* mp3_decoder_create() {
  // One zeroed block; libmad's init calls then set up each part.
  auto* state = static_cast<MP3DecodeState*>(std::calloc(1, sizeof(MP3DecodeState)));
  if (state == nullptr) return nullptr;
  mad_stream_init(&state->stream);
  mad_frame_init(&state->frame);
  mad_synth_init(&state->synth);
  return state;
}

void mp3_decoder_destroy(MP3DecodeState* state) {
  if (state == nullptr) return;
  mad_synth_finish(&state->synth);
  mad_frame_finish(&state->frame);
  mad_stream_finish(&state->stream);
  std::free(state);
}

// Finishing and re-initializing in place drops whatever the stream, frame and synth kept from
// earlier frames, so the state is as mp3_decoder_create made it.
void mp3_decoder_reset(MP3DecodeState* state) {
  if (state == nullptr) return;
  mad_synth_finish(&state->synth);
  mad_frame_finish(&state->frame);
  mad_stream_finish(&state->stream);
  mad_stream_init(&state->stream);
  mad_frame_init(&state->frame);
  mad_synth_init(&state->synth);
}

// libmad's 1.0 is 1<<28. Clipping to [-1.0, 1.0) and shifting right by 29 - bits maps that range
// onto the signed output range. At 16 bits the shift is 13, so 1.0 minus one becomes 32767. Widths
// above 24 are quantized at 24 bits, and any other width writes nothing but still advances bits/8
// bytes per sample.
std::uint32_t write_pcm(std::uint8_t* output, std::uint32_t channels, std::uint32_t length, const std::int32_t* left,
                        const std::int32_t* right, std::uint32_t bits) {
  const std::uint32_t bytes = bits / 8;
  const std::uint32_t quant_bits = bits < 24 ? bits : 24;
  const int shift = 29 - static_cast<int>(quant_bits);
  const std::int64_t one = std::int64_t{1} << 28;
  const std::int64_t low_mask = (std::int64_t{1} << shift) - 1;
  // Wide enough for samples near libmad's +-8.0 plus the carried error.
  std::int64_t error[2] = {0, 0};
  std::uint8_t* p = output;
  for (std::uint32_t i = 0; i < length; ++i) {
    for (std::uint32_t ch = 0; ch < channels && ch < 2; ++ch) {
      const std::int64_t v = static_cast<std::int64_t>(ch == 0 ? left[i] : right[i]) + error[ch];
      const std::int64_t clipped = v >= one ? one - 1 : (v < -one ? -one : v);
      // Masking off the low shift bits truncates toward negative infinity, and v - q keeps what
      // clipping and masking removed. Full scale at 16 bits writes 32767 and carries 8192, one
      // step.
      const std::int64_t q = clipped & ~low_mask;
      error[ch] = v - q;
      const std::int32_t value = static_cast<std::int32_t>(q >> shift);
      switch (bits) {
        case 8:
          p[0] = static_cast<std::uint8_t>(value + 128);
          break;
        case 16:
          p[0] = static_cast<std::uint8_t>(value);
          p[1] = static_cast<std::uint8_t>(value >> 8);
          break;
        case 24:
          p[0] = static_cast<std::uint8_t>(value);
          p[1] = static_cast<std::uint8_t>(value >> 8);
          p[2] = static_cast<std::uint8_t>(value >> 16);
          break;
        case 32: {
          // The 24 quantized bits fill the top three bytes and the low byte stays zero.
          const std::uint32_t wide = static_cast<std::uint32_t>(value) << 8;
          p[0] = static_cast<std::uint8_t>(wide);
          p[1] = static_cast<std::uint8_t>(wide >> 8);
          p[2] = static_cast<std::uint8_t>(wide >> 16);
          p[3] = static_cast<std::uint8_t>(wide >> 24);
          break;
        }
        default:
          break;
      }
      p += bytes;
    }
  }
  return static_cast<std::uint32_t>(p - output);
}

// Consumed and written stay 0 unless a frame was written. The call returns kMP3DecodeNeedInput
// when the buffer ends before a whole frame, kMP3DecodeRecoverable for libmad's recoverable errors
// and kMP3DecodeFatal otherwise.
int mp3_decoder_decode(MP3DecodeState* state, const std::uint8_t* input, std::uint32_t input_size, std::uint8_t* output,
                       std::uint32_t output_capacity, std::uint32_t* consumed, std::uint32_t* written,
                       std::uint32_t bits, bool half_rate) {
  *consumed = 0;
  *written = 0;
  mad_stream_buffer(&state->stream, input, input_size);
  if (mad_frame_decode(&state->frame, &state->stream) != 0) {
    if (state->stream.error == MAD_ERROR_BUFLEN) return kMP3DecodeNeedInput;
    return MAD_RECOVERABLE(state->stream.error) ? kMP3DecodeRecoverable : kMP3DecodeFatal;
  }
  // The frame keeps its options between calls, so the flag is set or cleared every time. With the
  // flag set, synthesis gives half the samples: 1152 becomes 576.
  if (half_rate) {
    state->frame.options |= MAD_OPTION_HALFSAMPLERATE;
  } else {
    state->frame.options &= ~MAD_OPTION_HALFSAMPLERATE;
  }
  mad_synth_frame(&state->synth, &state->frame);

  const mad_pcm& pcm = state->synth.pcm;
  // The size is computed in 64 bits so the product cannot overflow before the check. 1152 samples
  // times 2 channels at 16 bits need 4608 bytes. If they do not fit, nothing is written and
  // consumed stays 0.
  const std::uint64_t need = std::uint64_t{pcm.channels} * pcm.length * bits / 8;
  if (need > output_capacity) return kMP3DecodeOutputTooSmall;
  write_pcm(output, pcm.channels, pcm.length, pcm.samples[0], pcm.samples[1], bits);
  *written += static_cast<std::uint32_t>(need);
  *consumed = static_cast<std::uint32_t>(state->stream.next_frame - input);
  return kMP3DecodeDone;
}

}  // namespace audio
