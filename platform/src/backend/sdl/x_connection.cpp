// Kept apart: the X server's headers define names that clash with the
// device's.
#include "backend/sdl/x_connection.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/debug_output.h"

namespace ce::backend::sdl {

namespace {

// What the server sends a client, as the X protocol lays it out: every
// message is 32 bytes but a reply and a generic event, which say in their
// second word how many 4-byte words follow.
constexpr std::size_t kMessageSize = 32;
constexpr std::uint8_t kReply = 1;
constexpr std::uint8_t kDestroyNotify = 17;
constexpr std::uint8_t kClientMessage = 33;
constexpr std::uint8_t kGenericEvent = 35;
constexpr std::uint8_t kSentByAClient = 0x80;  // the type's bit for an event another client sent

std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t at) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes + at, sizeof word);
  return word;
}

}  // namespace

bool TellsCloseFromOutside(const std::uint8_t* bytes, std::size_t size, std::uint32_t window, std::uint32_t protocols,
                           std::uint32_t deleteWindow) {
  std::size_t at = 0;
  while (size - at >= kMessageSize) {
    const std::uint8_t* message = bytes + at;
    const std::uint8_t type = message[0] & static_cast<std::uint8_t>(~kSentByAClient);
    if (type == kDestroyNotify && WordAt(message, 8) == window) return true;
    // A ClientMessage: its format (8, 16 or 32 bits) in the second byte,
    // then the window, the type, and the data's first word.
    if (type == kClientMessage && deleteWindow != 0 && message[1] == 32 && WordAt(message, 4) == window &&
        WordAt(message, 8) == protocols && WordAt(message, 12) == deleteWindow) {
      return true;
    }
    std::size_t length = kMessageSize;
    if (type == kReply || type == kGenericEvent) length += std::size_t{WordAt(message, 4)} * 4;
    if (length > size - at) break;
    at += length;
  }
  return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// ::Display is the X client library's (the platform has a Display of its own).
std::atomic<::Display*> g_display{nullptr};
std::atomic<int> g_socket{-1};
std::atomic<unsigned long> g_window{None};
// The window manager's close: a ClientMessage of type WM_PROTOCOLS saying
// WM_DELETE_WINDOW.
std::atomic<unsigned long> g_protocols{None};
std::atomic<unsigned long> g_deleteWindow{None};
// The thread that opened the watched window: a break found there on another
// connection has no way on but the process's end.
std::atomic<pid_t> g_windowThread{0};
std::atomic<void (*)(void*)> g_lost{nullptr};
std::atomic<void (*)(void*)> g_gone{nullptr};
std::atomic<void*> g_lostContext{nullptr};
std::atomic<bool> g_broken{false};
// How long a thread other than the window thread that found the connection
// broken waits for the window thread's close to end the program, in ms.
std::atomic<long> g_closeAfterLossMs{30000};
// Where a call that would wait for the server for good is left (UnlessLost).
thread_local std::jmp_buf* t_escape = nullptr;

void NoteBroken() {
  if (g_broken.exchange(true)) return;
  if (const auto lost = g_lost.load()) lost(g_lostContext.load());
}

// Whether the server closed its end of the socket.
bool SocketClosed(int socket) {
  pollfd state{socket, POLLIN, 0};
  return socket >= 0 && ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

// The client library calls this when a connection breaks, and then its exit
// handler, which ends the process unless it is replaced (KeepGoing). Every
// connection of the process is to the one server the desktop names: a
// break of any of them is the server's end.
extern "C" int OnConnectionBroken(::Display* display) {
  NoteBroken();
  // The client library's waits for an event (the map of a window shown)
  // go on reading a connection that will never give it, and the desktop
  // library's reading of events uses answers that never came: the call is
  // left.
  // Only the desktop library's and the client library's own frames lie
  // between here and UnlessLost, none of them C++ with anything to undo.
  if (std::jmp_buf* escape = std::exchange(t_escape, nullptr)) std::longjmp(*escape, 1);
  // The watched connection's calls fail from here on, and the window
  // thread ends the program through its close.
  if (display == g_display.load()) return 0;
  // Returning, the client library would end the process. Another thread's
  // call waits here while the window thread ends the program through its
  // close; but not for ever: the close may itself wait for this thread (to
  // join it, or for a lock its call holds), and the program would then
  // never end.
  if (g_lost.load() != nullptr && ::gettid() != g_windowThread.load()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_closeAfterLossMs.load());
    while (std::chrono::steady_clock::now() < until) ::usleep(100 * 1000);
    static constexpr char kStuck[] =
        "platform: the desktop's display went away and the program did not end through its close; it ends\n";
    if (::write(STDERR_FILENO, kStuck, sizeof kStuck - 1) < 0) {
      // Nowhere to say it: the status tells.
    }
    ::_exit(1);
  }
  // Nothing takes the loss over: the desktop library was starting, or the
  // window was opening. Its calls would go on with answers that never
  // came; the process ends here, saying why.
  static constexpr char kLine[] =
      "platform: the desktop's display went away before the window was open; the program ends\n";
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    // Nowhere to say it: the status tells.
  }
  ::_exit(1);
}

// Returning, the client library's call fails (and so do the later ones:
// the connection is marked broken) instead of ending the process.
extern "C" void KeepGoing(::Display* /*display*/, void* /*data*/) {}

// A request the server refused would end the process (the desktop
// library's handler hands it to the client library's). One refused because
// the connection broke (the GL library says its drawing's window is gone
// when it finds the server gone) is the loss, not a fault; one refused
// because another client destroyed the window is the window's close. Any
// other is told, once for each kind, and the program goes on.
extern "C" int OnRequestRefused(::Display* display, XErrorEvent* error) {
  const bool watched = display == g_display.load();
  if (g_broken.load() || (watched && SocketClosed(g_socket.load()))) {
    NoteBroken();
    return 0;
  }
  const unsigned long window = g_window.load();
  if (watched && window != None && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    if (const auto gone = g_gone.load()) gone(g_lostContext.load());
    return 0;
  }
  ce::kernel::DiagnosticOnce("platform: the X server refused a request (error %d, request %d.%d); the program goes on",
                             error->error_code, error->request_code, error->minor_code);
  return 0;
}

// A refused request while the background is set is noted, not fatal (the
// desktop library's own handler would end the process).
bool g_refused = false;  // window thread only
extern "C" int NoteRefusal(::Display* /*display*/, XErrorEvent* /*error*/) {
  g_refused = true;
  return 0;
}

Window XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return None;
  return info.info.x11.window;
}

// Where a colour channel of 8 bits goes in a pixel of the visual's mask;
// false for a mask that is not one run of at least 8 bits.
bool ChannelPlace(unsigned long mask, int& shift) {
  if (mask == 0) return false;
  shift = std::countr_zero(mask);
  return std::popcount(mask) >= 8 && std::has_single_bit((mask >> shift) + 1);
}

// The window whose map the server is to tell, and whether it has.
struct MapAwaited {
  Window window = None;
  bool seen = false;
};

// Looks at each queued event and takes none: the desktop library reads
// them all later.
extern "C" Bool NoteMap(::Display* /*display*/, XEvent* event, XPointer data) {
  auto* awaited = reinterpret_cast<MapAwaited*>(data);
  if (event->type == MapNotify && event->xmap.window == awaited->window) awaited->seen = true;
  return False;
}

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

void SurviveXErrors() {
  XSetIOErrorHandler(OnConnectionBroken);
  XSetErrorHandler(OnRequestRefused);
}

void KeepGoingWhenLost(const XConnection& connection, SDL_Window* window, void (*lost)(void*), void (*gone)(void*),
                       void* context) {
  auto* display = static_cast<::Display*>(connection.display);
  g_lostContext.store(context);
  g_lost.store(lost);
  g_gone.store(gone);
  g_broken.store(false);
  g_socket.store(connection.socket);
  g_window.store(XWindowOf(window));
  g_windowThread.store(::gettid());
  g_display.store(display);
  SurviveXErrors();
  XSetIOErrorExitHandler(display, KeepGoing, nullptr);
  // The desktop library made them for its window already, and the client
  // library keeps them: no question to the server.
  g_protocols.store(XInternAtom(display, "WM_PROTOCOLS", True));
  g_deleteWindow.store(XInternAtom(display, "WM_DELETE_WINDOW", True));
}

void StopWatching(const XConnection& connection) {
  ::Display* expected = static_cast<::Display*>(connection.display);
  if (g_display.compare_exchange_strong(expected, nullptr)) {
    g_socket.store(-1);
    g_window.store(None);
    g_protocols.store(None);
    g_deleteWindow.store(None);
    g_lost.store(nullptr);
    g_gone.store(nullptr);
    g_lostContext.store(nullptr);
  }
}

bool TellsDestroyed(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  const Window xwindow = XWindowOf(window);
  return xwindow != None && x.xdestroywindow.window == xwindow;
}

bool TellsMapped(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != MapNotify) return false;
  const Window xwindow = XWindowOf(window);
  return xwindow != None && x.xmap.window == xwindow;
}

bool CloseFromOutsideUnread() {
  const int socket = g_socket.load();
  const unsigned long window = g_window.load();
  if (socket < 0 || window == None) return false;
  if (g_broken.load()) return true;
  pollfd state{socket, POLLIN | POLLRDHUP, 0};
  if (::poll(&state, 1, 0) <= 0) return false;
  if ((state.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) return true;
  // What the server sent is looked at where it waits, and left there.
  std::vector<std::uint8_t> unread(256 * 1024);
  const ssize_t got = ::recv(socket, unread.data(), unread.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got <= 0) return false;
  return TellsCloseFromOutside(unread.data(), static_cast<std::size_t>(got), static_cast<std::uint32_t>(window),
                               static_cast<std::uint32_t>(g_protocols.load()),
                               static_cast<std::uint32_t>(g_deleteWindow.load()));
}

int EventsWaiting(const XConnection& connection) {
  return XEventsQueued(static_cast<::Display*>(connection.display), QueuedAfterFlush);
}

bool SetBackgroundPicture(const XConnection& connection, SDL_Window* window, const std::uint32_t* pixels, int width,
                          int height) {
  auto* display = static_cast<::Display*>(connection.display);
  const Window xwindow = XWindowOf(window);
  XWindowAttributes attributes{};
  if (xwindow == None || width <= 0 || height <= 0 || !XGetWindowAttributes(display, xwindow, &attributes) ||
      attributes.visual == nullptr || attributes.width != width || attributes.height != height) {
    return false;
  }
  const Visual& visual = *attributes.visual;
  int red = 0, green = 0, blue = 0;
  if (!ChannelPlace(visual.red_mask, red) || !ChannelPlace(visual.green_mask, green) ||
      !ChannelPlace(visual.blue_mask, blue)) {
    return false;
  }
  // The top 8 bits of each channel's run.
  red += std::popcount(visual.red_mask) - 8;
  green += std::popcount(visual.green_mask) - 8;
  blue += std::popcount(visual.blue_mask) - 8;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> converted(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    converted[i] = (((p >> 16) & 0xFFu) << red) | (((p >> 8) & 0xFFu) << green) | ((p & 0xFFu) << blue);
  }
  XImage* image = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                               reinterpret_cast<char*>(converted.data()), static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, width * 4);
  if (image == nullptr) return false;
  // The pixels are this host's 32-bit words; the client library puts them
  // in the server's order.
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  bool set = false;
  if (image->bits_per_pixel == 32) {
    g_refused = false;
    const XErrorHandler before = XSetErrorHandler(NoteRefusal);
    const Pixmap pixmap = XCreatePixmap(display, xwindow, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        static_cast<unsigned>(attributes.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, xwindow, pixmap);
    // The window keeps the picture for as long as it is its background.
    XFreePixmap(display, pixmap);
    XSync(display, False);
    XSetErrorHandler(before);
    set = !g_refused;
    if (!set) XSetWindowBackgroundPixmap(display, xwindow, None);
  }
  image->data = nullptr;  // the vector's
  image->f.destroy_image(image);
  return set;
}

void ClearBackground(const XConnection& connection, SDL_Window* window) {
  const Window xwindow = XWindowOf(window);
  if (xwindow != None) XSetWindowBackgroundPixmap(static_cast<::Display*>(connection.display), xwindow, None);
}

bool AskToMap(const XConnection& connection, SDL_Window* window, int ms) {
  auto* display = static_cast<::Display*>(connection.display);
  MapAwaited awaited{XWindowOf(window), false};
  if (awaited.window == None) return false;
  XMapRaised(display, awaited.window);
  XFlush(display);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Reads what has come without waiting, and looks at every event queued.
    XEvent event;
    XCheckIfEvent(display, &event, NoteMap, reinterpret_cast<XPointer>(&awaited));
    if (awaited.seen) return true;
    if (g_broken.load()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{connection.socket, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) return false;
  }
}

bool UnlessLost(void (*call)(void* data), void* data) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) return false;
  t_escape = &escape;
  call(data);
  t_escape = nullptr;
  return true;
}

void WaitForTheCloseAfterALoss(std::chrono::milliseconds most) { g_closeAfterLossMs = most.count(); }

#else

std::optional<XConnection> XConnectionOf(SDL_Window* /*window*/) { return std::nullopt; }
void SurviveXErrors() {}
void KeepGoingWhenLost(const XConnection& /*connection*/, SDL_Window* /*window*/, void (* /*lost*/)(void*),
                       void (* /*gone*/)(void*), void* /*context*/) {}
void StopWatching(const XConnection& /*connection*/) {}
bool TellsDestroyed(const SDL_Event& /*event*/, SDL_Window* /*window*/) { return false; }
bool TellsMapped(const SDL_Event& /*event*/, SDL_Window* /*window*/) { return false; }
bool CloseFromOutsideUnread() { return false; }
int EventsWaiting(const XConnection& /*connection*/) { return 0; }
bool SetBackgroundPicture(const XConnection& /*connection*/, SDL_Window* /*window*/, const std::uint32_t* /*pixels*/,
                          int /*width*/, int /*height*/) {
  return false;
}
void ClearBackground(const XConnection& /*connection*/, SDL_Window* /*window*/) {}
bool AskToMap(const XConnection& /*connection*/, SDL_Window* /*window*/, int /*ms*/) { return false; }
bool UnlessLost(void (*call)(void* data), void* data) {
  call(data);
  return true;
}
void WaitForTheCloseAfterALoss(std::chrono::milliseconds /*most*/) {}

#endif

}  // namespace ce::backend::sdl
