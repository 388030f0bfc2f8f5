// Prints a picture's pixels as raw 8-bit RGB on standard output, row after
// row, for the test scripts to check screenshots with: the whole picture,
// or the rectangle WIDTHxHEIGHT+X+Y of it, shrunk SHRINK times (a window
// showing the screen at SHRINK times its size read in the screen's pixels).
//   pixels FILE [WIDTHxHEIGHT+X+Y [SHRINK]]
// Or compares pictures, a line for each group of four arguments: the colour
// values and the pixels of B, as VIEW_B shows it, off from A's, as VIEW_A
// shows it, by more than TOLERANCE steps ("VALUES PIXELS"), or "sizes
// differ". A view is "N" or "N/top": N quarter turns clockwise, then the
// upper half only. One start compares a whole set of screenshots.
//   pixels --differ TOLERANCE A B VIEW_A VIEW_B [A B VIEW_A VIEW_B]...
// Or prints a picture's size, WIDTHxHEIGHT:
//   pixels --size FILE
// FILE is a PNG or a binary PPM (P6, maxval 255). A damaged or truncated
// file, or a rectangle reaching outside the picture, is refused with a
// message and status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture.h"

namespace {

// Reads the picture at `path`, or says why it cannot on standard error.
bool Read(const char* path, pixels::Picture* picture) {
  std::string error;
  if (pixels::ReadPicture(path, picture, &error)) return true;
  std::fprintf(stderr, "pixels: %s: %s\n", path, error.c_str());
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: pixels --differ TOLERANCE A B VIEW_A VIEW_B [A B VIEW_A VIEW_B]...\n");
  return 2;
}

int Compare(int argc, char** argv) {
  if (argc < 7 || (argc - 3) % 4 != 0 || argv[2][0] < '0' || argv[2][0] > '9') return Usage();
  char* end = nullptr;
  const unsigned long tolerance = std::strtoul(argv[2], &end, 10);
  if (*end != '\0' || tolerance > 255) return Usage();
  for (int i = 3; i < argc; i += 4) {
    pixels::View views[2];
    if (!pixels::ParseView(argv[i + 2], &views[0]) || !pixels::ParseView(argv[i + 3], &views[1])) {
      std::fprintf(stderr, "pixels: a view is N or N/top, N from 0 to 3: %s %s\n", argv[i + 2], argv[i + 3]);
      return 2;
    }
    pixels::Picture pictures[2];
    for (int k = 0; k < 2; ++k) {
      if (!Read(argv[i + k], &pictures[k])) return 1;
    }
    pixels::Difference difference;
    if (pixels::Differ(pixels::Viewed(pictures[0], views[0]), pixels::Viewed(pictures[1], views[1]),
                       static_cast<std::uint8_t>(tolerance), &difference)) {
      std::printf("%llu %llu\n", static_cast<unsigned long long>(difference.values),
                  static_cast<unsigned long long>(difference.pixels));
    } else {
      std::printf("sizes differ\n");
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Size(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pixels --size FILE\n");
    return 2;
  }
  pixels::Picture picture;
  if (!Read(argv[2], &picture)) return 1;
  std::printf("%ux%u\n", picture.width, picture.height);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--differ") == 0) return Compare(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--size") == 0) return Size(argc, argv);
  pixels::Crop crop;
  char* end = nullptr;
  const unsigned long shrink = argc == 4 ? std::strtoul(argv[3], &end, 10) : 1;
  if (argc < 2 || argc > 4 || (argc >= 3 && !pixels::ParseCrop(argv[2], &crop)) ||
      (argc == 4 && (*end != '\0' || shrink < 1 || shrink > pixels::kMaxSide))) {
    std::fprintf(stderr, "usage: pixels FILE [WIDTHxHEIGHT+X+Y [SHRINK]]\n");
    return 2;
  }
  pixels::Picture picture;
  if (!Read(argv[1], &picture)) return 1;
  if (argc == 2) crop = {picture.width, picture.height, 0, 0};
  std::vector<std::uint8_t> rgb;
  std::string error;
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
