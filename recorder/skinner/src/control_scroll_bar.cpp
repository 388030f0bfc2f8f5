/*
 * A scroll bar is a panel of five buttons: step back, step forward, the spaces before and after
 * the thumb, and the thumb itself. The buttons call back into the bar through act and track_thumb.
 * The bar keeps value_ within minimum_ to maximum_ - page_. After a change of value, range, page
 * or rectangle, layout recomputes the button rectangles from the fraction of the range before the
 * value and the page's share of the range. An auto-scrolling panel owns one vertical and one
 * horizontal bar. From a content size it decides which bars are needed, narrows the content area
 * for them and places the content and the bars.
 */
#include "skinner/control_scroll_bar.h"

#include <algorithm>

namespace skinner {

namespace {

// Places a child of a panel's container: its skin rectangle is kept
// relative to the panel, so that the container's own layout later puts it
// in the same place.
void place(Control& child, Point origin, Point position, Point size) {
  // The skin rectangle is relative to origin: a child at (110, 60) in a panel at (100, 50) gets
  // (10, 10).
  child.set_skin_rect(Point{position.x - origin.x, position.y - origin.y}, size);
  child.set_rect(position, size);
}

}  // namespace

// --- The buttons -------------------------------------------------------------

ControlScrollBar::Button::Button(ControlScrollBar& owner, Container& container, const std::wstring& kind, Part part)
    : ControlButton(container, kind, NamingMode::Anonymous), owner_(owner), part_(part) {
  // A tap on a bar button leaves the focus where it was.
  set_want_focus(false);
}

void ControlScrollBar::Button::on_pointer_down(PointerKind kind, Point point, bool double_tap) {
  if (kind == PointerKind::Tap) {
    if (repeat_interval_ != 0.0) {
      // The first act happens at once. The timer's first five ticks only count down, and acting
      // repeats from the sixth tick on at every tick, and only when repeat_interval_ is nonzero.
      countdown_ = 5;
      start_timer(repeat_interval_);
    }
    const Point position = get_position();
    // The pointer's offset inside the button, so a dragged thumb keeps the same spot of itself
    // under the pointer.
    grab_ = {point.x - position.x, point.y - position.y};
    owner_.act(part_);
  }
  ControlButton::on_pointer_down(kind, point, double_tap);
}

void ControlScrollBar::Button::on_pointer_up(PointerKind kind, Point point, bool double_tap) {
  if (kind == PointerKind::Tap) stop_timer();
  ControlButton::on_pointer_up(kind, point, double_tap);
}

void ControlScrollBar::Button::on_pointer_move(Point point) {
  ControlButton::on_pointer_move(point);
  // track_thumb is given the thumb's would-be top-left corner, not the pointer.
  if (is_pressed() && part_ == kThumb) owner_.track_thumb(Point{point.x - grab_.x, point.y - grab_.y});
}

void ControlScrollBar::Button::on_control_timer() {
  if (!is_pressed()) return;
  --countdown_;
  // A disabled button keeps counting down but does not act.
  if (countdown_ < 0 && is_enabled()) owner_.act(part_);
}

// --- The bar -------------------------------------------------------------------

ControlScrollBar::ControlScrollBar(Container& container, const std::wstring& name, NamingMode mode)
    : ControlPanel(container, name, mode) {
  // The buttons' skin kinds are read once here; load_properties does not read them again.
  Container& inner = get_inner();
  const std::wstring kind_min = read_text(L"KindMin", L"");
  const std::wstring kind_max = read_text(L"KindMax", L"");
  const std::wstring kind_space = read_text(L"KindSpace", L"");
  const std::wstring kind_track = read_text(L"KindTrack", L"");
  buttons_[kMin] = std::make_unique<Button>(*this, inner, kind_min, kMin);
  buttons_[kMax] = std::make_unique<Button>(*this, inner, kind_max, kMax);
  // Both spaces share one kind.
  buttons_[kSpaceBefore] = std::make_unique<Button>(*this, inner, kind_space, kSpaceBefore);
  buttons_[kSpaceAfter] = std::make_unique<Button>(*this, inner, kind_space, kSpaceAfter);
  buttons_[kThumb] = std::make_unique<Button>(*this, inner, kind_track, kThumb);
  set_value(0);
}

ControlScrollBar::~ControlScrollBar() = default;

void ControlScrollBar::set_value(std::int32_t v) {
  // The range and page are repaired first: an inverted range collapses to minimum_, and page_ is
  // held within 0..range, so maximum_ - page_ is never below minimum_.
  if (maximum_ < minimum_) maximum_ = minimum_;
  const std::int64_t range = static_cast<std::int64_t>(maximum_) - minimum_;
  if (page_ > range) page_ = static_cast<std::int32_t>(range);
  if (page_ < 0) page_ = 0;
  // With minimum 0, maximum 100 and page 20, a request of 95 gives 80 and -5 gives 0.
  const std::int32_t value = std::min(std::max(v, minimum_), maximum_ - page_);
  // An unchanged value raises no scroll and no layout, which is why set_range, set_page and
  // load_properties lay out themselves.
  if (value == value_) return;
  value_ = value;
  raise_scroll();
  layout();
  invalidate();
}

void ControlScrollBar::set_range(std::int32_t minimum, std::int32_t maximum) {
  if (minimum == minimum_ && maximum == maximum_) return;
  minimum_ = minimum;
  maximum_ = maximum;
  set_value(value_);
  layout();
  invalidate();
}

void ControlScrollBar::set_page(std::int32_t page) {
  if (page == page_) return;
  page_ = page;
  set_value(value_);
  layout();
}

// Sums are made in 64 bits and clamped to 32 bits, then set_value clamps them to the range. The
// thumb does nothing here because drags go through track_thumb.
void ControlScrollBar::act(Part part) {
  switch (part) {
    case kMin:
      set_value(clamp_to_int32(std::int64_t{value_} - step_));
      break;
    case kMax:
      set_value(clamp_to_int32(std::int64_t{value_} + step_));
      break;
    case kSpaceBefore:
      set_value(clamp_to_int32(std::int64_t{value_} - page_));
      break;
    case kSpaceAfter:
      set_value(clamp_to_int32(std::int64_t{value_} + page_));
      break;
    case kThumb:
      break;
  }
}

int ControlScrollBar::thumb_min_length() const {
  const Button& thumb = *buttons_[kThumb];
  // The thumb's minimum length comes from the picture of its current look, along the bar's axis,
  // with a negative size taken as 0.
  const Picture& picture = thumb.get_state_looks()[static_cast<std::size_t>(thumb.current_look())].picture;
  const Point min = picture.min_size();
  return std::max(vertical_ ? min.y : min.x, 0);
}

void ControlScrollBar::track_thumb(Point origin) {
  // Lengths, range and rectangle are skin values: all sums are worked in
  // 64 bits or doubles, so none of them can wrap.
  const Rect r = get_rect();
  const std::int64_t thumb_min = thumb_min_length();
  const std::int64_t free =
      (vertical_ ? std::int64_t{r.height} : std::int64_t{r.width}) - min_length_ - max_length_ - thumb_min;
  double f = 0.0;
  // A track shorter than the thumb's own minimum has no travel at all.
  if (free > 0) {
    // Vertical example: r.y 0, height 200, end buttons 20 each and thumb minimum 20 give a free
    // length of 140. origin.y 90 then gives (90 - 20) / 140 = 0.5.
    f = vertical_ ? static_cast<double>(std::int64_t{origin.y} - min_length_ - r.y) / static_cast<double>(free)
                  : static_cast<double>(std::int64_t{origin.x} - min_length_ - r.x) / static_cast<double>(free);
  }
  f = std::clamp(f, 0.0, 1.0);
  // The fraction spans the whole range, not the range less the page. With range 0..100 and page
  // 20, any f above 0.8 is pinned at 80 by set_value.
  set_value(clamp_to_int32(minimum_ + static_cast<std::int64_t>((static_cast<double>(maximum_) - minimum_) * f)));
}

bool ControlScrollBar::set_rect(Point position, Point size) {
  const bool changed = ControlPanel::set_rect(position, size);
  // Lays out even when the rectangle is unchanged.
  layout();
  return changed;
}

void ControlScrollBar::layout() {
  const Rect r = get_rect();
  const double range = static_cast<double>(maximum_) - minimum_;
  const double f_pos = range != 0.0 ? (static_cast<double>(value_) - minimum_) / range : 0.0;
  // An empty range gives a page share of 1, so the thumb fills the whole track.
  const double f_page = range != 0.0 ? page_ / range : 1.0;
  const std::int64_t thumb_min = thumb_min_length();
  // One axis of the layout in 64 bits: where the track starts, the thumb,
  // the space after it and where that space starts.
  struct Axis {
    std::int64_t top, thumb, after, end;
  };
  auto along = [&](std::int64_t origin, std::int64_t length) {
    // Track length left after both end buttons and the thumb's minimum, never below 0.
    const std::int64_t free = std::max<std::int64_t>(length - max_length_ - thumb_min - min_length_, 0);
    Axis axis;
    axis.top = origin + min_length_;
    axis.thumb = clamp_to_int32(static_cast<std::int64_t>(static_cast<double>(free) * f_pos) + axis.top);
    // Space after the thumb, never negative. The thumb runs from thumb to end, so its length is
    // thumb_min plus free times f_page. With length 200, ends of 20, thumb_min 20 and f_pos =
    // f_page = 0.25: top is 20, thumb 55, after 70 and end 110, so the thumb is 55 long.
    axis.after = std::max<std::int64_t>(static_cast<std::int64_t>((1 - f_pos - f_page) * static_cast<double>(free)), 0);
    axis.end = origin + length - max_length_ - axis.after;
    return axis;
  };
  auto c = [](std::int64_t v) { return clamp_to_int32(v); };
  Rect rects[5] = {};
  if (vertical_) {
    rects[kMin] = {r.x, r.y, r.width, min_length_};
    rects[kMax] = {r.x, c(std::int64_t{r.y} + r.height - max_length_), r.width, max_length_};
    // A bar with no length keeps the thumb and spaces as empty rectangles.
    if (r.height >= 1) {
      const Axis a = along(r.y, r.height);
      rects[kThumb] = {r.x, c(a.thumb), r.width, c(a.end - a.thumb)};
      rects[kSpaceBefore] = {r.x, c(a.top), r.width, c(a.thumb - a.top)};
      rects[kSpaceAfter] = {r.x, c(a.end), r.width, c(a.after)};
    }
  } else {
    rects[kMin] = {r.x, r.y, min_length_, r.height};
    rects[kMax] = {c(std::int64_t{r.x} + r.width - max_length_), r.y, max_length_, r.height};
    if (r.width >= 1) {
      const Axis a = along(r.x, r.width);
      rects[kThumb] = {c(a.thumb), r.y, c(a.end - a.thumb), r.height};
      rects[kSpaceBefore] = {c(a.top), r.y, c(a.thumb - a.top), r.height};
      rects[kSpaceAfter] = {c(a.end), r.y, c(a.after), r.height};
    }
  }
  min_size_ = rects[kMin].size();
  max_size_ = rects[kMax].size();
  thumb_size_ = rects[kThumb].size();
  const Part order[5] = {kMin, kMax, kSpaceBefore, kThumb, kSpaceAfter};
  for (Part part : order) {
    Rect rect = rects[part];
    // Negative sizes, as when the end buttons overlap on a short bar, are placed as 0.
    rect.width = std::max(rect.width, 0);
    rect.height = std::max(rect.height, 0);
    place(*buttons_[part], r.position(), rect.position(), rect.size());
  }
}

void ControlScrollBar::load_properties() {
  ControlPanel::load_properties();
  vertical_ = read_int(L"Vertical", 0) != 0;
  min_length_ = bound_length(read_int(L"MinButtonSize", 0));
  max_length_ = bound_length(read_int(L"MaxButtonSize", 0));
  minimum_ = read_int(L"Min", 0);
  maximum_ = read_int(L"Max", 0);
  page_ = read_int(L"Page", 1);
  // Repairs the range and clamps the old value to it; layout follows because set_value skips it
  // when the value stays.
  set_value(value_);
  layout();
}

// --- The auto-scrolling panel ---------------------------------------------------

ControlPanelAutoScroll::ControlPanelAutoScroll(Container& container, const std::wstring& name, NamingMode mode)
    : ControlPanel(container, name, mode) {
  // Both bars live in the inner container, with skins named by KindScroll and KindHScroll.
  vertical_ = std::make_unique<ControlScrollBar>(get_inner(), read_text(L"KindScroll", L""), NamingMode::Anonymous);
  horizontal_ = std::make_unique<ControlScrollBar>(get_inner(), read_text(L"KindHScroll", L""), NamingMode::Anonymous);
  vertical_->set_want_focus(false);
  horizontal_->set_want_focus(false);
}

ControlPanelAutoScroll::~ControlPanelAutoScroll() = default;

void ControlPanelAutoScroll::load_properties() {
  ControlPanel::load_properties();
  // Lengths in pixels, held within the limit as scaled ones are.
  scroll_width_ = bound_length(read_int(L"ScrollWidth", 0));
  // The bar height defaults to the width, just as the far borders below default to the near ones.
  scroll_height_ = bound_length(read_int(L"ScrollHeight", scroll_width_));
  border_min_ = read_scaled_point(L"BorderMin", Point{0, 0});
  border_max_ = read_scaled_point(L"BorderMax", border_min_);
  scroll_border_min_ = read_scaled_point(L"ScrollBorderMin", Point{0, 0});
  scroll_border_max_ = read_scaled_point(L"ScrollBorderMax", scroll_border_min_);
}

void ControlPanelAutoScroll::layout_content(Control& content, Point content_size) {
  area_ = get_rect();
  bool need_vertical = false;
  bool need_horizontal = false;
  // The vertical check comes first, then the horizontal one against the narrowed width, then the
  // vertical one again because a horizontal bar shortens the area. A 100x100 area with 95x105
  // content and bar size 10 needs both bars: the width becomes 90, and 95 > 90.
  if (content_size.y > area_.height) {
    need_vertical = true;
    area_.width -= scroll_border_max_.x + scroll_border_min_.x + scroll_width_;
  }
  if (content_size.x > area_.width) {
    need_horizontal = true;
    area_.height -= scroll_border_max_.y + scroll_border_min_.y + scroll_height_;
  }
  if (!need_vertical && content_size.y > area_.height) {
    need_vertical = true;
    area_.width -= scroll_border_max_.x + scroll_border_min_.x + scroll_width_;
  }
  const Point position{area_.x + border_min_.x, area_.y + border_min_.y};
  const Point size{std::max(area_.width - border_min_.x - border_max_.x, 0),
                   std::max(area_.height - border_min_.y - border_max_.y, 0)};
  // area_ is kept for place_scroll_bars, which places the bars beside the area this call left.
  place(content, get_rect().position(), position, size);
  vertical_->set_visible(need_vertical);
  horizontal_->set_visible(need_horizontal);
}

void ControlPanelAutoScroll::place_scroll_bars() {
  // The vertical bar stands right of the area and the horizontal one below it, each inset by the
  // scroll borders.
  const Point v_position{area_.x + area_.width + scroll_border_min_.x, area_.y + scroll_border_min_.y};
  const Point v_size{scroll_width_, std::max(area_.height - scroll_border_min_.y - scroll_border_max_.y, 0)};
  place(*vertical_, get_rect().position(), v_position, v_size);
  const Point h_position{area_.x + scroll_border_min_.x, area_.y + area_.height + scroll_border_min_.y};
  const Point h_size{std::max(area_.width - scroll_border_min_.x - scroll_border_max_.x, 0), scroll_height_};
  place(*horizontal_, get_rect().position(), h_position, h_size);
}

}  // namespace skinner
