// The screen's pen positions and arrow keys as the display sees them: the
// pen scaled from screen to display pixels and turned with the display's
// rotation, the arrows turned the same number of quarter turns; and the
// keys that work the menus' on-screen Back and Done.
#pragma once

#include <cstdint>

#include "ce/minwindef.h"

// A pen position on the screen (w x h pixels once scaled by scaleX,
// scaleY) in the upright frame the screens are laid out in, for a picture
// turned `rotate` quarter turns onto that screen: the inverse of how the
// display maps a pixel of the picture onto the screen. Packed x | y << 16.
LPARAM TurnPenPosition(LPARAM position, int rotate, int w, int h, float scaleX, float scaleY);
// Left, Up, Right and Down stepped `rotate` places along that cycle; other
// keys unchanged.
WPARAM TurnArrowKey(WPARAM key, int rotate);
// In the menus: Escape (the device's Back) and the first soft key (F1) are
// the "9" key, which presses a screen's Back; the second soft key (F2) is
// the "3" key, its Done. Other keys unchanged.
WPARAM MenuKey(WPARAM key);
