#include "solver/physics/hsml.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

template <HUpdate Rule>
constexpr Config rule = variant([](Config& c) { c.h_update = Rule; });

// Three real particles in a row, compressed from both sides, and a boundary particle (4)
// paired with particle 3.
Particles<2> row() {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.4, 0.1}, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {0.003, 0.0}, {0.0, 0.0}, 0.0020, 0.8, 2.0, 1, 0.006);
  f.set(3, {0.006, 0.001}, {-0.3, 0.2}, 0.0015, 0.5, 1.8, 1, 0.0055);
  f.set(4, {0.008, 0.002}, {0.0, 0.0}, 0.0015, 0.5, 1.8, -1, 0.0045);
  f.pair(1, 2, {25.0, 0.0});
  f.pair(2, 3, {24.0, -8.0});
  f.pair(3, 4, {10.0, -6.0});
  return f;
}

TEST(HUpgrade, RuleZeroChangesNothing) {
  Particles<2> f = row();
  HUpgradeWork work(kCap);
  h_upgrade<rule<HUpdate::none>>(0.0005, 3, f.s, f.pairs, work);
  const Particles<2> g = row();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.s.hsml(i), g.s.hsml(i));
}

TEST(HUpgrade, RuleOneFromTheParticleVolume) {
  Particles<2> f = row();
  f.s.rho(1) = 1.0;  // mass 0.0025, density 1: about 0.8 x 0.05
  HUpgradeWork work(kCap);
  h_upgrade<rule<HUpdate::volume>>(0.0005, 3, f.s, f.pairs, work);
  const double c08 = 0.800000011920928955078125;
  EXPECT_EQ(f.s.hsml(1), c08 * std::sqrt(0.0025 / 1.0));
  EXPECT_NEAR(f.s.hsml(1), 0.04, 1e-9);
  EXPECT_EQ(f.s.hsml(2), c08 * std::sqrt(0.0020 / 0.8));
  EXPECT_EQ(f.s.hsml(3), c08 * std::sqrt(0.0015 / 0.5));
  EXPECT_EQ(f.s.hsml(4), 0.0045);  // boundary particle
}

TEST(HUpgrade, RuleThreeTwoStatesSplitAtHalfTheParticles) {
  Particles<2> f;
  const double rho[] = {1.0, 0.9, 0.3, 0.25, 0.2, 0.7};
  for (int i = 1; i <= 6; ++i) f.set(i, {0.0, 0.0}, {0.0, 0.0}, 0.001, rho[i - 1], 1.0, i <= 5 ? 1 : -1, 0.01);
  HUpgradeWork work(kCap);
  h_upgrade<rule<HUpdate::two_state>>(0.0005, 5, f.s, f.pairs, work);
  const double h0 = 0.0024999999441206455230712890625;
  EXPECT_EQ(f.s.hsml(1), h0 * std::sqrt(1.0 / 1.0));
  EXPECT_EQ(f.s.hsml(2), h0 * std::sqrt(1.0 / 0.9));  // 5 / 2 = 2: particles 1 and 2 are the first half
  EXPECT_EQ(f.s.hsml(3), h0 * std::sqrt(0.25 / 0.3));
  EXPECT_EQ(f.s.hsml(4), h0 * std::sqrt(0.25 / 0.25));
  EXPECT_EQ(f.s.hsml(5), h0 * std::sqrt(0.25 / 0.2));
  EXPECT_EQ(f.s.hsml(6), 0.01);  // boundary particle
}

TEST(HUpgrade, RuleTwoFromTheVelocityDivergence) {
  Particles<2> f = row();
  const ParticleState<2> in = f.s;
  HUpgradeWork work(kCap);
  const double dt = 0.0005;
  h_upgrade<rule<HUpdate::divergence>>(dt, 3, f.s, f.pairs, work);

  // Divergence contributions, second minus first.
  const double d12 = (0.0 - 0.4) * 25.0 + (0.0 - 0.1) * 0.0;
  const double d23 = (-0.3 - 0.0) * 24.0 + (0.2 - 0.0) * -8.0;
  const double d34 = (0.0 - -0.3) * 10.0 + (0.0 - 0.2) * -6.0;
  const double vcc[] = {0.0020 * d12 / 0.8,
                        0.0025 * d12 / 1.0 + 0.0015 * d23 / 0.5,
                        0.0020 * d23 / 0.8 + 0.0015 * d34 / 0.5};
  for (int i = 1; i <= 3; ++i) {
    const double dh = (in.hsml(i) * 0.5) * vcc[i - 1];
    EXPECT_EQ(f.s.hsml(i), in.hsml(i) + dt * dh) << "particle " << i;
    EXPECT_NE(f.s.hsml(i), in.hsml(i)) << "particle " << i;
  }
  EXPECT_EQ(f.s.hsml(4), in.hsml(4));  // boundary particle
}

TEST(HUpgrade, RuleTwoUniformFlowKeepsSmoothingLengths) {
  Particles<2> f = row();
  for (int i = 1; i <= 4; ++i) {
    f.s.vx(1, i) = 0.3;
    f.s.vx(2, i) = -0.7;
  }
  HUpgradeWork work(kCap);
  h_upgrade<rule<HUpdate::divergence>>(0.0005, 3, f.s, f.pairs, work);
  const Particles<2> g = row();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.s.hsml(i), g.s.hsml(i));
}

// A step that would make a smoothing length zero or negative is not taken, and the old value
// is kept exactly: subtracting the step again after adding it would round, here down to 0.
TEST(HUpgrade, RuleTwoKeepsTheOldValueWhenTheStepWouldNotBePositive) {
  for (double dt : {2000.0, 1e25}) {
    Particles<2> f = row();
    HUpgradeWork work(kCap);
    h_upgrade<rule<HUpdate::divergence>>(dt, 3, f.s, f.pairs, work);
    const Particles<2> g = row();
    // Particle 3 is compressed (negative divergence): its step is far below -hsml(3).
    const double vcc3 = 0.0020 * ((-0.3 - 0.0) * 24.0 + (0.2 - 0.0) * -8.0) / 0.8 +
                        0.0015 * ((0.0 - -0.3) * 10.0 + (0.0 - 0.2) * -6.0) / 0.5;
    const double step = dt * ((g.s.hsml(3) * 0.5) * vcc3);
    ASSERT_LE(step, -g.s.hsml(3));
    EXPECT_EQ(f.s.hsml(3), g.s.hsml(3)) << "dt " << dt;
    if (dt > 1e20) {
      EXPECT_EQ((g.s.hsml(3) + step) - step, 0.0);  // what undoing the step would give
    }
  }
}

}  // namespace
}  // namespace tessola::testing
