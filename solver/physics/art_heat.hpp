// Artificial heat conduction between neighbouring particles, which smooths jumps of the specific
// internal energy (such as the one left at a contact discontinuity; method.md, "Artificial
// heat"). Conduction coefficient of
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
#include "solver/physics/pair_terms.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/parallel.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Conduction coefficient of one particle from its smoothing length h, sound speed c and
// velocity divergence vcc: g1 h c + g2 h^2 (|vcc| - vcc), g1 = 0.1, g2 = 1. The second term
// acts only where the flow is compressed (vcc < 0).
inline double conduction_coefficient(double h, double c, double vcc) {
  constexpr double g1 = sp(0.1f);
  constexpr double g2 = 1.0;
  return (g1 * h) * c + (g2 * (h * h)) * (std::abs(vcc) - vcc);
}

// The conduction factor of one pair, mu_ij / (rho_ij (r^2 + 0.01 h_ij^2)) (x_ij . grad_i W), from
// the coefficients of both particles (their mean is mu_ij), the mean density mrho, rr = r^2, the
// mean smoothing length mhsml and rdwdx = x_ij . grad_i W with x_ij = x(i) - x(j).
inline double conduction_term(double mu_i, double mu_j, double mrho, double rr, double mhsml, double rdwdx) {
  constexpr double guard = sp(0.01f);  // keeps the denominator away from zero at tiny distances
  const double muij = 0.5 * (mu_i + mu_j);
  return (muij / (mrho * (rr + guard * (mhsml * mhsml)))) * rdwdx;
}

// What pair (i, j) adds to the energy rates of its particles before the final doubling:
//   m(j) q (u(i) - u(j)) to particle i and m(i) q (u(j) - u(i)) to particle j,
// q the conduction factor of the pair; vcc is the velocity divergence of every particle.
template <Config C>
inline PairTerm art_heat_pair(const ParticleState<C.dim>& s, const Arr<double>& c, const Arr<double>& vcc, int i,
                              int j, const double* dw) {
  const double mhsml = (s.hsml(i) + s.hsml(j)) * 0.5;
  const double mrho = 0.5 * (s.rho(i) + s.rho(j));
  double rr = 0.0;
  double rdwdx = 0.0;
  for (int d = 1; d <= C.dim; ++d) {
    const double dx = s.x(d, i) - s.x(d, j);
    rr += dx * dx;
    rdwdx += dx * dw[d - 1];
  }
  const double mui = conduction_coefficient(s.hsml(i), c(i), vcc(i));
  const double muj = conduction_coefficient(s.hsml(j), c(j), vcc(j));
  const double q = conduction_term(mui, muj, mrho, rr, mhsml, rdwdx);
  return {(s.mass(j) * q) * (s.u(i) - s.u(j)), (s.mass(i) * q) * (s.u(j) - s.u(i))};
}

// Scratch array of art_heat, owned by the caller.
struct ArtHeatWork {
  explicit ArtHeatWork(int maxn) : vcc("vcc", maxn) {}
  Arr<double> vcc;  // velocity divergence
};

// Particles 1..n, real and boundary alike; c is the sound speed from the equation of state.
// Clears and writes dedt for particles 1..wanted (wanted <= n; by default all of them).
template <Config C>
void art_heat(int n, const ParticleState<C.dim>& s, const Arr<double>& c, const PairList<C.dim>& pairs,
              Arr<double>& dedt, ArtHeatWork& work, int wanted = -1) {
  Arr<double>& vcc = work.vcc;

  // Every particle's divergence must be complete before any pair uses it.
  velocity_divergence<C>(n, s, pairs, vcc, no_particle_work);

  sum_over_pairs(
      pairs, wanted < 0 ? n : wanted,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) dedt(i) = 0.0;
      },
      [&](int k, int i, int j) { return art_heat_pair<C>(s, c, vcc, i, j, pairs.dwdx.at(k)); },
      [&](int i, const PairTerm& t) { dedt(i) += t.to_i; }, [&](int j, const PairTerm& t) { dedt(j) += t.to_j; },
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) dedt(i) = 2.0 * dedt(i);
      });
}

}  // namespace tessola
