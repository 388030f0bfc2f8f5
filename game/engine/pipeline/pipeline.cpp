#include "pipeline/pipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/image.h"

namespace {

// Screen positions are held well inside 16.16 so that edge arithmetic and
// the clipper's interpolation cannot overflow.
constexpr std::int64_t kScreenLimit = std::int64_t{1} << 30;
// 2^30 in 16.16 is 16384 pixels, so every screen coordinate is pinned to ±16384.0 before narrowing
// to 32 bits.
std::int32_t HoldScreen(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp(v, -kScreenLimit, kScreenLimit));
}

// t is the weight of a in 16.16: t = 65536 gives a and t = 0 gives b. For example a = 10, b = 20,
// t = 32768 gives 20 + (-10 * 32768 >> 16) = 15.
std::int32_t Lerp(std::int32_t a, std::int32_t b, std::int64_t t) {
  return static_cast<std::int32_t>(b + ((static_cast<std::int64_t>(a) - b) * t >> 16));
}

// Clip-space coordinates of one source vertex; x and y turned for the screen.
void TurnXY(int rotate, std::int32_t& x, std::int32_t& y) {
  // Originals are saved first because each case writes x before it reads y.
  const std::int32_t ox = x, oy = y;
  // Negation in 64 bits, truncated: INT32_MIN stays itself rather than overflowing.
  auto neg = [](std::int32_t v) { return static_cast<std::int32_t>(-static_cast<std::int64_t>(v)); };
  // Masking with 3 maps any int, negative ones included, to a quarter-turn count 0-3; case 1 sends
  // (1, 0) to (0, -1).
  switch (rotate & 3) {
    case 1:
      x = oy;
      y = neg(ox);
      break;
    case 2:
      x = neg(ox);
      y = neg(oy);
      break;
    case 3:
      x = neg(oy);
      y = ox;
      break;
    default:
      break;
  }
}

// A vertex with w under kFixOne gets only kOutBehind, with none of the plane bits, so callers can
// reject it outright instead of dividing by a tiny or negative w.
std::uint32_t ClipOutcode(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w) {
  if (w < kFixOne) return kOutBehind;
  std::uint32_t code = 0;
  // Each bit marks one side of the clip volume -w..w on one axis.
  if (y < -w) code |= kOutYLow;
  if (y > w) code |= kOutYHigh;
  if (x < -w) code |= kOutXLow;
  if (x > w) code |= kOutXHigh;
  if (z < -w) code |= kOutNear;
  if (z > w) code |= kOutFar;
  return code;
}

}  // namespace

// m_Default is the one-vertex record that FindVertexBuffer returns when no tag matches; it is a
// member, so freeing buffers never destroys it.
ssPipeline::ssPipeline() {
  for (auto& m : m_Matrix) MatrixIdentity(m);
  MatrixIdentity(m_Work);
  m_Default.count = 1;
  m_Default.vertices.resize(1);
}

// Scale and centre are stored before ComputeScreenBox, which reads them. For width 320, m_ScaleX =
// 160 and m_CentreX = 160.0 in 16.16, so an NDC x of 1.0 lands on 320.0; an odd width of 321 gives
// scale 160 but centre 160.5.
void ssPipeline::SetRenderTarget(const ssRasterTarget& target, int rotate) {
  m_Target = target;
  m_Rotate = rotate & 3;
  m_ScaleX = target.width / 2;
  m_ScaleY = target.height / 2;
  m_CentreX = static_cast<std::int32_t>(static_cast<std::int64_t>(target.width) * 32768);
  m_CentreY = static_cast<std::int32_t>(static_cast<std::int64_t>(target.height) * 32768);
  m_Screen = ComputeScreenBox();
}

// The screen box depends on the clip rectangle, so it is rebuilt here as well.
void ssPipeline::SetClipRect(int left, int top, int right, int bottom) {
  m_Target.clipLeft = left;
  m_Target.clipTop = top;
  m_Target.clipRight = right;
  m_Target.clipBottom = bottom;
  m_Screen = ComputeScreenBox();
}

// Intersects three boxes in 16.16: m_ClipBox[0..3] mapped from NDC with the same scale and centre
// as projection, the target's clip rectangle, and the target's full bounds. The work is in 64 bits
// and clamped by HoldScreen only at the end.
ssPipeline::ScreenBox ssPipeline::ComputeScreenBox() const {
  auto fix = [](int v) { return static_cast<std::int64_t>(v) * 65536; };
  const std::int64_t x0 =
      std::max({std::int64_t{m_ScaleX} * m_ClipBox[0] + m_CentreX, fix(m_Target.clipLeft), std::int64_t{0}});
  const std::int64_t x1 =
      std::min({std::int64_t{m_ScaleX} * m_ClipBox[1] + m_CentreX, fix(m_Target.clipRight), fix(m_Target.width)});
  const std::int64_t y0 =
      std::max({std::int64_t{m_ScaleY} * m_ClipBox[2] + m_CentreY, fix(m_Target.clipTop), std::int64_t{0}});
  const std::int64_t y1 =
      std::min({std::int64_t{m_ScaleY} * m_ClipBox[3] + m_CentreY, fix(m_Target.clipBottom), fix(m_Target.height)});
  return {HoldScreen(x0), HoldScreen(x1), HoldScreen(y0), HoldScreen(y1)};
}

// --- transforms --------------------------------------------------------------

std::uint32_t ssPipeline::SetTransform(int index, const Fix16* matrix) {
  // An index outside 0-3 or a null matrix copies nothing, yet the combined matrix is still marked
  // stale.
  if (index >= 0 && index < 4 && matrix != nullptr) std::memcpy(m_Matrix[index], matrix, sizeof m_Matrix[index]);
  // The combined matrix is rebuilt lazily by UpdateTransform on the next Transform or
  // DrawPrimitive.
  m_Current = false;
  // A world-only change keeps the cached view-times-projection product in m_Work.
  if (index == kMatrixView || index == kMatrixProjection) m_WorkCurrent = false;
  return 0;
}

void ssPipeline::UpdateTransform() {
  // View times projection changes with the camera only; the world matrix
  // changes with every object drawn.
  if (!m_WorkCurrent) {
    // With row vectors (see the tests) this product applies view first, then projection.
    MatrixMultiply(m_Work, m_Matrix[kMatrixView], m_Matrix[kMatrixProjection]);
    m_WorkCurrent = true;
  }
  // Combined = world * (view * projection), so a point is moved by the world matrix before the
  // camera.
  MatrixMultiply(m_Matrix[kMatrixCombined], m_Matrix[kMatrixWorld], m_Work);
  m_Current = true;
}

std::int32_t ssPipeline::SetPerspective(Fix16 fov, int logicalWidth, int logicalHeight) {
  // A zero logical height falls back to an aspect ratio of 1.
  const float aspect = logicalHeight != 0 ? static_cast<float>(logicalWidth) / static_cast<float>(logicalHeight) : 1.0f;
  float ys = 0.0f;
  Fix16 m[16];
  // fov arrives as 16.16 radians; near and far are fixed at 4 and 600.
  Perspective(m, static_cast<float>(fov) / 65536.0f, aspect, 4.0f, 600.0f, &ys);
  SetTransform(kMatrixProjection, m);
  // On a quarter or three-quarter turn the screen's axes swap, so the focal length is measured
  // against the target width instead of the height.
  return FocalLength(ys, (m_Rotate & 1) != 0 ? m_Target.width : m_Target.height);
}

bool ssPipeline::ProjectOnePoint(const ssVector& p, const Fix16* m, std::int32_t& sx, std::int32_t& sy,
                                 std::int32_t& sz, std::int64_t& w) const {
  // Treats p as a row vector with an implied w of 1: products with column c of the row-major
  // matrix are each shifted back to 16.16, and the translation row is added as it is, so p.w is
  // never read.
  auto row = [&](int c) {
    const std::int64_t sum = ((std::int64_t{p.x} * m[c]) >> 16) + ((std::int64_t{p.y} * m[4 + c]) >> 16) +
                             ((std::int64_t{p.z} * m[8 + c]) >> 16) + m[12 + c];
    return static_cast<std::int32_t>(sum);
  };
  std::int32_t x = row(0), y = row(1);
  const std::int32_t z = row(2), ww = row(3);
  TurnXY(m_Rotate, x, y);
  // A point behind or too close to the eye zeroes sx and sy and leaves sz and w unwritten.
  if (ww < kFixOne) {
    sx = sy = 0;
    return false;
  }
  // 2^32 / ww is 1/w in 16.16; since ww >= 1.0, r <= 1.0, e.g. ww = 2.0 gives r = 0.5.
  const std::int64_t r = (std::int64_t{1} << 32) / ww;
  // (x/w + 1) * width/2 maps NDC -1..1 to 0..width in 16.16; x/w = 0 with width 320 gives 160.0.
  sx = HoldScreen((MulShift(x, r) + kFixOne) * (m_Target.width / 2));
  sy = HoldScreen((MulShift(y, r) + kFixOne) * (m_Target.height / 2));
  sz = static_cast<std::int32_t>(std::clamp<std::int64_t>(MulShift(z, r), INT32_MIN, INT32_MAX));
  w = static_cast<std::int64_t>(ww) * 65536;
  return true;
}

// Returns the polygon's screen outline as integer pixel pairs in the target's unrotated
// coordinates, or 0 when it is fully off-screen or clips away. At most capacity pairs are written.
int ssPipeline::PolygonOutline(const ssSourceVertex* source, std::uint32_t count, std::int32_t* points, int capacity) {
  if (points == nullptr || count == 0) return 0;
  const ssVertex* vs = Transform(source, count, nullptr);
  if (vs == nullptr) return 0;
  // The AND of all outcodes is nonzero only if every vertex is outside the same plane, or all are
  // behind; the OR says whether clipping is needed.
  std::uint32_t all = ~0u, any = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    all &= vs[i].outcode;
    any |= vs[i].outcode;
  }
  if (all != 0) return 0;
  const ssVertex* outline = vs;
  // The identity order covers at most kMaxPolygon vertices.
  int n = static_cast<int>(std::min<std::uint32_t>(count, kMaxPolygon));
  std::uint16_t direct[kMaxPolygon];
  const std::uint16_t* order = direct;
  for (int i = 0; i < n; ++i) direct[i] = static_cast<std::uint16_t>(i);
  if (any != 0) {
    // Clip refuses more than 16 vertices and returns 0, which this path treats as nothing visible.
    n = ClipPolygonScreen2(vs, static_cast<int>(count));
    if (n < 3) return 0;
    // Clipped results live in m_Scratch and are read through m_ClipList.
    outline = m_Scratch;
    order = m_ClipList;
  }
  n = std::min(n, capacity);
  const std::int32_t w = m_Target.width, h = m_Target.height;
  for (int i = 0; i < n; ++i) {
    // Shifting drops the 16.16 fraction, rounding down to whole pixels.
    const std::int32_t x = outline[order[i]].sx >> 16, y = outline[order[i]].sy >> 16;
    std::int32_t lx = x, ly = y;
    // Undoes TurnXY in pixel terms so the caller gets positions on the logical screen; for rotate
    // 2 with width 320, pixel (10, 20) becomes (310, h - 20).
    switch (m_Rotate) {
      case 1:
        lx = h - y;
        ly = x;
        break;
      case 2:
        lx = w - x;
        ly = h - y;
        break;
      case 3:
        lx = y;
        ly = w - x;
        break;
      default:
        break;
    }
    points[2 * i] = lx;
    points[2 * i + 1] = ly;
  }
  return n;
}

// --- vertex buffers -------------------------------------------------------------

std::uint32_t ssPipeline::CreateVertexBuffer(std::uint32_t count, std::uint32_t spare, std::uint32_t format,
                                             std::uint32_t, ssVertexBufferRecord** record) {
  // Each record is heap-owned through unique_ptr, so the raw pointer handed out stays valid while
  // m_Buffers grows and lasts until the record is freed. The fourth argument is ignored and the
  // call always reports 0.
  auto rec = std::make_unique<ssVertexBufferRecord>();
  rec->count = count;
  rec->spare = spare;
  rec->format = format;
  rec->vertices.resize(count);
  if (record != nullptr) *record = rec.get();
  m_Buffers.push_back(std::move(rec));
  return 0;
}

// Searches by pointer identity and returns kVertexBufferUnknown if the record is not owned here.
std::uint32_t ssPipeline::ResizeVertexBuffer(ssVertexBufferRecord* record, std::uint32_t count) {
  for (auto& rec : m_Buffers) {
    if (rec.get() != record) continue;
    // Resizing may move the vertex storage, so a cached m_Last into it is dropped and
    // m_TransformedCount is zeroed so DrawPrimitive transforms again.
    if (m_Last == rec->vertices.data()) m_Last = nullptr, m_LastCount = 0, m_TransformedCount = 0;
    rec->vertices.resize(count);
    rec->count = count;
    return 0;
  }
  return kVertexBufferUnknown;
}

std::uint32_t ssPipeline::GetVertexData(ssVertexBufferRecord* record, ssVertex** out) {
  // The pointer is into the record's vector and becomes stale on any later resize or free.
  if (out != nullptr) *out = record != nullptr ? record->vertices.data() : nullptr;
  return 0;
}

void ssPipeline::SetVertexBufferTag(ssVertexBufferRecord* record, const void* tag) {
  // The tag is the key used by FindVertexBuffer and FreeVertexBuffersByTag.
  if (record != nullptr) record->tag = tag;
}

// Destroys every owned record, so any pointer from CreateVertexBuffer or GetVertexData dangles
// afterwards; the transform caches are cleared with them.
void ssPipeline::FreeVertexBuffers() {
  m_Buffers.clear();
  m_Last = nullptr;
  m_LastCount = 0;
  ResetTransformed();
}

void ssPipeline::FreeVertexBuffersByTag(const void* tag) {
  // A null tag frees nothing.
  if (tag == nullptr) return;
  // Removes every record carrying the tag, not just the first, and clears m_Last if it pointed
  // into one of them.
  std::erase_if(m_Buffers, [&](const std::unique_ptr<ssVertexBufferRecord>& rec) {
    if (rec->tag != tag) return false;
    if (m_Last == rec->vertices.data()) m_Last = nullptr, m_LastCount = 0;
    return true;
  });
  // DrawPrimitive tags by source address, so freeing that tag also empties its transformed-vertex
  // cache.
  if (m_TransformedSource == tag) ResetTransformed();
}

// On a miss, *out is left untouched and &m_Default is returned. DrawVertexBuffer and DrawPrimitive
// preset their record to null and test it, not the return value, to learn whether a buffer exists.
ssVertexBufferRecord* ssPipeline::FindVertexBuffer(const void* tag, ssVertexBufferRecord** out) {
  for (auto& rec : m_Buffers) {
    if (rec->tag == tag) {
      if (out != nullptr) *out = rec.get();
      return rec.get();
    }
  }
  return &m_Default;
}

// out must hold at least count vertices. Returns 1 after transforming every vertex, or 0 for any
// missing input, and records out as m_Last.
std::uint32_t ssPipeline::RenderVertexBuffer(ssVertex* out, const ssSourceVertex* source, std::uint32_t count,
                                             const Fix16* m) {
  if (count == 0 || out == nullptr || source == nullptr || m == nullptr) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ssSourceVertex& s = source[i];
    ssVertex& v = out[i];
    // Same row-vector product as ProjectOnePoint: the source w is not used and the translation row
    // is added unscaled.
    auto row = [&](int c) {
      const std::int64_t sum = ((std::int64_t{s.x} * m[c]) >> 16) + ((std::int64_t{s.y} * m[4 + c]) >> 16) +
                               ((std::int64_t{s.z} * m[8 + c]) >> 16) + m[12 + c];
      return static_cast<std::int32_t>(sum);
    };
    v.x = row(0);
    v.y = row(1);
    v.z = row(2);
    v.w = row(3);
    TurnXY(m_Rotate, v.x, v.y);
    v.outcode = ClipOutcode(v.x, v.y, v.z, v.w);
    // Only vertices inside every plane get screen values here; the others keep their old sx, sy,
    // zw and rw until Clip projects them.
    if (v.outcode == 0) {
      // |x|, |y| <= w and w >= 1.0 here, so x / w stays within [-1, 1].
      const std::int64_t r = (std::int64_t{1} << 32) / v.w;
      // With x/w = 0.5 (32768), scale 160 and centre 160.0, this gives 160 * 0.5 + 160 = 240.0 in
      // 16.16.
      v.sx = HoldScreen(std::int64_t{m_ScaleX} * ((std::int64_t{v.x} * r) >> 16) + m_CentreX);
      v.sy = HoldScreen(std::int64_t{m_ScaleY} * ((std::int64_t{v.y} * r) >> 16) + m_CentreY);
      // zw is z/w and rw is 1/w, both in 16.16, for depth and perspective texturing.
      v.zw = static_cast<std::int32_t>((std::int64_t{v.z} * r) >> 16);
      v.rw = static_cast<std::int32_t>(r);
    }
    // Per-vertex data and texture coordinates pass through untouched.
    std::memcpy(v.data, s.data, sizeof v.data);
    v.u = s.u;
    v.v = s.v;
  }
  m_Last = out;
  m_LastCount = count;
  return 1;
}

// Finds or creates the record tagged with this array's address and grows it, never shrinks it, so
// count vertices fit.
std::uint32_t ssPipeline::DrawVertexBuffer(const ssSourceVertex* source, std::uint32_t count, const Fix16* matrix) {
  ssVertexBufferRecord* rec = nullptr;
  FindVertexBuffer(source, &rec);
  if (rec == nullptr) {
    // An array with no buffer of its own gets one, rather than overrunning
    // the one-vertex default.
    CreateVertexBuffer(count, 0, 0, 0, &rec);
    rec->tag = source;
  }
  if (rec->vertices.size() < count) {
    rec->vertices.resize(count);
    rec->count = count;
  }
  return RenderVertexBuffer(rec->vertices.data(), source, count, matrix);
}

// The return value is m_Last, the start of the transformed array. With a record the vertices go
// into it; without one they go into the buffer tagged by the source address.
ssVertex* ssPipeline::Transform(const void* source, std::uint32_t count, ssVertexBufferRecord* record) {
  if (source == nullptr || count == 0) return nullptr;
  // A stale combined matrix is rebuilt before any vertex is transformed.
  if (!m_Current) UpdateTransform();
  const auto* src = static_cast<const ssSourceVertex*>(source);
  if (record != nullptr) {
    if (record->vertices.size() < count) {
      record->vertices.resize(count);
      record->count = count;
    }
    if (RenderVertexBuffer(record->vertices.data(), src, count, m_Matrix[kMatrixCombined]) == 0) return nullptr;
  } else if (DrawVertexBuffer(src, count, m_Matrix[kMatrixCombined]) == 0) {
    return nullptr;
  }
  return m_Last;
}

// --- outcodes and clipping ------------------------------------------------------

std::uint32_t ssPipeline::OutcodeX(const ssVertex& v) {
  // Same clip-space side tests as ClipOutcode for one axis, without the behind check.
  return (v.x < -v.w ? kOutXLow : 0) | (v.x > v.w ? kOutXHigh : 0);
}
std::uint32_t ssPipeline::OutcodeY(const ssVertex& v) {
  return (v.y < -v.w ? kOutYLow : 0) | (v.y > v.w ? kOutYHigh : 0);
}
std::uint32_t ssPipeline::OutcodeScreenX(const ssVertex& v) const {
  // Tests the projected 16.16 position against the screen box from ComputeScreenBox.
  return (v.sx < m_Screen.x0 ? kOutXLow : 0) | (v.sx > m_Screen.x1 ? kOutXHigh : 0);
}
std::uint32_t ssPipeline::OutcodeScreenY(const ssVertex& v) const {
  return (v.sy < m_Screen.y0 ? kOutYLow : 0) | (v.sy > m_Screen.y1 ? kOutYHigh : 0);
}

// The far test uses z/w against m_ClipBox[5]; the near test below uses m_ClipBox[4].
std::uint32_t ssPipeline::OutcodeFar(const ssVertex& v) const { return v.zw > m_ClipBox[5] ? kOutFar : 0; }
std::uint32_t ssPipeline::OutcodeScreen(const ssVertex& v) const {
  return OutcodeScreenX(v) | OutcodeScreenY(v) | (v.zw < m_ClipBox[4] ? kOutNear : 0) | OutcodeFar(v);
}

// --- render state ---------------------------------------------------------------

void ssPipeline::SetVertexSource(std::uint32_t a, const void* vertices, std::uint32_t b) {
  // A new vertex source invalidates DrawPrimitive's transformed cache.
  m_State.vertices = vertices;
  m_State.sourceA = a;
  m_State.sourceB = b;
  ResetTransformed();
}

void ssPipeline::SetIndices(const std::uint32_t* indices, std::uint32_t count) {
  m_State.indices = indices;
  m_State.indexCount = count;
  // The width is fixed at 4 bytes to match the 32-bit indices.
  m_State.indexWidth = 4;
}

void ssPipeline::SetStateBlock(const void* block) {
  if (block == nullptr) return;
  // Copies exactly m_StateBlock.size() bytes, so the caller's block must be at least that long; a
  // null block keeps the previous one.
  std::memcpy(m_StateBlock.data(), block, m_StateBlock.size());
  m_StateBlockInUse = true;
}

bool ssPipeline::Project(ssVertex& v, bool clampToBox) const {
  // Unlike ClipOutcode this accepts any positive w, so r can exceed 32 bits for w below one raw
  // unit's worth of scale; zw and rw are clamped to fit.
  if (v.w <= 0) return false;
  const std::int64_t r = (std::int64_t{1} << 32) / v.w;
  std::int64_t nx = MulShift(v.x, r), ny = MulShift(v.y, r);
  // In clip-space mode the NDC position is pinned into m_ClipBox so rounding at a crossing cannot
  // push it outside.
  if (clampToBox) {
    nx = std::clamp<std::int64_t>(nx, m_ClipBox[0], m_ClipBox[1]);
    ny = std::clamp<std::int64_t>(ny, m_ClipBox[2], m_ClipBox[3]);
  }
  // Clamping to ±2^30 before scaling keeps the 64-bit product with the scale in range.
  nx = std::clamp(nx, -kScreenLimit, kScreenLimit);
  ny = std::clamp(ny, -kScreenLimit, kScreenLimit);
  v.sx = HoldScreen(m_ScaleX * nx + m_CentreX);
  v.sy = HoldScreen(m_ScaleY * ny + m_CentreY);
  v.zw = static_cast<std::int32_t>(std::clamp<std::int64_t>(MulShift(v.z, r), INT32_MIN, INT32_MAX));
  v.rw = static_cast<std::int32_t>(std::min<std::int64_t>(r, INT32_MAX));
  return true;
}

// Clip-space mode clips against near, left, right, bottom and top in clip space; the two screen
// modes clip only the near plane there and the four box edges after projection, with the textured
// one also interpolating u, v, zw, rw and w.
int ssPipeline::ClipPolygon(const ssVertex* vertices, int count) { return Clip(vertices, count, ClipMode::kClipSpace); }
int ssPipeline::ClipPolygonScreen(const ssVertex* vertices, int count) {
  return Clip(vertices, count, ClipMode::kScreenTextured);
}
int ssPipeline::ClipPolygonScreen2(const ssVertex* vertices, int count) {
  return Clip(vertices, count, ClipMode::kScreenPlain);
}

// Sutherland-Hodgman over the closed outline. A new vertex is always
// computed from the inside end towards the outside end, so two polygons
// sharing an edge get the same point.
int ssPipeline::Clip(const ssVertex* vertices, int count, ClipMode mode) {
  // Accepts 2 to 16 vertices; two vertices form a line, handled as a closed loop whose single edge
  // is visited in both directions.
  if (vertices == nullptr || count < 2 || count > 16) return 0;
  // Two index lists are swapped after each plane; vertices never move, originals sit at
  // m_Scratch[0..count-1] and crossings are appended at used.
  std::uint16_t lists[2][kMaxPolygon];
  std::uint16_t* in = lists[0];
  std::uint16_t* out = lists[1];
  for (int i = 0; i < count; ++i) {
    m_Scratch[i] = vertices[i];
    in[i] = static_cast<std::uint16_t>(i);
  }
  int n = count;
  int used = count;
  const bool screenTextured = mode == ClipMode::kScreenTextured;

  // One plane: dist gives the signed distance (inside >= 0) and make builds
  // the crossing from inside a, outside b and t (16.16, the weight of a).
  auto plane = [&](auto dist, auto make) {
    // m counts the vertices kept by this plane; returning false when m_Scratch or the list is full
    // makes Clip drop the whole polygon.
    int m = 0;
    for (int i = 0; i < n; ++i) {
      // For i = 0 the previous vertex wraps to the last one, closing the loop.
      const int cur = in[i], prev = in[(i + n - 1) % n];
      const std::int64_t dc = dist(m_Scratch[cur]), dp = dist(m_Scratch[prev]);
      auto cross = [&](int a, int b, std::int64_t da, std::int64_t db) {
        if (used >= kScratchVertices || m >= kMaxPolygon) return false;
        // t = db / (db - da) is where the distance reaches zero. For example da = 3, db = -1 gives
        // t = 0.25, and -1 + 4 * 0.25 = 0; da >= 0 > db so the divisor is never zero.
        const std::int64_t t = (db * 65536) / (db - da);
        ssVertex& v = m_Scratch[used];
        make(v, m_Scratch[a], m_Scratch[b], t);
        out[m++] = static_cast<std::uint16_t>(used++);
        return true;
      };
      // A distance of exactly zero counts as inside, so vertices on a plane are kept, not
      // duplicated.
      if (dc >= 0) {
        if (dp < 0 && !cross(cur, prev, dc, dp)) return false;
        if (m >= kMaxPolygon) return false;
        out[m++] = static_cast<std::uint16_t>(cur);
      } else if (dp >= 0 && !cross(prev, cur, dp, dc)) {
        return false;
      }
    }
    std::swap(in, out);
    n = m;
    return true;
  };
  auto makeClip = [](ssVertex& v, const ssVertex& a, const ssVertex& b, std::int64_t t) {
    // Clip-space crossings interpolate x, y, z, w, u and v linearly; screen values come later from
    // Project.
    v = a;  // per-vertex data (the flat pixel) from the inside end
    v.x = Lerp(a.x, b.x, t);
    v.y = Lerp(a.y, b.y, t);
    v.z = Lerp(a.z, b.z, t);
    v.w = Lerp(a.w, b.w, t);
    v.u = Lerp(a.u, b.u, t);
    v.v = Lerp(a.v, b.v, t);
  };
  auto clipPlane = [&](auto dist) { return plane(dist, makeClip); };

  // The near plane z >= -w is clipped in every mode so Project sees no point behind the eye in
  // front of it.
  if (!clipPlane([](const ssVertex& v) { return std::int64_t{v.z} + v.w; })) return 0;
  if (mode == ClipMode::kClipSpace) {
    if (!clipPlane([](const ssVertex& v) { return std::int64_t{v.x} + v.w; }) ||
        !clipPlane([](const ssVertex& v) { return std::int64_t{v.w} - v.x; }) ||
        !clipPlane([](const ssVertex& v) { return std::int64_t{v.y} + v.w; }) ||
        !clipPlane([](const ssVertex& v) { return std::int64_t{v.w} - v.y; }))
      return 0;
  }
  // Every vertex was clipped away.
  if (n == 0) return 0;
  // All survivors, originals included, are projected; any with w <= 0 drops the polygon.
  for (int i = 0; i < n; ++i)
    if (!Project(m_Scratch[in[i]], mode == ClipMode::kClipSpace)) return 0;

  if (mode != ClipMode::kClipSpace) {
    // New vertices lie exactly on the bound; the other coordinate (and u, v
    // and 1/w when textured) follow linearly in screen space.
    auto makeScreen = [screenTextured](bool alongX, std::int32_t bound) {
      return [=](ssVertex& v, const ssVertex& a, const ssVertex& b, std::int64_t t) {
        v = a;
        if (alongX) {
          v.sx = bound;
          v.sy = Lerp(a.sy, b.sy, t);
        } else {
          v.sy = bound;
          v.sx = Lerp(a.sx, b.sx, t);
        }
        if (screenTextured) {
          v.u = Lerp(a.u, b.u, t);
          v.v = Lerp(a.v, b.v, t);
          v.zw = Lerp(a.zw, b.zw, t);
          v.rw = Lerp(a.rw, b.rw, t);
          // w follows 1/w, which is linear on the screen.
          const std::int64_t qa = (std::int64_t{1} << 40) / std::max(a.w, 1);
          const std::int64_t qb = (std::int64_t{1} << 40) / std::max(b.w, 1);
          const std::int64_t q = qb + ((qa - qb) * t >> 16);
          // A non-positive q falls back to a.w.
          v.w = q > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>((std::int64_t{1} << 40) / q, INT32_MAX)) : a.w;
        }
      };
    };
    const ScreenBox& s = m_Screen;
    // Left, right, top, bottom, each with inside meaning a non-negative distance from the box
    // edge.
    if (!plane([&](const ssVertex& v) { return std::int64_t{v.sx} - s.x0; }, makeScreen(true, s.x0)) ||
        !plane([&](const ssVertex& v) { return std::int64_t{s.x1} - v.sx; }, makeScreen(true, s.x1)) ||
        !plane([&](const ssVertex& v) { return std::int64_t{v.sy} - s.y0; }, makeScreen(false, s.y0)) ||
        !plane([&](const ssVertex& v) { return std::int64_t{s.y1} - v.sy; }, makeScreen(false, s.y1)))
      return 0;
  }
  // The result stays in m_Scratch through m_ClipList until the next Clip; outcodes are zeroed
  // since every survivor is inside.
  for (int i = 0; i < n; ++i) {
    m_ClipList[i] = in[i];
    m_Scratch[in[i]].outcode = 0;
  }
  return n;
}

// --- textures -------------------------------------------------------------------

std::uint32_t ssPipeline::SetTexture(int stage, ssImage* image) {
  // An out-of-range stage is not stored, but the active texture is still cleared below.
  if (stage >= 0 && stage < kTextureStages) m_Stages[stage] = image;
  // Cleared first, so a null image, missing pixels or a failed preparation all leave textured
  // draws disabled.
  m_TextureValid = false;
  m_Texture = {};
  if (image == nullptr || image->Pixels() == nullptr) return 0;
  ssTexture t;
  t.texels = image->Pixels();
  t.width = image->Width();
  t.height = image->Height();
  // Capped at 31 so it stays a valid shift amount for a 32-bit value.
  t.log2Width = static_cast<int>(std::min<std::uint32_t>(image->Log2Width(), 31));
  t.texelBytes = static_cast<int>(BytesPerPixel(image->Format()));
  m_TextureValid = ssPrepareTexture(t);
  // m_Texture is replaced only when ssPrepareTexture accepts the description.
  if (m_TextureValid) m_Texture = t;
  return 0;
}

bool ssPipeline::SetTextureRaw(const ssTexture& texture) {
  // The texture is stored even when preparation fails; m_TextureValid then blocks textured draws.
  m_Texture = texture;
  m_TextureValid = ssPrepareTexture(m_Texture);
  return m_TextureValid;
}

// --- primitives -----------------------------------------------------------------

void ssPipeline::FillClipped(int n, bool textured) {
  // Reads the last Clip result from m_Scratch and m_ClipList, so it must follow a Clip call
  // directly.
  if (!textured) {
    ssFillFlat(m_Target, m_Scratch, m_ClipList, n);
    return;
  }
  std::int32_t du, dv;
  const std::int32_t area =
      ssTextureGradients(m_Scratch[m_ClipList[0]], m_Scratch[m_ClipList[1]], m_Scratch[m_ClipList[2]], du, dv);
  // The textured fill runs only when the gradient area's magnitude exceeds 127.
  if (area > 127 || area < -127) ssFillTextured(m_Target, m_Scratch, m_ClipList, n, m_Texture, du, dv);
}

// test indexes the vertices used for outcodes and the facing test; fill indexes the vertices
// handed to the rasterizer. DrawIndexedPrimitive passes the same list for both, DrawPrimitive two
// separate ones.
void ssPipeline::DrawPolygon(const ssVertex* vs, const std::uint16_t* test, const std::uint16_t* fill, int n,
                             bool textured) {
  if (textured && !m_TextureValid) return;
  // The current texture mode is copied in on every draw.
  m_Texture.mode = m_TextureMode;
  std::uint32_t all = ~0u, any = 0;
  for (int i = 0; i < n; ++i) {
    all &= vs[test[i]].outcode;
    any |= vs[test[i]].outcode;
  }
  if (all != 0) return;
  // No kOutAny bit set on any vertex means the polygon needs no clipping.
  if ((any & kOutAny) == 0) {
    // A cross product >= 0 culls the polygon, so only one winding is drawn.
    if (ssBackFaceCross(vs[test[0]], vs[test[1]], vs[test[2]]) >= 0) return;
    if (!textured) {
      ssFillFlat(m_Target, vs, fill, n);
      return;
    }
    std::int32_t du, dv;
    // A zero-area polygon has no texture gradients and is skipped.
    if (ssTextureGradients(vs[fill[0]], vs[fill[1]], vs[fill[2]], du, dv) == 0) return;
    ssFillTextured(m_Target, vs, fill, n, m_Texture, du, dv);
    return;
  }
  // A vertex behind the eye drops the whole polygon on this path instead of clipping it.
  if ((any & kOutBehind) != 0) return;
  ssVertex local[4];
  // Vertices are copied in fill order so Clip sees them as one outline; callers pass 3 or 4.
  for (int i = 0; i < n; ++i) local[i] = vs[fill[i]];
  const int k = textured ? ClipPolygonScreen(local, n) : ClipPolygonScreen2(local, n);
  if (k >= 3) FillClipped(k, textured);
}

void ssPipeline::DrawPerspective(const ssVertex* vs, const std::uint16_t* corners) {
  // Only 2-byte texels are supported by the perspective fill.
  if (!m_TextureValid || m_Texture.texelBytes != 2) return;
  const std::uint32_t a = vs[corners[0]].outcode, b = vs[corners[1]].outcode, c = vs[corners[2]].outcode;
  if ((a & b & c) != 0) return;
  if (((a | b | c) & kOutAny) == 0) {
    ssFillPerspective(m_Target, vs, corners, 3, m_Texture);
    return;
  }
  ssVertex local[4];
  for (int i = 0; i < 4; ++i) local[i] = vs[corners[i]];
  // The four corners are clipped in textured screen mode, which also interpolates 1/w.
  const int k = ClipPolygonScreen(local, 4);
  if (k >= 3) ssFillPerspective(m_Target, m_Scratch, m_ClipList, k, m_Texture);
}

void ssPipeline::DrawLines(const ssVertex* vs, std::uint32_t count, const ssLineList* lists, std::uint32_t listCount) {
  for (std::uint32_t l = 0; l < listCount; ++l) {
    const ssLineList& list = lists[l];
    // Each list holds segments pairs of vertex indices; an index out of range skips just that
    // segment.
    if (list.pairs == nullptr) continue;
    const bool dashed = (list.flags & kLineDashed) != 0;
    for (std::uint32_t s = 0; s < list.segments; ++s) {
      const std::uint16_t i0 = list.pairs[2 * s], i1 = list.pairs[2 * s + 1];
      if (i0 >= count || i1 >= count) continue;
      const ssVertex& a = vs[i0];
      const ssVertex& b = vs[i1];
      // Both ends inside: drawn with no clipping.
      if ((a.outcode | b.outcode) == 0) {
        ssDrawLine(m_Target, a.sx, a.sy, b.sx, b.sy, list.pixel, list.pixel2, dashed);
        continue;
      }
      // Both ends outside one plane, or either end behind the eye, rejects the segment.
      if ((a.outcode & b.outcode) != 0 || ((a.outcode | b.outcode) & kOutBehind) != 0) continue;
      const ssVertex local[2] = {a, b};
      // The two-vertex loop is clipped in plain screen mode; its first two clipped entries are the
      // visible segment's ends.
      if (ClipPolygonScreen2(local, 2) < 2) continue;
      const ssVertex& p = m_Scratch[m_ClipList[0]];
      const ssVertex& q = m_Scratch[m_ClipList[1]];
      ssDrawLine(m_Target, p.sx, p.sy, q.sx, q.sy, list.pixel, list.pixel2, dashed);
    }
  }
}

namespace {

// The visibility query over vertices 0-2 (or 0-3): 1 when no single plane
// has them all outside.
std::uint32_t Visible(const ssVertex* vs, std::uint32_t count, int corners) {
  // Checks only vertices 0 to corners-1 of the array; too few vertices reads as not visible.
  if (vs == nullptr || count < static_cast<std::uint32_t>(corners)) return 0;
  std::uint32_t all = ~0u;
  for (int i = 0; i < corners; ++i) all &= vs[i].outcode;
  return all == 0 ? 1 : 0;
}

template <typename Face, int N>
bool IndicesOk(const Face& f, std::uint32_t count) {
  for (int i = 0; i < N; ++i)
    if (f.index[i] >= count) return false;
  return true;
}

}  // namespace

// transformed == 0 transforms source now; otherwise it reuses a record's vertices or the last
// output, capping the count at what exists. Drawing types always return 0; only the visibility
// queries return a result.
std::uint32_t ssPipeline::DrawIndexedPrimitive(int type, int transformed, const void* source, std::uint32_t vertexCount,
                                               const void* faces, std::uint32_t faceCount, std::uint32_t,
                                               ssVertexBufferRecord* record) {
  ssVertex* vs = nullptr;
  std::uint32_t count = 0;
  if (transformed == 0) {
    vs = Transform(source, vertexCount, record);
    if (vs == nullptr) return 0;
    count = vertexCount;
  } else if (record != nullptr) {
    vs = record->vertices.data();
    count = std::min<std::uint32_t>(vertexCount, static_cast<std::uint32_t>(record->vertices.size()));
  } else {
    vs = m_Last;
    count = std::min(vertexCount, m_LastCount);
  }
  if (vs == nullptr) return 0;
  // Visibility queries need no face data, so they are answered before the null check on faces.
  if (type == kPrimitiveVisibleTriangle) return Visible(vs, count, 3);
  if (type == kPrimitiveVisibleQuad) return Visible(vs, count, 4);
  if (faces == nullptr) return 0;
  switch (type) {
    case kPrimitiveFlatTriangles:
      for (const auto* f = static_cast<const ssFlatTriangleFace*>(faces); faceCount-- > 0; ++f) {
        if (!IndicesOk<ssFlatTriangleFace, 3>(*f, count)) continue;
        // Each face writes its colours into the shared transformed vertices right before its own
        // draw, so a vertex shared by faces holds the last face's value afterwards.
        for (int i = 0; i < 3; ++i) vs[f->index[i]].data[0] = f->pixel[i];
        DrawPolygon(vs, f->index, f->index, 3, false);
      }
      break;
    case kPrimitiveFlatQuads:
      for (const auto* f = static_cast<const ssFlatQuadFace*>(faces); faceCount-- > 0; ++f) {
        if (!IndicesOk<ssFlatQuadFace, 4>(*f, count)) continue;
        for (int i = 0; i < 4; ++i) vs[f->index[i]].data[0] = f->pixel[i];
        DrawPolygon(vs, f->index, f->index, 4, false);
      }
      break;
    case kPrimitiveTexturedTriangles:
      for (const auto* f = static_cast<const ssTexTriangleFace*>(faces); faceCount-- > 0; ++f) {
        if (!IndicesOk<ssTexTriangleFace, 3>(*f, count)) continue;
        // Texture coordinates are likewise written into the shared vertices per face.
        for (int i = 0; i < 3; ++i) vs[f->index[i]].u = f->u[i], vs[f->index[i]].v = f->v[i];
        DrawPolygon(vs, f->index, f->index, 3, true);
      }
      break;
    case kPrimitiveTexturedQuads:
      for (const auto* f = static_cast<const ssTexQuadFace*>(faces); faceCount-- > 0; ++f) {
        if (!IndicesOk<ssTexQuadFace, 4>(*f, count)) continue;
        for (int i = 0; i < 4; ++i) vs[f->index[i]].u = f->u[i], vs[f->index[i]].v = f->v[i];
        DrawPolygon(vs, f->index, f->index, 4, true);
      }
      break;
    case kPrimitivePerspectiveTriangles:
      // Perspective faces use the four-index textured quad layout.
      for (const auto* f = static_cast<const ssTexQuadFace*>(faces); faceCount-- > 0; ++f) {
        if (!IndicesOk<ssTexQuadFace, 4>(*f, count)) continue;
        for (int i = 0; i < 4; ++i) vs[f->index[i]].u = f->u[i], vs[f->index[i]].v = f->v[i];
        DrawPerspective(vs, f->index);
      }
      break;
    case kPrimitiveLineList:
      DrawLines(vs, count, static_cast<const ssLineList*>(faces), faceCount);
      break;
    default:
      break;
  }
  return 0;
}

std::uint32_t ssPipeline::DrawPrimitive(int type, const ssSourceVertex* source, std::uint32_t firstVertex,
                                        std::uint32_t vertexCount, const std::uint16_t* records,
                                        std::uint32_t firstIndex, std::uint32_t primitives) {
  if (source == nullptr) return 0;
  if (!m_Current) UpdateTransform();
  // The sum is taken in 64 bits so an overflowing range is refused, not wrapped.
  const std::uint64_t end = std::uint64_t{firstVertex} + vertexCount;
  if (end > 0xFFFFFFFFu) return 0;
  ssVertexBufferRecord* rec = nullptr;
  FindVertexBuffer(source, &rec);
  // Transforms again only when the source changed, the range reaches past what was transformed, or
  // no buffer is tagged with this source.
  if (source != m_TransformedSource || end > m_TransformedCount || rec == nullptr) {
    if (rec == nullptr) {
      CreateVertexBuffer(static_cast<std::uint32_t>(end), 0, 0, 0, &rec);
      rec->tag = source;
    }
    if (rec->vertices.size() < end) {
      rec->vertices.resize(end);
      rec->count = static_cast<std::uint32_t>(end);
    }
    // Only the requested slice [firstVertex, end) is transformed, into the matching slice of the
    // record.
    if (vertexCount > 0 && RenderVertexBuffer(rec->vertices.data() + firstVertex, source + firstVertex, vertexCount,
                                              m_Matrix[kMatrixCombined]) == 0)
      return 0;
    m_TransformedSource = source;
    m_TransformedCount = static_cast<std::uint32_t>(end);
  }
  ssVertex* vs = rec->vertices.data();
  const std::uint32_t count =
      std::min<std::uint32_t>(m_TransformedCount, static_cast<std::uint32_t>(rec->vertices.size()));
  // Stored as the last output so a later call with transformed set can reuse these vertices.
  m_Last = vs;
  m_LastCount = count;
  if (type == kPrimitiveVisibleTriangle) return Visible(vs, count, 3);
  if (type == kPrimitiveVisibleQuad) return Visible(vs, count, 4);
  // Only the flat and textured triangle and quad types fall inside this range and get drawn.
  if (type < kPrimitiveFlatTriangles || type > kPrimitiveTexturedQuads || records == nullptr) return 0;
  const int corners = (type == kPrimitiveFlatQuads || type == kPrimitiveTexturedQuads) ? 4 : 3;
  const bool textured = type >= kPrimitiveTexturedTriangles;
  const std::uint16_t* r = records + firstIndex;
  // Each primitive takes 2 * corners indices: the first corners for the tests, the next corners
  // for the fill, so a triangle reads r[0..2] and r[3..5].
  for (std::uint32_t p = 0; p < primitives; ++p, r += 2 * corners) {
    bool ok = true;
    // Any index outside the transformed vertices skips that primitive.
    for (int i = 0; i < 2 * corners; ++i) ok = ok && r[i] < count;
    if (ok) DrawPolygon(vs, r, r + corners, corners, textured);
  }
  return 0;
}

std::uint32_t ssPipelineModelDevice::MakePixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  red &= 0xFF, green &= 0xFF, blue &= 0xFF;
  // Depth 12 packs 4:4:4, keeping each channel's top four bits; red 255, green 128, blue 0 gives
  // 0xF80.
  if (m_Depth == 12) return ((red >> 4) << 8) | ((green >> 4) << 4) | (blue >> 4);
  // Otherwise 5:6:5; the same colour gives (31 << 11) | (32 << 5) = 0xFC00.
  return ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
}
