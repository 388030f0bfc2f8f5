// The gallery's own unattended script fitted to the device's screen.
#pragma once

#include <string>

#include "skinner/properties.h"

namespace gallery {

// The script's pen positions are written for the skin's own 240x320 screen,
// whose work area is 240x268 below a 26-pixel title bar. Each tap, down,
// move, up and hold is moved to where the same control stands in the work
// area at `position` of `size` with the skin at `scale`: scaled as the skin
// is, then moved with the side of the form the control keeps to, which a
// comment on its line names: "right" and "bottom" (the work area's far
// edges), "middle" (a form centred in the work area). Every other line, and
// a pen line whose numbers do not read, is kept as it is.
std::string fit_script(const std::string& script, int scale, skinner::Point position, skinner::Point size);

}  // namespace gallery
