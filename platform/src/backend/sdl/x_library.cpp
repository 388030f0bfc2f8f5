// The X server's client library, opened on first use
// (kernel/library_on_demand.h): the desktop library has it loaded already
// wherever the desktop is X's. Below is each function of it the desktop back
// end calls.
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include "kernel/library_on_demand.h"

namespace {

// Opens the client library on first use only. The function-local static is built once, even with
// several threads calling it at the same time.
ce::kernel::LibraryOnDemand& X() {
  // The name carries the library's major version only, and the loader finds that file itself.
  static ce::kernel::LibraryOnDemand library("libX11.so.6");
  return library;
}

}  // namespace

// Each CE_X forwards a call to the same function in the opened library, with its parameter list,
// its argument list and a last value. The last value stands for the call's result where the
// function cannot be had: XSetIOErrorExitHandler, which older libraries lack, gets void().
#define CE_X(result, name, parameters, arguments, missing) CE_FORWARD(X(), result, name, parameters, arguments, missing)

// The values for a missing function are the ones callers already handle as failure. An atom of
// None, BadImplementation where Success is 0, a null pointer, and -1 for the socket, as in
// XConnection's own default.
CE_X(Atom, XInternAtom, (Display * display, const char* name, Bool onlyIfExists), (display, name, onlyIfExists), None)
CE_X(int, XGetWindowProperty,
     (Display * display, Window window, Atom property, long offset, long length, Bool remove, Atom wanted, Atom* type,
      int* format, unsigned long* count, unsigned long* after, unsigned char** data),
     (display, window, property, offset, length, remove, wanted, type, format, count, after, data), BadImplementation)
CE_X(int, XFree, (void* data), (data), 0)
CE_X(Window, XDefaultRootWindow, (Display * display), (display), None)
CE_X(Status, XGetWindowAttributes, (Display * display, Window window, XWindowAttributes* attributes),
     (display, window, attributes), 0)
CE_X(XImage*, XCreateImage,
     (Display * display, Visual* visual, unsigned depth, int format, int offset, char* data, unsigned width,
      unsigned height, int pad, int bytesPerLine),
     (display, visual, depth, format, offset, data, width, height, pad, bytesPerLine), nullptr)
CE_X(Pixmap, XCreatePixmap, (Display * display, Drawable drawable, unsigned width, unsigned height, unsigned depth),
     (display, drawable, width, height, depth), None)
CE_X(int, XFreePixmap, (Display * display, Pixmap pixmap), (display, pixmap), 0)
CE_X(GC, XCreateGC, (Display * display, Drawable drawable, unsigned long mask, XGCValues* values),
     (display, drawable, mask, values), nullptr)
CE_X(int, XFreeGC, (Display * display, GC gc), (display, gc), 0)
CE_X(int, XPutImage,
     (Display * display, Drawable drawable, GC gc, XImage* image, int fromX, int fromY, int toX, int toY,
      unsigned width, unsigned height),
     (display, drawable, gc, image, fromX, fromY, toX, toY, width, height), 0)
CE_X(int, XSetWindowBackgroundPixmap, (Display * display, Window window, Pixmap pixmap), (display, window, pixmap), 0)
CE_X(int, XSync, (Display * display, Bool discard), (display, discard), 0)
CE_X(int, XMapRaised, (Display * display, Window window), (display, window), 0)
CE_X(int, XFlush, (Display * display), (display), 0)
CE_X(Bool, XCheckIfEvent,
     (Display * display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer data),
     (display, event, predicate, data), False)
CE_X(XErrorHandler, XSetErrorHandler, (XErrorHandler handler), (handler), nullptr)
CE_X(int, XConnectionNumber, (Display * display), (display), -1)
CE_X(int, XEventsQueued, (Display * display, int mode), (display, mode), 0)
CE_X(XIOErrorHandler, XSetIOErrorHandler, (XIOErrorHandler handler), (handler), nullptr)
// The client library before 1.7 lacks it: a broken connection then ends the
// process as it always did.
CE_X(void, XSetIOErrorExitHandler, (Display * display, XIOErrorExitHandler handler, void* data),
     (display, handler, data), void())
#endif
#undef CE_X
