// The optional models and the smoothing-length rules, each run as a whole simulation and
// checked for what it must show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::FreshSimulation;
using testing::result_files_after;
using testing::variant;

TEST(Alternatives, FixedSmoothingLengths) {
  constexpr Config C = variant([](Config& c) { c.h_update = HUpdate::none; });
  FreshSimulation<C> sim(5);
  for (int i = 1; i <= sim.ntotal; ++i) ASSERT_EQ(sim.s->hsml(i), double(0.4f) / 160);
}

// Rule volume ties the smoothing length to the particle volume, rule two_state to the density
// ratio of the two gases: both about the lattice spacing in the undisturbed tube.
TEST(Alternatives, SmoothingLengthFromTheVolume) {
  constexpr Config C = variant([](Config& c) { c.h_update = HUpdate::volume; });
  FreshSimulation<C> sim(1);
  ASSERT_TRUE(sim.finite());
  EXPECT_NEAR(sim.s->hsml(805), double(0.8f) * std::sqrt(sim.s->mass(805) / 1.0), 1e-8);
  EXPECT_NEAR(sim.s->hsml(2405), double(0.8f) * std::sqrt(sim.s->mass(2405) / 0.25), 1e-8);
}

TEST(Alternatives, TwoStateSmoothingLength) {
  constexpr Config C = variant([](Config& c) { c.h_update = HUpdate::two_state; });
  FreshSimulation<C> sim(1);
  ASSERT_TRUE(sim.finite());
  EXPECT_NEAR(sim.s->hsml(805), double(0.0025f), 1e-9);
  EXPECT_NEAR(sim.s->hsml(2405), double(0.0025f), 1e-9);
}

// The viscosity of the gas is zero: physical viscosity on changes nothing for the tube.
TEST(Alternatives, PhysicalViscosityOfTheGasIsZero) {
  constexpr Config C = variant([](Config& c) { c.physical_viscosity = true; });
  EXPECT_TRUE(result_files_after<C>(20) == result_files_after<delivered>(20));
}

// Heat conduction moves internal energy between neighbours and creates none.
TEST(Alternatives, ArtificialHeat) {
  constexpr Config C = variant([](Config& c) { c.artificial_heat = true; });
  FreshSimulation<C> sim(20);
  ASSERT_TRUE(sim.finite());
  EXPECT_NEAR(sim.energy_change(), 0.0, 1e-4);
  double largest = 0;
  for (int i = 1; i <= sim.ntotal; ++i) largest = std::max(largest, std::abs(sim.integ->step.ahdudt(i)));
  EXPECT_GT(largest, 0.0);
}

TEST(Alternatives, Gravity) {
  constexpr Config C = variant([](Config& c) {
    c.external_forces = true;
    c.gravity = true;
  });
  FreshSimulation<C> sim(1);
  ASSERT_TRUE(sim.finite());
  for (int i = 1; i <= sim.ntotal; ++i) {
    ASSERT_EQ(sim.integ->step.exdvxdt(1, i), 0.0);
    ASSERT_EQ(sim.integ->step.exdvxdt(2, i), double(-9.8f));
  }
}

// A particle moved within rr0 of the left wall meets its own mirror image closer than rr0 and
// is pushed back into the tube; its neighbours are not.
TEST(Alternatives, WallRepulsion) {
  constexpr Config C = variant([](Config& c) {
    c.external_forces = true;
    c.wall_repulsion = true;
  });
  FreshSimulation<C> sim;
  sim.s->x(1, 5) = -0.3995;  // its mirror lies 0.001 away
  sim.run(1);
  ASSERT_TRUE(sim.finite());
  EXPECT_GT(sim.integ->step.exdvxdt(1, 5), 1.0);
  EXPECT_EQ(sim.integ->step.exdvxdt(2, 5), 0.0);
  EXPECT_EQ(sim.integ->step.exdvxdt(1, 805), 0.0);
  EXPECT_GT(sim.s->vx(1, 5), 0.0);
}

// The average-velocity correction is zero while all velocities are equal, and then follows
// the flow.
TEST(Alternatives, VelocityAveraging) {
  constexpr Config C = variant([](Config& c) { c.velocity_averaging = true; });
  FreshSimulation<C> sim(1);
  for (int i = 1; i <= sim.ntotal; ++i) ASSERT_EQ(sim.integ->rates.av(1, i), 0.0);
  sim.run(19);
  ASSERT_TRUE(sim.finite());
  double largest = 0;
  for (int i = 1; i <= sim.ntotal; ++i) largest = std::max(largest, std::abs(sim.integ->rates.av(1, i)));
  EXPECT_GT(largest, 0.0);
}

TEST(Alternatives, StatisticsSwitchedOff) {
  constexpr Config C = variant([](Config& c) { c.interaction_statistics = false; });
  FreshSimulation<C> sim(20);
  EXPECT_EQ(sim.console.find(" >> Statistics"), std::string::npos);
  EXPECT_NE(sim.console.find(" **** Information for particle **** 330"), std::string::npos);
}

}  // namespace
}  // namespace tessola
