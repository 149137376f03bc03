// The cell of one particle position in the background grid.
#pragma once

#include <string>

#include "solver/search/init_grid.hpp"
#include "solver/support/array.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// Stops the program: coordinate d of particle i lies outside [mingridx, maxgridx].
[[noreturn]] inline void grid_out_of_range(int i, int d, double xd, double xmin, double xmax) {
  std::string message = (Line() << " >>> ERROR <<< : Particle out of range").str();
  message += '\n';
  message += (Line() << "    Particle position: x(" << i << d << ") = " << xd).str();
  message += '\n';
  message += (Line() << "    Range: [xmin,xmax](" << d << ") =          [" << xmin << "," << xmax << "]").str();
  fatal(message);
}

// Sets xgcell to the cell of particle i at position x: for each direction d in ascending order,
// int(ngridx(d) / dgeomx(d) · (x(d) − mingridx(d)) + 1), with ngridx(d) passed through single
// precision (exact). Directions beyond dim are cell 1.
//
// Both bounds belong to the range; a coordinate outside it, or one that is not a number, stops
// the program naming the first such direction. A coordinate at (or rounding onto) the upper
// bound would get cell ngridx(d) + 1, past the cells in use; it goes to the last cell,
// ngridx(d).
template <Config C>
void grid_geom(int i, const Vec<C.dim>& x, const IVec<C.dim>& ngridx, const Vec<C.dim>& maxgridx,
               const Vec<C.dim>& mingridx, const Vec<C.dim>& dgeomx, IVec<3>& xgcell) {
  for (int d = 1; d <= 3; ++d) xgcell(d) = 1;
  for (int d = 1; d <= C.dim; ++d) {
    // Written so that a NaN fails the test.
    if (!(x(d) <= maxgridx(d) && x(d) >= mingridx(d))) grid_out_of_range(i, d, x(d), mingridx(d), maxgridx(d));
    const double ng = static_cast<double>(static_cast<float>(ngridx(d)));
    const int cell = static_cast<int>(ng / dgeomx(d) * (x(d) - mingridx(d)) + 1.0);
    xgcell(d) = cell < ngridx(d) ? cell : ngridx(d);
  }
}

}  // namespace tessola
