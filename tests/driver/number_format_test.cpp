/*
 * Compares the text made from numbers with fixed strings and with what printf gives for the same
 * value. real14 and real12 write fields of constant width with a leading 0 or minus sign before
 * the point, put_int fills a given width, and Line builds free-format text. printf puts the point
 * after the first digit, so its digits are regrouped and its exponent raised by one before they
 * are compared with a real14 field.
 */
#include "solver/support/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "solver/support/console.hpp"

namespace tessola {
namespace {

TEST(RealField, WorkedValues) {
  // The width stays at 14 in each row: a minus sign replaces the leading zero, a three-digit
  // exponent replaces the letter E, and NaN and the infinities are padded with blanks on the left.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.25, "0.25000000E+00"},
      {0.0, "0.00000000E+00"},
      {-0.0, "0.00000000E+00"},  // negative zero is not a negative value
      {-0.00125, "-.12500000E-02"},
      {1.0e-101, "0.10000000-100"},
      {-1.0e-101, "-.10000000-100"},
      {1.0e150, "0.10000000+151"},
      {0.999999999, "0.10000000E+01"},  // rounding carries into the exponent
      {-0.999999999, "-.10000000E+01"},
      {1.5611546e-6, "0.15611546E-05"},
      {0.0025, "0.25000000E-02"},
      {-0.5, "-.50000000E+00"},
      {double(0.4f), "0.40000001E+00"},
      {-0.39875, "-.39875000E+00"},
      {1.0, "0.10000000E+01"},
      {123456789.0, "0.12345679E+09"},
      {std::numeric_limits<double>::max(), "0.17976931+309"},
      {1.0e308, "0.10000000+309"},  // beyond the scaling table: two factors
      {-9.9e307, "-.99000000+308"},
      {std::numeric_limits<double>::denorm_min(), "0.49406565-323"},
      {std::numeric_limits<double>::quiet_NaN(), "           NaN"},
      {std::numeric_limits<double>::infinity(), "      Infinity"},
      {-std::numeric_limits<double>::infinity(), "     -Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(real14(c.value), c.text) << c.value;
}

TEST(RealField, TwelveCharacterForm) {
  EXPECT_EQ(real12(0.123456), "0.123456E+00");
  EXPECT_EQ(real12(-0.123456), "-.123456E+00");
  EXPECT_EQ(real12(-9.8), "-.980000E+01");
  EXPECT_EQ(real12(0.0), "0.000000E+00");
  // Rounding to six digits turns 0.9999996 into 1.00000, so the digits become 100000 and the
  // exponent goes up by one.
  EXPECT_EQ(real12(0.9999996), "0.100000E+01");
}

// The digits agree with C's correctly rounded %.7E for any double: the field is 0.d1..d8 where
// printf gives d1.d2..d8.
TEST(RealField, DigitsAgreeWithPrintfOnRandomValues) {
  // The fixed seed repeats the same values on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int n = 0; n < 100000; ++n) {
    // The exponent is binary: 2 to the power 300 is about 2e90, which bounds the magnitudes.
    const double v = std::ldexp(mantissa(random), exponent(random));
    char ref[40];
    // Without a sign the positions are fixed: the first digit at 0, the point at 1, seven digits
    // from 2, the E at 9 and the signed exponent from 10.
    std::snprintf(ref, sizeof ref, "%.7E", std::fabs(v));
    const std::string field = real14(v);
    ASSERT_EQ(field.size(), 14u);
    std::string digits = std::string(1, ref[0]) + std::string(ref + 2, 7);
    ASSERT_EQ(field.substr(2, 8), digits) << v;
    ASSERT_EQ(field[0], v < 0 ? '-' : '0');
    // Moving the point one place left raises the exponent by one: 1.0000000E+00 becomes
    // 0.10000000E+01. Zero has no leading digit to move and keeps E+00.
    const int e = std::atoi(ref + 10) + (v == 0 ? 0 : 1);
    char tail[16];
    // Both branches give four characters, such as E-05 or -100.
    if (std::abs(e) <= 99) {
      std::snprintf(tail, sizeof tail, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    } else {
      std::snprintf(tail, sizeof tail, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
    }
    ASSERT_EQ(field.substr(10), tail) << v;
  }
}

// Values whose ninth significant digit is a 5, near or at a rounding tie.
TEST(RealField, NearTiesRoundAsPrintf) {
  std::mt19937_64 random(99);
  std::uniform_int_distribution<long long> mantissa(10000000, 99999999);
  std::uniform_int_distribution<int> exponent(-300, 290);
  for (int n = 0; n < 20000; ++n) {
    char text[48];
    // The 5 is appended as ninth digit in decimal: 12345678 and -3 give 123456785e-3. The largest
    // value stays below 1e299 and the smallest is near 1e-292, so none overflows or becomes
    // subnormal.
    std::snprintf(text, sizeof text, "%lld5e%d", mantissa(random), exponent(random));
    const double v = std::strtod(text, nullptr);
    char ref[40];
    std::snprintf(ref, sizeof ref, "%.7E", v);
    ASSERT_EQ(real14(v).substr(2, 8), std::string(1, ref[0]) + std::string(ref + 2, 7)) << text;
  }
  // The first three are exactly representable, so they are true ties, which round to the even
  // digit: 123456785 keeps 12345678, while 999999995 carries over to 10000000.
  for (double v : {123456785.0, 12345678.5, 999999995.0, 0.5}) {
    char ref[40];
    std::snprintf(ref, sizeof ref, "%.7E", v);
    EXPECT_EQ(real14(v).substr(2, 8), std::string(1, ref[0]) + std::string(ref + 2, 7)) << v;
  }
}

TEST(Integers, RightAlignedOrAsterisks) {
  char buf[8] = {};
  EXPECT_TRUE(put_int(buf, 4, -1));
  EXPECT_EQ(std::string(buf, 4), "  -1");
  EXPECT_TRUE(put_int(buf, 6, 3201));
  EXPECT_EQ(std::string(buf, 6), "  3201");
  // The sign counts towards the width: -10 needs three characters, so a width of two yields false
  // and asterisks.
  EXPECT_FALSE(put_int(buf, 2, -10));
  EXPECT_EQ(std::string(buf, 2), "**");
}

TEST(FreeFormat, LinesBeginWithOneBlankAndNumbersFollowTheirText) {
  // A number is set off by one blank, unless the text before it already ends in one, as in the row
  // with 3200 particles below. Text follows a number as it stands, and a first text that begins
  // with blanks gets no further one.
  EXPECT_EQ((Line() << 3200 << 2 << 0).str(), " 3200 2 0");
  EXPECT_EQ((Line() << "**** Particle:" << 330 << " maximal interactions:" << 42).str(),
            " **** Particle: 330 maximal interactions: 42");
  EXPECT_EQ((Line() << " >> Statistics: interactions per particle:").str(),
            " >> Statistics: interactions per particle:");
  EXPECT_EQ((Line() << "      Total number of particles   " << 3200).str(), "      Total number of particles   3200");
  // A float is written with the digits a float needs; widened to double it would show
  // 0.6666666865348816.
  EXPECT_EQ((Line() << "**** Average :" << 2.0f / 3.0f).str(), " **** Average : 0.6666667");
  // A whole real keeps its .0, which tells it from an integer.
  EXPECT_EQ((Line() << 10.0).str(), " 10.0");
  EXPECT_EQ((Line() << 1.0e-5).str(), " 1.0e-05");
  EXPECT_EQ((Line() << 0.1).str(), " 0.1");
}

}  // namespace
}  // namespace tessola
