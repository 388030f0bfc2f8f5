// What a playback sounds like, for the tests of the play sessions: a tone
// whose pitch steps up each second (400 Hz, 600 Hz, ...), so the second of
// the file a piece of sound comes from can be told by ear, and the samples
// the headless speaker played.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ce/testing.h"

namespace heard_sound {

inline double StepPitch(int second) { return 400.0 + 200.0 * second; }

// 16-bit mono samples of the tone, little-endian.
inline std::string SteppedTone(std::uint32_t rate, int seconds) {
  std::string bytes;
  double phase = 0.0;
  for (std::uint32_t i = 0; i < rate * static_cast<std::uint32_t>(seconds); ++i) {
    phase += 6.283185307179586 * StepPitch(static_cast<int>(i / rate)) / rate;
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(10000.0 * std::sin(phase))));
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  return bytes;
}

// The second whose pitch is strongest in `count` samples from `from`
// (Goertzel's power at each step's pitch).
inline int HeardSecond(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count,
                       std::uint32_t rate, int seconds) {
  int best = -1;
  double best_power = 0.0;
  for (int second = 0; second < seconds; ++second) {
    const double w = 2.0 * std::cos(6.283185307179586 * StepPitch(second) / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
      const double s0 = samples[i] + w * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - w * s1 * s2;
    if (power > best_power) {
      best_power = power;
      best = second;
    }
  }
  return best;
}

// Checks that the 50 ms pieces of `heard`, played from `place` seconds of
// the file on, carry the pitch of the file's second they come from, from
// `from` to `until` seconds in; a piece near a step may show either
// neighbour.
inline void ExpectPitchesFrom(const std::vector<std::int16_t>& heard, double place, double from, double until,
                              std::uint32_t rate, int seconds) {
  const std::size_t piece = rate / 20;
  for (double at = from; at + 0.05 <= until; at += 0.05) {
    const double file_time = place + at + 0.025;
    const int got = HeardSecond(heard, static_cast<std::size_t>(at * rate), piece, rate, seconds);
    const int early = static_cast<int>(file_time - 0.1), late = static_cast<int>(file_time + 0.1);
    EXPECT_TRUE(got == early || got == late)
        << at << " s after " << place << " s of the file: the pitch of second " << got << " is heard";
  }
}

// The 16-bit samples of the first channel the speaker played since the
// last take.
inline std::vector<std::int16_t> HeardSamples() {
  std::vector<std::int16_t> heard;
  for (const auto& buffer : ce::testing::TakePlayedAudio()) {
    EXPECT_EQ(buffer.format.bits, 16u);
    const std::size_t step = 2 * buffer.format.channels;
    for (std::size_t i = 0; step != 0 && i + 1 < buffer.bytes.size(); i += step)
      heard.push_back(static_cast<std::int16_t>(buffer.bytes[i] | buffer.bytes[i + 1] << 8));
  }
  return heard;
}

}  // namespace heard_sound
