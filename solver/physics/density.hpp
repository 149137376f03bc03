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

#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/massless_pairs.hpp"
#include "solver/physics/pair_terms.hpp"
#include "solver/search/kernel.hpp"
#include "solver/search/pair_chunks.hpp"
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
  // The kernel of a particle with itself: distance 0, difference vector 0.
  auto self_value = [&s](int i) {
    const Vec<C.dim> zero{};
    Vec<C.dim> unused_gradient;
    double w0 = 0.0;
    kernel<C>(0.0, zero, s.hsml(i), w0, unused_gradient);
    return w0;
  };

  // 1. Normaliser, from the incoming densities. It must be complete before they are overwritten.
  if constexpr (C.density_normalisation) {
    Arr<double>& wi = work.wi;
    sum_over_pairs(
        pairs, n,
        [&](int first, int last) {
          for (int i = first; i <= last; ++i) wi(i) = self_value(i) * s.mass(i) / s.rho(i);
        },
        [&](int k, int i, int j) -> std::optional<PairTerm> {
          if (massless_pair<C>(s, i, j)) return std::nullopt;
          return PairTerm{s.mass(j) / s.rho(j) * pairs.w(k), s.mass(i) / s.rho(i) * pairs.w(k)};
        },
        [&](int i, const PairTerm& t) { wi(i) += t.to_i; }, [&](int j, const PairTerm& t) { wi(j) += t.to_j; },
        no_particle_work);
  } else {
    (void)work;
  }

  // 2. Density: own contribution, then both ends of every pair; 3. normalisation.
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) s.rho(i) = self_value(i) * s.mass(i);
      },
      [&](int k, int i, int j) { return PairTerm{s.mass(j) * pairs.w(k), s.mass(i) * pairs.w(k)}; },
      [&](int i, const PairTerm& t) { s.rho(i) += t.to_i; }, [&](int j, const PairTerm& t) { s.rho(j) += t.to_j; },
      [&](int first, int last) {
        if constexpr (C.density_normalisation) {
          for (int i = first; i <= last; ++i) s.rho(i) = s.rho(i) / work.wi(i);
        }
      });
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
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) drhodt(i) = 0.0;
      },
      [&](int k, int i, int j) {
        return continuity_term<C.dim>(s.vx.at(i), s.vx.at(j), pairs.dwdx.at(k), s.mass(i), s.mass(j));
      },
      [&](int i, const PairTerm& t) { drhodt(i) += t.to_i; }, [&](int j, const PairTerm& t) { drhodt(j) += t.to_j; },
      no_particle_work);
}

}  // namespace tessola
