// The background grid of the linked-list search: its range, its number of cells for the
// current particle count, and the smoothing length measured in cells.
//
// The geometry is fixed: the range is [−10, 10] in every direction and the grid holds at most
// maxng = 100 × 100 × 1 cells. The number of cells follows the particle count so that a cell
// holds about three particles when the particles fill the range.
#pragma once

#include <cmath>

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// Largest number of cells per direction; also the declared extent of the grid.
inline constexpr int grid_maxng[3] = {100, 100, 1};
inline constexpr double grid_lower = -10.0;
inline constexpr double grid_upper = 10.0;
// Particles per cell aimed at.
inline constexpr double grid_particles_per_cell = 3.0;
// The exponent 1/3 of the three-dimensional cell count, in single precision.
inline constexpr double grid_third = sp(0.33333334f);
static_assert(grid_third == 0.3333333432674408);

// A small integer vector numbered from 1: cell numbers and cell counts per direction.
template <int D>
struct IVec {
  int v[D] = {};
  int& operator()(int d) { return v[d - 1]; }
  int operator()(int d) const { return v[d - 1]; }
};

// The cells of the background grid, grid(i, j, k), each holding the head of its chain of
// particles (0 for an empty cell). Fixed storage of grid_maxng cells.
class CellGrid {
 public:
  static constexpr int size = grid_maxng[0] * grid_maxng[1] * grid_maxng[2];
  CellGrid() : cells_("grid", size) {}

  // Position of cell (i, j, k) in the storage, 0-based; the first direction runs fastest.
  static int offset(int i, int j, int k) {
    return ((k - 1) * grid_maxng[1] + (j - 1)) * grid_maxng[0] + (i - 1);
  }
  int& operator()(int i, int j, int k) { return cells_(checked_offset(i, j, k) + 1); }
  int operator()(int i, int j, int k) const { return cells_(checked_offset(i, j, k) + 1); }
  int* data() { return cells_.data(); }
  const int* data() const { return cells_.data(); }

 private:
  static int checked_offset(int i, int j, int k) {
#ifdef TESSOLA_CHECKED
    if (i < 1 || i > grid_maxng[0]) fatal_index("grid (first direction)", i, grid_maxng[0]);
    if (j < 1 || j > grid_maxng[1]) fatal_index("grid (second direction)", j, grid_maxng[1]);
    if (k < 1 || k > grid_maxng[2]) fatal_index("grid (third direction)", k, grid_maxng[2]);
#endif
    return offset(i, j, k);
  }
  Arr<int> cells_;
};

namespace grid_detail {
// int(v): truncation toward zero. Values beyond ±2^30 (which no grid needs) saturate there and
// a NaN gives 0, so that an absurd smoothing length cannot produce an undefined conversion or
// an overflowing cell offset.
inline int truncate(double v) {
  constexpr double limit = 1073741824.0;  // 2^30
  if (v != v) return 0;
  if (v >= limit) return static_cast<int>(limit);
  if (v <= -limit) return -static_cast<int>(limit);
  return static_cast<int>(v);
}
inline int min_int(int a, int b) { return a < b ? a : b; }
}  // namespace grid_detail

// Sets up the grid for n particles and the smoothing length hsml:
//   ngridx(d)  number of cells in direction d (the first from n, the others so that the cells
//              are about square), at most grid_maxng(d);
//   ghsmlx(d)  int(ngridx(d) · hsml / dgeomx(d)) + 1, the smoothing length in cells plus one;
//   maxgridx, mingridx, dgeomx  the range and its extent;
// and clears the cells in use, grid(1..ngridx(1), 1..ngridx(2), 1..ngridx(3)). Cells outside
// that block are not touched.
template <Config C>
void init_grid(int n, double hsml, CellGrid& grid, IVec<C.dim>& ngridx, IVec<C.dim>& ghsmlx,
               Vec<C.dim>& maxgridx, Vec<C.dim>& mingridx, Vec<C.dim>& dgeomx) {
  constexpr int D = C.dim;
  static_assert(D >= 1 && D <= 3, "the background grid has one, two or three dimensions");
  using grid_detail::min_int;
  using grid_detail::truncate;

  // The range and its extent.
  for (int d = 1; d <= D; ++d) {
    maxgridx(d) = grid_upper;
    mingridx(d) = grid_lower;
  }
  for (int d = 1; d <= D; ++d) dgeomx(d) = maxgridx(d) - mingridx(d);

  // The number of cells, in double precision.
  const double dn = static_cast<double>(n);
  if constexpr (D == 1) {
    ngridx(1) = min_int(truncate(dn / grid_particles_per_cell) + 1, grid_maxng[0]);
  } else if constexpr (D == 2) {
    ngridx(1) = min_int(
        truncate(std::sqrt(dn * dgeomx(1) / (dgeomx(2) * grid_particles_per_cell))) + 1, grid_maxng[0]);
    ngridx(2) = min_int(truncate(static_cast<double>(ngridx(1)) * dgeomx(2) / dgeomx(1)) + 1, grid_maxng[1]);
  } else {
    ngridx(1) = min_int(truncate(std::pow(dn * dgeomx(1) * dgeomx(1) /
                                              (dgeomx(2) * dgeomx(3) * grid_particles_per_cell),
                                          grid_third)) +
                            1,
                        grid_maxng[0]);
    ngridx(2) = min_int(truncate(static_cast<double>(ngridx(1)) * dgeomx(2) / dgeomx(1)) + 1, grid_maxng[1]);
    ngridx(3) = min_int(truncate(static_cast<double>(ngridx(1)) * dgeomx(3) / dgeomx(1)) + 1, grid_maxng[2]);
  }

  // The smoothing length in cells; the cell count passes through single precision (exact).
  for (int d = 1; d <= D; ++d)
    ghsmlx(d) = truncate(static_cast<double>(static_cast<float>(ngridx(d))) * hsml / dgeomx(d)) + 1;

  // Clear the cells in use.
  int ngrid[3] = {1, 1, 1};
  for (int d = 1; d <= D; ++d) ngrid[d - 1] = ngridx(d);
  for (int k = 1; k <= ngrid[2]; ++k)
    for (int j = 1; j <= ngrid[1]; ++j)
      for (int i = 1; i <= ngrid[0]; ++i) grid(i, j, k) = 0;
}

}  // namespace tessola
