// A 16.16 fixed-point value written as a decimal, for the tests' scenes and
// expected results.
#pragma once

#include "pipeline/fixed_math.h"

namespace ks::test {

constexpr Fix16 F(double v) { return static_cast<Fix16>(v * 65536); }

}  // namespace ks::test
