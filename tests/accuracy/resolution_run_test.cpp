// Runs judged by the exact solution: the one-dimensional tube at the delivered resolution and at
// twice it, to t = 0.2, compared by sph_compare's library over the interior that the free ends
// have not reached. The error must fall with the resolution. (The whole series, up to k = 32 and
// the two-dimensional tube at 1x, 2x and 4x, is the convergence study: make convergence.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "solver/driver/config_report.hpp"
#include "solver/driver/output.hpp"
#include "support/simulation.hpp"
#include "support/variant.hpp"
#include "tools/compare/comparison.hpp"
#include "tools/compare/result_files.hpp"

namespace tessola {
namespace {

template <int K>
constexpr Config tube_1d = testing::variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
  c.resolution = K;
});

struct Judged {
  sph_compare::Comparison comparison;
  double time;
};

// The tube of C run to the comparison time, its result files judged in the window -0.5..0.5.
template <Config C>
Judged run_and_judge() {
  testing::FreshSimulation<C> sim(C.steps_to(comparison_time));
  EXPECT_TRUE(sim.finite());
  output<C>(*sim.s, sim.ntotal, sim.time);
  const std::string dir = std::filesystem::path(sim.data("1", "f_xv.txt")).parent_path().string();
  const sph_compare::ParticleSet set = sph_compare::read_particle_set(sph_compare::result_files_in(dir));
  const sph_compare::ExactSolution exact(sph_compare::ShockTube{}, set.time);
  return {sph_compare::compare(set, exact, sph_compare::XWindow{-0.5, 0.5}), set.time};
}

double shock_error(const sph_compare::Comparison& c) {
  for (const auto& w : c.waves) {
    if (w.key == "right_shock") return std::abs(w.sph_x - w.x);
  }
  return NAN;
}

// Measured: density L1 0.00973 and 0.00499, right shock 0.0064 and 0.0034 behind the exact one.
TEST(Resolution, TheOneDimensionalTubeConvergesToTheExactSolution) {
  const Judged coarse = run_and_judge<tube_1d<2>>();
  const Judged fine = run_and_judge<tube_1d<4>>();
  EXPECT_NEAR(coarse.time, 0.2, 1e-7);
  EXPECT_NEAR(fine.time, 0.2, 1e-7);
  EXPECT_EQ(coarse.comparison.rows.size(), 498u);
  EXPECT_EQ(fine.comparison.rows.size(), 998u);

  using sph_compare::density;
  const double rho2 = coarse.comparison.norms[density].l1, rho4 = fine.comparison.norms[density].l1;
  EXPECT_LT(rho2, 0.0105);
  EXPECT_LT(rho4, 0.0055);
  // Every quantity's error falls at the doubling, at an observed order of at least 0.8
  // (measured 0.96 for the density).
  for (int q = 0; q < sph_compare::quantity_count; ++q) {
    const double order = std::log2(coarse.comparison.norms[q].l1 / fine.comparison.norms[q].l1);
    EXPECT_GT(order, 0.8) << sph_compare::quantity_label(q);
  }
  EXPECT_LT(shock_error(fine.comparison), shock_error(coarse.comparison));
  EXPECT_LT(shock_error(fine.comparison), 0.005);
}

}  // namespace
}  // namespace tessola
