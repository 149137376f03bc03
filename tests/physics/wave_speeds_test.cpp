// The exact waves of a Riemann problem: Toro's five tests against their published star states,
// the fronts of the delivered tube, vacuum, and the waves a wall starts in moving gas.
#include <gtest/gtest.h>

#include <cmath>

#include "solver/physics/wave_speeds.hpp"

namespace tessola {
namespace {

constexpr double gamma14 = 1.4;

// E. F. Toro, Riemann Solvers and Numerical Methods for Fluid Dynamics, chapter 4: the star
// pressure, velocity and densities of the five tests, to the digits published.
TEST(WaveSpeeds, ToroTestsStarStates) {
  const struct {
    GasState left, right;
    double p, u, rho_left, rho_right;
    bool left_shock, right_shock;
  } tests[] = {
      {{1, 0, 1}, {0.125, 0, 0.1}, 0.30313, 0.92745, 0.42632, 0.26557, false, true},
      {{1, -2, 0.4}, {1, 2, 0.4}, 0.00189, 0.0, 0.02185, 0.02185, false, false},
      {{1, 0, 1000}, {1, 0, 0.01}, 460.894, 19.5975, 0.57506, 5.99924, false, true},
      {{1, 0, 0.01}, {1, 0, 100}, 46.0950, -6.19633, 5.99242, 0.57511, true, false},
      {{5.99924, 19.5975, 460.894}, {5.99242, -6.19633, 46.0950}, 1691.64, 8.68975, 14.2823, 31.0426, true, true},
  };
  for (const auto& t : tests) {
    const RiemannWaves w = riemann_waves(t.left, t.right, gamma14);
    ASSERT_FALSE(w.vacuum);
    EXPECT_NEAR(w.p_star, t.p, 6e-6 * t.p + 5e-6) << t.p;
    EXPECT_NEAR(w.u_star, t.u, 6e-6 * std::abs(t.u) + 5e-6) << t.p;
    EXPECT_NEAR(w.rho_star_left, t.rho_left, 6e-6 * t.rho_left + 5e-6) << t.p;
    EXPECT_NEAR(w.rho_star_right, t.rho_right, 6e-6 * t.rho_right + 5e-6) << t.p;
    EXPECT_EQ(w.left_shock, t.left_shock) << t.p;
    EXPECT_EQ(w.right_shock, t.right_shock) << t.p;
    EXPECT_LE(w.left_head, w.left_tail);
    EXPECT_LE(w.left_tail, w.u_star);
    EXPECT_LE(w.u_star, w.right_tail);
    EXPECT_LE(w.right_tail, w.right_head);
  }
}

// Sod's problem: the fronts as the exact solver's wave summary gives them, and the fastest signal,
// |u*| + c of the hot gas behind the shock.
TEST(WaveSpeeds, FrontsAndTheFastestSignal) {
  const RiemannWaves w = riemann_waves({1, 0, 1}, {0.125, 0, 0.1}, gamma14);
  EXPECT_NEAR(w.left_head, -std::sqrt(1.4), 1e-12);
  EXPECT_NEAR(w.left_tail, -0.070273, 1e-6);
  EXPECT_NEAR(w.right_head, 1.752156, 1e-6);
  EXPECT_EQ(w.right_tail, w.right_head);
  EXPECT_NEAR(w.fastest_signal, w.u_star + std::sqrt(1.4 * w.p_star / w.rho_star_right), 1e-12);
}

// States that move apart faster than 2 (c_L + c_R) / (gamma - 1) leave a vacuum; the edges of the
// vacuum move at u_K -+ 2 c_K / (gamma - 1).
TEST(WaveSpeeds, VacuumHasNoStarState) {
  const RiemannWaves w = riemann_waves({1, -7, 1}, {1, 7, 1}, gamma14);
  EXPECT_TRUE(w.vacuum);
  const double c = std::sqrt(1.4);
  EXPECT_DOUBLE_EQ(w.left_head, -7 - c);
  EXPECT_NEAR(w.left_tail, -7 + 2 * c / 0.4, 1e-12);
  EXPECT_DOUBLE_EQ(w.right_head, 7 + c);
  EXPECT_DOUBLE_EQ(w.fastest_signal, 7 + c);
}

// A wall beside gas at rest starts nothing; gas that runs into it starts a shock that moves back
// into it, and gas that leaves it a rarefaction.
TEST(WaveSpeeds, WallsStartWavesInMovingGas) {
  const GasState rest{1, 0, 1};
  const RiemannWaves quiet = wall_waves(rest, true, gamma14);
  EXPECT_NEAR(quiet.p_star, 1.0, 1e-12);
  EXPECT_NEAR(quiet.u_star, 0.0, 1e-12);
  const RiemannWaves into_left_wall = wall_waves({1, -2, 0.4}, true, gamma14);
  EXPECT_TRUE(into_left_wall.right_shock);
  EXPECT_NEAR(into_left_wall.u_star, 0.0, 1e-12);
  EXPECT_GT(into_left_wall.right_head, 0.0);  // the shock moves back into the gas, to the right
  const RiemannWaves off_right_wall = wall_waves({1, -2, 0.4}, false, gamma14);
  EXPECT_FALSE(off_right_wall.left_shock);
  EXPECT_NEAR(off_right_wall.u_star, 0.0, 1e-12);
  EXPECT_NEAR(off_right_wall.left_head, -2 - std::sqrt(1.4 * 0.4), 1e-12);
}

}  // namespace
}  // namespace tessola
