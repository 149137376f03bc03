// The sampled solution judged by the physics it must satisfy: the Rankine-Hugoniot relations
// across each shock, constant entropy and a constant Riemann invariant through each
// rarefaction fan, continuous pressure and velocity across the contact, and the self-similar
// structure (the fan is made of characteristics s = u -+ c). Also the ties at the wave edges.
#include <cmath>
#include <functional>

#include "bralin_fixture.hpp"
#include "riemann/exact.hpp"

namespace riemann {
namespace {

constexpr double gamma_air = 1.4;

double sound_of(const Primitive& w) { return testing::physics::sound(gamma_air, w.p, w.rho); }
double entropy_of(const Primitive& w) { return testing::physics::entropy(gamma_air, w.p, w.rho); }
bool same(const Primitive& a, const Primitive& b) { return a.rho == b.rho && a.u == b.u && a.p == b.p; }

struct Solved {
  Problem problem;
  StarState star;
  Primitive at(float s) const { return sample_state(problem, star.p, star.u, s); }
};

Solved solve(Primitive left, Primitive right) {
  Solved solved{make_problem(static_cast<float>(gamma_air), left, right), {}};
  solved.star = solve_star_state(solved.problem);
  return solved;
}

// The speed in (lo, hi) at which the sampled density jumps, found by bisection on floats.
float jump_between(const Solved& solved, float lo, float hi) {
  const float rho_lo = solved.at(lo).rho;
  for (int k = 0; k < 200 && std::nextafter(lo, hi) != hi; ++k) {
    const float mid = lo + 0.5f * (hi - lo);
    if (solved.at(mid).rho == rho_lo) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

// Conservation of mass, momentum and energy across a discontinuity moving at sigma, in the
// frame of the discontinuity.
void expect_rankine_hugoniot(const Primitive& a, const Primitive& b, double sigma) {
  const double g = gamma_air;
  const double wa = a.u - sigma, wb = b.u - sigma;
  const double mass_a = a.rho * wa, mass_b = b.rho * wb;
  EXPECT_NEAR(mass_a, mass_b, 2e-5 * (std::abs(mass_a) + std::abs(mass_b)));
  const double mom_a = a.rho * wa * wa + a.p, mom_b = b.rho * wb * wb + b.p;
  EXPECT_NEAR(mom_a, mom_b, 2e-5 * (mom_a + mom_b));
  const double h_a = g / (g - 1.0) * a.p / a.rho + 0.5 * wa * wa;
  const double h_b = g / (g - 1.0) * b.p / b.rho + 0.5 * wb * wb;
  EXPECT_NEAR(h_a, h_b, 2e-5 * (h_a + h_b));
  // Compressive: the gas entering the shock gains entropy.
  const bool a_upstream = std::abs(wa) > std::abs(wb);
  const Primitive& up = a_upstream ? a : b;
  const Primitive& down = a_upstream ? b : a;
  EXPECT_GT(entropy_of(down), entropy_of(up));
  EXPECT_GT(down.p, up.p);
}

// Shock speed from the mass flux across the jump alone.
double mass_flux_speed(const Primitive& a, const Primitive& b) {
  return (double(b.rho) * b.u - double(a.rho) * a.u) / (double(b.rho) - double(a.rho));
}

// Inside a fan of the left (sign -1) or right (sign +1) family: the state lies on the
// isentrope and the Riemann invariant of the incoming side, and s is the characteristic speed.
void expect_fan(const Solved& solved, const Side& outer, int sign, float s_from, float s_to) {
  const Primitive outer_state{outer.rho, outer.u, outer.p};
  const double entropy = entropy_of(outer_state);
  const double invariant = outer.u - sign * 2.0 / (gamma_air - 1.0) * double(outer.c);
  int inside = 0;
  for (int k = 1; k < 50; ++k) {
    const float s = s_from + (s_to - s_from) * static_cast<float>(k) / 50.0f;
    const Primitive w = solved.at(s);
    const double c = sound_of(w);
    SCOPED_TRACE(::testing::Message() << "s = " << s);
    EXPECT_NEAR(entropy_of(w), entropy, 2e-5 * entropy);
    EXPECT_NEAR(w.u - sign * 2.0 / (gamma_air - 1.0) * c, invariant, 2e-5 * std::abs(invariant) + 2e-6);
    EXPECT_NEAR(w.u + sign * c, s, 2e-5 * (std::abs(s) + outer.c));
    ++inside;
  }
  EXPECT_EQ(inside, 49);
}

// The classic tube: left rarefaction, contact, right shock.
TEST(SampledSolution, ClassicTubeSatisfiesItsJumpAndFanRelations) {
  const Solved t = solve({1.0f, 0.0f, 1.0f}, {0.125f, 0.0f, 0.1f});
  const Side& l = t.problem.left;
  const Side& r = t.problem.right;
  const SideSummary edges = side_summary(t.problem, t.star.p, t.star.u);

  // Undisturbed gas beyond the outermost waves.
  EXPECT_TRUE(same(t.at(-5.0f), {l.rho, l.u, l.p}));
  EXPECT_TRUE(same(t.at(5.0f), {r.rho, r.u, r.p}));

  // Left rarefaction: head at uL - cL, tail where the fan reaches the star velocity.
  EXPECT_FLOAT_EQ(edges.left_head, float(l.u - l.c));
  const double c_star_left = testing::physics::sound(gamma_air, t.star.p, edges.rho_star_left);
  EXPECT_NEAR(edges.left_tail, t.star.u - c_star_left, 1e-5);
  expect_fan(t, l, -1, edges.left_head, edges.left_tail);
  // The left star state lies on the left isentrope.
  EXPECT_NEAR(testing::physics::entropy(gamma_air, t.star.p, edges.rho_star_left), entropy_of({l.rho, l.u, l.p}),
              1e-5);

  // Contact: pressure and velocity continuous, density jumps.
  const Primitive before = t.at(std::nextafter(t.star.u, -10.0f));
  const Primitive after = t.at(std::nextafter(t.star.u, 10.0f));
  EXPECT_EQ(before.p, after.p);
  EXPECT_EQ(before.u, after.u);
  EXPECT_GT(before.rho, after.rho * 1.5f);

  // Right shock: locate the jump in the sampled profile and check it against the
  // conservation laws; the shock speed follows from the mass flux alone.
  const float jump = jump_between(t, t.star.u + 0.01f, 5.0f);
  const Primitive behind = t.at(std::nextafter(jump, -10.0f));
  const Primitive ahead = t.at(jump);
  EXPECT_TRUE(same(ahead, {r.rho, r.u, r.p}));
  const double sigma = mass_flux_speed(ahead, behind);
  EXPECT_NEAR(jump, sigma, 2e-5 * sigma);
  expect_rankine_hugoniot(ahead, behind, sigma);
  EXPECT_EQ(edges.right_head, edges.right_tail);
  EXPECT_EQ(edges.right_head, jump);
  EXPECT_EQ(edges.rho_star_right, behind.rho);
}

// Left shock and right rarefaction (the mirror of a blast wave), and two shocks.
TEST(SampledSolution, LeftShocksAndRightFansSatisfyTheirRelations) {
  {
    const Solved t = solve({1.0f, 0.0f, 0.01f}, {1.0f, 0.0f, 100.0f});
    const Side& l = t.problem.left;
    const Side& r = t.problem.right;
    const SideSummary edges = side_summary(t.problem, t.star.p, t.star.u);
    const float jump = jump_between(t, -100.0f, t.star.u - 0.01f);
    const Primitive ahead = t.at(std::nextafter(jump, -100.0f));
    const Primitive behind = t.at(jump);
    EXPECT_TRUE(same(ahead, {l.rho, l.u, l.p}));
    const double sigma = mass_flux_speed(ahead, behind);
    EXPECT_NEAR(jump, sigma, 2e-5 * std::abs(sigma));
    expect_rankine_hugoniot(ahead, behind, sigma);
    EXPECT_EQ(edges.left_head, edges.left_tail);
    EXPECT_EQ(edges.rho_star_left, behind.rho);

    EXPECT_FLOAT_EQ(edges.right_head, float(r.u + r.c));
    expect_fan(t, r, +1, edges.right_tail, edges.right_head);
  }
  {
    const Solved t = solve({5.99924f, 19.5975f, 460.894f}, {5.99242f, -6.19633f, 46.0950f});
    const float left_jump = jump_between(t, -100.0f, t.star.u - 0.01f);
    expect_rankine_hugoniot(t.at(std::nextafter(left_jump, -100.0f)), t.at(left_jump),
                            mass_flux_speed(t.at(std::nextafter(left_jump, -100.0f)), t.at(left_jump)));
    const float right_jump = jump_between(t, t.star.u + 0.01f, 100.0f);
    const Primitive behind = t.at(std::nextafter(right_jump, -100.0f));
    const Primitive ahead = t.at(right_jump);
    expect_rankine_hugoniot(ahead, behind, mass_flux_speed(ahead, behind));
  }
}

TEST(SampledSolution, TwoRarefactionsHaveOrderedEdgesAndIsentropicFans) {
  const Solved t = solve({1.0f, -0.5f, 1.0f}, {0.5f, 0.3f, 0.6f});
  const SideSummary e = side_summary(t.problem, t.star.p, t.star.u);
  EXPECT_LT(e.left_head, e.left_tail);
  EXPECT_LT(e.left_tail, e.right_tail);
  EXPECT_LT(e.right_tail, e.right_head);
  expect_fan(t, t.problem.left, -1, e.left_head, e.left_tail);
  expect_fan(t, t.problem.right, +1, e.right_tail, e.right_head);
  // Both star densities lie on the isentropes of their sides.
  EXPECT_NEAR(testing::physics::entropy(gamma_air, t.star.p, e.rho_star_left), entropy_of({1.0f, -0.5f, 1.0f}), 1e-5);
  EXPECT_NEAR(testing::physics::entropy(gamma_air, t.star.p, e.rho_star_right), entropy_of({0.5f, 0.3f, 0.6f}),
              1e-5);
}

// Ties: a point exactly on the contact takes the left star state; exactly on a left head or
// left shock the left state; exactly on a right head or right shock the right state.
TEST(SampledSolution, PointsExactlyOnAnEdgeTakeTheirSide) {
  {
    const Solved t = solve({1.0f, 0.0f, 1.0f}, {0.125f, 0.0f, 0.1f});
    const Side& l = t.problem.left;
    const Side& r = t.problem.right;
    const SideSummary e = side_summary(t.problem, t.star.p, t.star.u);
    const Primitive on_contact = t.at(t.star.u);
    EXPECT_EQ(on_contact.rho, e.rho_star_left);
    EXPECT_NE(on_contact.rho, e.rho_star_right);
    EXPECT_TRUE(same(t.at(l.u - l.c), {l.rho, l.u, l.p}));          // left head
    EXPECT_FALSE(same(t.at(std::nextafter(l.u - l.c, 0.0f)), {l.rho, l.u, l.p}));
    EXPECT_TRUE(same(t.at(e.right_head), {r.rho, r.u, r.p}));      // right shock
    EXPECT_EQ(t.at(std::nextafter(e.right_head, 0.0f)).rho, e.rho_star_right);
  }
  {
    const Solved t = solve({1.0f, 0.0f, 0.01f}, {1.0f, 0.0f, 100.0f});
    const Side& l = t.problem.left;
    const Side& r = t.problem.right;
    const SideSummary e = side_summary(t.problem, t.star.p, t.star.u);
    EXPECT_TRUE(same(t.at(e.left_head), {l.rho, l.u, l.p}));       // left shock
    EXPECT_EQ(t.at(std::nextafter(e.left_head, 0.0f)).rho, e.rho_star_left);
    EXPECT_TRUE(same(t.at(r.u + r.c), {r.rho, r.u, r.p}));          // right head
  }
  // At a fan head the fan meets the outer state continuously; for these data the fan formula,
  // evaluated at its own head, does not round back to the outer state exactly, so only the
  // outer branch gives it.
  {
    const Solved t = solve({0.6f, 0.0f, 2.0f}, {0.125f, 0.0f, 0.1f});
    const Side& l = t.problem.left;
    ASSERT_LT(t.star.p, l.p);
    EXPECT_TRUE(same(t.at(l.u - l.c), {0.6f, 0.0f, 2.0f}));
  }
  {
    const Solved t = solve({0.125f, -1.0f, 0.1f}, {0.125f, 0.3f, 0.1f});
    const Side& r = t.problem.right;
    ASSERT_LT(t.star.p, r.p);
    EXPECT_TRUE(same(t.at(r.u + r.c), {0.125f, 0.3f, 0.1f}));
  }
}

// At a rarefaction tail the fan and the star state meet continuously, so to see which branch
// takes the tail the star velocity handed to the sampler is moved by delta: the star branch
// returns it as given, the fan gives 2/(gamma+1) of the shift. The left tail belongs to the fan,
// the right tail to the star state.
TEST(SampledSolution, TailsBelongToTheFanOnTheLeftAndToTheStarOnTheRight) {
  const float delta = 0.1f;
  {
    const Solved t = solve({1.0f, 0.0f, 1.0f}, {0.125f, 0.0f, 0.1f});
    const float u_shifted = t.star.u + delta;
    const float tail = side_summary(t.problem, t.star.p, u_shifted).left_tail;
    const Primitive on_tail = sample_state(t.problem, t.star.p, u_shifted, tail);
    EXPECT_NEAR(on_tail.u, t.star.u + delta / 1.2, 1e-5);  // the fan
    EXPECT_NE(on_tail.p, t.star.p);
    const Primitive past_tail = sample_state(t.problem, t.star.p, u_shifted, std::nextafter(tail, 10.0f));
    EXPECT_EQ(past_tail.u, u_shifted);  // the star state
    EXPECT_EQ(past_tail.p, t.star.p);
  }
  {
    const Solved t = solve({1.0f, 0.0f, 0.01f}, {1.0f, 0.0f, 100.0f});
    const float u_shifted = t.star.u - delta;
    const float tail = side_summary(t.problem, t.star.p, u_shifted).right_tail;
    const Primitive on_tail = sample_state(t.problem, t.star.p, u_shifted, tail);
    EXPECT_EQ(on_tail.u, u_shifted);  // the star state
    EXPECT_EQ(on_tail.p, t.star.p);
    const Primitive past_tail = sample_state(t.problem, t.star.p, u_shifted, std::nextafter(tail, 100.0f));
    EXPECT_NEAR(past_tail.u, t.star.u - delta / 1.2, 1e-4);  // the fan
  }
}

}  // namespace
}  // namespace riemann
