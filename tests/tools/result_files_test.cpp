// The reader of particle-file triples: every number form tessola writes, the layouts of one,
// two and three dimensions, and every kind of broken file with a message that names the file
// and the line.
#include <cmath>
#include <limits>

#include "tools/compare/result_files.hpp"
#include "tools_fixture.hpp"

namespace sph_compare {
namespace {

using testing::Particle;
using testing::real14;
using testing::ScratchDir;
using testing::triple_text;
using testing::write_triple;

// The forms share one width of fourteen characters and a mantissa from 0.1 to 1 with eight digits,
// so 1.5611546e-6 is written as 0.15611546 with the exponent -05.
TEST(RealField, FixtureWritesTheFormsOfTheParticleFiles) {
  // The test files are only as good as this writer: check it against the documented forms.
  EXPECT_EQ(real14(0.25), "0.25000000E+00");
  EXPECT_EQ(real14(0.0), "0.00000000E+00");
  // A minus sign takes the place of the zero before the point; with both, the field would grow to
  // fifteen characters.
  EXPECT_EQ(real14(-0.00125), "-.12500000E-02");
  EXPECT_EQ(real14(-0.39875), "-.39875000E+00");
  // A three-digit exponent drops the letter E to keep the width: 1.0e-101 is 0.1 times 10 to the
  // -100, hence "-100" directly after the mantissa.
  EXPECT_EQ(real14(1.0e-101), "0.10000000-100");
  EXPECT_EQ(real14(1.5611546e-6), "0.15611546E-05");
}

// Values are compared with exact equality, so the parser has to round each text to the same double
// as the literal beside it. A sign inside the number starts an exponent even without a letter:
// "-.31415927+101" is -0.31415927 times 10 to the 101, or -3.1415927e100.
TEST(RealField, EveryWrittenFormReadsBack) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"0.25000000E+00", 0.25},
      {"0.00000000E+00", 0.0},
      {"-.12500000E-02", -0.00125},
      {"-.39875001E+00", -0.39875001},
      {"0.10000000-100", 1.0e-101},
      {"-.31415927+101", -3.1415927e100},
      {"0.62446183E-05", 0.62446183e-5},
      {"0.20000000949949026", 0.20000000949949026},  // free format of the time
      {"1.0e-05", 1.0e-5},
      {"0", 0.0},
      {"3200", 3200.0},
      {"+.5E+01", 5.0},
      {"2.5D0", 2.5},
      {"1e-400", 0.0},  // below the range of double
  };
  for (const Case& c : cases) {
    const auto v = parse_real(c.text);
    // The fatal assertion ends the test here, because dereferencing an empty optional on the next
    // line would be undefined.
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // NaN compares unequal even to itself, so these two cannot be rows of the table above.
  EXPECT_TRUE(std::isnan(*parse_real("NaN")));
  EXPECT_TRUE(std::isnan(*parse_real("nan")));
  EXPECT_EQ(*parse_real("Infinity"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*parse_real("-Infinity"), -std::numeric_limits<double>::infinity());
  // A number too large for double becomes infinity and one too small becomes zero; neither counts
  // as malformed text.
  EXPECT_EQ(*parse_real("1e400"), std::numeric_limits<double>::infinity());
}

// The whole text has to be consumed and each part needs its digits. In "0.1-1-1" the first "-1"
// can be an exponent, but the second is left over; "0.1+" has an exponent sign without digits.
// Hexadecimal "0x10" is refused although strtod would take it.
TEST(RealField, TextThatIsNoNumberIsRejected) {
  for (const char* text : {"", "-", "+", ".", "E+00", "0.1.2", "0.1E", "0.1E+", "0.12345678E+00x", "0.1-1-1",
                           "0x10", "abc", "1..5", "0.1E+0.5", "--1", "Infinit", "0.1+"}) {
    EXPECT_FALSE(parse_real(text).has_value()) << '"' << text << '"';
  }
  EXPECT_EQ(parse_integer("-1"), -1);
  EXPECT_EQ(parse_integer("+3200"), 3200);
  // An integer is judged by its spelling and not its value: "1.0" and "1e3" are whole numbers but
  // are refused.
  for (const char* text : {"", "1.0", "1e3", "12a", "-"}) EXPECT_FALSE(parse_integer(text).has_value()) << text;
}

// Three particles with distinct values in every column.
std::vector<Particle> three_particles() {
  std::vector<Particle> ps(3);
  for (int k = 0; k < 3; ++k) {
    Particle& q = ps[static_cast<std::size_t>(k)];
    q.x = -0.39875 + 0.3 * k;
    q.y = 0.01125 - 0.01 * k;
    q.vx = -0.5 + 0.25 * k;
    // Exponents this small force the form without the letter E, so files built from these
    // particles also put that form through the reader.
    q.vy = 1.0e-101 * (k + 1);
    // Divided by 2 or 3, the mass needs more than the eight digits of a field, so a comparison
    // after reading back must use the rounded value.
    q.mass = 6.2446183e-6 / (k + 1);
    q.rho = 1.0 - 0.25 * k;
    q.p = 0.1795 + k;
    q.u = 2.5 - k;
    q.itype = k == 2 ? -1 : 1;
    q.hsml = 0.0025 * (k + 1);
  }
  return ps;
}

TEST(ParticleFiles, ATripleOfEachDimensionReadsBackColumnByColumn) {
  for (int dim : {1, 2, 3}) {
    SCOPED_TRACE(dim);
    ScratchDir dir;
    const auto ps = three_particles();
    auto text = triple_text(ps, "0.20000000949949026", dim == 3 ? 2 : dim);
    // Only the position text is replaced; the state and other texts carry no coordinates and serve
    // any dimension. The second number of the count line stays 2 while the set must report 3, so
    // the dimension has to come from the width of the position lines: 3, 5 or 7 values.
    if (dim == 3) {
      // A three-dimensional position line: index, x, y, z, vx, vy, vz.
      text.xv = " 3 2 0.20000000949949026\n";
      for (int k = 1; k <= 3; ++k) {
        const Particle& q = ps[static_cast<std::size_t>(k - 1)];
        // The constant z of 0.5 equals none of the vx values -0.5, -0.25 and 0, so a reader that
        // took vx from its two-dimensional column would fail the check below.
        text.xv += " " + testing::int_field(k, 6) + "  " + real14(q.x) + "  " + real14(q.y) + "  " + real14(0.5) +
                   "  " + real14(q.vx) + "  " + real14(q.vy) + "  " + real14(-0.5) + "\n";
      }
    }
    write_triple(dir, text);
    const ParticleSet set = read_particle_set(result_files_in(dir.path()));
    EXPECT_EQ(set.dim, dim);
    EXPECT_EQ(set.time, 0.20000000949949026);
    // The count is checked fatally first, since the loop indexes the columns without bounds
    // checks.
    ASSERT_EQ(set.count(), 3);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(set.x[k], ps[k].x);
      EXPECT_DOUBLE_EQ(set.vx[k], ps[k].vx);
      EXPECT_DOUBLE_EQ(set.mass[k], testing::rounded(ps[k].mass));
      EXPECT_DOUBLE_EQ(set.rho[k], ps[k].rho);
      EXPECT_DOUBLE_EQ(set.p[k], ps[k].p);
      EXPECT_DOUBLE_EQ(set.u[k], ps[k].u);
      EXPECT_EQ(set.itype[k], ps[k].itype);
      EXPECT_DOUBLE_EQ(set.hsml[k], ps[k].hsml);
    }
  }
}

TEST(ParticleFiles, CommasCarriageReturnsTrailingBlankLinesAndAnIntegerTimeAreAccepted) {
  ScratchDir dir;
  // Commas, blanks and both together separate values, even within one file. The carriage return
  // must be stripped, or the last field of a line, here the time "0", would not parse as a number.
  dir.write("a.txt", "2,2,0\r\n1, 0.5, 0.0, 0.25, 0.0\r\n2 0.75 0 0.5 0\r\n\r\n");
  dir.write("b.txt", "1 1e-6 1 1 2.5\n2 1e-6 0.25 0.1795 1.795\n\n\n");
  dir.write("c.txt", "1 1 0.0025\n2 1 0.0025\n");
  // The paths are given directly in the order position, state, other, so the names of the files
  // play no part.
  const ParticleSet set = read_particle_set({dir.file("a.txt"), dir.file("b.txt"), dir.file("c.txt")});
  EXPECT_EQ(set.time, 0.0);
  // Trailing blank lines must not count as extra particles, which would be refused.
  ASSERT_EQ(set.count(), 2);
  EXPECT_EQ(set.x[1], 0.75);
  EXPECT_EQ(set.vx[1], 0.5);
  EXPECT_EQ(set.u[1], 1.795);
}

// Each broken triple must be refused with a message naming the file and the line.
TEST(ParticleFiles, BrokenFilesAreRefusedWithFileAndLine) {
  struct Case {
    const char* what;
    std::function<void(testing::TripleText&)> breakage;
    const char* message;  // expected part of the message, after the directory
  };
  // Lines count from 1, and the newline of the replaced line stays. The text must have that many
  // lines: a failed search gives npos, and npos + 1 wraps to 0, the start of the text.
  auto replace_line = [](std::string& text, int number, const std::string& line) {
    std::size_t start = 0;
    for (int k = 1; k < number; ++k) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    text.replace(start, end - start, line);
  };
  const Case cases[] = {
      {"empty position file", [](auto& t) { t.xv = ""; }, "f_xv.txt:1: the file is empty"},
      {"count line too short", [&](auto& t) { replace_line(t.xv, 1, " 3 2"); }, "f_xv.txt:1: 2 values where"},
      {"count not an integer", [&](auto& t) { replace_line(t.xv, 1, " 3.0 2 0.2"); },
       "f_xv.txt:1: the particle count is not an integer: \"3.0\""},
      {"time not a number", [&](auto& t) { replace_line(t.xv, 1, " 3 2 0.2s"); },
       "f_xv.txt:1: the time is not a number: \"0.2s\""},
      {"negative time", [&](auto& t) { replace_line(t.xv, 1, " 3 2 -0.2"); }, "f_xv.txt:1: the time \"-0.2\""},
      {"position line of no dimension", [&](auto& t) { replace_line(t.xv, 2, "      1  0.1  0.2  0.3  0.4  0.5  0.6  0.7  0.8"); },
       "f_xv.txt:2: 9 values: a position line holds"},
      {"position line shorter than the first", [&](auto& t) { replace_line(t.xv, 3, "      2  0.1  0.2  0.3"); },
       "f_xv.txt:3: 4 values where 5 are expected"},
      {"malformed field", [&](auto& t) { replace_line(t.state, 2, "      2  0.1E-05  0.75000X00E+00  0.1E+01  0.1E+01"); },
       "f_state.txt:2: the density is not a number: \"0.75000X00E+00\""},
      {"state line missing a value", [&](auto& t) { replace_line(t.state, 3, "      3  0.1E-05  0.5E+00  0.1E+01"); },
       "f_state.txt:3: 4 values where 5 are expected"},
      {"state file a line short", [](auto& t) { t.state = t.state.substr(0, t.state.rfind('\n', t.state.size() - 2) + 1); },
       "f_state.txt:3: the file ends before particle 3"},
      {"position file a line short", [](auto& t) { t.xv = t.xv.substr(0, t.xv.rfind('\n', t.xv.size() - 2) + 1); },
       "f_xv.txt:4: the file ends before particle 3"},
      {"an extra particle line", [](auto& t) { t.other += "      4     1  0.25000000E-02\n"; },
       "f_other.txt:4: more particle lines than the 3 particles"},
      {"lines out of order", [&](auto& t) { replace_line(t.other, 1, "      2     1  0.25000000E-02"); },
       "f_other.txt:1: particle index 2 where 1 is expected"},
      {"type not an integer", [&](auto& t) { replace_line(t.other, 2, "      2   1.0  0.25000000E-02"); },
       "f_other.txt:2: itype is not an integer: \"1.0\""},
      {"hsml not a number", [&](auto& t) { replace_line(t.other, 3, "      3     1  -"); },
       "f_other.txt:3: hsml is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Text and directory are made anew for each case, so one breakage is the only reason for a
    // refusal.
    auto text = triple_text(three_particles(), "0.2");
    c.breakage(text);
    write_triple(dir, text);
    try {
      (void)read_particle_set(result_files_in(dir.path()));
      // Reached only when the reader did not throw; it records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      // Searching for directory and message as one string ties file name, line number and reason
      // together in that order.
      EXPECT_NE(std::string(e.what()).find(dir.path() + "/" + c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ParticleFiles, AMissingFileIsNamed) {
  for (const char* missing : {"f_xv.txt", "f_state.txt", "f_other.txt"}) {
    ScratchDir dir;
    write_triple(dir, triple_text(three_particles(), "0.2"));
    // The full triple is written first and one file removed, so the other two are readable and the
    // error can only concern the missing one.
    std::filesystem::remove(dir.file(missing));
    try {
      (void)read_particle_set(result_files_in(dir.path()));
      ADD_FAILURE() << "accepted without " << missing;
    } catch (const InputError& e) {
      // The path is followed directly by the reason, with no line number, as no line was read.
      EXPECT_NE(std::string(e.what()).find(dir.file(missing) + ": cannot open the file"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace sph_compare
