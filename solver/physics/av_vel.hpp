// Average-velocity correction: pulls each particle's velocity towards the kernel-weighted mean
// velocity of its neighbours,
//   av(i) = 0.3 sum_j 2 m(j) (v(j) - v(i)) / (rho(i) + rho(j)) W_ij,
// with which the integrator moves the particles.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Clears and scales av of the real particles 1..ntotal. Pairs with boundary particles also add
// into the boundary particle's entry, which nobody reads.
template <Config C>
void av_vel(int ntotal, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr2<double, C.dim>& av) {
  constexpr int D = C.dim;
  constexpr double epsilon = sp(0.3f);

  for (int i = 1; i <= ntotal; ++i)
    for (int d = 1; d <= D; ++d) av(d, i) = 0.0;

  // Velocity difference first minus second.
  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    const double rhosum = s.rho(i) + s.rho(j);
    for (int d = 1; d <= D; ++d) {
      const double dvx = s.vx(d, i) - s.vx(d, j);
      av(d, i) -= (((2.0 * s.mass(j)) * dvx) / rhosum) * pairs.w(k);
      av(d, j) += (((2.0 * s.mass(i)) * dvx) / rhosum) * pairs.w(k);
    }
  }

  for (int i = 1; i <= ntotal; ++i)
    for (int d = 1; d <= D; ++d) av(d, i) = epsilon * av(d, i);
}

}  // namespace tessola
