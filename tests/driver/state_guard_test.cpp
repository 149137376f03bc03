// The guard on the state after each step: a state that is no longer finite stops the run with the
// first bad particle, the step and the quantity, before anything of that step is saved.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::FreshSimulation;
using testing::lines_of;
using testing::read_file;
using testing::variant;

// The one-dimensional tube saving its result files and a snapshot in every step.
constexpr Config C = variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
  c.save_interval = 1;
  c.snapshot_interval = 1;
});

// Spoilt values in a run that saves every step: the next step stops with the first particle
// whose state is no longer finite (a huge velocity carries its particle off to infinity, a NaN
// density reaches every neighbour within the step), and the result files, the snapshots and the
// conservation log stay those of the last good step. Before the guard the run saved the NaN
// state, logged nan and went on.
TEST(StateGuard, AStateThatIsNoLongerFiniteStopsTheRunBeforeItIsSaved) {
  constexpr double huge = 1e300;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::string end = "; the run stops before saving it (the files saved last stay as they are)";
  const struct {
    const char* name;
    void (*spoil)(ParticleState<1>&);
    std::string message;
  } cases[] = {
      {"a velocity of 1e300", [](ParticleState<1>& s) { s.vx(1, 700) = huge; },
       "particle 700, its position x(1) is -inf"},
      {"a density of NaN", [](ParticleState<1>& s) { s.rho(5) = nan; }, "particle 1, its position x(1) is nan"},
      {"an infinite smoothing length", [](ParticleState<1>& s) { s.hsml(800) = inf; },
       "particle 800, its smoothing length is inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSimulation<C> sim(2);
    const auto saved = [&] {
      return read_file(sim.data("1", "f_xv.txt")) + read_file(sim.data("1", "f_state.txt")) +
             read_file(sim.data("1", "f_other.txt")) + read_file(sim.data("1", "conservation.csv"));
    };
    const std::string before = saved();
    c.spoil(*sim.s);
    EXPECT_EQ(fatal_message([&] { sim.run(1); }),
              " >>> ERROR <<< : the state is no longer finite after step 3: " + c.message + end);
    EXPECT_TRUE(saved() == before) << "the files saved at step 2 changed";
    EXPECT_FALSE(std::filesystem::exists(sim.data("1", "snap000003_xv.txt")));
  }
}

}  // namespace
}  // namespace tessola
