// The run's records beside the result files: the conservation log conservation.csv and the
// numbered snapshots snap<step>_*.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "solver/driver/sph.hpp"
#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::FreshSimulation;
using testing::lines_of;
using testing::read_file;
using testing::variant;

// The rows of a CSV file after its header, each split at its commas.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = lines_of(text);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const auto comma = lines[k].find(',', start);
      fields.push_back(lines[k].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// The totals of the real particles, summed here independently of the solver (in reverse order,
// in long double).
struct HandTotals {
  double mass, kinetic, internal, momentum_x, momentum_y;
};
template <Config C>
HandTotals hand_totals(const ParticleState<C.dim>& s, int ntotal) {
  long double m = 0, k = 0, e = 0, px = 0, py = 0;
  for (int i = ntotal; i >= 1; --i) {
    const long double vx = s.vx(1, i);
    long double vy = 0;
    if constexpr (C.dim > 1) vy = s.vx(2, i);
    m += s.mass(i);
    k += s.mass(i) * (vx * vx + vy * vy) / 2;
    e += s.mass(i) * s.u(i);
    px += s.mass(i) * vx;
    py += s.mass(i) * vy;
  }
  return {double(m), double(k), double(e), double(px), double(py)};
}

// A logged number against the hand computation, to a few units of the last place of the sums.
void expect_close(const std::string& field, double hand, const char* what) {
  EXPECT_NEAR(std::stod(field), hand, 1e-13 * std::abs(hand) + 1e-300) << what;
}

// The delivered tube with a status line every 5 steps, run in batches of 7, 0 and 5 steps: a row
// at step 0, at every fifth step and at the end of each batch, never two of one step.
TEST(ConservationLog, RowsOfASmallRunAgainstAHandComputation) {
  constexpr Config C = variant([](Config& c) { c.status_interval = 5; });
  FreshSimulation<C> sim;
  sim.run(7);
  const HandTotals after7 = hand_totals<C>(*sim.s, sim.ntotal);
  const double time7 = sim.time;
  sim.run(0);
  sim.run(5);
  const HandTotals after12 = hand_totals<C>(*sim.s, sim.ntotal);

  const std::string text = read_file(sim.data("2", "conservation.csv"));
  EXPECT_EQ(lines_of(text)[0],
            "step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,momentum_y,"
            "relative_energy_change,wall_seconds_per_step");
  const auto rows = csv_rows(text);
  std::vector<std::string> steps;
  for (const auto& r : rows) steps.push_back(r[0]);
  EXPECT_EQ(steps, (std::vector<std::string>{"0", "5", "7", "10", "12"}));
  for (const auto& r : rows) ASSERT_EQ(r.size(), 10u);

  // The initial tube by hand: 1600 particles of each gas at rest, m = rho / 80068.9453125 / 2.
  const double m_left = (1.0 / double(80068.9453125f)) * 0.5;
  const double m_right = (0.25 / double(80068.9453125f)) * 0.5;
  const double internal0 = 1600 * m_left * 2.5 + 1600 * m_right * double(1.795f);
  expect_close(rows[0][1], 0.0, "time");
  expect_close(rows[0][2], 1600 * m_left + 1600 * m_right, "mass");
  expect_close(rows[0][3], 0.0, "kinetic energy");
  expect_close(rows[0][4], internal0, "internal energy");
  expect_close(rows[0][5], internal0, "total energy");
  EXPECT_EQ(rows[0][8], "0");
  EXPECT_EQ(rows[0][9], "");  // no steps behind the initial row

  // The end of each batch against the particles as the test sums them.
  const struct {
    const std::vector<std::string>& row;
    HandTotals hand;
    double time;
  } ends[] = {{rows[2], after7, time7}, {rows[4], after12, sim.time}};
  for (const auto& e : ends) {
    SCOPED_TRACE("step " + e.row[0]);
    EXPECT_EQ(std::stod(e.row[1]), e.time);
    expect_close(e.row[2], e.hand.mass, "mass");
    expect_close(e.row[3], e.hand.kinetic, "kinetic energy");
    expect_close(e.row[4], e.hand.internal, "internal energy");
    expect_close(e.row[5], e.hand.kinetic + e.hand.internal, "total energy");
    EXPECT_NEAR(std::stod(e.row[6]), e.hand.momentum_x, 1e-13 * std::abs(e.hand.momentum_x));
    EXPECT_NEAR(std::stod(e.row[7]), e.hand.momentum_y, 1e-16);
    EXPECT_NEAR(std::stod(e.row[8]), (e.hand.kinetic + e.hand.internal) / internal0 - 1.0, 1e-12);
  }
  for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_GE(std::stod(rows[k][9]), 0.0) << rows[k][0];
}

// The leap-frog's energy change is the sum of the dt^2 terms of conservation.hpp: the log of a
// run, one step per batch, against that sum over the accelerations of every step, to `tolerance`
// of the change. A log of the wrong half step misses it by about ten times the change itself.
template <Config C>
void expect_the_leap_frog_energy_change(int steps, double tolerance) {
  FreshSimulation<C> sim;
  auto weighted_square = [&](auto&& component) {
    double sum = 0;
    for (int i = 1; i <= sim.ntotal; ++i) {
      for (int d = 1; d <= C.dim; ++d) sum += sim.s->mass(i) * component(d, i) * component(d, i);
    }
    return sum;
  };
  Arr2<double, C.dim> previous("previous", C.particle_capacity());
  double first = 0, last = 0, changes = 0;
  for (int n = 1; n <= steps; ++n) {
    sim.run(1);
    const auto& a = sim.integ->rates.dvx;
    last = weighted_square([&](int d, int i) { return a(d, i); });
    if (n == 1) first = last;
    if (n > 1) changes += weighted_square([&](int d, int i) { return a(d, i) - previous(d, i); });
    for (int i = 1; i <= sim.ntotal; ++i) {
      for (int d = 1; d <= C.dim; ++d) previous(d, i) = a(d, i);
    }
  }
  const double dt = C.dt();
  const double predicted = (dt * dt / 4 * last - dt * dt / 8 * first + dt * dt / 4 * changes) / sim.initial_energy;

  const auto rows = csv_rows(read_file(sim.data(C.tube_setup == TubeSetup::one_d ? "1" : "2", "conservation.csv")));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps + 1));  // a row at the end of every batch
  const double logged = std::stod(rows.back()[C.dim + 6]);
  EXPECT_NEAR(logged, predicted, tolerance * std::abs(predicted)) << "logged " << logged << ", predicted " << predicted;
}

TEST(ConservationLog, EnergyChangeIsTheLeapFrogTerm) {
  // With one smoothing length for every particle the mirror walls do no work: the sum holds to
  // the rounding.
  {
    SCOPED_TRACE("fixed h, 100 steps");
    constexpr Config fixed = variant([](Config& c) { c.h_update = HUpdate::none; });
    expect_the_leap_frog_energy_change<fixed>(100, 1e-6);
  }
  // With the delivered h update the walls do a little work: each real particle gets its mirror
  // image within 3 h_i of a wall, its own h, while the pairs use h_1. A particle with h_i < h_1
  // meets the image of a neighbour without giving that neighbour its own image, so the wall
  // terms no longer cancel (measured: 1.6e-4 of the change after 100 steps).
  {
    SCOPED_TRACE("the delivered tube, 100 steps");
    expect_the_leap_frog_energy_change<delivered>(100, 1e-3);
  }
  {
    SCOPED_TRACE("the one-dimensional tube, 80 steps to t = 0.2");
    constexpr Config one_d = variant([](Config& c) {
      c.tube_setup = TubeSetup::one_d;
      c.dim = 1;
      c.ghost_particles = false;
    });
    expect_the_leap_frog_energy_change<one_d>(80, 1e-6);
  }
}

// A full log keeps its initial row and drops the oldest of the others.
TEST(ConservationLog, AFullLogKeepsTheInitialAndTheLatestRows) {
  ConservationLog log(3, 1);
  for (const char* row : {"0,a\n", "1,b\n", "2,c\n", "3,d\n", "4,e\n"}) append_conservation_row(log, row);
  EXPECT_EQ(log.text, conservation_header(1) + "0,a\n3,d\n4,e\n");
  EXPECT_EQ(log.rows, 3);
  EXPECT_EQ(log.dropped, 2);
  EXPECT_EQ(conservation_header(3),
            "step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,momentum_y,momentum_z,"
            "relative_energy_change,wall_seconds_per_step\n");
}

constexpr Config one_d_tube = variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
});

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Snapshots, Names) {
  const struct {
    int step;
    const char* name;
  } cases[] = {{0, "snap000000"}, {100, "snap000100"}, {999999, "snap999999"}, {1234567, "snap1234567"}};
  for (const auto& c : cases) EXPECT_EQ(snapshot_name(c.step), c.name);
}

// Every fourth step and step 0, across batches; each a copy of the result files of its step.
TEST(Snapshots, EveryIntervalAndTheStartAsCopiesOfTheResultState) {
  constexpr Config C = variant([](Config& c) {
    c = one_d_tube;
    c.snapshot_interval = 4;
  });
  FreshSimulation<C> sim;
  sim.run(6);
  sim.run(2);
  output<C>(*sim.s, sim.ntotal, sim.time);  // the result files of step 8
  sim.run(3);

  std::set<std::string> snapshots;
  for (const auto& name : names_in(sim.root() + "/data1")) {
    if (name.rfind("snap", 0) == 0) snapshots.insert(name);
  }
  std::set<std::string> expected;
  for (const char* step : {"000000", "000004", "000008"}) {
    for (const char* kind : {"_xv.txt", "_state.txt", "_other.txt"}) expected.insert(std::string("snap") + step + kind);
  }
  EXPECT_EQ(snapshots, expected);
  for (const char* kind : {"xv", "state", "other"}) {
    EXPECT_TRUE(read_file(sim.data("1", std::string("snap000008_") + kind + ".txt")) ==
                read_file(sim.data("1", std::string("f_") + kind + ".txt")))
        << kind;
  }
  // Step 0 holds the initial particles, in the columns of the result files.
  const auto first = lines_of(read_file(sim.data("1", "snap000000_xv.txt")));
  ASSERT_EQ(first.size(), 801u);
  EXPECT_EQ(first[0], " 800 2 0.0");
  EXPECT_EQ(first[800], " " + lines_of(read_file(sim.data("1", "ini_xv.txt")))[800]);
}

// The log's row of a batch's end is written after the batch's result files: when they cannot be
// saved (here a directory in the place of f_state.txt), the log keeps only the rows of the
// steps before, and never runs ahead of the saved state (it held the row of step 4 before).
TEST(ConservationLog, TheRowOfABatchEndFollowsItsResultFiles) {
  testing::RunDirectory run;
  std::filesystem::create_directory(run.data("1", "f_state.txt"));
  std::string typed = "4\n0\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  const std::string message = testing::fatal_message([&] { sph<one_d_tube>(in); });
  std::fclose(in);
  EXPECT_EQ(message.rfind(" >>> ERROR <<< : cannot replace file ../data1/f_state.txt: Is a directory", 0), 0u) << message;
  const auto rows = csv_rows(read_file(run.data("1", "conservation.csv")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "0");
}

// Switched off, the records leave only the described files.
TEST(RunRecords, SwitchedOffTheyWriteNothing) {
  constexpr Config C = variant([](Config& c) {
    c = one_d_tube;
    c.conservation_log = false;
  });
  FreshSimulation<C> sim(4);
  EXPECT_EQ(names_in(sim.root() + "/data1"), (std::set<std::string>{"ini_xv.txt", "ini_state.txt", "ini_other.txt"}));
}

}  // namespace
}  // namespace tessola
