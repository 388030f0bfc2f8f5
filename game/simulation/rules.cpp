// The rules of the six game types: each shot that has come to rest is judged
// into an outcome, the turn flags and the scores.
#include <algorithm>
#include <bit>

#include "simulation/pool.h"

namespace ks {
namespace {

// The three group masks share no bits, and their union is kObjectBalls (0x7F00 | 0x0080 | 0x007F =
// 0x7FFF); JudgeEightBall gives kSolids to the player whose number plus one is stored in
// SolidsOwner and kStripes to the other.
constexpr uint16_t kSolids = 0x7F00;
constexpr uint16_t kStripes = 0x007F;
constexpr uint16_t kEight = 0x0080;
constexpr uint16_t kObjectBalls = 0x7FFF;
// kBreak is tested on ShotFlags; the other three are bits of TurnFlags, which EvaluateShot clears
// before each judgement.
constexpr uint8_t kBreak = 1, kInHand = 2, kBehindHead = 4, kMatchOver = 8;
constexpr uint8_t kOutcomeGame = 1, kOutcomeScratch = 2, kOutcomeFoul = 3, kOutcomeMiscall = 4, kOutcomeQuit = 6;
// These details go into OutcomeDetail, and in 8-Ball also into the Foul field.
constexpr uint8_t kWrongFirst = 7, kNoRail = 8, kBreakRails = 9, kWrongGroup = 10, kNotEight = 11, kNoHit = 12;
constexpr int kEventResign = 23, kEventQuit = 13, kEventMiscall = 18;

// The sum is formed in int and clamped, so counters saturate instead of wrapping: Add16(32767, 1)
// stays 32767.
int16_t Add16(int16_t a, int b) { return static_cast<int16_t>(std::clamp(a + b, -32768, 32767)); }

}  // namespace

// OpponentKind must be nonzero for EvaluateShot to run any rule set, and game type 3 is judged by
// JudgeMoneyBall.
void Pool::ResetGame() {
  rules = RuleBlock{};
  rules.PointsGoal = 150;
  rules.MatchGoal = 5;
  GameType = 3;
  OpponentKind = 1;
}

// The snapshot is what StraightMiscallStep rolls back to, so it must be taken before the shot is
// scored; its order is scores, then games won, then fouls in a row, each for players 0 and 1.
void Pool::BeginTurn() {
  rules.turnStartPlayer = rules.CurrentPlayer;
  rules.turnStartScores = {rules.Score[0],    rules.Score[1],      rules.GamesWon[0],
                           rules.GamesWon[1], rules.FoulsInRow[0], rules.FoulsInRow[1]};
}

void Pool::UpdatePocketedMask() {
  uint16_t pocketed = 0;
  uint32_t onTable = 0;
  uint32_t count = 0;
  for (int b = 0; b < kBallCount; ++b) {
    // The cue ball (index 0) counts as down only through the Scratch flag; an object ball counts
    // once it has a pocket number of 0 or more.
    const bool down = b == 0 ? rules.Scratch != 0 : rules.PocketOf[static_cast<size_t>(b)] >= 0;
    if (down) {
      pocketed = static_cast<uint16_t>(pocketed | RuleMaskOf(b));
      ++count;
    }
    // OnTableMask comes from the ball states, not from the pocket numbers, and PocketedCount
    // includes the cue ball on a scratch.
    if (ballStates[static_cast<size_t>(b)].state != kBallOff) onTable |= RuleMaskOf(b);
  }
  rules.PocketedThisShot = pocketed;
  rules.OnTableMask = onTable;
  rules.PocketedCount = count;
}

// Entry 0 of RailAfterContact is also read on its own by the straight-pool break test.
void Pool::CountRailBalls() {
  rules.RailCount = static_cast<uint8_t>(
      std::count_if(rules.RailAfterContact.begin(), rules.RailAfterContact.end(), [](uint8_t r) { return r != 0; }));
}

void Pool::SpotPocketedBalls() {
  uint16_t mask = rules.PocketedThisShot & kObjectBalls;
  // In game types 3, 5 and 6 only pocketed balls that are also in MoneyBallMask come back; in the
  // other types every pocketed object ball does, and the loop from 1 never spots the cue ball.
  if (GameType == 3 || GameType == 5 || GameType == 6) mask &= static_cast<uint16_t>(MoneyBallMask);
  uint8_t list[kBallCount];
  int n = 0;
  for (int b = 1; b < kBallCount; ++b) {
    if (mask & RuleMaskOf(b)) list[n++] = static_cast<uint8_t>(b);
  }
  SpotBalls(list, n);
}

bool Pool::IsGroupCleared() const {
  // SolidsOwner holds a player index plus one, with 0 meaning the groups are not yet assigned, so
  // an open table never counts as cleared.
  if (rules.SolidsOwner == 0) return false;
  const bool solids = rules.SolidsOwner == rules.CurrentPlayer + 1;
  return (rules.OnTableMask & (solids ? kSolids : kStripes)) == 0;
}

namespace {

// The shared steps of the rule sets, on the Pool's rule block.
struct Judge {
  Pool& p;
  RuleBlock& r;
  int shooter;
  int other;
  bool brk;
  bool scratch;
  uint16_t pocketed;  // object balls pocketed in this shot

  explicit Judge(Pool& pool)
      : p(pool),
        r(pool.rules),
        shooter(pool.rules.CurrentPlayer & 1),
        other(1 - (pool.rules.CurrentPlayer & 1)),
        brk((pool.rules.ShotFlags & kBreak) != 0),
        scratch(pool.rules.Scratch != 0),
        pocketed(0) {
    // Both refreshes must come before pocketed is read on the next line, which takes the mask they
    // fill and drops the cue ball's bit.
    p.UpdatePocketedMask();
    p.CountRailBalls();
    pocketed = r.PocketedThisShot & kObjectBalls;
  }
  void PassTurn() { r.CurrentPlayer = static_cast<uint8_t>(other); }
  void Foul(uint8_t detail) {
    r.Outcome = kOutcomeFoul;
    r.OutcomeDetail = detail;
  }
  void MatchResetOnBreak() {
    // Game counts restart only on a break after a finished match; with a goal below 2 they are
    // kept.
    if (brk && r.MatchGoal >= 2 && (r.GamesWon[0] >= r.MatchGoal || r.GamesWon[1] >= r.MatchGoal)) r.GamesWon = {0, 0};
  }
  // A game won by `winner`: the game count and then a re-rack or the match end.
  void GameEnd(int winner, uint8_t detail, int16_t layout, int nextPlayer) {
    r.Outcome = kOutcomeGame;
    r.OutcomeDetail = detail;
    r.GamesWon[static_cast<size_t>(winner)] = Add16(r.GamesWon[static_cast<size_t>(winner)], 1);
    // The group assignment is cleared for the next rack even when the match ends.
    r.SolidsOwner = 0;
    // A match win places no balls; it hands the table to player 0 and replaces every turn flag
    // with kMatchOver.
    if (r.GamesWon[static_cast<size_t>(winner)] >= r.MatchGoal) {
      r.FoulsInRow = {0, 0};
      r.CurrentPlayer = 0;
      r.TurnFlags = kMatchOver;
      return;
    }
    p.PlaceBalls(layout);
    r.CurrentPlayer = static_cast<uint8_t>(nextPlayer);
  }
  // The shot against its call. A human's shot passes while calling is off;
  // the computer always shoots a called shot (its plan), which is read like
  // any other call.
  bool CalledShotPasses() const {
    const bool computer = p.OpponentKind == 2 && shooter == 1;
    if (!computer && !p.callingOn) return true;
    const CalledShot& c = p.called;
    int ball = 0;
    // Kinds 3 and 4 name the ball in ball, kinds 5 and 6 in second, and kind 7 in second unless
    // that is 0; any other kind fails. For example, kind 5 with second 9 and pocket 2 passes only
    // when ball 9 went into pocket 2.
    if (c.kind == 3 || c.kind == 4)
      ball = c.ball;
    else if (c.kind == 5 || c.kind == 6)
      ball = c.second;
    else if (c.kind == 7)
      ball = c.second != 0 ? c.second : c.ball;
    else
      return false;
    if (ball < 1 || ball >= kBallCount) return false;
    return r.PocketOf[static_cast<size_t>(ball)] == static_cast<int8_t>(c.pocket);
  }
};

// The penalty is taken first and then the foul counted. With score 10, two fouls and penalty 1,
// the score becomes 9, the count reaches 3 and the extra 15 leaves -6. The count is held at 3, so
// each further foul in the row costs another 15.
void StraightFoulCount(Judge& j, int penalty) {
  RuleBlock& r = j.r;
  int16_t& fouls = r.FoulsInRow[static_cast<size_t>(j.shooter)];
  int16_t& score = r.Score[static_cast<size_t>(j.shooter)];
  score = Add16(score, -penalty);
  fouls = Add16(fouls, 1);
  if (fouls >= 3) {
    fouls = 3;
    score = Add16(score, -15);
  }
  if (score < -99) score = -99;
  if (j.scratch) r.TurnFlags |= kBehindHead;
  j.PassTurn();
}

// The snapshot from BeginTurn is restored first, so any points of the shot are undone; the turn
// then passes from the turn-start player, not from whoever holds it now.
void StraightMiscallStep(Pool& p) {
  RuleBlock& r = p.rules;
  r.CurrentPlayer = r.turnStartPlayer;
  r.Score = {r.turnStartScores[0], r.turnStartScores[1]};
  r.GamesWon = {r.turnStartScores[2], r.turnStartScores[3]};
  r.FoulsInRow = {r.turnStartScores[4], r.turnStartScores[5]};
  p.SpotPocketedBalls();
  p.redraw = 1;
  r.CurrentPlayer = static_cast<uint8_t>(1 - (r.CurrentPlayer & 1));
  r.Outcome = kOutcomeMiscall;
  r.OutcomeDetail = 0;
}

void JudgeStraight(Judge& j) {
  RuleBlock& r = j.r;
  // Straight pool scores one point for each object ball pocketed in the shot.
  const int n = std::popcount(static_cast<unsigned>(j.pocketed));
  if (j.scratch) {
    j.p.SpotPocketedBalls();
    StraightFoulCount(j, j.brk ? 2 : 1);
    return;
  }
  if (n == 0) {
    if (r.FirstHit == 0) {
      j.Foul(kNoHit);
      StraightFoulCount(j, j.brk ? 2 : 1);
    } else if (j.brk && (r.RailCount < 3 || r.RailAfterContact[0] == 0)) {
      j.Foul(kBreakRails);
      StraightFoulCount(j, 2);
    } else if (!j.brk && r.RailCount == 0) {
      j.Foul(kNoRail);
      StraightFoulCount(j, 1);
    } else {
      r.FoulsInRow[static_cast<size_t>(j.shooter)] = 0;
      j.PassTurn();
    }
    return;
  }
  r.FoulsInRow[static_cast<size_t>(j.shooter)] = 0;
  int16_t& score = r.Score[static_cast<size_t>(j.shooter)];
  // After a legal pocket the turn is not passed, so the shooter plays on.
  score = Add16(score, n);
  const bool calledOk = j.CalledShotPasses();
  // Reaching the points goal ends the match at once, without GameEnd or a re-rack, provided the
  // shot met its call.
  if (score >= r.PointsGoal) {
    if (!calledOk) {
      StraightMiscallStep(j.p);
      return;
    }
    r.GamesWon[static_cast<size_t>(j.shooter)] = Add16(r.GamesWon[static_cast<size_t>(j.shooter)], 1);
    r.Outcome = kOutcomeGame;
    r.OutcomeDetail = static_cast<uint8_t>(j.shooter + 1);
    r.TurnFlags = kMatchOver;
    return;
  }
  if (!calledOk) {
    StraightMiscallStep(j.p);
    return;
  }
  // A re-rack comes only when no object ball, or exactly one, is left; with one, k is found as the
  // index of that last ball.
  const int left = std::popcount(static_cast<unsigned>(r.OnTableMask & kObjectBalls));
  if (left == 0) {
    j.p.RerackStraightFull();
  } else if (left == 1) {
    int k = 1;
    while (k < kBallCount && !(r.OnTableMask & RuleMaskOf(k))) ++k;
    j.p.RerackStraightAround(k);
  }
}

void JudgeEightBall(Judge& j) {
  RuleBlock& r = j.r;
  j.MatchResetOnBreak();
  // group is the shooter's group, or 0 while the table is open.
  const uint16_t group = r.SolidsOwner == 0 ? 0 : (r.SolidsOwner == j.shooter + 1 ? kSolids : kStripes);
  // The group counts as cleared when none of it was on the table as the shot began.
  const bool clearedBefore = group != 0 && ((r.OnTableMask | j.pocketed) & group) == 0;
  uint8_t detail = 0;
  bool foul = j.scratch;
  // Only the first matching test sets the detail, so a missed hit wins over every other cause.
  if (r.FirstHit == 0) {
    detail = kNoHit;
  } else if (clearedBefore && r.FirstHit != 8) {
    detail = kNotEight;
  } else if (group != 0 && !clearedBefore && !(group & RuleMaskOf(r.FirstHit))) {
    detail = kWrongGroup;
  } else if (r.RailCount == 0) {
    detail = kNoRail;
  }
  if (detail != 0) foul = true;
  // A plain scratch has no detail and is stored as 1.
  r.Foul = foul ? (detail != 0 ? detail : 1) : 0;

  int loser = -1, winner = -1;
  if (j.pocketed & kEight) {
    // A legal break that pockets the 8 wins; a fouled one ends nothing, and the 8 is spotted with
    // the other balls below.
    if (j.brk) {
      if (!foul) winner = j.shooter;
    } else {
      // Against the computer neither side calls the 8: player 1 is spared the
      // call and the computer's call is its own plan.
      const bool eightCalled = j.p.OpponentKind == 2 || r.PocketOf[8] == static_cast<int8_t>(j.p.calledPocket8);
      // Outside the break, pocketing the 8 wins only without a foul, with the group cleared, with
      // the call met and with the 8 in its called pocket; anything else loses.
      if (!foul && clearedBefore && j.CalledShotPasses() && eightCalled)
        winner = j.shooter;
      else
        loser = j.shooter;
    }
  } else if (j.scratch && clearedBefore) {
    // A scratch once the group is cleared loses even when the 8 stays on the table.
    loser = j.shooter;
  }
  if (winner >= 0 || loser >= 0) {
    const int w = winner >= 0 ? winner : 1 - loser;
    // A win is stored as detail 1 or 2 and a loss as 3 or 4 for the loser; Miscall relies on this
    // when it turns a win into a loss by adding 2. The player who did not break last breaks the
    // next rack.
    const uint8_t d = static_cast<uint8_t>(winner >= 0 ? winner + 1 : loser + 3);
    j.GameEnd(w, d, 2, 1 - r.BreakPlayer);
    return;
  }
  if (foul) {
    uint16_t spot = j.pocketed;
    // Once groups are assigned, only the shooter's group and the 8 come back.
    if (group != 0) spot &= static_cast<uint16_t>(group | kEight);
    const uint16_t saved = r.PocketedThisShot;
    // SpotPocketedBalls reads PocketedThisShot, so the narrowed mask is swapped in for the call
    // and the full one restored afterwards.
    r.PocketedThisShot = spot;
    j.p.SpotPocketedBalls();
    r.PocketedThisShot = saved;
    j.PassTurn();
    // On a scratch the outcome and ball in hand already set by EvaluateShot are kept.
    if (!j.scratch) {
      j.Foul(detail);
      r.TurnFlags = kInHand;
    }
    if (j.brk) r.TurnFlags |= kBehindHead;
    return;
  }
  if (j.pocketed == 0) {
    j.PassTurn();
    return;
  }
  if (group == 0) {
    const bool solids = (j.pocketed & kSolids) != 0, stripes = (j.pocketed & kStripes) != 0;
    // On an open table, pocketing only solids gives the shooter solids, and only stripes gives the
    // opponent solids; a mixed shot leaves the table open, and the shooter keeps the turn in every
    // case.
    if (solids && !stripes)
      r.SolidsOwner = static_cast<uint8_t>(j.shooter + 1);
    else if (stripes && !solids)
      r.SolidsOwner = static_cast<uint8_t>(j.other + 1);
    return;
  }
  // With groups set, the shooter keeps the turn only by pocketing a ball of their own group.
  if (!(j.pocketed & group)) j.PassTurn();
}

// A foul of 9-, 6-, 10-Ball and Rotation: the third in a row loses the game.
void MoneyFoul(Judge& j, int16_t layout) {
  RuleBlock& r = j.r;
  int16_t& fouls = r.FoulsInRow[static_cast<size_t>(j.shooter)];
  fouls = Add16(fouls, 1);
  // Under three fouls the balls are spotted and the turn passes; the third resets the count and
  // gives the game to the opponent, who then also breaks.
  if (fouls < 3) {
    j.p.SpotPocketedBalls();
    j.PassTurn();
    return;
  }
  fouls = 0;
  j.GameEnd(j.other, static_cast<uint8_t>(j.shooter + 3), layout, j.other);
}

// Step 3 shared by 9-Ball and Rotation: nothing pocketed. True when a foul.
bool NothingPocketed(Judge& j) {
  RuleBlock& r = j.r;
  uint8_t detail = 0;
  if (r.FirstHit == 0)
    detail = kNoHit;
  else if (r.FirstHit != r.LowestBall)
    detail = kWrongFirst;
  else if (r.RailCount == 0)
    detail = kNoRail;
  // A legal miss clears the shooter's foul count; a foul sets ball in hand but leaves the turn for
  // MoneyFoul to pass.
  if (detail == 0) {
    r.FoulsInRow[static_cast<size_t>(j.shooter)] = 0;
    j.PassTurn();
    return false;
  }
  j.Foul(detail);
  r.TurnFlags = kInHand;
  return true;
}

void JudgeMoneyBall(Judge& j) {
  RuleBlock& r = j.r;
  if (j.brk) r.FoulsInRow = {0, 0};
  j.MatchResetOnBreak();
  // The game type doubles as the layout, so a re-rack matches the game being played.
  const int16_t layout = j.p.GameType;
  if (!j.scratch && j.pocketed != 0) {
    if (r.FirstHit == r.LowestBall && r.FirstHit != 0) {
      r.FoulsInRow[static_cast<size_t>(j.shooter)] = 0;
      // A legal pocket keeps the turn, and any money ball among the pocketed balls wins; the
      // winner breaks the next rack.
      if (j.pocketed & static_cast<uint16_t>(j.p.MoneyBallMask)) {
        j.GameEnd(j.shooter, static_cast<uint8_t>(j.shooter + 1), layout, j.shooter);
      }
      return;
    }
    j.Foul(kWrongFirst);
    r.TurnFlags = kInHand;
    MoneyFoul(j, layout);
    return;
  }
  if (!j.scratch) {
    if (NothingPocketed(j)) MoneyFoul(j, layout);
    return;
  }
  // A scratch goes straight to the foul count, with the outcome and ball in hand set by
  // EvaluateShot.
  MoneyFoul(j, layout);
}

void JudgeRotation(Judge& j) {
  RuleBlock& r = j.r;
  if (j.brk) {
    r.Score = {0, 0};
    r.FoulsInRow = {0, 0};
  }
  j.MatchResetOnBreak();
  bool foul = j.scratch;
  if (!j.scratch && j.pocketed != 0) {
    if (r.FirstHit == r.LowestBall && r.FirstHit != 0) {
      // Points are the sum of the numbers on the pocketed balls: pocketing 3 and 5 scores 8.
      int sum = 0;
      for (int b = 1; b < kBallCount; ++b) {
        if (j.pocketed & RuleMaskOf(b)) sum += b;
      }
      int16_t& score = r.Score[static_cast<size_t>(j.shooter)];
      score = Add16(score, sum);
      r.FoulsInRow[static_cast<size_t>(j.shooter)] = 0;
      // The game ends once the score reaches 61 or no object ball is left on the table.
      if ((r.OnTableMask & kObjectBalls) != 0 && score < 61) return;
      j.GameEnd(j.shooter, static_cast<uint8_t>(j.shooter + 1), 4, j.shooter);
      return;
    }
    j.Foul(kWrongFirst);
    r.TurnFlags = kInHand;
    foul = true;
  } else if (!j.scratch) {
    foul = NothingPocketed(j);
  }
  if (!foul) return;
  // Every ball pocketed on a foul comes back.
  j.p.SpotPocketedBalls();
  // The mask is cleared so that the spotting inside MoneyFoul finds nothing left to spot.
  r.PocketedThisShot = 0;
  MoneyFoul(j, 4);
}

}  // namespace

void Pool::EvaluateShot() {
  rules.Outcome = 0;
  rules.OutcomeDetail = 0;
  rules.TurnFlags = 0;
  rules.Foul = 0;
  // The scratch outcome is set first so that a rule set can replace it; with OpponentKind 0
  // nothing more is judged.
  if (rules.Scratch) {
    rules.Outcome = kOutcomeScratch;
    if (OpponentKind != 0) rules.TurnFlags = kInHand;
  }
  if (OpponentKind == 0) return;
  Judge j(*this);
  // An unknown game type judges nothing but still asks for a redraw.
  switch (GameType) {
    case 1:
      JudgeStraight(j);
      break;
    case 2:
      JudgeEightBall(j);
      break;
    case 3:
    case 5:
    case 6:
      JudgeMoneyBall(j);
      break;
    case 4:
      JudgeRotation(j);
      break;
    default:
      break;
  }
  redraw = 1;
}

int Pool::Resign() {
  // A resignation is refused without an opponent or while shotState is nonzero.
  if (OpponentKind == 0 || shotState != 0) return 0;
  const int shooter = rules.CurrentPlayer & 1;
  rules.FoulsInRow = {0, 0};
  rules.Score = {0, 0};
  rules.Outcome = kOutcomeGame;
  // Detail 5 or 6 names the resigning player, and the opponent is given the game.
  rules.OutcomeDetail = static_cast<uint8_t>(5 + shooter);
  rules.GamesWon[static_cast<size_t>(1 - shooter)] = Add16(rules.GamesWon[static_cast<size_t>(1 - shooter)], 1);
  redraw = 1;
  OnGameEvent(kEventResign);
  // In 8-Ball the next player is the one who did not break; otherwise it is the opponent of
  // whoever resigned.
  const int from = GameType == 2 ? (rules.BreakPlayer & 1) : shooter;
  rules.CurrentPlayer = static_cast<uint8_t>(1 - from);
  return 1;
}

void Pool::EndMatchAtGoal() {
  // The match ends only when a game count equals the goal exactly; the flag is added to the
  // others.
  if (rules.GamesWon[0] != rules.MatchGoal && rules.GamesWon[1] != rules.MatchGoal) return;
  rules.TurnFlags = static_cast<uint8_t>(rules.TurnFlags | kMatchOver);
  redraw = 1;
  OnGameEvent(13);
}

int Pool::QuitMatch() {
  // Against the computer player 0 becomes current first, so the computer side is given the match.
  if (OpponentKind == 2) rules.CurrentPlayer = 0;
  rules.Score = {0, 0};
  rules.GamesWon = {0, 0};
  rules.FoulsInRow = {0, 0};
  rules.GamesWon[static_cast<size_t>(1 - (rules.CurrentPlayer & 1))] = rules.MatchGoal;
  rules.Outcome = kOutcomeQuit;
  rules.TurnFlags = kMatchOver;
  redraw = 1;
  OnGameEvent(kEventQuit);
  return 1;
}

void Pool::Miscall() {
  // Only shots judged with outcome 0 or 1 can be called a miscall.
  if (rules.Outcome >= 2) return;
  if (GameType == 1) {
    // In straight pool a miscall applies only when a score rose during the turn.
    if (rules.Score[0] > rules.turnStartScores[0] || rules.Score[1] > rules.turnStartScores[1]) {
      StraightMiscallStep(*this);
      OnGameEvent(kEventMiscall);
    }
  } else if (GameType == 2) {
    if (rules.Outcome != kOutcomeGame || (rules.OutcomeDetail != 1 && rules.OutcomeDetail != 2)) return;
    const size_t w = rules.OutcomeDetail - 1u;
    rules.GamesWon[w] = Add16(rules.GamesWon[w], -1);
    rules.GamesWon[1 - w] = Add16(rules.GamesWon[1 - w], 1);
    // The game moves to the other player, and against the computer a match decided this way hands
    // the table to player 0.
    if (OpponentKind == 2 && rules.GamesWon[1 - w] >= rules.MatchGoal) rules.CurrentPlayer = 0;
    rules.OutcomeDetail = static_cast<uint8_t>(rules.OutcomeDetail + 2);
    OnGameEvent(kEventMiscall);
  }
}

}  // namespace ks
