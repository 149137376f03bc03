// Case files: the reader and its words, the tube that a case sets up, the command line, and a run
// of a case through the program's dialogue to the end time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "solver/driver/case_file.hpp"
#include "solver/driver/case_tube.hpp"
#include "solver/driver/command_line.hpp"
#include "solver/driver/sph.hpp"
#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;

// Twelve lines of a case, each value followed by a comment.
std::string case_text(const std::string& values) {
  std::string text;
  std::string value;
  for (char c : values + " ") {
    if (c != ' ') {
      value += c;
    } else if (!value.empty()) {
      text += value + "   a comment\n";
      value.clear();
    }
  }
  return text;
}

const std::string sod = case_text("1.0 0.5 100 1.4 0.25 1.0 0.0 1.0 0.125 0.0 0.1 1.0");

TEST(CaseFile, ValuesAreTheFirstOfEachLineReadInSinglePrecision) {
  test_support::ScratchDir dir;
  const std::string path = dir.file("sod.ini");
  test_support::write_text(path, "\n  1.0, domain\r\n0.5\tdiaphragm\n\n 100 points\n1.4\n.25\n1\n0\n1D0\n0.125\n-0\n"
                                 "1E-1 right pressure\n2\nlines after the twelfth value are not read\n");
  const CaseValues v = read_case_file(path);
  EXPECT_EQ(v.domain_length, 1.0);
  EXPECT_EQ(v.diaphragm, 0.5);
  EXPECT_EQ(v.cells, 100);
  EXPECT_EQ(v.gamma, double(1.4f));
  EXPECT_EQ(v.output_time, 0.25);
  EXPECT_EQ(v.p_left, 1.0);
  EXPECT_EQ(v.rho_right, 0.125);
  EXPECT_EQ(v.p_right, double(0.1f));  // 0.1 rounded once to single precision, as the exact solver reads it
  EXPECT_TRUE(std::signbit(v.u_right));
  EXPECT_EQ(v.pressure_scale, 2.0);
}

// Every fault names the file as given, the line and the value, in the words of the exact solver.
TEST(CaseFile, FaultsAreRefusedWithTheFileTheLineAndTheValue) {
  test_support::ScratchDir dir;
  const std::string f = dir.file("case.ini");
  auto with_line = [](int line, const std::string& value) {
    std::string text;
    const char* values[12] = {"1.0", "0.5", "100", "1.4", "0.25", "1.0", "0.0", "1.0", "0.125", "0.0", "0.1", "1.0"};
    for (int k = 1; k <= 12; ++k) text += (k == line ? value : std::string(values[k - 1])) + "\n";
    return text;
  };
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "File " + f + " is empty: domain_length (length of the domain, value 1 of 12) is missing"},
      {"1\n0.5\n", "File " + f + " ends after line 2: cells (number of points, value 3 of 12) is missing"},
      {with_line(6, "0"), "File " + f + ", line 6: rho_left (left density, value 6 of 12) must be positive, found \"0\""},
      {with_line(8, "-1"), "File " + f + ", line 8: p_left (left pressure, value 8 of 12) must be positive, found \"-1\""},
      {with_line(11, "0.0"),
       "File " + f + ", line 11: p_right (right pressure, value 11 of 12) must be positive, found \"0.0\""},
      {with_line(4, "1"), "File " + f + ", line 4: gamma (ratio of specific heats, value 4 of 12) must be greater than 1, "
                          "found \"1\""},
      {with_line(5, "-0"), "File " + f + ", line 5: output_time (output time, value 5 of 12) must not be negative, found "
                           "\"-0\""},
      {with_line(12, "0"), "File " + f + ", line 12: pressure_scale (divisor of the printed pressures and energies, value "
                           "12 of 12) must not be zero, found \"0\""},
      {with_line(3, "1.5"), "File " + f + ", line 3: cells (number of points, value 3 of 12) must be an integer, found "
                            "\"1.5\""},
      {with_line(3, "1000001"), "File " + f + ", line 3: cells (number of points, value 3 of 12) must be at most 1000000, "
                                "found \"1000001\""},
      {with_line(3, "3000000000"), "File " + f + ", line 3: cells (number of points, value 3 of 12) is outside the "
                                   "32-bit integer range, found \"3000000000\""},
      {with_line(7, "NaN"), "File " + f + ", line 7: u_left (left velocity, value 7 of 12) must be a number, found "
                            "\"NaN\""},
      {with_line(9, "1e39"), "File " + f + ", line 9: rho_right (right density, value 9 of 12) is outside the "
                             "single-precision range, found \"1e39\""},
      {with_line(1, std::string(1025, '1')), "File " + f + ", line 1: domain_length (length of the domain, value 1 of "
                                             "12) is longer than 1024 characters, found \"" + std::string(40, '1') + "...\""},
      {std::string(65537, ' ') + "\n", "File " + f + ", line 1: the line is longer than 65536 characters"},
  };
  for (const auto& c : cases) {
    test_support::write_text(f, c.text);
    EXPECT_EQ(fatal_message([&] { read_case_file(f); }), " >>> ERROR <<< : " + c.message) << c.message;
  }
  EXPECT_EQ(fatal_message([&] { read_case_file(dir.file("missing.ini")); }),
            " >>> ERROR <<< : Cannot open file " + dir.file("missing.ini") + ": No such file or directory");
  EXPECT_EQ(fatal_message([&] { read_case_file(dir.path()); }),
            " >>> ERROR <<< : Cannot read file " + dir.path() + ": Is a directory");
  EXPECT_EQ(fatal_message([&] { read_case_file("/dev/null"); }),
            " >>> ERROR <<< : Cannot read file /dev/null: it is not a regular file (a character device)");
  // The longest line and value are read (the CR of a CR LF line end does not count).
  test_support::write_text(f, "1" + std::string(65535, ' ') + "\r\n" + with_line(0, "").substr(4));
  EXPECT_EQ(read_case_file(f).domain_length, 1.0);
}

constexpr Config one_d = testing::variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
});
constexpr Config one_d_spacing = testing::variant([](Config& c) {
  c = one_d;
  c.case_particles = CaseParticles::equal_spacing;
});

CaseValues sod_values() {
  CaseValues v;
  v.domain_length = 1;
  v.diaphragm = 0.5;
  v.cells = 100;
  v.gamma = double(1.4f);
  v.output_time = 0.25;
  v.rho_left = 1, v.p_left = 1;
  v.rho_right = 0.125, v.p_right = double(0.1f);
  v.pressure_scale = 1;
  return v;
}

// The one-dimensional tube of Sod's problem: equal masses, the spacing following the density, the
// jump smoothed over one smoothing length, the ends beyond the reach of every signal.
TEST(CaseTube, OneDimensionEqualMassesReachBeyondTheSignals) {
  const CaseTube t = case_tube<one_d>("sod.ini", sod_values());
  EXPECT_EQ(t.left_mass, t.right_mass);
  EXPECT_DOUBLE_EQ(t.right_spacing, 1.0 / 320);  // the lighter gas at domain / (160 k), k = 2
  EXPECT_DOUBLE_EQ(t.left_spacing, 1.0 / 2560);
  EXPECT_DOUBLE_EQ(t.smoothing_length, 1.5 / 320);
  // The fastest signal: |u*| + c of the hot gas behind the shock, 0.9275 + 1.2645.
  EXPECT_NEAR(t.fastest_signal, 2.192, 1e-3);
  EXPECT_LE(t.ends.x_begin, 0.0 - t.fastest_signal * 0.25 - 10 * t.smoothing_length + t.left_spacing);
  EXPECT_GE(t.ends.x_end, 1.0 + t.fastest_signal * 0.25 + 10 * t.smoothing_length - t.right_spacing);
  EXPECT_FALSE(t.ends.walls);

  auto s = std::make_unique<ParticleState<1>>(t.maxn);
  int n = 0;
  generate_case_tube<one_d>(t, *s, n);
  ASSERT_EQ(n, t.real_particles);
  ASSERT_EQ(n, t.left_count + t.right_count);
  EXPECT_LT(s->x(1, t.left_count), 0.5);
  EXPECT_GT(s->x(1, t.left_count + 1), 0.5);
  double mass = 0;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) {
      ASSERT_GT(s->x(1, i), s->x(1, i - 1)) << i;  // numbered from the left end
    }
    EXPECT_EQ(s->mass(i), t.left_mass);
    EXPECT_EQ(s->hsml(i), t.smoothing_length);
    mass += s->mass(i);
    // The state of the case far from the jump; the pressure from the energy as the gas law gives it.
    if (std::abs(s->x(1, i) - 0.5) > 40 * t.jump_width) {
      const bool left = s->x(1, i) < 0.5;
      EXPECT_EQ(s->rho(i), left ? 1.0 : 0.125);
      EXPECT_NEAR(s->u(i) * (0.4 * s->rho(i)), left ? 1.0 : 0.1, 1e-6);
      if (i > 1 && std::abs(s->x(1, i - 1) - 0.5) > 40 * t.jump_width) {
        EXPECT_NEAR(s->x(1, i) - s->x(1, i - 1), left ? t.left_spacing : t.right_spacing, 1e-12);
      }
    }
  }
  // The smoothed jump keeps the mass of the sharp one (the step is antisymmetric about the
  // diaphragm): the tube holds what the two gases put between its ends, within a particle.
  EXPECT_NEAR(mass, 1.0 * (0.5 - t.ends.x_begin) + 0.125 * (t.ends.x_end - 0.5), t.left_mass);
  // Equal spacing instead: one spacing, the masses follow the density.
  const CaseTube e = case_tube<one_d_spacing>("sod.ini", sod_values());
  EXPECT_EQ(e.left_spacing, e.right_spacing);
  EXPECT_DOUBLE_EQ(e.left_mass / e.right_mass, 8.0);
}

// The two-dimensional strip: one lattice, the delivered tube's height for its domain, walls at
// the ends of the tube; the walls reach the boundary routine.
TEST(CaseTube, TwoDimensionsAStripBetweenWalls) {
  const CaseTube t = case_tube<delivered>("sod.ini", sod_values());
  EXPECT_TRUE(t.ends.walls);
  EXPECT_EQ(t.rows, 10);
  EXPECT_EQ(t.left_spacing, 1.0 / 320);
  EXPECT_DOUBLE_EQ(t.box.y_top - t.box.y_bottom, 10.0 / 320);
  EXPECT_EQ(t.box.x_left, t.ends.x_begin);
  EXPECT_DOUBLE_EQ(t.left_mass / t.right_mass, 8.0);
  EXPECT_EQ(t.real_particles, (t.left_count + t.right_count) * 10);
  auto s = std::make_unique<ParticleState<2>>(t.maxn);
  int n = 0;
  generate_case_tube<delivered>(t, *s, n);
  for (int i = 1; i <= n; ++i) {
    ASSERT_GT(s->x(1, i), t.box.x_left);
    ASSERT_LT(s->x(1, i), t.box.x_right);
    ASSERT_GT(s->x(2, i), t.box.y_bottom);
    ASSERT_LT(s->x(2, i), t.box.y_top);
  }
  // Ghosts in the case's walls: the first column's particles are mirrored in the left wall.
  const StepTube tube = step_tube(t);
  const int ghosts = build_ghosts<delivered>(tube.box, n, *s);
  EXPECT_GT(ghosts, 2 * 3 * (t.left_count + t.right_count));
  EXPECT_EQ(s->x(1, n + 1), 2 * t.box.x_left - s->x(1, 1));
}

TEST(CaseTube, CasesThatCannotBeSetUpAreRefused) {
  CaseValues no_domain = sod_values();
  no_domain.domain_length = 0;
  EXPECT_EQ(fatal_message([&] { case_tube<one_d>("c.ini", no_domain); }),
            " >>> ERROR <<< : case c.ini: domain_length 0 leaves no domain for the particles: a tube needs a positive "
            "length");
  CaseValues vacuum = sod_values();
  vacuum.rho_right = 1, vacuum.p_right = 1, vacuum.u_left = -7, vacuum.u_right = 7;
  EXPECT_EQ(fatal_message([&] { case_tube<one_d>("c.ini", vacuum); }),
            " >>> ERROR <<< : case c.ini: the states generate vacuum: u_right - u_left = 14 is at least 2 (c_left + "
            "c_right) / (gamma - 1) = 11.83, so the exact solution has no star state and the tube would tear apart");
  CaseValues long_run = sod_values();
  long_run.output_time = 1e5;
  EXPECT_EQ(fatal_message([&] { case_tube<one_d>("c.ini", long_run); }),
            " >>> ERROR <<< : case c.ini: the tube would need 631,172,612 particles (at most 100,000,000): it reaches "
            "2.192e+05 beyond the domain on each side, the distance the fastest signal (2.192) travels by the output "
            "time, at the spacing 0.003125");
}

// A wave that reaches an end before the end time is told, with its name, the end and the time;
// the delivered tube's shock reaches its right wall at t = 0.2694.
TEST(CaseTube, WavesThatReachAnEndBeforeTheEndTimeAreTold) {
  const RiemannWaves w = riemann_waves({1, 0, 1}, {0.25, 0, double(0.1795f)}, double(1.4f));
  const TubeEnds walls{-0.4, 0.4, true};
  EXPECT_EQ(wave_reach_warning(w, 0, walls, 0.2), "");
  EXPECT_EQ(wave_reach_warning(w, 0, walls, 0.3),
            " >>> Warning <<< : the right shock reaches the right wall at x = 0.4 at t = 0.2694, before the end time "
            "0.3: from then on the exact solution of the infinite tube no longer holds there");
  EXPECT_EQ(wave_reach_warning(w, 0, TubeEnds{-0.8, 0.8, false}, 0.7),
            " >>> Warning <<< : the head of the left rarefaction reaches the left free end at x = -0.8 at t = 0.6761, "
            "before the end time 0.7: from then on the exact solution of the infinite tube no longer holds there\n"
            " >>> Warning <<< : the right shock reaches the right free end at x = 0.8 at t = 0.5388, before the end "
            "time 0.7: from then on the exact solution of the infinite tube no longer holds there");
  EXPECT_EQ(wave_reach_warning(w, 0, walls, 0), "");  // no end time
}

TEST(CommandLine, OptionsAndTheirFaults) {
  auto parse = [](std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"tessola"};
    argv.insert(argv.end(), args);
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
  };
  EXPECT_EQ(parse({}).action, RunOptions::Action::run);
  EXPECT_FALSE(parse({}).has_case);
  EXPECT_EQ(parse({"--case", "a.ini"}).case_file, "a.ini");
  EXPECT_EQ(parse({"--case=b.ini"}).case_file, "b.ini");
  EXPECT_EQ(parse({"--help"}).action, RunOptions::Action::help);
  EXPECT_EQ(parse({"--case", "a.ini", "--version"}).action, RunOptions::Action::version);
  const std::string usage = "\nUsage: tessola [--case FILE] | --help | --version (tessola --help tells more)";
  const struct {
    std::initializer_list<const char*> args;
    std::string message;
  } faults[] = {
      {{"--bogus"}, "tessola: unknown option --bogus"},
      {{"--case"}, "tessola: --case needs a FILE, the case file to run"},
      {{"--case="}, "tessola: --case needs a FILE, the case file to run"},
      {{"a.ini"}, "tessola: unexpected argument \"a.ini\" (a case file is given as --case FILE)"},
      {{"--case", "a", "--case", "b"}, "tessola: --case is given twice"},
      {{"--help", "-x"}, "tessola: unknown option -x"},
  };
  for (const auto& f : faults) {
    FatalThrows throws;
    ConsoleCapture quiet;
    try {
      parse(f.args);
      ADD_FAILURE() << f.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.what(), f.message + usage);
      EXPECT_EQ(e.status, 2);
    }
  }
  EXPECT_NE(help_text("../data2/").find("Exit status: 0 done"), std::string::npos);
  EXPECT_EQ(version_text(""), std::string("tessola (shock-tube toolkit) ") + tessola_version + "\nconfiguration: delivered\n");
}

// Runs the program on a case with the console input given; returns the console.
template <Config C>
std::string run_case(const std::string& case_path, const std::string& typed) {
  std::string storage = typed;
  std::FILE* in = fmemopen(storage.data(), storage.size(), "r");
  ConsoleCapture console;
  RunOptions options;
  options.has_case = true;
  options.case_file = case_path;
  sph<C>(in, options);
  std::fclose(in);
  return console.text();
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const auto& l : lines_of(text)) n += l == line;
  return n;
}

// A case through the dialogue: a first batch of a few steps ends with the question; a large
// count then runs to the output time, where the run ends without asking again; the result files
// hold the state at exactly the output time.
TEST(CaseRun, ABatchRunsToTheOutputTimeAndTheRunEnds) {
  RunDirectory dir;
  test_support::write_text("short.ini", case_text("1.0 0.5 100 1.4 0.02 1.0 0.0 1.0 0.125 0.0 0.1 1.0"));
  const std::string out = run_case<one_d>("short.ini", "5\n1\n100000\n");
  const std::string question = "Are you going to run more time steps ? (0=No, 1=yes)";
  EXPECT_EQ(count_lines(out, question), 1);
  EXPECT_NE(out.find(" Case short.ini: gamma 1.4, left (rho, u, p) = (1, 0, 1), right (0.125, 0, 0.1), diaphragm "
                     "0.5, domain 0 <= x <= 1, output time 0.02\n"),
            std::string::npos);
  EXPECT_NE(out.find(" Time step: the Courant step, C = 0.3 (the first about "), std::string::npos);
  EXPECT_NE(out.find(" The end time 0.02 is reached after "), std::string::npos);
  const auto xv = lines_of(read_file(dir.data("1", "f_xv.txt")));
  EXPECT_EQ(xv[0].substr(xv[0].rfind(' ') + 1), "0.019999999552965164");  // 0.02 in single precision
  EXPECT_EQ(lines_of(read_file(dir.data("1", "ini_xv.txt"))).size(), xv.size());
}

// A bad case file stops the program before it writes any file.
TEST(CaseRun, ABadCaseFileWritesNothing) {
  RunDirectory dir;
  test_support::write_text("bad.ini", case_text("1.0 0.5 100 1.4 0.02 1.0 0.0 1.0 0.125 0.0 0 1.0"));
  EXPECT_EQ(fatal_message([&] { run_case<one_d>("bad.ini", "100\n"); }),
            " >>> ERROR <<< : File bad.ini, line 11: p_right (right pressure, value 11 of 12) must be positive, found "
            "\"0\"");
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.data("1", ""))));
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.data("2", ""))));
}

// The Courant step: C h / (c + |v| + the viscous signal speed), the largest over the particles,
// with c the adiabatic sound speed and h the kernel's (particle 1's with the grid searches).
TEST(CourantStep, TheSignalSpeedOfTheSlowestCrossing) {
  ParticleState<1> s(4);
  for (int i = 1; i <= 3; ++i) {
    s.itype(i) = 1;
    s.rho(i) = 1;
    s.u(i) = 2.5;  // p = 1, c = sqrt(1.4)
    s.hsml(i) = 0.01;
    s.x(1, i) = 0.01 * i;
  }
  s.hsml(2) = 0.0001;  // an own smoothing length far below the kernel's does not count
  s.vx(1, 3) = -2;
  const double c = std::sqrt(double(1.4f) * (double(1.4f) - 1.0) * 2.5);
  EXPECT_DOUBLE_EQ(courant_time_step<one_d>(s, 3, double(1.4f), 0.3, nullptr), 0.3 * 0.01 / (c + 2));
  // Particles 2 and 3 approach: mu = h v_ij x_ij / (r^2 + 0.01 h^2), h the mean of their own.
  PairList<1> pairs(4, 4);
  pairs.niac = 2;
  pairs.pair_i(1) = 1, pairs.pair_j(1) = 2;
  pairs.pair_i(2) = 2, pairs.pair_j(2) = 3;
  Arr<double> viscous("viscous", 4);
  const Arr<double> sound("sound", 4);  // not read by the mu_term viscosity
  viscous_signal_speeds<one_d>(3, s, sound, pairs, viscous);
  const double h = (0.0001 + 0.01) * 0.5;
  const double mu = h * (2 * 0.01) / (0.01 * 0.01 + (h * h * double(0.1f)) * double(0.1f));
  EXPECT_EQ(viscous(1), 0.0);  // particles 1 and 2 neither approach nor separate
  EXPECT_NEAR(viscous(2), mu, 1e-12 * mu);
  EXPECT_EQ(viscous(3), viscous(2));
  EXPECT_NEAR(courant_time_step<one_d>(s, 3, double(1.4f), 0.3, &viscous), 0.3 * 0.01 / (c + 2 + mu), 1e-15);
}

// The end time with the fixed step: the step that would pass it is shortened to land on it, the
// run stops there, and a later batch runs no step.
TEST(EndTime, TheLastStepLandsOnTheEndTime) {
  RunDirectory dir;
  constexpr Config c = testing::variant([](Config& c) {
    c = one_d;
    c.end_time = 0.0201;
  });
  testing::Simulation<c> sim;
  sim.integ->clock.has_end = true;
  sim.integ->clock.end_time = c.end_time;
  sim.run(1000);
  EXPECT_EQ(sim.step, 9);  // 8 steps of 0.0025 reach 0.02, the 9th lands on 0.0201
  EXPECT_EQ(sim.time, 0.0201);
  EXPECT_TRUE(sim.integ->clock.ended);
  EXPECT_NEAR(sim.integ->clock.last_dt, 0.0001, 1e-9);
  sim.run(10);
  EXPECT_EQ(sim.step, 9);
  EXPECT_TRUE(sim.finite());
}

}  // namespace
}  // namespace tessola
