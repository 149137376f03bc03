// Plain, literal versions of the pair searches, step by step as the algorithms are described,
// with 1-based accessors and no shortcuts. The production searches must reproduce their results
// bit for bit: same pairs, same order, same kernel values and gradients, same counts.
#pragma once

#include <algorithm>
#include <cmath>

#include "solver/driver/state.hpp"
#include "solver/search/grid_geom.hpp"
#include "solver/search/init_grid.hpp"
#include "solver/search/kernel.hpp"
#include "solver/search/pair_statistics.hpp"
#include "solver/support/array.hpp"
#include "solver/support/fatal.hpp"

namespace tessola::oracle {

// All pairs (i, j), i < j, with r < support_scale · (hsml(i) + hsml(j)) · 0.5.
template <Config C>
void direct_find(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
                 PairList<C.dim>& pairs) {
  const int scale_k = C.support_scale();
  for (int i = 1; i <= n; ++i) pairs.countiac(i) = 0;
  pairs.niac = 0;
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      Vec<C.dim> dxiac;
      dxiac(1) = x(1, i) - x(1, j);
      double driac = dxiac(1) * dxiac(1);
      for (int d = 2; d <= C.dim; ++d) {
        dxiac(d) = x(d, i) - x(d, j);
        driac = driac + dxiac(d) * dxiac(d);
      }
      const double mhsml = (hsml(i) + hsml(j)) * 0.5;
      const double r = std::sqrt(driac);
      if (r < scale_k * mhsml) {
        if (pairs.niac == C.pair_capacity()) fatal(" >>> ERROR <<< : Too many interactions");
        pairs.niac = pairs.niac + 1;
        pairs.pair_i(pairs.niac) = i;
        pairs.pair_j(pairs.niac) = j;
        pairs.countiac(i) = pairs.countiac(i) + 1;
        pairs.countiac(j) = pairs.countiac(j) + 1;
        Vec<C.dim> tdwdx;
        kernel<C>(r, dxiac, mhsml, pairs.w(pairs.niac), tdwdx);
        for (int d = 1; d <= C.dim; ++d) pairs.dwdx(d, pairs.niac) = tdwdx(d);
      }
    }
  }
  pair_statistics<C>(current_step, n, pairs.niac, pairs.countiac);
}

// The storage of the walk: the background grid with the chains of its cells.
template <int Dim>
struct WalkGrid {
  explicit WalkGrid(int maxn) : celldata("celldata", maxn), gcell("gcell", maxn) {}
  CellGrid grid;         // head of each cell's chain: its highest-numbered particle, 0 if empty
  Arr<int> celldata;     // next lower-numbered particle in the same cell, 0 at the end
  Arr2<int, Dim> gcell;  // cell of each particle
  IVec<3> xgcell;        // cell of the particle being sorted
  IVec<Dim> ngridx, ghsmlx;
  Vec<Dim> maxgridx, mingridx, dgeomx;
};

// How far the box of the walk reaches: ghsmlx(d) cells as written, or far enough to cover the
// cut-off, max(ghsmlx(d), int(ngridx(d) · cut / dgeomx(d)) + 2) cells.
enum class Reach { as_written, covering };

// The walk over the background grid: chains of descending particle numbers, the box of cells
// around each particle's cell, third direction outermost.
template <Config C>
void link_list(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
               PairList<C.dim>& pairs, WalkGrid<C.dim>& g, Reach reach = Reach::as_written) {
  const int scale_k = C.support_scale();
  for (int i = 1; i <= n; ++i) pairs.countiac(i) = 0;
  init_grid<C>(n, hsml(1), g.grid, g.ngridx, g.ghsmlx, g.maxgridx, g.mingridx, g.dgeomx);

  for (int i = 1; i <= n; ++i) {
    Vec<C.dim> xi;
    for (int d = 1; d <= C.dim; ++d) xi(d) = x(d, i);
    grid_geom<C>(i, xi, g.ngridx, g.maxgridx, g.mingridx, g.dgeomx, g.xgcell);
    for (int d = 1; d <= C.dim; ++d) g.gcell(d, i) = g.xgcell(d);
    g.celldata(i) = g.grid(g.xgcell(1), g.xgcell(2), g.xgcell(3));
    g.grid(g.xgcell(1), g.xgcell(2), g.xgcell(3)) = i;
  }

  pairs.niac = 0;
  for (int i = 1; i <= n - 1; ++i) {
    int minxcell[3] = {1, 1, 1};
    int maxxcell[3] = {1, 1, 1};
    for (int d = 1; d <= C.dim; ++d) {
      int ghsml = g.ghsmlx(d);
      if (reach == Reach::covering) {
        const double cells = g.ngridx(d) * (scale_k * hsml(1)) / g.dgeomx(d);
        ghsml = std::max(ghsml, static_cast<int>(std::min(cells, 1e6)) + 2);
      }
      const int dnxgcell = g.gcell(d, i) - ghsml;
      const int dpxgcell = g.gcell(d, i) + ghsml;
      minxcell[d - 1] = std::max(dnxgcell, 1);
      maxxcell[d - 1] = std::min(dpxgcell, g.ngridx(d));
    }
    for (int zcell = minxcell[2]; zcell <= maxxcell[2]; ++zcell) {
      for (int ycell = minxcell[1]; ycell <= maxxcell[1]; ++ycell) {
        for (int xcell = minxcell[0]; xcell <= maxxcell[0]; ++xcell) {
          int j = g.grid(xcell, ycell, zcell);
          while (j > i) {
            Vec<C.dim> dx;
            dx(1) = x(1, i) - x(1, j);
            double driac = dx(1) * dx(1);
            for (int d = 2; d <= C.dim; ++d) {
              dx(d) = x(d, i) - x(d, j);
              driac = driac + dx(d) * dx(d);
            }
            const double r = std::sqrt(driac);
            if (r < scale_k * hsml(1)) {
              if (pairs.niac == C.pair_capacity()) fatal(" >>> Error <<< : too many interactions");
              pairs.niac = pairs.niac + 1;
              pairs.pair_i(pairs.niac) = i;
              pairs.pair_j(pairs.niac) = j;
              pairs.countiac(i) = pairs.countiac(i) + 1;
              pairs.countiac(j) = pairs.countiac(j) + 1;
              Vec<C.dim> tdwdx;
              kernel<C>(r, dx, hsml(1), pairs.w(pairs.niac), tdwdx);
              for (int d = 1; d <= C.dim; ++d) pairs.dwdx(d, pairs.niac) = tdwdx(d);
            }
            j = g.celldata(j);
          }
        }
      }
    }
  }
  pair_statistics<C>(current_step, n, pairs.niac, pairs.countiac);
}

}  // namespace tessola::oracle
