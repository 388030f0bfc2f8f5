// The window's connection to the X display server, where the desktop is
// X's: the window thread waits on its socket itself, and a broken connection
// (the server killed, the desktop session ended) no longer ends the process
// as the X client library ends it (a message and exit status 1, with none of
// the program's close). Kept apart: the server's headers define names that
// clash with the device's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

struct SDL_Window;
union SDL_Event;

namespace ce::backend::sdl {

struct XConnection {
  void* display = nullptr;  // the client library's Display
  int socket = -1;
};

// The connection `window` lives on; nothing where the desktop is not X's.
std::optional<XConnection> XConnectionOf(SDL_Window* window);

// From now on no report of the X client library ends the process as its
// own handlers end it (a message and exit status 1, with none of the
// program's close): a request the server refuses is told once for each
// kind (error and request) and the program goes on; a connection that
// breaks where nothing takes its loss over (KeepGoingWhenLost: before the
// window opens, the desktop library still starting) ends the process with
// one line saying the display went away and status 1, never by the client
// library's own message nor by a crash in the calls that would follow.
// Called before the desktop library starts, so that its start is covered,
// and again after it (it puts a handler of its own over ours).
void SurviveXErrors();

// From now on a break of `connection` calls `lost(context)`, on the thread
// whose call into the client library found it, and that call and every
// later one on the connection fail instead of ending the process; so does
// a request on it refused once the server has gone (the GL library says so
// of its drawing). A request refused because `window` no longer exists
// (another X client destroyed it) calls `gone(context)`. `lost` and `gone`
// run inside the client library: they only note what happened (no locks,
// only async-signal-safe calls); `lost` is called once. Another connection
// of the process that breaks while this one is watched (the server has
// gone for both) leaves the thread that found it waiting for good, so that
// the program ends through its close on its window thread.
void KeepGoingWhenLost(const XConnection& connection, SDL_Window* window, void (*lost)(void* context),
                       void (*gone)(void* context), void* context);
// Undoes KeepGoingWhenLost before the connection is closed.
void StopWatching(const XConnection& connection);

// Whether `event` is the X server's word that `window` was destroyed (by
// another X client: the back end destroys its window only after the close).
bool TellsDestroyed(const SDL_Event& event, SDL_Window* window);
// Whether `event` is the X server's word that `window` was mapped.
bool TellsMapped(const SDL_Event& event, SDL_Window* window);

// Whether what the server sent the watched connection (KeepGoingWhenLost)
// and nobody has read yet tells of its window's close from outside: the
// window manager's close (WM_DELETE_WINDOW), the window destroyed by
// another client, or the server gone. It reads nothing off the connection
// and calls nothing of the client library: it is for another thread, while
// the window thread is held where it reads no events, and what it looked at
// stays for the window thread.
bool CloseFromOutsideUnread();
// Whether `bytes`, the start of what a server sent a connection (in this
// host's byte order, as the client library asks for it), hold the close of
// `window` from outside: a DestroyNotify of it, or a ClientMessage of type
// `protocols` saying `deleteWindow`, as a window manager sends it. A
// message cut off at the end is not read.
bool TellsCloseFromOutside(const std::uint8_t* bytes, std::size_t size, std::uint32_t window, std::uint32_t protocols,
                           std::uint32_t deleteWindow);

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

// Asks the server to map `window` and waits at most `ms` milliseconds for
// the server's word that it is mapped; true once it came. Where a window
// manager runs, the window is mapped when it answers, which may be never
// (the manager stopped or hung): the desktop library's own showing waits
// for it without end, so the window is shown here instead. The server's
// word stays queued for the desktop library, which notes the window shown
// as it reads its events.
bool AskToMap(const XConnection& connection, SDL_Window* window, int ms);

// Makes `call` (a call of the desktop library's that waits for the server's
// answer however long it takes, or that would go on with an answer that
// never came) on the calling thread; false when the
// connection broke meanwhile, `call` then given up where it waited. `call`
// must hold nothing that needs undoing (no objects with destructors): it is
// left without returning.
bool UnlessLost(void (*call)(void* data), void* data);

// How long another thread than the window thread that finds the connection
// broken waits for the window thread's close before it ends the program
// itself (30 s unless set; a test sets less).
void WaitForTheCloseAfterALoss(std::chrono::milliseconds most);

}  // namespace ce::backend::sdl
