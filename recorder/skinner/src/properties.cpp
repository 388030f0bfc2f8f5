/*
 * Reads a compiled skin image, either the first member with a "skin" extension in a zip archive or
 * a plain file, into one byte buffer, and answers property queries against it by byte offset.
 * Names are fixed fields of 32 UTF-16 units, and forms, controls, kinds and their records sit in
 * binary search trees linked by left and right offsets; objects also chain to a base object whose
 * records they inherit. A query picks the best form variant for the device, then a control of it,
 * then falls back to a kind, and returns a record offset that typed readers decode and scale.
 * Construction runs load, validate, choose_scale and localise in that order, and localise rebuilds
 * the translated texts from the inherited string table whenever the language changes. Properties
 * wraps one heap object and calls an installed form reloader after each rebuild or language
 * change.
 */
#include "skinner/properties.h"

#include <algorithm>
#include <cstring>

#include "liba/text.h"
#include "liba/text_stream.h"
#include "liba/zip_file.h"
#include "os/file.h"
#include "os/log.h"
#include "os/path.h"
#include "skinner/cursor.h"
#include "skinner/font.h"
#include "skinner/picture.h"

namespace skinner {

namespace {

// The header is the skin name (32 units, 64 bytes) followed by 16 width and height pairs at
// offsets 72 to 199, so the last pair ends exactly at this size.
constexpr std::uint32_t kHeaderSize = 200;
// Every tree node starts with a 64-byte name, then the left child offset at 64 and the right child
// offset at 68; record payloads begin at this offset.
constexpr std::uint32_t kNodeHead = 72;
// Declared-control records of a form begin this many bytes after the form node.
constexpr std::uint32_t kObjectSize = 108;
// Stride of one declared-control record: name at 0, kind node offset at 72, class name at 100.
constexpr std::uint32_t kDeclaredSize = 164;
constexpr std::uint32_t kNameUnits = 32;
// Larger images are refused rather than allocated: a skin is a few kilobytes.
constexpr std::uint32_t kMaxBlob = 64u << 20;

// Device callbacks; any of them may be null, and each reader falls back when it is.
DeviceInfo g_device;

}  // namespace

std::int32_t truncate_to_int32(double value) {
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// Multiplies in double so that a large value times the scale saturates instead of wrapping, e.g.
// 2000000000 at scale 2 gives INT32_MAX.
std::int32_t scale_value(std::int32_t value, double scale) {
  return truncate_to_int32(static_cast<double>(value) * scale);
}

std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t bound_length(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -kLengthLimit, kLengthLimit));
}

Point bound_point(Point point) { return {bound_length(point.x), bound_length(point.y)}; }

void set_device_info(const DeviceInfo& info) { g_device = info; }

// False when no callback has been installed.
bool device_is_smartphone() { return g_device.is_smartphone != nullptr && g_device.is_smartphone(); }

// With an empty skin path nothing is loaded, validate finds an empty buffer and the object serves
// only as a string translator.
PropertiesImpl::PropertiesImpl(const std::wstring& skin_path, const std::wstring& language_path, Point screen)
    : liba::StringTranslator(language_path), skin_path_(skin_path), screen_(screen) {
  if (!skin_path.empty()) load_file(skin_path);
  validate();
  if (!is_valid()) return;
  choose_scale(screen);
  localise();
}

PropertiesImpl::PropertiesImpl(std::vector<std::uint8_t> blob, Point screen) : blob_(std::move(blob)), screen_(screen) {
  validate();
  if (!is_valid()) return;
  choose_scale(screen);
  localise();
}

void PropertiesImpl::load_file(const std::wstring& path) {
  // Records whether the path exists, independently of whether anything is read from it below.
  found_ = os::FileInfo(path).exists();
  {
    liba::ZipFile zip(path);
    // An archive is read only when it is whole: a damaged member would
    // otherwise pass for a skin that lacks what the damage hid.
    if (zip.is_archive() && !zip.check_archive()) {
      os::get_log() << L"Error: skin [" << path << L"] is a damaged archive\n";
      return;
    }
    // Takes only the first member whose extension is "skin"; when the file is no archive or holds
    // no such member, the loop ends and the whole file is read as the image.
    for (;;) {
      const std::wstring name = zip.next_entry();
      if (name.empty()) break;
      if (!os::paths_equal(os::path_extension(name), L"skin")) continue;
      const std::uint32_t size = zip.get_size();
      if (size > kMaxBlob) return;
      blob_.resize(size);
      // A zero size skips the read, so data() of an empty vector is never passed along.
      const std::uint32_t got = size == 0 ? 0 : zip.read(blob_.data(), size);
      if (got != size) {
        os::get_log() << L"Error: skin [" << path << L"] failed to load from archive\n";
        // A short read keeps only the bytes that arrived; validate then judges whether they still
        // form a header.
        blob_.resize(got);
      }
      return;
    }
  }
  // Reached only when no skin member was returned from the archive.
  os::File file(path, 0);
  const std::uint32_t size = file.get_size();
  if (size > kMaxBlob) return;
  blob_.resize(size);
  const std::uint32_t got = size == 0 ? 0 : file.read(blob_.data(), size);
  if (got != size || !file.is_ok()) {
    os::get_log() << L"Error: skin [" << path << L"] failed to load\n";
    blob_.resize(got);
  }
}

// Each pair of category and name is logged once per object; repeated lookups of the same missing
// form or control stay silent.
void PropertiesImpl::report_missing(const wchar_t* what, const std::wstring& name) {
  if (!missing_reported_.insert(std::wstring(what) + L" " + name).second) return;
  os::get_log() << L"Error: skin [" << skin_path_ << L"] has no " << what << L" [" << name << L"]\n";
}

// The image counts as valid only when it holds a full header and the skin name at offset 0 ends
// with a terminator within 32 units, so name_at(0) never runs past the field.
void PropertiesImpl::validate() {
  header_ = nullptr;
  if (blob_.size() < kHeaderSize) return;
  for (std::uint32_t i = 0; i < kNameUnits; ++i) {
    if (blob_[2 * i] == 0 && blob_[2 * i + 1] == 0) {
      header_ = blob_.data();
      return;
    }
  }
}

// The sum is taken in 64 bits, so an offset near 4 GiB plus a size cannot wrap round and pass the
// test.
bool PropertiesImpl::fits(std::uint32_t offset, std::uint64_t bytes) const {
  return static_cast<std::uint64_t>(offset) + bytes <= blob_.size();
}

// Offset 0 is the header, never a node, so it doubles as the null link; a node also needs a
// terminated name within its 32 units.
bool PropertiesImpl::node_ok(std::uint32_t offset, std::uint64_t bytes) const {
  if (offset == 0 || !fits(offset, bytes)) return false;
  for (std::uint32_t i = 0; i < kNameUnits; ++i) {
    if (blob_[offset + 2 * i] == 0 && blob_[offset + 2 * i + 1] == 0) return true;
  }
  return false;
}

// Little-endian; an out-of-range read gives 0, which every caller treats as "no node", so a
// damaged link ends a walk instead of reading outside the buffer.
std::uint32_t PropertiesImpl::u32(std::uint32_t offset) const {
  if (!fits(offset, 4)) return 0;
  const std::uint8_t* p = blob_.data() + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads up to 32 units, stopping at a terminator or the buffer end, and joins valid surrogate
// pairs into one wchar_t; an unpaired surrogate is kept as it stands.
std::wstring PropertiesImpl::name_at(std::uint32_t offset) const {
  std::u16string units;
  for (std::uint32_t i = 0; i < kNameUnits && fits(offset, 2 * i + 2); ++i) {
    const char16_t c = static_cast<char16_t>(blob_[offset + 2 * i] | (blob_[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    units.push_back(c);
  }
  std::wstring out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

// Encodes the name as it is stored, splitting code points from U+10000 up into surrogate pairs; at
// most 31 units fit, leaving room for the terminator, and a longer name sets ok to false so no
// search can match it.
PropertiesImpl::Units::Units(const std::wstring& name) {
  for (const wchar_t c : name) {
    const auto v = static_cast<std::uint32_t>(c);
    if (v >= 0x10000) {
      if (count + 2 >= kNameUnits) {
        ok = false;
        return;
      }
      units[count++] = static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
      units[count++] = static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      if (count + 1 >= kNameUnits) {
        ok = false;
        return;
      }
      units[count++] = static_cast<char16_t>(v);
    }
  }
  units[count] = 0;
}

// Binary search tree walk by unit-wise comparison: a wanted name that sorts lower goes left (link
// at 64), else right (link at 68). Example: searching "B" at a node named "C" compares 'B' < 'C'
// and follows the left link.
std::uint32_t PropertiesImpl::find(std::uint32_t root, const Units& name) const {
  if (!name.ok) return 0;
  std::uint32_t node = root;
  // A search visits each node at most once; more steps than nodes is a cycle.
  // The comparison stays within the 32 units of the name field, so a name
  // without its terminator simply compares unequal.
  for (std::uint32_t steps = max_steps(); node != 0 && steps != 0; --steps) {
    if (!fits(node, kNodeHead)) return 0;
    const std::uint8_t* p = blob_.data() + node;
    int order = 0;
    for (std::uint32_t i = 0; i < kNameUnits; ++i) {
      const auto have = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      const char16_t want = name.units[i];
      if (want != have) {
        order = want < have ? -1 : 1;
        break;
      }
      if (want == 0) return node;
      if (i + 1 == kNameUnits) order = -1;  // an unterminated name sorts after every valid one
    }
    // A missing or unreadable link reads as 0 and ends the loop.
    node = u32(node + (order < 0 ? 64 : 68));
  }
  return 0;
}

// Compares only the prefix's units and not its terminator, so "FormMain" matches nodes named
// "FormMain" and "FormMain_Q"; an empty prefix matches every node.
bool PropertiesImpl::has_prefix(std::uint32_t node, const Units& prefix) const {
  if (!prefix.ok || !fits(node, kNodeHead)) return false;
  const std::uint8_t* p = blob_.data() + node;
  for (std::uint32_t i = 0; i < prefix.count; ++i) {
    if (static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)) != prefix.units[i]) return false;
  }
  return true;
}

// Checks that a record's payload for the given tree lies inside the buffer: one int, two ints for
// a size, three fields for a colour, or a length followed by that many UTF-16 units for the
// text-like trees.
bool PropertiesImpl::record_ok(std::uint32_t record, Tree tree) const {
  switch (tree) {
    case kInts:
      return node_ok(record, kNodeHead + 4);
    case kSizes:
      return node_ok(record, kNodeHead + 8);
    case kColours:
      return node_ok(record, kNodeHead + 12);
    case kTexts: {
      // A negative stored length is damage, not a translation.
      if (!node_ok(record, kNodeHead + 4)) return false;
      const std::int32_t length = i32(record + kNodeHead);
      return length >= 0 && fits(record + kNodeHead + 4, 2ull * static_cast<std::uint32_t>(length));
    }
    case kPictures:
      // A text that is no descriptor counts as absent.
      return node_ok(record, kNodeHead + 4) && fits(record + kNodeHead + 4, 2ull * u32(record + kNodeHead)) &&
             Picture::is_descriptor(record_text(record));
    case kFonts:
      return node_ok(record, kNodeHead + 4) && fits(record + kNodeHead + 4, 2ull * u32(record + kNodeHead));
  }
  return false;
}

// No bounds checks here: callers pass only records already accepted by record_ok for a
// text-bearing tree, which guarantees the length and the units fit.
std::wstring PropertiesImpl::record_text(std::uint32_t record) const {
  const std::uint32_t length = u32(record + kNodeHead);
  const std::uint8_t* p = blob_.data() + record + kNodeHead + 4;
  std::wstring out;
  out.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t c = p[2 * i] | (p[2 * i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
      const std::uint32_t low = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// Looks in the object's own tree, then follows the base link at offset 72 up the chain; a record
// that fails record_ok does not hide a valid one in a base. The step limit cuts a chain that links
// back on itself.
std::uint32_t PropertiesImpl::find_inherited(std::uint32_t node, Tree tree, const Units& key) const {
  for (std::uint32_t steps = max_steps(); node != 0 && steps != 0; --steps) {
    if (!object_ok(node)) return 0;
    // The Tree value is the byte offset, within the object, of that tree's root link.
    const std::uint32_t record = find(u32(node + tree), key);
    if (record != 0 && record_ok(record, tree)) return record;
    node = u32(node + 72);
  }
  return 0;
}

// First tries an exact integer multiple 1 to 4 of any of the 16 header sizes; otherwise picks the
// multiple that fits on screen with the least spare area, weighting spare width by the height so
// that width dominates.
void PropertiesImpl::choose_scale(Point screen) {
  scale_ = 1.0;
  if (screen.x == 0 && screen.y == 0) return;
  Point sizes[16];
  for (std::uint32_t i = 0; i < 16; ++i) sizes[i] = {i32(72 + 8 * i), i32(76 + 8 * i)};
  // A skin whose first size is empty keeps scale 1.
  if (sizes[0].x == 0 || sizes[0].y == 0) return;
  for (int x = 1; x <= 4; ++x) {
    for (const Point& s : sizes) {
      if (static_cast<std::int64_t>(s.x) * x == screen.x && static_cast<std::int64_t>(s.y) * x == screen.y) {
        scale_ = x;
        return;
      }
    }
  }
  const std::int64_t w = screen.x;
  const std::int64_t h = screen.y;
  // Starting above any real score means unused (0, 0) slots, whose score equals w*h + h, never
  // win. Example: screen 500x700 with size 240x320 scores 20*700 + 60 = 14060 at x = 2 and 182380
  // at x = 1, so the scale is 2.
  std::int64_t best = (w + 1) * h;
  for (int x = 1; x <= 4; ++x) {
    for (const Point& s : sizes) {
      const std::int64_t dw = (w - x * static_cast<std::int64_t>(s.x)) * h;
      const std::int64_t dh = h - x * static_cast<std::int64_t>(s.y);
      if (dw >= 0 && dh >= 0 && dw + dh < best) {
        best = dw + dh;
        scale_ = x;
      }
    }
  }
}

std::wstring PropertiesImpl::get_skin_name() const { return is_valid() ? name_at(0) : std::wstring(); }

// An empty name matches any skin; an empty screen or an empty first size matches any screen;
// otherwise the screen must be an exact multiple 1 to 4 of one of the 16 header sizes.
bool PropertiesImpl::match_screen(const std::wstring& name, Point screen) const {
  if (!is_valid()) return false;
  if (!name.empty() && name != get_skin_name()) return false;
  if ((screen.x == 0 && screen.y == 0) || (i32(72) == 0 && i32(76) == 0)) return true;
  for (int x = 1; x <= 4; ++x) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      if (static_cast<std::int64_t>(i32(72 + 8 * i)) * x == screen.x &&
          static_cast<std::int64_t>(i32(76 + 8 * i)) * x == screen.y) {
        return true;
      }
    }
  }
  return false;
}

bool PropertiesImpl::has_form(const std::wstring& form) { return find_best_variant(form) != 0; }

// Among forms whose name begins with the given one, keeps those allowed on this device and fitting
// the screen or work area, and chooses the widest, then the tallest; later equal candidates
// replace earlier ones. The result is cached by form name alone.
std::uint32_t PropertiesImpl::find_best_variant(const std::wstring& form) {
  if (variant_cached_ && form == variant_name_) return variant_node_;
  variant_node_ = 0;
  variant_size_ = {};
  variant_name_ = form;
  variant_cached_ = true;
  if (!is_valid()) return 0;
  const bool smartphone = device_is_smartphone();
  // Without device callbacks the screen given at construction is used, and the work area falls
  // back to that screen.
  const Point screen = g_device.get_screen_size != nullptr ? g_device.get_screen_size() : screen_;
  const Point workarea = g_device.get_workarea != nullptr ? g_device.get_workarea() : screen;
  bool taken = false;
  // Pre-order (node, left, right); a damaged tree that links back is cut at
  // as many visits as the image could hold nodes.
  static const Units kSize(L"Size"), kDevices(L"Devices"), kFullscreen(L"Fullscreen");
  const Units prefix(form);
  std::vector<std::uint32_t>& stack = walk_stack_;
  stack.assign(1, forms_root());
  std::uint32_t visits = max_steps();
  while (!stack.empty() && visits != 0) {
    const std::uint32_t node = stack.back();
    stack.pop_back();
    if (node == 0 || !fits(node, kNodeHead)) continue;
    --visits;
    // Right is pushed before left so that the left subtree is popped first.
    stack.push_back(u32(node + 68));
    stack.push_back(u32(node + 64));
    if (!has_prefix(node, prefix) || !object_ok(node)) continue;
    Point size{};
    if (const std::uint32_t r = find_inherited(node, kSizes, kSize)) {
      size = {scale_value(i32(r + 72), scale_), scale_value(i32(r + 76), scale_)};
    }
    std::wstring devices;
    if (const std::uint32_t r = find_inherited(node, kTexts, kDevices)) devices = record_text(r);
    // An empty Devices text allows every device; otherwise it must contain 'S' on a smartphone or
    // 'P' elsewhere.
    if (!devices.empty() && devices.find(smartphone ? L'S' : L'P') == std::wstring::npos) continue;
    int fullscreen = 0;
    if (const std::uint32_t r = find_inherited(node, kInts, kFullscreen)) fullscreen = i32(r + 72);
    // Fullscreen variants are measured against the whole screen, the others against the work area.
    // Example: with variants 240x320 and 480x640 in a 480x600 work area, only 240x320 fits and is
    // chosen.
    const Point area = fullscreen != 0 ? screen : workarea;
    const bool fits_area = (area.x == 0 && area.y == 0) || (size.x <= area.x && size.y <= area.y);
    if (!fits_area) continue;
    if (!taken || size.x > variant_size_.x || (size.x == variant_size_.x && size.y >= variant_size_.y)) {
      variant_node_ = node;
      variant_size_ = size;
      taken = true;
    }
  }
  return variant_node_;
}

// Returns the offset of a record accepted by record_ok, or 0. A control equal to the form asks for
// the form variant's own inherited records and never falls back to the kind; another control is
// looked up among the variant's controls (tree at offset 100) without inheritance, and only a miss
// there goes on to the kind, which does inherit.
std::uint32_t PropertiesImpl::lookup(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                     Tree tree, const std::wstring& key) {
  if (!is_valid()) return 0;
  const Units units(key);
  if (!control.empty() && control == form) {
    const std::uint32_t node = find_best_variant(form);
    if (node == 0) {
      report_missing(L"form", form);
      return 0;
    }
    return find_inherited(node, tree, units);
  }
  if (!control.empty()) {
    const std::uint32_t variant = find_best_variant(form);
    if (variant == 0) {
      report_missing(L"form", form);
      return 0;
    }
    // The control name converts to Units implicitly, so a name longer than 31 units finds nothing.
    const std::uint32_t node = find(u32(variant + 100), control);
    if (node == 0 || !object_ok(node)) {
      report_missing(L"control", control);
    } else {
      const std::uint32_t record = find(u32(node + tree), units);
      if (record != 0 && record_ok(record, tree)) return record;
    }
  }
  if (kind.empty()) return 0;
  const std::uint32_t node = find(kinds_root(), kind);
  if (node == 0 || !object_ok(node)) {
    report_missing(L"kind", kind);
    return 0;
  }
  return find_inherited(node, tree, units);
}

int PropertiesImpl::read_int(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                             const std::wstring& key, int fallback) {
  const std::uint32_t r = lookup(kind, control, form, kInts, key);
  // The fallback stands for every failure: no form, no control, no kind or no valid record.
  return r != 0 ? i32(r + 72) : fallback;
}

int PropertiesImpl::read_scaled_int(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                    const std::wstring& key, int fallback) {
  const std::uint32_t r = lookup(kind, control, form, kInts, key);
  return r != 0 ? scale_value(i32(r + 72), scale_) : fallback;
}

Point PropertiesImpl::read_point(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                 const std::wstring& key, Point fallback) {
  const std::uint32_t r = lookup(kind, control, form, kSizes, key);
  return r != 0 ? Point{i32(r + 72), i32(r + 76)} : fallback;
}

Point PropertiesImpl::read_scaled_point(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                        const std::wstring& key, Point fallback) {
  const std::uint32_t r = lookup(kind, control, form, kSizes, key);
  return r != 0 ? Point{scale_value(i32(r + 72), scale_), scale_value(i32(r + 76), scale_)} : fallback;
}

Colour PropertiesImpl::read_colour(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                   const std::wstring& key, Colour fallback) {
  const std::uint32_t r = lookup(kind, control, form, kColours, key);
  if (r == 0) return fallback;
  // record_ok for colours guaranteed 12 payload bytes, so bytes 72, 76 and 80 are in range; alpha
  // is always opaque.
  return {blob_[r + 72], blob_[r + 76], blob_[r + 80], 255};
}

std::wstring PropertiesImpl::read_text(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                       const std::wstring& key, const std::wstring& fallback) {
  const std::uint32_t r = lookup(kind, control, form, kTexts, key);
  if (r == 0) return fallback;
  const auto it = translated_index_.find(r);
  // A record bound by localise returns its translation; any other text is the literal stored in
  // the skin.
  return it != translated_index_.end() ? translated_[it->second] : record_text(r);
}

std::wstring PropertiesImpl::read_picture_text(const std::wstring& kind, const std::wstring& control,
                                               const std::wstring& form, const std::wstring& key,
                                               const std::wstring& fallback) {
  const std::uint32_t r = lookup(kind, control, form, kPictures, key);
  return r != 0 ? record_text(r) : fallback;
}

std::wstring PropertiesImpl::read_font_text(const std::wstring& kind, const std::wstring& control,
                                            const std::wstring& form, const std::wstring& key,
                                            const std::wstring& fallback) {
  const std::uint32_t r = lookup(kind, control, form, kFonts, key);
  return r != 0 ? record_text(r) : fallback;
}

Cursor PropertiesImpl::read_cursor(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                   const std::wstring& key, const Cursor& fallback) {
  // Cursor names are stored as ordinary texts, not in a tree of their own.
  const std::uint32_t r = lookup(kind, control, form, kTexts, key);
  return r != 0 ? Cursor::from_name(record_text(r)) : fallback;
}

Picture PropertiesImpl::read_picture(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                     const std::wstring& key, const Picture& fallback) {
  const std::uint32_t r = lookup(kind, control, form, kPictures, key);
  if (r == 0) return fallback;
  Picture picture;
  picture.load(record_text(r), skin_path_, scale_);
  return picture;
}

FontDesc PropertiesImpl::read_font(const std::wstring& kind, const std::wstring& control, const std::wstring& form,
                                   const std::wstring& key, const FontDesc& fallback) {
  const std::uint32_t r = lookup(kind, control, form, kFonts, key);
  if (r == 0) return fallback;
  FontDesc desc(scale_);
  desc.parse(record_text(r));
  return desc;
}

// Returns the name of the object's base (link at offset 72), which for a form or control is its
// kind; an unreadable base gives an empty string.
std::wstring PropertiesImpl::get_control_kind(const std::wstring& form, const std::wstring& control) {
  if (!is_valid()) return {};
  std::uint32_t node = find_best_variant(form);
  if (node == 0) {
    report_missing(L"form", form);
    return {};
  }
  if (control != form) {
    node = find(u32(node + 100), control);
    if (node == 0 || !object_ok(node)) {
      report_missing(L"control", control);
      return {};
    }
  }
  const std::uint32_t base = u32(node + 72);
  return node_ok(base, kNodeHead) ? name_at(base) : std::wstring();
}

int PropertiesImpl::get_declared_count(const std::wstring& form) {
  if (!is_valid()) return 0;
  const std::uint32_t node = find_best_variant(form);
  if (node == 0) {
    report_missing(L"form", form);
    return 0;
  }
  // The count is read from offset 104 of the chosen variant.
  const std::uint32_t count = u32(node + 104);
  // Only as many records as the image holds.
  if (!fits(node + kObjectSize, static_cast<std::uint64_t>(count) * kDeclaredSize)) return 0;
  return static_cast<int>(count);
}

DeclaredControl PropertiesImpl::get_declared_control(const std::wstring& form, int index) {
  DeclaredControl out;
  // Relies on get_declared_count having just run find_best_variant for this form, which leaves
  // variant_node_ set to its variant.
  if (index < 0 || index >= get_declared_count(form)) return out;
  const std::uint32_t record = variant_node_ + kObjectSize + static_cast<std::uint32_t>(index) * kDeclaredSize;
  out.name = name_at(record);
  out.class_name = name_at(record + 100);
  const std::uint32_t kind = u32(record + 72);
  if (node_ok(kind, kNodeHead)) out.kind = name_at(kind);
  return out;
}

bool PropertiesImpl::set_language(const std::wstring& language_path, const liba::StringTranslator* base) {
  // The new language replaces the old one whole: a key only the old one
  // had (an explicit "form..." text, say) would keep its text on screen.
  const bool taken = base == nullptr ? load(language_path) : load(language_path, *base);
  // Loading over a base replaces the table even when the new file is refused, so the texts are
  // rebuilt in that case as well.
  if (is_valid() && (taken || base != nullptr)) localise();
  return taken;
}

// Rebuilds every translation from scratch: first explicit "form." keys, then literal Text values
// used as keys. Slot 0 stays empty, so every bound index is at least 1.
void PropertiesImpl::localise() {
  translated_.clear();
  translated_index_.clear();
  translated_.reserve(table_.size() + 1);
  translated_.emplace_back();
  auto bind = [&](std::uint32_t record, const std::wstring& text) {
    translated_index_[record] = static_cast<std::uint32_t>(translated_.size());
    translated_.push_back(text);
  };
  // Every form and control of the skin, as nodes.
  const auto collect = [&](std::uint32_t root, std::vector<std::uint32_t>& out) {
    std::vector<std::uint32_t> stack{root};
    std::uint32_t visits = max_steps();
    while (!stack.empty() && visits != 0) {
      const std::uint32_t node = stack.back();
      stack.pop_back();
      if (node == 0 || !node_ok(node, kNodeHead)) continue;
      --visits;
      out.push_back(node);
      stack.push_back(u32(node + 68));
      stack.push_back(u32(node + 64));
    }
  };
  std::vector<std::uint32_t> forms;
  collect(forms_root(), forms);
  // Explicit keys: "form.<form>.<property>" or "form.<form>.<control>.<property>".
  // A key of a form serves each of its variants (every form whose name
  // begins with it, "FormMain_Q" for "FormMain"), so a variant added to a
  // skin never shows the literal text; a key of the variant itself wins.
  struct Explicit {
    std::wstring form;
    std::wstring control;
    std::wstring property;
    const std::wstring* text;
  };
  std::vector<Explicit> explicit_keys;
  for (const auto& [key, value] : table_) {
    const std::size_t dot1 = key.find(L'.');
    if (dot1 == std::wstring::npos) continue;
    const std::size_t dot2 = key.find(L'.', dot1 + 1);
    if (dot2 == std::wstring::npos || key.compare(0, dot1, L"form") != 0) continue;
    // Example: "form.FormMain.Title" gives form "FormMain" and property "Title";
    // "form.FormMain.OK.Text" also gives control "OK" and property "Text".
    Explicit entry{key.substr(dot1 + 1, dot2 - dot1 - 1), {}, key.substr(dot2 + 1), &value};
    const std::size_t dot3 = entry.property.find(L'.');
    if (dot3 != std::wstring::npos) {
      entry.control = entry.property.substr(0, dot3);
      entry.property.erase(0, dot3 + 1);
    }
    if (!entry.form.empty()) explicit_keys.push_back(std::move(entry));
  }
  // Longest form names first, keeping file order among equal lengths, so the most specific key
  // binds a record before a shorter prefix can; the count test below keeps that first binding.
  std::stable_sort(explicit_keys.begin(), explicit_keys.end(),
                   [](const Explicit& a, const Explicit& b) { return a.form.size() > b.form.size(); });
  for (const std::uint32_t form : forms) {
    if (!object_ok(form)) continue;
    const std::wstring name = name_at(form);
    for (const Explicit& entry : explicit_keys) {
      if (name.compare(0, entry.form.size(), entry.form) != 0) continue;
      std::uint32_t node = form;
      if (!entry.control.empty()) {
        node = find(u32(form + 100), entry.control);
        if (node == 0 || !object_ok(node)) continue;
      }
      // The property is matched only in the node's own text tree, not through its bases.
      const std::uint32_t record = find(u32(node + kTexts), entry.property);
      if (record != 0 && record_ok(record, kTexts) && translated_index_.count(record) == 0) bind(record, *entry.text);
    }
  }
  // Literal texts as keys, from every form, every control of a form and
  // every kind. Each run starts from the literal, so a change of language
  // reaches every text again.
  const Units text_key(L"Text");
  std::vector<std::uint32_t> nodes;
  for (const std::uint32_t form : forms) {
    nodes.push_back(form);
    if (object_ok(form)) collect(u32(form + 100), nodes);
  }
  collect(kinds_root(), nodes);
  liba::TextOStream<wchar_t>& log = os::get_log();
  for (const std::uint32_t node : nodes) {
    if (!object_ok(node)) continue;
    const std::uint32_t record = find(u32(node + kTexts), text_key);
    // Empty texts and records already bound by an explicit key are skipped.
    if (record == 0 || !record_ok(record, kTexts) || i32(record + 72) <= 0) continue;
    if (translated_index_.count(record) != 0) continue;
    const std::wstring text = record_text(record);
    // Each literal looked up is written to the log.
    log << L"Text=" << text << L"\n";
    const auto it = table_.find(text);
    if (it != table_.end()) bind(record, it->second);
  }
}

PropertiesImpl* Properties::create_for_device(const std::wstring& skin_path, Point screen) {
  return new PropertiesImpl(skin_path, std::wstring(), screen);
}

PropertiesImpl* Properties::create_language_only() { return new PropertiesImpl(std::wstring(), std::wstring(), {}); }

namespace {

// Called after each rebuild of a handle's object; null means no reload.
Properties::FormReloader g_reloader = nullptr;

}  // namespace

void Properties::set_form_reloader(FormReloader reloader) { g_reloader = reloader; }

// The old object is deleted only after the new one has been built.
void Properties::create_named(Properties& handle, const std::wstring& skin_path, const std::wstring& language_path,
                              Point screen) {
  handle.reset(new PropertiesImpl(skin_path, language_path, screen));
  if (g_reloader != nullptr) g_reloader(handle);
}

bool Properties::set_language(Properties& handle, const std::wstring& language_path,
                              const liba::StringTranslator* base) {
  if (handle.impl_ == nullptr) return false;
  const bool taken = handle.impl_->set_language(language_path, base);
  // A refused file over a base leaves the base's texts: the forms show them.
  if ((taken || base != nullptr) && g_reloader != nullptr) g_reloader(handle);
  return taken;
}

// False for a handle without an object as well as for an invalid image.
bool Properties::is_valid(const Properties& handle) { return handle.impl_ != nullptr && handle.impl_->is_valid(); }

bool Properties::match_screen(const Properties& handle, const std::wstring& name, Point screen) {
  return handle.impl_ != nullptr && handle.impl_->match_screen(name, screen);
}

bool Properties::has_forms(const Properties& handle, const std::wstring& name, Point screen,
                           std::initializer_list<const wchar_t*> forms) {
  if (!match_screen(handle, name, screen)) return false;
  // match_screen has already proved impl_ non-null before it is used here.
  for (const wchar_t* form : forms)
    if (!handle.impl_->has_form(form)) return false;
  return true;
}

// The returned reference may be to the key argument itself, so it lives only as long as that key.
const std::wstring& Properties::translate(const Properties& handle, const std::wstring& key) {
  return translate(handle, key, key);
}

const std::wstring& Properties::translate(const Properties& handle, const std::wstring& key,
                                          const std::wstring& fallback) {
  return handle.impl_ != nullptr ? handle.impl_->translate(key, fallback) : fallback;
}

// Deleting only when the pointer differs lets a handle be reset to its own object without freeing
// it.
void Properties::reset(PropertiesImpl* impl) {
  if (impl != impl_) delete impl_;
  impl_ = impl;
}

}  // namespace skinner
