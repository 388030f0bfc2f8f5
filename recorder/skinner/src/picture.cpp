/*
 * Parses a picture descriptor of eight integers, a mode word and an image name, and shares decoded
 * bitmaps through one process-wide cache keyed by scale, skin path and name. The integers form
 * four points, a, b, c and d. map_point uses them to send a point in a drawn rectangle back to a
 * bitmap pixel: the edge bands are kept, and the middle is stretched or tiled. Each Picture joins
 * the cache on construction and leaves it on destruction, and copy and assignment keep the entry's
 * user count in step.
 */
#include "skinner/picture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "liba/text.h"
#include "skinner/bitmap.h"

#include "shared_cache.h"

namespace skinner {

struct BitmapCacheEntry {
  // The number of Pictures that point at this entry; bitmap is filled on the first load of its
  // key.
  std::uint32_t count = 0;
  std::unique_ptr<Bitmap> bitmap;
};

namespace {

// Ordered by scale, then skin path, then image name.
using BitmapKey = std::tuple<double, std::wstring, std::wstring>;

// Never destroyed: users may outlive static destruction.
SharedCache<BitmapKey, BitmapCacheEntry>& BitmapCache() {
  static auto* cache = new SharedCache<BitmapKey, BitmapCacheEntry>;
  return *cache;
}

struct Descriptor {
  // The four points a, b, c and d, each as an x, y pair; without a mode word the picture
  // stretches.
  int n[8] = {};
  bool stretch = true;
  std::wstring name;
};

// For example, "0 0 4 4 8 8 12 12 tile btn.png" gives those eight numbers, stretch false (the mode
// does not start with s or S) and the name "btn.png". Parsing fails if any of the eight integers
// is missing. The name is the rest of the text, inner spaces included.
bool parse(const std::wstring& text, Descriptor& out) {
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  for (int& v : out.n) {
    p = liba::parse_int(p, end, v);
    if (p == nullptr) return false;
  }
  std::wstring mode;
  p = liba::skip_spaces(p, end);
  while (p != end && !liba::is_space(*p)) mode.push_back(*p++);
  out.stretch = mode.empty() || mode[0] == L's' || mode[0] == L'S';
  p = liba::skip_spaces(p, end);
  out.name.assign(p, end);
  return true;
}

// One axis of the mapping; c < b counts as c = b.
std::int32_t map_axis(std::int32_t p, std::int32_t start, std::int32_t length, std::int32_t a, std::int32_t b,
                      std::int32_t c, std::int32_t d, bool stretch) {
  // For example, with length 20 and a=0, b=4, c=8, d=12: near=4 and far_start=16. An offset of 3
  // maps to 3, and an offset of 17 maps to 9. An offset of 10 maps to 4+(6*4)/12=6 when
  // stretching, and to 4+6%4=6 when tiling. Points outside the span give -1.
  if (c < b) c = b;
  if (p < start || p >= static_cast<std::int64_t>(start) + length) return -1;
  const std::int64_t off = static_cast<std::int64_t>(p) - start;
  const std::int64_t near = static_cast<std::int64_t>(b) - a;
  const std::int64_t far_start = static_cast<std::int64_t>(length) - (static_cast<std::int64_t>(d) - c);
  if (off <= near) return static_cast<std::int32_t>(a + off);
  if (off >= far_start) return static_cast<std::int32_t>(c + (off - far_start));
  if (stretch) return static_cast<std::int32_t>(b + ((off - near) * (c - b)) / (far_start - near));
  if (c == b) return 0;
  return static_cast<std::int32_t>(b + (off - near) % (c - b));
}

}  // namespace

Point operator*(Point p, double scale) { return {scale_value(p.x, scale), scale_value(p.y, scale)}; }
Point operator/(Point p, double scale) { return p * (1.0 / scale); }
Point point_max(Point a, Point b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }
Point point_min(Point a, Point b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }

// Even an empty Picture counts as a cache user until it is destroyed.
Picture::Picture() { BitmapCache().join(); }

Picture::Picture(const Picture& other)
    : entry_(other.entry_),
      a_(other.a_),
      b_(other.b_),
      c_(other.c_),
      d_(other.d_),
      stretch_(other.stretch_),
      name_(other.name_),
      base_path_(other.base_path_),
      scale_(other.scale_) {
  BitmapCache().join();
  if (entry_ != nullptr) ++entry_->count;
}

Picture& Picture::operator=(const Picture& other) {
  // When both pictures share one entry, its count is left as it is.
  if (other.entry_ != entry_) {
    if (other.entry_ != nullptr) ++other.entry_->count;
    release();
    entry_ = other.entry_;
  }
  a_ = other.a_;
  b_ = other.b_;
  c_ = other.c_;
  d_ = other.d_;
  stretch_ = other.stretch_;
  name_ = other.name_;
  base_path_ = other.base_path_;
  scale_ = other.scale_;
  return *this;
}

Picture::~Picture() {
  release();
  BitmapCache().leave();
}

void Picture::release() { BitmapCache().release(entry_); }

bool Picture::is_descriptor(const std::wstring& text) {
  Descriptor d;
  return parse(text, d);
}

bool Picture::load(const std::wstring& text, const std::wstring& skin_path, double scale) {
  Descriptor d;
  if (!parse(text, d)) return false;
  const Point a{d.n[0], d.n[1]}, b{d.n[2], d.n[3]}, c{d.n[4], d.n[5]}, dd{d.n[6], d.n[7]};
  a_ = a * scale;
  b_ = b * scale;
  // A middle that is one source pixel wide and high stays one pixel after scaling: c_ is set to b_
  // plus one on each axis. next keeps INT32_MAX from overflowing.
  const bool one_pixel_middle = static_cast<std::int64_t>(c.x) == static_cast<std::int64_t>(b.x) + 1 &&
                                static_cast<std::int64_t>(c.y) == static_cast<std::int64_t>(b.y) + 1;
  const auto next = [](std::int32_t v) { return v == INT32_MAX ? v : v + 1; };
  c_ = one_pixel_middle ? Point{next(b_.x), next(b_.y)} : c * scale;
  d_ = dd * scale;
  stretch_ = d.stretch;
  // The new entry is acquired before the old one is released, so reloading the same image keeps
  // it. The bitmap is decoded only for the first user of its key.
  BitmapCacheEntry& entry = BitmapCache().acquire(BitmapKey(scale, skin_path, d.name));
  if (entry.bitmap == nullptr) entry.bitmap = std::make_unique<Bitmap>(skin_path, d.name, scale);
  release();
  entry_ = &entry;
  name_ = d.name;
  base_path_ = skin_path;
  scale_ = scale;
  return true;
}

const Bitmap* Picture::get_bitmap() const { return entry_ != nullptr ? entry_->bitmap.get() : nullptr; }

Point Picture::map_point(Point point, Point position, Point size) const {
  return {map_axis(point.x, position.x, size.x, a_.x, b_.x, c_.x, d_.x, stretch_),
          map_axis(point.y, position.y, size.y, a_.y, b_.y, c_.y, d_.y, stretch_)};
}

bool Picture::is_transparent_at(Point point, Point position, Point size) const {
  const Bitmap* bitmap = get_bitmap();
  // Without a bitmap, every point counts as transparent.
  if (bitmap == nullptr) return true;
  return bitmap->is_transparent_at(map_point(point, position, size));
}

std::size_t Picture::cache_size() { return BitmapCache().size(); }

bool Picture::cache_exists() { return BitmapCache().exists(); }

}  // namespace skinner
