/*
 * Parses RIFF WAVE images by walking their chunks from byte 12, reading only 8-byte chunk headers
 * and the 16-byte fmt body through a caller's read function, and writes the matching 44-byte
 * header. ParseWav wraps a memory buffer as such a read function. A "fmt " chunk must come before
 * "data", and the first data chunk ends the walk. All fields are little-endian.
 */
#include "backend/wav_file.h"

#include <algorithm>
#include <cstring>

namespace ce::backend {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

bool IsSupportedFormat(const PcmFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate >= 1000 && f.rate <= 192000;
}

std::optional<WavImage> ParseWavFile(const WavReadAt& read, std::uint64_t size) {
  std::uint8_t head[12];
  if (size < 12 || read(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::optional<PcmFormat> format;
  std::uint64_t pos = 12;
  // Holds the invariant pos <= size, since each step adds at most the bytes available.
  while (size - pos >= 8) {
    std::uint8_t chunk[8 + 16];
    if (read(pos, chunk, 8) != 8) return std::nullopt;
    const std::uint32_t length = Le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    const std::uint64_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The 24-byte buffer keeps the fmt body after the header: tag at 8, channels 10, rate 12,
      // block align 20, bits 22.
      if (length < 16 || available < 16 || read(body, chunk + 8, 16) != 16) return std::nullopt;
      if (Le16(chunk + 8) != WAVE_FORMAT_PCM) return std::nullopt;
      PcmFormat f;
      f.channels = Le16(chunk + 10);
      f.rate = Le32(chunk + 12);
      f.bits = Le16(chunk + 22);
      if (!IsSupportedFormat(f) || Le16(chunk + 20) != f.BlockAlign()) return std::nullopt;
      format = f;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return std::nullopt;
      // Zero or an overlong length takes the rest of the file; the size is then cut to whole
      // frames, e.g. with a block align of 4, 1003 bytes become 1000.
      std::uint64_t data = length == 0 || length > available ? available : length;
      data -= data % format->BlockAlign();
      return WavImage{*format, static_cast<std::size_t>(body), static_cast<std::size_t>(data)};
    }
    // A non-data chunk running past the file makes the image invalid.
    if (length > available) return std::nullopt;
    // Chunks are padded to an even length.
    const std::uint64_t next = std::uint64_t{length} + (length & 1u);
    // A pad byte past the end stops the walk, so no data chunk is found.
    if (next > available) break;
    pos = body + next;
  }
  return std::nullopt;
}

std::optional<WavImage> ParseWav(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes) return std::nullopt;
  return ParseWavFile(
      [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) -> std::size_t {
        if (offset >= size) return 0;
        // Reads near the end return fewer bytes, which the callers' length checks reject.
        const std::size_t n = std::min<std::uint64_t>(count, size - offset);
        std::memcpy(out, bytes + offset, n);
        return n;
      },
      size);
}

void WriteWavHeader(std::uint8_t* h, const PcmFormat& f, std::uint32_t dataSize) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts the 36 header bytes after its own field; it saturates instead of
  // wrapping.
  Put32(h + 4, dataSize > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataSize + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, static_cast<std::uint16_t>(f.channels));
  Put32(h + 24, f.rate);
  Put32(h + 28, f.rate * f.BlockAlign());
  Put16(h + 32, static_cast<std::uint16_t>(f.BlockAlign()));
  Put16(h + 34, static_cast<std::uint16_t>(f.bits));
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataSize);
}

}  // namespace ce::backend
