/*
 * Compares av_vel, with velocity averaging switched on, against pair sums written out by hand in a
 * fixed order of operations, so that EXPECT_EQ can demand identical doubles. Both tests start from
 * the same three particles and fill the output with 5.0 beforehand, so a leftover 5.0 marks an
 * entry the call did not write.
 */
#include "solver/physics/av_vel.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr Config averaged = variant([](Config& c) { c.velocity_averaging = true; });
constexpr double eps = 0.300000011920928955078125;  // 0.3 in single precision

// Real particles 1 and 2 and a boundary particle 3 (ntotal = 2), pairs 1-2 and 2-3.
Particles<2> trio() {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.4, -0.1}, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {0.003, 0.0}, {0.1, 0.2}, 0.0020, 0.8, 2.0, 1, 0.005);
  f.set(3, {0.006, 0.0}, {-0.2, 0.0}, 0.0030, 0.55, 2.0, -1, 0.005);
  f.pair(1, 2, {0.0, 0.0}, 27.3);
  f.pair(2, 3, {0.0, 0.0}, 12.0);
  return f;
}

TEST(AvVel, PullsTowardsTheNeighboursMeanVelocity) {
  Particles<2> f = trio();
  Arr2<double, 2> av("av", kCap);
  for (int i = 1; i <= kCap; ++i) av(1, i) = av(2, i) = 5.0;
  av_vel<averaged>(2, f.s, f.pairs, av);

  const double v1[] = {0.4, -0.1}, v2[] = {0.1, 0.2}, v3[] = {-0.2, 0.0};
  for (int d = 1; d <= 2; ++d) {
    const double dv12 = v1[d - 1] - v2[d - 1], dv23 = v2[d - 1] - v3[d - 1];
    const double to1 = (((2.0 * 0.0020) * dv12) / (1.0 + 0.8)) * 27.3;
    const double to2 = (((2.0 * 0.0025) * dv12) / (1.0 + 0.8)) * 27.3;
    // Particle 3 gets no correction itself, yet its mass, density and velocity still count towards
    // particle 2.
    const double from3 = (((2.0 * 0.0030) * dv23) / (0.8 + 0.55)) * 12.0;
    // In x, to1 is 0.004 * 0.3 / 1.8 * 27.3 = 0.0182, so particle 1 gets about -0.00546.
    EXPECT_EQ(av(d, 1), eps * (0.0 - to1)) << "component " << d;
    EXPECT_EQ(av(d, 2), eps * ((0.0 + to2) - from3)) << "component " << d;
    // The boundary particle's entry is left alone.
    EXPECT_EQ(av(d, 3), 5.0) << "component " << d;
  }
  EXPECT_LT(av(1, 1), 0.0);  // particle 1 is faster than its neighbour in x: slowed down
}

TEST(AvVel, EqualVelocitiesNeedNoCorrection) {
  Particles<2> f = trio();
  // Particle 3 is included because a differing boundary velocity would still pull on particle 2.
  for (int i = 1; i <= 3; ++i) {
    f.s.vx(1, i) = 0.25;
    f.s.vx(2, i) = -0.5;
  }
  Arr2<double, 2> av("av", kCap);
  for (int i = 1; i <= kCap; ++i) av(1, i) = av(2, i) = 5.0;
  av_vel<averaged>(2, f.s, f.pairs, av);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(av(1, i), 0.0);
    EXPECT_EQ(av(2, i), 0.0);
  }
}

}  // namespace
}  // namespace tessola::testing
