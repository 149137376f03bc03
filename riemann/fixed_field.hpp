// Fixed-point number fields of the result files and of the console record.
//
// A value is written in fixed-point notation with `decimals` digits after the point, rounded to
// nearest (the exact binary value; ties to even), right-aligned in `width` characters:
// fixed_field(0.5f, 14, 6) is six blanks and "0.500000". A value whose text is longer than the
// field, and a value that has no fixed-point form (not-a-number, infinities), is written as
// `width` asterisks. Negative values that round to zero keep their sign: "-0.000000".
#pragma once

#include <string>

namespace riemann {

// Appends exactly `width` characters (width at most 64); false when they are asterisks.
bool append_fixed(std::string& out, float value, int width, int decimals);
std::string fixed_field(float value, int width, int decimals);

// The field of the result files: 14 characters, six decimals.
inline constexpr int result_field_width = 14;
inline constexpr int result_field_decimals = 6;
// Values on one line of a result file; each value is followed by two blanks.
inline constexpr int result_values_per_line = 5;

// Appends values to result-file text: each value in the 14-character field followed by two
// blanks, a line end after every fifth value and after the last one. Returns the position (from
// 0) of the first value written as asterisks, or -1 when every value fits its field.
int append_result_values(std::string& out, const float* values, int count);

}  // namespace riemann
