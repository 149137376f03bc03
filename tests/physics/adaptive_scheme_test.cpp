// The parts of the adaptive scheme (scheme_preset): the smoothing length from the density, the
// viscosity switch, the signal-velocity viscosity and the pressure-driven conductivity.
#include "solver/physics/art_visc.hpp"
#include "solver/physics/conductivity.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/physics/viscosity_switch.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr Config adaptive_2d = scheme_preset(variant([](Config& c) { c.scheme = Scheme::adaptive; }));

// h = eta (m / rho)^(1/dim): the spacing of a particle of that volume times eta.
TEST(DensityRule, SmoothingLengthIsEtaTimesTheSpacingOfTheVolume) {
  struct Case {
    int dim;
    double eta, m, rho, cap, h;
  };
  const Case cases[] = {
      {1, 1.6, 0.00125, 1.0, 0.0, 1.6 * 0.00125},      // 1-D tube, left gas: spacing 0.00125
      {1, 1.6, 0.00125, 0.25, 0.0, 1.6 * 0.005},       // right gas: four times the spacing
      {2, 1.3, 6.25e-6, 1.0, 0.0, 1.3 * 0.0025},       // 2-D lattice of spacing 0.0025
      {2, 1.3, 1.5625e-6, 0.25, 0.0, 1.3 * 0.0025},    // the light gas on the same lattice
      {2, 1.3, 6.25e-6, 0.01, 0.005, 0.005},           // a rarefied particle stops at the cap
      {1, 1.6, 0.00125, 0.25, 0.02, 1.6 * 0.005},      // below the cap: as it is
  };
  for (const Case& c : cases) {
    const double h = c.dim == 1 ? density_smoothing_length<1>(c.eta, c.m, c.rho, c.cap)
                                : density_smoothing_length<2>(c.eta, c.m, c.rho, c.cap);
    EXPECT_NEAR(h, c.h, 1e-15) << c.dim << "-D, rho " << c.rho;
  }
}

// h_upgrade applies it to the real particles only, within h_limit set-up smoothing lengths.
TEST(DensityRule, UpdateOfTheRealParticlesWithinTheLimit) {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.0, 0.0}, 6.25e-6, 1.0, 2.5, 1, 0.0025);
  f.set(2, {0.003, 0.0}, {0.0, 0.0}, 6.25e-6, 0.04, 2.5, 1, 0.0025);  // h would be eta x 0.0125
  f.set(3, {0.006, 0.0}, {0.0, 0.0}, 6.25e-6, 1.0, 2.5, -1, 0.0025);  // a ghost keeps its own
  HUpgradeWork work(kCap);
  h_upgrade<adaptive_2d>(0.0005, 2, f.s, f.pairs, work, 0.00325);
  EXPECT_EQ(f.s.hsml(1), adaptive_2d.h_factor * std::sqrt(6.25e-6 / 1.0));
  EXPECT_EQ(f.s.hsml(2), 2.0 * 0.00325);  // h_limit 2 of the set-up's 0.00325
  EXPECT_EQ(f.s.hsml(3), 0.0025);
}

// The Gaussian's gradient at r = 0.003, h = 0.00325 (2-D): dW/dr = -2 r / h^2 W, about -7.3e6.
constexpr double kGrad = 7.3e6;

// A pair approaching along x at closing_speed, particle 1 at the origin, 2 at (0.003, 0), with
// the kernel gradient of a W decreasing with distance: grad_1 W = (kGrad, 0).
Particles<2> approaching(double closing_speed) {
  Particles<2> f;
  f.set(1, {0.0, 0.0}, {0.5 * closing_speed, 0.0}, 6.25e-6, 1.0, 2.5, 1, 0.00325);
  f.set(2, {0.003, 0.0}, {-0.5 * closing_speed, 0.0}, 6.25e-6, 1.0, 2.5, 1, 0.00325);
  f.pair(1, 2, {kGrad, 0.0});
  return f;
}

// The coefficient rises where the flow is compressed, towards alpha_max, and decays elsewhere
// towards alpha_min at the rate (alpha - alpha_min) l c / h.
TEST(ViscositySwitch, RisesAtACompressionAndDecaysElsewhere) {
  Arr<double> c("c", kCap), vcc("vcc", kCap), dalpha("dalpha", kCap);
  c(1) = c(2) = 1.18;
  for (const double alpha : {0.5, 0.7}) {
    Particles<2> compressed = approaching(2.0);
    compressed.s.alpha(1) = compressed.s.alpha(2) = alpha;
    switch_rates<adaptive_2d>(2, compressed.s, c, compressed.pairs, vcc, dalpha);
    EXPECT_LT(vcc(1), 0.0);
    EXPECT_GT(dalpha(1), 0.0) << alpha;
    EXPECT_GT(dalpha(2), 0.0) << alpha;

    Particles<2> expanding = approaching(-1.0);
    expanding.s.alpha(1) = expanding.s.alpha(2) = alpha;
    switch_rates<adaptive_2d>(2, expanding.s, c, expanding.pairs, vcc, dalpha);
    EXPECT_GT(vcc(1), 0.0);
    const double decay = -((alpha - 0.5) * (0.2 * 1.18)) / 0.00325;
    EXPECT_TRUE(close_rel(dalpha(1), decay)) << alpha;
  }
  // the integrated coefficient stays within [alpha_min, alpha_max]
  EXPECT_EQ(bounded_alpha<adaptive_2d>(1.7), 1.0);
  EXPECT_EQ(bounded_alpha<adaptive_2d>(0.2), 0.5);
}

// The signal-velocity viscosity of an approaching pair, alpha_ij the mean of the two
// coefficients: Pi = -alpha_ij (c_i + c_j - 2 w) w / (2 rho_ij); it decelerates both particles
// and turns the kinetic energy it removes into heat.
TEST(SignalViscosity, ApproachingPairLosesKineticEnergyAsHeat) {
  Particles<2> f = approaching(0.8);
  f.s.alpha(1) = 0.6;
  f.s.alpha(2) = 1.0;
  Arr<double> c("c", kCap), dedt("dedt", kCap);
  Arr2<double, 2> dvxdt("dvxdt", kCap);
  c(1) = 1.0;
  c(2) = 1.2;
  art_visc<adaptive_2d>(2, f.s, c, f.pairs, dvxdt, dedt);
  const double w = -0.8;
  const double pi = -(0.8 * (1.0 + 1.2 - 2.0 * w) * w) / (2.0 * 1.0);
  EXPECT_TRUE(close_rel(dvxdt(1, 1), -6.25e-6 * pi * kGrad));
  EXPECT_TRUE(close_rel(dvxdt(1, 2), -dvxdt(1, 1)));
  const double kinetic = 6.25e-6 * (dvxdt(1, 1) * f.s.vx(1, 1) + dvxdt(1, 2) * f.s.vx(1, 2));
  const double heat = 6.25e-6 * (dedt(1) + dedt(2));
  EXPECT_LT(kinetic, 0.0);
  EXPECT_TRUE(close_rel(kinetic, -heat));
}

// Conduction between two particles of different pressures: the hotter one loses what the colder
// gains (m_i du_i = -m_j du_j), nothing flows between equal pressures or equal energies.
TEST(Conductivity, PairConservesEnergyAndHeatFlowsFromHotToCold) {
  Arr<double> dedt("dedt", kCap);
  Particles<2> f = approaching(0.0);
  f.s.mass(2) = 3.0e-6;
  f.s.u(1) = 2.5;
  f.s.u(2) = 1.8;
  f.s.p(1) = 1.0;
  f.s.p(2) = 0.4;
  conduction<adaptive_2d>(2, f.s, f.pairs, dedt);
  EXPECT_LT(dedt(1), 0.0);
  EXPECT_GT(dedt(2), 0.0);
  EXPECT_TRUE(close_rel(f.s.mass(1) * dedt(1), -(f.s.mass(2) * dedt(2))));
  const double v_u = std::sqrt(0.6 / 1.0);
  EXPECT_TRUE(close_rel(dedt(1), 3.0e-6 * 0.25 * v_u * (2.5 - 1.8) / 1.0 * -kGrad));  // e . grad W = -kGrad

  f.s.p(2) = 1.0;  // a contact: the pressures agree, the energies do not
  conduction<adaptive_2d>(2, f.s, f.pairs, dedt);
  EXPECT_EQ(dedt(1), 0.0);
  EXPECT_EQ(dedt(2), 0.0);
}

}  // namespace
}  // namespace tessola::testing
