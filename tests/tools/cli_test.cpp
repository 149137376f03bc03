// The command line: the report, the three output files, the checks and their exit statuses,
// the options of the problem, the x-window, the tube and the configuration label, --help and
// --version, and bad command lines (status 2) and bad input (status 1) of every kind.
#include <cmath>
#include <filesystem>
#include <sstream>

#include "tools_fixture.hpp"

namespace sph_compare {
namespace {

using testing::on_exact_solution;
using testing::run_cli;
using testing::ScratchDir;
using testing::summary_text_value;
using testing::summary_value;
using testing::triple_text;
using testing::Tube;
using testing::write_triple;

// A result triple of the delivered tube at t = 0.2 in `dir`; optionally the whole density
// profile moved to the right.
void write_delivered(const ScratchDir& dir, double moved = 0.0, double density_offset = 0.0) {
  Tube t;
  t.diaphragm = moved;
  t.time = 0.20000000949949026;  // 400 steps of the single-precision 0.0005
  auto particles = on_exact_solution(t);
  for (auto& q : particles) q.rho += density_offset;
  write_triple(dir, triple_text(particles, "0.20000000949949026"));
}

std::vector<std::vector<double>> numeric_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST(CommandLine, ReportShowsStatesNormsAndWaves) {
  ScratchDir dir;
  write_delivered(dir);
  const auto r = run_cli({dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* part : {"3200 real, time 0.2\n", "Waves at t = 0.2 (", "gamma 1.4, diaphragm at x = 0", "rho 0.25, u 0, p 0.1795",
                           "p* 0.429346, u* 0.673103", "density ", "x-velocity ", "pressure ", "energy ",
                           "left rarefaction head", "left rarefaction tail", "contact", "right shock",
                           "0.296949"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

TEST(CommandLine, DataProfileAndSummaryFiles) {
  ScratchDir dir;
  write_delivered(dir, 0.0, 0.01);
  const auto r = run_cli({"--data", dir.file("d.txt"), "--profile=" + dir.file("p.txt"), "--profile-points", "101",
                          "--summary", dir.file("s.txt"), dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;

  // Data: one row per particle, SPH columns from the files, exact columns beside them.
  const auto data = numeric_rows(dir.read("d.txt"));
  ASSERT_EQ(data.size(), 3200u);
  for (const auto& row : data) {
    ASSERT_EQ(row.size(), 9u);
    EXPECT_NEAR(row[1] - row[5], 0.01, 1e-7);  // density offset
    EXPECT_NEAR(row[3], row[7], 1e-7);          // pressure
  }
  EXPECT_EQ(data.front()[0], -0.39875);
  EXPECT_NE(dir.read("d.txt").find("# time 0.20000000949949026\n"), std::string::npos);
  EXPECT_NE(dir.read("d.txt").find("# particles 3200\n# dim 2\n"), std::string::npos);

  // Profile: the particles' x range, increasing, both sides of the shock at its position.
  const auto profile = numeric_rows(dir.read("p.txt"));
  ASSERT_GE(profile.size(), 101u);
  EXPECT_EQ(profile.front()[0], -0.39875);
  EXPECT_EQ(profile.back()[0], 0.39875);
  bool post = false, pre = false;
  for (std::size_t k = 0; k < profile.size(); ++k) {
    ASSERT_EQ(profile[k].size(), 5u);
    if (k > 0) {
      EXPECT_LE(profile[k - 1][0], profile[k][0]);
    }
    if (std::fabs(profile[k][0] - 0.2969486) < 2e-6) {
      post = post || std::fabs(profile[k][1] - 0.4573279) < 2e-6;
      pre = pre || std::fabs(profile[k][1] - 0.25) < 1e-7;
    }
  }
  EXPECT_TRUE(post && pre) << "the shock is not a vertical step of the line";

  // Summary: the numbers of the report.
  const std::string s = dir.read("s.txt");
  EXPECT_NEAR(summary_value(s, "rho.L1"), 0.01, 1e-8);
  EXPECT_NEAR(summary_value(s, "rho.L1_rel"), 0.01, 1e-7);
  EXPECT_NEAR(summary_value(s, "p.L1"), 0.0, 1e-8);
  EXPECT_NEAR(summary_value(s, "exact.right_shock"), 0.2969486, 2e-6);
  EXPECT_TRUE(std::isfinite(summary_value(s, "sph.right_shock")));
  EXPECT_EQ(summary_value(s, "real_particles"), 3200);
  EXPECT_EQ(summary_value(s, "converged"), 1);
}

TEST(CommandLine, ChecksPassAndFailWithTheirStatus) {
  ScratchDir exact_dir, moved_dir;
  write_delivered(exact_dir);
  write_delivered(moved_dir, 0.006, 0.0);
  struct Case {
    const ScratchDir* dir;
    std::vector<std::string> checks;
    int status;
  };
  const Case cases[] = {
      {&exact_dir, {"--check-density-l1", "1e-6"}, 0},
      {&exact_dir, {"--check-shock", "0.002"}, 0},
      {&moved_dir, {"--check-shock", "0.002"}, 3},
      {&moved_dir, {"--check-shock", "0.008"}, 0},
      {&moved_dir, {"--check-density-l1", "1e-3"}, 3},  // the moved profile is off near every wave
      {&moved_dir, {"--check-density-l1", "1", "--check-shock", "0.002"}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.checks;
    args.push_back(c.dir->path());
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, c.status) << args[0] << " " << args[1] << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("check: "), std::string::npos);
    if (c.status == 3) {
      EXPECT_NE(r.err.find("a check failed"), std::string::npos);
    }
  }
}

TEST(CommandLine, ANotANumberFailsTheDensityCheck) {
  ScratchDir dir;
  auto particles = on_exact_solution(Tube{});
  particles[0].rho = std::nan("");
  const auto text = triple_text(particles, "0.2");
  ASSERT_NE(text.state.find("           NaN"), std::string::npos);
  write_triple(dir, text);
  const auto r = run_cli({"--check-density-l1", "10", dir.path()});
  EXPECT_EQ(r.status, 3) << r.out;
}

TEST(CommandLine, ProblemOptionsChangeTheExactSolution) {
  // The mirrored tube with its diaphragm at 0.05, named file by file, judged with the matching
  // options: zero error; with the delivered defaults: large error.
  ScratchDir dir;
  Tube t;
  t.left = {0.25f, 0.0f, 0.1795f};
  t.right = {1.0f, 0.0f, 1.0f};
  t.diaphragm = 0.05;
  t.time = 0.15;
  write_triple(dir, triple_text(on_exact_solution(t), "0.2"), "ini_");
  const std::vector<std::string> files = {dir.file("ini_xv.txt"), dir.file("ini_state.txt"), dir.file("ini_other.txt")};

  std::vector<std::string> matching = {"--left", "0.25,0,0.1795", "--right=1,0,1", "--diaphragm", "0.05",
                                       "--time",  "0.15",          "--gamma",       "1.4",         "--summary",
                                       dir.file("s.txt")};
  matching.insert(matching.end(), files.begin(), files.end());
  const auto r = run_cli(matching);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("left shock"), std::string::npos);
  EXPECT_NE(r.out.find("right rarefaction head"), std::string::npos);
  const std::string s = dir.read("s.txt");
  EXPECT_LE(summary_value(s, "rho.Linf_rel"), 1e-8);
  EXPECT_EQ(summary_value(s, "time"), 0.15);
  EXPECT_NEAR(summary_value(s, "exact.left_shock"), 0.05 - 0.2969486 * 0.75, 2e-6);

  std::vector<std::string> defaults = {"--summary", dir.file("s.txt")};
  defaults.insert(defaults.end(), files.begin(), files.end());
  ASSERT_EQ(run_cli(defaults).status, 0);
  EXPECT_GT(summary_value(dir.read("s.txt"), "rho.L1"), 0.1);
}

// A bad command line stops with status 2, bad input (files, states, nothing to compare) with 1;
// both name the cause.
TEST(CommandLine, BadCommandLinesAndBadInputStopWithAMessage) {
  ScratchDir dir;
  write_delivered(dir);
  ScratchDir empty;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--frobnicate", dir.path()}, 2, "not expected: --frobnicate"},
      {{"--gamma", "abc", dir.path()}, 2, "--gamma needs a number, not \"abc\""},
      {{"--left", "1,0", dir.path()}, 2, "--left needs three numbers RHO,U,P"},
      {{"--right", "1,x,1", dir.path()}, 2, "--right needs three numbers"},
      {{"--time", "-1", dir.path()}, 2, "--time needs a time >= 0"},
      {{"--profile-points", "1", dir.path()}, 2, "--profile-points needs a whole number"},
      {{dir.path(), "--data"}, 2, "--data: 1 required FILE missing"},
      {{dir.path(), "--x-window", "0.3,0.1"}, 2, "--x-window needs two numbers XMIN,XMAX with XMIN < XMAX, not \"0.3,0.1\""},
      {{dir.path(), "--x-window", "0.3"}, 2, "--x-window needs two numbers XMIN,XMAX"},
      {{dir.path(), "--tube", "0.4,-0.4"}, 2, "--tube needs two numbers XMIN,XMAX with XMIN < XMAX"},
      {{dir.path(), "--configuration", "a\nb"}, 2, "--configuration needs one line of text"},
      {{dir.path(), dir.path()}, 2, "give one directory or the three files of a triple, not 2 names"},
      {{"a", "b", "c", "d"}, 2, "give one directory or the three files of a triple, not 4 names"},
      {{dir.path(), "--x-window", "0.5,0.6"}, 1, "none of the 3200 real particles lies in the window x from 0.5 to 0.6"},
      {{dir.path(), "--tube", "0.1,0.4"}, 1, "the diaphragm x = 0 lies outside the tube from 0.1 to 0.4"},
      {{dir.path(), "--tube", "-0.4,0.4", "--time", "2"}, 1, "the waves sent back from the ends have crossed the whole tube"},
      {{"--left", "1,-10,1", "--right", "1,10,1", dir.path()}, 1, "generate vacuum"},
      {{"--gamma", "1", dir.path()}, 1, "gamma must be larger than 1"},
      {{empty.path()}, 1, empty.file("f_xv.txt") + ": cannot open the file"},
      {{"--data", dir.file("no/such/dir/d.txt"), dir.path()}, 1, dir.file("no/such/dir/d.txt") + ": cannot write"},
  };
  for (const Case& c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err.rfind("sph_compare: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The window: the delivered tube on the exact solution except beyond x = 0.35, where the
// density is 0.5 too high. Every spelling of the window (a negative number without its leading
// zero, as the particle files write it, is the one that a command-line parser may take for an
// option) compares the same 2,600 particles; the shock inside the window is checked, one outside
// it cannot be.
TEST(CommandLine, WindowRestrictsTheComparisonAndTheReportSaysSo) {
  ScratchDir dir;
  Tube t;
  t.time = 0.20000000949949026;
  auto particles = on_exact_solution(t);
  for (auto& q : particles) {
    if (q.x > 0.35) q.rho += 0.5;
  }
  write_triple(dir, triple_text(particles, "0.20000000949949026"));

  const auto whole = run_cli({"--summary", dir.file("s.txt"), dir.path()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_GT(summary_value(dir.read("s.txt"), "rho.L1"), 0.01);
  EXPECT_EQ(whole.out.find("window"), std::string::npos);

  for (const std::vector<std::string>& spelling : {std::vector<std::string>{"--x-window", "-.3,.35"},
                                                   {"--x-window", "-0.3,0.35"},
                                                   {"--x-window=-0.3,0.35"},
                                                   {"--x-window", "1,2", "--x-window", "-.30000000E+00,0.35"}}) {
    SCOPED_TRACE(spelling[0] + " " + (spelling.size() > 1 ? spelling[1] : ""));
    std::vector<std::string> args = spelling;
    for (const std::string a : {"--check-density-l1", "1e-6", "--check-shock", "0.002", "--summary"}) args.push_back(a);
    args.insert(args.end(), {dir.file("s.txt"), "--data", dir.file("d.txt"), dir.path()});
    const auto r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  window      x from -0.3 to 0.35: 2600 of the 3200 real particles compared\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error norms over the real particles in the window"), std::string::npos);
    const std::string s = dir.read("s.txt");
    EXPECT_LE(summary_value(s, "rho.Linf"), 1e-7);
    EXPECT_EQ(summary_value(s, "real_particles"), 3200);
    EXPECT_EQ(summary_value(s, "compared_particles"), 2600);
    EXPECT_EQ(summary_value(s, "window_from"), -0.3);
    EXPECT_EQ(summary_value(s, "window_to"), 0.35);
    EXPECT_NEAR(summary_value(s, "sph.right_shock"), 0.2969486, 0.00125);
    const std::string d = dir.read("d.txt");
    EXPECT_NE(d.find("# window -0.29999999999999999 0.34999999999999998\n# particles 2600\n"), std::string::npos) << d;
  }

  // The shock at 0.297 lies outside a window that ends at 0.25: its check fails, naming why.
  const auto r = run_cli({"--x-window", "-0.3,0.25", "--check-shock", "0.002", dir.path()});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("right shock                 1.484743    0.296949           -            -                   -  "
                       "outside the window"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("check: the right shock at x = 0.296949 lies outside the window"), std::string::npos) << r.out;
}

TEST(CommandLine, ConfigurationNamesTheRunInReportDataAndSummary) {
  ScratchDir dir;
  write_delivered(dir);
  struct Case {
    std::vector<std::string> option;
    std::string text;
  };
  const Case cases[] = {{{"--configuration", "kernel_type=1 h_update=0"}, "kernel_type=1 h_update=0"},
                        {{"--configuration=tube_setup=one_d dim=1"}, "tube_setup=one_d dim=1"},
                        {{"--configuration", "delivered"}, "delivered"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> args = c.option;
    args.insert(args.end(), {"--data", dir.file("d.txt"), "--summary", dir.file("s.txt"), dir.path()});
    const auto r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("SPH particles against the exact solution of the shock tube\n  config      " + c.text + "\n", 0),
              0u)
        << r.out;
    EXPECT_NE(dir.read("d.txt").find("\n# configuration " + c.text + "\n"), std::string::npos);
    const std::string s = dir.read("s.txt");
    EXPECT_EQ(summary_text_value(s, "configuration"), c.text);
    EXPECT_NEAR(summary_value(s, "rho.L1"), 0.0, 1e-8);  // the numbers are still read as before
  }

  // Without the option a state carries no label: sph_compare does not know the build that wrote
  // it, and a one-dimensional state is no delivered run.
  const auto r = run_cli({"--data", dir.file("d.txt"), "--summary", dir.file("s.txt"), dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& text : {r.out, dir.read("d.txt"), dir.read("s.txt")}) {
    EXPECT_EQ(text.find("config"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("delivered"), std::string::npos);
  }
}

TEST(CommandLine, HelpAndVersionDescribeTheProgramAndStop) {
  // Run from a directory that holds a state: --help and --version neither read nor write it.
  ScratchDir dir;
  write_delivered(dir);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto help = run_cli({"--help", "--data", "d.txt"});
  const auto version = run_cli({"--version", "--summary", "s.txt"});
  std::filesystem::current_path(before);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: sph_compare [OPTIONS] [DIR | XV_FILE STATE_FILE OTHER_FILE]\n", 0), 0u) << help.out;
  for (const char* option : {"--left", "--right", "--gamma", "--diaphragm", "--time", "--data", "--profile",
                             "--profile-points", "--summary", "--check-density-l1", "--check-shock", "--x-window",
                             "--tube", "--configuration", "--version", "Reads", "Writes", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("sph_compare (shock-tube toolkit) ", 0), 0u) << version.out;
  EXPECT_EQ(help.err + version.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("d.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("s.txt")));
}

}  // namespace
}  // namespace sph_compare
