// Number text of the particle solver.
//
// The real-number field of the particle files: scientific notation in exactly 14 characters,
// mantissa between 0.1 and 1 with eight digits after the point, rounded to nearest.
//   0.25 -> 0.25000000E+00    -0.00125 -> -.12500000E-02    1.0e-101 -> 0.10000000-100
// A negative value has no leading zero: the minus sign takes its place. A three-digit exponent
// takes the place of the letter E. Not-a-number and infinities are right-aligned words:
// "           NaN", "      Infinity", "     -Infinity".
// The console's 12-character field is the same form with six digits (0.123456E+00).
//
// Free-format numbers (console lines, count lines): integers as decimal digits; reals as the
// shortest decimal text that reads back to the same value, always with a decimal point.
#pragma once

#include <string>

namespace tessola {

// Writes exactly 14 characters at out.
void put_real14(char* out, double value);
// Writes exactly 12 characters at out (six digits after the point).
void put_real12(char* out, double value);
// Writes an integer right-aligned in `width` characters; returns false (and writes asterisks)
// when it does not fit.
bool put_int(char* out, int width, long long value);

// The same fields as strings.
std::string real14(double value);
std::string real12(double value);

// Free-format numbers, appended to text.
void append_free(std::string& text, long long value);
void append_free(std::string& text, double value);
void append_free(std::string& text, float value);

}  // namespace tessola
