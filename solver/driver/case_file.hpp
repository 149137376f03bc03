// The case file of a Riemann problem (`tessola --case FILE`): the twelve values of the exact
// solver's input file, one per line, read and checked exactly as that solver reads them, so that
// one file serves both programs and a file that one of them refuses the other refuses too, with
// the same words.
//
// Each value is the first value of its own line in free format: values are separated by blanks,
// tabs or commas, a line without any value is passed over, and the rest of a value's line is a
// comment. Lines after the twelfth value are not read. The values, in this order:
//   domain_length, diaphragm, cells (an integer), gamma, output_time,
//   rho_left, u_left, p_left, rho_right, u_right, p_right, pressure_scale
// Reals are decimal numbers (1, -0.5, .125, 2.5E-3, 1.0D+00) rounded once, straight to single
// precision; a value too small for it reads as zero, one too large is refused, and words such as
// NaN or Infinity are no numbers. cells is a whole number in the 32-bit range.
//
// Refused where they are read: a density or a pressure that is not positive, gamma not above 1,
// a pressure scale of zero, a negative output time (-0 included), more than max_case_cells
// points. The particle solver uses neither the number of points nor the pressure scale (they
// belong to the exact solver's profile) but checks them alike.
//
// Only a regular file is read (a FIFO or a device is refused). A line longer than max_case_line
// characters (its line end, LF or CR LF, not counted) or a value
// longer than max_case_token is refused, so that a file without line ends cannot fill the memory.
// Every fault stops the program through fatal() with the file as it was named, the line and the
// value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessola {

// The values of a case file, each as read (single precision), widened to double.
struct CaseValues {
  double domain_length = 0;
  double diaphragm = 0;
  int cells = 0;
  double gamma = 0;
  double output_time = 0;
  double rho_left = 0, u_left = 0, p_left = 0;
  double rho_right = 0, u_right = 0, p_right = 0;
  double pressure_scale = 0;
};

inline constexpr std::size_t max_case_line = 65536;
inline constexpr std::size_t max_case_token = 1024;
// The most sampling points that a case may ask of the exact solver's profile.
inline constexpr int max_case_cells = 1000000;

// Reads the case file at `path`. Stops the program with the fault's message otherwise.
CaseValues read_case_file(const std::string& path);

// The reason a case file is refused, or empty when it is read: the message that read_case_file
// stops with, without the error prefix of the console. For tests and tools that check a file
// without stopping.
std::string case_file_fault(const std::string& path, CaseValues& values);

// One token: true when the whole token is a number of the kind. A number out of range gives false
// with out_of_range set.
bool case_integer(std::string_view token, int& value, bool& out_of_range);
bool case_real(std::string_view token, float& value, bool& out_of_range);

}  // namespace tessola
