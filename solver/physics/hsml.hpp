// Smoothing-length update: adapts hsml of the real particles to the flow so that each keeps
// roughly the same number of neighbours. The rule is chosen by h_update:
//   none        the smoothing lengths stay as they are;
//   volume      from the particle volume, hsml = 0.8 sqrt(mass / rho);
//   divergence  from the velocity divergence, dh/dt = (h / 2) div v, advanced over the time step;
//   two_state   hsml = 0.0025 sqrt(rho0 / rho), rho0 = 1 for the first half of the particles
//               and 0.25 for the second half (the two gases of the two-dimensional tube);
//   density     from the particle's own volume, hsml = eta (mass / rho)^(1/dim), eta = h_factor,
//               never above h_limit set-up smoothing lengths (method.md, "Adaptive scheme").
// Boundary particles keep the smoothing lengths their boundary routine gave them.
#pragma once

#include <cmath>
#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/massless_pairs.hpp"
#include "solver/physics/pair_terms.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/parallel.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Velocity-divergence term of one pair: m(j)/rho(j) (v(j) - v(i)) . grad_i W for particle i and
// m(i)/rho(i) times the same product for particle j, with the velocity difference second minus
// first (method.md, "Smoothing length": (div v)_i = sum_j (m_j/rho_j) (v_j - v_i) . grad_i W_ij).
template <int D>
inline PairTerm divergence_term(const double* v_i, const double* v_j, const double* dwdx, double m_i, double rho_i,
                                double m_j, double rho_j) {
  const double dv_dw = projected_difference<D>(v_j, v_i, dwdx);
  return {m_j * dv_dw / rho_j, m_i * dv_dw / rho_i};
}

// The velocity divergence vcc of particles 1..n: cleared, then what every pair adds to both of
// its particles; then after(first, last) on the particles whose divergence is complete. Shared by
// the smoothing-length update and the artificial heat. A pair with a particle beyond n adds to
// that particle's entry too, which is not cleared here and must not be read.
template <Config C, class After>
void velocity_divergence(int n, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr<double>& vcc,
                         After&& after) {
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) vcc(i) = 0.0;
      },
      [&](int k, int i, int j) -> std::optional<PairTerm> {
        if (massless_pair<C>(s, i, j)) return std::nullopt;
        return divergence_term<C.dim>(s.vx.at(i), s.vx.at(j), pairs.dwdx.at(k), s.mass(i), s.rho(i), s.mass(j),
                                      s.rho(j));
      },
      [&](int i, const PairTerm& t) { vcc(i) += t.to_i; }, [&](int j, const PairTerm& t) { vcc(j) += t.to_j; },
      after);
}

// Scratch array of the divergence rule, owned by the caller.
struct HUpgradeWork {
  explicit HUpgradeWork(int maxn) : vcc("vcc", maxn) {}
  Arr<double> vcc;  // velocity divergence
};

// The smoothing length of the density rule: eta (m / rho)^(1/D), the particle's volume to the
// power 1/D (its spacing) times eta; at most cap when cap > 0. A cap keeps one particle of a
// very thin gas from widening the band of the walls and the reach of the search for all.
template <int D>
inline double density_smoothing_length(double eta, double m, double rho, double cap) {
  static_assert(D >= 1 && D <= 3, "the density rule is written for 1, 2 or 3 dimensions");
  const double volume = m / rho;
  double h;
  if constexpr (D == 1) {
    h = eta * volume;
  } else if constexpr (D == 2) {
    h = eta * std::sqrt(volume);
  } else {
    h = eta * std::cbrt(volume);
  }
  return cap > 0.0 && h > cap ? cap : h;
}

// The cap of the density rule for a run whose largest set-up smoothing length is h_setup: h_limit
// of them, or none (0) without a limit or without a set-up length.
template <Config C>
double density_h_cap(double h_setup) {
  return C.h_limit > 0 && h_setup > 0 ? C.h_limit * h_setup : 0.0;
}

// Overwrites s.hsml(1..ntotal), the real particles only; h_setup is the largest smoothing length
// of the set-up (read by the density rule's cap alone). The pair list may include boundary
// particles: they contribute to the divergence of their real neighbours, and their own entries
// of the divergence are left alone.
template <Config C>
void h_upgrade(double dt, int ntotal, ParticleState<C.dim>& s, const PairList<C.dim>& pairs, HUpgradeWork& work,
               [[maybe_unused]] double h_setup = 0.0) {
  if constexpr (C.h_update == HUpdate::none) {
    (void)dt, (void)ntotal, (void)s, (void)pairs, (void)work;
    return;
  } else if constexpr (C.h_update == HUpdate::volume) {
    (void)dt, (void)pairs, (void)work;
    constexpr double factor = sp(0.8f);
    parallel_for(threads_of(C.threads), 1, ntotal, [&](int i) { s.hsml(i) = factor * std::sqrt(s.mass(i) / s.rho(i)); });
  } else if constexpr (C.h_update == HUpdate::divergence) {
    Arr<double>& vcc = work.vcc;
    // The pair terms read the velocities, masses and densities, never hsml, so each particle's
    // smoothing length can change as soon as its divergence is complete.
    velocity_divergence<C>(ntotal, s, pairs, vcc, [&](int first, int last) {
      for (int i = first; i <= last; ++i) {
        const double dhsml = (s.hsml(i) * 0.5) * vcc(i);  // rate of change of the smoothing length
        // A step that would make the smoothing length zero or negative is not taken: the old
        // value is kept exactly (subtracting the step again could round, even to zero).
        const double advanced = s.hsml(i) + dt * dhsml;
        if (!(advanced <= 0.0)) s.hsml(i) = advanced;
      }
    });
  } else if constexpr (C.h_update == HUpdate::density) {
    (void)dt, (void)pairs, (void)work;
    const double cap = density_h_cap<C>(h_setup);
    parallel_for(threads_of(C.threads), 1, ntotal, [&](int i) {
      s.hsml(i) = density_smoothing_length<C.dim>(C.h_factor, s.mass(i), s.rho(i), cap);
    });
  } else {
    static_assert(C.h_update == HUpdate::two_state, "h_update names no rule");
    (void)dt, (void)pairs, (void)work;
    constexpr double h0 = sp(0.0025f);  // initial particle spacing of the two-dimensional tube
    const int half = ntotal / 2;
    parallel_for(threads_of(C.threads), 1, ntotal,
                 [&](int i) { s.hsml(i) = h0 * std::sqrt((i <= half ? 1.0 : 0.25) / s.rho(i)); });
  }
}

// The set-up's smoothing lengths of the density rule, from the set-up densities (no cap): the
// first step then starts with the kernels that the rule keeps.
template <Config C>
void density_rule_setup(int ntotal, ParticleState<C.dim>& s) {
  if constexpr (C.h_update == HUpdate::density) {
    for (int i = 1; i <= ntotal; ++i) s.hsml(i) = density_smoothing_length<C.dim>(C.h_factor, s.mass(i), s.rho(i), 0.0);
  } else {
    (void)ntotal, (void)s;
  }
}

}  // namespace tessola
