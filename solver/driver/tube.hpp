// The shock tube: the two gas states, the extent of the two set-ups and the walls of the
// two-dimensional tube's box. The generators (input.hpp) and both boundary routines
// (ghost_part.hpp, virt_part.hpp) read their geometry from here.
//
// Both tubes hold a high-pressure gas left of the diaphragm x = 0 and a low-pressure gas right of
// it, at rest:
//   left  rho 1     p 1       u 2.5
//   right rho 0.25  p 0.1795  u 1.795   (single-precision constants)
// which satisfy p = (1.4 - 1) rho u up to the rounding of the constants.
#pragma once

#include "solver/driver/param.hpp"

namespace tessola::tube {

inline constexpr double rho_left = 1.0, p_left = 1.0, u_left = 2.5;
inline constexpr double rho_right = 0.25, p_right = sp(0.1795f), u_right = sp(1.795f);

// The two-dimensional tube: each gas fills a block of length `length` beside x = 0 with nx
// columns and ny rows of particles on one square lattice of spacing length / nx.
inline constexpr double length = sp(0.4f);
inline constexpr int nx = 160;
inline constexpr int ny = 10;

// The walls of its box: x = -wall_x and +wall_x, y = -wall_y and +wall_y, the outline of the
// two blocks.
inline constexpr double wall_x = sp(0.4f);
inline constexpr double wall_y = sp(0.0125f);

// The one-dimensional tube: each gas fills length_1d beside x = 0; it has no walls.
inline constexpr double length_1d = sp(0.8f);

}  // namespace tessola::tube
