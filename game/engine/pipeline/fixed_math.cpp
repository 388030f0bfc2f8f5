/*
 * Implements the 16.16 matrix and vector operations declared in the header. Results are built in
 * locals and copied out last, so an output may alias an input. The rotations build a small matrix
 * from float sine and cosine and pre-multiply it through MatrixMultiply. LookAt, LookDir and
 * ProjectPoint chain the simpler operations.
 */
#include "pipeline/fixed_math.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Keeps the low 32 bits of a 64-bit sum.
Fix16 Trunc(std::int64_t v) { return static_cast<Fix16>(v); }

// A float matrix entry to 16.16, held to the representable range (a float
// out of range has no integer value).
Fix16 ToFix(float v) {
  const float scaled = v * 65536.0f;
  // NaN fails both comparisons and maps to INT32_MIN; 2147483520 is the largest float below 2^31,
  // and 0.5f becomes 32768.
  if (!(scaled > -2147483648.0f)) return INT32_MIN;
  if (!(scaled < 2147483520.0f)) return INT32_MAX;
  return static_cast<Fix16>(scaled);
}

// The rotation's entries: float values times 65536, truncated.
void SinCos(Fix16 angle, Fix16& s, Fix16& c) {
  // The 16.16 angle becomes radians: an angle of 0 gives s = 0 and c = kFixOne.
  const double a = static_cast<double>(static_cast<float>(angle) * (1.0f / 65536.0f));
  s = ToFix(static_cast<float>(std::sin(a)));
  c = ToFix(static_cast<float>(std::cos(a)));
}

// R goes on the left, so with row vectors a point is rotated before M applies.
void Rotate(Fix16* out, const Fix16* m, const Fix16 r[16]) { MatrixMultiply(out, r, m); }

}  // namespace

void VectorTransform(ssVector& out, const Fix16* m, const ssVector& v) {
  const std::int64_t in[4] = {v.x, v.y, v.z, v.w};
  Fix16 r[4];
  for (int i = 0; i < 4; ++i) {
    std::int64_t sum = 0;
    // Each product is shifted before summing, so each term loses its own fraction; negative terms
    // round toward minus infinity.
    for (int j = 0; j < 4; ++j) sum += (in[j] * m[4 * j + i]) >> 16;
    r[i] = Trunc(sum);
  }
  out = {r[0], r[1], r[2], r[3]};
}

void MatrixMultiply(Fix16* out, const Fix16* a, const Fix16* b) {
  Fix16 r[16];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      std::int64_t sum = 0;
      for (int k = 0; k < 4; ++k) sum += (static_cast<std::int64_t>(a[4 * row + k]) * b[4 * k + col]) >> 16;
      r[4 * row + col] = Trunc(sum);
    }
  }
  std::memcpy(out, r, sizeof r);
}

void Cross(ssVector& out, const ssVector& a, const ssVector& b) {
  const ssVector r{Trunc(std::int64_t{FixMul(a.y, b.z)} - FixMul(a.z, b.y)),
                   Trunc(std::int64_t{FixMul(a.z, b.x)} - FixMul(a.x, b.z)),
                   Trunc(std::int64_t{FixMul(a.x, b.y)} - FixMul(a.y, b.x)), 0};
  out = r;
}

std::int32_t Dot(const ssVector& a, const ssVector& b) {
  // Unsigned arithmetic makes overflow wrap modulo 2^32 instead of being undefined.
  const std::uint32_t sum = static_cast<std::uint32_t>(a.x) * static_cast<std::uint32_t>(b.x) +
                            static_cast<std::uint32_t>(a.y) * static_cast<std::uint32_t>(b.y) +
                            static_cast<std::uint32_t>(a.z) * static_cast<std::uint32_t>(b.z);
  return static_cast<std::int32_t>(sum);
}

void MatrixTranspose(Fix16* out, const Fix16* m) {
  Fix16 r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[4 * j + i] = m[4 * i + j];
  std::memcpy(out, r, sizeof r);
}

void ViewFromPose(Fix16* out, const Fix16* m) {
  Fix16 r[16];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[4 * i + j] = m[4 * i + j];
    r[4 * i + 3] = 0;
  }
  for (int j = 0; j < 3; ++j) {
    std::int64_t sum = 0;
    // With an identity rotation and a translation of (5, 0, 0) in 16.16, row 3 becomes (−5, 0, 0).
    for (int k = 0; k < 3; ++k) sum += (static_cast<std::int64_t>(m[12 + k]) * m[4 * k + j]) >> 16;
    r[12 + j] = Trunc(-sum);
  }
  r[15] = kFixOne;
  std::memcpy(out, r, sizeof r);
}

void VectorAdd(ssVector& out, const ssVector& a, const ssVector& b) {
  out = {Trunc(std::int64_t{a.x} + b.x), Trunc(std::int64_t{a.y} + b.y), Trunc(std::int64_t{a.z} + b.z),
         Trunc(std::int64_t{a.w} + b.w)};
}

void VectorSub(ssVector& out, const ssVector& a, const ssVector& b) {
  out = {Trunc(std::int64_t{a.x} - b.x), Trunc(std::int64_t{a.y} - b.y), Trunc(std::int64_t{a.z} - b.z),
         Trunc(std::int64_t{a.w} - b.w)};
}

void VectorMul(ssVector& out, const ssVector& a, const ssVector& b) {
  out = {FixMul(a.x, b.x), FixMul(a.y, b.y), FixMul(a.z, b.z), FixMul(a.w, b.w)};
}

void VectorScale(ssVector& out, const ssVector& v, Fix16 s) {
  out = {FixMul(v.x, s), FixMul(v.y, s), FixMul(v.z, s), FixMul(v.w, s)};
}

void MatrixTranslate(Fix16* out, const Fix16* m, const ssVector& v) {
  Fix16 r[16];
  std::memcpy(r, m, sizeof r);
  r[12] = Trunc(std::int64_t{r[12]} + v.x);
  r[13] = Trunc(std::int64_t{r[13]} + v.y);
  r[14] = Trunc(std::int64_t{r[14]} + v.z);
  r[15] = Trunc(std::int64_t{r[15]} + v.w);
  std::memcpy(out, r, sizeof r);
}

void MatrixIdentity(Fix16* out) {
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? kFixOne : 0;
}

void RotateZ(Fix16* out, const Fix16* m, Fix16 angle) {
  Fix16 s, c;
  SinCos(angle, s, c);
  // With row vectors, the point (1, 0) maps to (c, s).
  const Fix16 r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, kFixOne, 0, 0, 0, 0, kFixOne};
  Rotate(out, m, r);
}

void RotateX(Fix16* out, const Fix16* m, Fix16 angle) {
  Fix16 s, c;
  SinCos(angle, s, c);
  // Only y and z turn; x is kept.
  const Fix16 r[16] = {kFixOne, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, kFixOne};
  Rotate(out, m, r);
}

void RotateY(Fix16* out, const Fix16* m, Fix16 angle) {
  Fix16 s, c;
  SinCos(angle, s, c);
  const Fix16 r[16] = {c, 0, -s, 0, 0, kFixOne, 0, 0, s, 0, c, 0, 0, 0, 0, kFixOne};
  Rotate(out, m, r);
}

void RotateXYZ(Fix16* out, Fix16* m, const ssVector& angles) {
  // The calls alternate between out and m, so in the end out = Rz × Rx × Ry × M0 and m = Rx × Ry ×
  // M0.
  RotateY(out, m, angles.y);
  RotateX(m, out, angles.x);
  RotateZ(out, m, angles.z);
}

void VectorClamp(ssVector& out, const ssVector& v, Fix16 lo, Fix16 hi) {
  auto c = [&](Fix16 x) { return x < lo ? lo : (x > hi ? hi : x); };
  out = {c(v.x), c(v.y), c(v.z), c(v.w)};
}

void LookDir(Fix16* out, const ssVector& eye, const ssVector& dir, const ssVector& up) {
  // Normalize is empty on this device, so the basis rows stay the
  // identity's and only the eye's translation takes effect.
  (void)dir;
  (void)up;
  Fix16 m[16];
  MatrixIdentity(m);
  MatrixTranspose(m, m);
  // Row 3 of m becomes the eye, so ViewFromPose yields row 3 = −eye: an eye of (0, 0, −10) gives
  // (0, 0, 10). eye.w is lost when ViewFromPose resets element 15.
  MatrixTranslate(m, m, eye);
  ViewFromPose(out, m);
}

void LookAt(Fix16* out, const ssVector& eye, const ssVector& target, const ssVector& up) {
  ssVector dir;
  VectorSub(dir, target, eye);
  LookDir(out, eye, dir, up);
}

void Perspective(Fix16* out, float fov, float aspect, float nearZ, float farZ, float* ys) {
  // A 90° fov gives tan(π/4) = 1, so xs = 1 and out[0] = kFixOne; near 1 and far 101 give q = 1.01
  // and out[14] = −66191.
  const float xs = 1.0f / std::tan(fov / 2.0f);
  const float yScale = xs * aspect;
  const float q = farZ / (farZ - nearZ);
  for (int i = 0; i < 16; ++i) out[i] = 0;
  out[0] = ToFix(xs);
  out[5] = ToFix(yScale);
  out[10] = ToFix(q);
  out[11] = kFixOne;
  out[14] = ToFix(-(q * nearZ));
  out[15] = kFixOne;
  if (ys != nullptr) *ys = yScale;
}

std::int32_t FocalLength(float ys, int side) {
  // A ys of 1.0 over a 240-pixel side gives 120; NaN or an out-of-range value gives 0.
  const float focal = 0.5f * ys * static_cast<float>(side);
  if (!(focal > -2147483648.0f && focal < 2147483520.0f)) return 0;
  return static_cast<std::int32_t>(focal);
}

bool ProjectPoint(ssVector& out, const Fix16* m, const ssVector& v) {
  ssVector t;
  VectorTransform(t, m, v);
  if (t.w == 0) {
    out = t;
    return false;
  }
  // r is 2^32 / w, so MulShift(t.x, r) = t.x × 65536 / w, a 16.16 division: x = 2.0 (0x20000) over
  // w = 4.0 (0x40000) gives r = 16384 and a result of 0x8000, that is 0.5. w stays undivided.
  const std::int64_t r = (std::int64_t{1} << 32) / t.w;
  out = {Trunc(MulShift(t.x, r)), Trunc(MulShift(t.y, r)), Trunc(MulShift(t.z, r)), t.w};
  return true;
}
