// Reading the selector and input files: the number tokens, the free-format lines and the
// case code.
#include <cmath>
#include <limits>

#include "bralin_fixture.hpp"
#include "riemann/case_files.hpp"

namespace riemann {
namespace {

TEST(NumberTokens, RealsAreReadStraightToSinglePrecision) {
  struct Case {
    const char* token;
    float value;
  };
  const Case accepted[] = {
      {"1", 1.0f},        {"-0.5", -0.5f},    {".125", 0.125f},   {"+3", 3.0f},
      {"5.", 5.0f},       {"2.5E-3", 2.5e-3f}, {"1.0D+00", 1.0f},  {"1d2", 100.0f},
      {"0.1", 0.1f},      {"0.1795", 0.1795f}, {"-0", -0.0f},      {"1e-50", 0.0f},
      // Just above the midpoint of 1 and the next float: rounded once, to the upper float
      // (a detour through double would land on the midpoint and round to 1).
      {"1.00000005960464477539062500001", std::nextafter(1.0f, 2.0f)},
  };
  for (const Case& c : accepted) {
    float v = 0;
    bool out_of_range = true;
    EXPECT_TRUE(parse_real(c.token, v, out_of_range)) << c.token;
    EXPECT_EQ(v, c.value) << c.token;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.token;
    EXPECT_FALSE(out_of_range) << c.token;
  }
  EXPECT_TRUE(std::signbit([] {
    float v = 1;
    bool o = false;
    parse_real("-1e-60", v, o);
    return v;
  }()));

  for (const char* token : {"abc", "1.0x", "1e", "e5", ".", "-", "", "1.2.3", "0x10", "inf", "nan", "1,0", "1e+",
                            "--1", "1.0-5", "0.5!"}) {
    float v = 0;
    bool out_of_range = true;
    EXPECT_FALSE(parse_real(token, v, out_of_range)) << token;
    EXPECT_FALSE(out_of_range) << token;
  }
  for (const char* token : {"1e39", "-3.5e38", "1d100"}) {
    float v = 0;
    bool out_of_range = false;
    EXPECT_FALSE(parse_real(token, v, out_of_range)) << token;
    EXPECT_TRUE(out_of_range) << token;
  }
}

TEST(NumberTokens, IntegersAreWholeNumbersInThe32BitRange) {
  struct Case {
    const char* token;
    int value;
  };
  for (const Case& c : {Case{"100", 100}, Case{"-5", -5}, Case{"+7", 7}, Case{"0", 0},
                        Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483647 - 1}}) {
    int v = 0;
    bool out_of_range = true;
    EXPECT_TRUE(parse_integer(c.token, v, out_of_range)) << c.token;
    EXPECT_EQ(v, c.value);
  }
  for (const char* token : {"1.5", "1e2", "100.", "abc", "", "-", "12a"}) {
    int v = 0;
    bool out_of_range = true;
    EXPECT_FALSE(parse_integer(token, v, out_of_range)) << token;
    EXPECT_FALSE(out_of_range) << token;
  }
  for (const char* token : {"2147483648", "-2147483649", "99999999999999999999"}) {
    int v = 0;
    bool out_of_range = false;
    EXPECT_FALSE(parse_integer(token, v, out_of_range)) << token;
    EXPECT_TRUE(out_of_range) << token;
  }
}

// The first value of each line is read; commas, tabs and blanks separate values, the rest of
// the line is ignored, a line without a value is passed over, CR LF line ends are accepted.
TEST(InputFile, FreeFormatLinesWithCommentsAndBlankLines) {
  testing::ScratchDir dir;
  dir.write("in.ini",
            "  2.0 , length of the domain\n"
            "\n"
            "1.25\tdiaphragm\r\n"
            "   \n"
            "64,128\n"
            "1.6666667 gamma\n"
            ",0.3 time\n"
            "1 2 3\n"
            "-0.5\n"
            "1E1\n"
            "0.125\n"
            "+0\n"
            "0.1\n"
            "2.0\n"
            "these lines are not read\n");
  const CaseInput in = read_case_input(dir.file("in.ini"), "in.ini");
  EXPECT_EQ(in.domain_length, 2.0f);
  EXPECT_EQ(in.diaphragm, 1.25f);
  EXPECT_EQ(in.cells, 64);
  EXPECT_EQ(in.gamma, 1.6666667f);
  EXPECT_EQ(in.output_time, 0.3f);
  EXPECT_EQ(in.rho_left, 1.0f);
  EXPECT_EQ(in.u_left, -0.5f);
  EXPECT_EQ(in.p_left, 10.0f);
  EXPECT_EQ(in.rho_right, 0.125f);
  EXPECT_EQ(in.u_right, 0.0f);
  EXPECT_EQ(in.p_right, 0.1f);
  EXPECT_EQ(in.pressure_scale, 2.0f);
}

// Values at the edge of their bounds are read, and so are the longest line and value: the
// line end (here CR LF) does not count towards the length of a line.
TEST(InputFile, ValuesAtTheirBoundsAndTheLongestLinesAndValuesAreRead) {
  testing::ScratchDir dir;
  const std::string longest_value = "0." + std::string(max_token_length - 2, '5');
  dir.write("in.ini", "0 " + std::string(max_line_length - 2, 'x') + "\r\n" + longest_value +
                          "\n1000000\n1.0000001\n0\n1e-45\n0\n1e-45\n1e-45\n0\n1e-45\n-1e-30\n");
  const CaseInput in = read_case_input(dir.file("in.ini"), "in.ini");
  EXPECT_EQ(in.domain_length, 0.0f);
  EXPECT_EQ(in.diaphragm, 0.5555556f);
  EXPECT_EQ(in.cells, max_points);
  EXPECT_EQ(in.gamma, std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(in.output_time, 0.0f);
  EXPECT_EQ(in.rho_left, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(in.p_left, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(in.p_right, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(in.pressure_scale, -1e-30f);
}

// The case code is the first two characters of the first line, padded with blanks.
TEST(SelectorFile, CaseCodeIsTwoCharactersPaddedWithBlanks) {
  struct Case {
    const char* text;
    const char* code;
  };
  const Case cases[] = {{"01\n", "01"},    {"01", "01"},   {"7\n", "7 "},   {"\n", "  "},
                        {"01 case\n", "01"}, {"01\r\n", "01"}, {"1\r\n", "1 "}, {" 3\nxx\n", " 3"},
                        {"ab\n02\n", "ab"}};
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    dir.write("pr.txt", c.text);
    EXPECT_EQ(read_case_code(dir.file("pr.txt"), "pr.txt"), c.code) << c.text;
  }
  EXPECT_EQ(case_file_name(" 3", ".res"), "bralin 3.res");
}

}  // namespace
}  // namespace riemann
