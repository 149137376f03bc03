// Free-format reading of the console and of particle files.
//
// A record's values are separated by blanks or commas; the rest of its last line is skipped.
// A record of the console (begin_record) begins on the next line and continues onto further
// lines while it needs more values. A record of one line (begin_line, a particle's line in a
// particle file) takes all its values from the next line: a line that ends before it is a
// short line, and stops the program.
//
// Only regular files are read: a FIFO (which would keep the program waiting for a writer), a
// device or a directory in place of a file stops the program.
//
// Every line of a file must end with its line end: a last line without one is a file cut
// short. A line longer than max_line_length characters, a value longer than max_value_length,
// a missing or malformed number, a value that is not finite (NaN, Infinity), an integer outside
// the 32-bit range, a fraction where an integer is required, the end of the input and a failed
// read stop the program with a message that names what was expected and where (the console, or
// the file, its line and the column of the value).
//
// Reals may be written as 1.5, -.125E-02, 1.0D+00 or 0.10000000-100 (a three-digit exponent
// without its letter).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessola {

class FreeFormatReader {
 public:
  // The longest line (without its line end) and the longest value that are read: a file
  // without line ends (/dev/zero) cannot fill the memory.
  static constexpr std::size_t max_line_length = 65536;
  static constexpr std::size_t max_value_length = 1024;

  // Reads from an open stream (the console); `source` names it in messages ("console"). Its
  // last line may lack its line end.
  FreeFormatReader(std::FILE* stream, std::string source);
  // Opens a file for reading; a file that cannot be opened, or that is not a regular file (a
  // FIFO, a device, a directory), stops the program.
  explicit FreeFormatReader(const std::string& path);
  ~FreeFormatReader();
  FreeFormatReader(const FreeFormatReader&) = delete;
  FreeFormatReader& operator=(const FreeFormatReader&) = delete;

  // Starts a record: its first value comes from the next line, and it continues onto further
  // lines while it needs values.
  void begin_record();
  // Starts a record of one line: every value comes from the next line.
  void begin_line();
  int next_int(std::string_view what);
  // A finite real.
  double next_real(std::string_view what);
  // Ends a record: the rest of its last line is skipped.
  void end_record();
  // Whether the line of the record holds another value.
  bool more_on_line();
  // Passes over the next value, whatever it holds.
  void skip_value(std::string_view what);
  // Stops the program on the value read last: "<where>, column <c>: <what> <rule>, found "<value>"".
  [[noreturn]] void refuse_value(std::string_view what, std::string_view rule) const;

  // A record of one integer.
  int read_int(std::string_view what);

  // Number of the line read last (1 for the first line).
  long line_number() const { return line_number_; }

 private:
  std::string_view next_token(std::string_view what);
  bool read_line();
  [[noreturn]] void fail(std::string_view what, std::string_view kind, std::string_view token) const;
  [[noreturn]] void stop(const std::string& problem) const;
  std::string where() const;

  std::FILE* stream_;
  bool owns_stream_;
  bool is_console_;
  std::string source_;
  std::string line_;
  std::size_t pos_ = 0;
  std::size_t column_ = 0;  // of the value read last, from 1
  bool have_line_ = false;
  bool one_line_ = false;
  long line_number_ = 0;
};

// Parsers of one token, used by the reader (and by tests): true when the whole token is a
// number of the required kind. The real parser also takes NaN, Inf and Infinity (any case,
// with a sign), which the reader then refuses as not finite.
bool parse_int_token(std::string_view token, int& value, bool& out_of_range);
bool parse_real_token(std::string_view token, double& value, bool& out_of_range);

}  // namespace tessola
