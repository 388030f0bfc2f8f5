/*
 * Turns a frame into a PNG on the host: each pixel becomes three bytes (red, green, blue), row by
 * row, which EncodePng packs and WriteRegularHostFile stores.
 */
#include "backend/screenshot.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/headless/png_writer.h"
#include "ce/wingdi.h"
#include "kernel/device_path.h"

namespace ce::backend {

bool WriteScreenshot(const gdi::Surface& frame, bool panelOn, const std::string& hostPath) {
  // An empty frame or one without a format gives false before anything is written.
  if (frame.width <= 0 || frame.height <= 0 || !frame.format) return false;
  std::vector<std::uint8_t> rgb;
  // One exact allocation, e.g. 240 by 320 reserves 230400 bytes.
  rgb.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      // With the panel off every pixel is written black, as the headless Pixel reports it.
      const COLORREF c = panelOn ? frame.format->ToColor(frame.Read(x, y)) : RGB(0, 0, 0);
      rgb.push_back(GetRValue(c));
      rgb.push_back(GetGValue(c));
      rgb.push_back(GetBValue(c));
    }
  }
  const auto png = EncodePng(frame.width, frame.height, rgb);
  // A FIFO or device named as the shot is refused rather than waited on.
  return kernel::fs::WriteRegularHostFile(
      hostPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 0666);
}

}  // namespace ce::backend
