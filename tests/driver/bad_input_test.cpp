// Inputs on which the readers once went wrong (found by the fuzz harnesses in fuzz/).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solver/driver/input.hpp"
#include "solver/support/free_format.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;

// An exponent's leading zeros count for nothing and a zero mantissa stays zero, however long
// the exponent (such tokens were read as out of range, or as zero).
TEST(BadInput, ExponentsOfAnyLength) {
  const struct {
    const char* token;
    double value;
  } cases[] = {
      {"0+04836480", 0.0},          {"1.0E-0000001", 0.1},      {"1.0E+0000002", 100.0},
      {"0.5D00000000000000001", 5.0}, {"-0.0E+99999999", -0.0},   {"0e9999999999999999999", 0.0},
      {"1e-99999999", 0.0},         {"0.25000000-0000000", 0.25},
  };
  for (const auto& c : cases) {
    double v = 1234;
    bool out_of_range = true;
    EXPECT_TRUE(parse_real_token(c.token, v, out_of_range)) << c.token;
    EXPECT_FALSE(out_of_range) << c.token;
    EXPECT_EQ(v, c.value) << c.token;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.token;
  }
  for (const char* token : {"1e99999999", "-1D+000000000000400"}) {
    double v = 0;
    bool out_of_range = false;
    EXPECT_FALSE(parse_real_token(token, v, out_of_range)) << token;
    EXPECT_TRUE(out_of_range) << token;
  }
}

// A count outside 1..maxn after blank lines is reported on its own line (it was always
// reported on line 1).
TEST(BadInput, CountAfterBlankLinesIsReportedOnItsLine) {
  constexpr Config loading = [] {
    Config c;
    c.maxn = 64;
    c.monitored_particle = 1;
    c.load_initial_state = true;
    return c;
  }();
  testing::RunDirectory dir;
  testing::write_text("../data2/f_xv.txt", "\n \n 65 2 0\n");
  testing::write_text("../data2/f_state.txt", "");
  testing::write_text("../data2/f_other.txt", "");
  auto s = make_state<loading>();
  int ntotal = 0;
  EXPECT_EQ(fatal_message([&] { load_particles<loading>(s, ntotal); }),
            " >>> ERROR <<< : file ../data2/f_xv.txt, line 3: the number of particles 65 lies outside 1..64 (the "
            "capacity maxn)\n"
            "    too many particles for the arrays: 65 particles in the file, capacity maxn = 64\n"
            "    raise it with the build item maxn=130 (make PARAM=\"maxn=130\")");
}

}  // namespace
}  // namespace tessola
