// A case run judged by the exact solution: Toro's test 3 (the left half of the blast wave,
// pressure ratio 1e5) in one dimension with fixed smoothing lengths, as the suite runs it, at the
// resolutions 2 and 4, to its output time with the Courant step, compared over the domain by
// sph_compare's library. (The five tests at k = 2, 4, 8 and Sod in two dimensions: make suite.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "solver/driver/sph.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"
#include "tools/compare/comparison.hpp"
#include "tools/compare/result_files.hpp"

namespace tessola {
namespace {

template <int K>
constexpr Config suite_1d = testing::variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
  c.h_update = HUpdate::none;
  c.resolution = K;
});

const char* const test3 =
    "1.0 domain\n0.5 diaphragm\n1000 points\n1.4 gamma\n0.012 time\n1 rho\n0 u\n1000 p\n1 rho\n0 u\n0.01 p\n1 scale\n";

// The run of C on test 3, its result files compared over the domain 0 <= x <= 1.
template <Config C>
sph_compare::Comparison run_and_judge(double& time) {
  testing::RunDirectory dir;
  test_support::write_text("test3.ini", test3);
  std::string typed = "100000000\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  {
    ConsoleCapture quiet;
    RunOptions options;
    options.has_case = true;
    options.case_file = "test3.ini";
    sph<C>(in, options);
  }
  std::fclose(in);
  const std::string data = std::filesystem::path(dir.data("1", "f_xv.txt")).parent_path().string();
  const sph_compare::ParticleSet set = sph_compare::read_particle_set(sph_compare::result_files_in(data));
  time = set.time;
  sph_compare::ShockTube tube;
  tube.left = {1.0f, 0.0f, 1000.0f};
  tube.right = {1.0f, 0.0f, 0.01f};
  tube.diaphragm = 0.5;
  const sph_compare::ExactSolution exact(tube, set.time);
  return sph_compare::compare(set, exact, sph_compare::XWindow{0.0, 1.0});
}

double wave_error(const sph_compare::Comparison& c, const std::string& key) {
  for (const auto& w : c.waves) {
    if (w.key == key) return std::abs(w.sph_x - w.x);
  }
  return NAN;
}

// Measured: density L1 0.121 and 0.062, the contact 0.0012 and the shock 0.0009 from the exact ones
// at k = 2.
TEST(CaseRun, ToroTest3ConvergesToTheExactSolution) {
  double t2 = 0, t4 = 0;
  const sph_compare::Comparison coarse = run_and_judge<suite_1d<2>>(t2);
  const sph_compare::Comparison fine = run_and_judge<suite_1d<4>>(t4);
  EXPECT_EQ(t2, double(0.012f));
  EXPECT_EQ(t4, double(0.012f));
  EXPECT_EQ(coarse.rows.size(), 320u);
  EXPECT_EQ(fine.rows.size(), 640u);
  using sph_compare::density;
  EXPECT_LT(coarse.norms[density].l1, 0.14);
  EXPECT_LT(fine.norms[density].l1, 0.075);
  for (int q = 0; q < sph_compare::quantity_count; ++q) {
    EXPECT_TRUE(std::isfinite(fine.norms[q].linf)) << sph_compare::quantity_label(q);
    EXPECT_GT(std::log2(coarse.norms[q].l1 / fine.norms[q].l1), 0.5) << sph_compare::quantity_label(q);
  }
  EXPECT_LT(wave_error(coarse, "contact"), 0.004);
  EXPECT_LT(wave_error(coarse, "right_shock"), 0.004);
}

}  // namespace
}  // namespace tessola
