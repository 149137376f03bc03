// Linked-list pair search over the background grid.
//
// The particles are sorted into the cells of the background grid (init_grid, grid_geom), each
// cell keeping a chain of its particles in descending order. The list of pairs is the one of the
// walk over that grid: for i = 1..n−1 in ascending order, the cells of the box around i's cell,
// the third direction outermost and the first innermost, and within a cell the partners j > i
// in descending order, every pair whose distance is below support_scale · hsml(1). The whole
// search uses the single smoothing length hsml(1): for the grid, the cut-off and the kernel.
//
// How the list is found. The background grid is coarse (cells of 20/ngridx, about 0.5 for the
// delivered tube), so walking its box tests nearly every pair when the particles are dense.
// Instead, the candidates come from a finer cell list of our own whose cells are at least as
// wide as the cut-off (count, prefix sum, permutation; storage in SearchGrid, no allocation per
// call): a partner within the cut-off lies in the particle's own fine cell or in one of its
// neighbours. The distance and the accept test are those of the walk, bit for bit. Each
// particle's accepted partners are then put into the walk's order by the key it implies:
// background cell of the partner (third, second, first direction), then descending partner.
//
// Reach. The walk's box extends ghsmlx(d) = int(ngridx·h/dgeomx) + 1 cells on each side, which
// covers one smoothing length, not the cut-off of support_scale smoothing lengths: when a cell is
// narrower than the cut-off, it misses pairs that interact. This search finds every pair within
// the cut-off, which is what the walk gives whenever its box covers the cut-off (always so for
// the delivered tube, whose cells are about 0.5 wide against a cut-off of 0.0075). ghsmlx keeps
// its value.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "solver/driver/state.hpp"
#include "solver/search/grid_geom.hpp"
#include "solver/search/init_grid.hpp"
#include "solver/search/kernel.hpp"
#include "solver/search/pair_append.hpp"
#include "solver/search/pair_statistics.hpp"
#include "solver/search/search_reach.hpp"
#include "solver/support/array.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

namespace search_detail {
// Fine cells per direction at most: a fixed total of about 65536 cells.
template <int Dim>
constexpr int fine_side() {
  return Dim == 1 ? 65536 : Dim == 2 ? 256 : 40;
}
template <int Dim>
constexpr int fine_cells() {
  int total = 1;
  for (int d = 0; d < Dim; ++d) total *= fine_side<Dim>();
  return total;
}
}  // namespace search_detail

// Storage of the grid searches, kept between calls and owned by the caller. Every call rebuilds
// what it reads.
template <int Dim>
struct SearchGrid {
  explicit SearchGrid(int maxn)
      : celldata("celldata", maxn),
        gcell("gcell", maxn),
        fine_start("fine_start", search_detail::fine_cells<Dim>() + 1),
        fine_cell("fine_cell", maxn),
        fine_list("fine_list", maxn),
        fine_x("fine_x", maxn),
        order_key("order_key", maxn),
        partners("partners", maxn) {}

  // The background grid of the current call (init_grid, grid_geom).
  CellGrid grid;          // head of each cell's chain: its highest-numbered particle, 0 if empty
  Arr<int> celldata;      // next lower-numbered particle in the same cell, 0 at the end
  Arr2<int, 3> gcell;     // cell of each particle, gcell(d, i)
  IVec<3> xgcell;         // cell of the particle being sorted
  IVec<Dim> ngridx;       // cells per direction
  IVec<Dim> ghsmlx;       // smoothing length in cells, plus one
  Vec<Dim> maxgridx, mingridx, dgeomx;

  // The fine cell list that finds the candidates.
  IVec<Dim> nfine;                 // fine cells per direction
  Arr<int> fine_start;             // particles of fine cell c: fine_list[fine_start[c] .. fine_start[c+1])
  Arr<int> fine_cell;              // fine cell of each particle (0-based linear index)
  Arr<int> fine_list;              // particle numbers, by fine cell, ascending within a cell
  Arr2<double, Dim> fine_x;        // their positions, in the same order
  Arr<std::uint64_t> order_key;    // background cell offset of each particle, shifted left by 32
  Arr<std::uint64_t> partners;     // accepted partners of one particle, as sort keys
};

namespace search_detail {

// Sort key of partner j: background cell in the walk's order, then descending j.
inline std::uint64_t partner_key(std::uint64_t cell_key, int j) {
  return cell_key | static_cast<std::uint32_t>(0x7fffffff - j);
}
inline int partner_of(std::uint64_t key) {
  return 0x7fffffff - static_cast<int>(static_cast<std::uint32_t>(key & 0xffffffffu));
}

inline void sort_keys(std::uint64_t* first, int count) {
  if (count > 32) {
    std::sort(first, first + count);
    return;
  }
  for (int a = 1; a < count; ++a) {
    const std::uint64_t k = first[a];
    int b = a;
    while (b > 0 && first[b - 1] > k) {
      first[b] = first[b - 1];
      --b;
    }
    first[b] = k;
  }
}

// The set-up of the search: counts cleared, grid set up, particles sorted into its cells.
// Also records each particle's order key and the particles' bounding box.
template <Config C>
void sort_into_grid(int n, double h1, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                    SearchGrid<C.dim>& g, double* lo, double* hi) {
  constexpr int D = C.dim;
  int* countiac = pairs.countiac.data();
  for (int i = 0; i < n; ++i) countiac[i] = 0;

  init_grid<C>(n, h1, g.grid, g.ngridx, g.ghsmlx, g.maxgridx, g.mingridx, g.dgeomx);

  for (int d = 0; d < D; ++d) {
    lo[d] = grid_upper;
    hi[d] = grid_lower;
  }
  const double* xs = x.data();
  for (int i = 1; i <= n; ++i) {
    Vec<D> xi;
    for (int d = 1; d <= D; ++d) xi(d) = xs[static_cast<long>(i - 1) * D + d - 1];
    grid_geom<C>(i, xi, g.ngridx, g.maxgridx, g.mingridx, g.dgeomx, g.xgcell);
    for (int d = 1; d <= 3; ++d) g.gcell(d, i) = g.xgcell(d);
    int& head = g.grid(g.xgcell(1), g.xgcell(2), g.xgcell(3));
    g.celldata(i) = head;
    head = i;
    g.order_key(i) = static_cast<std::uint64_t>(CellGrid::offset(g.xgcell(1), g.xgcell(2), g.xgcell(3))) << 32;
    for (int d = 0; d < D; ++d) {
      lo[d] = std::min(lo[d], xi(d + 1));
      hi[d] = std::max(hi[d], xi(d + 1));
    }
  }
}

// Builds the fine cell list of particles 1..n for the cut-off `cut` (> 0). A cell is at least
// cut · (1 + 2^-20) wide, so that two particles whose computed distance is below the cut-off
// have fine cells that differ by at most one in every direction: the rounding of positions and
// cell coordinates (relative 1e-16, on at most 65536 cells) is far inside that margin. Cells are
// widened when the particles' extent would need more than the fixed number of cells; clamping
// a coordinate onto the last cell keeps neighbours neighbours.
template <Config C>
void build_fine_cells(int n, double cut, const Arr2<double, C.dim>& x, SearchGrid<C.dim>& g, const double* lo,
                      const double* hi) {
  constexpr int D = C.dim;
  constexpr int side = fine_side<D>();
  double extent = 0.0;
  for (int d = 0; d < D; ++d) extent = std::max(extent, hi[d] - lo[d]);
  double width = cut * (1.0 + 0x1p-20);
  width = std::max(width, extent / (side - 1));
  width = std::max(width, 1e-280);  // keeps 1/width finite and accurate
  const double inv = 1.0 / width;

  int nf[3] = {1, 1, 1};
  for (int d = 0; d < D; ++d) {
    const double cells = (hi[d] - lo[d]) * inv;
    nf[d] = cells < side - 1 ? static_cast<int>(cells) + 1 : side;
    g.nfine(d + 1) = nf[d];
  }
  const int ncell = nf[0] * nf[1] * nf[2];

  // Fine cell of every particle; coordinates clamped onto the cells in use.
  const double* xs = x.data();
  int* cell_of = g.fine_cell.data();
  for (int i = 0; i < n; ++i) {
    int c = 0;
    for (int d = D - 1; d >= 0; --d) {
      const double t = (xs[static_cast<long>(i) * D + d] - lo[d]) * inv;
      int k = 0;
      if (t >= 1.0) k = t < nf[d] ? static_cast<int>(t) : nf[d] - 1;
      c = c * nf[d] + k;
    }
    cell_of[i] = c;
  }

  // Count.
  int* start = g.fine_start.data();
  for (int c = 0; c <= ncell; ++c) start[c] = 0;
  for (int i = 0; i < n; ++i) start[cell_of[i] + 1] += 1;
  // Compute offsets.
  for (int c = 0; c < ncell; ++c) start[c + 1] += start[c];
  // Compute the permutation: ascending particle numbers within each cell. The cursor of cell c
  // runs in start[c]; afterwards start[c] is the end of cell c, i.e. the start of cell c + 1.
  int* list = g.fine_list.data();
  double* fx = g.fine_x.data();
  for (int i = 0; i < n; ++i) {
    const int p = start[cell_of[i]]++;
    list[p] = i + 1;
    for (int d = 0; d < D; ++d) fx[static_cast<long>(p) * D + d] = xs[static_cast<long>(i) * D + d];
  }
  for (int c = ncell; c > 0; --c) start[c] = start[c - 1];
  start[0] = 0;
}

// The pairs of particles 1..n in the walk's order (see the top of this file).
template <Config C>
void find_pairs(int n, double h1, double cut, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                SearchGrid<C.dim>& g) {
  constexpr int D = C.dim;
  const double* xs = x.data();
  const double* fx = g.fine_x.data();
  const int* list = g.fine_list.data();
  const int* start = g.fine_start.data();
  const int* cell_of = g.fine_cell.data();
  const std::uint64_t* key = g.order_key.data();
  std::uint64_t* found = g.partners.data();
  int* countiac = pairs.countiac.data();
  int nf[3] = {1, 1, 1};
  for (int d = 0; d < D; ++d) nf[d] = g.nfine(d + 1);
  const double factor = kernel_factor<C>(h1);
  // A squared distance at or above `reject` has its root at or above the cut-off: the bound lies
  // 1e-12 above cut², far beyond the rounding of the square and of the root, so skipping the root
  // there changes no decision. Below it the root and the strict test decide as in the walk. For a
  // cut-off whose square is not a normal number every candidate takes the root.
  const double reject = (cut > 1e-150 && cut < 1e150) ? cut * cut * (1.0 + 1e-12)
                                                      : std::numeric_limits<double>::infinity();
  int niac = 0;

  for (int i = 1; i <= n - 1; ++i) {
    const double* xi = xs + static_cast<long>(i - 1) * D;
    // Fine cell coordinates of i and the block of cells around it.
    int ci[3] = {0, 0, 0};
    int c = cell_of[i - 1];
    for (int d = 0; d < D; ++d) {
      ci[d] = c % nf[d];
      c /= nf[d];
    }
    int cmin[3], cmax[3];
    for (int d = 0; d < 3; ++d) {
      cmin[d] = ci[d] > 0 ? ci[d] - 1 : 0;
      cmax[d] = ci[d] < nf[d] - 1 ? ci[d] + 1 : nf[d] - 1;
    }

    // Candidates j > i in the block; each cell lists its particles in ascending order. The cells
    // are scanned from the top down, which leaves the keys nearly sorted when the particles are
    // numbered along the directions, as the tube's are.
    int nfound = 0;
    for (int cz = cmax[2]; cz >= cmin[2]; --cz) {
      for (int cy = cmax[1]; cy >= cmin[1]; --cy) {
        const int row = (cz * nf[1] + cy) * nf[0];
        for (int cx = cmax[0]; cx >= cmin[0]; --cx) {
          const int first = start[row + cx];
          for (int p = start[row + cx + 1] - 1; p >= first; --p) {
            const int j = list[p];
            if (j <= i) break;
            const double* xj = fx + static_cast<long>(p) * D;
            double dx = xi[0] - xj[0];
            double rr = dx * dx;
            for (int d = 1; d < D; ++d) {
              dx = xi[d] - xj[d];
              rr = rr + dx * dx;
            }
            if (rr < reject && std::sqrt(rr) < cut) found[nfound++] = partner_key(key[j - 1], j);
          }
        }
      }
    }

    // The walk's order, then the pairs with their kernel values.
    sort_keys(found, nfound);
    for (int a = 0; a < nfound; ++a) {
      const int j = partner_of(found[a]);
      Vec<D> dx;
      const double r = std::sqrt(separation<D>(xi, xs + static_cast<long>(j - 1) * D, dx));
      append_pair<C>(pairs, niac, countiac, i, j, " >>> Error <<< : too many interactions",
                     [&](double& w, Vec<D>& tdwdx) { kernel_with_factor<C>(r, dx, h1, factor, w, tdwdx); });
    }
  }
  pairs.niac = niac;
}

}  // namespace search_detail

// Builds the pair list of particles 1..n with the background grid (see the top of this file):
// the search behind link_list and tree_search. Only hsml(1) is read. The grid storage g is the
// caller's. The list holds pair_capacity() pairs; one more accepted pair stops the program.
template <Config C>
void find_grid_pairs(int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                     SearchGrid<C.dim>& g) {
  using namespace search_detail;
  hsml.require(1);
  if (n > 0) {
    x.require(n);
    pairs.countiac.require(n);
    g.celldata.require(n);
  }
  const double h1 = grid_smoothing_length(hsml);
  double lo[C.dim], hi[C.dim];
  sort_into_grid<C>(n, h1, x, pairs, g, lo, hi);

  pairs.niac = 0;
  const double cut = C.support_scale() * h1;
  // A cut-off that is not positive (or not a number) accepts no pair.
  if (n >= 2 && cut > 0.0) {
    build_fine_cells<C>(n, cut, x, g, lo, hi);
    find_pairs<C>(n, h1, cut, x, pairs, g);
  }
}

// The linked-list search (pair_search = link_list): the pair list of find_grid_pairs, then the
// statistics of its counts every status_interval steps.
template <Config C>
void link_list(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
               PairList<C.dim>& pairs, SearchGrid<C.dim>& grid) {
  find_grid_pairs<C>(n, hsml, x, pairs, grid);
  pair_statistics<C>(current_step, n, pairs.niac, pairs.countiac);
}

}  // namespace tessola
