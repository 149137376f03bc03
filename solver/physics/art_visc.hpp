// Artificial viscosity: a bulk viscosity between approaching pairs that spreads shocks over a few
// smoothing lengths. Linear and quadratic coefficients are both 1 (method.md, "Artificial
// viscosity"):
//   mu  = h_ij (v_ij . x_ij) / (r_ij^2 + (0.1 h_ij)^2)            (only for v_ij . x_ij < 0)
//   Pi  = (mu^2 - c_ij mu) / rho_ij
// with v_ij = v(i) - v(j), x_ij = x(i) - x(j) (first minus second) and pair means h_ij, c_ij,
// rho_ij. The pair force is -m Pi grad W; both particles gain the same internal energy, so the
// kinetic energy the force removes reappears as heat.
//
// With viscosity_form = signal_velocity the same pair force takes Pi from the pair's signal
// velocity (method.md, "Adaptive scheme"):
//   w_ij = v_ij . x_ij / r_ij,   v_sig = c_i + c_j - beta w_ij,   Pi = -alpha_ij v_sig w_ij / (2 rho_ij)
// with beta = 2 and alpha_ij the mean of the particles' coefficients (viscosity_switch) or
// viscosity_alpha.
#pragma once

#include <cmath>
#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// Pi_ij of one pair from the mean smoothing length h_ij, vr = v_ij . x_ij and rr = r_ij^2 (both
// first minus second), the two sound speeds and the two densities. Meant for approaching pairs,
// vr < 0, for which it is positive.
// mu_ij of one pair: a velocity, the pair's rate of approach over the smoothing length; negative
// for an approaching pair.
inline double artificial_viscosity_mu(double h_ij, double vr, double rr) {
  constexpr double guard = sp(0.1f);  // keeps the denominator away from zero at tiny distances
  return (h_ij * vr) / (rr + ((h_ij * h_ij) * guard) * guard);
}

inline double artificial_viscosity_pi(double h_ij, double vr, double rr, double c_i, double c_j, double rho_i,
                                      double rho_j) {
  const double mu = artificial_viscosity_mu(h_ij, vr, rr);
  const double c_ij = 0.5 * (c_i + c_j);
  const double rho_ij = 0.5 * (rho_i + rho_j);
  return ((mu - c_ij) * mu) / rho_ij;
}

// beta of the signal velocity.
inline constexpr double signal_beta = 2.0;

// The signal velocity of an approaching pair: c_i + c_j - beta w, w = vr / r < 0 the rate of
// approach along the line of centres.
inline double signal_velocity(double c_i, double c_j, double w) { return (c_i + c_j) - signal_beta * w; }

// Pi_ij of the signal_velocity form for an approaching pair (vr < 0, rr > 0), alpha_ij the pair's
// coefficient: -alpha_ij v_sig w / (2 rho_ij), positive.
inline double signal_viscosity_pi(double alpha_ij, double vr, double rr, double c_i, double c_j, double rho_i,
                                  double rho_j) {
  const double w = vr / std::sqrt(rr);
  const double rho_ij = 0.5 * (rho_i + rho_j);
  return -(((0.5 * alpha_ij) * signal_velocity(c_i, c_j, w)) * w) / rho_ij;
}

// Pi_ij of the configured form for an approaching pair.
template <Config C>
inline double viscosity_pi(const ParticleState<C.dim>& s, const Arr<double>& c, int i, int j, double mhsml,
                           double vr, double rr) {
  if constexpr (C.viscosity_form == ViscosityForm::mu_term) {
    return artificial_viscosity_pi(mhsml, vr, rr, c(i), c(j), s.rho(i), s.rho(j));
  } else {
    (void)mhsml;
    const double alpha_ij = C.viscosity_switch ? 0.5 * (s.alpha(i) + s.alpha(j)) : C.viscosity_alpha;
    return signal_viscosity_pi(alpha_ij, vr, rr, c(i), c(j), s.rho(i), s.rho(j));
  }
}

// What one pair adds to the accelerations and energy rates of its two particles, per component:
// the energy rate of a particle takes the D terms one after another, before the final halving.
template <int D>
struct ViscousPair {
  Vec<D> dvdt_i, dvdt_j;
  Vec<D> dudt_i, dudt_j;
};

// The viscous force of pair (i, j) with kernel gradient dw = grad_i W, for an approaching pair
// (nothing, std::nullopt, for any other):
//   a(i) += -m(j) Pi dW,   a(j) -= -m(i) Pi dW,
//   du(i) -= m(j) dv_a (-Pi dW_a) and du(j) -= m(i) dv_a (-Pi dW_a) for each component a,
// with dv = v(i) - v(j) (first minus second).
template <Config C>
inline std::optional<ViscousPair<C.dim>> art_visc_pair(const ParticleState<C.dim>& s, const Arr<double>& c, int i,
                                                       int j, const double* dw) {
  constexpr int D = C.dim;
  ViscousPair<D> t;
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
  if (!(vr < 0.0)) return std::nullopt;

  const double pi_ij = viscosity_pi<C>(s, c, i, j, mhsml, vr, rr);
  for (int d = 1; d <= D; ++d) {
    const double accel = -(pi_ij * dw[d - 1]);
    t.dvdt_i(d) = s.mass(j) * accel;
    t.dvdt_j(d) = -(s.mass(i) * accel);
    t.dudt_i(d) = -((s.mass(j) * dv(d)) * accel);
    t.dudt_j(d) = -((s.mass(i) * dv(d)) * accel);
  }
  return t;
}

// Particles 1..n, real and boundary alike. c is the sound speed from the equation of state of
// the same step. Clears and writes dvxdt and dedt for particles 1..n.
template <Config C>
void art_visc(int n, const ParticleState<C.dim>& s, const Arr<double>& c, const PairList<C.dim>& pairs,
              Arr2<double, C.dim>& dvxdt, Arr<double>& dedt) {
  constexpr int D = C.dim;
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          for (int d = 1; d <= D; ++d) dvxdt(d, i) = 0.0;
          dedt(i) = 0.0;
        }
      },
      [&](int k, int i, int j) { return art_visc_pair<C>(s, c, i, j, pairs.dwdx.at(k)); },
      [&](int i, const ViscousPair<D>& t) {
        for (int d = 1; d <= D; ++d) {
          dvxdt(d, i) += t.dvdt_i(d);
          dedt(i) += t.dudt_i(d);
        }
      },
      [&](int j, const ViscousPair<D>& t) {
        for (int d = 1; d <= D; ++d) {
          dvxdt(d, j) += t.dvdt_j(d);
          dedt(j) += t.dudt_j(d);
        }
      },
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) dedt(i) = 0.5 * dedt(i);
      });
}

}  // namespace tessola
