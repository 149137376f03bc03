// The whole program run in a scratch directory: the file layouts character for character, the
// console record, the sampling line, the pressure scale, the examples, every kind of bad
// input (message, exit status, and no result file created or changed), a star state that is
// not finite or did not converge, and console output that cannot be written.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "bralin_fixture.hpp"

namespace riemann {
namespace {

using testing::classic_ini;
using testing::ini_lines;
using testing::numbers_of;
using testing::run_in;
using testing::ScratchDir;
using testing::split_lines;

std::string stopped(const std::string& message) { return "\n***" + message + "***\n***Program stopped***\n\n"; }

// The classic input (or `base`) with line n (from 1) replaced.
std::string classic_with_line(int n, const std::string& line, const std::string& base = classic_ini()) {
  auto lines = split_lines(base);
  lines[n - 1] = line;
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Uniform flow (the same state on both sides): every number of the result is known.
// rho 2, u -0.5, p 1.5, gamma 1.4: c = sqrt(1.05) = 1.0246951, e = p / (rho (gamma - 1)) = 1.875;
// the pressure scale 2 halves the printed pressure and energy of the profile.
std::string uniform_ini(const char* pressure_scale) {
  return ini_lines({"1.5", "0.75", "3", "1.4", "0.1", "2.0", "-0.5", "1.5", "2.0", "-0.5", "1.5", pressure_scale});
}

TEST(ProgramFiles, LayoutOfTheProfileWaveSummaryAndConsole) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", uniform_ini("2.0"));
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console,
            "----------------------------------------\n"
            "   Iteration number      Change  \n"
            "----------------------------------------\n"
            "         1                  0.0000000\n"
            "---------------------------------------\n"
            "   Pressure        Velocity\n"
            "---------------------------------------\n"
            "      0.750000          -0.500000     \n"
            "---------------------------------------\n");
  EXPECT_EQ(dir.read("bralin01.out"),
            "      0.250000        2.000000       -0.500000        0.750000        0.937500  \n"
            "      0.750000        2.000000       -0.500000        0.750000        0.937500  \n"
            "      1.250000        2.000000       -0.500000        0.750000        0.937500  \n");
  // p*, u*, rho*L, rho*R, left head and tail (u - c), right tail and head (u + c); the pressure
  // is not scaled here.
  EXPECT_EQ(dir.read("bralin01.res"),
            "      1.500000       -0.500000        2.000000        2.000000       -1.524695  \n"
            "     -1.524695        0.524695        0.524695  \n");
  EXPECT_EQ(dir.listing(), (std::set<std::string>{"pr.txt", "bralin01.ini", "bralin01.out", "bralin01.res"}));
}

// Results that a 14-character field of six decimals cannot hold (it would show asterisks) stop
// the run before any file is written, with the value and where it lies. The console record of
// the iteration, a fixed layout of its own, still shows the star pressure as asterisks.
TEST(ProgramFiles, ResultsTooWideForTheirFieldsAreRefused) {
  const struct {
    const char* name;
    std::string ini;
    const char* message;
  } cases[] = {
      // p / scale = 1.5e7: one digit too many.
      {"pressure_over_the_scale", uniform_ini("0.0000001"),
       "The results of bralin01.ini cannot be written to bralin01.out: the pressure / pressure_scale at point 1 "
       "(x = 0.25) is 1.5e+07"},
      // A scale that is a denormal: p / scale is infinite.
      {"infinite_energy", classic_with_line(12, "1e-45"),
       "The results of bralin01.ini cannot be written to bralin01.out: the pressure / pressure_scale at point 1 "
       "(x = 0.005) is inf"},
      // gamma 1e30: sound speeds of 1e15.
      {"wave_speeds", classic_with_line(4, "1e30"),
       "The results of bralin01.ini cannot be written to bralin01.res: the speed of the left wave's head is -1e+15"},
      // -1e6 needs 15 characters with its sign and six decimals; 9999999 fits.
      {"negative_velocity", ini_lines({"1", "0.5", "2", "1.4", "0.2", "1", "-1000000", "1", "1", "-1000000", "1", "1"}),
       "The results of bralin01.ini cannot be written to bralin01.out: the velocity at point 1 (x = 0.25) is -1e+06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", c.ini);
    dir.write("bralin01.out", "old profile\n");
    const auto before = dir.listing();
    const auto run = run_in(dir);
    EXPECT_EQ(run.status, exit_failed);
    // After the record of the iteration, an empty line and the message.
    std::string end = "\n";
    end += stopped(std::string(c.message) +
                   ", which a field of 14 characters with six decimals cannot hold (from -999999.999999 to "
                   "9999999.999999)");
    ASSERT_GE(run.console.size(), end.size()) << run.console;
    EXPECT_EQ(run.console.substr(run.console.size() - end.size()), end) << run.console;
    EXPECT_EQ(dir.listing(), before);
    EXPECT_EQ(dir.read("bralin01.out"), "old profile\n");
  }
  // Values near the edges of the field are written: a velocity of -990000 (its wave speeds
  // -992366 and -987634), a pressure of 3999999 and an energy of 9999998.
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini",
            ini_lines({"1", "0.5", "1", "1.4", "0.1", "1", "-990000", "3999999", "1", "-990000", "3999999", "1"}));
  ASSERT_EQ(run_in(dir).status, exit_done);
  EXPECT_EQ(dir.read("bralin01.out"),
            "      0.500000        1.000000  -990000.000000  3999999.000000  9999998.000000  \n");
}

// The classic tube with 100 points on [0, 1]: points at 0.005, 0.015, ... 0.995; the profile
// runs from the left state through the fan, the star region and the shock to the right state.
TEST(ProgramFiles, ClassicTubeProfile) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini());
  const auto run = run_in(dir);
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string out = dir.read("bralin01.out");
  const auto lines = split_lines(out);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(out.back(), '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 80u) << i;
    char expected_x[32];
    std::snprintf(expected_x, sizeof expected_x, "%14.6f", (static_cast<double>(i) + 0.5) / 100.0);
    EXPECT_EQ(lines[i].substr(0, 14), expected_x);
  }
  EXPECT_EQ(lines[0].substr(0, 14), "      0.005000");
  EXPECT_EQ(lines[99].substr(0, 14), "      0.995000");

  const auto rows = numbers_of(out);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    // Energy column p / (rho (gamma - 1)).
    EXPECT_NEAR(row[4], row[3] / (row[1] * 0.4), 2e-6 * row[4] + 1e-5);
    // Nowhere outside the initial states' range.
    EXPECT_GE(row[3], 0.1 - 1e-6);
    EXPECT_LE(row[3], 1.0 + 1e-6);
  }
  // Left state up to the head of the fan at x = 0.5 - 0.2 c; right state beyond the shock.
  EXPECT_EQ(lines[0].substr(14), "        1.000000        0.000000        1.000000        2.500000  ");
  EXPECT_EQ(lines[99].substr(14), "        0.125000        0.000000        0.100000        2.000000  ");
  // Pressure and velocity are continuous across the contact at x = 0.5 + 0.2 u*: both columns
  // hold p* and u* on the whole star region between the fan tail and the shock.
  const auto res = numbers_of(dir.read("bralin01.res"));
  const double p_star = res[0][0], u_star = res[0][1];
  int star_points = 0;
  for (const auto& row : rows) {
    const double s = (row[0] - 0.5) / 0.2;
    if (s > res[1][0] + 0.01 && s < res[1][1] - 0.01) {
      ++star_points;
      EXPECT_NEAR(row[3], p_star, 1e-6);
      EXPECT_NEAR(row[2], u_star, 1e-6);
      EXPECT_NEAR(row[1], s <= u_star ? res[0][2] : res[0][3], 1e-6);
    }
  }
  EXPECT_GT(star_points, 20);
  EXPECT_NEAR(p_star, 0.30313, 1e-5);
  EXPECT_NEAR(u_star, 0.92745, 1e-5);
}

// Pressure scale 2 halves the pressure and energy columns of the profile and the printed star
// pressure, but not the pressure of the wave summary.
TEST(ProgramFiles, PressureScaleDividesPrintedPressuresOnly) {
  ScratchDir one, two;
  for (auto* d : {&one, &two}) d->write("pr.txt", "01\n");
  one.write("bralin01.ini", classic_ini("40", "1.0"));
  two.write("bralin01.ini", classic_ini("40", "2.0"));
  const auto run_one = run_in(one);
  const auto run_two = run_in(two);
  ASSERT_EQ(run_one.status, 0);
  ASSERT_EQ(run_two.status, 0);
  EXPECT_EQ(one.read("bralin01.res"), two.read("bralin01.res"));
  EXPECT_NE(run_one.console.find("      0.303130           0.927453     \n"), std::string::npos);
  EXPECT_NE(run_two.console.find("      0.151565           0.927453     \n"), std::string::npos);
  const auto a = split_lines(one.read("bralin01.out"));
  const auto b = split_lines(two.read("bralin01.out"));
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].substr(0, 48), b[i].substr(0, 48));
    const auto ra = numbers_of(a[i])[0], rb = numbers_of(b[i])[0];
    EXPECT_NEAR(rb[3], ra[3] / 2, 1e-6);
    EXPECT_NEAR(rb[4], ra[4] / 2, 1e-6);
  }
}

// Fewer than one point: an empty profile file (replacing an old one); the summary is written.
TEST(ProgramFiles, NoPointsGiveAnEmptyProfile) {
  for (const char* cells : {"0", "-3"}) {
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", classic_ini(cells));
    dir.write("bralin01.out", "old profile\n");
    const auto run = run_in(dir);
    EXPECT_EQ(run.status, 0) << cells;
    EXPECT_EQ(dir.read("bralin01.out"), "") << cells;
    EXPECT_EQ(split_lines(dir.read("bralin01.res")).size(), 2u);
  }
}

// Two rarefactions: four distinct edge speeds in order in the wave summary.
TEST(ProgramFiles, TwoRarefactionsGiveFourOrderedSpeeds) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", ini_lines({"1", "0.5", "10", "1.4", "0.1", "1", "-1", "1", "0.5", "0.5", "0.6", "1"}));
  ASSERT_EQ(run_in(dir).status, 0);
  const auto res = numbers_of(dir.read("bralin01.res"));
  ASSERT_EQ(res.size(), 2u);
  ASSERT_EQ(res[0].size(), 5u);
  ASSERT_EQ(res[1].size(), 3u);
  EXPECT_LT(res[0][0], 0.6);  // p* below both initial pressures
  const double head_l = res[0][4], tail_l = res[1][0], tail_r = res[1][1], head_r = res[1][2];
  EXPECT_LT(head_l, tail_l);
  EXPECT_LT(tail_l, tail_r);
  EXPECT_LT(tail_r, head_r);
}

// The case code names the files; short codes are padded with blanks, which stay in the names.
TEST(ProgramFiles, CaseCodeNamesTheFiles) {
  ScratchDir dir;
  dir.write("pr.txt", "7\n");
  dir.write("bralin7 .ini", classic_ini("5"));
  EXPECT_EQ(run_in(dir).status, 0);
  EXPECT_TRUE(dir.exists("bralin7 .out"));
  EXPECT_TRUE(dir.exists("bralin7 .res"));
}

// A second run replaces both files whole and leaves no temporary file behind.
TEST(ProgramFiles, RerunReplacesTheResults) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini("50"));
  ASSERT_EQ(run_in(dir).status, 0);
  EXPECT_EQ(split_lines(dir.read("bralin01.out")).size(), 50u);
  dir.write("bralin01.ini", classic_ini("7"));
  ASSERT_EQ(run_in(dir).status, 0);
  EXPECT_EQ(split_lines(dir.read("bralin01.out")).size(), 7u);
  EXPECT_EQ(dir.listing(), (std::set<std::string>{"pr.txt", "bralin01.ini", "bralin01.out", "bralin01.res"}));
}

TEST(ProgramVacuum, StopsWithTheMessagesAndNoResultFile) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  // gamma 3: both sound speeds 3, and uR - uL = 6 = 2 / (gamma - 1) (cL + cR) exactly.
  dir.write("bralin01.ini", ini_lines({"1", "0.5", "10", "3", "0.1", "1", "-3", "3", "1", "3", "3", "1"}));
  dir.write("bralin01.res", "old summary\n");
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_vacuum);
  EXPECT_EQ(run.console, "\n***Vacuum is generated by data***\n***Program stopped***\n\n");
  EXPECT_FALSE(dir.exists("bralin01.out"));
  EXPECT_EQ(dir.read("bralin01.res"), "old summary\n");
}

// How a test sets up one of the two input files.
struct InputFile {
  enum Kind { missing, text, directory, endless, fifo } kind;
  std::string content;  // for text
};
const InputFile missing{InputFile::missing, {}};
const InputFile a_directory{InputFile::directory, {}};
const InputFile endless{InputFile::endless, {}};  // /dev/zero: one line without end
const InputFile a_fifo{InputFile::fifo, {}};      // opening it to read would wait for a writer
InputFile text(std::string content) { return {InputFile::text, std::move(content)}; }

void set_up(const ScratchDir& dir, const std::string& name, const InputFile& f) {
  switch (f.kind) {
    case InputFile::missing:
      break;
    case InputFile::text:
      dir.write(name, f.content);
      break;
    case InputFile::directory:
      std::filesystem::create_directory(dir.file(name));
      break;
    case InputFile::endless:
      std::filesystem::create_symlink("/dev/zero", dir.file(name));
      break;
    case InputFile::fifo:
      ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
      break;
  }
}

struct BadInput {
  const char* name;
  InputFile selector;
  InputFile input;
  std::string message;
};

std::vector<BadInput> bad_inputs() {
  const std::string good = classic_ini();
  const InputFile code = text("01\n");
  const std::string ini = "File bralin01.ini, line ";
  return {
      // Files that cannot be opened or read.
      {"no_selector", missing, missing, "Cannot open file pr.txt: No such file or directory"},
      {"no_input_file", code, missing, "Cannot open file bralin01.ini: No such file or directory"},
      {"selector_is_a_directory", a_directory, missing, "Cannot read file pr.txt: Is a directory"},
      {"input_is_a_directory", code, a_directory, "Cannot read file bralin01.ini: Is a directory"},
      // Files that are not regular files: a device, a FIFO.
      {"device_as_selector", endless, missing, "Cannot read file pr.txt: it is not a regular file (a character device)"},
      {"device_as_input", code, endless, "Cannot read file bralin01.ini: it is not a regular file (a character device)"},
      {"fifo_as_selector", a_fifo, missing, "Cannot read file pr.txt: it is not a regular file (a FIFO)"},
      {"fifo_as_input", code, a_fifo, "Cannot read file bralin01.ini: it is not a regular file (a FIFO)"},
      // Too long a line or value.
      {"line_too_long", code, text(classic_with_line(12, "1.0 " + std::string(65533, 'x'))),
       ini + "12: the line is longer than 65536 characters"},
      {"value_too_long", code, text(classic_with_line(2, "0." + std::string(1023, '5'))),
       ini + "2: diaphragm (position of the diaphragm, value 2 of 12) is longer than 1024 characters, found \"" +
           "0." + std::string(38, '5') + "...\""},
      // The case code.
      {"empty_selector", text(""), text(good), "File pr.txt, line 1: no case code (the file is empty)"},
      {"slash_in_code", text("a/\n"), missing,
       "File pr.txt, line 1: the case code \"a/\" cannot be part of a file name: it holds '/'"},
      {"control_character_in_code", text("0\t\n"), missing,
       "File pr.txt, line 1: the case code \"0?\" cannot be part of a file name: it holds a control character "
       "(code 9)"},
      // Values that are no numbers of their kind.
      {"not_a_number", code, text(classic_with_line(1, "abc 1.0")),
       ini + "1: domain_length (length of the domain, value 1 of 12) must be a number, found \"abc\""},
      {"nan", code, text(classic_with_line(7, "NaN")),
       ini + "7: u_left (left velocity, value 7 of 12) must be a number, found \"NaN\""},
      {"infinity", code, text(classic_with_line(2, "-Infinity")),
       ini + "2: diaphragm (position of the diaphragm, value 2 of 12) must be a number, found \"-Infinity\""},
      {"fraction_for_cells", code, text(classic_with_line(3, "1.5")),
       ini + "3: cells (number of points, value 3 of 12) must be an integer, found \"1.5\""},
      {"exponent_for_cells", code, text(classic_with_line(3, "1e2")),
       ini + "3: cells (number of points, value 3 of 12) must be an integer, found \"1e2\""},
      {"cells_out_of_range", code, text(classic_with_line(3, "3000000000")),
       ini + "3: cells (number of points, value 3 of 12) is outside the 32-bit integer range, found \"3000000000\""},
      {"real_out_of_range", code, text(classic_with_line(8, "1e39 p_left")),
       ini + "8: p_left (left pressure, value 8 of 12) is outside the single-precision range, found \"1e39\""},
      {"malformed_number", code, text(classic_with_line(4, "1.4.1")),
       ini + "4: gamma (ratio of specific heats, value 4 of 12) must be a number, found \"1.4.1\""},
      // Values that describe no gas. With gamma 0.9 or 0 the classic states would count as
      // vacuum; the value is refused first.
      {"gamma_below_one", code, text(classic_with_line(4, "0.9")),
       ini + "4: gamma (ratio of specific heats, value 4 of 12) must be greater than 1, found \"0.9\""},
      {"gamma_zero", code, text(classic_with_line(4, "0")),
       ini + "4: gamma (ratio of specific heats, value 4 of 12) must be greater than 1, found \"0\""},
      {"gamma_one", code, text(classic_with_line(4, "1.0")),
       ini + "4: gamma (ratio of specific heats, value 4 of 12) must be greater than 1, found \"1.0\""},
      {"negative_time", code, text(classic_with_line(5, "-0.2")),
       ini + "5: output_time (output time, value 5 of 12) must not be negative, found \"-0.2\""},
      {"negative_zero_time", code, text(classic_with_line(5, "-0.0")),
       ini + "5: output_time (output time, value 5 of 12) must not be negative, found \"-0.0\""},
      {"zero_left_density", code, text(classic_with_line(6, "0")),
       ini + "6: rho_left (left density, value 6 of 12) must be positive, found \"0\""},
      {"negative_right_density", code, text(classic_with_line(9, "-0.125")),
       ini + "9: rho_right (right density, value 9 of 12) must be positive, found \"-0.125\""},
      // A pressure of zero: a gas without sound speed, whose pressure functions divide by zero.
      {"negative_left_pressure", code, text(classic_with_line(8, "-1")),
       ini + "8: p_left (left pressure, value 8 of 12) must be positive, found \"-1\""},
      {"negative_right_pressure", code, text(classic_with_line(11, "-1e-30")),
       ini + "11: p_right (right pressure, value 11 of 12) must be positive, found \"-1e-30\""},
      {"zero_left_pressure", code, text(classic_with_line(8, "0")),
       ini + "8: p_left (left pressure, value 8 of 12) must be positive, found \"0\""},
      {"negative_zero_right_pressure", code, text(classic_with_line(11, "-0.0")),
       ini + "11: p_right (right pressure, value 11 of 12) must be positive, found \"-0.0\""},
      {"pressure_below_single_precision", code, text(classic_with_line(11, "1e-50")),
       ini + "11: p_right (right pressure, value 11 of 12) must be positive, found \"1e-50\""},
      // The cap on the points of a profile.
      {"too_many_points", code, text(classic_with_line(3, "1000001")),
       ini + "3: cells (number of points, value 3 of 12) must be at most 1000000, found \"1000001\""},
      {"zero_pressure_scale", code, text(classic_with_line(12, "0.0")),
       ini + "12: pressure_scale (divisor of the printed pressures and energies, value 12 of 12) must not be zero, "
             "found \"0.0\""},
      // Of several faults, the first in the file is reported.
      {"first_fault_reported", code, text(classic_with_line(8, "-1", classic_with_line(4, "0.5"))),
       ini + "4: gamma (ratio of specific heats, value 4 of 12) must be greater than 1, found \"0.5\""},
      // Too few values.
      {"eleven_lines", code, text(good.substr(0, good.rfind('\n', good.size() - 2) + 1)),
       "File bralin01.ini ends after line 11: pressure_scale (divisor of the printed pressures and energies, "
       "value 12 of 12) is missing"},
      {"blank_line_and_eleven_values", code, text("1.0\n0.5\n100\n1.4\n\n0.2\n1.0\n0.0\n1.0\n0.125\n0.0\n0.1\n"),
       "File bralin01.ini ends after line 12: pressure_scale (divisor of the printed pressures and energies, "
       "value 12 of 12) is missing"},
      {"empty_input_file", code, text(""),
       "File bralin01.ini is empty: domain_length (length of the domain, value 1 of 12) is missing"},
  };
}

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ProgramBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(ProgramBadInput, StopsWithAMessageNamingTheFileAndChangesNoResult) {
  const BadInput& c = GetParam();
  ScratchDir dir;
  set_up(dir, "pr.txt", c.selector);
  set_up(dir, "bralin01.ini", c.input);
  dir.write("bralin01.out", "old profile\n");
  dir.write("bralin01.res", "old summary\n");
  const auto before = dir.listing();
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_failed);
  EXPECT_EQ(run.console, stopped(c.message));
  EXPECT_EQ(dir.listing(), before);
  EXPECT_EQ(dir.read("bralin01.out"), "old profile\n");
  EXPECT_EQ(dir.read("bralin01.res"), "old summary\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadInput, ::testing::ValuesIn(bad_inputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// States that the iteration cannot solve (a sound speed beyond single precision) end with a
// message after the iteration record; no file is written.
TEST(ProgramStarState, NoFiniteStarStateStopsAndKeepsTheResults) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", ini_lines({"1", "0.5", "10", "1.4", "0.2", "1", "0", "3e38", "1", "0", "3e38", "1"}));
  dir.write("bralin01.out", "old profile\n");
  dir.write("bralin01.res", "old summary\n");
  const auto before = dir.listing();
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_failed);
  const std::string end = "**************     **************     \n---------------------------------------\n" +
                          stopped("The data of bralin01.ini give no finite star state (p* = nan, u* = nan)");
  ASSERT_GE(run.console.size(), end.size());
  EXPECT_EQ(run.console.substr(run.console.size() - end.size()), end) << run.console;
  EXPECT_EQ(dir.listing(), before);
  EXPECT_EQ(dir.read("bralin01.out"), "old profile\n");
  EXPECT_EQ(dir.read("bralin01.res"), "old summary\n");
}

// An iteration that does not reach the tolerance in 20 steps (here it stalls at a change of
// 1.5e-6 in single precision) goes on with its last pressure: the files are written, and the
// exit status tells that it diverged.
TEST(ProgramStarState, DivergedIterationWritesTheResultsAndSaysSoInTheStatus) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", ini_lines({"1", "0.5", "5", "1.4", "0.2", "10", "0", "10", "0.1", "4", "1e-5", "1"}));
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_diverged);
  EXPECT_NE(run.console.find("        20                  0.0000015\nDivergence in Newton-Raphson iteration\n"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(split_lines(dir.read("bralin01.out")).size(), 5u);
  EXPECT_EQ(split_lines(dir.read("bralin01.res"))[0].substr(0, 32), "      0.002235        4.135798  ");
  EXPECT_EQ(dir.listing(), (std::set<std::string>{"pr.txt", "bralin01.ini", "bralin01.out", "bralin01.res"}));
}

// Values at the edge of what is taken: a domain of length zero (every point at x = 0) or of
// negative length (points at negative x) and the time zero (the initial states) are sampled
// as written.
TEST(ProgramFiles, EdgeValuesThatAreTakenAsWritten) {
  struct Case {
    const char* name;
    const char* domain;
    const char* time;
    const char* first_line;
  };
  const Case cases[] = {
      {"zero_domain", "0", "0.2", "      0.000000        1.000000        0.000000        1.000000        2.500000  "},
      {"negative_domain", "-1", "0.2", "     -0.050000        1.000000        0.000000        1.000000        2.500000  "},
      {"zero_time", "1", "0", "      0.050000        1.000000        0.000000        1.000000        2.500000  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", ini_lines({c.domain, "0.5", "10", "1.4", c.time, "1.0", "0.0", "1.0", "0.125", "0.0",
                                         "0.1", "1.0"}));
    ASSERT_EQ(run_in(dir).status, exit_done);
    const auto lines = split_lines(dir.read("bralin01.out"));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], c.first_line);
  }
}

// A result that cannot be put in place (here the summary's name is taken by a directory) is
// reported before either file is replaced, and no temporary file is left.
TEST(ProgramFiles, UnwritableResultChangesNeitherFile) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini());
  dir.write("bralin01.out", "old profile\n");
  std::filesystem::create_directory(dir.file("bralin01.res"));
  const auto before = dir.listing();
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_failed);
  EXPECT_NE(run.console.find(stopped("Cannot write file bralin01.res: Is a directory")), std::string::npos)
      << run.console;
  EXPECT_EQ(dir.read("bralin01.out"), "old profile\n");
  EXPECT_EQ(dir.listing(), before);
}

// A second run of the same case while one runs (here: the case's input file locked as a run locks
// it) stops at once and changes nothing; a run of another case in the directory goes on.
TEST(ProgramFiles, ACaseInUseByAnotherRunIsRefused) {
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini());
  dir.write("bralin02.ini", classic_ini());
  dir.write("bralin01.out", "old profile\n");
  const int fd = ::open(dir.file("bralin01.ini").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto before = dir.listing();
  const auto run = run_in(dir);
  EXPECT_EQ(run.status, exit_failed);
  EXPECT_EQ(run.console, stopped("File bralin01.ini is in use by another run of bralin (it holds the file's lock): "
                                 "run again when that run has ended"));
  EXPECT_EQ(dir.listing(), before);
  dir.write("pr.txt", "02\n");
  EXPECT_EQ(run_in(dir).status, exit_done);
  ::close(fd);
  dir.write("pr.txt", "01\n");
  EXPECT_EQ(run_in(dir).status, exit_done);
}

// A new result file gets the mode that the umask leaves of 0666; a file that is replaced keeps
// its own mode (a user's chmod holds over the next run).
TEST(ProgramFiles, ModesFollowTheUmaskAndAReplacedFileKeepsItsMode) {
  const auto mode_of = [](const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini());
  const mode_t saved = ::umask(027);
  EXPECT_EQ(run_in(dir).status, exit_done);
  EXPECT_EQ(mode_of(dir.file("bralin01.out")), 0640u);
  EXPECT_EQ(mode_of(dir.file("bralin01.res")), 0640u);
  ::chmod(dir.file("bralin01.out").c_str(), 0604);
  ::umask(0);
  EXPECT_EQ(run_in(dir).status, exit_done);
  ::umask(saved);
  EXPECT_EQ(mode_of(dir.file("bralin01.out")), 0604u);
  EXPECT_EQ(mode_of(dir.file("bralin01.res")), 0640u);
}

// The whole program with its standard output on `target`, in a child process that ends with the
// program's exit status.
[[noreturn]] void main_with_output_on(const ScratchDir& dir, const char* target) {
  const int fd = ::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::chdir(dir.path().c_str()) != 0 || fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(100);
  ::close(fd);
  const char* const argv[] = {"bralin", nullptr};
  std::exit(bralin_main(1, argv));
}

// Console output that cannot be written is a failure of the run (it was exit 0 before); a
// status that already tells of a failure is kept. The results are written all the same.
TEST(ProgramStandardOutputDeathTest, LostConsoleOutputIsReported) {
  const std::string vacuum = ini_lines({"1", "0.5", "10", "3", "0.1", "1", "-3", "3", "1", "3", "3", "1"});
  ScratchDir dir;
  dir.write("pr.txt", "01\n");

  dir.write("bralin01.ini", classic_ini());
  std::fflush(stdout);
  EXPECT_EXIT(main_with_output_on(dir, "/dev/full"), ::testing::ExitedWithCode(exit_failed),
              "^bralin: cannot write standard output: No space left on device\n$");
  EXPECT_EQ(split_lines(dir.read("bralin01.out")).size(), 100u);

  std::fflush(stdout);
  EXPECT_EXIT(main_with_output_on(dir, dir.file("console.txt").c_str()), ::testing::ExitedWithCode(exit_done), "^$");
  EXPECT_EQ(dir.read("console.txt"), run_in(dir).console);

  dir.write("bralin01.ini", vacuum);

  std::fflush(stdout);
  EXPECT_EXIT(main_with_output_on(dir, "/dev/full"), ::testing::ExitedWithCode(exit_vacuum),
              "^bralin: cannot write standard output: No space left on device\n$");
}

// The delivered examples run as documented and give the expected star states.
TEST(Examples, RunAndGiveTheirStarStates) {
  const std::filesystem::path examples =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  struct Example {
    const char* folder;
    const char* code;
    int cells;
    double p_star, u_star;
  };
  // The second: left (1, 0, 1), right (0.25, 0, 0.1795); its star state solved independently.
  for (const Example& e : {Example{"sod", "01", 100, 0.30313, 0.92745}, Example{"tessola_tube", "02", 800, 0.0, 0.0}}) {
    SCOPED_TRACE(e.folder);
    ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(examples / e.folder)) {
      std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    }
    const auto run = run_in(dir);
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string code = e.code;
    EXPECT_EQ(split_lines(dir.read("bralin" + code + ".out")).size(), static_cast<std::size_t>(e.cells));
    const auto res = numbers_of(dir.read("bralin" + code + ".res"));
    if (e.p_star > 0) {
      EXPECT_NEAR(res[0][0], e.p_star, 1e-5);
      EXPECT_NEAR(res[0][1], e.u_star, 1e-5);
    } else {
      // Left rarefaction and right shock: the pressure equation holds at the printed p*.
      const double g = 1.4, p = res[0][0];
      const double fl = testing::physics::pressure_function(g, p, 1.0, 1.0);
      const double fr = testing::physics::pressure_function(g, p, 0.25, 0.1795);
      EXPECT_NEAR(fl + fr, 0.0, 1e-5);
      EXPECT_NEAR(res[0][1], 0.5 * (fr - fl), 1e-5);
      EXPECT_LT(p, 1.0);
      EXPECT_GT(p, 0.1795);
    }
  }
}

}  // namespace
}  // namespace riemann
