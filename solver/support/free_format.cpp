/*
 * Reads whitespace- or comma-separated values from a console stream or a regular file and ends the
 * program with a located message when a value does not fit. A caller opens a record with
 * begin_record or begin_line, then pulls values with next_int or next_real. Both go through
 * next_token, which fetches lines with read_line and hands the token to the parse functions. The
 * position, the current line and the column of the last token are shared state, and the error
 * messages are built from them. The parse functions touch no reader state and report failure
 * through their results.
 */
#include "solver/support/free_format.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the token is folded to lower case, so `word` must be given in lower case.
bool equals_word(std::string_view token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = token[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

// A token as it may be shown in a message: at most 40 characters, printable.
std::string shown(std::string_view token) {
  std::string s;
  for (char c : token.substr(0, 40)) s += (c >= 32 && c < 127) ? c : '?';
  if (token.size() > 40) s += "...";
  return s;
}

}  // namespace

// On failure `value` is left untouched, and `out_of_range` tells a well-formed integer that does
// not fit an int from text that is no integer.
bool parse_int_token(std::string_view token, int& value, bool& out_of_range) {
  out_of_range = false;
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  if (k == token.size()) return false;
  long long v = 0;
  for (; k < token.size(); ++k) {
    if (!is_digit(token[k])) return false;
    // Stops accumulating above ten thousand million, so v stays below about 1.1e11 and cannot
    // overflow however long the token is. The loop still checks the remaining digits, so a long
    // number ending in a letter is malformed, not out of range.
    if (v <= 10'000'000'000LL) v = v * 10 + (token[k] - '0');
  }
  if (negative) v = -v;
  // Tested after the sign is applied, because the negative side reaches one further: -2147483648
  // is accepted, while 2147483648 is out of range.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    out_of_range = true;
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// Rebuilds the token in `normal` in a spelling strtod understands, then converts that. NaN and
// infinity are accepted here; next_real refuses them.
bool parse_real_token(std::string_view token, double& value, bool& out_of_range) {
  out_of_range = false;
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  const std::string_view body = token.substr(k);
  if (equals_word(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (equals_word(body, "inf") || equals_word(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }

  // Mantissa: digits with at most one point, at least one digit.
  std::string normal;
  normal.reserve(token.size() + 2);
  if (negative) normal += '-';
  int digits = 0;
  bool point = false;
  for (; k < token.size(); ++k) {
    const char c = token[k];
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    normal += c;
  }
  // Refuses an empty token, a lone sign, a lone point and an exponent without a mantissa such as
  // "e5".
  if (digits == 0) return false;

  // Exponent: a letter E, D or Q with an optional sign, or a sign alone (0.10000000-100).
  if (k < token.size()) {
    // A sign without a letter is not consumed here, so the sign step below still finds it:
    // "0.1-100" becomes "0.1e-100", and "1.5D+03" becomes "1.5e+03".
    const char c = token[k];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      ++k;
    } else if (c != '+' && c != '-') {
      return false;
    }
    normal += 'e';
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) normal += token[k++];
    const std::size_t first_digit = k;
    for (; k < token.size() && is_digit(token[k]); ++k) normal += token[k];
    // An exponent needs at least one digit and must end the token, so "1e" and "1e5x" are both
    // refused.
    if (k == first_digit || k != token.size()) return false;
  }

  // The conversion takes exponents of any length: leading zeros count for nothing, a zero
  // mantissa stays zero, a huge exponent gives infinity (out of range) or zero (a tiny value).
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(normal.c_str(), &end);
  if (end != normal.c_str() + normal.size()) return false;
  // strtod may set ERANGE for underflow too, so the infinity test singles out overflow: "1e400" is
  // out of range, while "1e-400" passes as a tiny value or zero.
  if (errno == ERANGE && std::isinf(v)) {
    out_of_range = true;
    return false;
  }
  value = v;
  return true;
}

// The stream stays the caller's: the destructor does not close it.
FreeFormatReader::FreeFormatReader(std::FILE* stream, std::string source)
    : stream_(stream), owns_stream_(false), is_console_(true), source_(std::move(source)) {}

namespace {

// The kind of a file that is not a regular one, for the message.
const char* file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// Opens a regular file for reading; anything else stops the program. The file is opened without
// waiting: opening a FIFO would otherwise wait for a writer forever.
std::FILE* open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fatal(" >>> ERROR <<< : cannot open file " + path + ": " + std::strerror(errno));
  struct stat info {};
  std::string fault;
  // The check runs on the open descriptor, not on the path, so it describes the very file that
  // will be read even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    fault = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    fault = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    fault = std::string("it is not a regular file (") + file_kind(info.st_mode) + ")";
  }
  std::FILE* stream = nullptr;
  if (fault.empty()) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream = ::fdopen(fd, "r");
    if (stream == nullptr) fault = std::strerror(errno);
  }
  // Each fault text was taken before this point, since close may change errno. A null stream means
  // the descriptor was not handed over to fdopen and still has to be closed here.
  if (stream == nullptr) {
    ::close(fd);
    fatal(" >>> ERROR <<< : cannot read file " + path + ": " + fault);
  }
  return stream;
}

}  // namespace

FreeFormatReader::FreeFormatReader(const std::string& path)
    : stream_(open_regular_file(path)), owns_stream_(true), is_console_(false), source_(path) {}

FreeFormatReader::~FreeFormatReader() {
  if (owns_stream_ && stream_ != nullptr) std::fclose(stream_);
}

std::string FreeFormatReader::where() const {
  if (is_console_) return source_ + ", line " + std::to_string(line_number_);
  return "file " + source_ + ", line " + std::to_string(line_number_);
}

// next_int and next_real end in a call that leads here and have no return after it, so this must
// not return.
void FreeFormatReader::stop(const std::string& problem) const { fatal(" >>> ERROR <<< : " + problem); }

void FreeFormatReader::fail(std::string_view what, std::string_view kind, std::string_view token) const {
  stop(where() + ", column " + std::to_string(column_) + ": expected " + std::string(what) + " (" +
       std::string(kind) + "), found \"" + shown(token) + "\"");
}

// Drops whatever is left of the current line; the values that follow may spread over several
// lines, and blank lines between them are skipped.
void FreeFormatReader::begin_record() {
  have_line_ = false;
  one_line_ = false;
}

// The next value request reads a fresh line, and all values up to the next begin_record must stand
// on it. A blank line therefore stops the program instead of being skipped.
void FreeFormatReader::begin_line() {
  have_line_ = false;
  one_line_ = true;
}

void FreeFormatReader::end_record() { have_line_ = false; }

// Reads the next line into line_; false at the end of the input.
bool FreeFormatReader::read_line() {
  if (is_console_) console::flush();
  line_.clear();
  // Tells an empty line, which is valid, from the end of the input, where no character arrives at
  // all.
  bool any = false;
  bool ended = false;
  int c = 0;
  while ((c = std::getc(stream_)) != EOF) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    if (line_.size() == max_line_length) {
      // The number otherwise goes up only once a line is complete, so it is raised here first to
      // make the message name the line being read.
      ++line_number_;
      stop(where() + ": the line is longer than " + std::to_string(max_line_length) + " characters");
    }
    line_ += static_cast<char>(c);
  }
  // getc returns EOF for a read error as well as for the end, so without this test a failing disk
  // would look like a short file.
  if (std::ferror(stream_)) {
    const int error = errno;
    stop("cannot read " + (is_console_ ? "the " + source_ : "file " + source_) + ": " + std::strerror(error));
  }
  if (!any) return false;
  ++line_number_;
  // A last line without a newline is accepted from the console only.
  if (!ended && !is_console_) stop(where() + ": the line has no line end (the file is cut short)");
  pos_ = 0;
  have_line_ = true;
  return true;
}

// The returned view points into line_, so it holds only until the next line is read. On return
// pos_ stands just behind the token and column_ holds its 1-based start.
std::string_view FreeFormatReader::next_token(std::string_view what) {
  for (;;) {
    if (have_line_) {
      while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) {
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
        column_ = start + 1;
        if (pos_ - start > max_value_length) {
          stop(where() + ", column " + std::to_string(column_) + ": expected " + std::string(what) +
               ", found a value longer than " + std::to_string(max_value_length) + " characters");
        }
        return std::string_view(line_).substr(start, pos_ - start);
      }
      if (one_line_) stop(where() + ": expected " + std::string(what) + ", found the end of the line");
    }
    // The record continues on the next line.
    if (!read_line()) {
      const std::string place =
          is_console_ ? source_ : "file " + source_ + " after line " + std::to_string(line_number_);
      stop(place + ": end of input while reading " + std::string(what));
    }
  }
}

int FreeFormatReader::next_int(std::string_view what) {
  const std::string_view token = next_token(what);
  int value = 0;
  bool out_of_range = false;
  if (parse_int_token(token, value, out_of_range)) return value;
  double real = 0;
  bool real_out_of_range = false;
  // Must come before the attempt to read a real: 3000000000 also parses as a finite real and would
  // be reported as a fraction.
  if (out_of_range) fail(what, "an integer in the 32-bit range", token);
  if (parse_real_token(token, real, real_out_of_range) && std::isfinite(real)) {
    fail(what, "an integer, not a fraction", token);
  }
  fail(what, "an integer", token);
}

double FreeFormatReader::next_real(std::string_view what) {
  const std::string_view token = next_token(what);
  double value = 0;
  bool out_of_range = false;
  if (parse_real_token(token, value, out_of_range)) {
    if (std::isfinite(value)) return value;
    fail(what, "a finite number", token);
  }
  if (out_of_range) fail(what, "a number within the double-precision range", token);
  fail(what, "a number", token);
}

// Looks only at the line already held, so it is false right after begin_line or begin_record,
// before a value has been read. Skipping separators here does not change what next_token returns.
bool FreeFormatReader::more_on_line() {
  if (!have_line_) return false;
  while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
  return pos_ < line_.size();
}

// The token is not parsed, so text that is no number passes too, but a missing value still stops
// the program.
void FreeFormatReader::skip_value(std::string_view what) { next_token(what); }

// For a value that parsed but breaks a caller's rule. It quotes the text from column_ to pos_, so
// call it straight after reading that value, before the position moves on.
void FreeFormatReader::refuse_value(std::string_view what, std::string_view rule) const {
  const std::size_t start = column_ > 0 ? column_ - 1 : 0;
  stop(where() + ", column " + std::to_string(column_) + ": " + std::string(what) + " " + std::string(rule) +
       ", found \"" + shown(std::string_view(line_).substr(start, pos_ - start)) + "\"");
}

// Reads a record of a single integer: from the line "7, 8" it returns 7 and the rest is dropped.
int FreeFormatReader::read_int(std::string_view what) {
  begin_record();
  const int value = next_int(what);
  end_record();
  return value;
}

}  // namespace tessola
