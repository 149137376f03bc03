// The delivered shock tube, 400 steps to the time 0.2: the transcript of the batch and the
// conservation of mass and energy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "solver/driver/input.hpp"
#include "solver/driver/time_integration.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::lines_of;
using testing::RunDirectory;

struct Totals {
  double mass = 0, energy = 0, momentum_x = 0;
};

Totals totals(const ParticleState<2>& s, int ntotal) {
  Totals t;
  for (int i = 1; i <= ntotal; ++i) {
    const double v2 = s.vx(1, i) * s.vx(1, i) + s.vx(2, i) * s.vx(2, i);
    t.mass += s.mass(i);
    t.energy += s.mass(i) * (s.u(i) + 0.5 * v2);
    t.momentum_x += s.mass(i) * s.vx(1, i);
  }
  return t;
}

TEST(DeliveredRun, FourHundredStepsConserveMassAndEnergy) {
  RunDirectory dir;
  auto s = std::make_unique<ParticleState<2>>(delivered.particle_capacity());
  auto integ = std::make_unique<Integrator<2>>(delivered.particle_capacity(), delivered.pair_capacity());
  int ntotal = 0;
  {
    ConsoleCapture quiet;
    input<delivered>(*s, ntotal);
  }
  const Totals before = totals(*s, ntotal);
  int step = 0;
  double time = 0;
  ConsoleCapture console;
  ConservationLog log = make_conservation_log<delivered>();
  record_initial_state<delivered>(*s, ntotal, log);
  time_integration<delivered>(*s, ntotal, 400, delivered.dt(), step, time, *integ, log);
  const Totals after = totals(*s, ntotal);

  EXPECT_EQ(step, 400);
  EXPECT_NEAR(time, 400 * delivered.dt(), 1e-12);  // 0.2 in steps of the widened 0.0005
  for (int i = 1; i <= ntotal; ++i) {
    ASSERT_TRUE(std::isfinite(s->x(1, i)) && std::isfinite(s->vx(1, i)) && std::isfinite(s->rho(i)) &&
                std::isfinite(s->u(i)) && std::isfinite(s->hsml(i)))
        << i;
    ASSERT_GT(s->rho(i), 0.0) << i;
  }
  EXPECT_EQ(after.mass, before.mass);
  // Each pair exchanges energy symmetrically and the mirror walls do no net work, so the total
  // energy changes only by the time-stepping error of the staggered leap-frog (measured:
  // +2.5e-5 relative after 400 steps); the bound leaves a factor 4.
  EXPECT_NEAR(after.energy / before.energy - 1.0, 0.0, 1e-4);
  // The momentum the walls give: the pressure difference of the two end walls over the tube's
  // height and the time, (1 - 0.1795) x 0.025 x 0.2 = 0.0041 while no wave has reached a wall.
  EXPECT_NEAR(after.momentum_x, (1.0 - 0.1795) * 0.025 * 0.2, 1e-4);

  // The conservation log beside the result files: the initial row and one every 20 steps; its
  // last energy change is the one above. No snapshots are kept in the delivered configuration.
  const auto rows = lines_of(testing::read_file(dir.data("2", "conservation.csv")));
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[21].substr(0, 4), "400,");
  const std::string change = rows[21].substr(0, rows[21].rfind(','));
  EXPECT_NEAR(std::stod(change.substr(change.rfind(',') + 1)), after.energy / before.energy - 1.0, 1e-14);
  EXPECT_FALSE(std::filesystem::exists(dir.data("2", "snap000400_xv.txt")));

  // Every 20 steps: the status block, the ghost and pair statistics and the particle
  // information, in the order the step writes them.
  const auto lines = lines_of(console.text());
  int blocks = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k] != "______________________________________________") continue;
    ++blocks;
    const int n = 20 * blocks;
    ASSERT_LT(k + 17, lines.size());
    EXPECT_EQ(lines[k + 1].rfind("  current number of time step = " + std::to_string(n) + "     current time= ", 0), 0u)
        << lines[k + 1];
    EXPECT_EQ(std::stof(lines[k + 1].substr(lines[k + 1].rfind('=') + 1)), static_cast<float>(n * delivered.dt()));
    EXPECT_EQ(lines[k + 2], "______________________________________________");
    EXPECT_EQ(lines[k + 3], " >> Statistics: Virtual boundary particles:");
    EXPECT_EQ(lines[k + 4].rfind("          Number of virtual particles: ", 0), 0u);
    EXPECT_EQ(lines[k + 5], " >> Statistics: interactions per particle:");
    EXPECT_EQ(lines[k + 6].rfind(" **** Particle: ", 0), 0u);
    EXPECT_EQ(lines[k + 11], "");
    EXPECT_EQ(lines[k + 12], " **** Information for particle **** 330");
    EXPECT_EQ(lines[k + 13], "    internal a   artifical a=   external a       total a ");
    EXPECT_EQ(lines[k + 14].size(), 57u);
    EXPECT_EQ(lines[k + 15], "");
    EXPECT_EQ(lines[k + 16], "              x      velocity           dvx");
    EXPECT_EQ(lines[k + 17].size(), 43u);
    k += 2;
  }
  EXPECT_EQ(blocks, 20);
}

}  // namespace
}  // namespace tessola
