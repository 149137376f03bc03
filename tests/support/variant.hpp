// Variant configuration records for tests: variant([](Config& c) { c.kernel_type = KernelType::cubic_spline; }).
#pragma once

#include "solver/driver/param.hpp"

namespace tessola::testing {

template <class F>
constexpr Config variant(F change) {
  Config c;
  change(c);
  return c;
}

}  // namespace tessola::testing
