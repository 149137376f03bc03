// Boundary particles without mass.
//
// The fixed wall rows that ghost_part can append (ghost_wall_rows) carry neither mass nor
// density: they mark the walls for the short-range wall repulsion alone. In the other pair
// terms such a particle enters as its zero mass times a quotient by its zero density, 0/0,
// which would make the rates of its real neighbours not-a-number. The pair loops that divide by
// a density therefore leave out the pairs with a massless particle, which is what the zero
// mass means. In every other configuration no particle is massless and the test compiles away.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"

namespace tessola {

template <Config C>
bool massless_pair(const ParticleState<C.dim>& s, int i, int j) {
  if constexpr (C.ghost_wall_rows) {
    return s.mass(i) == 0 || s.mass(j) == 0;
  } else {
    (void)s, (void)i, (void)j;
    return false;
  }
}

}  // namespace tessola
