// A test program that links counting_new.cpp has its global operator new
// replaced by one that counts the allocations made while counting is on,
// for tests of code that must not allocate. Only the allocations of the
// thread that switched counting on are counted: what another thread does
// meanwhile (a headless speaker keeping a record of what it played) is not
// the code under test.
#pragma once

#include <atomic>

namespace ks::newcount {

class Switch {
 public:
  // On: counts the calling thread's allocations from now on; off: none.
  Switch& operator=(bool on);
  bool CountsHere() const;
};

extern Switch counting;
extern std::atomic<long> calls;

}  // namespace ks::newcount
