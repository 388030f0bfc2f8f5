// The candidate shots worth simulating for one cue-ball placement, by game.
#include <algorithm>

#include "simulation/ai.h"

namespace ks {
namespace {

// Builds the list of shots the opponent will simulate for the current cue-ball position. Each Add
// helper sets target and currentPocket and runs a window test from the geometry code, which leaves
// its result in work. Fill then copies the target, the pocket, work's two edges and the cue
// position into a fresh entry. GenerateCandidates resets the count and picks a generator by
// GameType. Each generator calls the helpers in its order of preference, and many steps check
// candidateCount so that later kinds are added only while few shots exist. The helpers read
// ballRecord and blockedPockets, so those must describe the current positions.
constexpr int32_t kCutLimit = 0x10000000;  // cut cosine 0.25: thinner cuts are not tried

// A zero vector is returned unchanged, because it has no direction to normalise.
FixVec2 UnitOf(FixVec2 v) {
  if (v.x != 0 || v.z != 0) NormalizeVec2Scaled(v);
  return v;
}

// Each edge is halved before the sum so that two large components cannot overflow int32. For
// example, edges (1,0) and (0,1) give (0.5,0.5), which normalises to about (0.707,0.707), the
// bisector of the window.
FixVec2 MiddleUnit(const AiWindow& w) { return UnitOf({(w.a.x >> 1) + (w.b.x >> 1), (w.a.z >> 1) + (w.b.z >> 1)}); }

// A window found from the cue ball's mirror image in a cushion, turned into
// directions off that cushion: the axis across the cushion changes sign.
void UnmirrorWindow(AiWindow& w, int cushion) {
  // Cushions 0 and 1 are the ones Mirror reflects across in x, and 2 and 3 the ones it reflects
  // across in z. Only that axis flips back.
  if (cushion < 2) {
    w.a.x = WrapNeg32(w.a.x);
    w.b.x = WrapNeg32(w.b.x);
  } else {
    w.a.z = WrapNeg32(w.a.z);
    w.b.z = WrapNeg32(w.b.z);
  }
}

}  // namespace

// candidateCount grows only when an entry is stored, so the generators' tests such as
// candidateCount < 6 count only shots that were actually kept.
void AiOpponent::AddCandidate(const AiCandidate& c) {
  // The list shares the scratch block with the snapshots: stop at capacity.
  if (candidateCount < kMaxCandidates) candidates_[static_cast<size_t>(candidateCount++)] = c;
}

void AiOpponent::Fill(AiCandidate& c, int kind) const {
  // Resetting first leaves second, cushion and travel at their defaults unless the caller sets
  // them. target, currentPocket and work must already hold this shot's values, because they are
  // read here.
  c = AiCandidate{};
  c.kind = static_cast<uint8_t>(kind);
  c.pocket = static_cast<uint8_t>(currentPocket);
  c.ball = static_cast<uint8_t>(target);
  c.edgeA = work.a;
  c.edgeB = work.b;
  // This is the cue position at the moment of the call. The kick helpers restore AiBallPos[0]
  // before calling, so the real position is recorded rather than the mirror image.
  c.cue = AiBallPos[0];
}

void AiOpponent::AddPotCandidates(int t) {
  target = t;
  for (int k = 0; k < 6; ++k) {
    // A set bit means no open window to pocket k was found for this ball.
    if (blockedPockets[static_cast<size_t>(t)] & (1u << k)) continue;
    const AiWindow& w = ballRecord[static_cast<size_t>(t)][static_cast<size_t>(k)];
    // A nonzero result means the cue cannot send t along w. On zero, work holds the cue's aim
    // window onto t.
    if (AiPocketShotOpen(t, w)) continue;
    currentPocket = k;
    AiCandidate c;
    Fill(c, 4);
    c.travel = MiddleUnit(w);
    // This compares the object ball's travel with the cue's aim, both taken as middles of their
    // windows.
    if (Dot2Fix30(c.travel, MiddleUnit(work)) <= kCutLimit) continue;
    // Each open pot yields two entries with the same geometry, kind 4 and then kind 3.
    AddCandidate(c);
    c.kind = 3;
    AddCandidate(c);
  }
}

// The cue ball strikes t, and t drives ball j into pocket k.
void AiOpponent::AddComboCandidates(int t) {
  target = t;
  const FixVec2 pt = AiBallPos[static_cast<size_t>(t)];
  const FixVec2 cueToT = UnitOf(Sub(pt, AiBallPos[0]));
  for (int j = 1; j < kBallCount; ++j) {
    const FixVec2 pj = AiBallPos[static_cast<size_t>(j)];
    if (j == t || !OnTable(pj)) continue;
    if (pool.GameType == 2 && !(groupMask & (1u << j))) continue;
    const FixVec2 tToJ = UnitOf(Sub(pj, pt));
    // Skips any j lying more than 90 degrees away from the cue-to-t direction.
    if (Dot2Fix30(tToJ, cueToT) < 0) continue;
    for (int k = 0; k < 6; ++k) {
      if (blockedPockets[static_cast<size_t>(j)] & (1u << k)) continue;
      // The pocket must lie on the far side of j, seen along the line from t to j.
      if (Dot64(tToJ, Sub(pool.table.pocketAim[static_cast<size_t>(k)], pj)) < 0) continue;
      const AiWindow& wj = ballRecord[static_cast<size_t>(j)][static_cast<size_t>(k)];
      // On success work holds t's window for sending j into pocket k.
      if (AiGhostWindow(t, j, wj) || AiPathBlocked(t, j)) continue;
      // AiGhostWindow writes work, so t's window is saved before the cue ball's window onto t is
      // computed.
      const AiWindow saved = work;
      if (AiGhostWindow(0, t, saved) || AiPathBlocked(0, t)) continue;
      currentPocket = k;
      AiCandidate c;
      Fill(c, 6);
      c.second = static_cast<uint8_t>(j);
      c.travel = MiddleUnit(wj);
      // This compares j's travel with the middle of the cue's window onto t.
      if (Dot2Fix30(c.travel, MiddleUnit(work)) <= kCutLimit) continue;
      AddCandidate(c);
      c.kind = 5;
      AddCandidate(c);
    }
  }
}

// A plain contact shot with no pocket. pocket 255 marks that.
void AiOpponent::AddHitCandidate(int t, uint8_t kind) {
  target = t;
  AiHitWindow(0, t);  // the window is wanted even when something covers part of it
  AiCandidate c;
  Fill(c, kind);
  c.pocket = 255;
  c.travel = MiddleUnit(work);
  AddCandidate(c);
}

void AiOpponent::AddKickCandidates(int t, const AiWindow& w, int second) {
  const FixVec2 cue = AiBallPos[0];
  // With cushionOnly set, only cushion 3 is tried.
  for (int cu = cushionOnly ? 3 : 0; cu < 4; ++cu) {
    // Aim at the object ball from the cue ball's mirror image: the straight
    // line to the image is the path off the cushion.
    AiBallPos[0] = Mirror(cue, cu);
    // Passing cu also mirrors the other balls, so the blockers lie in the same mirrored picture as
    // the cue image.
    const bool open = AiPocketShotOpen(t, w) == 0 && AiPathBlocked(0, t, cu) == 0;
    // The cue position is restored before the skip, so AiBallPos[0] is never left at the image.
    AiBallPos[0] = cue;
    if (!open) continue;
    // work was computed from the image, so it is turned back to directions off the cushion.
    UnmirrorWindow(work, cu);
    target = t;
    AiCandidate c;
    Fill(c, 7);
    c.cushion = static_cast<uint8_t>(cu);
    c.second = static_cast<uint8_t>(second);
    // travel is the middle of w, the object ball's window, not the cue's.
    c.travel = MiddleUnit(w);
    AddCandidate(c);
  }
}

void AiOpponent::AddKickPots(int t) {
  for (int k = 0; k < 6; ++k) {
    if (blockedPockets[static_cast<size_t>(t)] & (1u << k)) continue;
    currentPocket = k;
    // currentPocket is set first because Fill inside AddKickCandidates reads it.
    const AiWindow w = ballRecord[static_cast<size_t>(t)][static_cast<size_t>(k)];
    AddKickCandidates(t, w, 0);
  }
}

// Unlike AddComboCandidates, this does not check j against the cue-to-t direction.
void AiOpponent::AddKickCombos(int t) {
  const FixVec2 pt = AiBallPos[static_cast<size_t>(t)];
  for (int j = 1; j < kBallCount; ++j) {
    const FixVec2 pj = AiBallPos[static_cast<size_t>(j)];
    if (j == t || !OnTable(pj)) continue;
    if (pool.GameType == 2 && !(groupMask & (1u << j))) continue;
    const FixVec2 tToJ = UnitOf(Sub(pj, pt));
    for (int k = 0; k < 6; ++k) {
      if (blockedPockets[static_cast<size_t>(j)] & (1u << k)) continue;
      if (Dot64(tToJ, Sub(pool.table.pocketAim[static_cast<size_t>(k)], pj)) < 0) continue;
      if (AiGhostWindow(t, j, ballRecord[static_cast<size_t>(j)][static_cast<size_t>(k)]) || AiPathBlocked(t, j))
        continue;
      currentPocket = k;
      // work is copied because the tests in AddKickCandidates overwrite work while still reading
      // w.
      const AiWindow w = work;
      AddKickCandidates(t, w, j);
    }
  }
}

// Like AddKickCandidates, but the test is only a contact on t, and pocket 255 marks that no pocket
// is aimed at.
void AiOpponent::AddKickHitCandidates(int t) {
  const FixVec2 cue = AiBallPos[0];
  for (int cu = cushionOnly ? 3 : 0; cu < 4; ++cu) {
    AiBallPos[0] = Mirror(cue, cu);
    const bool open = AiHitWindow(0, t) == 0 && AiPathBlocked(0, t, cu) == 0;
    AiBallPos[0] = cue;
    if (!open) continue;
    UnmirrorWindow(work, cu);
    target = t;
    AiCandidate c;
    Fill(c, 8);
    c.pocket = 255;
    c.cushion = static_cast<uint8_t>(cu);
    c.travel = MiddleUnit(work);
    AddCandidate(c);
  }
}

// ---- generation by game ----

int AiOpponent::GenerateCandidates() {
  candidateCount = 0;
  cushionOnly = false;
  const uint8_t flags = pool.rules.TurnFlags;
  // Bit 2 of TurnFlags is passed on as in-hand and bit 4 as behind. Each is nonzero when set, not
  // 1.
  const int inHand = flags & 2, behind = flags & 4;
  switch (pool.GameType) {
    case 1:
      GenerateStraight(inHand, behind);
      break;
    case 2:
      GenerateEightBall(inHand, behind);
      break;
    // Any GameType other than 1 or 2 uses the lowest-ball generator.
    default:
      GenerateLowBall(inHand);
      break;
  }
  return candidateCount;
}

void AiOpponent::GenerateStraight(int /*inHand*/, int behind) {
  AiClassifyBalls();
  // With five or fewer balls, every ball is tried without zone passes.
  if (ballCount <= 5) {
    GenerateAllBalls(behind);
    return;
  }
  // When behind, balls with class bit 2 are excluded. With fewer than 8 balls and exactly one in
  // the rack area, that ball (bit 32) is excluded too.
  const int32_t exclude = (behind ? 2 : 0) + (ballCount < 8 && rackCount == 1 ? 32 : 0);
  const int32_t zones[4] = {1, 2, 4, 8};
  // Passes over the length zones, far end first: each takes the best ball
  // of the first zone that has one and adds its shots.
  auto passes = [&](int limit, bool nearCushion, auto add) {
    // A single ball can add many entries, so a pass may end above its limit. It also ends when no
    // ball qualifies in any zone.
    while (candidateCount < limit) {
      int t = 0;
      for (int32_t z : zones) {
        // nearCushion requires class bit 16, and otherwise bit 16 is excluded.
        t = nearCushion ? AiPickTargetByClass(z | 16, exclude) : AiPickTargetByClass(z, exclude | 16);
        if (t) break;
      }
      if (!t) break;
      // Marking the ball -1 removes it from later picks and from the fallback loops below, which
      // skip -1.
      ballClass[static_cast<size_t>(t)] = -1;
      add(t);
    }
  };
  passes(8, true, [&](int t) {
    AddPotCandidates(t);
    if (!behind) AddComboCandidates(t);
  });
  passes(12, false, [&](int t) {
    AddPotCandidates(t);
    if (!behind) AddComboCandidates(t);
  });
  // Kick shots are tried only when fewer than 6 entries exist.
  if (candidateCount < 6) {
    passes(10, true, [&](int t) {
      if (behind) return;
      AddKickPots(t);
      AddKickCombos(t);
    });
    passes(12, false, [&](int t) {
      AddPotCandidates(t);
      if (behind) return;
      AddKickPots(t);
      AddKickCombos(t);
    });
  }
  // This covers remaining balls in zone 2 with cushion-3 kicks only.
  if (candidateCount < 6 || behind) {
    cushionOnly = true;
    for (int b = 1; b < kBallCount; ++b) {
      const int32_t c = ballClass[static_cast<size_t>(b)];
      if (c == -1 || !(c & 2)) continue;
      AddKickPots(b);
      AddKickCombos(b);
    }
    cushionOnly = false;
  }
  // As a last resort, every remaining ball gets every pot kind. When behind, balls in zone 2 get
  // cushion-3 kicks only.
  if (candidateCount == 0) {
    for (int b = 1; b < kBallCount; ++b) {
      const int32_t c = ballClass[static_cast<size_t>(b)];
      if (c == -1) continue;
      if (!behind || !(c & 2)) {
        AddPotCandidates(b);
        AddComboCandidates(b);
        AddKickPots(b);
        AddKickCombos(b);
      } else {
        cushionOnly = true;
        AddKickPots(b);
        AddKickCombos(b);
        cushionOnly = false;
      }
    }
  }
  if (!behind || candidateCount < 6) {
    // A safety at the nearest ball, then a plain hit.
    const FixVec2 cue = AiBallPos[0];
    int nearest = 0;
    int64_t best = 0;
    for (int b = 1; b < kBallCount; ++b) {
      const FixVec2 p = AiBallPos[static_cast<size_t>(b)];
      if (!OnTable(p)) continue;
      // A ball already marked -1 has every bit set, so when behind it is skipped here as well.
      if (behind && (ballClass[static_cast<size_t>(b)] & 2)) continue;
      // Distance is |dx| + |dz| in table units. For example, a ball 3 across and 4 along has
      // distance 7.
      const int64_t d = std::abs(int64_t{p.x} - cue.x) + std::abs(int64_t{p.z} - cue.z);
      if (!nearest || d < best) {
        nearest = b;
        best = d;
      }
    }
    if (nearest) {
      // Kind 2 is added before kind 0 for the same ball.
      AddHitCandidate(nearest, 2);
      AddHitCandidate(nearest, 0);
    }
  }
  // Still nothing: cushion-only contact shots at the zone-2 balls.
  if (candidateCount == 0) {
    cushionOnly = true;
    for (int b = 1; b < kBallCount; ++b) {
      const int32_t c = ballClass[static_cast<size_t>(b)];
      if (c != -1 && (c & 2)) AddKickHitCandidates(b);
    }
    cushionOnly = false;
  }
}

void AiOpponent::GenerateAllBalls(int behind) {
  for (int b = 1; b < kBallCount; ++b) {
    const int32_t c = ballClass[static_cast<size_t>(b)];
    if (c == -1) continue;
    if (behind && (c & 2)) {
      cushionOnly = true;
      AddKickPots(b);
      AddKickCombos(b);
      cushionOnly = false;
      continue;
    }
    AddPotCandidates(b);
    AddComboCandidates(b);
    AddHitCandidate(b, 2);
    // Kick shots are added only at skill 5 or above.
    if (pool.skill >= 5) {
      AddKickPots(b);
      AddKickCombos(b);
    }
  }
}

void AiOpponent::GenerateEightBall(int inHand, int behind) {
  groupMask = AiChooseGroupMask();
  // headLine is z = -hz/2. When behind, balls at or below it need a cushion.
  const int32_t headLine = -(pool.table.hz >> 1);
  const bool strong = pool.skill >= 9;
  bool any = false;
  for (int b = 1; b < kBallCount; ++b) {
    const FixVec2 p = AiBallPos[static_cast<size_t>(b)];
    if (!(groupMask & (1u << b)) || !OnTable(p)) continue;
    any = true;
    // Such balls get cushion-3 kicks only, and only when the ball is not in hand.
    if (behind && p.z <= headLine) {
      if (candidateCount < 6 && !inHand) {
        cushionOnly = true;
        AddKickPots(b);
        if (candidateCount < 6) AddKickCombos(b);
        cushionOnly = false;
      }
      continue;
    }
    AddPotCandidates(b);
    if (!inHand) {
      // Contact shots are added only under 4 entries, and combinations only under 8.
      if (candidateCount < 4) AddHitCandidate(b, 2);
      if (candidateCount < 8) AddComboCandidates(b);
    }
    if (strong) {
      AddKickPots(b);
      AddKickCombos(b);
    }
  }
  // With the ball in hand and fewer than 4 entries, every group ball gets contact and combination
  // shots.
  if (any && inHand && candidateCount < 4) {
    for (int b = 1; b < kBallCount; ++b) {
      const FixVec2 p = AiBallPos[static_cast<size_t>(b)];
      if (!(groupMask & (1u << b)) || !OnTable(p)) continue;
      if (behind && p.z <= headLine) {
        cushionOnly = true;
        AddKickPots(b);
        AddKickCombos(b);
        cushionOnly = false;
        continue;
      }
      AddHitCandidate(b, 2);
      AddComboCandidates(b);
      if (strong) {
        AddKickPots(b);
        AddKickCombos(b);
      }
    }
  }
  // When none of the group is on the table, the 8 ball is the target.
  if (!any && OnTable(AiBallPos[8])) {
    const bool eightBehind = behind && AiBallPos[8].z <= headLine;
    if (eightBehind) {
      cushionOnly = true;
      AddKickPots(8);
      AddKickCombos(8);
      cushionOnly = false;
    } else {
      AddPotCandidates(8);
      AddComboCandidates(8);
      AddHitCandidate(8, 2);
      if (strong) {
        AddKickPots(8);
        AddKickCombos(8);
      }
    }
  }
  // The final fallback is a contact shot at the first group ball on the table, or else at the 8.
  if (candidateCount == 0) {
    int t = 0;
    for (int b = 1; b < kBallCount && !t; ++b) {
      if ((groupMask & (1u << b)) && OnTable(AiBallPos[static_cast<size_t>(b)])) t = b;
    }
    if (!t && OnTable(AiBallPos[8])) t = 8;
    if (t) AddHitCandidate(t, 2);
  }
}

void AiOpponent::GenerateLowBall(int inHand) {
  int lowest = 0;
  // The lowest-numbered ball on the table is the only legal first contact.
  for (int b = 1; b < kBallCount && !lowest; ++b) {
    if (OnTable(AiBallPos[static_cast<size_t>(b)])) lowest = b;
  }
  if (!lowest) return;
  // A nonzero result means no open direct contact onto that ball.
  if (AiHitWindow(0, lowest)) {
    // Hidden: a plain hit as the fallback, then the ways round.
    AddHitCandidate(lowest, 0);
  } else {
    AddHitCandidate(lowest, 1);
    AddPotCandidates(lowest);
    AddComboCandidates(lowest);
    // With the ball in hand and at least 3 entries, cushion shots are skipped.
    if (inHand && candidateCount >= 3) return;
  }
  AddKickHitCandidates(lowest);
  // Kick pots and combinations are added only at skill 9 or above.
  if (pool.skill >= 9) {
    AddKickPots(lowest);
    AddKickCombos(lowest);
  }
}

}  // namespace ks
