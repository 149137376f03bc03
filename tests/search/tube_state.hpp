// Particle sets of the shock tube for the search tests and the benchmark: positions and
// smoothing lengths as the generators make them, and the mirror particles of the walls of the
// two-dimensional tube.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"

namespace tessola::testing {

// The two-dimensional tube: 160 × 10 particles on each side of x = 0 at the centres of a
// lattice of spacing dx = 0.4 / 160, all with smoothing length dx. Returns 3200.
inline int tube_2d(ParticleState<2>& s) {
  const double L = sp(0.4f);
  const int nx = 160, ny = 10;
  const double dx = L / nx;
  const double H = ny * dx;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const int k = (i - 1) * ny + j;
      s.x(1, k) = (-L + (i - 1) * dx) + dx * 0.5;
      s.x(2, k) = (-(H * 0.5) + (j - 1) * dx) + dx * 0.5;
    }
  }
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const int k = j + nx * ny + (i - 1) * ny;
      s.x(1, k) = (i - 1) * dx + dx * 0.5;
      s.x(2, k) = (-(H * 0.5) + (j - 1) * dx) + dx * 0.5;
    }
  }
  const int ntotal = 2 * nx * ny;
  for (int k = 1; k <= ntotal; ++k) {
    s.hsml(k) = dx;
    s.itype(k) = 1;
  }
  return ntotal;
}

// Mirror images of the real particles 1..ntotal within three smoothing lengths of a wall of the
// box |x| <= 0.4, |y| <= 0.0125, appended after them: one per wall, three near a corner (the two
// wall mirrors and the point mirror). Returns their number.
inline int wall_mirrors(ParticleState<2>& s, int ntotal) {
  const double wall_x = sp(0.4f), wall_y = sp(0.0125f);
  int count = 0;
  auto add = [&](int i, double x1, double x2) {
    ++count;
    const int k = ntotal + count;
    s.x(1, k) = x1;
    s.x(2, k) = x2;
    s.hsml(k) = s.hsml(i);
    s.itype(k) = -1;
  };
  for (int i = 1; i <= ntotal; ++i) {
    const double x1 = s.x(1, i), x2 = s.x(2, i);
    const double b = 3.0 * s.hsml(i);
    const double L = (0 - wall_x) + b, R = wall_x - b, B = (0 - wall_y) + b, T = wall_y - b;
    const double left = -(wall_x + wall_x) - x1, right = (wall_x + wall_x) - x1;
    const double bottom = -(wall_y + wall_y) - x2, top = (wall_y + wall_y) - x2;
    if (x1 < L && B <= x2 && x2 <= T) add(i, left, x2);
    if (x1 > R && B <= x2 && x2 <= T) add(i, right, x2);
    if (x2 < B && L <= x1 && x1 <= R) add(i, x1, bottom);
    if (x2 > T && L <= x1 && x1 <= R) add(i, x1, top);
    if (x1 < L && x2 < B) add(i, left, x2), add(i, x1, bottom), add(i, left, bottom);
    if (x1 > R && x2 < B) add(i, right, x2), add(i, x1, bottom), add(i, right, bottom);
    if (x1 < L && x2 > T) add(i, left, x2), add(i, x1, top), add(i, left, top);
    if (x1 > R && x2 > T) add(i, right, x2), add(i, x1, top), add(i, right, top);
  }
  return count;
}

// The one-dimensional tube: 640 particles from −0.8 at spacing 0.8/640, then 160 at spacing
// 0.8/160 right of 0, all with smoothing length 0.015 / 2. Returns 800.
inline int tube_1d(ParticleState<1>& s) {
  const int k = 2;
  const double spacing = sp(0.8f) / (80 * k);
  for (int i = 1; i <= 320 * k; ++i) s.x(1, i) = (spacing * 0.25) * (i - 1) + (-sp(0.8f));
  for (int i = 320 * k + 1; i <= 400 * k; ++i) s.x(1, i) = spacing * (i - 320 * k);
  for (int i = 1; i <= 400 * k; ++i) {
    s.hsml(i) = sp(0.015f) / k;
    s.itype(i) = 1;
  }
  return 400 * k;
}

// The delivered state of a step: the real particles of the two-dimensional tube followed by
// their mirror images. Returns ntotal + nvirt (3200 + 2016).
inline int delivered_state(ParticleState<2>& s) {
  const int ntotal = tube_2d(s);
  return ntotal + wall_mirrors(s, ntotal);
}

}  // namespace tessola::testing
