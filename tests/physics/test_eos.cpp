#include "solver/physics/eos.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessola::testing
