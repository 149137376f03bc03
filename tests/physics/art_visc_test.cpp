#include "solver/physics/art_visc.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr double g01 = 0.100000001490116119384765625;  // 0.1 in single precision

struct Out {
  Arr<double> c{"c", kCap}, dedt{"dedt", kCap};
  Arr2<double, 2> dvxdt{"dvxdt", kCap};
  Out() {
    for (int i = 1; i <= kCap; ++i) dedt(i) = dvxdt(1, i) = dvxdt(2, i) = 55.0;
  }
};

// Position of particle 2, in powers of two so that a perpendicular velocity gives vr = 0 exactly.
constexpr double X2 = 0.00390625, Y2 = 0.001953125;

// Two particles; particle 2 at scale x (X2, Y2) with velocity v2, particle 1 at rest at the origin.
Particles<2> pair_with(V<2> v2, int type2 = 1, double scale = 1.0) {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.0, 0.0}, 0.0025, 1.0, 2.5, 1, 0.0051);
  f.set(2, {X2 * scale, Y2 * scale}, v2, 0.0020, 0.8, 2.0, type2, 0.0063);
  f.pair(1, 2, {31.0, 15.5});
  return f;
}

// At the closer distances the singularity guard is a sizeable part of the denominator.
TEST(ArtVisc, ApproachingPair) {
  struct Case {
    double scale;
    V<2> v2;
  };
  const Case cases[] = {{1.0, {-0.41, 0.13}}, {0.125, {-0.4, 0.1}}, {0.015625, {-0.4, 0.1}}, {0.001953125, {-0.37, 0.11}}};
  for (const auto& [scale, v2] : cases) {
    SCOPED_TRACE(::testing::Message() << "distance scale " << scale);
    Particles<2> f = pair_with(v2, 1, scale);
    Out o;
    o.c(1) = 1.0;
    o.c(2) = 0.9;
    art_visc<delivered>(2, f.s, o.c, f.pairs, o.dvxdt, o.dedt);

    const double mhsml = (0.0051 + 0.0063) * 0.5;
    const double dv1 = 0.0 - v2[0], dv2 = 0.0 - v2[1], dx1 = 0.0 - X2 * scale, dx2 = 0.0 - Y2 * scale;
    const double vr = dv1 * dx1 + dv2 * dx2;
    const double rr = dx1 * dx1 + dx2 * dx2;
    ASSERT_LT(vr, 0.0);
    const double muv = (mhsml * vr) / (rr + ((mhsml * mhsml) * g01) * g01);
    const double mc = 0.5 * (1.0 + 0.9), mrho = 0.5 * (1.0 + 0.8);
    const double piv = ((muv - mc) * muv) / mrho;
    const double h1 = -(piv * 31.0), h2 = -(piv * 15.5);
    EXPECT_EQ(o.dvxdt(1, 1), 0.0020 * h1);
    EXPECT_EQ(o.dvxdt(2, 1), 0.0020 * h2);
    EXPECT_EQ(o.dvxdt(1, 2), -(0.0025 * h1));
    EXPECT_EQ(o.dvxdt(2, 2), -(0.0025 * h2));
    EXPECT_EQ(o.dedt(1), 0.5 * (-((0.0020 * dv1) * h1) - (0.0020 * dv2) * h2));
    EXPECT_EQ(o.dedt(2), 0.5 * (-((0.0025 * dv1) * h1) - (0.0025 * dv2) * h2));
    EXPECT_EQ(o.dedt(3), 55.0);  // beyond n: untouched
  }
}

// The kinetic energy the pair force removes reappears as internal energy.
TEST(ArtVisc, ApproachingPairConservesEnergy) {
  Particles<2> f = pair_with({-0.4, 0.1});
  f.s.vx(1, 1) = 0.3;
  f.s.vx(2, 1) = -0.05;
  Out o;
  o.c(1) = 1.0;
  o.c(2) = 0.9;
  art_visc<delivered>(2, f.s, o.c, f.pairs, o.dvxdt, o.dedt);
  double kinetic = 0.0, internal = 0.0;
  for (int i = 1; i <= 2; ++i) {
    kinetic += f.s.mass(i) * (o.dvxdt(1, i) * f.s.vx(1, i) + o.dvxdt(2, i) * f.s.vx(2, i));
    internal += f.s.mass(i) * o.dedt(i);
  }
  EXPECT_LT(kinetic, 0.0);
  EXPECT_TRUE(close_rel(kinetic, -internal));
  // equal and opposite momentum changes, equal energy gains per unit mass times the other mass
  EXPECT_TRUE(close_rel(0.0025 * o.dvxdt(1, 1), -(0.0020 * o.dvxdt(1, 2))));
}

TEST(ArtVisc, NothingUnlessTheParticlesApproach) {
  const V<2> velocities[] = {
      {0.4, 0.2},    // moving apart along the line joining them
      {-0.125, 0.25}, // relative velocity perpendicular to it: vr = 0
      {0.0, 0.0},    // side by side at the same velocity
  };
  for (const V<2>& v : velocities) {
    Particles<2> f = pair_with(v);
    Out o;
    o.c(1) = 1.0;
    o.c(2) = 0.9;
    art_visc<delivered>(2, f.s, o.c, f.pairs, o.dvxdt, o.dedt);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(o.dvxdt(1, i), 0.0) << v[0] << ", " << v[1];
      EXPECT_EQ(o.dvxdt(2, i), 0.0) << v[0] << ", " << v[1];
      EXPECT_EQ(o.dedt(i), 0.0) << v[0] << ", " << v[1];
    }
  }
}

TEST(ArtVisc, WithoutSoundSpeedOnlyTheQuadraticTerm) {
  Particles<2> f = pair_with({-0.4, 0.1});
  Out o;  // c = 0 everywhere
  art_visc<delivered>(2, f.s, o.c, f.pairs, o.dvxdt, o.dedt);
  const double mhsml = (0.0051 + 0.0063) * 0.5;
  const double vr = 0.4 * -X2 + -0.1 * -Y2;
  const double rr = -X2 * -X2 + -Y2 * -Y2;
  const double muv = (mhsml * vr) / (rr + ((mhsml * mhsml) * g01) * g01);
  EXPECT_EQ(o.dvxdt(1, 1), 0.0020 * -((muv * muv / 0.9) * 31.0));
}

TEST(ArtVisc, RealParticleApproachingAGhostIsDecelerated) {
  Particles<2> f = pair_with({0.0, 0.0}, -1);
  f.s.vx(1, 1) = 0.5;  // particle 1 runs towards the ghost at (X2, Y2)
  f.s.vx(2, 1) = 0.25;
  Out o;
  o.c(1) = o.c(2) = 1.0;
  art_visc<delivered>(2, f.s, o.c, f.pairs, o.dvxdt, o.dedt);
  EXPECT_LT(o.dvxdt(1, 1) * 0.5 + o.dvxdt(2, 1) * 0.25, 0.0);
  EXPECT_GT(o.dedt(1), 0.0);
}

}  // namespace
}  // namespace tessola::testing
