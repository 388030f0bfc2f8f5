// The window's connection to the X display server, where the desktop is
// X's: the window thread waits on its socket itself, and a broken connection
// (the server killed, the desktop session ended) no longer ends the process
// as the X client library ends it (a message and exit status 1, with none of
// the program's close). Kept apart: the server's headers define names that
// clash with the device's.
#pragma once

#include <cstdint>
#include <optional>

struct SDL_Window;

namespace ce::backend::sdl {

struct XConnection {
  void* display = nullptr;  // the client library's Display
  int socket = -1;
};

// The connection `window` lives on; nothing where the desktop is not X's.
std::optional<XConnection> XConnectionOf(SDL_Window* window);

// From now on a break of `connection` calls `lost(context)`, on the thread
// whose call into the client library found it, and that call and every
// later one on the connection fail instead of ending the process; so does
// a request on it refused once the server has gone (the GL library says so
// of its drawing). `lost` runs inside the client library: it only notes
// the loss (no locks, only async-signal-safe calls), once. Another
// connection of the process that breaks still ends it as before; the back
// end makes its calls on this one only.
void KeepGoingWhenLost(const XConnection& connection, void (*lost)(void* context), void* context);
// Undoes KeepGoingWhenLost before the connection is closed.
void StopWatching(const XConnection& connection);

// Sends what waits to be sent and reads what has come: the number of the
// server's events waiting to be taken (0 once the connection is lost).
int EventsWaiting(const XConnection& connection);

// Makes `pixels` (XRGB, `width` x `height`, the window's size) the
// background of `window`, which the server paints as it maps the window,
// before anything is drawn there; false, with nothing changed, where the
// window's pixels are not of a kind taken here or the server refuses.
bool SetBackgroundPicture(const XConnection& connection, SDL_Window* window, const std::uint32_t* pixels, int width,
                          int height);
// The window has no background again (as the desktop library makes it):
// the server paints nothing over what is drawn there.
void ClearBackground(const XConnection& connection, SDL_Window* window);

// Makes `call` (a call of the desktop library's that waits for the server's
// answer however long it takes) on the calling thread; false when the
// connection broke meanwhile, `call` then given up where it waited. `call`
// must hold nothing that needs undoing (no objects with destructors): it is
// left without returning.
bool UnlessLost(void (*call)(void* data), void* data);

}  // namespace ce::backend::sdl
