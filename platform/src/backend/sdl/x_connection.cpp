// Kept apart: the X server's headers define names that clash with the
// device's.
#include "backend/sdl/x_connection.h"

#include <SDL_syswm.h>

#include <atomic>
#include <csetjmp>
#include <mutex>
#include <utility>

namespace ce::backend::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

std::atomic<Display*> g_display{nullptr};
std::atomic<void (*)(void*)> g_lost{nullptr};
std::atomic<void*> g_lostContext{nullptr};
// The I/O error handler before ours (the client library's own: it says so
// and ends the process), for the connections that are not the window's.
XIOErrorHandler g_before = nullptr;
// Where a call that would wait for the server for good is left (UnlessLost).
thread_local std::jmp_buf* t_escape = nullptr;

// The client library calls this when a connection breaks, and then its exit
// handler, which ends the process unless it is replaced (KeepGoing).
extern "C" int OnConnectionBroken(Display* display) {
  if (display != g_display.load()) return g_before != nullptr ? g_before(display) : 0;
  if (const auto lost = g_lost.load()) lost(g_lostContext.load());
  // The client library's waits for an event (the map of a window shown)
  // go on reading a connection that will never give it: the call is left.
  // Only the desktop library's and the client library's own frames lie
  // between here and UnlessLost, none of them C++ with anything to undo.
  if (std::jmp_buf* escape = std::exchange(t_escape, nullptr)) std::longjmp(*escape, 1);
  return 0;
}

// Returning, the client library's call fails (and so do the later ones:
// the connection is marked broken) instead of ending the process.
extern "C" void KeepGoing(Display* /*display*/, void* /*data*/) {}

}  // namespace

std::optional<XConnection> XConnectionOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return std::nullopt;
  }
  const int socket = XConnectionNumber(info.info.x11.display);
  if (socket < 0) return std::nullopt;
  return XConnection{info.info.x11.display, socket};
}

void KeepGoingWhenLost(const XConnection& connection, void (*lost)(void*), void* context) {
  auto* display = static_cast<Display*>(connection.display);
  g_lostContext.store(context);
  g_lost.store(lost);
  g_display.store(display);
  static std::once_flag installed;
  std::call_once(installed, [] {
    const XIOErrorHandler before = XSetIOErrorHandler(OnConnectionBroken);
    if (before != OnConnectionBroken) g_before = before;
  });
  XSetIOErrorExitHandler(display, KeepGoing, nullptr);
}

void StopWatching(const XConnection& connection) {
  Display* expected = static_cast<Display*>(connection.display);
  if (g_display.compare_exchange_strong(expected, nullptr)) {
    g_lost.store(nullptr);
    g_lostContext.store(nullptr);
  }
}

int EventsWaiting(const XConnection& connection) {
  return XEventsQueued(static_cast<Display*>(connection.display), QueuedAfterFlush);
}

bool UnlessLost(void (*call)(void* data), void* data) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) return false;
  t_escape = &escape;
  call(data);
  t_escape = nullptr;
  return true;
}

#else

std::optional<XConnection> XConnectionOf(SDL_Window* /*window*/) { return std::nullopt; }
void KeepGoingWhenLost(const XConnection& /*connection*/, void (* /*lost*/)(void*), void* /*context*/) {}
void StopWatching(const XConnection& /*connection*/) {}
int EventsWaiting(const XConnection& /*connection*/) { return 0; }
bool UnlessLost(void (*call)(void* data), void* data) {
  call(data);
  return true;
}

#endif

}  // namespace ce::backend::sdl
