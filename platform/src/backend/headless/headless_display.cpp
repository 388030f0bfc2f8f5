/*
 * Headless screen: Present only counts calls and records the area, while Pixel and SaveScreenshot
 * read the frame itself, all black unless the power state is on.
 */
#include "backend/headless/headless_display.h"

#include "backend/screenshot.h"

namespace ce::backend {

void HeadlessDisplay::Present(const RECT& area) {
  ++presentCount_;
  lastPresented_ = area;
}

COLORREF HeadlessDisplay::Pixel(int x, int y) const {
  // Off-frame coordinates answer CLR_INVALID even while the panel is off.
  if (!frame_.Contains(x, y)) return CLR_INVALID;
  if (powerState_ != VideoPowerOn) return RGB(0, 0, 0);
  return frame_.format->ToColor(frame_.Read(x, y));
}

bool HeadlessDisplay::SaveScreenshot(const std::string& hostPath) const {
  return WriteScreenshot(frame_, powerState_ == VideoPowerOn, hostPath);
}

}  // namespace ce::backend
