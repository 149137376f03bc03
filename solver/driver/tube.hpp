// Data for the layers above the driver: the shock tube's two gas states, the extent of the two
// set-ups and the walls of the two-dimensional tube's box, as constants and the formulas of their
// resolution. The generators (input.hpp) and both boundary routines (ghost_part.hpp,
// virt_part.hpp) read their geometry from here.
//
// Both tubes hold a high-pressure gas left of the diaphragm x = 0 and a low-pressure gas right of
// it, at rest:
//   left  rho 1     p 1       u 2.5
//   right rho 0.25  p 0.1795  u 1.795   (single-precision constants)
// which satisfy p = (1.4 - 1) rho u up to the rounding of the constants.
#pragma once

#include "solver/driver/param.hpp"

namespace tessola {

// The walls of a two-dimensional tube's box, x = x_left and x_right, y = y_bottom and y_top: data
// of the boundary routines (ghost_part.hpp, virt_part.hpp), which the set-up of the run gives them.
struct Box {
  double x_left = 0, x_right = 0, y_bottom = 0, y_top = 0;
};

}  // namespace tessola

namespace tessola::tube {

inline constexpr double rho_left = 1.0, p_left = 1.0, u_left = 2.5;
inline constexpr double rho_right = 0.25, p_right = sp(0.1795f), u_right = sp(1.795f);

// The two-dimensional tube at the resolution k: each gas fills a block of length `length` beside
// x = 0 with nx = 80 k columns and ny = 5 k rows of particles on one square lattice of spacing
// length / nx, with the smoothing length equal to the spacing. The delivered tube, k = 2, has
// 160 x 10 particles on each side at the spacing 0.0025.
inline constexpr double length = sp(0.4f);
constexpr int columns(int k) { return 80 * k; }
constexpr int rows(int k) { return 5 * k; }
// The masses that give the densities 1 and 0.25 at k = 2 are (rho / 80068.9453125) / 2
// (80068.9453125 single precision, about 1 / (2 dx^2)); at other k they are scaled by
// (2 / k)^2, the area of a lattice cell against the delivered one, so that the densities stay.
// The factor is exactly 1 at k = 2.
constexpr double mass_scale_2d(int k) { return (2.0 / k) * (2.0 / k); }

// The walls of its box: x = -wall_x and +wall_x, y = -wall_y and +wall_y, the outline of the
// two blocks.
inline constexpr double wall_x = sp(0.4f);
inline constexpr double wall_y = sp(0.0125f);
inline constexpr Box box{-wall_x, wall_x, -wall_y, wall_y};

// The one-dimensional tube at the resolution k: each gas fills length_1d beside x = 0; it has no
// walls. 320 k particles at the spacing s / 4 on the left, 80 k at s = length_1d / (80 k) on the
// right, all of the mass 1 / (400 k), so the density ratio 4 comes from the spacings; the
// smoothing length is 0.015 / k. The delivered tube, k = 2, has 640 + 160 particles.
inline constexpr double length_1d = sp(0.8f);
constexpr int particles_left_1d(int k) { return 320 * k; }
constexpr int particles_1d(int k) { return 400 * k; }

// The real particles of the tube that the configuration generates.
constexpr int real_particles(const Config& c) {
  return c.tube_setup == TubeSetup::one_d ? particles_1d(c.resolution)
                                          : 2 * columns(c.resolution) * rows(c.resolution);
}

// The particle spacing of the generated tube: the lattice spacing in two dimensions, the spacing
// of the right (low-density) gas in one; the left gas of the one-dimensional tube is four times
// as dense.
constexpr double spacing(const Config& c) {
  return c.tube_setup == TubeSetup::one_d ? length_1d / (80 * c.resolution) : length / columns(c.resolution);
}

// The initial smoothing length of every particle of the generated tube.
constexpr double smoothing_length(const Config& c) {
  return c.tube_setup == TubeSetup::one_d ? sp(0.015f) / c.resolution : length / columns(c.resolution);
}

// The ends of the generated tube, x = -half_length and +half_length: the walls of the
// two-dimensional box, which its ghost or virtual particles make; the free ends of the
// one-dimensional tube (and of a two-dimensional one without boundary particles).
constexpr double half_length(const Config& c) { return c.tube_setup == TubeSetup::one_d ? length_1d : wall_x; }
constexpr bool has_walls(const Config& c) {
  return c.tube_setup == TubeSetup::two_d && (c.ghost_particles || c.virtual_particles);
}

}  // namespace tessola::tube
