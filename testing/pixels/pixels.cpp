// Prints a picture's pixels as raw 8-bit RGB on standard output, row after
// row, for the test scripts to check screenshots with: the whole picture,
// or the rectangle WIDTHxHEIGHT+X+Y of it, shrunk SHRINK times (a window
// showing the screen at SHRINK times its size read in the screen's pixels).
//   pixels FILE [WIDTHxHEIGHT+X+Y [SHRINK]]
// FILE is a PNG or a binary PPM (P6, maxval 255). A damaged or truncated
// file, or a rectangle reaching outside the picture, is refused with a
// message and status 1.
#include <cstdio>
#include <cstdlib>

#include "picture.h"

int main(int argc, char** argv) {
  pixels::Crop crop;
  char* end = nullptr;
  const unsigned long shrink = argc == 4 ? std::strtoul(argv[3], &end, 10) : 1;
  if (argc < 2 || argc > 4 || (argc >= 3 && !pixels::ParseCrop(argv[2], &crop)) ||
      (argc == 4 && (*end != '\0' || shrink < 1 || shrink > pixels::kMaxSide))) {
    std::fprintf(stderr, "usage: pixels FILE [WIDTHxHEIGHT+X+Y [SHRINK]]\n");
    return 2;
  }
  pixels::Picture picture;
  std::string error;
  if (!pixels::ReadPicture(argv[1], &picture, &error)) {
    std::fprintf(stderr, "pixels: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (argc == 2) crop = {picture.width, picture.height, 0, 0};
  std::vector<std::uint8_t> rgb;
  if (!pixels::CropPicture(picture, crop, static_cast<std::uint32_t>(shrink), &rgb, &error)) {
    std::fprintf(stderr, "pixels: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "pixels: cannot write the pixels\n");
    return 1;
  }
  return 0;
}
