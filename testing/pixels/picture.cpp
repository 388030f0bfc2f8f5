/*
 * Reads PNG or binary PPM files into 8-bit RGB pictures, then crops, shrinks, turns and compares
 * them. ReadPicture loads the whole file, bounded by kMaxFileBytes, and picks a decoder by the
 * leading bytes; both decoders leave width and height with rgb holding width * height * 3 bytes,
 * row by row. ParseCrop and ParseView turn text into the Crop and View that CropPicture and Viewed
 * apply, and Differ counts what differs between two pictures of the same size.
 */
#include "picture.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace pixels {
namespace {

// The largest file read: a stored (uncompressed) PNG of the largest sides.
constexpr std::size_t kMaxFileBytes = std::size_t{kMaxSide} * kMaxSide * 4;

// Appends the whole file to *bytes. The limit test subtracts from kMaxFileBytes instead of adding
// to the size, so it cannot overflow; this holds because bytes only grows after that test passes
// and starts empty from ReadPicture.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    *error = "cannot open it: " + std::string(std::strerror(errno));
    return false;
  }
  std::uint8_t block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (got > kMaxFileBytes - bytes->size()) {
      *error = "it is larger than any picture read";
      return false;
    }
    bytes->insert(bytes->end(), block, block + got);
  }
  if (std::ferror(file.get())) {
    *error = "cannot read it";
    return false;
  }
  return true;
}

// A side of 0 is refused as firmly as one above kMaxSide.
bool SideFits(std::uint64_t side) { return side >= 1 && side <= kMaxSide; }

// PNG: libpng, its errors ending the read (longjmp back to ReadPng).
struct PngSource {
  // One PngSource serves as both libpng's error pointer and its I/O pointer, so the read position
  // and the last error message live together.
  const std::vector<std::uint8_t>* bytes = nullptr;
  std::size_t at = 0;
  std::string message;
};

// Stores the text where ReadPng's setjmp branch copies it into *error, then jumps there; libpng
// must not continue after an error.
void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngSource*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

// Warnings are dropped, so they never end a read.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep data, png_size_t size) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // The test is written as a subtraction so it cannot wrap, since at never passes the vector's
  // size; png_error does not return.
  if (size > source->bytes->size() - source->at) png_error(png, "the file ends within the picture");
  std::memcpy(data, source->bytes->data() + source->at, size);
  source->at += size;
}

// Every 8-bit PNG kind to 8-bit RGB as a decoder to rgb24 gives it: palette
// and grey expanded, alpha dropped (not blended), no gamma. 16-bit samples
// are refused: decoders round them to 8 bits each their own way.
void ToRgb8(png_structp png, png_infop info) {
  const int kind = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_error(png, "its samples are 16-bit; only 8-bit ones are read");
  if (kind == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (kind == PNG_COLOR_TYPE_GRAY || kind == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_strip_alpha(png);
}

bool ReadPng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
  PngSource source;
  source.bytes = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory";
    return false;
  }
  // Every png_error from here on, in ToRgb8, OnPngRead or the size check, lands in this branch,
  // which frees both libpng structs.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = source.message;
    return false;
  }
  png_set_read_fn(png, &source, OnPngRead);
  // Makes libpng refuse larger sides while png_read_info reads the header, before any row buffer
  // is sized.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  ToRgb8(png, info);
  // 1 for a picture that is not interlaced, otherwise the number of passes the row loop below must
  // make.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t width = png_get_image_width(png, info);
  const std::size_t height = png_get_image_height(png, info);
  // A row width other than width * 3 means the transforms did not bring this kind to 3 bytes a
  // pixel; writing its rows into rgb would overrun it.
  if (!SideFits(width) || !SideFits(height) || png_get_rowbytes(png, info) != width * 3) {
    png_error(png, "the picture's kind cannot be read as 8-bit RGB");
  }
  picture->width = static_cast<std::uint32_t>(width);
  picture->height = static_cast<std::uint32_t>(height);
  picture->rgb.assign(width * height * 3, 0);
  // Each pass reads every row into the same place in rgb, so after the last pass each row holds
  // all of its pixels.
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t y = 0; y < height; ++y) png_read_row(png, picture->rgb.data() + y * width * 3, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// PPM (P6): "P6", width, height and maxval as decimal numbers apart by
// white space and comments, one white space character, then the pixels.
bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and '#' comments, then reads at most 10 digits so the value fits easily in 64
// bits. It fails when an eleventh digit follows: "12345678901" stops after 10 digits, finds a
// digit still there and returns false.
bool ReadPpmNumber(const std::vector<std::uint8_t>& bytes, std::size_t* at, std::uint64_t* value) {
  while (*at < bytes.size() && (IsSpace(bytes[*at]) || bytes[*at] == '#')) {
    if (bytes[*at] == '#') {
      while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
    } else {
      ++*at;
    }
  }
  const std::size_t start = *at;
  *value = 0;
  while (*at < bytes.size() && std::isdigit(bytes[*at]) != 0 && *at - start < 10) {
    *value = *value * 10 + (bytes[*at] - '0');
    ++*at;
  }
  return *at > start && (*at == bytes.size() || std::isdigit(bytes[*at]) == 0);
}

bool ReadPpm(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
  // Starts just past the "P6" that ReadPicture checked.
  std::size_t at = 2;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t maxval = 0;
  if (!ReadPpmNumber(bytes, &at, &width) || !ReadPpmNumber(bytes, &at, &height) ||
      !ReadPpmNumber(bytes, &at, &maxval) || at == bytes.size() || !IsSpace(bytes[at])) {
    *error = "its PPM header is damaged";
    return false;
  }
  // Exactly one white space byte ends the header, because the first pixel byte may itself have a
  // white space value.
  ++at;
  if (maxval != 255) {
    *error = "its samples are not 8-bit (maxval " + std::to_string(maxval) + ")";
    return false;
  }
  if (!SideFits(width) || !SideFits(height)) {
    *error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels; sides must be 1 to " + std::to_string(kMaxSide);
    return false;
  }
  // The pixels must fill the rest of the file exactly: a 2 x 2 picture needs 12 bytes after the
  // header.
  const std::size_t size = width * height * 3;
  if (bytes.size() - at != size) {
    *error = bytes.size() - at < size ? "the file ends within the picture" : "the file goes on after the picture";
    return false;
  }
  picture->width = static_cast<std::uint32_t>(width);
  picture->height = static_cast<std::uint32_t>(height);
  picture->rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return true;
}

// Takes up to 10 leading digits and leaves the rest of the text. "4294967296" is refused as above
// the uint32 range, and with no digit at all it fails.
bool ParseNumber(std::string_view* text, std::uint32_t* value) {
  std::size_t n = 0;
  std::uint64_t v = 0;
  while (n < text->size() && n < 10 && (*text)[n] >= '0' && (*text)[n] <= '9') v = v * 10 + ((*text)[n++] - '0');
  if (n == 0 || v > std::numeric_limits<std::uint32_t>::max()) return false;
  *value = static_cast<std::uint32_t>(v);
  text->remove_prefix(n);
  return true;
}

bool Take(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

}  // namespace

// Picks the decoder by the 8-byte PNG signature or by a leading "P6".
bool ReadPicture(const std::string& path, Picture* picture, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(path, &bytes, error)) return false;
  if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return ReadPng(bytes, picture, error);
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '6') return ReadPpm(bytes, picture, error);
  *error = "it is neither a PNG nor a binary PPM file";
  return false;
}

// Accepts only text like "64x32+10+20", meaning width x height + x + y, with nothing after it and
// both sides at least 1.
bool ParseCrop(std::string_view text, Crop* crop) {
  return ParseNumber(&text, &crop->width) && Take(&text, 'x') && ParseNumber(&text, &crop->height) &&
         Take(&text, '+') && ParseNumber(&text, &crop->x) && Take(&text, '+') && ParseNumber(&text, &crop->y) &&
         text.empty() && crop->width >= 1 && crop->height >= 1;
}

// The bounds are summed in 64 bits so that x + width cannot wrap. Shrinking keeps the middle pixel
// of each shrink x shrink block: shrink 4 over an 8-wide crop at x 0 takes columns 2 and 6.
bool CropPicture(const Picture& picture, const Crop& crop, std::uint32_t shrink, std::vector<std::uint8_t>* rgb,
                 std::string* error) {
  const std::string rectangle = std::to_string(crop.width) + "x" + std::to_string(crop.height) + "+" +
                                std::to_string(crop.x) + "+" + std::to_string(crop.y);
  if (std::uint64_t{crop.x} + crop.width > picture.width || std::uint64_t{crop.y} + crop.height > picture.height) {
    *error = "the rectangle " + rectangle + " reaches outside the picture of " + std::to_string(picture.width) + "x" +
             std::to_string(picture.height);
    return false;
  }
  if (shrink == 0 || crop.width % shrink != 0 || crop.height % shrink != 0) {
    *error = "the rectangle " + rectangle + " does not shrink " + std::to_string(shrink) + " times";
    return false;
  }
  rgb->clear();
  rgb->reserve(std::size_t{crop.width / shrink} * (crop.height / shrink) * 3);
  for (std::uint32_t y = crop.y + shrink / 2; y < crop.y + crop.height; y += shrink) {
    const auto* row = picture.rgb.data() + std::size_t{y} * picture.width * 3;
    for (std::uint32_t x = crop.x + shrink / 2; x < crop.x + crop.width; x += shrink) {
      rgb->insert(rgb->end(), row + std::size_t{x} * 3, row + std::size_t{x} * 3 + 3);
    }
  }
  return true;
}

// One digit from 0 to 3 gives the clockwise quarter turns, optionally followed by "/top", such as
// "1/top".
bool ParseView(std::string_view text, View* view) {
  if (text.empty() || text.front() < '0' || text.front() > '3') return false;
  View parsed;
  parsed.quarter_turns = static_cast<std::uint32_t>(text.front() - '0');
  text.remove_prefix(1);
  if (text == "/top") {
    parsed.top_half = true;
  } else if (!text.empty()) {
    return false;
  }
  *view = parsed;
  return true;
}

// Each turned pixel is found by mapping it back to its source pixel. With top_half, only the upper
// rows of the turned picture are kept: a height of 5 keeps 2, dropping the middle row.
Picture Viewed(const Picture& picture, const View& view) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  const bool across = view.quarter_turns % 2 == 1;
  Picture turned;
  turned.width = across ? h : w;
  turned.height = across ? w : h;
  turned.rgb.resize(picture.rgb.size());
  for (std::uint32_t y = 0; y < turned.height; ++y) {
    for (std::uint32_t x = 0; x < turned.width; ++x) {
      // The source pixel that lands at (x, y) once turned clockwise.
      std::uint32_t sx = x;
      std::uint32_t sy = y;
      switch (view.quarter_turns) {
        case 1:
          // With w 3 and h 2, turned (0, 0) takes source (0, 1), the bottom-left pixel, as a
          // clockwise turn needs.
          sx = y, sy = h - 1 - x;
          break;
        case 2:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 3:
          sx = w - 1 - y, sy = x;
          break;
        default:
          break;
      }
      const std::size_t from = (static_cast<std::size_t>(sy) * w + sx) * 3;
      const std::size_t to = (static_cast<std::size_t>(y) * turned.width + x) * 3;
      for (int c = 0; c < 3; ++c) turned.rgb[to + c] = picture.rgb[from + c];
    }
  }
  if (view.top_half) {
    turned.height /= 2;
    turned.rgb.resize(static_cast<std::size_t>(turned.width) * turned.height * 3);
  }
  return turned;
}

// Returns false only when the sizes differ. Otherwise, values counts channels off by more than
// tolerance and pixels counts pixels with any such channel: (10,20,30) against (10,25,40) at
// tolerance 5 gives 1 value and 1 pixel.
bool Differ(const Picture& a, const Picture& b, std::uint8_t tolerance, Difference* difference) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return false;
  Difference found;
  for (std::size_t i = 0; i + 3 <= a.rgb.size(); i += 3) {
    int off = 0;
    // The bytes are promoted to int before subtracting, so a negative difference reaches std::abs
    // intact.
    for (std::size_t c = i; c < i + 3; ++c) off += std::abs(a.rgb[c] - b.rgb[c]) > tolerance;
    found.values += static_cast<std::uint64_t>(off);
    found.pixels += off > 0;
  }
  *difference = found;
  return true;
}

}  // namespace pixels
