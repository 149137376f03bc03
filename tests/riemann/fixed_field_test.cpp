// The fixed-point fields of the result files and of the console record.
#include <cmath>
#include <limits>

#include "bralin_fixture.hpp"
#include "riemann/fixed_field.hpp"

namespace riemann {
namespace {

const std::string stars14(14, '*');

struct FieldCase {
  float value;
  const char* text;
};

TEST(FixedField, FourteenCharactersSixDecimals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const FieldCase cases[] = {
      {0.5f, "      0.500000"},
      {-1.25f, "     -1.250000"},
      {0.0f, "      0.000000"},
      {-0.0f, "     -0.000000"},
      {-0.0000004f, "     -0.000000"},  // rounds to zero, keeps its sign
      {0.0000006f, "      0.000001"},
      {0.0078125f, "      0.007812"},  // an exact binary tie rounds to even
      {0.0234375f, "      0.023438"},
      {1234567.0f, "1234567.000000"},  // exactly fills the field
      {-123456.0f, "-123456.000000"},
      {-1234567.0f, stars14.c_str()},  // one character too long
      {1.0e7f, stars14.c_str()},
      {3.0e38f, stars14.c_str()},
      {nan, stars14.c_str()},
      {inf, stars14.c_str()},
      {-inf, stars14.c_str()},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(fixed_field(c.value, 14, 6), c.text) << c.value;
  }
}

TEST(FixedField, ConsoleChangeFieldTwelveCharactersSevenDecimals) {
  EXPECT_EQ(fixed_field(0.0f, 12, 7), "   0.0000000");
  EXPECT_EQ(fixed_field(0.0398734f, 12, 7), "   0.0398734");
  EXPECT_EQ(fixed_field(1234.5f, 12, 7), "1234.5000000");
  EXPECT_EQ(fixed_field(12345.0f, 12, 7), "************");
}

// Each value is followed by two blanks; a line ends after every fifth value and after the last.
TEST(FixedField, ResultValuesFiveToALineEachFollowedByTwoBlanks) {
  const float v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::string text;
  append_result_values(text, v, 8);
  EXPECT_EQ(text,
            "      1.000000        2.000000        3.000000        4.000000        5.000000  \n"
            "      6.000000        7.000000        8.000000  \n");
  text.clear();
  append_result_values(text, v, 5);
  EXPECT_EQ(text, "      1.000000        2.000000        3.000000        4.000000        5.000000  \n");
  text.clear();
  append_result_values(text, v, 10);
  EXPECT_EQ(testing::split_lines(text).size(), 2u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  text.clear();
  append_result_values(text, v, 0);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace riemann
