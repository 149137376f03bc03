#include "riemann/case_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace riemann {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A token as shown in a message: at most 40 characters, control characters as '?'.
std::string shown_token(std::string_view token) {
  std::string s;
  for (char c : token.substr(0, 40)) s += is_control(static_cast<unsigned char>(c)) ? '?' : c;
  if (token.size() > 40) s += "...";
  return s;
}

// ---- The refusals -------------------------------------------------------------------------------
//
// Every message of a fault in the selector or the input file, in one place. `shown` is the name
// of the file, `line` the number of its line (from 1), `what` the description of a value
// ("p_left (left pressure, value 8 of 12)") and `token` the text found (shown_token).

std::string cannot_open(const std::string& shown, int error) {
  return "Cannot open file " + shown + ": " + std::strerror(error);
}
std::string cannot_read(const std::string& shown, int error) {
  return "Cannot read file " + shown + ": " + std::strerror(error);
}
std::string not_a_regular_file(const std::string& shown, const char* kind) {
  return "Cannot read file " + shown + ": it is not a regular file (" + kind + ")";
}
std::string line_too_long(const std::string& shown, long line) {
  return "File " + shown + ", line " + std::to_string(line) + ": the line is longer than " +
         std::to_string(max_line_length) + " characters";
}
std::string no_case_code(const std::string& shown) { return "File " + shown + ", line 1: no case code (the file is empty)"; }
std::string code_not_a_file_name(const std::string& shown, const std::string& code, const std::string& fault) {
  return "File " + shown + ", line 1: the case code \"" + shown_token(code) + "\" cannot be part of a file name: " + fault;
}
std::string value_missing(const std::string& shown, long lines_read, const std::string& what) {
  if (lines_read == 0) return "File " + shown + " is empty: " + what + " is missing";
  return "File " + shown + " ends after line " + std::to_string(lines_read) + ": " + what + " is missing";
}
// A fault of the value on a line: "File <shown>, line <line>: <what> <fault>, found "<token>"".
std::string value_fault(const std::string& shown, long line, const std::string& what, const std::string& fault,
                        std::string_view token) {
  return "File " + shown + ", line " + std::to_string(line) + ": " + what + " " + fault + ", found \"" +
         shown_token(token) + "\"";
}
// The faults of value_fault.
std::string longer_than_a_value() { return "is longer than " + std::to_string(max_token_length) + " characters"; }
const char* const outside_integer_range = "is outside the 32-bit integer range";
const char* const not_an_integer = "must be an integer";
const char* const outside_float_range = "is outside the single-precision range";
const char* const not_a_number = "must be a number";
const char* const not_positive = "must be positive";
const char* const negative = "must not be negative";
const char* const not_above_one = "must be greater than 1";
const char* const zero = "must not be zero";
std::string above_max_points() { return "must be at most " + std::to_string(max_points); }

// ---- Reading ----------------------------------------------------------------------------------

// Reads a text file line by line.
class LineFile {
 public:
  LineFile(const std::string& path, const std::string& shown) : shown_(shown) {
    const int fd = open_regular_file(path, shown);
    file_ = ::fdopen(fd, "r");
    if (file_ == nullptr) {
      const int error = errno;
      ::close(fd);
      throw ProgramError(cannot_open(shown_, error));
    }
  }
  ~LineFile() { std::fclose(file_); }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // The next line without its line end; false at the end of the file.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    int c = 0;
    while ((c = std::getc(file_)) != EOF) {
      any = true;
      if (c == '\n') break;
      // One character more than a line may hold: the CR of a CR LF line end.
      if (line.size() > max_line_length) throw ProgramError(line_too_long(shown_, number_ + 1));
      line += static_cast<char>(c);
    }
    if (std::ferror(file_)) throw ProgramError(cannot_read(shown_, errno));
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_line_length) throw ProgramError(line_too_long(shown_, number_ + 1));
    ++number_;
    return true;
  }

  long number() const { return number_; }

 private:
  std::string shown_;
  std::FILE* file_ = nullptr;
  long number_ = 0;
};

// What a value must be besides a number of its kind.
enum class Bound { none, positive, no_sign, above_one, not_zero, points };

struct ValueInfo {
  const char* name;
  const char* meaning;
  Bound bound;
};

constexpr ValueInfo value_infos[12] = {
    {"domain_length", "length of the domain", Bound::none},
    {"diaphragm", "position of the diaphragm", Bound::none},
    {"cells", "number of points", Bound::points},
    {"gamma", "ratio of specific heats", Bound::above_one},
    {"output_time", "output time", Bound::no_sign},
    {"rho_left", "left density", Bound::positive},
    {"u_left", "left velocity", Bound::none},
    {"p_left", "left pressure", Bound::positive},
    {"rho_right", "right density", Bound::positive},
    {"u_right", "right velocity", Bound::none},
    {"p_right", "right pressure", Bound::positive},
    {"pressure_scale", "divisor of the printed pressures and energies", Bound::not_zero},
};

// The fault of a value outside its bound, or empty. A pressure of -0 equals zero and is refused
// as zero is; a time of -0 is refused too: the sign of the time decides on which side of the
// diaphragm each state is sampled.
std::string bound_fault(Bound bound, float v) {
  switch (bound) {
    case Bound::none:
    case Bound::points:
      return {};
    case Bound::positive:
      return v > 0.0f ? std::string() : not_positive;
    case Bound::no_sign:
      return std::signbit(v) ? negative : std::string();
    case Bound::above_one:
      return v > 1.0f ? std::string() : not_above_one;
    case Bound::not_zero:
      return v == 0.0f ? zero : std::string();
  }
  return {};
}

// The kind of a file that is not a regular one, for the message.
const char* file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

}  // namespace

int open_regular_file(const std::string& path, const std::string& shown) {
  // Opened without waiting: opening a FIFO would otherwise wait for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ProgramError(cannot_open(shown, errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw ProgramError(cannot_read(shown, error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) throw ProgramError(cannot_read(shown, EISDIR));
    throw ProgramError(not_a_regular_file(shown, file_kind(info.st_mode)));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool parse_integer(std::string_view token, int& value, bool& out_of_range) {
  out_of_range = false;
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  if (k == token.size()) return false;
  long long v = 0;
  for (; k < token.size(); ++k) {
    if (!is_digit(token[k])) return false;
    if (v <= 10'000'000'000LL) v = v * 10 + (token[k] - '0');
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    out_of_range = true;
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool parse_real(std::string_view token, float& value, bool& out_of_range) {
  out_of_range = false;
  // Normal form for the conversion: sign, mantissa, and an exponent introduced by 'e'.
  std::string normal;
  std::size_t k = 0;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
    if (token[k] == '-') normal += '-';
    ++k;
  }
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
  if (digits == 0) return false;
  if (k < token.size()) {
    const char c = token[k];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    ++k;
    normal += 'e';
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) normal += token[k++];
    const std::size_t first = k;
    for (; k < token.size() && is_digit(token[k]); ++k) normal += token[k];
    if (k == first || k != token.size()) return false;
  }

  const char* begin = normal.data();
  const char* end = begin + normal.size();
  float v = 0.0f;
  const auto result = std::from_chars(begin, end, v);
  if (result.ec == std::errc() && result.ptr == end) {
    value = v;
    return true;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too large for single precision, or too small: a tiny value reads as zero.
    const double wide = std::strtod(normal.c_str(), nullptr);
    if (std::abs(wide) < 1.0) {
      value = normal[0] == '-' ? -0.0f : 0.0f;
      return true;
    }
    out_of_range = true;
  }
  return false;
}

std::string read_case_code(const std::string& path, const std::string& shown) {
  LineFile file(path, shown);
  std::string line;
  if (!file.next(line)) throw ProgramError(no_case_code(shown));
  std::string code = line.substr(0, 2);
  code.resize(2, ' ');
  for (std::size_t k = 0; k < code.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(code[k]);
    if (c == '/') throw ProgramError(code_not_a_file_name(shown, code, "it holds '/'"));
    if (is_control(c)) {
      throw ProgramError(code_not_a_file_name(
          shown, code, "it holds a control character (code " + std::to_string(static_cast<int>(c)) + ")"));
    }
  }
  return code;
}

std::string case_file_name(const std::string& code, std::string_view extension) {
  return "bralin" + code + std::string(extension);
}

CaseInput read_case_input(const std::string& path, const std::string& shown) {
  LineFile file(path, shown);
  float reals[12] = {};
  int cells = 0;
  std::string line;
  for (int n = 0; n < 12; ++n) {
    const ValueInfo& info = value_infos[n];
    const std::string described =
        std::string(info.name) + " (" + info.meaning + ", value " + std::to_string(n + 1) + " of 12)";

    // Each value starts on a new line; lines without a value are passed over.
    std::string_view token;
    for (;;) {
      if (!file.next(line)) throw ProgramError(value_missing(shown, file.number(), described));
      std::size_t start = 0;
      while (start < line.size() && is_separator(line[start])) ++start;
      if (start == line.size()) continue;
      std::size_t stop = start;
      while (stop < line.size() && !is_separator(line[stop])) ++stop;
      token = std::string_view(line).substr(start, stop - start);
      break;
    }

    const auto refuse = [&](const std::string& fault) {
      throw ProgramError(value_fault(shown, file.number(), described, fault, token));
    };
    if (token.size() > max_token_length) refuse(longer_than_a_value());
    bool out_of_range = false;
    if (n == 2) {
      if (!parse_integer(token, cells, out_of_range)) refuse(out_of_range ? outside_integer_range : not_an_integer);
      if (cells > max_points) refuse(above_max_points());
      continue;
    }
    if (!parse_real(token, reals[n], out_of_range)) refuse(out_of_range ? outside_float_range : not_a_number);
    const std::string fault = bound_fault(info.bound, reals[n]);
    if (!fault.empty()) refuse(fault);
  }

  CaseInput input{};
  input.domain_length = reals[0];
  input.diaphragm = reals[1];
  input.cells = cells;
  input.gamma = reals[3];
  input.output_time = reals[4];
  input.rho_left = reals[5];
  input.u_left = reals[6];
  input.p_left = reals[7];
  input.rho_right = reals[8];
  input.u_right = reals[9];
  input.p_right = reals[10];
  input.pressure_scale = reals[11];
  return input;
}

}  // namespace riemann
