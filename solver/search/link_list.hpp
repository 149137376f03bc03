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
#include <cstring>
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

namespace tessola {

namespace search_detail {
// The fine cells of a call are at most fine_cells_per_particle cells per particle (and a few more
// for tiny sets): their storage follows the particle count, whatever the particles' extent.
inline constexpr int fine_cells_per_particle = 2;
inline constexpr int fine_cells_minimum = 64;
// At most this many fine cells per direction, which keeps the rounding of cell coordinates far
// below the margin of the cell width (see build_fine_cells).
inline constexpr double fine_side_limit = 16777216.0;  // 2^24

inline int fine_cell_capacity(int particles) {
  const long long cells = static_cast<long long>(fine_cells_per_particle) * (particles > 0 ? particles : 0) +
                          fine_cells_minimum;
  return static_cast<int>(std::min<long long>(cells, 1LL << 30));
}
}  // namespace search_detail

// Storage of the grid searches, kept between calls and owned by the caller. Every call rebuilds
// what it reads. With more than one thread each thread has its own partner keys, and the
// particles are divided among the threads.
template <int Dim>
struct SearchGrid {
  explicit SearchGrid(int maxn, int threads = 1)
      : celldata("celldata", maxn),
        gcell("gcell", maxn),
        fine_start("fine_start", search_detail::fine_cell_capacity(maxn) + 1),
        fine_cell("fine_cell", maxn),
        fine_list("fine_list", maxn),
        fine_x("fine_x", maxn),
        order_key("order_key", maxn),
        first_particle(static_cast<std::size_t>(threads > 1 ? threads : 1) + 1) {
    const int parts = threads > 1 ? threads : 1;
    for (int t = 0; t < parts; ++t) partners.emplace_back("partners", maxn);
  }
  int threads() const { return static_cast<int>(partners.size()); }

  // The background grid of the current call (init_grid, grid_geom).
  CellGrid grid;          // head of each cell's chain: its highest-numbered particle, 0 if empty
  Arr<int> celldata;      // next lower-numbered particle in the same cell, 0 at the end
  Arr2<int, Dim> gcell;   // cell of each particle, gcell(d, i)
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
  Arr<std::uint32_t> order_key;    // background cell offset of each particle

  // Per thread: the accepted partners of one particle, as sort keys.
  std::vector<Arr<std::uint64_t>> partners;
  // With more than one thread: thread t searches particles first_particle[t] ..
  // first_particle[t+1]-1.
  std::vector<int> first_particle;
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

// The set-up of the search: counts cleared, grid set up, particles sorted into its cells.
// Also records each particle's order key and the particles' bounding box.
template <Config C>
void sort_into_grid(int n, double h1, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                    SearchGrid<C.dim>& g, double* lo, double* hi) {
  constexpr int D = C.dim;
  const int threads = g.threads();
  int* countiac = pairs.countiac.data();
  parallel_for(threads, 0, n - 1, [&](int i) { countiac[i] = 0; });

  init_grid<C>(n, h1, g.grid, g.ngridx, g.ghsmlx, g.maxgridx, g.mingridx, g.dgeomx);

  // The cell of every particle and the bounding box of every range of particles. A particle
  // outside the grid's range ends its range; the first of them stops the program below, with
  // grid_geom's message, as if the particles had been sorted one by one.
  const double* xs = x.data();
  const int parts = threads > 1 && n >= parallel_minimum ? threads : 1;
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
      for (int d = 1; d <= D; ++d) g.gcell(d, i) = cell(d);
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
      grid_geom<C>(i, xi, g.ngridx, g.maxgridx, g.mingridx, g.dgeomx, g.xgcell);  // stops the program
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

  // The chains of the cells, in ascending particle order.
  int* head = g.grid.data();
  for (int i = 1; i <= n; ++i) {
    int& h = head[g.order_key(i)];
    g.celldata(i) = h;
    h = i;
  }
  if (n >= 1) {
    for (int d = 1; d <= 3; ++d) g.xgcell(d) = d <= D ? g.gcell(d, n) : 1;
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

// Builds the fine cell list of particles 1..n for the cut-off `cut` (> 0). A cell is at least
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
  double cut;                 // the cut-off
  double reject;              // squared distances at or above it are beyond the cut-off
};

template <Config C>
PartnerSearch<C.dim> partner_search(double cut, const Arr2<double, C.dim>& x, const SearchGrid<C.dim>& g) {
  PartnerSearch<C.dim> ps{x.data(),           g.fine_x.data(),    g.fine_list.data(), g.fine_start.data(),
                          g.fine_cell.data(), g.order_key.data(), {1, 1, 1},          cut,
                          // A squared distance at or above `reject` has its root at or above the
                          // cut-off: the bound lies 1e-12 above cut², far beyond the rounding of the
                          // square and of the root, so skipping the root there changes no decision.
                          // Below it the root and the strict test decide as in the walk. For a
                          // cut-off whose square is not a normal number every candidate takes the
                          // root.
                          (cut > 1e-150 && cut < 1e150) ? cut * cut * (1.0 + 1e-12)
                                                        : std::numeric_limits<double>::infinity()};
  for (int d = 0; d < C.dim; ++d) ps.nf[d] = g.nfine(d + 1);
  return ps;
}

// The partners j > i of particle i within the cut-off, as sort keys in the walk's order, in
// found[0 .. returned count).
template <int D>
int partners_of(int i, const PartnerSearch<D>& ps, std::uint64_t* found) {
  const double* xi = ps.xs + static_cast<long>(i - 1) * D;
  const int* nf = ps.nf;
  // Fine cell coordinates of i and the block of cells around it.
  int ci[3] = {0, 0, 0};
  int c = ps.cell_of[i - 1];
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
          if (rr < ps.reject && std::sqrt(rr) < ps.cut) found[nfound++] = partner_key(ps.key[j - 1], j);
        }
      }
    }
  }
  // The walk's order.
  sort_keys(found, nfound);
  return nfound;
}

inline constexpr const char* grid_overflow = " >>> Error <<< : too many interactions";

// The pairs of particles 1..n in the walk's order (see the top of this file), on one thread.
template <Config C>
void find_pairs(int n, double h1, double cut, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                SearchGrid<C.dim>& g) {
  constexpr int D = C.dim;
  const PartnerSearch<D> ps = partner_search<C>(cut, x, g);
  std::uint64_t* found = g.partners[0].data();
  int* countiac = pairs.countiac.data();
  const double factor = kernel_factor<C>(h1);
  int niac = 0;

  for (int i = 1; i <= n - 1; ++i) {
    const double* xi = ps.xs + static_cast<long>(i - 1) * D;
    const int nfound = partners_of<D>(i, ps, found);
    for (int a = 0; a < nfound; ++a) {
      const int j = partner_of(found[a]);
      Vec<D> dx;
      const double r = std::sqrt(separation<D>(xi, ps.xs + static_cast<long>(j - 1) * D, dx));
      append_pair<C>(pairs, niac, countiac, i, j, grid_overflow,
                     [&](double& w, Vec<D>& tdwdx) { kernel_with_factor<C>(r, dx, h1, factor, w, tdwdx); });
    }
  }
  pairs.niac = niac;
}

// The number of pairs of a list (pair_i[0 .. niac)) whose first particle lies below `particle`,
// for a list in ascending order of first particles; for any other list some count from 0 to niac.
inline long long pairs_below(const int* pair_i, int niac, int particle) {
  long long lo = 0, hi = niac;
  while (lo < hi) {
    const long long mid = lo + (hi - lo) / 2;
    if (pair_i[mid] < particle) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Where the ranges of first particles keep the partners they find until their pairs are stored,
// in pages that the list fills anyway: range t keeps up to room[t] partners from keep[t].
//  - After a previous list (previous_niac pairs, in pair_i and pair_j): in pair_j, each range from
//    where that list held the pairs of the ranges before it, with an eighth more and a few to
//    spare, so that each keeps its partners about where its thread will store its pairs. The
//    number of pairs of a particle changes little from one step to the next, but that of a
//    lattice of particles can change by several percent: pairs at the distance of the cut-off
//    come and go with its last bits.
//  - Without one, on two threads: the first range in pair_j, where its pairs go, the second in
//    pair_i from its start. With more threads the places are not known: false.
inline bool partner_places(int* pair_i, int* pair_j, int previous_niac, const int* first_particle, int ranges,
                           long long capacity, int** keep, long long* room) {
  if (previous_niac > 0) {
    long long place = 0;
    for (int t = 0; t < ranges; ++t) {
      long long next = capacity;
      if (t + 1 < ranges) {
        const long long below = pairs_below(pair_i, previous_niac, first_particle[t + 1]);
        next = std::clamp(below + below / 8 + 64LL * (t + 1), place, capacity);
      }
      keep[t] = pair_j + place;
      room[t] = next - place;
      place = next;
    }
    return true;
  }
  if (ranges != 2) return false;
  keep[0] = pair_j;
  keep[1] = pair_i;
  room[0] = room[1] = capacity;
  return true;
}

// The same pairs, on the threads of the search storage. Each thread finds the partners of a range
// of first particles and keeps them, in order, in the list itself (partner_places); they then
// move to their places in pair_j, one range after the other, and each thread stores its pairs
// with their kernel values, reading each partner from the place where store_pair writes it back.
// The list, its order and every value are those of find_pairs. Then the pairs are divided among
// the threads (pair_chunks.hpp) and counted per particle. Until then, countiac holds the number
// of partners that each particle found above itself. Returns false, with the list to be made on
// one thread, when a range found more partners than its place holds (as when the list cannot hold
// every pair), or without a previous list (previous_niac pairs) on more than two threads.
template <Config C>
bool find_pairs_threaded(int n, double h1, double cut, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs,
                         SearchGrid<C.dim>& g, int previous_niac) {
  constexpr int D = C.dim;
  const int threads = g.threads();
  const PartnerSearch<D> ps = partner_search<C>(cut, x, g);
  const double factor = kernel_factor<C>(h1);
  int* partner_count = pairs.countiac.data();
  int* partners = pairs.pair_j.data();

  // 1. The partners of every particle, by ranges of first particles 1..n-1: those that held about
  //    equal numbers of pairs in the previous list, moved by the seconds the threads took for
  //    them (pair_chunks.hpp), or else of equal numbers of particles. The ranges decide only
  //    which thread does what.
  const PairChunks& previous = pairs.chunks;
  for (int t = 0; t <= threads; ++t) {
    const int even = 1 + static_cast<int>(static_cast<long long>(n - 1) * t / threads);
    g.first_particle[t] = previous.count == threads ? std::clamp(previous.even_particle[t], 1, n) : even;
  }
  g.first_particle[0] = 1;
  g.first_particle[threads] = n;
  const long long capacity = C.pair_capacity();
  int* keep[max_threads];
  long long room[max_threads];
  if (!partner_places(pairs.pair_i.data(), partners, std::min(previous_niac, C.pair_capacity()),
                      g.first_particle.data(), threads, capacity, keep, room)) {
    return false;
  }
  long long found[max_threads] = {};
  bool full[max_threads] = {};
  PairChunks& timing = pairs.chunks;
  parallel_parts(threads, [&](int t) {
    const double start = pair_chunk_detail::seconds_now();
    std::uint64_t* keys = g.partners[t].data();
    long long k = 0;
    for (int i = g.first_particle[t]; i < g.first_particle[t + 1]; ++i) {
      const int nfound = partners_of<D>(i, ps, keys);
      if (k + nfound > room[t]) {
        full[t] = true;
        break;
      }
      for (int a = 0; a < nfound; ++a) keep[t][k + a] = partner_of(keys[a]);
      partner_count[i - 1] = nfound;
      k += nfound;
    }
    found[t] = k;
    timing.search_seconds[t] = pair_chunk_detail::seconds_now() - start;
    timing.search_pairs[t] = k;
  });
  long long begin[max_threads];
  long long niac = 0;
  bool fits = true;
  for (int t = 0; t < threads; ++t) {
    fits = fits && !full[t];
    begin[t] = niac;
    niac += found[t];
  }
  if (!fits || niac > capacity) {
    std::fill(partner_count, partner_count + n, 0);  // as find_pairs expects them
    return false;
  }

  // 2. The partners one range after the other in pair_j: each moves down (or from pair_i) to the
  //    end of the ones before it, which have moved already.
  for (int t = 1; t < threads; ++t) {
    if (keep[t] != partners + begin[t] && found[t] > 0)
      std::memmove(partners + begin[t], keep[t], static_cast<std::size_t>(found[t]) * sizeof(int));
  }

  // 3. The pairs with their kernel values, each range at its place.
  parallel_parts(threads, [&](int t) {
    const double start = pair_chunk_detail::seconds_now();
    long long k = begin[t];
    for (int i = g.first_particle[t]; i < g.first_particle[t + 1]; ++i) {
      const double* xi = ps.xs + static_cast<long>(i - 1) * D;
      for (int b = 0; b < partner_count[i - 1]; ++b) {
        const int j = partners[k];
        Vec<D> dx;
        const double r = std::sqrt(separation<D>(xi, ps.xs + static_cast<long>(j - 1) * D, dx));
        ++k;
        store_pair<C>(pairs, static_cast<int>(k), i, j,
                      [&](double& w, Vec<D>& tdwdx) { kernel_with_factor<C>(r, dx, h1, factor, w, tdwdx); });
      }
    }
    timing.search_seconds[t] += pair_chunk_detail::seconds_now() - start;
  });
  pairs.niac = static_cast<int>(niac);

  // 4. The division among threads and the pair count of every particle.
  divide_pairs(n, pairs, true);
  return true;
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

  const int previous_niac = pairs.niac;
  pairs.niac = 0;
  const double cut = C.support_scale() * h1;
  // A cut-off that is not positive (or not a number) accepts no pair.
  if (n >= 2 && cut > 0.0) {
    build_fine_cells<C>(n, cut, x, g, lo, hi);
    if (g.threads() > 1 && n >= pair_chunk_minimum / 4 &&
        find_pairs_threaded<C>(n, h1, cut, x, pairs, g, previous_niac)) {
      return;
    }
    find_pairs<C>(n, h1, cut, x, pairs, g);
  }
  divide_pairs(n, pairs);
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
