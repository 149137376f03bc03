// The star state: published solutions of standard shock-tube problems, identities of special
// data, the convergence record, and the vacuum boundary.
#include <sstream>

#include "bralin_fixture.hpp"
#include "riemann/fixed_field.hpp"
#include "riemann/exact.hpp"

namespace riemann {
namespace {

using testing::physics::pressure_function;

struct KnownCase {
  const char* name;
  Primitive left;
  Primitive right;
  // Published exact values (ratio of specific heats 1.4).
  double p_star, u_star, rho_star_left, rho_star_right;
};

// Left rarefaction and right shock; two rarefactions; two strong blast waves; colliding
// shocks. The values are the standard published ones, to five or six figures.
const KnownCase known_cases[] = {
    {"classic_tube", {1.0f, 0.0f, 1.0f}, {0.125f, 0.0f, 0.1f}, 0.30313, 0.92745, 0.42632, 0.26557},
    {"two_rarefactions", {1.0f, -2.0f, 0.4f}, {1.0f, 2.0f, 0.4f}, 0.00189, 0.0, 0.02185, 0.02185},
    {"left_blast", {1.0f, 0.0f, 1000.0f}, {1.0f, 0.0f, 0.01f}, 460.894, 19.5975, 0.57506, 5.99924},
    {"right_blast", {1.0f, 0.0f, 0.01f}, {1.0f, 0.0f, 100.0f}, 46.0950, -6.19633, 5.99242, 0.57511},
    {"colliding_shocks", {5.99924f, 19.5975f, 460.894f}, {5.99242f, -6.19633f, 46.0950f}, 1691.64, 8.68975,
     14.2823, 31.0426},
};

void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.name; }

class KnownStarStates : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownStarStates, MatchPublishedValuesAndSolveThePressureEquation) {
  const KnownCase& k = GetParam();
  const Problem problem = make_problem(1.4f, k.left, k.right);
  ASSERT_FALSE(generates_vacuum(problem));
  const StarState star = solve_star_state(problem);
  EXPECT_TRUE(star.converged);
  EXPECT_LE(star.iterations, 5) << "Newton's method from a good guess needs few steps";

  // Published values carry five or six figures; the two-rarefaction pressure only three.
  const double rel = k.p_star < 0.01 ? 5e-3 : 2e-5;
  EXPECT_NEAR(star.p, k.p_star, rel * k.p_star);
  EXPECT_NEAR(star.u, k.u_star, 2e-5 * (std::abs(k.u_star) + 1.0));
  const SideSummary sides = side_summary(problem, star.p, star.u);
  EXPECT_NEAR(sides.rho_star_left, k.rho_star_left, 5e-5 * k.rho_star_left + (k.p_star < 0.01 ? 1e-5 : 0));
  EXPECT_NEAR(sides.rho_star_right, k.rho_star_right, 5e-5 * k.rho_star_right + (k.p_star < 0.01 ? 1e-5 : 0));

  // The star pressure solves f_L(p) + f_R(p) + (uR - uL) = 0, evaluated here in double
  // precision; the star velocity is the mean of the velocities the two waves leave behind.
  const double gamma = 1.4;
  const double fl = pressure_function(gamma, star.p, k.left.rho, k.left.p);
  const double fr = pressure_function(gamma, star.p, k.right.rho, k.right.p);
  const double scale = std::abs(k.right.u - k.left.u) + problem.left.c + problem.right.c;
  EXPECT_NEAR(fl + fr + (double(k.right.u) - double(k.left.u)), 0.0, 2e-6 * scale);
  EXPECT_NEAR(star.u, 0.5 * (double(k.left.u) + double(k.right.u)) + 0.5 * (fr - fl), 2e-6 * scale);
}

INSTANTIATE_TEST_SUITE_P(Published, KnownStarStates, ::testing::ValuesIn(known_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StarState, ClassicTubeConvergesInAFewPrintedIterations) {
  const Problem problem = make_problem(1.4f, {1.0f, 0.0f, 1.0f}, {0.125f, 0.0f, 0.1f});
  std::ostringstream console;
  const StarState star = solve_star_state(problem, 1.0f, console);
  EXPECT_TRUE(star.converged);
  EXPECT_NEAR(star.p, 0.30313, 1e-5);
  EXPECT_NEAR(star.u, 0.92745, 1e-5);
  // One table row per iteration, numbered from 1, with the change of the iteration's history.
  const auto lines = testing::split_lines(console.str());
  ASSERT_EQ(lines.size(), 3u + star.iterations + 5u);
  for (int k = 1; k <= star.iterations; ++k) {
    EXPECT_EQ(lines[2 + k], "     " + std::string(k < 10 ? "    " : "   ") + std::to_string(k) + std::string(15, ' ') +
                                fixed_field(star.changes[k - 1], 12, 7));
  }
  EXPECT_GT(star.changes[0], star.changes[1]);
  EXPECT_LE(star.changes[star.iterations - 1], star_tolerance);
  // The silent iteration is the same iteration.
  const StarState silent = solve_star_state(problem);
  EXPECT_EQ(silent.iterations, star.iterations);
  for (int k = 0; k < star.iterations; ++k) EXPECT_EQ(silent.changes[k], star.changes[k]);
}

// Equal states: nothing happens. The guess is the common pressure, the first change is zero
// and the star state is the common state, exactly.
TEST(StarState, EqualStatesGiveTheCommonStateInOneIteration) {
  const Primitive states[] = {{1.0f, 0.0f, 1.0f}, {2.0f, -0.5f, 1.5f}, {0.125f, 3.0f, 0.1f}, {7.0f, 1e-3f, 250.0f}};
  for (const Primitive& w : states) {
    SCOPED_TRACE(::testing::Message() << "rho " << w.rho << " u " << w.u << " p " << w.p);
    const Problem problem = make_problem(1.4f, w, w);
    EXPECT_EQ(guess_star_pressure(problem), w.p);
    std::ostringstream console;
    const StarState star = solve_star_state(problem, 1.0f, console);
    EXPECT_TRUE(star.converged);
    EXPECT_EQ(star.iterations, 1);
    EXPECT_EQ(star.p, w.p);
    EXPECT_EQ(star.u, w.u);
    EXPECT_NE(console.str().find("         1                  0.0000000\n"), std::string::npos) << console.str();
  }
}

// For two rarefactions the pressure equation has a closed-form solution:
// p* = [(cL + cR - (gamma-1)/2 (uR - uL)) / (cL / pL^z + cR / pR^z)]^(1/z), z = (gamma-1)/(2 gamma).
TEST(StarState, TwoRarefactionsMatchTheClosedForm) {
  struct Case {
    Primitive left, right;
  };
  const Case cases[] = {{{1.0f, -2.0f, 0.4f}, {1.0f, 2.0f, 0.4f}},
                        {{1.0f, -0.5f, 1.0f}, {0.5f, 0.3f, 0.6f}},
                        {{2.0f, -1.0f, 2.0f}, {0.5f, 1.5f, 1.0f}}};
  for (const Case& c : cases) {
    const Problem problem = make_problem(1.4f, c.left, c.right);
    const StarState star = solve_star_state(problem);
    const double g = 1.4, z = (g - 1.0) / (2.0 * g);
    const double cl = testing::physics::sound(g, c.left.p, c.left.rho);
    const double cr = testing::physics::sound(g, c.right.p, c.right.rho);
    const double base = (cl + cr - 0.5 * (g - 1.0) * (double(c.right.u) - double(c.left.u))) /
                        (cl / std::pow(double(c.left.p), z) + cr / std::pow(double(c.right.p), z));
    const double p_exact = std::pow(base, 1.0 / z);
    ASSERT_LT(p_exact, std::min(c.left.p, c.right.p)) << "not a two-rarefaction case";
    EXPECT_NEAR(star.p, p_exact, 1e-5 * p_exact + 1e-7);
    // Both pressure functions on their isentropes; the velocity from either side agrees.
    const double u_from_left = c.left.u - pressure_function(g, p_exact, c.left.rho, c.left.p);
    EXPECT_NEAR(star.u, u_from_left, 1e-5 * (cl + cr));
  }
}

// Symmetric data are solved symmetrically: the star velocity is exactly zero.
TEST(StarState, SymmetricDataGiveZeroStarVelocity) {
  const Problem rarefy = make_problem(1.4f, {1.0f, -2.0f, 0.4f}, {1.0f, 2.0f, 0.4f});
  EXPECT_EQ(solve_star_state(rarefy).u, 0.0f);
  const Problem collide = make_problem(1.4f, {1.0f, 3.0f, 1.0f}, {1.0f, -3.0f, 1.0f});
  const StarState star = solve_star_state(collide);
  EXPECT_EQ(star.u, 0.0f);
  EXPECT_GT(star.p, 1.0f);
}

// Data on which single-precision Newton steps stall above the tolerance: twenty rows, the
// divergence line, and the last iterate is still reported.
TEST(StarState, StalledIterationIsReportedAndGoesOn) {
  const Problem problem = make_problem(1.4f, {1.3f, -2.1f, 0.51f}, {3.3f, 2.0f, 0.3f});
  std::ostringstream console;
  const StarState star = solve_star_state(problem, 1.0f, console);
  EXPECT_FALSE(star.converged);
  EXPECT_EQ(star.iterations, 20);
  const auto lines = testing::split_lines(console.str());
  ASSERT_EQ(lines.size(), 3u + 20u + 1u + 5u);
  EXPECT_EQ(lines[22].substr(0, 10), "        20");
  EXPECT_EQ(lines[23], "Divergence in Newton-Raphson iteration");
  EXPECT_EQ(lines[24], std::string(39, '-'));
  // Near-vacuum data: a tiny positive star pressure.
  EXPECT_GT(star.p, 0.0f);
  EXPECT_LT(star.p, 1e-3f);
  EXPECT_TRUE(std::isfinite(star.u));
}

// Vacuum: uR - uL >= 2 / (gamma - 1) (cL + cR). With gamma = 3 and p = 3, rho = 1 both sound
// speeds are exactly 3 and 2 / (gamma - 1) is exactly 1, so the boundary is uR - uL = 6.
TEST(Vacuum, ExactBoundaryCountsAsVacuum) {
  EXPECT_TRUE(generates_vacuum(make_problem(3.0f, {1.0f, -3.0f, 3.0f}, {1.0f, 3.0f, 3.0f})));
  EXPECT_TRUE(generates_vacuum(make_problem(3.0f, {1.0f, 0.0f, 3.0f}, {1.0f, 6.0f, 3.0f})));
  EXPECT_TRUE(generates_vacuum(make_problem(3.0f, {1.0f, -3.0f, 3.0f}, {1.0f, 3.5f, 3.0f})));
  EXPECT_FALSE(generates_vacuum(make_problem(3.0f, {1.0f, 0.0f, 3.0f}, {1.0f, std::nextafter(6.0f, 0.0f), 3.0f})));
  EXPECT_FALSE(generates_vacuum(make_problem(3.0f, {1.0f, 3.0f, 3.0f}, {1.0f, -3.0f, 3.0f})));

  // The same boundary for air, with the bound evaluated in single precision.
  const float c = std::sqrt(1.4f * 0.4f / 1.0f);
  const float bound = 2.0f / (1.4f - 1.0f) * (c + c);
  EXPECT_TRUE(generates_vacuum(make_problem(1.4f, {1.0f, 0.0f, 0.4f}, {1.0f, bound, 0.4f})));
  EXPECT_FALSE(
      generates_vacuum(make_problem(1.4f, {1.0f, 0.0f, 0.4f}, {1.0f, std::nextafter(bound, 0.0f), 0.4f})));
}

TEST(GasConstants, FollowFromGamma) {
  const GasConstants g = gas_constants(3.0f);
  EXPECT_FLOAT_EQ(g.g1, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(g.g2, 2.0f / 3.0f);
  EXPECT_EQ(g.g3, 3.0f);
  EXPECT_EQ(g.g4, 1.0f);
  EXPECT_EQ(g.g5, 0.5f);
  EXPECT_EQ(g.g6, 0.5f);
  EXPECT_EQ(g.g7, 1.0f);
  EXPECT_EQ(g.g8, 2.0f);
}

// The wave function against the independent pressure function and its derivative by finite
// differences, on both branches.
TEST(WaveFunction, MatchesIsentropeAndShockAdiabat) {
  const GasConstants g = gas_constants(1.4f);
  const float rho = 0.7f, pk = 2.0f;
  const float c = sound_speed(1.4f, pk, rho);
  for (float p : {0.01f, 0.5f, 1.9f, 2.0f, 2.5f, 10.0f, 300.0f}) {
    SCOPED_TRACE(p);
    const WaveValue w = wave_function(g, p, rho, pk, c);
    const double f = pressure_function(1.4, p, rho, pk);
    EXPECT_NEAR(w.f, f, 2e-6 * (std::abs(f) + 1.0));
    // Central difference; the derivative is continuous where the branches meet.
    const double h = 1e-4 * p;
    const double df = (pressure_function(1.4, p + h, rho, pk) - pressure_function(1.4, p - h, rho, pk)) / (2 * h);
    EXPECT_NEAR(w.df, df, 2e-4 * std::abs(df));
  }
}

}  // namespace
}  // namespace riemann
