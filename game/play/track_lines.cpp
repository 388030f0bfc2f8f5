/*
 * Simulates the aimed shot on a private Pool that reads time from its own clock_, advancing it a
 * few events per idle tick and turning each ball's motion between events into a list of table
 * points. DrawTrackLines then projects those points and plots them into the 16-bit back buffer.
 * OnIdle calls Restart whenever the cue ball, direction, tip or elevation differ from the recorded
 * aim; Restart recopies the table and clears the tracks. RecordStep compares consecutive slots of
 * the preview's step ring. Take stores where a ball's segment starts in motion_, and AddPoint or
 * AddCurve extends tracks_ from that start.
 */
#include "play/track_lines.h"

#include <algorithm>
#include <cstdlib>

#include "display/display_s16.h"
#include "play/table_scene.h"

namespace ks::play {

TrackLinesMode::TrackLinesMode() = default;
TrackLinesMode::~TrackLinesMode() = default;

bool TrackLinesMode::AimChanged() const {
  // Before the first Restart, started_ is false, so the first idle tick always starts a preview.
  return !started_ || !(pool->ballStates[0].position == cueBall_) || !(pool->cueDirection == direction_) ||
         pool->cueTip != tip_ || pool->cueElevation != elevation_;
}

void TrackLinesMode::Restart() {
  if (pool == nullptr) return;
  if (!preview_) preview_ = std::make_unique<Pool>();
  *preview_ = *pool;
  preview_->host = &clock_;
  preview_->observer = nullptr;
  preview_->sound = nullptr;
  preview_->silent = 1;
  clock_.now = 0;
  cueBall_ = pool->ballStates[0].position;
  direction_ = pool->cueDirection;
  tip_ = pool->cueTip;
  elevation_ = pool->cueElevation;
  started_ = true;
  for (auto& t : tracks_) t.clear();
  ++version_;
  time_ = 0;
  steps_ = 0;
  // If the cue ball is off the table there is nothing to strike: the tracks stay empty and the
  // preview counts as finished.
  running_ = pool->ballStates[0].state != kBallOff;
  if (!running_) return;
  preview_->SetShotTimeScale(0);
  preview_->ResetShot();
  // Power is clamped to 0x10000..0x2800000; the default 0x1000000 passes unchanged.
  preview_->StrikePreview(std::clamp<std::int32_t>(previewPower, 0x10000, 0x2800000));
  // Ring positions advance in units of 16 per slot, so >> 4 gives the slot. The struck state seeds
  // every ball's segment start and first point.
  const StepRecord& now = preview_->ring[preview_->ringCurrent >> 4];
  for (int b = 0; b < kBallCount; ++b) {
    const BallEntry& e = now.ball[static_cast<std::size_t>(b)];
    Take(b, e);
    if (e.state != kBallOff) AddPoint(b, e.position.x, e.position.z);
  }
  preview_->PredictEvents();
  // No predicted events means nothing moves, and each track keeps its single starting point.
  running_ = preview_->eventCount != 0;
}

void TrackLinesMode::Take(int b, const BallEntry& e) {
  Motion& m = motion_[static_cast<std::size_t>(b)];
  m.time = time_;
  m.x = e.position.x;
  m.z = e.position.z;
  m.speed = e.speed;
  m.dx = e.direction.x;
  m.dz = e.direction.z;
  m.spin = e.spin;
  m.spinAxis = e.spinAxis;
}

void TrackLinesMode::AddPoint(int b, Fix16 x, Fix16 z) {
  auto& t = tracks_[static_cast<std::size_t>(b)];
  // Room grows 128 points at a time.
  if (t.size() == t.capacity()) t.reserve(t.size() + 128);
  t.push_back(FixVec3{x, 0, z});
  ++version_;
}

// units is the Manhattan length plus span / 32. Below 0x10000 it gives 1, the endpoint only.
// Otherwise it gives the whole units, capped at 4096. Example: length 0x30000 and span 0x40000
// give units 0x32000, so n is 3 and there are two intermediate points.
int CurveSegments(std::int64_t length, std::uint32_t span) {
  const std::int64_t units = length + (span >> 5);
  return units < 0x10000 ? 1 : static_cast<int>(std::min<std::int64_t>(units >> 16, 4096));
}

// Where a sliding ball stands `t` units after its segment began: it travels
// along its direction while friction pulls it along the slip of its contact
// point, so the path bends.
FixVec3 TrackLinesMode::CurvePoint(int b, std::uint32_t t) const {
  const Motion& m = motion_[static_cast<std::size_t>(b)];
  FixVec3 w{WrapSub32(FixMul30(m.spin, m.spinAxis.z), FixMul30(m.speed, m.dx)), 0,
            WrapNeg32(WrapAdd32(FixMul30(m.speed, m.dz), FixMul30(m.spin, m.spinAxis.x)))};
  Normalize2DScaled(w);
  // The result is start + speed·dir·t + (w·k)·t·t, so the offset along the normalised w grows with
  // the square of t and the path bends.
  const std::int32_t k = preview_->slideTravelHalf, tt = static_cast<std::int32_t>(t);
  const std::int32_t ux = FixMul24(FixMul30(w.x, k), tt), uz = FixMul24(FixMul30(w.z, k), tt);
  return FixVec3{WrapAdd32(m.x, FixMul24(WrapAdd32(ux, FixMul30(m.dx, m.speed)), tt)), 0,
                 WrapAdd32(m.z, FixMul24(WrapAdd32(uz, FixMul30(m.dz, m.speed)), tt))};
}

void TrackLinesMode::AddCurve(int b, const BallEntry& cur) {
  const Motion& m = motion_[static_cast<std::size_t>(b)];
  const std::int64_t length =
      std::abs(std::int64_t{m.x} - cur.position.x) + std::abs(std::int64_t{m.z} - cur.position.z);
  // Unsigned subtraction keeps the span right even if time_ has wrapped.
  const std::uint32_t span = time_ - m.time;
  const int n = CurveSegments(length, span);
  for (int k = 1; k < n; ++k) {
    // The product is formed in 64 bits so span * k cannot overflow. With span 0x40000 and n 3 the
    // points fall at 0x15555 and 0x2AAAA.
    const std::uint32_t t =
        static_cast<std::uint32_t>(std::uint64_t{span} * static_cast<std::uint64_t>(k) / static_cast<std::uint64_t>(n));
    const FixVec3 p = CurvePoint(b, t);
    AddPoint(b, p.x, p.z);
  }
  // The segment ends on the simulated position rather than CurvePoint(span), so the curve always
  // meets the recorded ball.
  AddPoint(b, cur.position.x, cur.position.z);
}

// After a step: a ball that starts to travel begins a segment; a travelling
// ball that took part in the step's events ends one where it stands now.
void TrackLinesMode::RecordStep() {
  const int current = preview_->ringCurrent;
  // Slot 0 wraps back to 4080, which is slot 255.
  const int previous = current >= 16 ? current - 16 : 4080;
  const StepRecord& prev = preview_->ring[previous >> 4];
  const StepRecord& cur = preview_->ring[current >> 4];
  // The count is clamped to the list size, so a larger eventCount never reads past eventList.
  const int n = std::clamp<int>(preview_->eventCount, 0, static_cast<int>(preview_->eventList.size()));
  for (int b = 0; b < kBallCount; ++b) {
    const BallEntry& was = prev.ball[static_cast<std::size_t>(b)];
    const BallEntry& now = cur.ball[static_cast<std::size_t>(b)];
    // A ball that was not moving only opens a segment, and only if it now travels. It adds no
    // point, because its last point already marks where it stood.
    if ((was.state & (kBallAtRest | kBallSpinning | kBallOff)) != 0) {
      if ((now.state & kBallTravelling) != 0) Take(b, now);
      continue;
    }
    bool inEvent = false;
    for (int i = 0; i < n && !inEvent; ++i) {
      const EventPair& e = preview_->eventList[static_cast<std::size_t>(i)];
      inEvent = e.a == b || e.b == b;
    }
    // Balls named in no event pair keep their segment open across steps.
    if (!inEvent) continue;
    // A rolling ball's segment is straight, so only its endpoint is added; any other moving state
    // is drawn as a curve.
    if (was.state == kBallRolling) {
      AddPoint(b, now.position.x, now.position.z);
    } else {
      AddCurve(b, now);
    }
    Take(b, now);
  }
}

std::uint32_t TrackLinesMode::OnIdle(const InputEvent&) {
  if (AimChanged()) Restart();
  if (!running_) return 0;
  for (int i = 0; i < kStepsPerTick && running_; ++i) {
    preview_->PredictEvents();
    // The preview stops when no events remain or after kMaxSteps. The ring is advanced and
    // recorded once more first.
    if (preview_->eventCount == 0 || ++steps_ > kMaxSteps) {
      preview_->AdvanceStepRing();
      RecordStep();
      running_ = false;
      break;
    }
    // The step length is read before StepSimulation, so time_ advances by exactly the step taken.
    const std::uint32_t step = preview_->timeToNextEvent;
    preview_->StepSimulation();
    time_ += step;
    RecordStep();
  }
  return 0;
}

// The high 16 bits of wParam travel with kResultLeave.
std::uint32_t TrackLinesMode::OnEnd(const InputEvent& e) { return MakeResult(kResultLeave, e.wParam >> 16); }
std::uint32_t TrackLinesMode::OnEndWith(const InputEvent& e) { return OnEnd(e); }
std::uint32_t TrackLinesMode::OnResult(std::uint32_t result) { return result; }

std::uint32_t TrackColour(int ball, int segment) {
  static constexpr std::uint32_t kColours[9] = {0xFFFFFF, 0xFFFF00, 0x0000FF, 0xFF0000, 0xBD00BD,
                                                0xFF8400, 0x008484, 0xAD5252, 0x181818};
  // Balls 9 and up alternate white with the colour of ball - 8 by point parity. Ball 11 is white
  // on odd points and kColours[3] on even ones.
  if (ball >= 9) return (segment & 1) != 0 ? 0xFFFFFF : kColours[ball - 8];
  return kColours[std::clamp(ball, 0, 8)];
}

void DrawTrackLines(ssDisplayS16& d, const TableScene& scene, const TrackLinesMode& mode) {
  // The frame leaves the stick's matrix as the world transform; the lines
  // lie on the table itself.
  Fix16 identity[16];
  MatrixIdentity(identity);
  d.SetTransform(0, identity);
  d.UpdateTransform();
  const Fix16* combined = d.m_Pipeline.Matrix(ssPipeline::kMatrixCombined);
  // The projection gives buffer pixels, already turned with the screen.
  const int w = d.m_Width, h = d.m_Height;
  std::uint16_t* back = d.m_BackBuffer;
  for (int b = 0; b < kBallCount; ++b) {
    const std::vector<FixVec3>& t = mode.Track(b);
    if (t.size() < 2) continue;
    bool havePrevious = false;
    int px = 0, py = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      Fix16 sx = 0, sy = 0;
      // A point that fails to project breaks the line, so no stroke joins across it.
      if (!scene.ProjectPoint({t[i].x, 0, t[i].z}, &sx, &sy, nullptr, nullptr, combined)) {
        havePrevious = false;
        continue;
      }
      const int x = sx >> 16, y = sy >> 16;
      if (havePrevious) {
        const auto pixel = static_cast<std::uint16_t>(d.ColorToPixel(TrackColour(b, static_cast<int>(i))));
        // A line of single pixels, kept on the screen.
        const int n = std::min(std::max(std::abs(x - px), std::abs(y - py)), 2048);
        for (int k = 0; k <= n; ++k) {
          // When n is 0 the single pixel at the endpoint is drawn.
          const int qx = n == 0 ? x : px + (x - px) * k / n, qy = n == 0 ? y : py + (y - py) * k / n;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          back[static_cast<std::ptrdiff_t>(qy) * w + qx] = pixel;
        }
      }
      px = x;
      py = y;
      havePrevious = true;
    }
  }
}

}  // namespace ks::play
