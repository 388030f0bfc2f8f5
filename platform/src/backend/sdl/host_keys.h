// What the display server itself says of the keyboard, beside the desktop
// library's key events: which keys were down as the window got the focus,
// and the server's key code behind each key event. The desktop library
// reports a key held down in another window, as the focus comes, neither as
// held nor as pressed elsewhere: the server's repeats of it then come as
// fresh presses. Only the X display server tells this; elsewhere nothing
// is read.
#pragma once

#include <SDL.h>

#include <bitset>

namespace ce::backend::sdl {

// The server's key codes, 0 to 255.
using HostKeySet = std::bitset<256>;

struct HostKeyNote {
  enum class Kind {
    kNone,     // nothing about keys
    kKeymap,   // the keys down as the window got the focus (or the pointer)
    kPress,    // a key event follows for this key code, a press
    kRelease,  // a key event follows for this key code, a release
  };
  Kind kind = Kind::kNone;
  unsigned keycode = 0;
  HostKeySet down;  // kKeymap
  // The event is the server's own: the server tells of the keys (its key
  // map as the focus comes, its key code behind each key event).
  bool fromServer = false;
};

// Asks the desktop library to hand on the display server's own events.
void WatchHostKeys();
// What a host event (SDL_SYSWMEVENT) says of the keys.
HostKeyNote ReadHostKeyNote(const SDL_Event& event);

}  // namespace ce::backend::sdl
