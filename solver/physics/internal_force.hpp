// Internal forces: the acceleration from the pressure gradient (plus the viscous stress with
// physical viscosity), the rate of change of the specific internal energy and the viscous
// dissipation rate, from the particle state and the interaction-pair list. The equation of state
// of every particle is evaluated first, so that the pressures and sound speeds read afterwards
// (here and by the artificial viscosity and heat) belong to the current state.
//
// Sign convention: velocity differences are second minus first, dv = v(j) - v(i), for the pair
// k with i = pair_i(k), j = pair_j(k); dwdx(., k) is the kernel gradient with respect to the
// position of i.
//
// Two discretisations, chosen by force_form:
//   1:  a(i) = -sum_j m(j) (p(i) + p(j)) / (rho(i) rho(j)) grad_i W
//   2:  a(i) = -sum_j m(j) (p(i) / rho(i)^2 + p(j) / rho(j)^2) grad_i W
// and the same two forms for the viscous stress eta t / rho^2.
#pragma once

#include <cstdlib>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/eos.hpp"
#include "solver/physics/massless_pairs.hpp"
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

// Particles 1..n, real plus boundary. Writes p (in the state) and c for every particle whose
// type has magnitude 1 (gas) or 2 (water), leaving the others' values as they were; writes
// dvxdt, tdsdt and dedt for particles 1..n. eta is read only with physical viscosity.
template <Config C>
void int_force(int n, ParticleState<C.dim>& s, const Arr<double>& eta, const PairList<C.dim>& pairs, Arr<double>& c,
               Arr2<double, C.dim>& dvxdt, Arr<double>& tdsdt, Arr<double>& dedt, IntForceWork& work) {
  static_assert(C.dim >= 1 && C.dim <= 3, "int_force works in 1, 2 or 3 dimensions");
  static_assert(C.force_form == 1 || C.force_form == 2, "force_form must be 1 or 2");
  constexpr int D = C.dim;
  constexpr bool viscous = C.physical_viscosity;
  constexpr double two_thirds = sp(2.0f / 3.0f);
  static_assert(two_thirds == 0.666666686534881591796875);

  Arr<double>& txx = work.txx;
  Arr<double>& tyy = work.tyy;
  Arr<double>& tzz = work.tzz;
  Arr<double>& txy = work.txy;
  Arr<double>& txz = work.txz;
  Arr<double>& tyz = work.tyz;

  // Step 1. Clear the strain rates and the outputs.
  for (int i = 1; i <= n; ++i) {
    if constexpr (viscous) {
      txx(i) = 0.0;
      if constexpr (D >= 2) {
        tyy(i) = 0.0;
        txy(i) = 0.0;
      }
      if constexpr (D == 3) {
        tzz(i) = 0.0;
        txz(i) = 0.0;
        tyz(i) = 0.0;
      }
    }
    tdsdt(i) = 0.0;
    dedt(i) = 0.0;
    for (int d = 1; d <= D; ++d) dvxdt(d, i) = 0.0;
  }

  // Step 2. Shear strain rates, from every pair whatever the particle types:
  // t_ab = sum_j m(j)/rho(j) (dv_a dW_b + dv_b dW_a - 2/3 delta_ab dv . dW).
  if constexpr (viscous) {
    for (int k = 1; k <= pairs.niac; ++k) {
      const int i = pairs.pair_i(k);
      const int j = pairs.pair_j(k);
      if (massless_pair<C>(s, i, j)) continue;
      Vec<D> dv;
      for (int d = 1; d <= D; ++d) dv(d) = s.vx(d, j) - s.vx(d, i);
      const double* dw = pairs.dwdx.at(k);
      // Adds one increment to both particles' entries of a strain-rate component.
      auto add = [&](Arr<double>& t, double h) {
        t(i) += s.mass(j) * h / s.rho(j);
        t(j) += s.mass(i) * h / s.rho(i);
      };
      if constexpr (D == 1) {
        double hxx = 2.0 * dv(1) * dw[0];
        hxx = two_thirds * hxx;
        add(txx, hxx);
      } else if constexpr (D == 2) {
        double hxx = 2.0 * dv(1) * dw[0] - dv(2) * dw[1];
        const double hxy = dv(1) * dw[1] + dv(2) * dw[0];
        double hyy = 2.0 * dv(2) * dw[1] - dv(1) * dw[0];
        hxx = two_thirds * hxx;
        hyy = two_thirds * hyy;
        add(txx, hxx);
        add(txy, hxy);
        add(tyy, hyy);
      } else {
        double hxx = 2.0 * dv(1) * dw[0] - dv(2) * dw[1] - dv(3) * dw[2];
        const double hxy = dv(1) * dw[1] + dv(2) * dw[0];
        const double hxz = dv(1) * dw[2] + dv(3) * dw[0];
        double hyy = 2.0 * dv(2) * dw[1] - dv(1) * dw[0] - dv(3) * dw[2];
        const double hyz = dv(2) * dw[2] + dv(3) * dw[1];
        double hzz = 2.0 * dv(3) * dw[2] - dv(1) * dw[0] - dv(2) * dw[1];
        hxx = two_thirds * hxx;
        hyy = two_thirds * hyy;
        hzz = two_thirds * hzz;
        add(txx, hxx);
        add(txy, hxy);
        add(txz, hxz);
        add(tyy, hyy);
        add(tyz, hyz);
        add(tzz, hzz);
      }
    }
  }

  // Step 3. Per particle: viscous dissipation eta/(2 rho) t:t, then the equation of state.
  for (int i = 1; i <= n; ++i) {
    if constexpr (viscous) {
      double tt;
      if constexpr (D == 1) {
        tt = txx(i) * txx(i);
      } else if constexpr (D == 2) {
        tt = txx(i) * txx(i) + 2.0 * txy(i) * txy(i) + tyy(i) * tyy(i);
      } else {
        tt = txx(i) * txx(i) + 2.0 * txy(i) * txy(i) + 2.0 * txz(i) * txz(i) + tyy(i) * tyy(i) +
             2.0 * tyz(i) * tyz(i) + tzz(i) * tzz(i);
      }
      tdsdt(i) = ((0.5 * eta(i)) / s.rho(i)) * tt;
    }
    // The sign of the type marks boundary particles; its magnitude is the material. Any other
    // material keeps its previous pressure and sound speed.
    switch (std::abs(s.itype(i))) {
      case 1: p_gas(s.rho(i), s.u(i), s.p(i), c(i)); break;
      case 2: p_art_water(s.rho(i), s.p(i), c(i)); break;
      default: break;
    }
  }

  // Step 4. Pair forces and energy exchange. A pair of two boundary particles (both types zero
  // or negative) does not interact.
  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    if (!(s.itype(i) > 0 || s.itype(j) > 0)) continue;
    if (massless_pair<C>(s, i, j)) continue;

    const double* dw = pairs.dwdx.at(k);
    double he = 0.0;
    const double rhoij = 1.0 / (s.rho(i) * s.rho(j));

    // Pressure factor of the pair, common to every component.
    double pij;
    if constexpr (C.force_form == 1) {
      pij = s.p(i) + s.p(j);
    } else {
      pij = s.p(i) / (s.rho(i) * s.rho(i)) + s.p(j) / (s.rho(j) * s.rho(j));
    }

    // Viscous stress term of each component: sum over b of S(ab) dW(b), where S(ab) is eta t(ab)
    // of both particles (over rho^2 in form 2).
    [[maybe_unused]] Vec<D> viscous_term;
    if constexpr (viscous) {
      auto stress = [&](const Arr<double>& t) {
        if constexpr (C.force_form == 1) {
          return eta(i) * t(i) + eta(j) * t(j);
        } else {
          return eta(i) * t(i) / (s.rho(i) * s.rho(i)) + eta(j) * t(j) / (s.rho(j) * s.rho(j));
        }
      };
      if constexpr (D == 1) {
        viscous_term(1) = stress(txx) * dw[0];
      } else if constexpr (D == 2) {
        const double sxx = stress(txx), sxy = stress(txy), syy = stress(tyy);
        viscous_term(1) = sxx * dw[0] + sxy * dw[1];
        viscous_term(2) = sxy * dw[0] + syy * dw[1];
      } else {
        const double sxx = stress(txx), sxy = stress(txy), sxz = stress(txz);
        const double syy = stress(tyy), syz = stress(tyz), szz = stress(tzz);
        viscous_term(1) = sxx * dw[0] + sxy * dw[1] + sxz * dw[2];
        viscous_term(2) = sxy * dw[0] + syy * dw[1] + syz * dw[2];
        viscous_term(3) = sxz * dw[0] + syz * dw[1] + szz * dw[2];
      }
    }

    for (int d = 1; d <= D; ++d) {
      double h = -pij * dw[d - 1];
      // The energy exchange takes the pressure term alone.
      he += (s.vx(d, j) - s.vx(d, i)) * h;
      if constexpr (viscous) h += viscous_term(d);
      if constexpr (C.force_form == 1) h = h * rhoij;
      dvxdt(d, i) += s.mass(j) * h;
      dvxdt(d, j) -= s.mass(i) * h;
    }
    if constexpr (C.force_form == 1) he = he * rhoij;
    dedt(i) += s.mass(j) * he;
    dedt(j) += s.mass(i) * he;
  }

  // Step 5. Energy rate: dissipation plus half the pressure work of the pairs.
  for (int i = 1; i <= n; ++i) dedt(i) = tdsdt(i) + 0.5 * dedt(i);
}

}  // namespace tessola
