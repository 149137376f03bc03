// Density of every particle from the interaction-pair list, in one of two ways:
//
//   sum_density   the density itself, as the kernel-weighted sum of the neighbours' masses plus
//                 the particle's own contribution (optionally normalised by the kernel-weighted
//                 sum of the neighbours' volumes);
//   con_density   the rate of change of the density from the continuity equation, which the
//                 integrator then advances in time.
//
// Both treat real and boundary particles alike and never look at the particle type. In a pair k,
// i = pair_i(k) is the first particle, j = pair_j(k) the second, and dwdx(., k) is the kernel
// gradient with respect to the position of i.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/massless_pairs.hpp"
#include "solver/physics/pair_terms.hpp"
#include "solver/search/kernel.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Scratch array of sum_density, owned by the caller.
struct DensityWork {
  explicit DensityWork(int maxn) : wi("wi", maxn) {}
  Arr<double> wi;  // normaliser: kernel-weighted sum of the neighbours' volumes, own one included
};

// Summation density for particles 1..n. Overwrites s.rho(1..n); with density_normalisation the
// incoming densities are read first, for the volumes of the normaliser.
//
// The self contribution uses the particle's own smoothing length; the pair contributions use the
// kernel values stored in the pair list, whatever smoothing length the search gave them.
template <Config C>
void sum_density(int n, ParticleState<C.dim>& s, const PairList<C.dim>& pairs, DensityWork& work) {
  const Vec<C.dim> zero{};  // difference vector of a particle with itself
  Vec<C.dim> unused_gradient;
  double w0 = 0.0;

  // 1. Normaliser, from the incoming densities. It must be complete before they are overwritten.
  if constexpr (C.density_normalisation) {
    Arr<double>& wi = work.wi;
    for (int i = 1; i <= n; ++i) {
      kernel<C>(0.0, zero, s.hsml(i), w0, unused_gradient);
      wi(i) = w0 * s.mass(i) / s.rho(i);
    }
    for (int k = 1; k <= pairs.niac; ++k) {
      const int i = pairs.pair_i(k);
      const int j = pairs.pair_j(k);
      if (massless_pair<C>(s, i, j)) continue;
      wi(i) += s.mass(j) / s.rho(j) * pairs.w(k);
      wi(j) += s.mass(i) / s.rho(i) * pairs.w(k);
    }
  } else {
    (void)work;
  }

  // 2. Density: own contribution, then both ends of every pair.
  for (int i = 1; i <= n; ++i) {
    kernel<C>(0.0, zero, s.hsml(i), w0, unused_gradient);
    s.rho(i) = w0 * s.mass(i);
  }
  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    s.rho(i) += s.mass(j) * pairs.w(k);
    s.rho(j) += s.mass(i) * pairs.w(k);
  }

  // 3. Normalisation.
  if constexpr (C.density_normalisation) {
    for (int i = 1; i <= n; ++i) s.rho(i) = s.rho(i) / work.wi(i);
  }
}

// Continuity term of one pair: m(j) v_ij . grad_i W for particle i and m(i) v_ij . grad_i W for
// particle j, with the velocity difference first minus second, v_ij = v(i) - v(j) (method.md,
// "Density": drho_i/dt = sum_j m_j v_ij . grad_i W_ij). The mirrored gradient and the mirrored
// velocity difference cancel, so both ends receive a contribution of the same sign.
template <int D>
inline PairTerm continuity_term(const double* v_i, const double* v_j, const double* dwdx, double m_i, double m_j) {
  const double vcc = projected_difference<D>(v_i, v_j, dwdx);
  return {m_j * vcc, m_i * vcc};
}

// Continuity density: drhodt(i) = sum over the neighbours j of mass(j) (v(i) - v(j)) . grad_i W
// for particles 1..n.
template <Config C>
void con_density(int n, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr<double>& drhodt) {
  for (int i = 1; i <= n; ++i) drhodt(i) = 0.0;

  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    const PairTerm t = continuity_term<C.dim>(s.vx.at(i), s.vx.at(j), pairs.dwdx.at(k), s.mass(i), s.mass(j));
    drhodt(i) += t.to_i;
    drhodt(j) += t.to_j;
  }
}

}  // namespace tessola
