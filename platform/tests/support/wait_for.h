// Waiting in a test for what another thread or program does in its own
// time: looks every 10 ms until it has happened, for at most a limit that
// only tells "it never came" from "it came late on a busy machine".
#pragma once

#include <chrono>
#include <thread>

namespace ce::test {

inline constexpr std::chrono::milliseconds kComesWithin = std::chrono::minutes(1);

// Whether `happened()` held within `limit`; returns as soon as it holds.
template <typename Happened>
bool WaitFor(Happened happened, std::chrono::milliseconds limit = kComesWithin) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!happened()) {
    if (std::chrono::steady_clock::now() >= end) return happened();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ce::test
