// Linked-list pair search over the background grid.
//
// The list of pairs is the one of the walk over the background grid (init_grid, grid_geom) in
// which each cell chains its particles in descending order: for i = 1..n−1 in ascending order,
// the cells of the box around i's cell, the third direction outermost and the first innermost,
// and within a cell the partners j > i in descending order, every pair whose distance is below
// its cut-off. Which cut-off and which kernel a pair has is the pair rule's (pair_h): with
// first_particle the single smoothing length hsml(1) serves every pair, for the cut-off
// support_scale · hsml(1) and the kernel (GridPairRule); with pair_mean each pair has its own
// mean smoothing length (hsml(i) + hsml(j)) · 0.5, with the arithmetic of the direct search, so
// that the pairs and their kernel values are the direct search's, in the walk's order
// (PairMeanRule). The background grid is set up with hsml(1) under either rule.
//
// How the list is found. The background grid is coarse (cells of 20/ngridx, about 0.5 for the
// delivered tube), so walking its box tests nearly every pair when the particles are dense.
// Instead, the candidates come from a finer cell list of our own whose cells are at least as
// wide as the largest cut-off of any pair, the rule's reach, or a third of it with pair_mean
// (count, prefix sum, permutation; storage in SearchGrid, no allocation per call): a partner
// within its cut-off lies in the particle's own fine cell or in one of its neighbours, or with
// pair_mean in the cells that meet the box of the particle's largest cut-off around it
// (partner_block). The distance and the accept test are
// those of the walk (with pair_mean, of the direct search), bit for bit. Each particle's accepted partners are then put into the walk's
// order by the key it implies: background cell of the partner (third, second, first direction),
// then descending partner. No chain is built: the key of a particle is all the search needs of
// its background cell.
//
// Threads. Each thread finds the partners of an equal share of the first particles, in order.
// The first share's pairs begin the list, so they go straight to their place; every other share
// appends its partners to its thread's own buffer. Once every share's count is known, each of
// those shares' pairs are set in place after those of the shares before it, and the kernel is
// evaluated over the list in equal parts. The list, its order and every value are those of one
// thread. Last, the list is divided among the threads for the pair loops (pair_chunks.hpp).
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
#include <vector>

#include "solver/driver/state.hpp"
#include "solver/search/grid_geom.hpp"
#include "solver/search/init_grid.hpp"
#include "solver/search/kernel.hpp"
#include "solver/search/pair_append.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/search/pair_statistics.hpp"
#include "solver/search/search_reach.hpp"
#include "solver/support/array.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

namespace search_detail {
// The fine cells of a call are at most fine_cells_per_particle cells per particle (and a few more
// for tiny sets): their storage follows the particle count, whatever the particles' extent.
inline constexpr int fine_cells_per_particle = 2;
inline constexpr int fine_cells_minimum = 64;
// At most this many fine cells per direction, which keeps the rounding of cell coordinates far
// below the margin of the cell width (see build_fine_cells).
inline constexpr double fine_side_limit = 16777216.0;  // 2^24
// Fewer particles than this are searched on one thread.
inline constexpr int search_parallel_minimum = 2048;

inline int fine_cell_capacity(int particles) {
  const long long cells = static_cast<long long>(fine_cells_per_particle) * (particles > 0 ? particles : 0) +
                          fine_cells_minimum;
  return static_cast<int>(std::min<long long>(cells, 1LL << 30));
}
}  // namespace search_detail

// Storage of the grid searches, kept between calls and owned by the caller. Every call rebuilds
// what it reads. On more than one thread, every thread but the first also keeps the partners its
// share of the particles finds, up to max_interaction of them.
template <int Dim>
struct SearchGrid {
  // For a search on one thread.
  explicit SearchGrid(int maxn) : SearchGrid(maxn, 1, 0) {}
  SearchGrid(int maxn, int threads, int max_interaction)
      : fine_start("fine_start", search_detail::fine_cell_capacity(maxn) + 1),
        fine_cell("fine_cell", maxn),
        fine_list("fine_list", maxn),
        fine_x("fine_x", maxn),
        order_key("order_key", maxn) {
    const int parts = threads > 1 ? threads : 1;
    for (int t = 0; t < parts; ++t) keys.emplace_back("partner_keys", maxn);
    for (int t = 1; t < parts; ++t) found.emplace_back("partners", max_interaction);
  }
  int threads() const { return static_cast<int>(keys.size()); }
  // The threads that can search a list of `capacity` pairs: all of them when every thread's
  // buffer holds that many partners, else one.
  int threads_for(long long capacity) const {
    for (const Arr<int>& partners : found)
      if (partners.capacity() < capacity) return 1;
    return threads();
  }

  // The background grid of the current call (init_grid).
  CellGrid grid;          // cleared by init_grid; the search keeps no chains in it
  IVec<Dim> ngridx;       // cells per direction
  IVec<Dim> ghsmlx;       // smoothing length in cells, plus one
  Vec<Dim> maxgridx, mingridx, dgeomx;

  // The fine cell list that finds the candidates.
  IVec<Dim> nfine;                 // fine cells per direction
  Arr<int> fine_start;             // particles of fine cell c: fine_list[fine_start[c] .. fine_start[c+1])
  Arr<int> fine_cell;              // fine cell of each particle (0-based linear index)
  Arr<int> fine_list;              // particle numbers, by fine cell, ascending within a cell
  Arr2<double, Dim> fine_x;        // their positions, in the same order
  double fine_lo[3] = {};          // lower corner of the fine cells
  double fine_inv = 0.0;           // fine cells per unit length
  Arr<std::uint32_t> order_key;    // background cell offset of each particle

  // Per thread: the accepted partners of one particle, as sort keys.
  std::vector<Arr<std::uint64_t>> keys;
  // Per thread t >= 1 (found[t - 1]): the partners of its share, in order.
  std::vector<Arr<int>> found;
};

// The grid storage for configuration C: one thread's, or every thread's with their partners.
template <Config C>
SearchGrid<C.dim> make_search_grid() {
  return SearchGrid<C.dim>(C.particle_capacity(), threads_of(C.threads), C.pair_capacity());
}

// How the grid search measures its pairs with pair_h = first_particle: every pair with the
// smoothing length of particle 1, hsml(1), for its cut-off support_scale · hsml(1) and for its
// kernel. The search tests a candidate pair with a rule's accepts() and evaluates the kernel of
// an accepted pair with its kernel(), in no other place; its fine cells are the rule's `reach`
// wide at least, and its background grid is set up with the rule's h.
template <Config C>
struct GridPairRule {
  explicit GridPairRule(double h1)
      : h(h1),
        cut(C.support_scale() * h1),
        // A squared distance at or above `reject` has its root at or above the cut-off: the bound
        // lies 1e-12 above cut², far beyond the rounding of the square and of the root, so
        // skipping the root there changes no decision. Below it the root and the strict test
        // decide as in the walk. For a cut-off whose square is not a normal number every
        // candidate takes the root.
        reject((cut > 1e-150 && cut < 1e150) ? cut * cut * (1.0 + 1e-12) : std::numeric_limits<double>::infinity()),
        factor(kernel_factor<C>(h1)),
        reach(cut) {}

  double h;       // the smoothing length of every pair
  double cut;     // the cut-off of every pair
  double reject;  // squared distances at or above it are beyond the cut-off
  double factor;  // the kernel's normalisation at h
  double reach;   // the largest cut-off of any pair: no pair is farther apart
  static constexpr double cells_per_reach = 1.0;  // fine cells are the reach wide

  // Whether particles i and j, at the squared distance rr, form a pair: their distance is below
  // the cut-off (strictly).
  bool accepts(double rr, int i, int j) const {
    (void)i, (void)j;
    return rr < reject && std::sqrt(rr) < cut;
  }
  // The kernel value and gradient of the pair (i, j) at the distance r, dx = x(i) - x(j).
  void kernel(double r, const Vec<C.dim>& dx, int i, int j, double& w, Vec<C.dim>& dwdx) const {
    (void)i, (void)j;
    kernel_with_factor<C>(r, dx, h, factor, w, dwdx);
  }
};

// How the grid search measures its pairs with pair_h = pair_mean: each pair (i, j) with its own
// mean smoothing length (hsml(i) + hsml(j)) · 0.5, for its cut-off support_scale times it and for
// its kernel, in the arithmetic of the direct search (direct_find.hpp), so that the pairs it
// accepts and their kernel values are the direct search's, bit for bit. reach is the cut-off of
// the largest smoothing length of particles 1..n: the mean of two smoothing lengths rounds to no
// more than the larger of them and the product with support_scale keeps that order, so no
// pair's cut-off exceeds it. A smoothing length that is not a number is passed over there; the
// pairs of its particle are refused, as in the direct search. h is hsml(1), for the background
// grid.
template <Config C>
struct PairMeanRule {
  PairMeanRule(int n, const Arr<double>& hsml) : h(hsml(1)), hs(hsml.data()) {
    for (int i = 0; i < n; ++i) largest = std::max(largest, hs[i]);
    reach = scale * largest;
  }

  double h;                                            // the background grid's smoothing length
  const double* hs;                                    // hsml(1..n)
  static constexpr double scale = C.support_scale();   // the support in smoothing lengths
  double largest = 0.0;                                // the largest smoothing length
  double reach = 0.0;                                  // the largest cut-off of any pair
  // Fine cells a third of the reach wide: a particle scans the cells that meet the box of its
  // own limit (partner_block), which holds fewer candidates than the three cells of the whole
  // reach in every direction, the fewer the smaller its smoothing length (measured on the 2-D
  // tube with smoothing lengths of 1 to 1.5 spacings: a third is quicker than a half or a whole
  // reach, and than a quarter).
  static constexpr double cells_per_reach = 3.0;

  // The largest cut-off of any pair of particle i: the mean with the largest smoothing length,
  // rounded as the cut-offs are, so that none of them exceeds it.
  double limit(int i) const { return scale * ((hs[i - 1] + largest) * 0.5); }

  // Whether particles i and j, at the squared distance rr, form a pair: their distance is below
  // support_scale · (hsml(i) + hsml(j)) · 0.5 (strictly). The square decides where it lies more
  // than 1e-12 from that of the cut-off, far beyond the rounding of the square and of the root
  // (see GridPairRule): below, the root is below the cut-off, above, at or above it. Only in the
  // margin, or for a cut-off whose square is not a normal number, is the root taken. The answer
  // is a value, not a branch, for the search's partner loop.
  bool accepts(double rr, int i, int j) const {
    const double cut = scale * ((hs[i - 1] + hs[j - 1]) * 0.5);
    const double square = cut * cut;
    const bool inside = rr < square * (1.0 - 1e-12);
    const bool outside = rr >= square * (1.0 + 1e-12);
    if (cut > 1e-150 && cut < 1e150 && (inside || outside)) return inside;
    return std::sqrt(rr) < cut;
  }
  // The kernel value and gradient of the pair (i, j) at the distance r, dx = x(i) - x(j), at the
  // pair's mean smoothing length.
  void kernel(double r, const Vec<C.dim>& dx, int i, int j, double& w, Vec<C.dim>& dwdx) const {
    const double mhsml = (hs[i - 1] + hs[j - 1]) * 0.5;
    kernel_with_factor<C>(r, dx, mhsml, kernel_factor<C>(mhsml), w, dwdx);
  }
};

namespace search_detail {

// Sort key of partner j: background cell in the walk's order, then descending j.
inline std::uint64_t partner_key(std::uint32_t cell, int j) {
  return (static_cast<std::uint64_t>(cell) << 32) | static_cast<std::uint32_t>(0x7fffffff - j);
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

// The set-up of the search: the grid set up, every particle's background cell as its order key,
// and the particles' bounding box. A particle outside the grid's range stops the program with
// grid_geom's message, naming the first such particle as if they had been sorted one by one.
template <Config C>
void sort_into_grid(int n, double h1, const Arr2<double, C.dim>& x, SearchGrid<C.dim>& g, double* lo, double* hi) {
  constexpr int D = C.dim;
  init_grid<C>(n, h1, g.grid, g.ngridx, g.ghsmlx, g.maxgridx, g.mingridx, g.dgeomx);

  // The cell of every particle and the bounding box of every range of particles. A particle
  // outside the grid's range ends its range.
  const double* xs = x.data();
  const int parts = g.threads() > 1 && n >= parallel_minimum ? g.threads() : 1;
  double range_lo[max_threads * D], range_hi[max_threads * D];
  int outside[max_threads];
  std::fill(range_lo, range_lo + parts * D, grid_upper);
  std::fill(range_hi, range_hi + parts * D, grid_lower);
  std::fill(outside, outside + parts, 0);
  parallel_parts(parts, [&](int t) {
    const int first = 1 + static_cast<int>(static_cast<long long>(n) * t / parts);
    const int last = static_cast<int>(static_cast<long long>(n) * (t + 1) / parts);
    IVec<3> cell;
    // The box is kept here and stored once: the threads' entries of range_lo and range_hi
    // share cache lines.
    double box_lo[D], box_hi[D];
    std::fill(box_lo, box_lo + D, grid_upper);
    std::fill(box_hi, box_hi + D, grid_lower);
    for (int i = first; i <= last; ++i) {
      Vec<D> xi;
      bool inside = true;
      for (int d = 1; d <= D; ++d) {
        xi(d) = xs[static_cast<long>(i - 1) * D + d - 1];
        inside = inside && xi(d) <= g.maxgridx(d) && xi(d) >= g.mingridx(d);  // false for a NaN
      }
      if (!inside) {
        outside[t] = i;
        break;
      }
      grid_geom<C>(i, xi, g.ngridx, g.maxgridx, g.mingridx, g.dgeomx, cell);
      g.order_key(i) = static_cast<std::uint32_t>(CellGrid::offset(cell(1), cell(2), cell(3)));
      for (int d = 0; d < D; ++d) {
        box_lo[d] = std::min(box_lo[d], xi(d + 1));
        box_hi[d] = std::max(box_hi[d], xi(d + 1));
      }
    }
    std::copy(box_lo, box_lo + D, range_lo + t * D);
    std::copy(box_hi, box_hi + D, range_hi + t * D);
  });
  for (int t = 0; t < parts; ++t) {
    if (outside[t] != 0) {
      const int i = outside[t];
      Vec<D> xi;
      for (int d = 1; d <= D; ++d) xi(d) = xs[static_cast<long>(i - 1) * D + d - 1];
      IVec<3> cell;
      grid_geom<C>(i, xi, g.ngridx, g.maxgridx, g.mingridx, g.dgeomx, cell);  // stops the program
    }
  }
  for (int d = 0; d < D; ++d) {
    lo[d] = grid_upper;
    hi[d] = grid_lower;
    for (int t = 0; t < parts; ++t) {
      lo[d] = std::min(lo[d], range_lo[t * D + d]);
      hi[d] = std::max(hi[d], range_hi[t * D + d]);
    }
  }
}

// Fine cells per direction for square cells of the given width over the extents ext[0..D-1],
// and their product, all in double precision (no overflow for any width).
template <int D>
double fine_cell_count(const double* ext, double width, double* per_direction) {
  double total = 1.0;
  for (int d = 0; d < D; ++d) {
    const double cells = std::floor(ext[d] / width) + 1.0;
    per_direction[d] = cells;
    total *= cells;
  }
  return total;
}

// Builds the fine cell list of particles 1..n for the cut-off `cut` (> 0): the reach of
// GridPairRule; PairMeanRule passes a third of its reach and finds its blocks from the
// coordinates (partner_block), for which only the width counts. A cell is at least
// cut · (1 + 2^-20) wide, so that two particles whose computed distance is below the cut-off
// have fine cells that differ by at most one in every direction: the rounding of positions and
// cell coordinates (relative 1e-16, on at most 2^24 cells per direction) is far inside that
// margin. Cells are as narrow as that at every size, so that a particle tests about the
// particles within 1.5 cut-offs of it, and only where that would need more cells than the
// storage holds for n particles (a few particles spread far apart) are they widened, just
// enough. A coordinate that rounds onto the upper edge goes to the last cell, which keeps
// neighbours neighbours.
template <Config C>
void build_fine_cells(int n, double cut, const Arr2<double, C.dim>& x, SearchGrid<C.dim>& g, const double* lo,
                      const double* hi) {
  constexpr int D = C.dim;
  double ext[D];
  for (int d = 0; d < D; ++d) ext[d] = hi[d] - lo[d];
  const double limit = std::min(fine_cell_capacity(n), g.fine_start.capacity() - 1);
  double width = std::max(cut * (1.0 + 0x1p-20), 1e-280);  // 1e-280 keeps 1/width finite
  for (int d = 0; d < D; ++d) width = std::max(width, ext[d] / (fine_side_limit - 1.0));
  double per_direction[D];
  if (fine_cell_count<D>(ext, width, per_direction) > limit) {
    // Widen: the narrowest width (to a part in 2^20) whose cells fit, found by halving the
    // interval between a width that is too narrow and one that fits (one cell per direction
    // past the largest extent).
    double narrow = width;
    double wide = width;
    for (int d = 0; d < D; ++d) wide = std::max(wide, ext[d] * 2.0);
    while (wide - narrow > narrow * 0x1p-20) {
      const double mid = narrow + (wide - narrow) * 0.5;
      if (fine_cell_count<D>(ext, mid, per_direction) > limit) {
        narrow = mid;
      } else {
        wide = mid;
      }
    }
    width = wide;
    fine_cell_count<D>(ext, width, per_direction);
  }
  const double inv = 1.0 / width;
  for (int d = 0; d < D; ++d) g.fine_lo[d] = lo[d];
  g.fine_inv = inv;

  int nf[3] = {1, 1, 1};
  for (int d = 0; d < D; ++d) {
    nf[d] = static_cast<int>(per_direction[d]);
    g.nfine(d + 1) = nf[d];
  }
  const int ncell = nf[0] * nf[1] * nf[2];

  // Fine cell of every particle; coordinates clamped onto the cells in use.
  const double* xs = x.data();
  int* cell_of = g.fine_cell.data();
  parallel_for(g.threads(), 0, n - 1, [&](int i) {
    int c = 0;
    for (int d = D - 1; d >= 0; --d) {
      const double t = (xs[static_cast<long>(i) * D + d] - lo[d]) * inv;
      int k = 0;
      if (t >= 1.0) k = t < nf[d] ? static_cast<int>(t) : nf[d] - 1;
      c = c * nf[d] + k;
    }
    cell_of[i] = c;
  });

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

// What finding the partners of one particle needs, read from the fine cell list.
template <int D>
struct PartnerSearch {
  const double* xs;           // positions x(., 1..n)
  const double* fx;           // positions in fine-cell order
  const int* list;            // particle numbers in fine-cell order
  const int* start;           // fine cell c: list[start[c] .. start[c+1])
  const int* cell_of;         // fine cell of each particle
  const std::uint32_t* key;   // background cell of each particle
  int nf[3];                  // fine cells per direction
  const double* lo;           // lower corner of the fine cells
  double inv;                 // fine cells per unit length
};

template <int D>
PartnerSearch<D> partner_search(const Arr2<double, D>& x, const SearchGrid<D>& g) {
  PartnerSearch<D> ps{x.data(),           g.fine_x.data(),    g.fine_list.data(), g.fine_start.data(),
                      g.fine_cell.data(), g.order_key.data(), {1, 1, 1},      g.fine_lo,
                      g.fine_inv};
  for (int d = 0; d < D; ++d) ps.nf[d] = g.nfine(d + 1);
  return ps;
}

// The block of fine cells that holds every partner of particle i within the cut-off of a rule
// whose cells are its reach wide (GridPairRule): i's own cell and its neighbours.
template <int D, class Rule>
bool partner_block(int i, const double* xi, const PartnerSearch<D>& ps, const Rule& rule, int* cmin, int* cmax) {
  (void)xi, (void)rule;
  const int* nf = ps.nf;
  int ci[3] = {0, 0, 0};
  int c = ps.cell_of[i - 1];
  for (int d = 0; d < D; ++d) {
    ci[d] = c % nf[d];
    c /= nf[d];
  }
  for (int d = 0; d < 3; ++d) {
    cmin[d] = ci[d] > 0 ? ci[d] - 1 : 0;
    cmax[d] = ci[d] < nf[d] - 1 ? ci[d] + 1 : nf[d] - 1;
  }
  return true;
}

// The block for PairMeanRule, whose cells are a third of its reach wide (or wider, where
// build_fine_cells widens them): the cells that meet the box of half-side limit(i) around
// particle i, found from i's coordinates as build_fine_cells finds a particle's cell, widened by
// 2^-20 of a cell on each side. A partner within its cut-off lies inside that box, and the
// rounding of the coordinates in cell units (at most 2^24 cells per direction, at most about
// three cells per limit) is far inside the widening. False when i can have no partner (a limit
// that is not a number).
template <int D, Config C>
bool partner_block(int i, const double* xi, const PartnerSearch<D>& ps, const PairMeanRule<C>& rule, int* cmin,
                   int* cmax) {
  const double m = rule.limit(i);
  if (!(m >= 0.0)) return false;
  const int* nf = ps.nf;
  auto cell = [&](double t, int d) { return t >= 1.0 ? (t < nf[d] ? static_cast<int>(t) : nf[d] - 1) : 0; };
  for (int d = 0; d < D; ++d) {
    cmin[d] = cell((xi[d] - ps.lo[d] - m) * ps.inv - 0x1p-20, d);
    cmax[d] = cell((xi[d] - ps.lo[d] + m) * ps.inv + 0x1p-20, d);
  }
  for (int d = D; d < 3; ++d) cmin[d] = cmax[d] = 0;
  return true;
}

// The partners j > i of particle i that the rule accepts, as sort keys in the walk's order, in
// found[0 .. returned count).
template <Config C, class Rule>
int partners_of(int i, const PartnerSearch<C.dim>& ps, const Rule& rule, std::uint64_t* found) {
  constexpr int D = C.dim;
  const double* xi = ps.xs + static_cast<long>(i - 1) * D;
  const int* nf = ps.nf;
  int cmin[3], cmax[3];
  if (!partner_block(i, xi, ps, rule, cmin, cmax)) return 0;

  // Candidates j > i in the block; each cell lists its particles in ascending order. The cells
  // are scanned from the top down, which leaves the keys nearly sorted when the particles are
  // numbered along the directions, as the tube's are.
  int nfound = 0;
  for (int cz = cmax[2]; cz >= cmin[2]; --cz) {
    for (int cy = cmax[1]; cy >= cmin[1]; --cy) {
      const int row = (cz * nf[1] + cy) * nf[0];
      for (int cx = cmax[0]; cx >= cmin[0]; --cx) {
        const int first = ps.start[row + cx];
        for (int p = ps.start[row + cx + 1] - 1; p >= first; --p) {
          const int j = ps.list[p];
          if (j <= i) break;
          const double* xj = ps.fx + static_cast<long>(p) * D;
          double dx = xi[0] - xj[0];
          double rr = dx * dx;
          for (int d = 1; d < D; ++d) {
            dx = xi[d] - xj[d];
            rr = rr + dx * dx;
          }
          // Written in any case, kept when accepted: no branch on the decision.
          found[nfound] = partner_key(ps.key[j - 1], j);
          nfound += rule.accepts(rr, i, j) ? 1 : 0;
        }
      }
    }
  }
  // The walk's order.
  sort_keys(found, nfound);
  return nfound;
}

inline constexpr const char* grid_overflow = " >>> Error <<< : too many interactions";

// The partners of the first particles first..last-1, in the walk's order, appended to out[0 ..)
// up to `room` of them, each with its first particle in first_of[0 ..) when that is given;
// partner_count[i - 1] is the number that particle i has there. Returns the number appended, and
// sets `full` when a partner found no room.
template <Config C, class Rule>
long long find_partners(int first, int last, const PartnerSearch<C.dim>& ps, const Rule& rule,
                        std::uint64_t* keys, int* out, int* first_of, long long room, int* partner_count, bool& full) {
  long long k = 0;
  full = false;
  for (int i = first; i < last; ++i) {
    const int nfound = partners_of<C>(i, ps, rule, keys);
    const long long take = std::min<long long>(nfound, room - k);
    for (long long a = 0; a < take; ++a) out[k + a] = partner_of(keys[a]);
    if (first_of != nullptr) std::fill(first_of + k, first_of + k + take, i);
    partner_count[i - 1] = static_cast<int>(take);
    k += take;
    if (take < nfound) {
      full = true;
      break;
    }
  }
  return k;
}

// Sets pairs begin+1 .. end of the list: those of the first particles from `first` on, with
// partner_count[i - 1] partners each, taken in order from `partners`.
template <int D>
void place_pairs(PairList<D>& pairs, long long begin, long long end, int first, const int* partner_count,
                 const int* partners) {
  int* pi = pairs.pair_i.data();
  int* pj = pairs.pair_j.data();
  long long k = begin;
  for (int i = first; k < end; ++i) {
    const long long stop = std::min<long long>(k + partner_count[i - 1], end);
    std::fill(pi + k, pi + stop, i);
    std::copy(partners + (k - begin), partners + (stop - begin), pj + k);
    k = stop;
  }
}

// The pairs of particles 1..n (n >= 2) in the walk's order (see the top of this file), with their
// kernel values, on the threads of the search storage. countiac holds each particle's partners
// above it until the list is divided. A list that cannot hold every pair keeps the walk's first
// pair_capacity() pairs, and the program stops.
template <Config C, class Rule>
void find_pairs(int n, const Rule& rule, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                SearchGrid<C.dim>& g) {
  constexpr int D = C.dim;
  const long long capacity = C.pair_capacity();
  const int parts = n >= search_parallel_minimum ? g.threads_for(capacity) : 1;
  const PartnerSearch<D> ps = partner_search<D>(x, g);
  int* partner_count = pairs.countiac.data();

  // 1. The partners of every share of first particles 1..n-1; the first share's pairs in place.
  int first[max_threads + 1];
  for (int t = 0; t <= parts; ++t) first[t] = 1 + static_cast<int>(static_cast<long long>(n - 1) * t / parts);
  long long begin[max_threads + 1] = {};
  bool full[max_threads] = {};
  parallel_parts(parts, [&](int t) {
    int* out = t == 0 ? pairs.pair_j.data() : g.found[t - 1].data();
    begin[t + 1] = find_partners<C>(first[t], first[t + 1], ps, rule, g.keys[t].data(), out,
                                    t == 0 ? pairs.pair_i.data() : nullptr, capacity, partner_count, full[t]);
  });
  bool overflow = false;
  for (int t = 0; t < parts; ++t) {
    begin[t + 1] += begin[t];
    overflow = overflow || full[t];
  }
  overflow = overflow || begin[parts] > capacity;
  const int niac = static_cast<int>(std::min(begin[parts], capacity));

  // 2. Every other share's pairs after those of the shares before it.
  parallel_parts(parts - 1, [&](int u) {
    const int t = u + 1;
    place_pairs(pairs, begin[t], std::min<long long>(begin[t + 1], niac), first[t], partner_count,
                g.found[t - 1].data());
  });

  // 3. The kernel of every pair.
  const double* xs = x.data();
  parallel_for(
      parts, 1, niac,
      [&](int k) {
        const int i = pairs.pair_i(k), j = pairs.pair_j(k);
        Vec<D> dx;
        const double r =
            std::sqrt(separation<D>(xs + static_cast<long>(i - 1) * D, xs + static_cast<long>(j - 1) * D, dx));
        store_kernel<C>(pairs, k, [&](double& w, Vec<D>& dwdx) { rule.kernel(r, dx, i, j, w, dwdx); });
      },
      pair_chunk_minimum);
  pairs.niac = niac;
  if (overflow) stop_at_pair_capacity<C>(pairs, grid_overflow);
}

}  // namespace search_detail

namespace search_detail {

// The pairs of particles 1..n by the pair rule `rule` (see the top of this file), divided among
// the threads, with countiac(i) the pairs of particle i.
template <Config C, class Rule>
void find_rule_pairs(int n, const Rule& rule, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                     SearchGrid<C.dim>& g) {
  double lo[C.dim], hi[C.dim];
  sort_into_grid<C>(n, rule.h, x, g, lo, hi);

  pairs.niac = 0;
  // A reach that is not positive (or not a number) accepts no pair.
  if (n >= 2 && rule.reach > 0.0) {
    build_fine_cells<C>(n, rule.reach / Rule::cells_per_reach, x, g, lo, hi);
    find_pairs<C>(n, rule, x, pairs, g);
  }
  divide_pairs(n, pairs, true);
}

}  // namespace search_detail

// Builds the pair list of particles 1..n with the background grid (see the top of this file):
// the search behind link_list and tree_search. With pair_h = first_particle only hsml(1) is read;
// with pair_mean hsml(1..n). The grid storage g is the caller's. The list holds pair_capacity()
// pairs; one more accepted pair stops the program.
template <Config C>
void find_grid_pairs(int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                     SearchGrid<C.dim>& g) {
  using namespace search_detail;
  hsml.require(1);
  if (n > 0) {
    x.require(n);
    pairs.countiac.require(n);
    g.order_key.require(n);
  }
  if constexpr (C.pair_h == PairH::pair_mean) {
    if (n > 0) hsml.require(n);
    find_rule_pairs<C>(n, PairMeanRule<C>(n, hsml), x, pairs, g);
  } else {
    find_rule_pairs<C>(n, GridPairRule<C>(grid_smoothing_length(hsml)), x, pairs, g);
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
