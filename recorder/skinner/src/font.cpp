/*
 * A font is described by text (height, bold flag, italic, underline, then the face name) and built
 * once per scale and text in a process-wide shared cache. A FontDesc joins the cache for its
 * lifetime. After parse it points at a counted cache entry, which it releases on reassignment or
 * destruction. FontRep owns the GDI font made from the parsed description. measure_text and
 * fit_text measure with that font on the screen's device context.
 */
#include "skinner/font.h"

#include <map>
#include <memory>
#include <utility>

#include "ce/winuser.h"
#include "liba/text.h"
#include "liba/text_stream.h"
#include "os/log.h"

#include "shared_cache.h"

namespace skinner {

struct FontCacheEntry {
  // Copies of a FontDesc raise this count.
  std::uint32_t count = 0;
  std::unique_ptr<FontRep> font;
};

namespace {

// Ordered by scale, then text.
using FontKey = std::pair<double, std::wstring>;

// Never destroyed: users may outlive static destruction.
SharedCache<FontKey, FontCacheEntry>& FontCache() {
  static auto* cache = new SharedCache<FontKey, FontCacheEntry>;
  return *cache;
}

constexpr wchar_t kEllipsis = 0x2026;

}  // namespace

bool FontRep::parse(const std::wstring& description, double scale, LOGFONTW& out) {
  const wchar_t* p = description.data();
  const wchar_t* const end = p + description.size();
  int numbers[4] = {};
  // Four integers in order: height, bold, italic and underline. A missing one fails before out is
  // written.
  for (int& n : numbers) {
    p = liba::parse_int(p, end, n);
    if (p == nullptr) return false;
  }
  p = liba::skip_spaces(p, end);
  out = LOGFONTW{};
  out.lfHeight = scale_value(numbers[0], scale);
  // Any nonzero flag gives bold weight, 700; zero gives normal, 400.
  out.lfWeight = numbers[1] != 0 ? 700 : 400;
  out.lfItalic = static_cast<BYTE>(numbers[2]);
  out.lfUnderline = static_cast<BYTE>(numbers[3]);
  out.lfCharSet = 1;
  // The rest of the text is the face name, cut to LF_FACESIZE - 1 characters so the zeroed last
  // slot ends the string. "32 0 0 0 Tahoma" gives the scaled height 32, normal weight and face
  // Tahoma.
  for (int i = 0; i < LF_FACESIZE - 1 && p != end; ++i, ++p) out.lfFaceName[i] = *p;
  return true;
}

FontRep::FontRep(const std::wstring& description, double scale) {
  LOGFONTW logfont;
  // A description that does not parse makes no GDI font.
  if (!parse(description, scale, logfont)) return;
  font_ = CreateFontIndirectW(&logfont);
  if (font_ == nullptr) os::get_log() << L"ERROR: FontRep::FontRep() Failed to create font\n";
}

FontRep::~FontRep() {
  if (font_ != nullptr) DeleteObject(font_);
}

FontDesc::FontDesc(double scale) : scale_(scale) { FontCache().join(); }

FontDesc::FontDesc(const FontDesc& other) : entry_(other.entry_), scale_(other.scale_) {
  FontCache().join();
  if (entry_ != nullptr) ++entry_->count;
}

FontDesc& FontDesc::operator=(const FontDesc& other) {
  if (other.entry_ != entry_) {
    // The new entry is counted before the old one is released.
    if (other.entry_ != nullptr) ++other.entry_->count;
    release();
    entry_ = other.entry_;
  }
  scale_ = other.scale_;
  return *this;
}

FontDesc::~FontDesc() {
  release();
  FontCache().leave();
}

void FontDesc::release() { FontCache().release(entry_); }

void FontDesc::parse(const std::wstring& text) {
  // Equal scale and text share one entry, and its FontRep is built only the first time. The new
  // entry is acquired before the old is released, so parsing the same text again never drops its
  // count to zero in between.
  FontCacheEntry& entry = FontCache().acquire(FontKey(scale_, text));
  if (entry.font == nullptr) entry.font = std::make_unique<FontRep>(text, scale_);
  release();
  entry_ = &entry;
}

const FontRep* FontDesc::get_font() const { return entry_ != nullptr ? entry_->font.get() : nullptr; }

Point FontDesc::measure_text(const std::wstring& text) const {
  const FontRep* font = get_font();
  if (font == nullptr) return {};
  HDC dc = GetDC(nullptr);
  // A font that could not be made leaves the context's own font selected.
  HGDIOBJ previous = font->get() != nullptr ? SelectObject(dc, font->get()) : nullptr;
  RECT rect{0, 0, 1, 1};
  const int height =
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_NOPREFIX | DT_VCENTER);
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  // A skin's font may be of any height: the measure is held within the
  // limit of a control's length, so what controls add to it stays in range.
  return bound_point({text.empty() ? 0 : static_cast<std::int32_t>(rect.right), height});
}

std::size_t FontDesc::cache_size() { return FontCache().size(); }

bool FontDesc::cache_exists() { return FontCache().exists(); }

const FontRep* get_font(const FontDesc& desc) { return desc.get_font(); }

Point measure_text(const FontDesc& desc, const std::wstring& text) { return desc.measure_text(text); }

std::wstring fit_text(const FontDesc& desc, const std::wstring& text, int width) {
  // Text narrower than the width is returned whole.
  if (text.empty() || desc.measure_text(text).x < width) return text;
  const int ellipsis = desc.measure_text(std::wstring(1, kEllipsis)).x;
  std::size_t lo = 0;
  std::size_t hi = text.size();
  for (;;) {
    // Bisects for the longest prefix that, with the ellipsis, stays narrower than width. The loop
    // stops once lo or hi no longer moves. If even the ellipsis alone is too wide, lo stays 0 and
    // only the ellipsis is returned.
    const std::size_t mid = (lo + hi) / 2;
    if (desc.measure_text(text.substr(0, mid)).x + ellipsis >= width) {
      if (hi == mid) break;
      hi = mid;
    } else {
      if (lo == mid) break;
      lo = mid;
    }
  }
  return text.substr(0, lo) + kEllipsis;
}

}  // namespace skinner
