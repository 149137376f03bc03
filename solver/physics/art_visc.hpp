// Artificial viscosity: a bulk viscosity between approaching pairs that spreads shocks over a few
// smoothing lengths. Linear and quadratic coefficients are both 1:
//   mu  = h_ij (v_ij . x_ij) / (r_ij^2 + (0.1 h_ij)^2)            (only for v_ij . x_ij < 0)
//   Pi  = (mu^2 - c_ij mu) / rho_ij
// with v_ij = v(i) - v(j), x_ij = x(i) - x(j) (first minus second) and pair means h_ij, c_ij,
// rho_ij. The pair force is -m Pi grad W; both particles gain the same internal energy, so the
// kinetic energy the force removes reappears as heat.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Particles 1..n, real and boundary alike. c is the sound speed from the equation of state of
// the same step. Clears and writes dvxdt and dedt for particles 1..n.
template <Config C>
void art_visc(int n, const ParticleState<C.dim>& s, const Arr<double>& c, const PairList<C.dim>& pairs,
              Arr2<double, C.dim>& dvxdt, Arr<double>& dedt) {
  constexpr int D = C.dim;
  constexpr double guard = sp(0.1f);  // keeps the denominator away from zero at tiny distances

  for (int i = 1; i <= n; ++i) {
    for (int d = 1; d <= D; ++d) dvxdt(d, i) = 0.0;
    dedt(i) = 0.0;
  }

  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    const double mhsml = (s.hsml(i) + s.hsml(j)) * 0.5;
    Vec<D> dv;
    double vr = 0.0;
    double rr = 0.0;
    for (int d = 1; d <= D; ++d) {
      dv(d) = s.vx(d, i) - s.vx(d, j);
      const double dx = s.x(d, i) - s.x(d, j);
      vr += dv(d) * dx;
      rr += dx * dx;
    }
    // Only approaching pairs are damped.
    if (!(vr < 0.0)) continue;

    const double muv = (mhsml * vr) / (rr + ((mhsml * mhsml) * guard) * guard);
    const double mc = 0.5 * (c(i) + c(j));
    const double mrho = 0.5 * (s.rho(i) + s.rho(j));
    const double piv = ((muv - mc) * muv) / mrho;

    const double* dw = pairs.dwdx.at(k);
    for (int d = 1; d <= D; ++d) {
      const double h = -(piv * dw[d - 1]);
      dvxdt(d, i) += s.mass(j) * h;
      dvxdt(d, j) -= s.mass(i) * h;
      dedt(i) -= (s.mass(j) * dv(d)) * h;
      dedt(j) -= (s.mass(i) * dv(d)) * h;
    }
  }

  for (int i = 1; i <= n; ++i) dedt(i) = 0.5 * dedt(i);
}

}  // namespace tessola
