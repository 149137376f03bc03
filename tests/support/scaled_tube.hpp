// The two-dimensional shock tube at k/2 times the delivered resolution in each direction, for the
// tests and benchmarks of large runs: the tube generated at resolution k (shock_tube_2d), its time
// step and capacities following the resolution as the configuration derives them.
#pragma once

#include "solver/driver/input.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"

namespace tessola::testing {

// The delivered configuration at resolution k, with the given number of threads.
constexpr Config scaled_tube_config(int k, int threads = 1) {
  Config c;
  c.resolution = k;
  c.threads = threads;
  return c;
}

// Generates the tube of C (at its resolution k: 400 k^2 real particles) and returns the number
// of real particles.
template <Config C>
int scaled_tube_2d(ParticleState<C.dim>& s) {
  int ntotal = 0;
  shock_tube_2d<C>(s, ntotal);
  return ntotal;
}

}  // namespace tessola::testing
