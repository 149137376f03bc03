// Artificial heat conduction between neighbouring particles, which smooths jumps of the specific
// internal energy (such as the one left at a contact discontinuity). Conduction coefficient of
// a particle, from its sound speed and, where the flow is compressed, its velocity divergence:
//   mu = g1 h c + g2 h^2 (|div v| - div v),     g1 = 0.1, g2 = 1,
// and per pair, with the means of the two particles,
//   de/dt(i) += 2 m(j) mu_ij / (rho_ij (r^2 + 0.01 h_ij^2)) (x_ij . grad_i W) (u(i) - u(j)).
// Since x_ij . grad_i W < 0 for a kernel that decreases with distance, heat flows from the
// hotter particle to the colder one; the exchange of a pair conserves the total internal energy.
#pragma once

#include <cmath>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Scratch array of art_heat, owned by the caller.
struct ArtHeatWork {
  explicit ArtHeatWork(int maxn) : vcc("vcc", maxn) {}
  Arr<double> vcc;  // velocity divergence
};

// Particles 1..n, real and boundary alike; c is the sound speed from the equation of state.
// Clears and writes dedt for particles 1..n.
template <Config C>
void art_heat(int n, const ParticleState<C.dim>& s, const Arr<double>& c, const PairList<C.dim>& pairs,
              Arr<double>& dedt, ArtHeatWork& work) {
  constexpr int D = C.dim;
  constexpr double g1 = sp(0.1f);
  constexpr double g2 = 1.0;
  constexpr double guard = sp(0.01f);  // keeps the denominator away from zero at tiny distances
  Arr<double>& vcc = work.vcc;

  for (int i = 1; i <= n; ++i) {
    vcc(i) = 0.0;
    dedt(i) = 0.0;
  }

  // Every particle's divergence must be complete before any pair uses it.
  add_velocity_divergence<C>(s, pairs, vcc);

  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    const double mhsml = (s.hsml(i) + s.hsml(j)) * 0.5;
    const double mrho = 0.5 * (s.rho(i) + s.rho(j));
    const double* dw = pairs.dwdx.at(k);
    double rr = 0.0;
    double rdwdx = 0.0;
    for (int d = 1; d <= D; ++d) {
      const double dx = s.x(d, i) - s.x(d, j);
      rr += dx * dx;
      rdwdx += dx * dw[d - 1];
    }
    const double mui = (g1 * s.hsml(i)) * c(i) + (g2 * (s.hsml(i) * s.hsml(i))) * (std::abs(vcc(i)) - vcc(i));
    const double muj = (g1 * s.hsml(j)) * c(j) + (g2 * (s.hsml(j) * s.hsml(j))) * (std::abs(vcc(j)) - vcc(j));
    const double muij = 0.5 * (mui + muj);
    const double h = (muij / (mrho * (rr + guard * (mhsml * mhsml)))) * rdwdx;
    dedt(i) += (s.mass(j) * h) * (s.u(i) - s.u(j));
    dedt(j) += (s.mass(i) * h) * (s.u(j) - s.u(i));
  }

  for (int i = 1; i <= n; ++i) dedt(i) = 2.0 * dedt(i);
}

}  // namespace tessola
