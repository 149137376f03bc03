/*
 * Feeds short texts to FreeFormatReader, from a memory stream standing in for the console or from
 * a file opened by path, and compares the values read and the error texts. Records are read value
 * by value between begin_record and end_record, or in one step with read_int. Failing reads run
 * inside fatal_message, which hands the error text back as a string to compare whole.
 * parse_real_token is also called directly, without a reader.
 */
#include "solver/support/free_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;

// A reader over a text, as if typed on the console.
struct Typed {
  explicit Typed(const std::string& text) : storage(text) {
    // The stream reads the buffer of storage itself, so storage must stay in place and unchanged
    // while the stream is open. The size leaves out the terminating null, so input ends with the
    // last character of the text.
    stream = fmemopen(storage.data(), storage.size(), "r");
  }
  // The destructor body runs before the members are destroyed, so the stream is closed while its
  // buffer still exists.
  ~Typed() { std::fclose(stream); }
  std::string storage;
  std::FILE* stream;
};

TEST(FreeFormatReading, ValuesContinueOntoFurtherLinesAndTheRestOfTheLastLineIsSkipped) {
  Typed in("  1, 2\n\n3 4 5 extra words\n6\n");
  FreeFormatReader r(in.stream, "console");
  r.begin_record();
  EXPECT_EQ(r.next_int("a"), 1);
  EXPECT_EQ(r.next_int("b"), 2);
  EXPECT_EQ(r.next_int("c"), 3);  // continues past the blank line
  EXPECT_EQ(r.next_int("d"), 4);
  r.end_record();                  // 5 and the words are skipped
  EXPECT_EQ(r.read_int("e"), 6);
}

TEST(FreeFormatReading, RealForms) {
  // The exponent letter may be D or absent: 0.10000000-100 is 0.1 times 1e-100, hence 1.0e-101. A
  // value too small for a double, 1e-400, is accepted as zero, while 1e999 is refused further
  // down.
  const struct {
    const char* token;
    double value;
  } cases[] = {
      {"1.5", 1.5},          {"-.12500000E-02", -0.00125}, {"0.10000000-100", 1.0e-101},
      {"0.17976931+309", 0.17976931e309}, {"1.0D+00", 1.0}, {"2", 2.0},
      {"+3.", 3.0},          {"1e-400", 0.0},              {"0.25000000E+00", 0.25},
  };
  for (const auto& c : cases) {
    double v = 0;
    bool out_of_range = false;
    EXPECT_TRUE(parse_real_token(c.token, v, out_of_range)) << c.token;
    EXPECT_EQ(v, c.value) << c.token;
  }
  double v = 0;
  bool oor = false;
  EXPECT_TRUE(parse_real_token("NaN", v, oor));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(parse_real_token("-Infinity", v, oor));
  EXPECT_EQ(v, -INFINITY);
  for (const char* bad : {"abc", "", ".", "1.2.3", "1e", "1e+", "--1", "1x", "E5", "0x10", "1e999"}) {
    EXPECT_FALSE(parse_real_token(bad, v, oor)) << bad;
  }
}

TEST(FreeFormatReading, ErrorsNameWhatWasExpectedAndWhere) {
  const struct {
    const char* input;
    bool integer;
    const char* message;
  } cases[] = {
      {"abc\n", true,
       " >>> ERROR <<< : console, line 1, column 1: expected the number of time steps (an integer), found \"abc\""},
      {"\n\n2.5\n", true,
       " >>> ERROR <<< : console, line 3, column 1: expected the number of time steps (an integer, not a fraction), "
       "found \"2.5\""},
      {"3000000000\n", true,
       " >>> ERROR <<< : console, line 1, column 1: expected the number of time steps (an integer in the 32-bit range), "
       "found "
       "\"3000000000\""},
      {"", true, " >>> ERROR <<< : console: end of input while reading the number of time steps"},
      {"\n  \n", true, " >>> ERROR <<< : console: end of input while reading the number of time steps"},
      {"x1\n", false,
       " >>> ERROR <<< : console, line 1, column 1: expected the number of time steps (a number), found \"x1\""},
      {"nan\n", true, " >>> ERROR <<< : console, line 1, column 1: expected the number of time steps (an integer), found \"nan\""},
      {" Infinity\n", false,
       " >>> ERROR <<< : console, line 1, column 2: expected the number of time steps (a finite number), found "
       "\"Infinity\""},
  };
  for (const auto& c : cases) {
    const std::string message = fatal_message([&] {
      Typed in(c.input);
      FreeFormatReader r(in.stream, "console");
      if (c.integer) {
        r.read_int("the number of time steps");
      } else {
        // next_real reads within an open record, whereas read_int above opens its own.
        r.begin_record();
        r.next_real("the number of time steps");
      }
    });
    EXPECT_EQ(message, c.message) << c.input;
  }
}

TEST(FreeFormatReading, FileErrorsNameTheFileAndLine) {
  testing::RunDirectory dir;
  testing::write_text("../data2/f.txt", "1 2\n3 x\n");
  const std::string message = fatal_message([] {
    FreeFormatReader r("../data2/f.txt");
    r.begin_record();
    r.next_int("a");
    r.end_record();
    r.begin_record();
    // This takes the 3 of the second line, so the next call meets the x in column 3.
    r.next_real("b");
    r.next_real("the density");
  });
  EXPECT_EQ(message, " >>> ERROR <<< : file ../data2/f.txt, line 2, column 3: expected the density (a number), found \"x\"");
  EXPECT_EQ(fatal_message([] { FreeFormatReader r("../data2/none.txt"); }),
            " >>> ERROR <<< : cannot open file ../data2/none.txt: No such file or directory");
  EXPECT_EQ(fatal_message([] {
              FreeFormatReader r("../data2/f.txt");
              // Each read_int drops the rest of its line: the calls give 1, then 3, and the third
              // meets the end of the file. If the rest were kept, the third call would return 3
              // without an error.
              for (int k = 0; k < 3; ++k) r.read_int("a particle index");
            }),
            " >>> ERROR <<< : file ../data2/f.txt after line 2: end of input while reading a particle index");
}

}  // namespace
}  // namespace tessola
