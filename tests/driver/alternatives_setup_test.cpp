// The other boundaries, the one-dimensional tube and a run that starts from saved files, each
// run as a whole simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::FreshSimulation;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;
using testing::Simulation;
using testing::variant;

constexpr Config virtual_rows = variant([](Config& c) {
  c.virtual_particles = true;
  c.ghost_particles = false;
});

TEST(Alternatives, VirtualParticles) {
  FreshSimulation<virtual_rows> sim(20);
  ASSERT_TRUE(sim.finite());
  EXPECT_EQ(lines_of(read_file(sim.data("2", "xv_vp.txt")))[0], " 1328");
  EXPECT_NE(sim.console.find("          Number of virtual particles: 1328"), std::string::npos);
  // The rows hold the gas in: no particle has left the box.
  for (int i = 1; i <= sim.ntotal; ++i) {
    ASSERT_LT(std::abs(sim.s->x(1, i)), 0.4) << i;
    ASSERT_LT(std::abs(sim.s->x(2, i)), 0.0125) << i;
  }
  EXPECT_NEAR(sim.energy_change(), 0.0, 1e-2);
}

TEST(Alternatives, VirtualParticlesLoadedFromTheirFiles) {
  constexpr Config loading = variant([](Config& c) {
    c.virtual_particles = true;
    c.load_virtual_particles = true;
    c.ghost_particles = false;
  });
  RunDirectory dir;
  {
    Simulation<virtual_rows> built;
    built.run(1);
  }
  const std::string written = read_file(dir.data("2", "xv_vp.txt"));
  Simulation<loading> sim;
  sim.run(5);
  ASSERT_TRUE(sim.finite());
  // Loaded and written again in every step: the rows stay as they were.
  EXPECT_EQ(read_file(dir.data("2", "xv_vp.txt")), written);
}

// The fixed wall rows carry no mass and no density; the pairs with them are left out of the
// density-weighted sums, so the gas runs as with the ghosts alone.
TEST(Alternatives, GhostsWithFixedWallRows) {
  constexpr Config C = variant([](Config& c) { c.ghost_wall_rows = true; });
  FreshSimulation<C> sim(20);
  ASSERT_TRUE(sim.finite());
  const auto other = lines_of(read_file(sim.data("2", "other_vp.txt")));
  ASSERT_GE(other.size(), 120u);
  EXPECT_EQ(other.back().substr(7, 8), "    -3  ");
  EXPECT_NE(sim.console.find("          Number of virtual particles: "), std::string::npos);
}

TEST(Alternatives, GhostsWithReversedVelocity) {
  constexpr Config C = variant([](Config& c) { c.ghost_reverse_vx = true; });
  FreshSimulation<C> sim(20);
  ASSERT_TRUE(sim.finite());
}

// The one-dimensional tube: 800 particles in ../data1/, time step 0.0025, no walls.
TEST(Alternatives, OneDimensionalTube) {
  constexpr Config C = variant([](Config& c) {
    c.tube_setup = TubeSetup::one_d;
    c.dim = 1;
    c.ghost_particles = false;
  });
  FreshSimulation<C> sim(40);
  ASSERT_TRUE(sim.finite());
  EXPECT_EQ(sim.ntotal, 800);
  EXPECT_NEAR(sim.time, 40 * double(0.0025f), 1e-12);
  EXPECT_NEAR(sim.energy_change(), 0.0, 1e-3);
  output<C>(*sim.s, sim.ntotal, sim.time);
  const auto xv = lines_of(read_file(sim.data("1", "f_xv.txt")));
  ASSERT_EQ(xv.size(), 801u);
  EXPECT_EQ(xv[1].size(), 39u);  // index, x, vx
  EXPECT_EQ(lines_of(read_file(sim.data("1", "ini_xv.txt")))[0], " 800 2 0");
  // The rarefaction has set the gas left of the diaphragm in motion; the free ends of the tube
  // expand outwards; in between the gas is still at rest.
  EXPECT_GT(sim.s->vx(1, 640), 0.1);
  EXPECT_LT(sim.s->vx(1, 1), 0.0);
  EXPECT_GT(sim.s->vx(1, 800), 0.0);
  EXPECT_LT(std::abs(sim.s->vx(1, 320)), 1e-6);
}

// A run continued from the result files of an earlier one.
TEST(Alternatives, StartFromSavedResults) {
  constexpr Config C = variant([](Config& c) { c.load_initial_state = true; });
  RunDirectory dir;
  std::string saved;
  {
    Simulation<delivered> first;
    first.run(100);  // the integrator writes the result files at step 100
    saved = read_file(dir.data("2", "f_state.txt"));
  }
  Simulation<C> second;
  EXPECT_EQ(second.ntotal, 3200);
  output<C>(*second.s, second.ntotal, 0.0);
  EXPECT_EQ(read_file(dir.data("2", "f_state.txt")), saved);
  second.run(20);
  EXPECT_TRUE(second.finite());
}

}  // namespace
}  // namespace tessola
