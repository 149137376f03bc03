// The fixed wall rows carry neither mass nor density. A real particle paired with one must get
// the rates it gets without that pair, never a not-a-number.
#include <gtest/gtest.h>

#include "physics_fixture.hpp"
#include "solver/physics/art_heat.hpp"
#include "solver/physics/density.hpp"
#include "solver/physics/eos.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/physics/internal_force.hpp"

namespace tessola::testing {
namespace {

template <Config C>
struct Rates {
  Arr<double> c{"c", kCap}, eta{"eta", kCap}, tdsdt{"tdsdt", kCap}, dedt{"dedt", kCap}, heat{"heat", kCap};
  Arr2<double, 2> dvxdt{"dvxdt", kCap};
  double hsml1 = 0, rho1 = 0;
};

// Particles 1 and 2 of gas, 3 a massless wall-row particle near 1; with or without the pair (1, 3).
template <Config C>
Rates<C> rates(bool with_row) {
  Particles<2> p;
  p.set(1, {0.0, 0.0}, {0.1, 0.0}, 2e-6, 1.0, 2.5, 1, 0.0025);
  p.set(2, {0.002, 0.0}, {-0.1, 0.05}, 3e-6, 0.8, 2.0, 1, 0.0025);
  p.set(3, {0.001, 0.001}, {0.0, 0.0}, 0.0, 0.0, 0.0, -3, 0.0);
  p.pair(1, 2, {-30.0, 0.0}, 40.0);
  if (with_row) p.pair(1, 3, {-20.0, -20.0}, 45.0);
  Rates<C> r;
  IntForceWork forces(kCap);
  equation_of_state<C>(3, p.s, r.c);
  int_force<C>(3, p.s, r.eta, p.pairs, r.dvxdt, r.tdsdt, r.dedt, forces);
  ArtHeatWork heat(kCap);
  art_heat<C>(3, p.s, r.c, p.pairs, r.heat, heat);
  HUpgradeWork smoothing(kCap);
  h_upgrade<C>(0.0005, 2, p.s, p.pairs, smoothing);
  r.hsml1 = p.s.hsml(1);
  DensityWork density(kCap);
  sum_density<C>(2, p.s, p.pairs, density);
  r.rho1 = p.s.rho(1);
  return r;
}

template <Config C>
void expect_row_inert() {
  const auto with = rates<C>(true);
  const auto without = rates<C>(false);
  EXPECT_EQ(with.dvxdt(1, 1), without.dvxdt(1, 1));
  EXPECT_EQ(with.dvxdt(2, 1), without.dvxdt(2, 1));
  EXPECT_EQ(with.dedt(1), without.dedt(1));
  EXPECT_EQ(with.tdsdt(1), without.tdsdt(1));
  EXPECT_EQ(with.heat(1), without.heat(1));
  EXPECT_EQ(with.hsml1, without.hsml1);
  EXPECT_EQ(with.rho1, without.rho1);
}

TEST(MasslessPairs, WallRowsAddNothingToTheirRealNeighbours) {
  constexpr Config rows = variant([](Config& c) {
    c.ghost_wall_rows = true;
    c.density_normalisation = true;
  });
  expect_row_inert<rows>();
  constexpr Config viscous_form1 = variant([](Config& c) {
    c.ghost_wall_rows = true;
    c.physical_viscosity = true;
    c.force_form = ForceForm::density_product;
  });
  expect_row_inert<viscous_form1>();
}

}  // namespace
}  // namespace tessola::testing
