// The adaptive scheme judged by the exact solution: both tubes at the delivered resolution run by
// the program itself (its Courant steps to the end time 0.2) and compared by sph_compare's library,
// the one-dimensional tube over the interior that its free ends have not reached. The delivered
// scheme's density L1 is 0.0097 there (resolution_run_test.cpp) and 0.0204 in two dimensions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "solver/driver/sph.hpp"
#include "support/run_directory.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"
#include "tools/compare/comparison.hpp"
#include "tools/compare/result_files.hpp"

namespace tessola {
namespace {

constexpr Config adaptive_2d = scheme_preset(testing::variant([](Config& c) { c.scheme = Scheme::adaptive; }));
constexpr Config adaptive_1d = scheme_preset(testing::variant([](Config& c) {
  c.scheme = Scheme::adaptive;
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
}));

// The density L1 of the program of C run to its end time, in the window (the whole tube when
// it is empty).
template <Config C>
double density_l1(sph_compare::XWindow window) {
  testing::RunDirectory dir;
  std::string typed = "100000\n0\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  {
    ConsoleCapture console;
    EXPECT_EQ(sph<C>(in), 0);
  }
  std::fclose(in);
  const sph_compare::ParticleSet set = sph_compare::read_particle_set(
      sph_compare::result_files_in(dir.root() + (C.dim == 1 ? "/data1" : "/data2")));
  EXPECT_NEAR(set.time, 0.2, 1e-7);
  const sph_compare::ExactSolution exact(sph_compare::ShockTube{}, set.time);
  return sph_compare::compare(set, exact, window).norms[sph_compare::density].l1;
}

// Measured: density L1 0.00212 (800 particles, 806 steps), energy drift 2e-6 of the initial.
TEST(AdaptiveScheme, OneDimensionalTubeAtTheDeliveredResolution) {
  EXPECT_LT(density_l1<adaptive_1d>(sph_compare::XWindow{-0.5, 0.5}), 0.0027);
}

// Measured: density L1 0.00237 (3200 particles, 1092 steps), energy drift 3e-8 of the initial.
TEST(AdaptiveScheme, TwoDimensionalTubeAtTheDeliveredResolution) {
  EXPECT_LT(density_l1<adaptive_2d>(sph_compare::XWindow{}), 0.004);
}

}  // namespace
}  // namespace tessola
