/*
 * Works out the geometry between the device screen and the desktop window: where the scaled
 * picture sits in the drawable area, which device pixel a window position falls on, and what size
 * and place a window gets as it opens. Layout builds the Viewport that WindowToDevice later reads
 * to map pen positions. InitialWindowSize or RestoredWindowSize picks a size, and
 * ChooseWindowPlace places it with PlaceOverOpener or HoldInside, so the framed window stays on
 * the usable desktop. Scale modes go to and from short text names.
 */
#include "backend/sdl/viewport.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>

namespace ce::backend::sdl {
namespace {

// Mouse positions beyond this are clamped before any arithmetic; a captured
// mouse may report positions far outside the window.
constexpr std::int64_t kPositionLimit = 1 << 20;
// No real window or screen is this large; larger sizes are refused so the
// mapping's products stay far inside 64 bits.
constexpr int kSizeLimit = 1 << 16;

bool SizeOk(int size) { return size > 0 && size <= kSizeLimit; }

// Rounds toward negative infinity, where C++ division truncates toward zero: -7 / 2 gives -3 with
// remainder -1, and since the signs differ the result becomes -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The largest size of the device's shape inside `width` x `height`.
SIZE FitShape(int deviceWidth, int deviceHeight, int width, int height) {
  const std::int64_t dw = deviceWidth, dh = deviceHeight;
  // Compares the two shapes by cross-multiplying rather than dividing, and rounds the derived side
  // to nearest: a 320x240 device in 800x800 gives 192000 <= 256000, so the height is (192000 +
  // 160) / 320 = 600, giving 800x600.
  if (static_cast<std::int64_t>(width) * dh <= static_cast<std::int64_t>(height) * dw) {
    const auto h = static_cast<LONG>((width * dh + dw / 2) / dw);
    return SIZE{width, std::max<LONG>(h, 1)};
  }
  const auto w = static_cast<LONG>((height * dw + dh / 2) / dh);
  return SIZE{std::max<LONG>(w, 1), height};
}

// The room a desktop extent leaves the window's inside once the frame's two
// sides are taken off it; at least 1.
int RoomFor(int extent, int before, int after) {
  const std::int64_t room = static_cast<std::int64_t>(extent) - std::max(before, 0) - std::max(after, 0);
  return static_cast<int>(std::max<std::int64_t>(room, 1));
}

}  // namespace

std::optional<ScaleMode> ParseScaleMode(std::string_view text) {
  if (text.empty() || text == "auto") return ScaleMode{0, true};
  if (text == "fit") return ScaleMode{0, false};
  // Accepts a single digit from 1 to kMaxScale; scale 0 stands for "fit" and is only reached
  // through that word.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + kMaxScale) return ScaleMode{text[0] - '0', false};
  return std::nullopt;
}

const char* ScaleModeName(const ScaleMode& mode) {
  static const char* const kNames[] = {"fit", "1", "2", "3", "4"};
  if (mode.automatic) return "auto";
  // A scale outside the table's range is named "auto".
  return mode.scale >= 0 && mode.scale <= kMaxScale ? kNames[mode.scale] : "auto";
}

Viewport Layout(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight, int drawableWidth,
                int drawableHeight, const ScaleMode& mode) {
  Viewport v{deviceWidth, deviceHeight, windowWidth, windowHeight, drawableWidth, drawableHeight, RECT{}};
  if (deviceWidth <= 0 || deviceHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return v;
  SIZE size{};
  // The largest whole multiple that fits both sides: a 320x240 device in 1000x700 gets min(3, 2) =
  // 2, so 640x480 placed at (180, 110). When even 1x does not fit, or in fit mode, FitShape is
  // used instead.
  const int whole = std::min(drawableWidth / deviceWidth, drawableHeight / deviceHeight);
  const bool wholeMultiples = mode.automatic || mode.scale > 0;
  if (wholeMultiples && whole >= 1) {
    size = SIZE{deviceWidth * whole, deviceHeight * whole};
  } else {
    size = FitShape(deviceWidth, deviceHeight, drawableWidth, drawableHeight);
  }
  v.picture.left = (drawableWidth - size.cx) / 2;
  v.picture.top = (drawableHeight - size.cy) / 2;
  v.picture.right = v.picture.left + size.cx;
  v.picture.bottom = v.picture.top + size.cy;
  return v;
}

PenPosition WindowToDevice(const Viewport& v, int windowX, int windowY) {
  PenPosition result;
  const std::int64_t pictureWidth = v.picture.right - v.picture.left;
  const std::int64_t pictureHeight = v.picture.bottom - v.picture.top;
  // Any degenerate or oversized viewport yields the default result; these bounds, with the clamp
  // on positions, keep the products in the mapping within 64 bits.
  if (!SizeOk(v.deviceWidth) || !SizeOk(v.deviceHeight) || !SizeOk(v.windowWidth) || !SizeOk(v.windowHeight) ||
      !SizeOk(v.drawableWidth) || !SizeOk(v.drawableHeight) || pictureWidth <= 0 || pictureHeight <= 0 ||
      pictureWidth > kSizeLimit || pictureHeight > kSizeLimit || std::abs(v.picture.left) > kSizeLimit ||
      std::abs(v.picture.top) > kSizeLimit) {
    return result;
  }
  // The centre of the window unit, in drawable pixels, relative to the
  // picture, then in device pixels: one rounding, exact for any scale.
  const auto map = [](std::int64_t position, std::int64_t window, std::int64_t drawable, std::int64_t start,
                      std::int64_t picture, std::int64_t device) {
    position = std::clamp(position, -kPositionLimit, kPositionLimit);
    // Computes ((position + 0.5) * drawable / window - start) * device / picture with everything
    // scaled by 2 * window * picture to stay integral. With window and drawable 1000, picture at
    // 180 and 640 wide, and a 320-pixel device, position 500 gives 205120000 / 1280000 = 160.
    return FloorDiv(((2 * position + 1) * drawable - 2 * start * window) * device, 2 * window * picture);
  };
  const std::int64_t x = map(windowX, v.windowWidth, v.drawableWidth, v.picture.left, pictureWidth, v.deviceWidth);
  const std::int64_t y = map(windowY, v.windowHeight, v.drawableHeight, v.picture.top, pictureHeight, v.deviceHeight);
  // A position off the picture still maps to the nearest edge pixel; only `inside` tells that it
  // was outside.
  result.inside = x >= 0 && y >= 0 && x < v.deviceWidth && y < v.deviceHeight;
  result.point.x = static_cast<LONG>(std::clamp<std::int64_t>(x, 0, v.deviceWidth - 1));
  result.point.y = static_cast<LONG>(std::clamp<std::int64_t>(y, 0, v.deviceHeight - 1));
  return result;
}

SIZE InitialWindowSize(int deviceWidth, int deviceHeight, int desktopWidth, int desktopHeight, const ScaleMode& mode,
                       const Frame& frame) {
  if (deviceWidth <= 0 || deviceHeight <= 0) return SIZE{1, 1};
  // Zero means no cap on the multiple, for both auto and fit.
  const int chosen = mode.automatic || mode.scale <= 0 ? 0 : mode.scale;
  if (desktopWidth <= 0 || desktopHeight <= 0) {
    // Nothing known about the desktop: the chosen multiple, else 1x.
    const int k = chosen > 0 ? chosen : 1;
    return SIZE{deviceWidth * k, deviceHeight * k};
  }
  const int roomX = RoomFor(desktopWidth, frame.left, frame.right);
  const int roomY = RoomFor(desktopHeight, frame.top, frame.bottom);
  // With a 320x240 device, a 1920x1080 desktop and a 30-unit top frame, the room is 1920x1050, so
  // k = min(6, 4) = 4; a chosen scale of 2 lowers it to 2. A desktop smaller than the device gives
  // k = 0 and the fitted shape.
  int k = std::min(roomX / deviceWidth, roomY / deviceHeight);
  if (chosen > 0) k = std::min(k, chosen);
  if (k >= 1) return SIZE{deviceWidth * k, deviceHeight * k};
  return FitShape(deviceWidth, deviceHeight, roomX, roomY);
}

SIZE RestoredWindowSize(int width, int height, int desktopWidth, int desktopHeight, const Frame& frame) {
  // A remembered size is kept but shrunk to the room the framed window has on the desktop.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (desktopWidth <= 0 || desktopHeight <= 0) return SIZE{width, height};
  return SIZE{std::min(width, RoomFor(desktopWidth, frame.left, frame.right)),
              std::min(height, RoomFor(desktopHeight, frame.top, frame.bottom))};
}

POINT HoldInside(POINT at, SIZE size, const RECT& desktop, const Frame& frame) {
  if (desktop.right <= desktop.left || desktop.bottom <= desktop.top) return at;
  // The window's outer edges: its inside's, moved out by the frame.
  const auto hold = [](LONG inside, LONG extent, LONG low, LONG high, int before, int after) {
    // The min keeps the outer right edge inside `high`, and the max then wins, so an oversized
    // window keeps its left or top edge on the desktop. With inside 1900, extent 640, frame 4 and
    // 4, and desktop 0..1920, the start is min(1896, 1272) = 1272, giving 1276.
    const LONG start = std::max(std::min(inside - before, high - (extent + before + after)), low);
    return start + before;
  };
  return POINT{hold(at.x, size.cx, desktop.left, desktop.right, frame.left, frame.right),
               hold(at.y, size.cy, desktop.top, desktop.bottom, frame.top, frame.bottom)};
}

POINT PlaceOverOpener(const RECT& opener, SIZE size, const RECT& desktop, const Frame& frame) {
  // Centres the inside over the opener's rectangle; the offset goes negative when the window is
  // the larger of the two.
  const POINT centred{opener.left + (opener.right - opener.left - size.cx) / 2,
                      opener.top + (opener.bottom - opener.top - size.cy) / 2};
  return HoldInside(centred, size, desktop, frame);
}

WindowPlace ChooseWindowPlace(int deviceWidth, int deviceHeight, const RECT& desktop, const Frame& frame,
                              const ScaleMode& mode, const std::optional<SIZE>& remembered,
                              const std::optional<RECT>& opener) {
  const bool known = desktop.right > desktop.left && desktop.bottom > desktop.top;
  const int desktopWidth = known ? desktop.right - desktop.left : 0;
  const int desktopHeight = known ? desktop.bottom - desktop.top : 0;
  WindowPlace place;
  place.size = remembered ? RestoredWindowSize(remembered->cx, remembered->cy, desktopWidth, desktopHeight, frame)
                          : InitialWindowSize(deviceWidth, deviceHeight, desktopWidth, desktopHeight, mode, frame);
  // An opener takes precedence over centring on the desktop. With neither an opener nor a known
  // desktop, `at` stays unset and only `centred` is marked.
  if (opener) {
    place.at = PlaceOverOpener(*opener, place.size, desktop, frame);
  } else if (known) {
    // The whole window, frame included, centred on the usable desktop.
    const LONG outerW = place.size.cx + frame.left + frame.right;
    const LONG outerH = place.size.cy + frame.top + frame.bottom;
    place.at = HoldInside(POINT{desktop.left + (desktopWidth - outerW) / 2 + frame.left,
                                desktop.top + (desktopHeight - outerH) / 2 + frame.top},
                          place.size, desktop, frame);
  } else {
    place.centred = true;
  }
  return place;
}

}  // namespace ce::backend::sdl
