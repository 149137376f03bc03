// Dynamic viscosity of every particle, by material: 0 for the gas, 0.001 for water.
#pragma once

#include <cstdlib>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// Particles 1..n, real and boundary alike (only the magnitude of the type counts). A particle
// of any other material keeps the viscosity it had.
template <Config C>
void viscosity(int n, const ParticleState<C.dim>& s, Arr<double>& eta) {
  constexpr double eta_water = sp(0.001f);
  constexpr double eta_gas = 0.0;
  parallel_for(threads_of(C.threads), 1, n, [&](int i) {
    switch (std::abs(s.itype(i))) {
      case 1: eta(i) = eta_gas; break;
      case 2: eta(i) = eta_water; break;
      default: break;
    }
  });
}

}  // namespace tessola
