// The input files of bralin: the selector file naming the case and the case's input file.
//
// Selector: the first two characters of the first line are the case code; a shorter line is
// padded with blanks (a line end CR LF counts as a line end). The code becomes part of the
// file names "bralin" + code + extension, so a code holding '/' or a control character is
// refused.
//
// Input file: twelve values, each the first value of its own line in free format. Values are
// separated by blanks, tabs or commas; a line without any value is passed over and the value
// is taken from the next line; the rest of a value's line (a comment) is ignored. Reals are
// decimal numbers such as 1, -0.5, .125, 2.5E-3 or 1.0D+00, read straight to single precision
// (a value too small for it reads as zero); line 3 needs an integer in the 32-bit range.
// Words such as NaN or Infinity are no numbers, and a value beyond single precision is refused,
// so every value read is finite.
//
// Values that cannot describe a gas are refused where they are read: a density or a pressure that
// is not positive (no state of the gas has a pressure of zero: its sound speed would be zero and
// the pressure functions of the iteration divide by it), gamma not above 1, a pressure scale of
// zero, and a negative output time (a negative zero included: it would turn the profile around
// the diaphragm). A number of points above max_points is refused: the profile is held in memory
// whole before it is written (about 80 bytes a point). Any other domain length, diaphragm
// position and point count is taken as written (below 1 point: an empty profile).
//
// A line longer than max_line_length characters (its line end, LF or CR LF, not counted) or a
// value longer than max_token_length characters is refused: no file of this kind holds such a
// line, and a file without line ends (a device, say) must not fill the memory. Lines after the
// twelfth value are not read.
//
// Only regular files are read: a FIFO, a device or a directory in place of a file is refused
// before anything is read from it (a FIFO would otherwise keep the program waiting).
//
// Every fault is reported by a ProgramError whose message names the file and the line; a file
// that cannot be read gives "Cannot read file <name>: <reason>". The texts of all these messages
// are kept together at the top of case_files.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "riemann/program_error.hpp"

namespace riemann {

struct CaseInput {
  float domain_length;
  float diaphragm;
  int cells;
  float gamma;
  float output_time;
  float rho_left;
  float u_left;
  float p_left;
  float rho_right;
  float u_right;
  float p_right;
  float pressure_scale;
};

inline constexpr const char* selector_file_name = "pr.txt";

inline constexpr std::size_t max_line_length = 65536;
// The most points of a profile.
inline constexpr int max_points = 1000000;
inline constexpr std::size_t max_token_length = 1024;

// Reads the case code (always two characters) from the selector file at `path`; `shown` is
// the name used in messages.
std::string read_case_code(const std::string& path, const std::string& shown);

// "bralin" + code + extension (extension with its point, e.g. ".ini").
std::string case_file_name(const std::string& code, std::string_view extension);

// Reads the twelve values of the input file at `path`; `shown` is the name used in messages.
CaseInput read_case_input(const std::string& path, const std::string& shown);

// Opens a regular file for reading and returns its descriptor; `shown` names it in messages.
// A file that cannot be opened, or that is not a regular file, throws ProgramError.
int open_regular_file(const std::string& path, const std::string& shown);

// Parsers of one token: true when the whole token is a number of the kind. A token that is a
// number but out of range gives false with out_of_range set.
bool parse_integer(std::string_view token, int& value, bool& out_of_range);
bool parse_real(std::string_view token, float& value, bool& out_of_range);

}  // namespace riemann
