// Equations of state: pressure and sound speed of one particle.
#pragma once

#include <cmath>

#include "solver/driver/param.hpp"

namespace tessola {

// Ideal gas with gamma = 1.4 (single precision, 1.39999997615814208984375):
// p = (gamma - 1) rho u. The sound speed is taken as sqrt((gamma - 1) u), without the factor
// gamma of the adiabatic sound speed; for rho = 1, u = 2.5 it is about 1.0.
inline void p_gas(double rho, double u, double& p, double& c) {
  constexpr double gamma = sp(1.4f);
  p = ((gamma - 1.0) * rho) * u;
  c = std::sqrt((gamma - 1.0) * u);
}

// Weakly compressible water: a fixed sound speed of 0.01 (single precision) and a pressure
// linear in the density, p = c^2 rho.
inline void p_art_water(double rho, double& p, double& c) {
  c = sp(0.01f);
  p = (c * c) * rho;
}

}  // namespace tessola
