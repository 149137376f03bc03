// Artificial conductivity driven by pressure differences (method.md, "Adaptive scheme"; Price
// 2008): internal energy diffuses between the particles of a pair whose pressures differ, which
// smooths the jump of u at a contact (where the pressure is continuous, the contact keeps its
// jump of u without a pressure blip) and at a shock:
//   du_i/dt += sum_j m_j alpha_u v_u (u_i - u_j) / rho_ij  e_ij . grad_i W_ij,
//   v_u = sqrt(|p_i - p_j| / rho_ij),  rho_ij = (rho_i + rho_j) / 2,  e_ij = x_ij / r_ij,
// alpha_u = conductivity. e_ij . grad_i W_ij = dW/dr < 0, so heat flows from the hotter particle
// to the colder; particle j receives m_i times the same factor times (u_j - u_i), so that
// m_i du_i + m_j du_j = 0: the pair conserves the internal energy.
#pragma once

#include <cmath>
#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/massless_pairs.hpp"
#include "solver/physics/pair_terms.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// What the conduction of one pair adds to the energy rates of its particles: alpha_u the
// coefficient, rr = r^2, rdwdx = x_ij . grad_i W_ij.
inline PairTerm conduction_pair(double alpha_u, double m_i, double m_j, double rho_i, double rho_j, double p_i,
                                double p_j, double u_i, double u_j, double rr, double rdwdx) {
  const double rho_ij = 0.5 * (rho_i + rho_j);
  const double v_u = std::sqrt(std::abs(p_i - p_j) / rho_ij);
  const double f = ((alpha_u * v_u) / rho_ij) * (rdwdx / std::sqrt(rr));
  return {(m_j * f) * (u_i - u_j), (m_i * f) * (u_j - u_i)};
}

// Clears and writes dedt for particles 1..n, real and boundary alike; the pressures are those of
// the equation of state of the step. A pair at zero distance has no direction and conducts nothing.
template <Config C>
void conduction(int n, const ParticleState<C.dim>& s, const PairList<C.dim>& pairs, Arr<double>& dedt) {
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) dedt(i) = 0.0;
      },
      [&](int k, int i, int j) -> std::optional<PairTerm> {
        if (massless_pair<C>(s, i, j)) return std::nullopt;
        const double* dw = pairs.dwdx.at(k);
        double rr = 0.0, rdwdx = 0.0;
        for (int d = 1; d <= C.dim; ++d) {
          const double dx = s.x(d, i) - s.x(d, j);
          rr += dx * dx;
          rdwdx += dx * dw[d - 1];
        }
        if (!(rr > 0.0)) return std::nullopt;
        return conduction_pair(C.conductivity, s.mass(i), s.mass(j), s.rho(i), s.rho(j), s.p(i), s.p(j), s.u(i),
                               s.u(j), rr, rdwdx);
      },
      [&](int i, const PairTerm& t) { dedt(i) += t.to_i; }, [&](int j, const PairTerm& t) { dedt(j) += t.to_j; },
      no_particle_work);
}

}  // namespace tessola
