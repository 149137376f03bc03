#include "solver/physics/eos.hpp"

#include <gtest/gtest.h>

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr double gamma_sp = 1.39999997615814208984375;  // 1.4 in single precision

TEST(Eos, IdealGas) {
  struct Case {
    double rho, u, p_near, c_near;
  };
  const Case cases[] = {
      {1.0, 2.5, 0.99999994, 0.99999997},  // left state of the tube: slightly below 1 (widened gamma)
      {0.25, 1.795, 0.1795, 0.847349},     // right state
      {0.3, 1.7, 0.204, 0.824621},
      {1.0, 0.0, 0.0, 0.0},                // no internal energy: no pressure, no sound
  };
  for (const Case& k : cases) {
    double p = -1.0, c = -1.0;
    p_gas(k.rho, k.u, p, c);
    EXPECT_EQ(p, ((gamma_sp - 1.0) * k.rho) * k.u) << "rho " << k.rho << " u " << k.u;
    EXPECT_EQ(c, std::sqrt((gamma_sp - 1.0) * k.u)) << "rho " << k.rho << " u " << k.u;
    EXPECT_NEAR(p, k.p_near, 1e-5 * (k.p_near + 1e-3));
    EXPECT_NEAR(c, k.c_near, 1e-5 * (k.c_near + 1e-3));
  }
}

TEST(Eos, ArtificialWater) {
  const double c0 = 0.00999999977648258209228515625;  // 0.01 in single precision
  for (double rho : {1000.0, 1.0}) {
    double p = -1.0, c = -1.0;
    p_art_water(rho, p, c);
    EXPECT_EQ(c, c0);
    EXPECT_EQ(p, (c0 * c0) * rho);
  }
  double p = 0.0, c = 0.0;
  p_art_water(1000.0, p, c);
  EXPECT_NEAR(p, 0.099999996, 1e-9);
}

// The phase of the step: every particle by the magnitude of its type (boundary particles too);
// other materials keep their pressure and sound speed.
TEST(Eos, EquationOfStateByMaterial) {
  Particles<2> f = four_materials();
  f.set(5, {4.0, 0.0}, {0.0, 0.0}, 0.0025, 0.25, 1.795, -1, 0.005);
  f.s.p(3) = 5.0;
  f.s.p(4) = 6.0;
  f.s.p(6) = 7.0;  // beyond n
  Arr<double> c("c", kCap);
  for (int i = 1; i <= kCap; ++i) c(i) = 77.0;
  equation_of_state<delivered>(5, f.s, c);
  const double cw = 0.00999999977648258209228515625;
  EXPECT_EQ(f.s.p(1), ((gamma_sp - 1.0) * 1.0) * 2.5);
  EXPECT_EQ(c(1), std::sqrt((gamma_sp - 1.0) * 2.5));
  EXPECT_EQ(f.s.p(2), (cw * cw) * 1000.0);
  EXPECT_EQ(c(2), cw);
  EXPECT_EQ(f.s.p(3), 5.0);
  EXPECT_EQ(c(3), 77.0);
  EXPECT_EQ(f.s.p(4), 6.0);
  EXPECT_EQ(c(4), 77.0);
  EXPECT_EQ(f.s.p(5), ((gamma_sp - 1.0) * 0.25) * 1.795);
  EXPECT_EQ(c(5), std::sqrt((gamma_sp - 1.0) * 1.795));
  EXPECT_EQ(f.s.p(6), 7.0);
  EXPECT_EQ(c(6), 77.0);
}

}  // namespace
}  // namespace tessola::testing
