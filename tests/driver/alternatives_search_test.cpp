// The alternatives of the pair search, the kernel and the density, each run as a whole
// simulation and checked for what it must show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::FreshSimulation;
using testing::result_files_after;
using testing::RunDirectory;
using testing::Simulation;
using testing::variant;

// The two entry points of the grid search write the same files, to the last digit.
TEST(Alternatives, LinkListEqualsTreeSearch) {
  constexpr Config link = variant([](Config& c) { c.pair_search = PairSearch::link_list; });
  EXPECT_TRUE(result_files_after<link>(20) == result_files_after<delivered>(20));
}

// With fixed smoothing lengths the direct search finds the same pairs as the grid search, in
// another order: the two runs differ only by rounding.
TEST(Alternatives, DirectSearchAgreesWithTheGridSearch) {
  constexpr Config grid = variant([](Config& c) { c.h_update = HUpdate::none; });
  constexpr Config direct = variant([](Config& c) {
    c.h_update = HUpdate::none;
    c.pair_search = PairSearch::direct_find;
  });
  RunDirectory dir;
  Simulation<grid> a;
  Simulation<direct> b;
  a.run(10);
  b.run(10);
  ASSERT_TRUE(b.finite());
  double dx = 0, drho = 0, du = 0;
  for (int i = 1; i <= a.ntotal; ++i) {
    dx = std::max(dx, std::abs(a.s->x(1, i) - b.s->x(1, i)) + std::abs(a.s->x(2, i) - b.s->x(2, i)));
    drho = std::max(drho, std::abs(a.s->rho(i) - b.s->rho(i)));
    du = std::max(du, std::abs(a.s->u(i) - b.s->u(i)));
  }
  EXPECT_LT(dx, 1e-12);
  EXPECT_LT(drho, 1e-10);
  EXPECT_LT(du, 1e-10);
}

// The spline kernels run the tube: mass and energy kept, the gas set in motion at the
// diaphragm and nowhere far from it.
template <Config C>
void check_tube_runs() {
  FreshSimulation<C> sim(20);
  ASSERT_TRUE(sim.finite());
  EXPECT_NEAR(sim.energy_change(), 0.0, 1e-4);
  double fastest = 0;
  int fastest_at = 0;
  for (int i = 1; i <= sim.ntotal; ++i) {
    if (sim.s->vx(1, i) > fastest) {
      fastest = sim.s->vx(1, i);
      fastest_at = i;
    }
  }
  EXPECT_GT(fastest, 0.1);
  EXPECT_LT(std::abs(sim.s->x(1, fastest_at)), 0.05);
  EXPECT_LT(std::abs(sim.s->vx(1, 1)), 1e-4);  // the far end has hardly moved yet
}

TEST(Alternatives, CubicSplineKernel) {
  check_tube_runs<variant([](Config& c) { c.kernel_type = KernelType::cubic_spline; })>();
}
TEST(Alternatives, QuinticSplineKernel) {
  check_tube_runs<variant([](Config& c) { c.kernel_type = KernelType::quintic_spline; })>();
}
TEST(Alternatives, DensityProductForceForm) {
  check_tube_runs<variant([](Config& c) { c.force_form = ForceForm::density_product; })>();
}

// Summation density: the lattice of the tube sums to the densities of its two gases, and the
// integrator leaves the density to the summation (no density rate).
template <Config C>
void check_summation_density(double tolerance_at_wall) {
  FreshSimulation<C> sim(1);
  ASSERT_TRUE(sim.finite());
  // Particle 805: column 81 (x = -0.19875), row 5, far from walls and diaphragm.
  EXPECT_NEAR(sim.s->rho(805), 1.0, 1e-3);
  EXPECT_NEAR(sim.s->rho(2405), 0.25, 1e-3);
  // Particle 1, in the corner, completed by its three mirror images.
  EXPECT_NEAR(sim.s->rho(1), 1.0, tolerance_at_wall);
  for (int i = 1; i <= sim.ntotal; ++i) ASSERT_EQ(sim.integ->rates.drho(i), 0.0);
}

TEST(Alternatives, SummationDensity) {
  check_summation_density<variant([](Config& c) { c.density_by_summation = true; })>(1e-2);
}

TEST(Alternatives, NormalisedSummationDensity) {
  check_summation_density<variant([](Config& c) {
    c.density_by_summation = true;
    c.density_normalisation = true;
  })>(1e-2);
}

}  // namespace
}  // namespace tessola
