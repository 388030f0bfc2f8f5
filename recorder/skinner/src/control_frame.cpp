/*
 * ControlFrame draws a skin picture with text inside its borders, either on one line or wrapped
 * into several, and it can size itself to its text. load_frame reads the look and then calls
 * split_lines, which needs the wrap flag, font and borders to be loaded already. split_lines fills
 * lines_ and content_size_, and draw and get_preferred_size use both. Setting new text splits it
 * again and repaints.
 */
#include "skinner/control_frame.h"

#include <algorithm>
#include <cstdint>

#include "skinner/control_button.h"

namespace skinner {

namespace {

// The font a frame falls back to: the form's default font text.
FontDesc default_frame_font(const Control& control) {
  const Properties* properties = control.get_properties();
  // Without properties, the font is built at scale 1.0.
  const double scale = properties != nullptr && properties->get() != nullptr ? properties->get()->get_scale() : 1.0;
  FontDesc font(scale);
  font.parse(L"32 0 0 0 Tahoma");
  return font;
}

}  // namespace

ControlFrame::ControlFrame(Container& container, const std::wstring& name, NamingMode mode)
    : Control(container, name, mode) {
  // Frames do not take focus by default, and they load their look in the constructor so that they
  // can draw before load_properties runs.
  set_want_focus(false);
  load_frame();
}

// Each axis takes the larger of the content size and the base preference. Without AutoSize, the
// content size covers only the borders.
Point ControlFrame::get_preferred_size() { return point_max(content_size_, Control::get_preferred_size()); }

void ControlFrame::load_properties() {
  Control::load_properties();
  load_frame();
}

void ControlFrame::load_frame() {
  border_min_ = read_scaled_point(L"BorderMin", Point{0, 0});
  // BorderMax defaults to BorderMin, so a single key gives equal borders on both sides.
  border_max_ = read_scaled_point(L"BorderMax", border_min_);
  // The alignments are reset on every load, so a missing keyword falls back to 1 and not to a
  // value from an earlier load.
  h_alignment_ = 1;
  v_alignment_ = 1;
  h_alignment_ = h_alignment_from_keyword(read_text(L"HAlignment", L""), h_alignment_);
  v_alignment_ = v_alignment_from_keyword(read_text(L"VAlignment", L""), v_alignment_);
  // The picture, colour and text keep their current values when the keys are missing. The font
  // falls back to the default frame font.
  picture_ = read_picture(L"Normal", picture_);
  font_ = read_font(L"Normal", default_frame_font(*this));
  colour_ = read_colour(L"Normal", colour_);
  text_ = read_text(L"Text", text_);
  wrap_ = read_int(L"Wrap", 0) != 0;
  auto_size_ = read_int(L"AutoSize", 0) != 0;
  ellipsis_ = read_int(L"Ellipsis", 0) != 0;
  // The lines are split again because the wrap flag, the font and the borders may have changed.
  split_lines(text_);
}

void ControlFrame::set_text(const std::wstring& text) {
  // Setting the same text does nothing and causes no repaint.
  if (text == text_) return;
  text_ = text;
  split_lines(text_);
  invalidate();
}

void ControlFrame::split_lines(const std::wstring& text) {
  lines_.clear();
  if (!wrap_) {
    lines_.push_back(text);
  } else {
    // The wrap width comes from the skin size, not from the current rectangle.
    const int wrap_width = get_skin_size().x - border_min_.x - border_max_.x;
    std::size_t start = 0;
    std::size_t last_break = std::wstring::npos;  // the line's last break opportunity
    auto too_wide = [&](std::size_t end) {
      return measure_text(font_, text.substr(start, end - start)).x > wrap_width;
    };
    // Breaks the line before its last opportunity when it has grown too
    // wide by `end`.
    auto wrap_before = [&](std::size_t end) {
      if (last_break != std::wstring::npos && too_wide(end)) {
        lines_.push_back(text.substr(start, last_break - start));
        start = last_break + 1;
        last_break = std::wstring::npos;
      }
    };
    std::size_t i = 0;
    // Each newline and each break marker ends a line unconditionally. Characters below 33 are
    // break opportunities, and the one a line breaks at is dropped. Example: for "ab cd ef", where
    // "ab cd" fits but "ab cd ef" does not, the spaces at 2 and 5 are recorded, and the final
    // check pushes "ab cd" and then "ef".
    while (i < text.size()) {
      const wchar_t c = text[i];
      if (c == L'\n') {
        lines_.push_back(text.substr(start, i - start));
        start = i + 1;
        last_break = std::wstring::npos;
        ++i;
        continue;
      }
      if (text.compare(i, break_marker_.size(), break_marker_) == 0) {
        lines_.push_back(text.substr(start, i - start));
        start = i + break_marker_.size();
        last_break = std::wstring::npos;
        i = start;
        continue;
      }
      if (c < 33) {
        wrap_before(i);
        last_break = i;
      }
      ++i;
    }
    // lines_ always ends up with at least one entry, so empty text gives a single empty line.
    wrap_before(text.size());
    lines_.push_back(text.substr(start));
  }
  // Borders and line heights come from the skin, and a text may have any
  // number of lines: the sums are worked in 64 bits and held in range.
  std::int64_t width = std::int64_t{border_min_.x} + border_max_.x;
  std::int64_t height = std::int64_t{border_min_.y} + border_max_.y;
  // Only AutoSize adds the widest line and the summed line heights to the borders.
  if (auto_size_) {
    std::int32_t widest = 0;
    for (const auto& line : lines_) {
      const Point size = measure_text(font_, line);
      widest = std::max(widest, size.x);
      height += size.y;
    }
    width += widest;
  }
  content_size_ = {bound_length(width), bound_length(height)};
}

void ControlFrame::draw(Canvas& canvas, const Rect& clip) {
  const Rect r = get_rect();
  picture_.draw(canvas, r.position(), r.size());
  const int inner_width = r.width - border_min_.x - border_max_.x;
  // A single line is fitted to the inner area with both alignments, and ellipsis drawing goes
  // through layout_text.
  if (lines_.size() == 1) {
    const Point origin{r.x + border_min_.x, r.y + border_min_.y};
    const Point size{inner_width, r.height - border_min_.y - border_max_.y};
    if (ellipsis_)
      layout_text(font_, canvas, colour_, lines_[0], origin, size, h_alignment_, v_alignment_);
    else
      draw_text(font_, canvas, colour_, lines_[0], origin, size, h_alignment_, v_alignment_);
  } else {
    // Any number of lines of a skin font's height: the sums are worked in
    // 64 bits, each line's place held in range.
    std::vector<int> heights;
    std::int64_t total = 0;
    for (const auto& line : lines_) {
      heights.push_back(measure_text(font_, line).y);
      total += heights.back();
    }
    std::int64_t top = std::int64_t{r.y} + border_min_.y;
    // Alignment 1 centres the block, with a negative half treated as 0, and 2 aligns it to the
    // bottom border. Any other value leaves it at the top border. Example: height 100 and total 60
    // give half 20, so the block starts 20 below the top border.
    if (v_alignment_ == 1) {
      const std::int64_t half = (std::int64_t{r.height} - total) / 2;
      top += half < 1 ? 0 : half;
    } else if (v_alignment_ == 2) {
      top = std::int64_t{r.y} + r.height - border_max_.y - total;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Point origin{r.x + border_min_.x, clamp_to_int32(top)};
      // Each line is drawn centred vertically in a slot of its own height less the borders.
      const Point size{inner_width, heights[i] - border_min_.y - border_max_.y};
      draw_text(font_, canvas, colour_, lines_[i], origin, size, h_alignment_, 1);
      top += heights[i];
    }
  }
  // The focus picture is drawn last, over the text.
  Control::draw(canvas, clip);
}

}  // namespace skinner
