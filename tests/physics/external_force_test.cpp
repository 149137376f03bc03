/*
 * Checks the accelerations ext_force produces from gravity and from wall repulsion, first each
 * alone and then both together. The switches are template arguments of ext_config, so each
 * combination is a separate compile-time configuration. Outputs start at 55.0, so an expected zero
 * also proves that the old value was cleared.
 */
#include "solver/physics/external_force.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr double g = -9.80000019073486328125;                // -9.8 in single precision
constexpr double rr0 = 0.0024999999441206455230712890625;    // repulsion range
constexpr double dd = 0.001000000047497451305389404296875;   // repulsion strength

template <int Dim, bool Gravity, bool Repulsion>
constexpr Config ext_config = variant([](Config& c) {
  c.dim = Dim;
  c.ghost_particles = Dim == 2;
  c.external_forces = true;
  c.gravity = Gravity;
  c.wall_repulsion = Repulsion;
});

template <int D>
Arr2<double, D> stale_acceleration() {
  Arr2<double, D> a("exdvxdt", kCap);
  for (int i = 1; i <= kCap; ++i)
    for (int d = 1; d <= D; ++d) a(d, i) = 55.0;
  return a;
}

TEST(ExtForce, GravityOnTheLastComponentOfEveryParticle) {
  {
    Particles<2> f;
    f.set(1, {0.0, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);
    f.set(2, {0.1, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);
    f.set(3, {0.0, -0.001}, {0.0, 0.0}, 1.0, 1.0, 1.0, -1, 0.01);  // boundary particle too
    // These two are 0.001 apart, inside the repulsion range, so the exact values below also show
    // that no repulsion acts when it is switched off.
    f.pair(1, 3, {1.0, 1.0});
    auto a = stale_acceleration<2>();
    ext_force<ext_config<2, true, false>>(3, f.s, f.pairs, a);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(a(1, i), 0.0);
      EXPECT_EQ(a(2, i), g);
    }
    EXPECT_EQ(a(2, 4), 55.0);  // beyond n: untouched
  }
  {
    Particles<3> f;
    f.set(1, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);
    auto a = stale_acceleration<3>();
    ext_force<ext_config<3, true, false>>(1, f.s, f.pairs, a);
    EXPECT_EQ(a(1, 1), 0.0);
    EXPECT_EQ(a(2, 1), 0.0);
    EXPECT_EQ(a(3, 1), g);
  }
}

// Real particles 1, 2 and 4 near boundary particles 5, 6 and 7, one pair of each kind.
TEST(ExtForce, WallRepulsionPushesOnlyCloseRealParticles) {
  Particles<2> f;
  const double half = rr0 / 2;
  f.set(1, {half, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);       // rr0 / 2 from particle 5
  // At this distance both powers of rr0 / rr are 1 and cancel, so the expected force is zero
  // whether or not the range includes its end.
  f.set(2, {rr0, 1.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);       // exactly rr0 from particle 6
  f.set(3, {half, 0.001}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);     // real neighbour of particle 1
  f.set(4, {2.0, 2.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);        // on top of particle 7
  f.set(5, {0.0, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, -1, 0.01);
  f.set(6, {0.0, 1.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, -1, 0.01);
  f.set(7, {2.0, 2.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, -1, 0.01);
  f.pair(1, 5, {0.0, 0.0});
  f.pair(2, 6, {0.0, 0.0});
  f.pair(1, 3, {0.0, 0.0});  // two real particles: skipped
  // Particle 3 is about 0.0016 from particle 5, well within range, so only the order within the
  // pair keeps it from being pushed.
  f.pair(5, 3, {0.0, 0.0});  // boundary particle first: skipped
  f.pair(4, 7, {0.0, 0.0});  // zero distance: skipped
  auto a = stale_acceleration<2>();
  ext_force<ext_config<2, false, true>>(7, f.s, f.pairs, a);

  // With rr0 / rr = 2 this is (724.08 - 16) / 1.5625e-6, about 4.53e8, which gives particle 1 an
  // acceleration of about 566 in x.
  const double factor = (std::pow(2.0, 9.5) - std::pow(2.0, 4.0)) / (half * half);
  EXPECT_NEAR(factor, 4.5e8, 0.05e8);
  EXPECT_EQ(a(1, 1), (dd * half) * factor);
  EXPECT_EQ(a(2, 1), 0.0);
  // Covers particle 5 as well: the wall takes no reaction from pushing particle 1.
  for (int i = 2; i <= 7; ++i) {
    EXPECT_EQ(a(1, i), 0.0) << "particle " << i;
    EXPECT_EQ(a(2, i), 0.0) << "particle " << i;
  }
}

TEST(ExtForce, RepulsionAlongTheJoiningLineAddsToGravity) {
  Particles<2> f;
  const double dx = 0.0009, dy = -0.0012;
  f.set(1, {dx, dy}, {0.0, 0.0}, 1.0, 1.0, 1.0, 1, 0.01);
  f.set(2, {0.0, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, -1, 0.01);
  f.pair(1, 2, {0.0, 0.0});
  auto a = stale_acceleration<2>();
  ext_force<ext_config<2, true, true>>(2, f.s, f.pairs, a);
  // The offsets form a 3-4-5 triangle, so rr is 0.0015 and the ratio rr0 / rr about 1.67, which
  // makes the repulsion positive.
  const double rr = std::sqrt(dx * dx + dy * dy);
  const double f1 = (std::pow(rr0 / rr, 9.5) - std::pow(rr0 / rr, 4.0)) / (rr * rr);
  EXPECT_GT(f1, 0.0);
  EXPECT_EQ(a(1, 1), 0.0 + (dd * dx) * f1);
  // Particle 1 lies below the boundary particle, so dy is negative and the push away from the wall
  // acts in the same direction as gravity.
  EXPECT_EQ(a(2, 1), g + (dd * dy) * f1);
  EXPECT_EQ(a(1, 2), 0.0);
  EXPECT_EQ(a(2, 2), g);
}

}  // namespace
}  // namespace tessola::testing
