// External forces: a constant gravity and a short-range repulsion that keeps real particles off
// boundary particles (a Lennard-Jones-like wall force).
//
// Gravity acts on the last coordinate: the second in two dimensions, the third in three. A
// one-dimensional tube has no transverse direction, so gravity needs at least two dimensions
// (checked when the routine is built).
//
// The repulsion on a real particle i from a boundary particle j at distance r < r0 = 0.0025 is
//   a(i) += dd x_ij ((r0/r)^9.5 - (r0/r)^4) / r^2,    dd = 0.001, x_ij = x(i) - x(j),
// positive below r0 and zero at r0; only the real particle is pushed.
#pragma once

#include <cmath>
#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// Clears and writes dvxdt for particles 1..n (real plus boundary).
template <Config C>
void ext_force(int n, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr2<double, C.dim>& dvxdt) {
  constexpr int D = C.dim;
  static_assert(!C.gravity || D >= 2, "gravity acts on the last, transverse coordinate: it needs dim >= 2");
  constexpr double g = sp(-9.8f);
  constexpr double rr0 = sp(0.0025f);  // range of the wall repulsion
  constexpr double dd = sp(0.001f);    // strength of the wall repulsion
  constexpr double p1 = 9.5;
  constexpr double p2 = 4.0;

  const int threads = threads_of(C.threads);
  parallel_for(threads, 1, n, [&](int i) {
    for (int d = 1; d <= D; ++d) dvxdt(d, i) = 0.0;
  });

  if constexpr (C.gravity) {
    parallel_for(threads, 1, n, [&](int i) { dvxdt(D, i) = g; });
  }

  if constexpr (C.wall_repulsion) {
    // Only pairs of a real particle (first) and a boundary particle (second). The pair searches
    // list the lower particle number first and boundary particles follow the real ones.
    // What pair k adds to its real particle i; the boundary particle receives nothing. Only the
    // real particle of a pair is pushed: each chunk's pairs push particles of its own.
    for_each_pair(
        pairs,
        [&](int, int i, int j) -> std::optional<Vec<D>> {
          if (!(s.itype(i) > 0 && s.itype(j) < 0)) return std::nullopt;
          Vec<D> dx;
          double rr = 0.0;
          for (int d = 1; d <= D; ++d) {
            dx(d) = s.x(d, i) - s.x(d, j);
            rr += dx(d) * dx(d);
          }
          const double r = std::sqrt(rr);
          // A real particle exactly on a boundary particle has no direction to be pushed in (and
          // the force would be infinite): the pair is skipped.
          if (r == 0.0 || !(r < rr0)) return std::nullopt;
          const double f = (std::pow(rr0 / r, p1) - std::pow(rr0 / r, p2)) / (r * r);
          Vec<D> push;
          for (int d = 1; d <= D; ++d) push(d) = (dd * dx(d)) * f;
          return push;
        },
        [&](int i, const Vec<D>& push) {
          for (int d = 1; d <= D; ++d) dvxdt(d, i) += push(d);
        },
        [](int, const Vec<D>&) {});
  }
}

}  // namespace tessola
