// The pair functions of the physics on their own. Each treats its two particles alike: swapping
// them, with the kernel gradient mirrored, swaps what each receives, to the bit (what the gather
// of per-pair contributions relies on). A term that takes a value from the wrong particle, or
// that does not turn with the gradient, breaks it.
#include <gtest/gtest.h>

#include "physics_fixture.hpp"
#include "solver/physics/art_heat.hpp"
#include "solver/physics/art_visc.hpp"
#include "solver/physics/density.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/physics/internal_force.hpp"

namespace tessola::testing {
namespace {

constexpr Config viscous_3d = variant([](Config& c) {
  c.dim = 3;
  c.ghost_particles = false;
  c.physical_viscosity = true;
  c.force_form = ForceForm::density_product;
});

TEST(PairTerms, SwappingThePairSwapsTheContributions) {
  Particles<3> f;
  f.set(1, {0.0, 0.0, 0.0}, {0.3, -0.1, 0.2}, 0.0025, 1.0, 2.5, 1, 0.005);
  f.set(2, {0.002, 0.001, -0.0015}, {-0.2, 0.05, -0.07}, 0.0020, 0.8, 1.25, 1, 0.006);
  f.s.p(1) = 0.97;
  f.s.p(2) = 0.41;
  const double dw[3] = {31.0, 15.5, -11.25}, mirrored[3] = {-31.0, -15.5, 11.25};
  Arr<double> c("c", kCap), vcc("vcc", kCap);
  c(1) = 0.93, c(2) = 0.71, vcc(1) = -4.5, vcc(2) = 2.25;
  const auto& s = f.s;

  const PairTerm rho = continuity_term<3>(s.vx.at(1), s.vx.at(2), dw, s.mass(1), s.mass(2));
  const PairTerm rho_swapped = continuity_term<3>(s.vx.at(2), s.vx.at(1), mirrored, s.mass(2), s.mass(1));
  EXPECT_EQ(rho.to_i, rho_swapped.to_j);
  EXPECT_EQ(rho.to_j, rho_swapped.to_i);

  const PairTerm div = divergence_term<3>(s.vx.at(1), s.vx.at(2), dw, s.mass(1), s.rho(1), s.mass(2), s.rho(2));
  const PairTerm div_swapped =
      divergence_term<3>(s.vx.at(2), s.vx.at(1), mirrored, s.mass(2), s.rho(2), s.mass(1), s.rho(1));
  EXPECT_EQ(div.to_i, div_swapped.to_j);
  EXPECT_EQ(div.to_j, div_swapped.to_i);

  const StrainPair t = strain_rate_pair<3>(s.vx.at(1), s.vx.at(2), dw, s.mass(1), s.rho(1), s.mass(2), s.rho(2));
  const StrainPair t_swapped =
      strain_rate_pair<3>(s.vx.at(2), s.vx.at(1), mirrored, s.mass(2), s.rho(2), s.mass(1), s.rho(1));
  for (double Strain::*component : {&Strain::xx, &Strain::xy, &Strain::xz, &Strain::yy, &Strain::yz, &Strain::zz}) {
    EXPECT_EQ(t.to_i.*component, t_swapped.to_j.*component);
    EXPECT_EQ(t.to_j.*component, t_swapped.to_i.*component);
  }

  const Vec<3> viscous = viscous_force_term<viscous_3d>(0.7, t.to_i, s.rho(1), 0.3, t.to_j, s.rho(2), dw);
  const Vec<3> viscous_swapped =
      viscous_force_term<viscous_3d>(0.3, t.to_j, s.rho(2), 0.7, t.to_i, s.rho(1), mirrored);
  const ForcePair<3> force = internal_force_pair<viscous_3d>(s, 1, 2, dw, viscous);
  const ForcePair<3> force_swapped = internal_force_pair<viscous_3d>(s, 2, 1, mirrored, viscous_swapped);
  const auto approaching = art_visc_pair<viscous_3d>(s, c, 1, 2, dw);
  const auto approaching_swapped = art_visc_pair<viscous_3d>(s, c, 2, 1, mirrored);
  ASSERT_TRUE(approaching && approaching_swapped);
  const ViscousPair<3>& visc = *approaching;
  const ViscousPair<3>& visc_swapped = *approaching_swapped;
  for (int d = 1; d <= 3; ++d) {
    EXPECT_NE(force.dvdt_i(d), 0.0);
    EXPECT_EQ(force.dvdt_i(d), force_swapped.dvdt_j(d)) << d;
    EXPECT_EQ(force.dvdt_j(d), force_swapped.dvdt_i(d)) << d;
    EXPECT_EQ(visc.dvdt_i(d), visc_swapped.dvdt_j(d)) << d;
    EXPECT_EQ(visc.dvdt_j(d), visc_swapped.dvdt_i(d)) << d;
    EXPECT_EQ(visc.dudt_i(d), visc_swapped.dudt_j(d)) << d;
    EXPECT_EQ(visc.dudt_j(d), visc_swapped.dudt_i(d)) << d;
  }
  EXPECT_EQ(force.dudt_i, force_swapped.dudt_j);
  EXPECT_EQ(force.dudt_j, force_swapped.dudt_i);

  const PairTerm heat = art_heat_pair<viscous_3d>(s, c, vcc, 1, 2, dw);
  const PairTerm heat_swapped = art_heat_pair<viscous_3d>(s, c, vcc, 2, 1, mirrored);
  EXPECT_NE(heat.to_i, 0.0);
  EXPECT_EQ(heat.to_i, heat_swapped.to_j);
  EXPECT_EQ(heat.to_j, heat_swapped.to_i);
}

// Pi_ij on its own: zero viscosity for a pair at rest relative to each other, and the quadratic
// term alone where the sound speeds vanish.
TEST(PairTerms, ArtificialViscosityPi) {
  EXPECT_EQ(artificial_viscosity_pi(0.005, 0.0, 1e-5, 1.0, 0.9, 1.0, 0.8), 0.0);
  const double h = 0.005, vr = -2e-3, rr = 1e-5, guard = double(0.1f);
  const double mu = (h * vr) / (rr + ((h * h) * guard) * guard);
  EXPECT_EQ(artificial_viscosity_pi(h, vr, rr, 0.0, 0.0, 1.0, 0.5), (mu * mu) / 0.75);
  EXPECT_GT(artificial_viscosity_pi(h, vr, rr, 1.0, 0.9, 1.0, 0.8), (mu * mu) / 0.9);
}

}  // namespace
}  // namespace tessola::testing
