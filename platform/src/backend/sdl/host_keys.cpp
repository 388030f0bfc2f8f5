// The X display server's key events, read from the events the desktop
// library hands on as they are. Kept apart: the server's headers define
// names that clash with the device's.
#include "backend/sdl/host_keys.h"

#include <SDL_syswm.h>

namespace ce::backend::sdl {

void WatchHostKeys() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

HostKeyNote ReadHostKeyNote(const SDL_Event& event) {
  HostKeyNote note;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return note;
  }
  note.fromServer = true;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  switch (x.type) {
    case KeymapNotify:
      note.kind = HostKeyNote::Kind::kKeymap;
      // Bit k of the vector is key code k; codes below 8 are no keys (the
      // vector's first byte carries no key state).
      for (unsigned code = 8; code < note.down.size(); ++code) {
        if (static_cast<unsigned char>(x.xkeymap.key_vector[code / 8]) & (1u << (code % 8))) note.down.set(code);
      }
      break;
    case KeyPress:
    case KeyRelease:
      note.kind = x.type == KeyPress ? HostKeyNote::Kind::kPress : HostKeyNote::Kind::kRelease;
      note.keycode = x.xkey.keycode & 0xFFu;
      break;
    default:
      break;
  }
#else
  (void)event;
#endif
  return note;
}

}  // namespace ce::backend::sdl
