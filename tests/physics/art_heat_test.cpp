/*
 * Checks the artificial heat exchange between particle pairs against a hand-written copy of its
 * formula and against its limiting cases. Each test builds particles and a pair with a chosen
 * kernel gradient, sets sound speeds in an Out, calls run and reads the energy rates from dedt.
 * Sound speeds must be set before run, since the conduction coefficient is computed from them.
 */
#include "solver/physics/art_heat.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr Config heat = variant([](Config& c) { c.artificial_heat = true; });
// Widened single-precision values, because the expected rates are compared with exact equality and
// a double 0.1 or 0.01 would change the last digits.
constexpr double g1 = 0.100000001490116119384765625;    // 0.1 in single precision
constexpr double g01 = 0.00999999977648258209228515625;  // 0.01 in single precision

struct Out {
  Arr<double> c{"c", kCap}, dedt{"dedt", kCap};
  ArtHeatWork work{kCap};
  Out() {
    // A nonzero fill shows both that rates up to n are overwritten, even when the result is zero,
    // and that later entries are left alone.
    for (int i = 1; i <= kCap; ++i) dedt(i) = 55.0;
  }
  void run(int n, const Particles<2>& f) { art_heat<heat>(n, f.s, c, f.pairs, dedt, work); }
};

// A hot particle 1 and a cold particle 2 approaching each other (the flow is compressed).
Particles<2> hot_and_cold(V<2> v1, V<2> v2, double m2 = 0.0020) {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, v1, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {0.002, 0.001}, v2, m2, 0.8, 1.25, 1, 0.006);
  // The gradient is parallel to the line from particle 1 to particle 2, so the approach speed
  // alone decides the sign of the divergence.
  f.pair(1, 2, {31.0, 15.5});
  return f;
}

TEST(ArtHeat, CompressedPair) {
  Particles<2> f = hot_and_cold({0.3, 0.0}, {-0.2, 0.1});
  Out o;
  o.c(1) = 0.93;
  o.c(2) = 0.71;
  o.run(2, f);

  const double m1 = 0.0025, m2 = 0.0020, rho1 = 1.0, rho2 = 0.8, h1 = 0.005, h2 = 0.006;
  // Here -0.5 x 31 + 0.1 x 15.5 = -13.95, negative for compression.
  const double hvcc = (-0.2 - 0.3) * 31.0 + (0.1 - 0.0) * 15.5;
  const double vcc1 = m2 * hvcc / rho2, vcc2 = m1 * hvcc / rho1;
  ASSERT_LT(vcc1, 0.0);
  // The term |vcc| - vcc is twice |vcc| under compression and zero under expansion.
  const double mui = (g1 * h1) * 0.93 + (1.0 * (h1 * h1)) * (std::abs(vcc1) - vcc1);
  const double muj = (g1 * h2) * 0.71 + (1.0 * (h2 * h2)) * (std::abs(vcc2) - vcc2);
  const double muij = 0.5 * (mui + muj);
  const double mhsml = (h1 + h2) * 0.5, mrho = 0.5 * (rho1 + rho2);
  const double dx = 0.0 - 0.002, dy = 0.0 - 0.001;
  const double rr = dx * dx + dy * dy, rdwdx = dx * 31.0 + dy * 15.5;
  // rdwdx is -0.0775, so h is negative and the hotter particle gets a negative rate.
  const double h = (muij / (mrho * (rr + g01 * (mhsml * mhsml)))) * rdwdx;
  EXPECT_EQ(o.dedt(1), 2.0 * ((m2 * h) * (2.5 - 1.25)));
  EXPECT_EQ(o.dedt(2), 2.0 * ((m1 * h) * (1.25 - 2.5)));
  EXPECT_LT(o.dedt(1), 0.0);  // heat flows from hot to cold
  EXPECT_GT(o.dedt(2), 0.0);
  EXPECT_EQ(o.dedt(3), 55.0);  // beyond n: untouched
}

TEST(ArtHeat, UniformFlowLeavesOnlyTheSoundSpeedPart) {
  Particles<2> f = hot_and_cold({0.3, -0.1}, {0.3, -0.1});
  Out o;
  o.c(1) = 1.13;
  o.c(2) = 0.77;
  o.run(2, f);
  // Equal velocities give zero divergence, so the quadratic terms drop out.
  const double muij = 0.5 * ((g1 * 0.005) * 1.13 + (g1 * 0.006) * 0.77);
  const double rr = 0.002 * 0.002 + 0.001 * 0.001, rdwdx = -0.002 * 31.0 + -0.001 * 15.5;
  const double mhsml = (0.005 + 0.006) * 0.5;
  const double h = (muij / (0.9 * (rr + g01 * (mhsml * mhsml)))) * rdwdx;
  EXPECT_EQ(o.dedt(1), 2.0 * ((0.0020 * h) * (2.5 - 1.25)));
}

TEST(ArtHeat, NothingFlowsBetweenEqualEnergiesOrWithoutCoefficient) {
  // Equal specific internal energies, compressed flow.
  Particles<2> a = hot_and_cold({0.3, 0.0}, {-0.2, 0.1});
  a.s.u(2) = a.s.u(1);
  // Zero sound speeds and an expanding flow: the coefficient vanishes.
  Particles<2> b = hot_and_cold({-0.1, 0.0}, {0.2, 0.1});
  Out oa, ob;
  oa.c(1) = 1.0;
  oa.c(2) = 0.8;
  oa.run(2, a);
  // The divergence is 0.3 x 31 + 0.1 x 15.5 = 10.85, and ob.c keeps its initial zeros.
  ob.run(2, b);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(oa.dedt(i), 0.0);
    EXPECT_EQ(ob.dedt(i), 0.0);
  }
}

TEST(ArtHeat, ExchangeConservesTotalInternalEnergy) {
  // Equal masses: the two changes of one pair are exact opposites.
  {
    Particles<2> f = hot_and_cold({0.3, 0.0}, {-0.2, 0.1}, 0.0025);
    Out o;
    o.c(1) = 1.0;
    o.c(2) = 0.8;
    o.run(2, f);
    EXPECT_NE(o.dedt(1), 0.0);
    EXPECT_EQ(0.0025 * o.dedt(1), -(0.0025 * o.dedt(2)));
  }
  // Three particles of different masses, one of them a boundary particle.
  {
    Particles<2> f = hot_and_cold({0.3, 0.0}, {-0.2, 0.1});
    // The boundary particle must receive its share too, or the sum over all three would not
    // cancel.
    f.set(3, {0.001, -0.002}, {0.0, 0.4}, 0.0030, 1.2, 0.5, -1, 0.004);
    f.pair(1, 3, {-12.0, 40.0});
    f.pair(2, 3, {7.0, 22.0});
    Out o;
    o.c(1) = 1.0;
    o.c(2) = 0.8;
    o.c(3) = 0.6;
    o.run(3, f);
    double total = 0.0, scale = 0.0;
    for (int i = 1; i <= 3; ++i) {
      total += f.s.mass(i) * o.dedt(i);
      scale += std::abs(f.s.mass(i) * o.dedt(i));
    }
    EXPECT_GT(scale, 0.0);
    // Unequal masses round differently, so the sum is bounded relative to the exchanged amounts
    // instead of being exactly zero.
    EXPECT_LE(std::abs(total), 1e-15 * scale);
  }
}

}  // namespace
}  // namespace tessola::testing
