// Particle sets of the shock tube for the search tests and the benchmark, made by the program's
// own generators and ghost builder: the real particles of either tube and the mirror particles
// of the walls of the two-dimensional one.
#pragma once

#include "solver/boundary/ghost_part.hpp"
#include "solver/driver/input.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"

namespace tessola::testing {

// The one-dimensional tube as the program generates it.
inline constexpr Config one_d_tube = [] {
  Config c;
  c.dim = 1;
  c.tube_setup = TubeSetup::one_d;
  c.ghost_particles = false;
  return c;
}();

// The two-dimensional tube: 160 × 10 particles on each side of x = 0 at the centres of a
// lattice of spacing dx = 0.4 / 160, all with smoothing length dx. Returns 3200.
inline int tube_2d(ParticleState<2>& s) {
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  return ntotal;
}

// The one-dimensional tube: 640 particles from −0.8 at spacing 0.8/640, then 160 at spacing
// 0.8/160 right of 0, all with smoothing length 0.015 / 2. Returns 800.
inline int tube_1d(ParticleState<1>& s) {
  int ntotal = 0;
  shock_tube<one_d_tube>(s, ntotal);
  return ntotal;
}

// The delivered state of a step: the real particles of the two-dimensional tube followed by
// their mirror images in the walls. Returns ntotal + nvirt (3200 + 2016).
inline int delivered_state(ParticleState<2>& s) {
  const int ntotal = tube_2d(s);
  return ntotal + build_ghosts<delivered>(ntotal, s);
}

}  // namespace tessola::testing
