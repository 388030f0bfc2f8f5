// Kept apart: the X server's headers define names that clash with the
// device's.
#include "backend/sdl/window_manager.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace ce::backend::sdl {

std::optional<bool> WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return std::nullopt;
  }
  ::Display* display = info.info.x11.display;
  // A manager that keeps to the desktop's conventions puts its check window
  // on the root window as it starts; the atom exists only once some client
  // has named it.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, XDefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  // Format 32 properties come as longs, whatever their width on the wire.
  const bool named = status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr &&
                     *reinterpret_cast<const unsigned long*>(data) != 0;
  if (data != nullptr) XFree(data);
  return named;
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace ce::backend::sdl
