#include "solver/physics/density.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr Config summed = variant([](Config& c) { c.density_by_summation = true; });
constexpr Config normalised = variant([](Config& c) {
  c.density_by_summation = true;
  c.density_normalisation = true;
});

// Self value of the two-dimensional Gaussian at zero distance, with the single-precision pi.
double gaussian_w0(double h) { return 1.0 / ((h * h) * 3.1415927410125732); }

// Three particles in a chain (pairs 1-2 and 2-3) and particle 4 on its own, each with its own
// smoothing length, so that a self value taken with the wrong length shows.
Particles<2> chain(double w12 = 8.1, double w23 = 2.1) {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.5, 0.0}, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {0.003, 0.001}, {0.1, -0.2}, 0.0020, 0.8, 2.0, 1, 0.006);
  f.set(3, {0.006, 0.0}, {-0.3, 0.4}, 0.0015, 0.3, 1.8, -1, 0.0055);
  f.set(4, {0.5, 0.5}, {0.0, 0.0}, 0.0030, 0.7, 1.0, 1, 0.0045);
  f.pair(1, 2, {-2.5, 1.25}, w12);
  f.pair(2, 3, {3.5, -0.75}, w23);
  return f;
}

TEST(SumDensity, SelfValueWithOwnSmoothingLengthPlusNeighbourMasses) {
  Particles<2> f = chain();
  const ParticleState<2> in = f.s;
  DensityWork work(kCap);
  sum_density<summed>(4, f.s, f.pairs, work);

  const double w12 = 8.1, w23 = 2.1;
  const double r1 = gaussian_w0(in.hsml(1)) * in.mass(1) + in.mass(2) * w12;
  const double r2 = (gaussian_w0(in.hsml(2)) * in.mass(2) + in.mass(1) * w12) + in.mass(3) * w23;
  const double r3 = gaussian_w0(in.hsml(3)) * in.mass(3) + in.mass(2) * w23;
  const double r4 = gaussian_w0(in.hsml(4)) * in.mass(4);
  EXPECT_EQ(f.s.rho(1), r1);
  EXPECT_EQ(f.s.rho(2), r2);
  EXPECT_EQ(f.s.rho(3), r3);
  EXPECT_EQ(f.s.rho(4), r4);  // no pair: self contribution only
}

// The kernel values run from below to far above the self values, so that the order of the
// pair terms' operations shows in the sums.
TEST(SumDensity, NormalisedByVolumesOfTheIncomingDensities) {
  const double kernel_values[][2] = {{8.1, 2.1}, {6045.4, 16635.4}, {43389.2, 48688.8}};
  for (const auto& wk : kernel_values) {
    const double w12 = wk[0], w23 = wk[1];
    SCOPED_TRACE(::testing::Message() << "kernel values " << w12 << ", " << w23);
    Particles<2> f = chain(w12, w23);
    const ParticleState<2> in = f.s;
    DensityWork work(kCap);
    sum_density<normalised>(4, f.s, f.pairs, work);

    auto w0 = [&](int i) { return gaussian_w0(in.hsml(i)); };
    const double wi1 = w0(1) * in.mass(1) / in.rho(1) + in.mass(2) / in.rho(2) * w12;
    const double wi2 = (w0(2) * in.mass(2) / in.rho(2) + in.mass(1) / in.rho(1) * w12) + in.mass(3) / in.rho(3) * w23;
    const double wi3 = w0(3) * in.mass(3) / in.rho(3) + in.mass(2) / in.rho(2) * w23;
    const double r1 = w0(1) * in.mass(1) + in.mass(2) * w12;
    const double r2 = (w0(2) * in.mass(2) + in.mass(1) * w12) + in.mass(3) * w23;
    const double r3 = w0(3) * in.mass(3) + in.mass(2) * w23;
    EXPECT_EQ(f.s.rho(1), r1 / wi1);
    EXPECT_EQ(f.s.rho(2), r2 / wi2);
    EXPECT_EQ(f.s.rho(3), r3 / wi3);
    // A particle without neighbours gets its old density back (up to rounding).
    EXPECT_TRUE(close_rel(f.s.rho(4), in.rho(4)));
  }
}

TEST(SumDensity, SwappingTheParticlesOfAPairChangesNothing) {
  Particles<2> a = chain();
  Particles<2> b = chain();
  b.pairs.niac = 0;
  b.pair(2, 1, {2.5, -1.25}, 8.1);
  b.pair(3, 2, {-3.5, 0.75}, 2.1);
  DensityWork work(kCap);
  sum_density<normalised>(4, a.s, a.pairs, work);
  sum_density<normalised>(4, b.s, b.pairs, work);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.s.rho(i), b.s.rho(i)) << "particle " << i;
}

TEST(ConDensity, RateFromVelocityDifferencesFirstMinusSecond) {
  Particles<2> f = chain();
  f.pair(1, 3, {-1.5, 0.5});
  Arr<double> drhodt("drhodt", kCap);
  for (int i = 1; i <= kCap; ++i) drhodt(i) = 99.0;  // stale values must be cleared
  con_density<delivered>(4, f.s, f.pairs, drhodt);

  const auto& s = f.s;
  const double v12 = (s.vx(1, 1) - s.vx(1, 2)) * -2.5 + (s.vx(2, 1) - s.vx(2, 2)) * 1.25;
  const double v23 = (s.vx(1, 2) - s.vx(1, 3)) * 3.5 + (s.vx(2, 2) - s.vx(2, 3)) * -0.75;
  const double v13 = (s.vx(1, 1) - s.vx(1, 3)) * -1.5 + (s.vx(2, 1) - s.vx(2, 3)) * 0.5;
  EXPECT_EQ(drhodt(1), s.mass(2) * v12 + s.mass(3) * v13);
  EXPECT_EQ(drhodt(2), s.mass(1) * v12 + s.mass(3) * v23);
  EXPECT_EQ(drhodt(3), s.mass(2) * v23 + s.mass(1) * v13);
  EXPECT_EQ(drhodt(4), 0.0);  // no pair
  EXPECT_EQ(drhodt(5), 99.0);  // beyond n: untouched
}

TEST(ConDensity, SwappingTheParticlesOfAPairChangesNothing) {
  Particles<2> a = chain();
  Particles<2> b = chain();
  b.pairs.niac = 0;
  b.pair(2, 1, {2.5, -1.25});
  b.pair(3, 2, {-3.5, 0.75});
  Arr<double> ra("ra", kCap), rb("rb", kCap);
  con_density<delivered>(4, a.s, a.pairs, ra);
  con_density<delivered>(4, b.s, b.pairs, rb);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(ra(i), rb(i)) << "particle " << i;
}

TEST(ConDensity, EqualVelocitiesGiveNoRate) {
  Particles<2> f = chain();
  for (int i = 1; i <= 4; ++i) {
    f.s.vx(1, i) = 0.75;
    f.s.vx(2, i) = -0.125;
  }
  Arr<double> drhodt("drhodt", kCap);
  con_density<delivered>(4, f.s, f.pairs, drhodt);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(drhodt(i), 0.0) << "particle " << i;
}

}  // namespace
}  // namespace tessola::testing
