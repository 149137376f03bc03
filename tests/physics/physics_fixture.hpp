// Hand-placed particles and pairs for the tests of the particle physics.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"
#include "support/variant.hpp"

namespace tessola::testing {

// Capacity of every array of a fixture: a handful of particles and pairs.
inline constexpr int kCap = 8;

template <int D>
using V = std::array<double, D>;

template <int D>
struct Particles {
  ParticleState<D> s{kCap};
  PairList<D> pairs{kCap, kCap};

  // Places particle i (every field given, so that nothing is left to a default by accident).
  void set(int i, V<D> x, V<D> v, double mass, double rho, double u, int itype, double hsml) {
    for (int d = 1; d <= D; ++d) {
      s.x(d, i) = x[d - 1];
      s.vx(d, i) = v[d - 1];
    }
    s.mass(i) = mass;
    s.rho(i) = rho;
    s.u(i) = u;
    s.itype(i) = itype;
    s.hsml(i) = hsml;
  }

  // Appends the pair (i, j) with kernel value w and gradient dwdx (with respect to x(i)).
  void pair(int i, int j, V<D> dwdx, double w = 0.0) {
    const int k = ++pairs.niac;
    pairs.pair_i(k) = i;
    pairs.pair_j(k) = j;
    pairs.w(k) = w;
    for (int d = 1; d <= D; ++d) pairs.dwdx(d, k) = dwdx[d - 1];
  }
};

// Four particles far apart, one of each kind the equation of state meets: gas (type 1), boundary
// water (-2), an unknown material (3) and type 0.
inline Particles<2> four_materials() {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.1, 0.2}, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {1.0, 0.0}, {0.0, 0.0}, 0.0025, 1000.0, 9.0, -2, 0.005);
  f.set(3, {2.0, 0.0}, {0.0, 0.0}, 0.0025, 1.0, 2.5, 3, 0.005);
  f.set(4, {3.0, 0.0}, {0.0, 0.0}, 0.0025, 1.0, 2.5, 0, 0.005);
  return f;
}

// Relative closeness for quantities whose two sides are rounded differently.
inline ::testing::AssertionResult close_rel(double a, double b, double rel = 1e-14) {
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  if (std::fabs(a - b) <= rel * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by more than " << rel << " relative";
}

}  // namespace tessola::testing
