// Asks a window to close as a window manager's close does: the window's
// client gets a WM_PROTOCOLS message saying WM_DELETE_WINDOW, whatever the
// window manager does meanwhile (stopped, hung, or none running).
//   window_close WINDOW
// WINDOW as xdotool prints it (decimal) or in hex (0x...).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A window gone meanwhile is refused by the server: said, not fatal.
bool g_refused = false;
extern "C" int NoteRefusal(Display* /*display*/, XErrorEvent* /*error*/) {
  g_refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_close WINDOW\n");
    return 2;
  }
  char* end = nullptr;
  const Window window = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != 0 || window == None) {
    std::fprintf(stderr, "window_close: no window %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_close: no X server\n");
    return 1;
  }
  XSetErrorHandler(NoteRefusal);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Sent with no event mask: the server gives it to the window's own client.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (sent == 0 || g_refused) {
    std::fprintf(stderr, "window_close: the server did not take the message for %s\n", argv[1]);
    return 1;
  }
  return 0;
}
