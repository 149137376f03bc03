// The adaptive scheme judged by the exact solution: the one-dimensional tube at the delivered
// resolution run by the program itself (its Courant steps to the end time 0.2) and compared by
// sph_compare's library over the interior that the free ends have not reached. The delivered
// scheme's density L1 there is 0.0097 (resolution_run_test.cpp).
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

constexpr Config adaptive_1d = scheme_preset(testing::variant([](Config& c) {
  c.scheme = Scheme::adaptive;
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
}));

// Measured: density L1 0.00212 (800 particles, 806 steps), energy drift 2e-6 of the initial.
TEST(AdaptiveScheme, OneDimensionalTubeAtTheDeliveredResolution) {
  testing::RunDirectory dir;
  std::string typed = "100000\n0\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  {
    ConsoleCapture console;
    ASSERT_EQ(sph<adaptive_1d>(in), 0);
  }
  std::fclose(in);
  const sph_compare::ParticleSet set =
      sph_compare::read_particle_set(sph_compare::result_files_in(dir.root() + "/data1"));
  EXPECT_NEAR(set.time, 0.2, 1e-7);
  const sph_compare::ExactSolution exact(sph_compare::ShockTube{}, set.time);
  const sph_compare::Comparison c = sph_compare::compare(set, exact, sph_compare::XWindow{-0.5, 0.5});
  EXPECT_LT(c.norms[sph_compare::density].l1, 0.0027);
}

}  // namespace
}  // namespace tessola
