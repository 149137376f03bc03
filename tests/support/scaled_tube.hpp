// The two-dimensional shock tube at k/2 times the delivered resolution in each direction, for the
// tests and benchmarks of large runs: nx = 80k columns and ny = 5k rows of particles in each gas
// (k = 2 is the delivered tube), on the lattice of spacing 0.4/nx, with masses and time step
// scaled with the spacing, and capacities scaled with the particle count.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/tube.hpp"

namespace tessola::testing {

// The delivered configuration at resolution k, with the given number of threads.
constexpr Config scaled_tube_config(int k, int threads = 1) {
  Config c;
  const int scale = (k / 2) * (k / 2);
  c.maxn = c.maxn * scale;
  c.max_interaction = c.max_interaction * scale;
  c.threads = threads;
  return c;
}

// The time step at resolution k: the delivered one times 2/k.
inline double scaled_tube_dt(int k) { return sp(0.0005f) * 2.0 / k; }

// Generates the tube at resolution k (as shock_tube_2d does at k = 2); returns the number of real
// particles, 400 k^2.
template <Config C>
int scaled_tube_2d(ParticleState<C.dim>& s, int k) {
  const int nx = 80 * k;
  const int ny = 5 * k;
  const double dx = tube::length / nx;
  const double height = ny * dx;
  const double mass_scale = 4.0 / (static_cast<double>(k) * k);
  s.x.require(2 * nx * ny);
  for (int side = 0; side < 2; ++side) {
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        const int p = side * nx * ny + (i - 1) * ny + j;
        s.x(1, p) = side == 0 ? (-tube::length + (i - 1) * dx) + dx * 0.5 : (i - 1) * dx + dx * 0.5;
        s.x(2, p) = (-(height * 0.5) + (j - 1) * dx) + dx * 0.5;
      }
    }
  }
  const int ntotal = 2 * nx * ny;
  for (int p = 1; p <= ntotal; ++p) {
    const bool left = s.x(1, p) <= 0;
    s.hsml(p) = dx;
    s.itype(p) = 1;
    for (int d = 1; d <= C.dim; ++d) s.vx(d, p) = 0;
    s.rho(p) = left ? tube::rho_left : tube::rho_right;
    s.p(p) = left ? tube::p_left : tube::p_right;
    s.u(p) = left ? tube::u_left : tube::u_right;
    s.mass(p) = ((s.rho(p) / sp(80068.9453125f)) * 0.5) * mass_scale;
  }
  return ntotal;
}

}  // namespace tessola::testing
