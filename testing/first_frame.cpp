// Catches the first frame the X server shows of a program's window: it
// watches the root window for maps, and as soon as the window of the
// process named (its _NET_WM_PID), or the frame a window manager put
// around it, is mapped, it reads the window's pixels from the server, before
// the program can draw anything more, and writes them as a binary PPM.
//   first_frame PID FIRST.ppm
// Prints "ready" once it watches, then "mapped WIDTHxHEIGHT" and ends once
// FIRST.ppm is written.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

bool OfProcess(Display* display, Window window, long pid) {
  static const Atom kPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, kPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  const bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr &&
                     *reinterpret_cast<const long*>(data) == pid;
  if (data != nullptr) XFree(data);
  return found;
}

// The process's window at `window` or below it (a window manager's frame
// holds it a level or two down); None when it is not there.
Window FindWindow(Display* display, Window window, long pid, int depth) {
  if (OfProcess(display, window, pid)) return window;
  if (depth == 0) return None;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) found = FindWindow(display, children[i], pid, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// The pixels of `area` of the window, inferiors included, as the server has
// them now.
bool Read(Display* display, Window window, int x, int y, int width, int height, Picture& picture) {
  if (width <= 0 || height <= 0) return false;
  XImage* image =
      XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // Asked after the pixels, so nothing comes between the map and the read.
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    XDestroyImage(image);
    return false;
  }
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    const unsigned long value = (pixel >> shift) & mask;
    return static_cast<unsigned char>(mask == 0 ? 0 : value * 255 / mask);
  };
  picture.width = width;
  picture.height = height;
  picture.rgb.clear();
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      picture.rgb.push_back(channel(pixel, attributes.visual->red_mask));
      picture.rgb.push_back(channel(pixel, attributes.visual->green_mask));
      picture.rgb.push_back(channel(pixel, attributes.visual->blue_mask));
    }
  }
  XDestroyImage(image);
  return true;
}

// `area` of a picture read, as a binary PPM.
bool Write(const Picture& picture, int x, int y, int width, int height, const char* path) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > picture.width || y + height > picture.height) {
    return false;
  }
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  bool written = true;
  for (int row = y; row < y + height; ++row) {
    const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) + x) * 3;
    written = written && std::fwrite(picture.rgb.data() + at, 1, static_cast<std::size_t>(width) * 3, out) ==
                             static_cast<std::size_t>(width) * 3;
  }
  return std::fclose(out) == 0 && written;
}

// A window whose size is out of date when it is read is not read.
extern "C" int IgnoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: first_frame PID FIRST.ppm\n");
    return 2;
  }
  const long pid = std::atol(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_frame: no X server\n");
    return 1;
  }
  XSetErrorHandler(IgnoreError);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  // The sizes of the root's children, as they are made and changed: a
  // window mapped is read at once, with no question to the server first.
  std::map<Window, std::pair<int, int>> sizes;
  Window window = None;
  int width = 0, height = 0;
  while (window == None) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      sizes[event.xcreatewindow.window] = {event.xcreatewindow.width, event.xcreatewindow.height};
    } else if (event.type == ConfigureNotify) {
      sizes[event.xconfigure.window] = {event.xconfigure.width, event.xconfigure.height};
    } else if (event.type == MapNotify && sizes.count(event.xmap.window) != 0) {
      // Read at once: the server has shown what it shows of the window as
      // it mapped it, and takes this request before the program's next.
      const Window mapped = event.xmap.window;
      Picture first;
      if (!Read(display, mapped, 0, 0, sizes[mapped].first, sizes[mapped].second, first)) continue;
      const Window found = FindWindow(display, mapped, pid, 3);
      XWindowAttributes attributes{};
      int x = 0, y = 0;
      Window child = None;
      if (found == None || !XGetWindowAttributes(display, found, &attributes) ||
          !XTranslateCoordinates(display, found, mapped, 0, 0, &x, &y, &child)) {
        continue;
      }
      // As it was when read: a window manager may size it again since.
      width = std::min(attributes.width, first.width - x);
      height = std::min(attributes.height, first.height - y);
      if (!Write(first, x, y, width, height, argv[2])) return 1;
      window = found;
    }
  }
  std::printf("mapped %dx%d\n", width, height);
  XCloseDisplay(display);
  return 0;
}
