// Average-velocity correction: pulls each particle's velocity towards the kernel-weighted mean
// velocity of its neighbours,
//   av(i) = 0.3 sum_j 2 m(j) (v(j) - v(i)) / (rho(i) + rho(j)) W_ij,
// with which the integrator moves the particles.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// Clears and scales av of the real particles 1..ntotal. Pairs with boundary particles add to the
// real particle only: the boundary particles' entries are left alone.
template <Config C>
void av_vel(int ntotal, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr2<double, C.dim>& av) {
  constexpr int D = C.dim;
  constexpr double epsilon = sp(0.3f);

  // What pair k gives to each component: subtracted from particle i, added to particle j, with
  // the velocity difference first minus second.
  struct Term {
    Vec<D> to_i, to_j;
  };
  sum_over_pairs(
      pairs, ntotal,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i)
          for (int d = 1; d <= D; ++d) av(d, i) = 0.0;
      },
      [&](int k, int i, int j) {
        Term t;
        const double rhosum = s.rho(i) + s.rho(j);
        for (int d = 1; d <= D; ++d) {
          const double dvx = s.vx(d, i) - s.vx(d, j);
          t.to_i(d) = (((2.0 * s.mass(j)) * dvx) / rhosum) * pairs.w(k);
          t.to_j(d) = (((2.0 * s.mass(i)) * dvx) / rhosum) * pairs.w(k);
        }
        return t;
      },
      [&](int i, const Term& t) {
        for (int d = 1; d <= D; ++d) av(d, i) -= t.to_i(d);
      },
      [&](int j, const Term& t) {
        for (int d = 1; d <= D; ++d) av(d, j) += t.to_j(d);
      },
      [&](int first, int last) {
        for (int i = first; i <= last; ++i)
          for (int d = 1; d <= D; ++d) av(d, i) = epsilon * av(d, i);
      });
}

}  // namespace tessola
