// Event collection and the collision responses.
#include <algorithm>

#include "simulation/pool.h"

namespace ks {

namespace {

// Converts the stored speed and unit direction into a plane velocity; y is always 0 because travel
// is kept in the table plane.
FixVec3 VelocityOf(const BallEntry& e) {
  return FixVec3{FixMul30(e.speed, e.direction.x), 0, FixMul30(e.speed, e.direction.z)};
}

// Rebuilds the spin vector by scaling the unit spin axis by the spin magnitude on all three axes.
FixVec3 SpinOf(const BallEntry& e) {
  return FixVec3{FixMul30(e.spin, e.spinAxis.x), FixMul30(e.spin, e.spinAxis.y), FixMul30(e.spin, e.spinAxis.z)};
}

// Splits a velocity back into a speed and a unit direction, dropping any vertical part first. When
// the speed is 0 the old direction is kept, because a zero vector cannot be normalised.
void StoreVelocity(BallEntry& e, FixVec3 v) {
  v.y = 0;
  e.speed = Length2D(v);
  if (e.speed != 0) {
    Normalize2DScaled(v);
    e.direction = FixVec3{v.x, 0, v.z};
  }
}

// Stores the magnitude as spin and the normalised vector as the axis. Unlike StoreVelocity, a zero
// vector is still passed to Normalize3DScaled.
void StoreSpin(BallEntry& e, FixVec3 w) {
  e.spin = Length3D(w);
  Normalize3DScaled(w);
  e.spinAxis = w;
}

// Rounds a 64-bit product of two Fix30 values back to a 32-bit value.
int32_t Rs30(int64_t v) { return Round64Shr30(v); }

// Gives magnitude the sign of sign. Only negative signs flip it, so a zero sign keeps the
// magnitude positive.
int32_t SignedBy(int32_t magnitude, int32_t sign) { return sign < 0 ? WrapNeg32(magnitude) : magnitude; }

// Unit plane vector from a to b. The difference is scaled up for precision
// while it fits 32 bits (touching balls are about 2^17 apart).
FixVec3 ContactNormal(const FixVec3& a, const FixVec3& b) {
  // Differences are taken in 64 bits so that positions near opposite ends of the 32-bit range
  // cannot overflow.
  int64_t dx = static_cast<int64_t>(b.x) - a.x;
  int64_t dz = static_cast<int64_t>(b.z) - a.z;
  // For touching balls the largest component is about 2^17. 2^17 << 13 is 2^30, which fails the
  // test below, so shift drops to 12 and gives 2^29.
  int shift = 13;
  while (shift > 0 && (std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz) << shift) >= (int64_t{1} << 30)) --shift;
  // Only differences of 2^30 or more reach this halving loop, and by then shift is already 0.
  // Halving both components together keeps their direction.
  while ((dx < 0 ? -dx : dx) >= (int64_t{1} << 30) || (dz < 0 ? -dz : dz) >= (int64_t{1} << 30)) {
    dx /= 2;
    dz /= 2;
  }
  FixVec3 n{static_cast<int32_t>(dx << shift), 0, static_cast<int32_t>(dz << shift)};
  if (n.x == 0 && n.z == 0) n.x = kFixOne30;  // coincident centres: any normal separates them
  Normalize2D(n);
  return n;
}

}  // namespace

// ---- event collection ----

void Pool::OfferEvent(uint8_t a, uint8_t b, uint32_t relative) {
  // A strictly earlier time replaces the whole list, so the list only ever holds pairs that share
  // the current earliest relative time.
  if (relative < timeToNextEvent) {
    timeToNextEvent = relative;
    eventList[0] = EventPair{a, b};
    eventCount = 1;
  } else if (relative == timeToNextEvent && eventCount < static_cast<int32_t>(eventList.size())) {
    // A full list drops the extra pairs: they are found again at relative
    // time 0 in the next step.
    eventList[static_cast<size_t>(eventCount++)] = EventPair{a, b};
  }
}

// Pairs are unordered here, so (3,5) matches a stored (5,3).
bool Pool::InGrazingList(int a, int b) const {
  for (int i = 0; i < grazingCount; ++i) {
    const EventPair& p = grazingList[static_cast<size_t>(i)];
    if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) return true;
  }
  return false;
}

void Pool::AddGrazing(int a, int b) {
  // Duplicates are ignored. When the list is full, new pairs are dropped silently.
  if (InGrazingList(a, b)) return;
  if (grazingCount < static_cast<int32_t>(grazingList.size())) {
    grazingList[static_cast<size_t>(grazingCount++)] = EventPair{static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
  }
}

// Runs three passes in fixed order: each ball's own motion changes, then obstacle events, then
// ball-ball contacts. Each later pass can only take over when it finds a strictly earlier time.
void Pool::CollectEvents() {
  timeToNextEvent = kNoTime;
  eventCount = 0;
  movingSecondBall = 0;
  // Event times already behind simClock are clamped to relative time 0 instead of wrapping around
  // as unsigned values.
  auto relative = [&](uint32_t t) { return t >= simClock ? t - simClock : 0u; };
  // (1) own changes of motion.
  for (int a = 0; a < kBallCount; ++a) {
    const BallMotion& m = motions[a];
    if (m.state == kBallAtRest || m.state == kBallOff) continue;
    // A ball's own change of motion is stored as an event whose second byte is the ball itself.
    if (m.next.time != kNoTime && m.next.kind == a)
      OfferEvent(static_cast<uint8_t>(a), static_cast<uint8_t>(a), relative(m.next.time));
  }
  // (2) cushions, pockets, jaws and knuckles; equal times keep the state changes.
  const uint32_t t1 = timeToNextEvent;
  const int32_t n1 = eventCount;
  for (int a = 0; a < kBallCount; ++a) {
    const BallMotion& m = motions[a];
    if (m.state == kBallAtRest || m.state == kBallOff) continue;
    if (m.next.time != kNoTime && m.next.kind != a)
      OfferEvent(static_cast<uint8_t>(a), static_cast<uint8_t>(m.next.kind), relative(m.next.time));
  }
  // An obstacle event that merely ties the state changes found in pass 1 is undone by restoring
  // the old count. An earlier one has already replaced the list through OfferEvent.
  if (timeToNextEvent == t1) eventCount = n1;
  // (3) ball-ball contacts.
  const uint32_t t2 = timeToNextEvent;
  const int32_t n2 = eventCount;
  // ballPairListStart marks where ball-ball pairs would begin if they tie with earlier kinds.
  ballPairListStart = eventCount;
  for (int a = 0; a < kBallCount; ++a) {
    // Only rolling or sliding balls start a contact, and a ball that is off the table is never
    // hit.
    if (!Travelling(motions[a].state)) continue;
    for (int b = 0; b < kBallCount; ++b) {
      if (b == a || motions[b].state == kBallOff) continue;
      // A pair of two travelling balls is offered once, from the lower index. A resting or
      // spinning b is always reached from the travelling ball.
      if (Travelling(motions[b].state) && b < a) continue;
      const uint32_t t = pairTimes[a][b];
      if (t == kNoTime || t == kPairNoContact) continue;
      // Pairs already resolved as grazing in this instant are skipped, so they are not handled
      // again at time 0.
      if (InGrazingList(a, b)) continue;
      OfferEvent(static_cast<uint8_t>(a), static_cast<uint8_t>(b), relative(t));
    }
  }
  // As in pass 2, ball-ball ties are discarded. A strictly earlier contact means the list now
  // holds only ball pairs, which is why ballPairListStart becomes 0.
  if (timeToNextEvent == t2) {
    eventCount = n2;
  } else {
    ballPairListStart = 0;
    const EventPair first = eventList[0];
    lastBall = first.b;
    // movingSecondBall records whether both balls of the first contact are travelling. The
    // multi-hit gathering below is done only when the second ball is not travelling.
    movingSecondBall = Travelling(motions[first.b].state) ? 1 : 0;
    if (!movingSecondBall) {
      // Nearly simultaneous hits of the same ball are handled together.
      const int a = first.a;
      for (int b = 0; b < kBallCount && eventCount < static_cast<int32_t>(eventList.size()); ++b) {
        if (b == a || motions[b].state == kBallOff) continue;
        const uint32_t t = pairTimes[a][b];
        if (t == kNoTime || t == kPairNoContact || InGrazingList(a, b)) continue;
        const uint32_t r = relative(t);
        // Only hits strictly later than the first one, and less than kMultiHitWindow after it, are
        // added. Ties were already added by OfferEvent.
        if (r <= timeToNextEvent || r - timeToNextEvent >= kMultiHitWindow) continue;
        if (Travelling(motions[b].state) && b < a) continue;
        eventList[static_cast<size_t>(eventCount++)] = EventPair{static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
      }
    }
  }
  // The grazing list lasts only for one instant. It is cleared as soon as the next event lies
  // ahead in time, and kept while events repeat at relative time 0.
  if (timeToNextEvent != 0) grazingCount = 0;
}

// ---- motion-state changes ----

void Pool::SetSliding(BallEntry& e) const {
  // Every collision resets the ball to sliding. A ball slower than the rest threshold is then
  // sorted into three cases: a spinning top, a ball at rest, or still sliding when it has spin
  // about a tilted axis.
  e.state = kBallSliding;
  if (e.speed < kRestThreshold + 1) {
    if (e.spin > kRestThreshold && Abs32(e.spinAxis.y) > kVerticalAxis) {
      e.state = kBallSpinning;
      // Only the vertical part of the spin survives. For example, an axis y of 0.5 with spin
      // 0x40000 leaves spin 0x20000 about an axis pointing straight up or down.
      e.spin = Abs32(FixMul30(e.spinAxis.y, e.spin));
      e.spinAxis = FixVec3{0, e.spinAxis.y < 0 ? -kFixOne30 : kFixOne30, 0};
      e.speed = 0;
      e.direction = FixVec3{};
    } else if (e.spin <= kRestThreshold) {
      e.state = kBallAtRest;
      e.speed = 0;
      e.spin = 0;
    }
  }
}

// Called when a ball's own predicted change of motion comes due. It moves the ball one step down
// the chain sliding, rolling, spinning, rest, and then rebuilds the ball's motion.
void Pool::ApplyStateChange(int ball) {
  BallEntry& e = Next().ball[ball];
  // A ball that a missed event let through a cushion or a jaw is not left to
  // roll or rest beyond it: it is off the table, and the rules see it so.
  if (e.state != kBallOff && !OnPlayfield(e.position.x, e.position.z)) {
    e.state = kBallOff;
    e.speed = 0;
    e.spin = 0;
    // The motion is rebuilt even here, so that later prediction sees the ball as off the table.
    BuildMotion(ball, e);
    return;
  }
  switch (e.state) {
    case kBallSpinning:
      e.state = kBallAtRest;
      break;
    case kBallRolling:
      e.state = e.spin > kRestThreshold ? kBallSpinning : kBallAtRest;
      break;
    case kBallSliding:
      // A slow sliding ball skips rolling and goes straight to spinning or to rest.
      if (e.speed > kRestThreshold) {
        e.state = kBallRolling;
      } else {
        e.state = e.spin > kRestThreshold ? kBallSpinning : kBallAtRest;
      }
      break;
    default:
      break;
  }
  if (e.state == kBallAtRest) {
    e.speed = 0;
    e.spin = 0;
  } else if (e.state == kBallSpinning) {
    // Same reduction to vertical spin as in SetSliding. If that vertical part rounds to zero, the
    // ball is put to rest instead.
    e.spin = Abs32(FixMul30(e.spinAxis.y, e.spin));
    e.spinAxis = FixVec3{0, e.spinAxis.y < 0 ? -kFixOne30 : kFixOne30, 0};
    e.speed = 0;
    e.direction = FixVec3{};
    if (e.spin == 0) e.state = kBallAtRest;
  }
  BuildMotion(ball, e);
}

// ---- ball-ball ----

// Separating two overlapping balls must not push one through a cushion: a
// ball that was inside the cushion lines stays inside them.
void Pool::KeepInside(BallEntry& e, const FixVec3& was) const {
  // These limits are the farthest a ball centre may go from the table centre before it touches a
  // cushion line.
  const int32_t mx = table.hx - kBallRadius, mz = table.hz - kBallRadius;
  // A ball that was already outside, for example in a pocket mouth, is left where it was put.
  const bool wasInside = was.x >= -mx && was.x <= mx && was.z >= -mz && was.z <= mz;
  if (!wasInside) return;
  e.position.x = std::clamp(e.position.x, -mx, mx);
  e.position.z = std::clamp(e.position.z, -mz, mz);
}

void Pool::ApplyNormalExchange(BallEntry& a, BallEntry& b, bool aTravelling, bool bTravelling) const {
  const FixVec3 n = contactNormal;
  // c is the closing speed of a relative to b along the contact normal, rounded from the 64-bit
  // dot product.
  const int32_t c =
      Rs30(WrapAdd64(SMul64(WrapSub32(FixMul30(a.speed, a.direction.x), FixMul30(b.speed, b.direction.x)), n.x),
                     SMul64(WrapSub32(FixMul30(a.speed, a.direction.z), FixMul30(b.speed, b.direction.z)), n.z)));
  // The 16 added here means a closing speed that is exactly zero still produces a small push. A
  // pair that is separating faster than 16 gets no exchange at all.
  const int32_t k = WrapAdd32(c, 16);
  if (k < 0) return;
  auto receive = [&](BallEntry& e, int32_t j) {
    FixVec3 v = VelocityOf(e);
    v.x = WrapAdd32(v.x, FixMul30(j, n.x));
    v.z = WrapAdd32(v.z, FixMul30(j, n.z));
    StoreVelocity(e, v);
  };
  // A ball that is not travelling receives nothing. When only one ball travels, the full amount
  // goes to that ball; when both travel, each takes half in opposite directions.
  if (!aTravelling) {
    receive(b, k);
  } else if (!bTravelling) {
    receive(a, WrapSub32(-16, c));
  } else {
    receive(b, k >> 1);
    receive(a, WrapNeg32(k >> 1));
  }
}

int32_t Pool::ApplyBallCollision(int ia, int ib) {
  BallEntry& A0 = Next().ball[ia];
  BallEntry& B0 = Next().ball[ib];
  // A collision involving a ball that is off the table does nothing and returns strength 0.
  if (A0.state == kBallOff || B0.state == kBallOff) return 0;
  SetSliding(A0);
  SetSliding(B0);
  const bool ta = Travelling(A0.state);
  const bool tb = Travelling(B0.state);
  // SetSliding may have put both balls to rest or made them spinning tops. In that case there is
  // nothing to exchange, and only their motions are rebuilt.
  if (!ta && !tb) {
    BuildMotion(ia, A0);
    BuildMotion(ib, B0);
    return 0;
  }
  // The travelling ball plays a.
  const int a = ta ? ia : ib;
  const int b = ta ? ib : ia;
  BallEntry& A = Next().ball[a];
  BallEntry& B = Next().ball[b];
  FixVec3 n = ContactNormal(A.position, B.position);
  contactNormal = n;
  int32_t strength = 0;

  if (!(ta && tb)) {
    // a travelling ball meets a ball at rest or spinning in place.
    if (DistanceSq(A.position, B.position) < kContactDistSq) {
      const FixVec3 was = A.position;
      A.position.x = WrapAdd32(B.position.x, FixMul30(n.x, -131074));
      A.position.z = WrapAdd32(B.position.z, FixMul30(n.z, -131074));
      KeepInside(A, was);
    }
    const bool bSpins = B.state == kBallSpinning;
    FixVec3 Va = VelocityOf(A), Wa = SpinOf(A);
    FixVec3 Vb{}, Wb{0, bSpins ? SpinOf(B).y : 0, 0};
    // Only the approaching part of a's normal velocity counts. A separating touch gives c = 0.
    int32_t c = Rs30(WrapAdd64(SMul64(Va.x, n.x), SMul64(Va.z, n.z)));
    if (c < 0) c = 0;
    strength = c;
    // A grazing touch, or one too weak to move the other ball, is not taken
    // again in this instant: balls frozen together would trade it forever.
    if (c <= (A.speed >> 4) || c <= kRestThreshold) AddGrazing(a, b);
    // t is the size of a's tangential velocity, and q is the horizontal spin across the normal.
    // Together with the vertical spin they form f, the friction acting at the contact point.
    const int32_t t = Abs32(Rs30(WrapSub64(SMul64(Va.z, n.x), SMul64(Va.x, n.z))));
    const int32_t q = Rs30(WrapSub64(SMul64(Wa.z, n.x), SMul64(Wa.x, n.z)));
    const FixVec3 f{Rs30(WrapAdd64(SMul64(Abs32(n.z), SignedBy(t, Va.x)), SMul64(n.z, Wa.y))), 0,
                    Rs30(WrapSub64(SMul64(Abs32(n.x), SignedBy(t, Va.z)), SMul64(n.x, Wa.y)))};
    const FixVec3 g{FixMul30(Wb.y, WrapNeg32(n.z)), 0, FixMul30(Wb.y, n.x)};
    // The friction gain grows with the impact. It is (impactBias + c) times 2/7, so even a
    // zero-strength touch still gets the bias share.
    const int32_t k1 = static_cast<int32_t>(UMulShr30(static_cast<uint32_t>(impactBias + c), kTwoSevenths30));
    const int32_t dfx = FixMul30(f.x, k1), dfz = FixMul30(f.z, k1);
    Va.x = WrapSub32(Va.x, dfx);
    Va.z = WrapSub32(Va.z, dfz);
    // Each friction change to one ball is passed on to the other at half its size, through the >>
    // 1.
    Vb.x = WrapAdd32(Vb.x, dfx >> 1);
    Vb.z = WrapAdd32(Vb.z, dfz >> 1);
    if (bSpins) {
      const int32_t dgx = FixMul30(g.x, k1), dgz = FixMul30(g.z, k1);
      Vb.x = WrapSub32(Vb.x, dgx);
      Vb.z = WrapSub32(Vb.z, dgz);
      Va.x = WrapAdd32(Va.x, dgx >> 1);
      Va.z = WrapAdd32(Va.z, dgz >> 1);
    }
    // k2 is the 5/7 gain for spin, matching the 2/7 gain used for travel.
    const int32_t k2 = static_cast<int32_t>(UMulShr28(static_cast<uint32_t>(impactBias + c), kFiveSevenths30));
    const int32_t ex = FixMul30(FixMul30(q, n.z), k2);
    const int32_t ez = FixMul30(FixMul30(q, n.x), k2);
    const int32_t ey = FixMul30(Rs30(WrapSub64(SMul64(f.z, n.x), SMul64(f.x, n.z))), k2);
    Wa.x = WrapAdd32(Wa.x, ex);
    Wa.z = WrapSub32(Wa.z, ez);
    Wa.y = WrapAdd32(Wa.y, ey);
    Wb.x = WrapAdd32(Wb.x, ex >> 1);
    Wb.z = WrapSub32(Wb.z, ez >> 1);
    Wb.y = WrapAdd32(Wb.y, ey >> 1);
    if (bSpins) {
      const int32_t eg = FixMul30(Rs30(WrapSub64(SMul64(g.z, n.x), SMul64(g.x, n.z))), k2);
      Wb.y = WrapSub32(Wb.y, eg);
      Wa.y = WrapSub32(Wa.y, eg >> 1);
    }
    // a loses its whole normal speed c, while b gains only 15/16 of it. For example, c = 0x100000
    // gives b 0xF0000 along n.
    const int32_t ncx = FixMul30(n.x, c), ncz = FixMul30(n.z, c);
    Va.x = WrapSub32(Va.x, ncx);
    Va.z = WrapSub32(Va.z, ncz);
    Vb.x = WrapAdd32(Vb.x, WrapSub32(ncx, ncx >> 4));
    Vb.z = WrapAdd32(Vb.z, WrapSub32(ncz, ncz >> 4));
    StoreVelocity(A, Va);
    StoreSpin(A, Wa);
    StoreVelocity(B, Vb);
    StoreSpin(B, Wb);
    // b starts from zero velocity, so if rounding leaves it with speed but no direction, it is
    // sent along the contact normal.
    if (B.speed != 0 && B.direction.x == 0 && B.direction.z == 0) B.direction = n;
  } else {
    // Two travelling balls.
    if (DistanceSq(A.position, B.position) < kContactDistSq) {
      // Two overlapping travelling balls are moved symmetrically. Each ends up one radius plus one
      // unit from their midpoint along the normal.
      const int32_t mx = static_cast<int32_t>((static_cast<int64_t>(A.position.x) + B.position.x) >> 1);
      const int32_t mz = static_cast<int32_t>((static_cast<int64_t>(A.position.z) + B.position.z) >> 1);
      const int32_t ox = FixMul30(n.x, 0x10001), oz = FixMul30(n.z, 0x10001);
      const FixVec3 wasA = A.position, wasB = B.position;
      B.position.x = WrapAdd32(mx, ox);
      B.position.z = WrapAdd32(mz, oz);
      A.position.x = WrapSub32(mx, ox);
      A.position.z = WrapSub32(mz, oz);
      KeepInside(A, wasA);
      KeepInside(B, wasB);
    }
    FixVec3 Va = VelocityOf(A), Wa = SpinOf(A), Vb = VelocityOf(B), Wb = SpinOf(B);
    const int32_t ca = Rs30(WrapAdd64(SMul64(Va.x, n.x), SMul64(Va.z, n.z)));
    const int32_t cb = Rs30(WrapAdd64(SMul64(Vb.x, n.x), SMul64(Vb.z, n.z)));
    // The strength is the closing speed, found as the difference of the two normal components.
    const int32_t s = Abs32(WrapSub32(cb, ca));
    strength = s;
    const bool grazeA = ca <= (A.speed >> 4);
    // cb is b's speed along n, which points away from a, so b approaches when cb is negative.
    const bool grazeB = WrapNeg32(cb) <= (B.speed >> 4);
    // rel is a sixteenth of the L1 size of the relative velocity. A closing speed no greater than
    // rel counts as a glancing touch.
    const int32_t rel = WrapAdd32(Abs32(WrapSub32(Vb.x, Va.x)), Abs32(WrapSub32(Vb.z, Va.z))) >> 4;
    if ((grazeA && grazeB) || s <= rel || s <= kRestThreshold) AddGrazing(a, b);
    const int32_t qa = Rs30(WrapSub64(SMul64(Wa.z, n.x), SMul64(Wa.x, n.z)));
    const int32_t ta2 = Abs32(Rs30(WrapSub64(SMul64(Va.z, n.x), SMul64(Va.x, n.z))));
    const FixVec3 fa{Rs30(WrapAdd64(SMul64(Abs32(n.z), SignedBy(ta2, Va.x)), SMul64(n.z, Wa.y))), 0,
                     Rs30(WrapSub64(SMul64(Abs32(n.x), SignedBy(ta2, Va.z)), SMul64(n.x, Wa.y)))};
    // qb and fb mirror qa and fa for ball b. Their sign is reversed because b sees the normal from
    // the other side.
    const int32_t qb = Rs30(WrapSub64(SMul64(Wb.x, n.z), SMul64(Wb.z, n.x)));
    const int32_t tb2 = Abs32(Rs30(WrapSub64(SMul64(Vb.z, n.x), SMul64(Vb.x, n.z))));
    const FixVec3 fb{Rs30(WrapSub64(SMul64(Abs32(n.z), SignedBy(tb2, Vb.x)), SMul64(n.z, Wb.y))), 0,
                     Rs30(WrapAdd64(SMul64(Abs32(n.x), SignedBy(tb2, Vb.z)), SMul64(n.x, Wb.y)))};
    const int32_t k1 = static_cast<int32_t>(UMulShr30(static_cast<uint32_t>(impactBias + s), kTwoSevenths30));
    int32_t d = FixMul30(fa.x, k1);
    Va.x = WrapSub32(Va.x, d);
    Vb.x = WrapAdd32(Vb.x, d >> 1);
    d = FixMul30(fa.z, k1);
    Va.z = WrapSub32(Va.z, d);
    Vb.z = WrapAdd32(Vb.z, d >> 1);
    d = FixMul30(fb.x, k1);
    Vb.x = WrapSub32(Vb.x, d);
    Va.x = WrapAdd32(Va.x, d >> 1);
    d = FixMul30(fb.z, k1);
    Vb.z = WrapSub32(Vb.z, d);
    Va.z = WrapAdd32(Va.z, d >> 1);
    const int32_t k2 = static_cast<int32_t>(UMulShr30(static_cast<uint32_t>(impactBias + s), kFiveSevenths30));
    int32_t e = FixMul28(FixMul30(qa, n.z), k2);
    Wa.x = WrapAdd32(Wa.x, e);
    Wb.x = WrapAdd32(Wb.x, e >> 1);
    e = FixMul28(FixMul30(qa, n.x), k2);
    Wa.z = WrapSub32(Wa.z, e);
    Wb.z = WrapSub32(Wb.z, e >> 1);
    e = FixMul30(Rs30(WrapSub64(SMul64(fa.z, n.x), SMul64(fa.x, n.z))), k2);
    Wa.y = WrapAdd32(Wa.y, e);
    Wb.y = WrapAdd32(Wb.y, e >> 1);
    e = FixMul28(FixMul30(qb, n.z), k2);
    Wb.x = WrapSub32(Wb.x, e);
    Wa.x = WrapSub32(Wa.x, e >> 1);
    e = FixMul28(FixMul30(qb, n.x), k2);
    Wb.z = WrapAdd32(Wb.z, e);
    Wa.z = WrapAdd32(Wa.z, e >> 1);
    e = FixMul30(Rs30(WrapSub64(SMul64(fb.z, n.x), SMul64(fb.x, n.z))), k2);
    Wb.y = WrapSub32(Wb.y, e);
    Wa.y = WrapSub32(Wa.y, e >> 1);
    // Each ball hands 15/16 of its own normal speed to the other, and the rest is lost.
    int32_t dx = FixMul30(n.x, ca), dz = FixMul30(n.z, ca);
    Va.x = WrapSub32(Va.x, dx);
    Va.z = WrapSub32(Va.z, dz);
    Vb.x = WrapAdd32(Vb.x, WrapSub32(dx, dx >> 4));
    Vb.z = WrapAdd32(Vb.z, WrapSub32(dz, dz >> 4));
    dx = FixMul30(n.x, cb);
    dz = FixMul30(n.z, cb);
    Vb.x = WrapSub32(Vb.x, dx);
    Vb.z = WrapSub32(Vb.z, dz);
    Va.x = WrapAdd32(Va.x, WrapSub32(dx, dx >> 4));
    Va.z = WrapAdd32(Va.z, WrapSub32(dz, dz >> 4));
    StoreVelocity(A, Va);
    StoreSpin(A, Wa);
    StoreVelocity(B, Vb);
    StoreSpin(B, Wb);
  }
  // A final normal exchange runs after the friction terms. It separates the pair even when those
  // terms left them closing.
  ApplyNormalExchange(A, B, true, ta && tb);
  SetSliding(A);
  SetSliding(B);
  BuildMotion(a, A);
  BuildMotion(b, B);
  // Sound kind 1 is the ball-ball click, and its loudness follows strength.
  PlayCollisionSound(1, strength);
  return strength;
}

// Resolves several contacts that fall in one instant together. Each ball shares its normal speed
// among its contacts and then receives the sum of the impulses pushed onto it.
int32_t Pool::ApplyMultiCollision(const EventPair* pairs, int count) {
  struct Contact {
    int other;
    FixVec3 n;
    int32_t k;
  };
  // Each ball has one row of contacts with room for every other ball, so addContact's limit is
  // never the one that drops a contact.
  std::array<std::array<Contact, kBallCount>, kBallCount> contacts{};
  std::array<int, kBallCount> contactCount{};
  std::array<FixVec2, kBallCount> impulse{};
  StepRecord& r = Next();
  auto addContact = [&](int a, int b) {
    for (int i = 0; i < contactCount[a]; ++i) {
      if (contacts[a][i].other == b) return;
    }
    if (contactCount[a] < kBallCount) contacts[a][contactCount[a]++].other = b;
  };
  for (int i = 0; i < count; ++i) {
    const int a = pairs[i].a, b = pairs[i].b;
    if (r.ball[a].state == kBallOff || r.ball[b].state == kBallOff) continue;
    addContact(a, b);
    // The reverse contact is added only for a travelling b of higher index, so a pair of two
    // travelling balls pushes from both sides.
    if (b > a && Travelling(r.ball[b].state)) addContact(b, a);
  }
  int32_t total = 0;
  std::array<int32_t, kBallCount> share{};
  for (int a = 0; a < kBallCount; ++a) {
    const BallEntry& A = r.ball[a];
    for (int i = 0; i < contactCount[a]; ++i) {
      Contact& c = contacts[a][i];
      c.n = ContactNormal(A.position, r.ball[c.other].position);
      // c.k is the cosine between the ball's direction of travel and this contact's normal.
      c.k = Rs30(WrapAdd64(SMul64(A.direction.x, c.n.x), SMul64(A.direction.z, c.n.z)));
    }
    // A ball with a single contact passes on its full normal speed, because 0x10000 is 1.0 in
    // Fix16.
    share[a] = 0x10000;
    if (contactCount[a] > 1) {
      int64_t s1 = 0, s2 = 0;
      for (int i = 0; i < contactCount[a]; ++i) {
        s1 += static_cast<int32_t>(ToInt64(SSquareTo64(contacts[a][i].k)) >> 32) >> 15;
      }
      for (int i = 0; i < contactCount[a]; ++i) {
        for (int j = i + 1; j < contactCount[a]; ++j) {
          const Contact &ci = contacts[a][i], &cj = contacts[a][j];
          const int32_t dot = Rs30(WrapAdd64(SMul64(ci.n.x, cj.n.x), SMul64(ci.n.z, cj.n.z)));
          s2 += static_cast<int32_t>(SMul64(FixMul30(dot, ci.k), cj.k) >> 32) >> 16;
        }
      }
      const int32_t S1 = static_cast<int32_t>(std::clamp<int64_t>(s1, INT32_MIN, INT32_MAX));
      const int32_t S2 = static_cast<int32_t>(std::clamp<int64_t>(s2, INT32_MIN, INT32_MAX));
      if (S2 == 0) {
        share[a] = 0x10000;
      } else if (Abs32(S2 >> 15) >= (S1 >> 1) || S1 <= 0) {
        share[a] = 0;
      } else {
        // q is the ratio of the cross terms to the squares, and share becomes 2^32 / (q +
        // 0x10000), which is 1/(1+q) in Fix16. For example, q = 0x10000 gives a share of 0x8000,
        // which is one half.
        const int32_t q = SDiv64By32To64(FromInt64(static_cast<int64_t>(S2) * (int64_t{1} << 17)), S1, nullptr);
        const int64_t den = static_cast<int64_t>(q) + 0x10000;
        share[a] = den > 0 ? static_cast<int32_t>(
                                 UDiv64By32To64(FromUint64(uint64_t{1} << 32), static_cast<uint32_t>(den), nullptr))
                           : 0;
      }
    }
  }
  for (int a = 0; a < kBallCount; ++a) {
    const BallEntry& A = r.ball[a];
    const FixVec3 V = VelocityOf(A);
    for (int i = 0; i < contactCount[a]; ++i) {
      const Contact& c = contacts[a][i];
      // J is this ball's velocity along the contact normal, scaled by its share.
      int32_t J = FixMul16(Rs30(WrapAdd64(SMul64(c.n.x, V.x), SMul64(c.n.z, V.z))), share[a]);
      if (J <= kRestThreshold) AddGrazing(a, c.other);
      // Every contact pushes with at least 4096, even after being marked grazing, so balls in
      // contact still part.
      if (J < 4096) J = 4096;
      // The other ball is pushed along n and this ball is pushed back by the same amount, so each
      // impulse pair adds up to zero.
      impulse[c.other].x = WrapAdd32(impulse[c.other].x, FixMul30(c.n.x, J));
      impulse[c.other].z = WrapAdd32(impulse[c.other].z, FixMul30(c.n.z, J));
      impulse[a].x = WrapSub32(impulse[a].x, FixMul30(c.n.x, J));
      impulse[a].z = WrapSub32(impulse[a].z, FixMul30(c.n.z, J));
      total = WrapAdd32(total, J);
    }
  }
  for (int a = 0; a < kBallCount; ++a) {
    // Balls that received no net impulse keep their motion as it was.
    if (impulse[a].x == 0 && impulse[a].z == 0) continue;
    BallEntry& A = r.ball[a];
    if (A.state == kBallOff) continue;
    FixVec3 V = VelocityOf(A);
    V.x = WrapAdd32(V.x, impulse[a].x);
    V.z = WrapAdd32(V.z, impulse[a].z);
    StoreVelocity(A, V);
    if (A.speed != 0 && A.direction.x == 0 && A.direction.z == 0) A.direction = FixVec3{impulse[a].x, 0, impulse[a].z};
    // Each ball that was pushed loses an eighth of its speed. For example, 0x80000 becomes
    // 0x70000.
    A.speed = WrapSub32(A.speed, A.speed >> 3);
    // A ball with no spin has its axis cleared, so later code sees a zero axis rather than a
    // leftover one.
    if (A.spin == 0) A.spinAxis = FixVec3{};
    SetSliding(A);
    BuildMotion(a, A);
  }
  PlayCollisionSound(1, total);
  return total;
}

// ---- cushions, jaws, knuckles, pockets ----

// Collision of a ball with a fixed obstacle whose normal points towards the
// ball. The normal speed is reflected in one step: the ball leaves with
// factor * (impact + push) - impact along the normal, which is positive for
// every factor above 1, so no repetition is needed. Friction at the contact
// removes tangential slip (2/7 from the travel, 5/7 from the side spin) up
// to a Coulomb limit, and the cushion nose halves the rolling spin.
int32_t Pool::ApplyObstacle(int ball, const FixVec3& n, int32_t factor) {
  BallEntry& E = Next().ball[ball];
  if (E.state == kBallOff) return 0;
  FixVec3 V = VelocityOf(E);
  FixVec3 W = SpinOf(E);
  const int32_t vn = Rs30(WrapAdd64(SMul64(V.x, n.x), SMul64(V.z, n.z)));
  int32_t strength = 0;
  // Only a ball moving into the obstacle is changed. Otherwise its velocity and spin are stored
  // back unchanged apart from normalisation, and strength stays 0.
  if (vn < 0) {
    const int32_t impact = WrapNeg32(vn);
    strength = impact;
    // factor is 4.28. For example, with the cushion factor 1.6875, an impact of 0x100000 and a
    // push of 0, J is 0x1B0000, so the ball leaves at 0xB0000 along n.
    const int32_t J = FixMul28(WrapAdd32(impact, minimumPush), factor);
    V.x = WrapAdd32(V.x, FixMul30(n.x, J));
    V.z = WrapAdd32(V.z, FixMul30(n.z, J));
    // t is n turned a quarter turn in the plane. slip adds the ball's tangential speed to its
    // vertical spin.
    const FixVec3 t{WrapNeg32(n.z), 0, n.x};
    const int32_t slip = WrapAdd32(Rs30(WrapAdd64(SMul64(V.x, t.x), SMul64(V.z, t.z))), W.y);
    if (Abs32(slip) > slipThreshold) {
      int32_t dv = FixMul30(slip, static_cast<int32_t>(kTwoSevenths30));
      // The limit is impact times impactScale over 2^20. With the Fix20 quarter, an impact of
      // 0x100000 allows dv up to 0x40000.
      const int32_t limit = static_cast<int32_t>((static_cast<int64_t>(impact) * impactScale) >> 20);
      if (Abs32(dv) > limit) dv = dv < 0 ? -limit : limit;
      // The spin change is 5/2 of the travel change, which keeps the 2/7 and 5/7 split.
      const int32_t dw = static_cast<int32_t>((static_cast<int64_t>(dv) * 5) / 2);
      V.x = WrapSub32(V.x, FixMul30(t.x, dv));
      V.z = WrapSub32(V.z, FixMul30(t.z, dv));
      W.y = WrapSub32(W.y, dw);
    }
    W.x = FixMul16(W.x, spinKeep);
    W.z = FixMul16(W.z, spinKeep);
  }
  StoreVelocity(E, V);
  StoreSpin(E, W);
  SetSliding(E);
  BuildMotion(ball, E);
  return strength;
}

int32_t Pool::ApplyTableCushion(int ball, int code) {
  FixVec3 n;
  switch (code) {
    // Each normal points from the cushion into the table.
    case kEventSideCushionLeft:
      n = FixVec3{kFixOne30, 0, 0};
      break;
    case kEventSideCushionRight:
      n = FixVec3{-kFixOne30, 0, 0};
      break;
    case kEventEndCushionNear:
      n = FixVec3{0, 0, kFixOne30};
      break;
    case kEventEndCushionFar:
      n = FixVec3{0, 0, -kFixOne30};
      break;
    default:
      return 0;
  }
  contactNormal = n;
  BallEntry& E = Next().ball[ball];
  // A ball that is off the table is not clamped or changed here, and gives strength 0.
  if (E.state == kBallOff) return 0;
  // Keep the centre inside the cushion lines.
  const int32_t mx = table.hx - kBallRadius, mz = table.hz - kBallRadius;
  // The centre is clamped before the response, so a ball predicted slightly past the line starts
  // from the cushion.
  E.position.x = std::clamp(E.position.x, -mx, mx);
  E.position.z = std::clamp(E.position.z, -mz, mz);
  const int32_t s = ApplyObstacle(ball, n, cushionFactor);
  // Sound kind 7 is shared by cushions, jaws and knuckles.
  PlayCollisionSound(7, s);
  return s;
}

int32_t Pool::ApplyJawLine(int ball, int jaw) {
  // Jaw indices run from 0 to 11. Any index outside that range does nothing.
  if (jaw < 0 || jaw >= 12) return 0;
  const FixVec3 n{table.jawNormal[static_cast<size_t>(jaw)].x, 0, table.jawNormal[static_cast<size_t>(jaw)].z};
  contactNormal = n;
  const int32_t s = ApplyObstacle(ball, n, jawFactor);
  PlayCollisionSound(7, s);
  return s;
}

int32_t Pool::ApplyKnuckle(int ball, int knuckle) {
  if (knuckle < 0 || knuckle >= 12) return 0;
  const BallEntry& E = Next().ball[ball];
  if (E.state == kBallOff) return 0;
  const FixVec2 k = table.knuckle[static_cast<size_t>(knuckle)];
  // A knuckle is a point, so the normal runs from that point to the ball centre and depends on
  // where the ball strikes it.
  FixVec3 n = ContactNormal(FixVec3{k.x, 0, k.z}, E.position);
  contactNormal = n;
  const int32_t s = ApplyObstacle(ball, n, knuckleFactor);
  PlayCollisionSound(7, s);
  return s;
}

void Pool::ApplyPocketDrop(int ball) {
  BallEntry& E = Next().ball[ball];
  if (E.state == kBallOff) return;
  // The strength is read before the speed is zeroed, so the drop sound follows how fast the ball
  // entered.
  const int32_t strength = E.speed;
  E.state = kBallOff;
  E.speed = 0;
  E.spin = 0;
  BuildMotion(ball, E);
  PlayCollisionSound(10, strength);
}

void Pool::PlayCollisionSound(int kind, int32_t strength) {
  if (silent || !sound) return;
  // v is strength over 128, capped at 16 bits. For example, strength 0x100000 gives v = 0x2000.
  uint32_t v = static_cast<uint32_t>(strength < 0 ? 0 : strength) >> 7;
  if (v > 65535) v = 65535;
  static constexpr int kClass[4] = {0, 1, 1, 2};
  // The top two bits of v choose one of three loudness classes. For example, v = 0x2000 is class
  // 0, while any strength that hits the cap is class 2.
  const int cls = kClass[v >> 14];
  // pitch is the top six bits of v inverted, so a harder hit gives a lower value.
  const uint32_t pitch = (~v >> 10) & 63;
  // The delay is the simulation time in ticks minus shotClock. It is never less than 1, and pocket
  // drops are delayed further by half the pitch value.
  int64_t delay = static_cast<int64_t>(simClock / kUnitsPerTick) - static_cast<int64_t>(shotClock);
  if (delay < 1) delay = 1;
  if (kind == 10) delay += pitch >> 1;
  // The effect number is kind plus class. Ball-ball sounds use 1 to 3, obstacles use 7 to 9, and
  // pockets use 10 to 12.
  PlayEffect(cls + kind, static_cast<uint32_t>(delay));
}

// ---- facts for the rules ----

void Pool::RecordRuleFacts() {
  // Only the pairs of the current event list are read, so this runs after CollectEvents has picked
  // the instant.
  for (int i = 0; i < eventCount; ++i) {
    const EventPair p = eventList[static_cast<size_t>(i)];
    if (p.a >= kBallCount) continue;
    // Pocket codes 22 to 27 are stored as pocket indices 0 to 5.
    if (p.b >= kEventPocketFirst && p.b < kEventPocketFirst + 6) {
      rules.PocketOf[p.a] = static_cast<int8_t>(p.b - kEventPocketFirst);
    }
    // FirstHit stays 0 until ball 0 first meets another ball. Ball 0 itself can never be recorded,
    // so 0 safely means "not yet".
    if (rules.FirstHit == 0 && p.a == 0 && p.b != 0 && p.b < kBallCount) rules.FirstHit = p.b;
    // Any code of 16 or more, which covers cushions, pockets, jaws and knuckles, counts once a
    // first hit exists. A pair later in the same list as that first hit also counts.
    if (rules.FirstHit != 0 && p.b >= 16) rules.RailAfterContact[p.a] = 1;
  }
}

}  // namespace ks
