// Whether a window manager runs on the desktop: one frames the window and
// says so a moment after the window shows; without one no frame ever comes,
// and waiting for it only keeps the window from showing its picture.
#pragma once

#include <SDL.h>

#include <optional>

namespace ce::backend::sdl {

// Whether a window manager runs on the desktop `window` is on, as the
// display server tells: the X server's root window names the manager's
// check window. Nothing where the desktop library's driver is not X's.
std::optional<bool> WindowManagerRuns(SDL_Window* window);

}  // namespace ce::backend::sdl
