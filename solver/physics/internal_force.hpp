// Internal forces: the acceleration from the pressure gradient (plus the viscous stress with
// physical viscosity), the rate of change of the specific internal energy and the viscous
// dissipation rate, from the particle state and the interaction-pair list. The pressures are
// those of the equation of state of the same step (eos.hpp), evaluated before.
//
// Sign convention: velocity differences are second minus first, dv = v(j) - v(i), for the pair
// k with i = pair_i(k), j = pair_j(k); dwdx(., k) is the kernel gradient with respect to the
// position of i.
//
// Two discretisations, chosen by force_form (method.md, "Pressure acceleration and energy rate"):
//   density_product:  a(i) = -sum_j m(j) (p(i) + p(j)) / (rho(i) rho(j)) grad_i W
//   density_squared:  a(i) = -sum_j m(j) (p(i) / rho(i)^2 + p(j) / rho(j)^2) grad_i W
// and the same two forms for the viscous stress eta t / rho^2.
//
// int_force runs three steps: the strain rates of every particle and their viscous dissipation
// (with physical viscosity), then the pair forces and the pressure work, then the energy rate.
#pragma once

#include <optional>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/massless_pairs.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Scratch arrays of int_force, owned by the caller: the shear strain rates of every particle
// (the symmetric traceless rate-of-strain tensor). Only the components of the configured
// dimension are used: txx in one dimension, txx, txy, tyy in two, all six in three.
struct IntForceWork {
  explicit IntForceWork(int maxn)
      : txx("txx", maxn), tyy("tyy", maxn), tzz("tzz", maxn), txy("txy", maxn), txz("txz", maxn), tyz("tyz", maxn) {}
  Arr<double> txx, tyy, tzz, txy, txz, tyz;
};

// Strain-rate components of one particle, or what one pair adds to them; the components beyond
// the configured dimension stay 0.
struct Strain {
  double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
};

template <int D>
inline Strain strain_of(const IntForceWork& work, int i) {
  Strain t;
  t.xx = work.txx(i);
  if constexpr (D >= 2) {
    t.xy = work.txy(i);
    t.yy = work.tyy(i);
  }
  if constexpr (D == 3) {
    t.xz = work.txz(i);
    t.yz = work.tyz(i);
    t.zz = work.tzz(i);
  }
  return t;
}

// Strain-rate increments of one pair, dv_a dW_b + dv_b dW_a - 2/3 delta_ab dv . dW, with
// dv = v(j) - v(i) (second minus first) and dW = grad_i W (method.md, "Physical viscosity").
template <int D>
inline Strain strain_rate_increments(const double* dv, const double* dw) {
  constexpr double two_thirds = sp(2.0f / 3.0f);
  static_assert(two_thirds == 0.666666686534881591796875);
  Strain h;
  if constexpr (D == 1) {
    h.xx = two_thirds * (2.0 * dv[0] * dw[0]);
  } else if constexpr (D == 2) {
    h.xx = two_thirds * (2.0 * dv[0] * dw[0] - dv[1] * dw[1]);
    h.xy = dv[0] * dw[1] + dv[1] * dw[0];
    h.yy = two_thirds * (2.0 * dv[1] * dw[1] - dv[0] * dw[0]);
  } else {
    h.xx = two_thirds * (2.0 * dv[0] * dw[0] - dv[1] * dw[1] - dv[2] * dw[2]);
    h.xy = dv[0] * dw[1] + dv[1] * dw[0];
    h.xz = dv[0] * dw[2] + dv[2] * dw[0];
    h.yy = two_thirds * (2.0 * dv[1] * dw[1] - dv[0] * dw[0] - dv[2] * dw[2]);
    h.yz = dv[1] * dw[2] + dv[2] * dw[1];
    h.zz = two_thirds * (2.0 * dv[2] * dw[2] - dv[0] * dw[0] - dv[1] * dw[1]);
  }
  return h;
}

// What one pair adds to the strain rates of its two particles: the increments times m(j)/rho(j)
// for particle i and times m(i)/rho(i) for particle j (the mirrored gradient and the mirrored
// velocity difference cancel, so both see the same increments):
//   t_ab(i) = sum_j m(j)/rho(j) (dv_a dW_b + dv_b dW_a - 2/3 delta_ab dv . dW).
struct StrainPair {
  Strain to_i;
  Strain to_j;
};

template <int D>
inline StrainPair strain_rate_pair(const double* v_i, const double* v_j, const double* dw, double m_i, double rho_i,
                                   double m_j, double rho_j) {
  double dv[D];
  for (int d = 0; d < D; ++d) dv[d] = v_j[d] - v_i[d];
  const Strain h = strain_rate_increments<D>(dv, dw);
  auto share = [&h](double m, double rho) {
    Strain t;
    t.xx = m * h.xx / rho;
    if constexpr (D >= 2) {
      t.xy = m * h.xy / rho;
      t.yy = m * h.yy / rho;
    }
    if constexpr (D == 3) {
      t.xz = m * h.xz / rho;
      t.yz = m * h.yz / rho;
      t.zz = m * h.zz / rho;
    }
    return t;
  };
  return {share(m_j, rho_j), share(m_i, rho_i)};
}

// Viscous dissipation rate of one particle, eta/(2 rho) t:t (tdsdt; method.md, "Physical
// viscosity").
template <int D>
inline double dissipation_rate(double eta, double rho, const Strain& t) {
  double tt;
  if constexpr (D == 1) {
    tt = t.xx * t.xx;
  } else if constexpr (D == 2) {
    tt = t.xx * t.xx + 2.0 * t.xy * t.xy + t.yy * t.yy;
  } else {
    tt = t.xx * t.xx + 2.0 * t.xy * t.xy + 2.0 * t.xz * t.xz + t.yy * t.yy + 2.0 * t.yz * t.yz + t.zz * t.zz;
  }
  return ((0.5 * eta) / rho) * tt;
}

// Pressure term of a pair in the density_product form: p(i) + p(j). The whole pair force of this form is
// divided by rho(i) rho(j) afterwards.
inline double pressure_sum(double p_i, double p_j) { return p_i + p_j; }

// Pressure term of a pair in the density_squared form: p(i) / rho(i)^2 + p(j) / rho(j)^2.
inline double pressure_over_density_squared(double p_i, double rho_i, double p_j, double rho_j) {
  return p_i / (rho_i * rho_i) + p_j / (rho_j * rho_j);
}

template <Config C>
inline double pressure_term(double p_i, double rho_i, double p_j, double rho_j) {
  if constexpr (C.force_form == ForceForm::density_product) {
    (void)rho_i, (void)rho_j;
    return pressure_sum(p_i, p_j);
  } else {
    return pressure_over_density_squared(p_i, rho_i, p_j, rho_j);
  }
}

// One component S_ab of the viscous stress of a pair: eta t_ab of both particles, over rho^2 in
// the density_squared form (the counterpart of the pressure term).
template <Config C>
inline double viscous_stress(double eta_i, double t_i, double rho_i, double eta_j, double t_j, double rho_j) {
  if constexpr (C.force_form == ForceForm::density_product) {
    (void)rho_i, (void)rho_j;
    return eta_i * t_i + eta_j * t_j;
  } else {
    return eta_i * t_i / (rho_i * rho_i) + eta_j * t_j / (rho_j * rho_j);
  }
}

// Viscous term of each component a of a pair's force: sum over b of S_ab dW_b.
template <Config C>
inline Vec<C.dim> viscous_force_term(double eta_i, const Strain& t_i, double rho_i, double eta_j, const Strain& t_j,
                                     double rho_j, const double* dw) {
  auto stress = [&](double Strain::*component) {
    return viscous_stress<C>(eta_i, t_i.*component, rho_i, eta_j, t_j.*component, rho_j);
  };
  Vec<C.dim> term;
  if constexpr (C.dim == 1) {
    term(1) = stress(&Strain::xx) * dw[0];
  } else if constexpr (C.dim == 2) {
    const double sxx = stress(&Strain::xx), sxy = stress(&Strain::xy), syy = stress(&Strain::yy);
    term(1) = sxx * dw[0] + sxy * dw[1];
    term(2) = sxy * dw[0] + syy * dw[1];
  } else {
    const double sxx = stress(&Strain::xx), sxy = stress(&Strain::xy), sxz = stress(&Strain::xz);
    const double syy = stress(&Strain::yy), syz = stress(&Strain::yz), szz = stress(&Strain::zz);
    term(1) = sxx * dw[0] + sxy * dw[1] + sxz * dw[2];
    term(2) = sxy * dw[0] + syy * dw[1] + syz * dw[2];
    term(3) = sxz * dw[0] + syz * dw[1] + szz * dw[2];
  }
  return term;
}

// What one pair adds to the accelerations and energy rates of its two particles. The energy
// rates are the pressure work before the halving of the last step of int_force.
template <int D>
struct ForcePair {
  Vec<D> dvdt_i, dvdt_j;
  double dudt_i = 0.0, dudt_j = 0.0;
};

// The force of pair (i, j) with kernel gradient dw = grad_i W: per component the pressure term
// times -dW, plus the viscous term (with physical viscosity), divided by rho(i) rho(j) in the
// density_product form;
// m(j) times it for particle i, minus m(i) times it for particle j. The pressure work is the
// pressure part projected onto dv = v(j) - v(i) (second minus first):
//   du(i) = m(j) sum_a dv_a (-P dW_a),   du(j) = m(i) times the same sum.
template <Config C>
inline ForcePair<C.dim> internal_force_pair(const ParticleState<C.dim>& s, int i, int j, const double* dw,
                                            [[maybe_unused]] const Vec<C.dim>& viscous) {
  constexpr int D = C.dim;
  const double rhoij = 1.0 / (s.rho(i) * s.rho(j));
  const double pij = pressure_term<C>(s.p(i), s.rho(i), s.p(j), s.rho(j));
  ForcePair<D> f;
  double pressure_work = 0.0;
  for (int d = 1; d <= D; ++d) {
    double accel = -pij * dw[d - 1];
    // The energy exchange takes the pressure term alone.
    pressure_work += (s.vx(d, j) - s.vx(d, i)) * accel;
    if constexpr (C.physical_viscosity) accel += viscous(d);
    if constexpr (C.force_form == ForceForm::density_product) accel = accel * rhoij;
    f.dvdt_i(d) = s.mass(j) * accel;
    f.dvdt_j(d) = -(s.mass(i) * accel);
  }
  if constexpr (C.force_form == ForceForm::density_product) pressure_work = pressure_work * rhoij;
  f.dudt_i = s.mass(j) * pressure_work;
  f.dudt_j = s.mass(i) * pressure_work;
  return f;
}

// Shear strain rates of particles 1..n from every pair whatever the particle types, and from
// them the viscous dissipation rate tdsdt of each particle.
template <Config C>
void strain_rates(int n, const ParticleState<C.dim>& s, const Arr<double>& eta, const PairList<C.dim>& pairs,
                  IntForceWork& work, Arr<double>& tdsdt) {
  constexpr int D = C.dim;
  // Adds the strain-rate increments of one pair to particle i's rates.
  auto add = [&work](int i, const Strain& t) {
    work.txx(i) += t.xx;
    if constexpr (D >= 2) {
      work.txy(i) += t.xy;
      work.tyy(i) += t.yy;
    }
    if constexpr (D == 3) {
      work.txz(i) += t.xz;
      work.tyz(i) += t.yz;
      work.tzz(i) += t.zz;
    }
  };
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          work.txx(i) = 0.0;
          if constexpr (D >= 2) {
            work.tyy(i) = 0.0;
            work.txy(i) = 0.0;
          }
          if constexpr (D == 3) {
            work.tzz(i) = 0.0;
            work.txz(i) = 0.0;
            work.tyz(i) = 0.0;
          }
        }
      },
      [&](int k, int i, int j) -> std::optional<StrainPair> {
        if (massless_pair<C>(s, i, j)) return std::nullopt;
        return strain_rate_pair<D>(s.vx.at(i), s.vx.at(j), pairs.dwdx.at(k), s.mass(i), s.rho(i), s.mass(j),
                                   s.rho(j));
      },
      [&](int i, const StrainPair& t) { add(i, t.to_i); }, [&](int j, const StrainPair& t) { add(j, t.to_j); },
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) tdsdt(i) = dissipation_rate<D>(eta(i), s.rho(i), strain_of<D>(work, i));
      });
}

// The pair forces (dvxdt) and the energy rate (dedt) of particles 1..n: dissipation plus half
// the pressure work of their pairs. A pair of two boundary particles (both types zero or
// negative) does not interact. tdsdt holds the dissipation with physical viscosity and is
// cleared without it.
template <Config C>
void pair_forces(int n, const ParticleState<C.dim>& s, [[maybe_unused]] const Arr<double>& eta,
                 const PairList<C.dim>& pairs, [[maybe_unused]] const IntForceWork& work, Arr2<double, C.dim>& dvxdt,
                 Arr<double>& tdsdt, Arr<double>& dedt) {
  constexpr int D = C.dim;
  sum_over_pairs(
      pairs, n,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          if constexpr (!C.physical_viscosity) tdsdt(i) = 0.0;
          dedt(i) = 0.0;
          for (int d = 1; d <= D; ++d) dvxdt(d, i) = 0.0;
        }
      },
      [&](int k, int i, int j) -> std::optional<ForcePair<D>> {
        if (!(s.itype(i) > 0 || s.itype(j) > 0)) return std::nullopt;
        if (massless_pair<C>(s, i, j)) return std::nullopt;
        const double* dw = pairs.dwdx.at(k);
        Vec<D> viscous;
        if constexpr (C.physical_viscosity) {
          viscous = viscous_force_term<C>(eta(i), strain_of<D>(work, i), s.rho(i), eta(j), strain_of<D>(work, j),
                                          s.rho(j), dw);
        }
        return internal_force_pair<C>(s, i, j, dw, viscous);
      },
      [&](int i, const ForcePair<D>& f) {
        for (int d = 1; d <= D; ++d) dvxdt(d, i) += f.dvdt_i(d);
        dedt(i) += f.dudt_i;
      },
      [&](int j, const ForcePair<D>& f) {
        for (int d = 1; d <= D; ++d) dvxdt(d, j) += f.dvdt_j(d);
        dedt(j) += f.dudt_j;
      },
      // Energy rate: dissipation plus half the pressure work of the pairs.
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) dedt(i) = tdsdt(i) + 0.5 * dedt(i);
      });
}

// Particles 1..n, real plus boundary, with the pressures of the equation of state. Writes dvxdt,
// tdsdt and dedt for particles 1..wanted (wanted <= n; by default all of them); eta is read only
// with physical viscosity.
template <Config C>
void int_force(int n, const ParticleState<C.dim>& s, const Arr<double>& eta, const PairList<C.dim>& pairs,
               Arr2<double, C.dim>& dvxdt, Arr<double>& tdsdt, Arr<double>& dedt, IntForceWork& work,
               int wanted = -1) {
  static_assert(C.dim >= 1 && C.dim <= 3, "int_force works in 1, 2 or 3 dimensions");
  static_assert(C.force_form == ForceForm::density_product || C.force_form == ForceForm::density_squared,
                "force_form must be density_product or density_squared");

  // Strain rates and viscous dissipation.
  if constexpr (C.physical_viscosity) strain_rates<C>(n, s, eta, pairs, work, tdsdt);

  // Pressure (and viscous) forces and the energy rate of the pairs.
  pair_forces<C>(wanted < 0 ? n : wanted, s, eta, pairs, work, dvxdt, tdsdt, dedt);
}

}  // namespace tessola
