// Pictures for the test scripts to check: a PNG or binary PPM (P6, maxval
// 255) file's pixels as 8-bit RGB, whole or a rectangle of them, the bytes
// a decoder to rgb24 gives (alpha dropped, grey and palette expanded, no
// gamma applied).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixels {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // R, G, B bytes, top row first
};

// A rectangle of a picture: WIDTHxHEIGHT+X+Y.
struct Crop {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// The largest picture side read; a bigger declared size is refused before
// any pixel memory is taken.
constexpr std::uint32_t kMaxSide = 8192;

// Reads the PNG or PPM file at `path` (told by its first bytes); a damaged
// or truncated file is refused with the reason in *error.
bool ReadPicture(const std::string& path, Picture* picture, std::string* error);

// Parses WIDTHxHEIGHT+X+Y, each a decimal number, the sides at least 1.
bool ParseCrop(std::string_view text, Crop* crop);

// The pixels of `crop`, row after row, shrunk `shrink` times: of each
// shrink x shrink block the middle pixel (a window showing a screen at a
// whole multiple of its size, read back in the screen's pixels). False when
// the rectangle reaches outside the picture or its sides are no multiples
// of `shrink`.
bool CropPicture(const Picture& picture, const Crop& crop, std::uint32_t shrink, std::vector<std::uint8_t>* rgb,
                 std::string* error);

// How a picture is looked at when compared: turned `quarter_turns` quarter
// turns clockwise, then, when `top_half`, only its upper half (height / 2
// rows) kept. Written "N" or "N/top", N from 0 to 3.
struct View {
  std::uint32_t quarter_turns = 0;
  bool top_half = false;
};

bool ParseView(std::string_view text, View* view);

// The picture as `view` shows it.
Picture Viewed(const Picture& picture, const View& view);

// How far two pictures of one size differ: the colour values (three a
// pixel) off by more than `tolerance` steps, and the pixels with any value
// so off.
struct Difference {
  std::uint64_t values = 0;
  std::uint64_t pixels = 0;
};

// False when the pictures' sizes differ.
bool Differ(const Picture& a, const Picture& b, std::uint8_t tolerance, Difference* difference);

}  // namespace pixels
