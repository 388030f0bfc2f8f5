// What the device screen shows, written as a PNG file: the same picture
// whichever back end shows the screen, so a scripted run in a desktop window
// is checked as a headless one is.
#pragma once

#include <string>

#include "gdi/surface.h"

namespace ce::backend {

// Writes the frame as shown (black while the panel is off) to a host path;
// false when the file cannot be written.
bool WriteScreenshot(const gdi::Surface& frame, bool panelOn, const std::string& hostPath);

}  // namespace ce::backend
