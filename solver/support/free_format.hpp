// Free-format reading of the console and of particle files.
//
// A record's values are separated by blanks or commas. A record begins on the next line,
// continues onto further lines while it needs more values, and the rest of its last line is
// skipped. A missing or malformed number, an integer outside the 32-bit range, a fraction where
// an integer is required, or the end of the input stops the program with a message that names
// what was expected and where (the console, or the file and its line).
//
// Reals may be written as 1.5, -.125E-02, 1.0D+00, 0.10000000-100 (a three-digit exponent
// without its letter), NaN or Infinity.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessola {

class FreeFormatReader {
 public:
  // Reads from an open stream (the console); `source` names it in messages ("console").
  FreeFormatReader(std::FILE* stream, std::string source);
  // Opens a file for reading; a file that cannot be opened stops the program.
  explicit FreeFormatReader(const std::string& path);
  ~FreeFormatReader();
  FreeFormatReader(const FreeFormatReader&) = delete;
  FreeFormatReader& operator=(const FreeFormatReader&) = delete;

  // Starts a record: its first value comes from the next line.
  void begin_record();
  int next_int(std::string_view what);
  double next_real(std::string_view what);
  // Ends a record: the rest of its last line is skipped.
  void end_record();

  // A record of one integer.
  int read_int(std::string_view what);

  // Number of the line read last (1 for the first line).
  long line_number() const { return line_number_; }

 private:
  std::string_view next_token(std::string_view what);
  [[noreturn]] void fail(std::string_view what, std::string_view kind, std::string_view token) const;
  std::string where() const;

  std::FILE* stream_;
  bool owns_stream_;
  bool is_console_;
  std::string source_;
  std::string line_;
  std::size_t pos_ = 0;
  bool have_line_ = false;
  long line_number_ = 0;
};

// Parsers of one token, used by the reader (and by tests): true when the whole token is a
// number of the required kind.
bool parse_int_token(std::string_view token, int& value, bool& out_of_range);
bool parse_real_token(std::string_view token, double& value, bool& out_of_range);

}  // namespace tessola
