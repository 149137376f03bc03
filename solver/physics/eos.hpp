// Equations of state: pressure and sound speed of one particle, and the phase of the single step
// that evaluates them for every particle.
#pragma once

#include <cmath>
#include <cstdlib>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// The ratio of specific heats of the tube's gas: 1.4 (single precision, 1.39999997615814208984375).
// A case file may give another (the set-up's gamma, handed to the single step).
inline constexpr double tube_gamma = sp(1.4f);

// Ideal gas of the ratio gamma: p = (gamma - 1) rho u. The sound speed is taken as
// sqrt((gamma - 1) u), without the factor gamma of the adiabatic sound speed; for rho = 1, u = 2.5
// and gamma = 1.4 it is about 1.0.
inline void p_gas(double gamma, double rho, double u, double& p, double& c) {
  p = ((gamma - 1.0) * rho) * u;
  c = std::sqrt((gamma - 1.0) * u);
}

// The tube's gas, gamma = 1.4.
inline void p_gas(double rho, double u, double& p, double& c) { p_gas(tube_gamma, rho, u, p, c); }

// Weakly compressible water: a fixed sound speed of 0.01 (single precision) and a pressure
// linear in the density, p = c^2 rho.
inline void p_art_water(double rho, double& p, double& c) {
  c = sp(0.01f);
  p = (c * c) * rho;
}

// The adiabatic sound speed of a particle of material `material` (1 gas, 2 water): of the gas
// sqrt(gamma p / rho) = sqrt(gamma (gamma - 1) u), larger by sqrt(gamma) than the sound speed of
// p_gas; of the water its fixed sound speed; 0 for any other material. The speed at which
// pressure waves cross the particles, which limits the time step.
inline double adiabatic_sound_speed(int material, double rho, double u, double gamma = tube_gamma) {
  double p = 0.0, c = 0.0;
  switch (material) {
    case 1: p_gas(gamma, rho, u, p, c); return std::sqrt(gamma) * c;
    case 2: p_art_water(rho, p, c); return c;
    default: return 0.0;
  }
}

// Pressure (in the state) and sound speed c of particles 1..n, real and boundary alike, from their
// density and internal energy; gamma is that of the gas. The sign of the type marks boundary
// particles; its magnitude is the material: 1 gas, 2 water. A particle of any other material keeps
// its previous pressure and sound speed. With adiabatic_sound_speed the gas's sound speed is the
// adiabatic one, sqrt(gamma) times that of p_gas (the same bits as adiabatic_sound_speed). The forces, the artificial viscosity and the artificial heat of the step read the
// values written here.
template <Config C>
void equation_of_state(int n, ParticleState<C.dim>& s, Arr<double>& c, double gamma = tube_gamma) {
  parallel_for(threads_of(C.threads), 1, n, [&](int i) {
    switch (std::abs(s.itype(i))) {
      case 1:
        p_gas(gamma, s.rho(i), s.u(i), s.p(i), c(i));
        if constexpr (C.adiabatic_sound_speed) c(i) = std::sqrt(gamma) * c(i);
        break;
      case 2: p_art_water(s.rho(i), s.p(i), c(i)); break;
      default: break;
    }
  });
}

}  // namespace tessola
