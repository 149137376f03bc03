// Ghost particles: the four walls of the tube's box (tube.hpp: Box), x = x_left, x_right and
// y = y_bottom, y_top, represented by mirror images of the real particles near them. The box is
// data that the caller gives; the delivered tube's is tube::box (x = -0.4, 0.4, y = -0.0125,
// 0.0125).
//
// Every real particle within the band along a wall (ghost_band smoothing lengths, see
// ghost_band_width) gets its reflection in that wall (normal velocity reversed, tangential
// kept); a particle near a corner gets the two wall reflections and its reflection in the corner
// point (both components reversed). The ghosts carry the particle's mass, density, energy and
// smoothing length and the type -1. They are built afresh in every step in the slots after the
// real particles, written to the three boundary-particle files, and counted on the console every
// status_interval steps.
#pragma once

#include <algorithm>
#include <string>

#include "solver/boundary/boundary_files.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/tube.hpp"
#include "solver/search/search_reach.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

inline constexpr int ghost_band = 3;  // width of the band near a wall, in smoothing lengths
inline constexpr int ghost_type = -1;

// The smoothing length that the band must reach with the search_h band: a real particle lies
// inside the box, so the image of particle i lies at least i's distance from the wall away from
// it, and the search pairs the two only while that distance is below its cut-off. The grid
// searches with pair_h = first_particle cut off at support_scale · hsml(1) for every pair; the
// direct search, and the grid searches with pair_mean, at support_scale · (hsml(j) + hsml(i)) / 2
// for a partner j, never beyond the largest smoothing length of the real particles
// (search_reach.hpp). Not read with the own_h band.
template <Config C>
double ghost_band_reach(int ntotal, const Arr<double>& hsml) {
  if constexpr (C.ghost_band_rule() == GhostBand::own_h) {
    return 0.0;
  } else if constexpr (pairs_take_mean_h<C>()) {
    double largest = 0.0;
    for (int i = 1; i <= ntotal; ++i) largest = std::max(largest, hsml(i));
    return largest;
  } else {
    return ntotal > 0 ? grid_smoothing_length(hsml) : 0.0;
  }
}

// The width of the band along the walls within which a real particle of smoothing length h is
// mirrored: ghost_band (3) smoothing lengths. With own_h the particle's own, 3 h (the delivered
// band). With search_h the band reaches as far as the pair search (ghost_band_reach): 3 max(h,
// hsml(1)) with the grid searches of pair_h = first_particle, 3 (h + the largest h) / 2 with the
// searches that take the pair's mean (the direct search; the grid searches with pair_mean). Both
// are at least 3 h, so search_h keeps every ghost of own_h. Since ghost_band is not below any
// kernel's support_scale, every image that the search pairs with a real particle then exists;
// with own_h, where rule 2 has shrunk h below hsml(1) (the compressed gas behind the shock),
// images within the search's reach are missing and the wall leaks.
template <Config C>
double ghost_band_width(double h, double reach) {
  constexpr double band = static_cast<double>(ghost_band);
  if constexpr (C.ghost_band_rule() == GhostBand::own_h) {
    (void)reach;
    return band * h;
  } else if constexpr (pairs_take_mean_h<C>()) {
    return band * ((h + reach) * 0.5);
  } else {
    return band * std::max(h, reach);
  }
}
// The fixed wall rows: no mass, no density, no pressure, no energy; type -3.
inline constexpr RowState wall_row_state{0.0, 0.0, 0.0, -3};

// The ghosts of real particle i, in slot order: place(gx, gy, gvx, gvy) for each, from the
// eight tests in order. reach: ghost_band_reach of the step.
template <Config C, class Place>
inline void ghosts_of(const ParticleState<2>& s, const Box& box, int i, double reach, Place&& place) {
  const double x1 = s.x(1, i), x2 = s.x(2, i);
  const double vx1 = s.vx(1, i), vx2 = s.vx(2, i);
  const double b = ghost_band_width<C>(s.hsml(i), reach);

  // Band edges: a particle beyond an edge is within b of that wall.
  const double left = box.x_left + b;
  const double right = box.x_right - b;
  const double bottom = box.y_bottom + b;
  const double top = box.y_top - b;

  // Mirror images in the four walls.
  const double xl = (box.x_left + box.x_left) - x1;
  const double xr = (box.x_right + box.x_right) - x1;
  const double yb = (box.y_bottom + box.y_bottom) - x2;
  const double yt = (box.y_top + box.y_top) - x2;

  // The eight tests, each on its own, in this order. Approaching a wall is strict; the
  // ranges along a wall are inclusive.
  if (x1 < left && bottom <= x2 && x2 <= top) place(xl, x2, -vx1, vx2);
  if (x1 > right && bottom <= x2 && x2 <= top) place(xr, x2, -vx1, vx2);
  if (x2 < bottom && left <= x1 && x1 <= right) place(x1, yb, vx1, -vx2);
  if (x2 > top && left <= x1 && x1 <= right) place(x1, yt, vx1, -vx2);
  if (x1 < left && x2 < bottom) {
    place(xl, x2, -vx1, vx2);
    place(x1, yb, vx1, -vx2);
    place(xl, yb, -vx1, -vx2);
  }
  if (x1 > right && x2 < bottom) {
    place(xr, x2, -vx1, vx2);
    place(x1, yb, vx1, -vx2);
    place(xr, yb, -vx1, -vx2);
  }
  if (x1 < left && x2 > top) {
    place(xl, x2, -vx1, vx2);
    place(x1, yt, vx1, -vx2);
    place(xl, yt, -vx1, -vx2);
  }
  if (x1 > right && x2 > top) {
    place(xr, x2, -vx1, vx2);
    place(x1, yt, vx1, -vx2);
    place(xr, yt, -vx1, -vx2);
  }
}

// Stores one ghost of real particle i in slot k.
inline void store_ghost(ParticleState<2>& s, int i, int k, double gx, double gy, double gvx, double gvy) {
  s.x(1, k) = gx;
  s.x(2, k) = gy;
  s.vx(1, k) = gvx;
  s.vx(2, k) = gvy;
  s.mass(k) = s.mass(i);
  s.rho(k) = s.rho(i);
  s.u(k) = s.u(i);
  s.hsml(k) = s.hsml(i);
  s.itype(k) = ghost_type;
}

// The ghosts of real particles 1..ntotal on several threads: each thread counts the ghosts of a
// range of particles, the counts give every range its first slot, and each thread stores its
// range's ghosts from there, in the order of one thread. Stops the program, as the one-thread
// build does, when a ghost's slot would lie beyond the particle arrays. Returns their number.
template <Config C>
int build_ghosts_threaded(const Box& box, int ntotal, double reach, ParticleState<C.dim>& s, int threads) {
  int first[max_threads + 1];
  long long count[max_threads + 1] = {};
  for (int t = 0; t <= threads; ++t) first[t] = 1 + static_cast<int>(static_cast<long long>(ntotal) * t / threads);
  parallel_parts(threads, [&](int t) {
    long long c = 0;
    for (int i = first[t]; i < first[t + 1]; ++i) ghosts_of<C>(s, box, i, reach, [&c](double, double, double, double) { ++c; });
    count[t + 1] = c;
  });
  for (int t = 0; t < threads; ++t) count[t + 1] += count[t];
  if (count[threads] > s.x.capacity() - ntotal) require_boundary_slot(s.x, ntotal, s.x.capacity() + 1LL);
  parallel_parts(threads, [&](int t) {
    int k = ntotal + static_cast<int>(count[t]);
    for (int i = first[t]; i < first[t + 1]; ++i)
      ghosts_of<C>(s, box, i, reach,
                   [&](double gx, double gy, double gvx, double gvy) { store_ghost(s, i, ++k, gx, gy, gvx, gvy); });
  });
  return static_cast<int>(count[threads]);
}

// Real particles from which the ghosts are built on several threads: fewer than the other
// particle loops need, because the boundary files' lines are then formatted by about the threads
// that stored their ghosts (equal shares of the lines lie near the shares of the ghosts), and
// few ghosts' values move from one core's cache to the other's.
inline constexpr int ghost_parallel_minimum = 1024;

// Builds the ghosts of real particles 1..ntotal in the walls of `box` (and the fixed wall rows,
// when switched on) in the slots after them and returns their number. Stops the program before a
// slot beyond the particle arrays would be written.
template <Config C>
int build_ghosts(const Box& box, int ntotal, ParticleState<C.dim>& s) {
  static_assert(C.dim == 2, "ghost particles are two-dimensional");
  int count = 0;

  const double reach = ghost_band_reach<C>(ntotal, s.hsml);
  const int threads = threads_of(C.threads);
  if (threads > 1 && ntotal >= ghost_parallel_minimum) {
    count = build_ghosts_threaded<C>(box, ntotal, reach, s, threads);
  } else {
    for (int i = 1; i <= ntotal; ++i) {
      ghosts_of<C>(s, box, i, reach, [&](double gx, double gy, double gvx, double gvy) {
        ++count;
        const int k = ntotal + count;
        require_boundary_slot(s.x, ntotal, k);
        store_ghost(s, i, k, gx, gy, gvx, gvy);
      });
    }
  }
  const int ghosts = count;

  // Fixed wall rows (switched off in the delivered configuration): 120 particles of type -3 on
  // the outline of the rectangle from (0, 0) to the box's top right corner.
  if constexpr (C.ghost_wall_rows) {
    const double wall_x = box.x_right;
    const double wall_y = box.y_top;
    const double dx = wall_x / 40;
    const double dy = wall_y / 20;
    for (int k = 1; k <= 41; ++k) place_at_rest(s, ntotal, count, (k - 1) * dx, wall_y);
    for (int k = 1; k <= 41; ++k) place_at_rest(s, ntotal, count, (k - 1) * dx, 0);
    for (int k = 1; k <= 19; ++k) place_at_rest(s, ntotal, count, 0, k * dy);
    for (int k = 1; k <= 19; ++k) place_at_rest(s, ntotal, count, wall_x, k * dy);
    set_row_state(s, ntotal + ghosts + 1, ntotal + count, wall_row_state, dx, dy);
  }

  // Reversed ghost velocity (switched off in the delivered configuration): the x-velocity of
  // every ghost, not of the wall rows, changes sign.
  if constexpr (C.ghost_reverse_vx) {
    for (int k = ntotal + 1; k <= ntotal + ghosts; ++k) s.vx(1, k) = -s.vx(1, k);
  }

  return count;
}

// Copies field(i) of every real particle i into its ghosts, field(k): the ghosts that build_ghosts
// made in the same step, found again in the same slot order (the positions and smoothing lengths
// that placed them have not changed since). For the quantities that a ghost must share with its
// particle but that are computed after the ghosts were built: the summed density, whose sum over
// a ghost's neighbours would lack everything beyond the band, and the viscosity coefficient.
template <Config C>
void mirror_into_ghosts(const Box& box, int ntotal, ParticleState<C.dim>& s, Arr<double>& field) {
  static_assert(C.dim == 2 && !C.virtual_particles && !C.ghost_wall_rows,
                "the ghosts follow the real particles directly only without virtual particles and wall rows");
  const double reach = ghost_band_reach<C>(ntotal, s.hsml);
  int k = ntotal;
  for (int i = 1; i <= ntotal; ++i) {
    ghosts_of<C>(s, box, i, reach, [&](double, double, double, double) { field(++k) = field(i); });
  }
}

// The ghosts in the walls of the delivered tube's box.
template <Config C>
int build_ghosts(int ntotal, ParticleState<C.dim>& s) {
  return build_ghosts<C>(tube::box, ntotal, s);
}

// The boundary routine of the delivered configuration: the ghosts in the walls of `box` in slots
// ntotal+1..ntotal+nvirt, written to the boundary-particle files (formatted in `text`, kept by the
// caller), and their number on the console every status_interval steps.
template <Config C>
void ghost_part(const Box& box, int current_step, int ntotal, int& nvirt, ParticleState<C.dim>& s,
                FileBuffer& text) {
  nvirt = build_ghosts<C>(box, ntotal, s);
  write_boundary_files<C>(ntotal, nvirt, s, text);
  print_boundary_statistics<C>(current_step, nvirt);
}

// The same for one call in the delivered tube's box, with storage of its own.
template <Config C>
void ghost_part(int current_step, int ntotal, int& nvirt, ParticleState<C.dim>& s) {
  FileBuffer text;
  ghost_part<C>(tube::box, current_step, ntotal, nvirt, s, text);
}

}  // namespace tessola
