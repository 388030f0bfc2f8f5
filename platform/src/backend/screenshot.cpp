#include "backend/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "backend/headless/png_writer.h"
#include "ce/wingdi.h"

namespace ce::backend {

bool WriteScreenshot(const gdi::Surface& frame, bool panelOn, const std::string& hostPath) {
  if (frame.width <= 0 || frame.height <= 0 || !frame.format) return false;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const COLORREF c = panelOn ? frame.format->ToColor(frame.Read(x, y)) : RGB(0, 0, 0);
      rgb.push_back(GetRValue(c));
      rgb.push_back(GetGValue(c));
      rgb.push_back(GetBValue(c));
    }
  }
  const auto png = EncodePng(frame.width, frame.height, rgb);
  std::FILE* file = std::fopen(hostPath.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace ce::backend
