// Turning a candidate into a strike: closed-form inversions of the ball laws.
#include <algorithm>

#include "simulation/ai.h"

namespace ks {
namespace {

// Squares the magnitude in 64 bits; negating through int64_t lets INT32_MIN give 2^62 instead of
// overflowing.
uint64_t USq(int32_t v) {
  const uint64_t a = static_cast<uint64_t>(v < 0 ? -static_cast<int64_t>(v) : v);
  return a * a;
}

// Integer square root of DistSq, saturated at INT32_MAX so the int32_t result cannot go negative.
int32_t Dist(FixVec2 a, FixVec2 b) {
  const uint32_t d = ISqrt64(static_cast<uint64_t>(DistSq(a, b)));
  return static_cast<int32_t>(std::min<uint32_t>(d, 0x7fffffff));
}

}  // namespace

// Speed from a v² proportional to distance: q = 98·a·mu / (84·a + 25·mu), v = √(q·distance), then
// v + v/4. With q = 100 and distance 100, v = 100 and the result is 125. Negative law values
// become large unsigned ones through the uint32_t casts; den is zero only when both laws are zero,
// which returns 0.
uint32_t AiSpeedForDistance(const AiLaws& laws, uint32_t distance) {
  const uint64_t a = static_cast<uint32_t>(laws.rollingDecel);
  const uint64_t mu = static_cast<uint32_t>(laws.mu);
  const uint64_t den = 84 * a + 25 * mu;
  if (den == 0) return 0;
  const uint64_t q = (98 * a * mu) / den;
  const uint32_t v = ISqrt64(q * distance);
  return v + (v >> 2);
}

// Divides v by the Fix30 cosine c, so c = 1<<29 doubles v. A zero or negative cosine returns 0,
// which AiPlanShot treats as an impossible cut; large quotients saturate at 0xFFFFFFFF.
uint32_t AiSpeedOverCut(uint32_t v, Fix30 c) {
  if (c <= 0) return 0;
  const uint64_t r = (static_cast<uint64_t>(v) << 30) / static_cast<uint32_t>(c);
  return static_cast<uint32_t>(std::min<uint64_t>(r, 0xFFFFFFFFu));
}

// Distance the cue travels along aim until its centre is √(4<<32) = 2<<16 from target: p is w
// projected on the Fix30 unit aim, and the result is p − √(p² + (2<<16)² − |w|²). With the target
// 10<<16 straight ahead, p = 10<<16, the radicand is 4<<32 and the result is 8<<16.
int32_t AiContactDistance(FixVec2 target, FixVec2 cue, FixVec2 aim) {
  const FixVec2 w{WrapSub32(target.x, cue.x), WrapSub32(target.z, cue.z)};
  const int32_t p = Dot2Fix30(w, aim);
  const int64_t w2 = static_cast<int64_t>(USq(w.x) + USq(w.z));
  int64_t rad = SMul64(p, p) + (int64_t{4} << 32) - w2;
  if (rad < 0) rad = 0;  // the aim misses or the balls overlap
  return WrapSub32(p, static_cast<int32_t>(ISqrt64(static_cast<uint64_t>(rad))));
}

// Start speed that arrives at u after d under the kv law, √(2·d·kv + u²). Negative d counts as
// zero, so the result is then u; capping u at INT32_MAX keeps u² below 2^62.
uint32_t AiStartSpeed(const AiLaws& laws, int32_t d, uint32_t u) {
  const uint64_t dd = static_cast<uint64_t>(d < 0 ? 0 : d);
  const uint64_t kv = static_cast<uint32_t>(laws.kv);
  const uint64_t uu = std::min<uint64_t>(u, 0x7fffffff);
  return ISqrt64(2 * dd * kv + uu * uu);
}

// Derives the tip from start and arrival speeds: tipY = (vs − u)/vs in Fix16, so vs = 200 and u =
// 100 give 32768; tipX scales w by a fixed constant and divides by vs. Returns false only for vs
// zero, which would divide by zero.
bool AiStrikeForSpeeds(AiShot& shot, int32_t w, uint32_t vs, uint32_t u) {
  if (vs == 0) return false;
  const int64_t diff = static_cast<int64_t>(vs) - static_cast<int64_t>(u);
  const int64_t ty = ((diff * (int64_t{1} << 32)) / static_cast<int64_t>(vs)) >> 16;
  const int64_t tx = ((static_cast<int64_t>(w) * 0x66666667LL) >> 16) / static_cast<int64_t>(vs);
  shot.tipY = static_cast<int32_t>(std::clamp<int64_t>(ty, INT32_MIN, INT32_MAX));
  shot.tipX = static_cast<int32_t>(std::clamp<int64_t>(tx, INT32_MIN, INT32_MAX));
  // Tips past the ball are refused later; keep the power arithmetic finite.
  const int32_t cx = std::clamp(shot.tipX, -0x40000, 0x40000);
  const int32_t cy = std::clamp(shot.tipY, -0x40000, 0x40000);
  // Squared tip offset in Fix16; the clamps bound each square at 2^36, so the sum fits and the
  // shifted result fits 32 bits.
  const uint32_t b2 = static_cast<uint32_t>(Round64Shr16(static_cast<int64_t>(USq(cx) + USq(cy))));
  // factor = 1 + 2.5·b2 in Fix16: a centred tip leaves speed = vs, while b2 = 0x4000 gives
  // 0x1A000, so 1.625·vs.
  const uint64_t factor = ((5 * static_cast<uint64_t>(b2)) >> 1) + 0x10000;
  const uint64_t speed = (factor * vs) >> 16;
  shot.speed = static_cast<int32_t>(std::min<uint64_t>(speed, 0x7fffffff));
  return true;
}

// Strike used when the follow tip would exceed 32768: speed comes from √(part·mu) instead of kv,
// tipX from the cut sine s, and the same 1 + 2.5·b2 factor as AiStrikeForSpeeds. tipY is not
// written here; b2 assumes the 26215 the caller stores there first, so both must change together.
// Negative d and s count as zero.
void AiStrikeCapped(const AiLaws& laws, AiShot& shot, int32_t d, Fix30 s) {
  const uint64_t dd = static_cast<uint32_t>(d < 0 ? 0 : d);
  const uint64_t part = (0xE4920000ull * dd) >> 32;
  const uint32_t v = ISqrt64(part * static_cast<uint32_t>(laws.mu));
  shot.tipX = static_cast<int32_t>(UMulShr30(static_cast<uint32_t>(s < 0 ? 0 : s), 15728));
  const uint32_t b2 = static_cast<uint32_t>(Round64Shr16(static_cast<int64_t>(USq(shot.tipX) + USq(26215))));
  const uint64_t factor = 2 * (static_cast<uint64_t>(b2) + 32768) + (b2 >> 1);
  shot.speed = static_cast<int32_t>(std::min<uint64_t>((factor * v) >> 16, 0x7fffffff));
}

// √(1 − c²) in Fix30, as the root of 2^60 − c²; the clamp to ±1 keeps the radicand non-negative,
// so c = 0 gives 1<<30 and c = ±1 gives 0.
Fix30 AiCutSine(Fix30 c) {
  const int64_t cc = std::clamp<int64_t>(c, -kFixOne30, kFixOne30);
  return static_cast<Fix30>(ISqrt64(static_cast<uint64_t>((int64_t{1} << 60) - cc * cc)));
}

// Returns 1 to reject, 0 to accept: too much speed, or tipX² + tipY² ≥ 2^32, a tip at least
// 0x10000 from centre; tipX = 0x10000 alone is refused.
int AiCheckPlan(const AiShot& shot) {
  if (shot.speed > kAiMaxSpeed) return 1;
  const uint64_t sum = USq(shot.tipX) + USq(shot.tipY);
  if ((sum >> 32) >= 1) return 1;
  return 0;
}

AiLaws AiOpponent::Laws() const {
  AiLaws l;
  l.rollingDecel = pool.rollingDecel2;
  l.mu = pool.slidingFriction;
  l.kv = pool.slideTravelRate;
  return l;
}

namespace {

// Plans a kick off one cushion chosen by cushion & 3, in order x = −hx, +hx, z = −hz, +hz. Per
// case tt is the aim's component along that cushion, n and a its component across it, with a
// positive only when heading toward it, and e the cue's gap to that cushion less one unit. The
// cushion is reached after d1 = e/a at speed V; the side offset K from V's split into Vn and Vt
// goes to AiStrikeForSpeeds.
void PlanKick(const AiLaws& laws, const TableGeometry& t, AiShot& shot, int cushion, uint32_t V) {
  const int32_t one = 0x10000;
  int32_t tt, n, a, e;
  const FixVec2 cue{shot.cueX, shot.cueY};
  switch (cushion & 3) {
    case 0:
      tt = shot.aimY;
      n = shot.aimX;
      a = WrapNeg32(shot.aimX);
      e = cue.x + t.hx - one;
      break;
    case 1:
      tt = WrapNeg32(shot.aimY);
      n = shot.aimX;
      a = shot.aimX;
      e = t.hx - one - cue.x;
      break;
    case 2:
      tt = WrapNeg32(shot.aimX);
      n = shot.aimY;
      a = WrapNeg32(shot.aimY);
      e = cue.z + t.hz - one;
      break;
    default:
      tt = shot.aimX;
      n = shot.aimY;
      a = shot.aimY;
      e = t.hz - one - cue.z;
      break;
  }
  // A rejected kick leaves zero speed and centred tips, which AiCheckPlan still accepts, so
  // callers look at the speed.
  auto empty = [&] {
    shot.speed = 0;
    shot.tipX = 0;
    shot.tipY = 0;
  };
  // Refuses aims heading away (a ≤ 0) and gaps of four times a or more; a negative e becomes a
  // large unsigned value and is refused too. This keeps e<<30 / a below 2^32.
  if ((static_cast<uint32_t>(e) >> 2) >= static_cast<uint32_t>(a) || a <= 0) {
    empty();
    return;
  }
  const uint64_t d1q = (static_cast<uint64_t>(static_cast<uint32_t>(e)) << 30) / static_cast<uint32_t>(a);
  const uint32_t d1 = static_cast<uint32_t>(std::min<uint64_t>(d1q, 0x7fffffff));
  const uint32_t T = static_cast<uint32_t>(Abs32(tt));
  const uint32_t N = static_cast<uint32_t>(Abs32(n));
  const uint32_t Vn = UMulShr30(V, N);
  const uint32_t Vt = UMulShr30(V, T);
  const uint32_t W = UMulShr28(Vn + 16384, 0x1B000000) - Vn;
  // S = T·(1 − T) in Fix30.
  const uint32_t S = T - UMulShr30(T, T);
  const uint64_t hq = ((static_cast<uint64_t>(Vt) * 32768) >> 32) + 0x10000;
  const uint32_t Q = static_cast<uint32_t>(Round64Shr16(static_cast<int64_t>(hq * Vt)));
  const uint32_t X = UMulShr30(Q, S);
  const uint64_t wv = static_cast<uint64_t>(W) * Vt;
  // Refuses Vn zero, the divisor below, and any case where wv / Vn would reach 2^32.
  if (Vn == 0 || (wv >> 32) >= Vn) {
    empty();
    return;
  }
  const int64_t r = static_cast<int64_t>(wv / Vn);
  int64_t K = static_cast<int64_t>(Vt) - Round64Shr28((static_cast<int64_t>(Vt) - X - r) * 0x38000000LL);
  if (K < 0) K = 0;
  // Same rule as AiStartSpeed, with the cushion distance d1 and arrival speed V.
  const uint32_t vs =
      ISqrt64(2 * static_cast<uint64_t>(d1) * static_cast<uint32_t>(laws.kv) + static_cast<uint64_t>(V) * V);
  if (!AiStrikeForSpeeds(shot, static_cast<int32_t>(std::min<int64_t>(K, 0x7fffffff)), vs, V)) {
    empty();
    return;
  }
  // K was built from |tt|, so the side is mirrored when the aim runs the other way along the
  // cushion.
  if (tt < 0) shot.tipX = WrapNeg32(shot.tipX);
}

}  // namespace

// Fills aiShot for candidate c and returns 0 when AiCheckPlan accepts it, 1 otherwise; a rejected
// plan may leave aiShot partly written.
int AiOpponent::AiPlanShot(const AiCandidate& c) {
  const AiLaws laws = Laws();
  aiShot.cueX = c.cue.x;
  aiShot.cueY = c.cue.z;
  aiShot.elevation = 0;
  aiShot.tipX = 0;
  aiShot.tipY = 0;
  // Aims at the middle of the window; halving each edge before adding keeps the sum inside
  // int32_t.
  FixVec2 aim{(c.edgeA.x >> 1) + (c.edgeB.x >> 1), (c.edgeA.z >> 1) + (c.edgeB.z >> 1)};
  if (aim.x == 0 && aim.z == 0) return 1;  // an empty window has no aim
  NormalizeVec2Scaled(aim);
  aiShot.aimX = aim.x;
  aiShot.aimY = aim.z;
  if (c.ball >= kBallCount || c.second >= kBallCount) return 1;
  // Only pots need a pocket; hits and kick hits carry 255 there.
  if (c.kind >= 3 && c.kind <= 7 && c.pocket >= 6) return 1;
  const FixVec2 object = AiBallPos[c.ball];
  // Index 0 stands in when pocket is 6 or more; only kinds 3 to 6 read the pocket below.
  const FixVec2 pocket = pool.table.pocketAim[c.pocket < 6 ? c.pocket : 0];
  // s is never negative, so tipX is built non-negative here and negated when travel × aim is zero
  // or positive.
  auto sideSign = [&] {
    const int64_t k = SMul64(c.travel.x, aim.z) - SMul64(c.travel.z, aim.x);
    if (k >= 0) aiShot.tipX = WrapNeg32(aiShot.tipX);
  };
  switch (c.kind) {
    // Kinds 0 and 2 take a fixed speed and keep the centred tip set above.
    case 0:
      aiShot.speed = 0x1800000;
      break;
    case 1: {
      // Kind 1 arrives at the object with the same fixed speed kind 0 uses, and no side.
      const int32_t d = AiContactDistance(object, c.cue, aim);
      const uint32_t vs = AiStartSpeed(laws, d, 0x1800000);
      if (!AiStrikeForSpeeds(aiShot, 0, vs, 0x1800000)) return 1;
      break;
    }
    case 2:
      aiShot.speed = 0x200000;
      break;
    case 3:
    case 4:
    case 5:
    case 6: {
      // cc is the cosine between the object ball's travel and the aim, s its sine.
      const Fix30 cc = Dot2Fix30(c.travel, aim);
      const Fix30 s = AiCutSine(cc);
      uint32_t dist;
      // Kinds 3 and 4 send the object straight to the pocket plus a fixed margin; kinds 5 and 6 go
      // through the second ball, and the sum of both legs is doubled.
      if (c.kind <= 4) {
        dist = static_cast<uint32_t>(Dist(object, pocket)) + 0x60000;
      } else {
        const FixVec2 second = AiBallPos[c.second];
        dist = 2 * (static_cast<uint32_t>(Dist(second, pocket)) + static_cast<uint32_t>(Dist(object, second)));
      }
      // Object speed for that distance divided by the cut cosine: a cosine of one half doubles it.
      const uint32_t u = AiSpeedOverCut(AiSpeedForDistance(laws, dist), cc);
      if (u == 0) return 1;  // no cut can send the ball that way
      const int32_t d = AiContactDistance(object, c.cue, aim);
      // Kinds 3 and 5 take their tip from the speed ratio; a follow above 32768 is replaced by the
      // capped plan with tipY fixed at 26215.
      if (c.kind == 3 || c.kind == 5) {
        const uint32_t vs = AiStartSpeed(laws, d, u);
        const int32_t side = FixMul30(s, static_cast<int32_t>(std::min<uint32_t>(u, 0x7fffffff)));
        if (!AiStrikeForSpeeds(aiShot, side, vs, u)) return 1;
        if (aiShot.tipY > 32768) {
          aiShot.tipY = 26215;
          AiStrikeCapped(laws, aiShot, d, s);
        }
      } else {
        // Kinds 4 and 6 fix tipY at −26215 and make tipX proportional to s; their speed uses
        // rollingDecel rather than kv and its own tip factor.
        aiShot.tipY = -26215;
        aiShot.tipX =
            c.kind == 4 ? static_cast<int32_t>(UMulShr30(static_cast<uint32_t>(s), 26215)) : FixMul30(s, 26215);
        const uint64_t b2 = (USq(aiShot.tipX) & 0xFFFFFFFFu) + 687194767u;
        const uint64_t dd = static_cast<uint64_t>(d < 0 ? 0 : d);
        const uint64_t uu = std::min<uint64_t>(u, 0x7fffffff);
        const uint64_t vs = ISqrt64(2 * dd * static_cast<uint32_t>(laws.rollingDecel) + uu * uu);
        const uint64_t sp = 2 * ((vs * (b2 + (b2 >> 2) + 0x80000000u)) >> 32);
        aiShot.speed = static_cast<int32_t>(std::min<uint64_t>(sp, 0x7fffffff));
      }
      sideSign();
      break;
    }
    case 7:
      // Kicks differ only in the arrival speed at the cushion, kind 7 slower than kind 8.
      PlanKick(laws, pool.table, aiShot, c.cushion, 0x800000);
      break;
    case 8:
      PlanKick(laws, pool.table, aiShot, c.cushion, 0x1800000);
      break;
    default:
      return 1;
  }
  // Every planned kind ends in the speed and tip check; unknown kinds already returned 1.
  return AiCheckPlan(aiShot);
}

}  // namespace ks
