// Initial configuration, particle files and the loading of an earlier run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "solver/driver/input.hpp"
#include "solver/driver/output.hpp"
#include "solver/support/file_write.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;
using testing::write_text;

constexpr Config one_d = [] {
  Config c;
  c.dim = 1;
  c.tube_setup = TubeSetup::one_d;
  c.ghost_particles = false;
  return c;
}();
constexpr Config loading = [] {
  Config c;
  c.load_initial_state = true;
  return c;
}();
constexpr Config small = [] {
  Config c;
  c.maxn = 100;
  c.monitored_particle = 1;
  return c;
}();

TEST(ShockTube2d, PositionsStatesAndMasses) {
  auto s = make_state<delivered>();
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  ASSERT_EQ(ntotal, 3200);
  const struct {
    int k;
    double x, y;
  } corners[] = {{1, -0.39875, -0.01125}, {1600, -0.00125, 0.01125}, {1601, 0.00125, -0.01125}, {3200, 0.39875, 0.01125}};
  for (const auto& c : corners) {
    EXPECT_NEAR(s.x(1, c.k), c.x, 1e-8) << c.k;
    EXPECT_NEAR(s.x(2, c.k), c.y, 1e-8) << c.k;
  }
  // Column-major lattice: particle 11 starts the second column.
  EXPECT_EQ(s.x(2, 11), s.x(2, 1));
  EXPECT_GT(s.x(1, 11), s.x(1, 1));
  EXPECT_EQ(s.mass(1), (1.0 / double(80068.9453125f)) * 0.5);
  EXPECT_EQ(s.mass(3200), (0.25 / double(80068.9453125f)) * 0.5);
  EXPECT_EQ(real14(s.mass(3200)), "0.15611546E-05");
  for (int k : {1, 1600}) {
    EXPECT_EQ(s.rho(k), 1.0);
    EXPECT_EQ(s.p(k), 1.0);
    EXPECT_EQ(s.u(k), 2.5);
  }
  for (int k : {1601, 3200}) {
    EXPECT_EQ(s.rho(k), 0.25);
    EXPECT_EQ(s.p(k), double(0.1795f));
    EXPECT_EQ(s.u(k), double(1.795f));
    EXPECT_EQ(s.itype(k), 1);
    EXPECT_EQ(s.hsml(k), double(0.4f) / 160);
  }
}

TEST(ShockTube1d, SidesMeetAtZero) {
  auto s = make_state<one_d>();
  int ntotal = 0;
  shock_tube<one_d>(s, ntotal);
  ASSERT_EQ(ntotal, 800);
  const double spacing = double(0.8f) / 160;
  EXPECT_EQ(s.x(1, 1), double(-0.8f));
  EXPECT_LT(s.x(1, 640), 0.0);
  EXPECT_NEAR(s.x(1, 640), -0.00125, 1e-9);
  EXPECT_EQ(s.rho(640), 1.0);
  EXPECT_EQ(s.x(1, 641), spacing);
  EXPECT_EQ(s.rho(641), 0.25);
  EXPECT_NEAR(s.x(1, 800), 0.8, 1e-7);
  EXPECT_EQ(s.mass(1), 0.00125);
  EXPECT_EQ(s.hsml(1), double(0.015f) / 2);
}

TEST(InitialFiles, DeliveredLayout) {
  RunDirectory dir;
  auto s = make_state<delivered>();
  int ntotal = 0;
  ConsoleCapture console;
  input<delivered>(s, ntotal);
  EXPECT_EQ(console.text(),
            "  **************************************************\n"
            "      Initial particle configuration generated   \n"
            "      Total number of particles   3200\n"
            "  **************************************************\n");
  const auto xv = lines_of(read_file(dir.data("2", "ini_xv.txt")));
  const auto state = lines_of(read_file(dir.data("2", "ini_state.txt")));
  const auto other = lines_of(read_file(dir.data("2", "ini_other.txt")));
  ASSERT_EQ(xv.size(), 3201u);
  ASSERT_EQ(state.size(), 3200u);
  ASSERT_EQ(other.size(), 3200u);
  EXPECT_EQ(xv[0], " 3200 2 0");
  EXPECT_EQ(xv[1], "     1  -.39875001E+00  -.11250000E-01  0.00000000E+00  0.00000000E+00");
  EXPECT_EQ(state[0], "     1  0.62446183E-05  0.10000000E+01  0.10000000E+01  0.25000000E+01");
  EXPECT_EQ(other[0], "     1   1  0.25000000E-02");
  EXPECT_EQ(xv[1].size(), 70u);
  EXPECT_EQ(state[3199].size(), 70u);
  EXPECT_EQ(other[3199].size(), 26u);
  EXPECT_EQ(state[3199].substr(0, 22), "  3200  0.15611546E-05");
}

TEST(ResultFiles, LayoutAndRewrite) {
  RunDirectory dir;
  auto s = make_state<delivered>();
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  s.itype(2) = -1;
  s.vx(1, 1) = -0.5;
  output<delivered>(s, ntotal, 0.0);
  output<delivered>(s, 2, 0.1);  // a second write replaces the first
  const auto xv = lines_of(read_file(dir.data("2", "f_xv.txt")));
  const auto other = lines_of(read_file(dir.data("2", "f_other.txt")));
  ASSERT_EQ(xv.size(), 3u);
  EXPECT_EQ(xv[0], " 2 2 0.1");
  EXPECT_EQ(xv[1], "      1  -.39875001E+00  -.11250000E-01  -.50000000E+00  0.00000000E+00");
  EXPECT_EQ(xv[1].size(), 71u);
  EXPECT_EQ(other[1], "      2    -1  0.25000000E-02");
  EXPECT_EQ(other[1].size(), 29u);
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.root() + "/data2")) ++files;
  EXPECT_EQ(files, 3);
}

// The threads format the lines of a file at their places: the text is the one of one thread on
// every thread count, for files longer and shorter than the threads start for, one line and none,
// in storage that held a longer text before.
TEST(ResultFiles, EveryThreadCountGivesTheTextOfOneThread) {
  auto s = make_state<delivered>();
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  const std::pair<int, int> ranges[] = {{101, 700}, {1, 3200}, {1, file_lines_minimum - 1}, {5, 5}, {7, 6}};
  for (ParticleFile file : {ParticleFile::xv, ParticleFile::state, ParticleFile::other}) {
    for (const auto& [first, last] : ranges) {
      FileBuffer one;
      format_particle_file(one, file, " 600", s, first, last, result_columns);
      for (int threads : {2, 3, 7}) {
        SCOPED_TRACE(::testing::Message() << first << ".." << last << " on " << threads << " threads");
        FileBuffer text;
        format_particle_file(text, file, " 600", s, 1, ntotal, result_columns, threads);
        format_particle_file(text, file, " 600", s, first, last, result_columns, threads);
        EXPECT_EQ(text.view(), one.view());
      }
    }
  }
}

TEST(ResultFiles, AMissingDirectoryStopsAndLeavesNothing) {
  RunDirectory dir;
  std::filesystem::remove(dir.root() + "/data2");
  auto s = make_state<delivered>();
  EXPECT_EQ(fatal_message([&] { output<delivered>(s, 1, 0.0); }),
            " >>> ERROR <<< : cannot create file ../data2/f_xv.txt: No such file or directory");
}

TEST(ResultFiles, AFailedWriteKeepsTheOldFile) {
  RunDirectory dir;
  write_text("../data2/f_xv.txt", "old\n");
  // A file-size limit makes every write beyond 4 bytes fail, as a full disk would.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  tiny.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &tiny);
  const std::string message = fatal_message([] { write_file("../data2/f_xv.txt", "a longer new text\n", Sync::none); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(message, " >>> ERROR <<< : cannot write file ../data2/f_xv.txt: File too large (is the disk full?)");
  EXPECT_EQ(read_file("../data2/f_xv.txt"), "old\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.root() + "/data2")) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Loading, ReproducesASavedRun) {
  RunDirectory dir;
  auto s = make_state<delivered>();
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  s.vx(1, 7) = 0.123456789;
  s.itype(9) = -1;
  output<delivered>(s, ntotal, 0.2);

  auto t = make_state<loading>();
  int loaded = 0;
  ConsoleCapture console;
  input<loading>(t, loaded);
  EXPECT_EQ(console.text(),
            "  **************************************************\n"
            "      Loading initial particle configuration...   \n"
            "      Total number of particles   3200\n"
            "  **************************************************\n");
  ASSERT_EQ(loaded, 3200);
  for (int i = 1; i <= loaded; ++i) {
    for (int d = 1; d <= 2; ++d) {
      ASSERT_EQ(real14(t.x(d, i)), real14(s.x(d, i)));
      ASSERT_EQ(real14(t.vx(d, i)), real14(s.vx(d, i)));
    }
    ASSERT_EQ(real14(t.mass(i)), real14(s.mass(i)));
    ASSERT_EQ(real14(t.rho(i)), real14(s.rho(i)));
    ASSERT_EQ(real14(t.p(i)), real14(s.p(i)));
    ASSERT_EQ(real14(t.u(i)), real14(s.u(i)));
    ASSERT_EQ(t.itype(i), s.itype(i));
    ASSERT_EQ(real14(t.hsml(i)), real14(s.hsml(i)));
  }
  EXPECT_NEAR(t.vx(1, 7), 0.123456789, 1e-9);
}

// Each particle is one line of each file, its values separated by blanks or commas (line ends
// CR LF or LF). Lines after the announced particles are never read: they may hold anything, or
// end without a line end.
TEST(Loading, ReadsOnlyTheAnnouncedParticles) {
  RunDirectory dir;
  write_text("../data2/f_xv.txt", "2 2 0.5\n1 0.1 0.2 0.3 0.4\r\n2, 1 2 3 4\n");
  write_text("../data2/f_state.txt", "1 1 2 3 4\n2 5 6 7 8 and a comment\n3 this line is never read\n");
  write_text("../data2/f_other.txt", "1 1 0.5\n2 -1 0.25\nx");
  auto t = make_state<loading>();
  int loaded = 0;
  ConsoleCapture console;
  input<loading>(t, loaded);
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(t.vx(2, 1), 0.4);
  EXPECT_EQ(t.x(2, 2), 2.0);
  EXPECT_EQ(t.u(2), 8.0);
  EXPECT_EQ(t.itype(2), -1);
  EXPECT_EQ(t.hsml(2), 0.25);
}

// What the rules of a saved state still take: a count line without the time (or without the
// second value), an internal energy of zero (of either sign), the smallest positive values, and
// any finite pressure (the equation of state computes it again in the first step).
TEST(Loading, StatesAtTheEdgesOfTheRulesAreLoaded) {
  for (const char* count_line : {"2\n", "2 2\n", "2 2 -0.5\n"}) {
    SCOPED_TRACE(count_line);
    RunDirectory dir;
    write_text("../data2/f_xv.txt", std::string(count_line) + "1 0.1 0.2 0.3 0.4\n2 1 2 3 4\n");
    write_text("../data2/f_state.txt", "1 4.9e-324 1e-300 -3 0\n2 1 2 0 -0.0\n");
    write_text("../data2/f_other.txt", "1 1 4.9e-324\n2 -1 0.25\n");
    auto t = make_state<loading>();
    int loaded = 0;
    ConsoleCapture console;
    input<loading>(t, loaded);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(t.u(1), 0.0);
    EXPECT_EQ(t.p(1), -3.0);
    EXPECT_GT(t.mass(1), 0.0);
    EXPECT_GT(t.hsml(1), 0.0);
  }
}

// A file that holds what the loader cannot take: a special file in place of a text file.
struct LoaderFile {
  enum Kind { text, directory, endless, fifo } kind = text;
  std::string content;
  LoaderFile(const char* t) : content(t) {}  // NOLINT: the table below writes texts as they stand
  LoaderFile(const std::string& t) : content(t) {}  // NOLINT
  LoaderFile(Kind k) : kind(k) {}  // NOLINT
};

void set_up(const std::string& path, const LoaderFile& f) {
  switch (f.kind) {
    case LoaderFile::text:
      write_text(path, f.content);
      break;
    case LoaderFile::directory:
      std::filesystem::create_directory(path);
      break;
    case LoaderFile::endless:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case LoaderFile::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
  }
}

// Every way a saved state can be broken stops the load with the file, the line and, for a bad
// value, the column. A short or cut line is never completed from the next line. A state that no
// gas can have (no particle, a density, mass or smoothing length that is not positive, a
// negative internal energy, a time that is not a number) is refused where it is read: loaded,
// it gave NaN in the next result files with exit status 0.
TEST(Loading, BadFilesStopWithAClearMessage) {
  const std::string xv_ok = "1 2 0\n1 0.1 0.2 0.3 0.4\n";
  const std::string state_ok = "1 1 2 3 4\n";
  const std::string other_ok = "1 1 0.5\n";
  const std::string long_value(1025, '1');
  const struct {
    LoaderFile xv, state, other;
    std::string message;
  } cases[] = {
      // the count
      {"-1 2 0\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1: the number of particles -1 lies outside 1..12000 (the capacity maxn)"},
      {"0 2 0\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1: the number of particles 0 lies outside 1..12000 (the capacity maxn)"},
      {"12001 2 0\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1: the number of particles 12001 lies outside 1..12000 (the capacity maxn)\n"
       "    too many particles for the arrays: 12,001 particles in the file, capacity maxn = 12,000\n"
       "    raise it with the build item maxn=24002 (make PARAM=\"maxn=24002\")"},
      {"abc\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1, column 1: expected the number of particles (an integer), found \"abc\""},
      // short lines: a value missing, a blank line in place of a particle
      {"1 2 0\n1 0.1 0.2 0.3\n0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 2: expected a velocity, found the end of the line"},
      {"2 2 0\n1 0.1 0.2 0.3 0.4\n2 0.1 0.2 0.3 0.4\n", "1 1 2 3 4\n2 1 2 3 4\n", "1 1 0.5\n2 -1\n 0.25\n",
       "file ../data2/f_other.txt, line 2: expected a smoothing length, found the end of the line"},
      {xv_ok, "\n1 1 2 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1: expected a particle index, found the end of the line"},
      // files cut short: the last line without its line end, or lines missing
      {"1 2 0\n1 0.1 0.2 0.3 0.25", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 2: the line has no line end (the file is cut short)"},
      {xv_ok, "1 1 2 3 4", other_ok, "file ../data2/f_state.txt, line 1: the line has no line end (the file is cut short)"},
      {"2 2 0\n1 0.1 0.2 0.3 0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt after line 2: end of input while reading a particle index"},
      // values that are no numbers of their kind, or not finite
      {xv_ok, "1 1 2 x 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 7: expected a pressure (a number), found \"x\""},
      {xv_ok, state_ok, "1 1.5 0.5\n",
       "file ../data2/f_other.txt, line 1, column 3: expected a particle type (an integer, not a fraction), found "
       "\"1.5\""},
      {xv_ok, "1 1 NaN 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 5: expected a density (a finite number), found \"NaN\""},
      {"1 2 0\n1 0.1 -Infinity 0.3 0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 2, column 7: expected a position (a finite number), found \"-Infinity\""},
      {xv_ok, state_ok, "1 1 inf\n",
       "file ../data2/f_other.txt, line 1, column 5: expected a smoothing length (a finite number), found \"inf\""},
      // the time of the saved state: a finite number when the line holds one
      {"1 2 nan\n1 0.1 0.2 0.3 0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1, column 5: expected the time of the saved state (a finite number), found "
       "\"nan\""},
      {"1 2 1e999\n1 0.1 0.2 0.3 0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1, column 5: expected the time of the saved state (a number within the "
       "double-precision range), found \"1e999\""},
      {"1 2 later\n1 0.1 0.2 0.3 0.4\n", state_ok, other_ok,
       "file ../data2/f_xv.txt, line 1, column 5: expected the time of the saved state (a number), found \"later\""},
      // states that no gas has
      {xv_ok, "1 0 2 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 3: the mass of a particle must be positive, found \"0\""},
      {xv_ok, "1 -1e-9 2 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 3: the mass of a particle must be positive, found \"-1e-9\""},
      {xv_ok, "1 1 0.0 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 5: the density of a particle must be positive, found \"0.0\""},
      {xv_ok, "1 1 -.5E+00 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 5: the density of a particle must be positive, found \"-.5E+00\""},
      {xv_ok, "1 1 2 3 -1e-300\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 9: the internal energy of a particle must not be negative, found "
       "\"-1e-300\""},
      {xv_ok, state_ok, "1 1 0\n",
       "file ../data2/f_other.txt, line 1, column 5: the smoothing length of a particle must be positive, found \"0\""},
      {xv_ok, state_ok, "1 1 -0.5\n",
       "file ../data2/f_other.txt, line 1, column 5: the smoothing length of a particle must be positive, found "
       "\"-0.5\""},
      // lines and values beyond the caps, files that cannot be read
      {xv_ok, "1 " + long_value + " 2 3 4\n", other_ok,
       "file ../data2/f_state.txt, line 1, column 3: expected a mass, found a value longer than 1024 characters"},
      {xv_ok, LoaderFile::directory, other_ok, "cannot read file ../data2/f_state.txt: Is a directory"},
      // files that are not regular files: a device, a FIFO (opening it would wait for a writer)
      {LoaderFile::endless, state_ok, other_ok,
       "cannot read file ../data2/f_xv.txt: it is not a regular file (a character device)"},
      {xv_ok, state_ok, LoaderFile::fifo, "cannot read file ../data2/f_other.txt: it is not a regular file (a FIFO)"},
  };
  for (const auto& c : cases) {
    RunDirectory dir;
    set_up("../data2/f_xv.txt", c.xv);
    set_up("../data2/f_state.txt", c.state);
    set_up("../data2/f_other.txt", c.other);
    auto t = make_state<loading>();
    int loaded = 0;
    EXPECT_EQ(fatal_message([&] { input<loading>(t, loaded); }), " >>> ERROR <<< : " + c.message);
  }
  RunDirectory dir;
  write_text("../data2/f_xv.txt", xv_ok);
  write_text("../data2/f_state.txt", state_ok);
  auto t = make_state<loading>();
  int loaded = 0;
  EXPECT_EQ(fatal_message([&] { input<loading>(t, loaded); }),
            " >>> ERROR <<< : cannot open file ../data2/f_other.txt: No such file or directory");
}

TEST(Capacity, AGeneratorNeverWritesPastTheArrays) {
  auto s = make_state<small>();
  int ntotal = 0;
  EXPECT_EQ(fatal_message([&] { shock_tube_2d<small>(s, ntotal); }),
            " >>> ERROR <<< : index 3200 lies outside array x (capacity 100)\n"
            "    too many particles for the arrays: 3,200 real particles in the tube, capacity maxn = 100\n"
            "    raise it with the build item maxn=6400 (make PARAM=\"maxn=6400\")");
}

}  // namespace
}  // namespace tessola
