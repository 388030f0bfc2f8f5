/*
 * A progress control holds a value from 0 to 1 and draws it as a background, a fill picture and a
 * thumb ("track") picture laid along one of four orientations. The base class keeps the value
 * clamped and repaints on change. While a tap is held down and dragged, it reports the value under
 * the pointer through notify_tracking. The derived class maps points to values and values to fill
 * and thumb rectangles. draw, value_at_point, fill_rect and thumb_rect all read orientation_ and
 * track_size_, which load_properties takes from the skin.
 */
#include "skinner/control_progress.h"

#include <algorithm>

namespace skinner {

namespace {

// Holds a value in 0..1: 1.7 gives 1 and -0.2 gives 0.
double clamp01(double v) {
  if (!(v > 0.0)) return 0.0;  // NaN as well
  return v > 1.0 ? 1.0 : v;
}

}  // namespace

ControlProgressBase::ControlProgressBase(Container& container, const std::wstring& name, NamingMode mode)
    : Control(container, name, mode) {}

void ControlProgressBase::on_pointer_down(PointerKind kind, Point point, bool double_tap) {
  // Only a single tap starts tracking; double taps and other pointer kinds leave tracking_ as it
  // was.
  if (kind != PointerKind::Tap || double_tap) return;
  tracking_ = true;
  notify_tracking(value_at_point(point));
}

void ControlProgressBase::on_pointer_move(Point point) {
  if (tracking_) notify_tracking(value_at_point(point));
}

void ControlProgressBase::on_pointer_up(PointerKind kind, Point, bool) {
  // Any tap release ends tracking, wherever the pointer is, so later moves report nothing.
  if (kind == PointerKind::Tap) tracking_ = false;
}

void ControlProgressBase::load_properties() {
  Control::load_properties();
  background_ = read_picture(L"Background", Picture());
  track_ = read_picture(L"Track", Picture());
  track_disabled_ = read_picture(L"TrackDisabled", Picture());
}

void ControlProgressBase::set_value(double value) {
  const double v = clamp01(value);
  // Compared after clamping: setting 2.0 when the value is already 1.0 raises no notification and
  // no repaint.
  if (v == value_) return;
  value_ = v;
  notify_changed();
  invalidate();
}

void ControlProgressBase::set_value_in_range(double minimum, double maximum, double value) {
  // Maps the value onto a fraction of the range, and an empty or inverted range gives 0. With
  // minimum 10, maximum 30 and value 25 the result is 0.75; values outside the range are clamped
  // by set_value.
  set_value(maximum <= minimum ? 0.0 : (value - minimum) / (maximum - minimum));
}

ControlProgress::ControlProgress(Container& container, const std::wstring& name, NamingMode mode)
    : ControlProgressBase(container, name, mode) {}

double ControlProgress::value_at_point(Point p) const {
  const Rect r = get_rect();
  const double t = track_size_;
  const double half = track_size_ / 2;
  double numerator = 0.0;
  double denominator = 0.0;
  // Orientation 0 grows down from the top, 1 left from the right edge, 2 up from the bottom and 3
  // right from the left edge.
  switch (orientation_) {
    case 0:
      // The pointer is taken as the thumb's centre. With r.y 0, height 110 and track size 10, y =
      // 55 gives (55 - 5) / 100 = 0.5.
      numerator = p.y - half - r.y;
      denominator = r.height - t;
      break;
    case 1:
      numerator = r.width - half - p.x + r.x;
      denominator = r.width - t;
      break;
    case 2:
      numerator = r.height - half - p.y + r.y;
      denominator = r.height - t;
      break;
    case 3:
      numerator = p.x - half - r.x;
      denominator = r.width - t;
      break;
    default:
      return 0.0;
  }
  // A track as long as the control leaves no travel, so every point maps to 0.
  if (denominator == 0.0) return 0.0;
  return clamp01(numerator / denominator);
}

Rect ControlProgress::fill_rect(double v) const {
  const Rect r = get_rect();
  const std::int64_t t = track_size_;
  // The rectangle and the track size are skin values: worked in 64 bits
  // and held within the 32-bit range, so none of them can wrap.
  auto share = [](std::int64_t length, double f) { return static_cast<std::int64_t>(static_cast<double>(length) * f); };
  // The travel excludes the thumb's length, so at v = 1 the fill stops one track size short of the
  // far edge.
  const std::int64_t height = std::int64_t{r.height} - t;
  const std::int64_t width = std::int64_t{r.width} - t;
  switch (orientation_) {
    case 0:
      return {r.x, r.y, r.width, clamp_to_int32(share(height, v))};
    case 1:
      // For orientations 1 and 2 the fill starts (1 - v) of the travel from the near edge. With
      // width 110, track size 10 and v 0.25, x is r.x + 75 and the width is 25.
      return {clamp_to_int32(r.x + share(width, 1 - v)), r.y, clamp_to_int32(share(width, v)), r.height};
    case 2:
      return {r.x, clamp_to_int32(r.y + share(height, 1 - v)), r.width, clamp_to_int32(share(height, v))};
    default:
      return {r.x, r.y, clamp_to_int32(share(width, v)), r.height};
  }
}

Rect ControlProgress::thumb_rect(double v) const {
  const Rect r = get_rect();
  const Rect f = fill_rect(v);
  const int t = track_size_;
  switch (orientation_) {
    case 0:
      // The thumb follows the fill's end for orientations 0 and 3 and sits at the fill's start for
      // 1 and 2.
      return {r.x, clamp_to_int32(std::int64_t{f.y} + f.height), r.width, t};
    case 1:
      return {f.x, r.y, t, r.height};
    case 2:
      return {r.x, f.y, r.width, t};
    default:
      return {clamp_to_int32(std::int64_t{f.x} + f.width), r.y, t, r.height};
  }
}

void ControlProgress::draw(Canvas& canvas, const Rect& clip) {
  const Rect r = get_rect();
  const double v = get_value();
  const double t = track_size_;
  // For orientations 1 and 2 the progress picture covers the whole control, and the background is
  // drawn over the unfilled share of the travel.
  if (orientation_ == 1 || orientation_ == 2) {
    progress_.draw(canvas, r.position(), r.size());
    if (orientation_ == 2)
      background_.draw(canvas, r.position(), Point{r.width, truncate_to_int32((r.height - t) * (1 - v))});
    else
      background_.draw(canvas, r.position(), Point{truncate_to_int32((r.width - t) * (1 - v)), r.height});
  } else {
    background_.draw(canvas, r.position(), r.size());
    const Rect f = fill_rect(v);
    progress_.draw(canvas, f.position(), f.size());
  }
  const Rect thumb = thumb_rect(v);
  (is_enabled() ? track_ : track_disabled_).draw(canvas, thumb.position(), thumb.size());
  Control::draw(canvas, clip);
}

void ControlProgress::load_properties() {
  ControlProgressBase::load_properties();
  // Defaults to 3, left to right. A value outside 0..3 makes value_at_point return 0, and the
  // rectangles and drawing fall back to left to right.
  orientation_ = read_int(L"Orientation", 3);
  progress_ = read_picture(L"Progress", Picture());
  track_size_ = read_scaled_int(L"TrackSize", 0);
}

}  // namespace skinner
