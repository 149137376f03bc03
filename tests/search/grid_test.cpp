// The background grid: number of cells, the smoothing length in cells, the cell of a position
// and the out-of-range stop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "solver/search/grid_geom.hpp"
#include "solver/search/init_grid.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

// Checks the set-up of the background grid and the sorting of positions into cells against fixed
// numbers, on a domain from -10 to 10 in each direction used. Grid keeps the cells together with
// the counts and bounds that init fills and cell then reads, so init has to run before cell. The
// last test sends bad positions through the same wrapper and compares the text of the fatal stop.
template <int Dim>
constexpr Config in_dim = [] {
  Config c;
  c.dim = Dim;
  c.ghost_particles = false;
  if (Dim == 1) c.tube_setup = TubeSetup::one_d;
  return c;
}();

template <int Dim>
struct Grid {
  CellGrid grid;
  IVec<Dim> ngridx, ghsmlx;
  Vec<Dim> maxgridx, mingridx, dgeomx;
  void init(int n, double hsml) { init_grid<in_dim<Dim>>(n, hsml, grid, ngridx, ghsmlx, maxgridx, mingridx, dgeomx); }
  IVec<3> cell(const Vec<Dim>& x, int i = 1) const {
    IVec<3> xgcell;
    grid_geom<in_dim<Dim>>(i, x, ngridx, maxgridx, mingridx, dgeomx, xgcell);
    return xgcell;
  }
};

// The expected numbers follow a pattern. For n = 3200 in two dimensions sqrt(3200 / 3) = 32.66, so
// 32 + 1 = 33 cells, with one more in the second direction and at most 100. ghsmlx equals
// int(ngridx · hsml / 20) + 1: with hsml = 1, 33 / 20 = 1.65 gives 2.
TEST(InitGrid, CellCountsAndSmoothingLengthInCells) {
  struct Case {
    int dim, n;
    double hsml;
    int ngridx[3], ghsmlx[3];
  } cases[] = {
      {2, 3200, 0.0025, {33, 34}, {1, 1}},
      {2, 5216, 0.0025, {42, 43}, {1, 1}},  // the delivered tube with its mirrors
      {2, 3200, 1.0, {33, 34}, {2, 2}},
      {2, 100000, 0.0025, {100, 100}, {1, 1}},
      {2, 0, 0.0025, {1, 2}, {1, 1}},
      {1, 0, 0.1, {1}, {1}},
      {1, 800, 0.0075, {100}, {1}},
      {1, 30, 2.0, {11}, {2}},
      // 1000^e with the single-precision e = 0.3333333432674408 is just above 10: 11 cells,
      // where the exact cube root would give 10.
      {3, 3000, 0.5, {11, 12, 1}, {1, 1, 1}},
      {3, 24, 25.0, {3, 4, 1}, {4, 6, 2}},
  };
  for (const auto& c : cases) {
    int ng[3] = {0, 0, 0}, gh[3] = {0, 0, 0};
    double range[3] = {0, 0, 0};
    // The dimension is a template argument, so the run-time value from the table has to choose
    // among three instantiations.
    if (c.dim == 1) {
      Grid<1> g;
      g.init(c.n, c.hsml);
      ng[0] = g.ngridx(1), gh[0] = g.ghsmlx(1), range[0] = g.dgeomx(1);
      EXPECT_EQ(g.mingridx(1), -10.0);
      EXPECT_EQ(g.maxgridx(1), 10.0);
    } else if (c.dim == 2) {
      Grid<2> g;
      g.init(c.n, c.hsml);
      for (int d = 1; d <= 2; ++d) ng[d - 1] = g.ngridx(d), gh[d - 1] = g.ghsmlx(d), range[d - 1] = g.dgeomx(d);
    } else {
      Grid<3> g;
      g.init(c.n, c.hsml);
      for (int d = 1; d <= 3; ++d) ng[d - 1] = g.ngridx(d), gh[d - 1] = g.ghsmlx(d), range[d - 1] = g.dgeomx(d);
    }
    // Stops at c.dim because the table leaves the entries of unused directions at zero.
    for (int d = 0; d < c.dim; ++d) {
      EXPECT_EQ(ng[d], c.ngridx[d]) << "dim " << c.dim << " n " << c.n << " direction " << d + 1;
      EXPECT_EQ(gh[d], c.ghsmlx[d]) << "dim " << c.dim << " n " << c.n << " direction " << d + 1;
      EXPECT_EQ(range[d], 20.0);
    }
  }
}

TEST(InitGrid, ClearsTheCellsInUseOnly) {
  Grid<2> g;
  // Fills the whole storage with a marker, so that a cell init_grid clears can be told from one it
  // leaves alone.
  for (int k = 0; k < CellGrid::size; ++k) g.grid.data()[k] = 7;
  g.init(3200, 0.0025);  // 33 x 34 cells
  EXPECT_EQ(g.grid(1, 1, 1), 0);
  EXPECT_EQ(g.grid(33, 34, 1), 0);
  EXPECT_EQ(g.grid(34, 1, 1), 7);
  EXPECT_EQ(g.grid(1, 35, 1), 7);
  EXPECT_EQ(g.grid(100, 100, 1), 7);
}

TEST(GridGeom, CellOfAPosition) {
  Grid<2> g;
  g.init(3200, 0.0025);  // 33 x 34 cells of 20/33 and 20/34
  struct Case {
    double x, y;
    int cx, cy;
  } cases[] = {
      {-10.0, -10.0, 1, 1},
      {0.0, 0.0, 17, 18},                          // int(33/20 · 10 + 1), int(34/20 · 10 + 1)
      {-0.39875, 0.01125, 16, 18},
      {10.0, 10.0, 33, 34},                        // the upper bound: the last cell, not one past it
      {std::nextafter(10.0, 0.0), 9.9, 33, 34},
      {-10.0 + 20.0 / 33.0 * 1.5, -10.0 + 20.0 / 34.0 * 2.5, 2, 3},
  };
  // Row three by hand: 33/20 · 9.60125 + 1 = 16.84 gives cell 16, and 34/20 · 10.01125 + 1 = 18.02
  // gives 18. At x = 10 the same formula yields 34, so the result must be held to 33.
  for (const auto& c : cases) {
    Vec<2> x;
    x(1) = c.x, x(2) = c.y;
    const IVec<3> cell = g.cell(x);
    EXPECT_EQ(cell(1), c.cx) << c.x;
    EXPECT_EQ(cell(2), c.cy) << c.y;
    EXPECT_EQ(cell(3), 1);
  }

  Grid<1> line;
  line.init(800, 0.0075);  // 100 cells of 0.2
  Vec<1> x;
  x(1) = 10.0;
  EXPECT_EQ(line.cell(x)(1), 100);  // the last cell of the declared grid
  // 10.19 / 0.2 + 1 = 51.95, cut to 51.
  x(1) = 0.19;
  EXPECT_EQ(line.cell(x)(1), 51);
  EXPECT_EQ(line.cell(x)(2), 1);
}

TEST(GridGeom, OutOfRangeStopsNamingTheFirstDirection) {
  Grid<2> g;
  g.init(3200, 0.0025);
  auto message = [&](double x1, double x2, int i) {
    Vec<2> x;
    x(1) = x1, x(2) = x2;
    return testing::fatal_message([&] { g.cell(x, i); });
  };
  EXPECT_EQ(message(0.5, 10.5, 12),
            " >>> ERROR <<< : Particle out of range\n"
            "    Particle position: x( 12 2) = 10.5\n"
            "    Range: [xmin,xmax]( 2) =          [ -10.0, 10.0]");
  // Both coordinates are outside here, and the message must name direction 1.
  EXPECT_EQ(testing::lines_of(message(-10.25, 10.5, 3)).at(1), "    Particle position: x( 3 1) = -10.25");
  // One representable step below -10 already stops: the bounds are inclusive, with no tolerance.
  EXPECT_EQ(testing::lines_of(message(0.0, std::nextafter(-10.0, -11.0), 3)).at(2),
            "    Range: [xmin,xmax]( 2) =          [ -10.0, 10.0]");
  // Positions that are not numbers, or infinite, are out of range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Comparisons with NaN are false, so a test for x < min or x > max alone would let it through.
  EXPECT_EQ(testing::lines_of(message(nan, 0.0, 5)).at(0), " >>> ERROR <<< : Particle out of range");
  // The first 30 characters end at the closing bracket, which leaves the printed form of the value
  // out of the comparison.
  EXPECT_EQ(testing::lines_of(message(0.0, nan, 5)).at(1).substr(0, 30), "    Particle position: x( 5 2)");
  EXPECT_EQ(testing::lines_of(message(inf, 0.0, 5)).at(1).substr(0, 30), "    Particle position: x( 5 1)");
}

}  // namespace
}  // namespace tessola
