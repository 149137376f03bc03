#include "solver/driver/case_file.hpp"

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
#include <memory>

#include "solver/support/fatal.hpp"

namespace tessola {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A value as a message shows it: its first 40 characters, control characters as '?'.
std::string shown(std::string_view token) {
  std::string text;
  for (char c : token.substr(0, 40)) text += control(static_cast<unsigned char>(c)) ? '?' : c;
  if (token.size() > 40) text += "...";
  return text;
}

// What a value must be besides a number.
enum class Rule { any, positive, no_sign, above_one, not_zero, points };

struct Slot {
  const char* name;
  const char* meaning;
  Rule rule;
};

constexpr Slot slots[12] = {
    {"domain_length", "length of the domain", Rule::any},
    {"diaphragm", "position of the diaphragm", Rule::any},
    {"cells", "number of points", Rule::points},
    {"gamma", "ratio of specific heats", Rule::above_one},
    {"output_time", "output time", Rule::no_sign},
    {"rho_left", "left density", Rule::positive},
    {"u_left", "left velocity", Rule::any},
    {"p_left", "left pressure", Rule::positive},
    {"rho_right", "right density", Rule::positive},
    {"u_right", "right velocity", Rule::any},
    {"p_right", "right pressure", Rule::positive},
    {"pressure_scale", "divisor of the printed pressures and energies", Rule::not_zero},
};

// What is wrong with a real of the rule, or nullptr. A time of -0 is refused: its sign decides on
// which side of the diaphragm the exact solver samples each state.
const char* real_fault(Rule rule, float v) {
  switch (rule) {
    case Rule::positive: return v > 0.0f ? nullptr : "must be positive";
    case Rule::no_sign: return std::signbit(v) ? "must not be negative" : nullptr;
    case Rule::above_one: return v > 1.0f ? nullptr : "must be greater than 1";
    case Rule::not_zero: return v == 0.0f ? "must not be zero" : nullptr;
    case Rule::any:
    case Rule::points: return nullptr;
  }
  return nullptr;
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// What a file that is not a regular file is.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// The lines of a file, one at a time; a fault ends the reading with its message. Only a regular
// file is read: a FIFO would wait for a writer, a device may never end.
class Lines {
 public:
  explicit Lines(const std::string& path) : path_(path) {
    // Opened without waiting, so that a FIFO is refused instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      fault_ = "Cannot open file " + path_ + ": " + std::strerror(errno);
      return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      fault_ = "Cannot read file " + path_ + ": " + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      fault_ = "Cannot read file " + path_ + ": " + std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
      fault_ = "Cannot read file " + path_ + ": it is not a regular file (" + kind_of(info.st_mode) + ")";
    }
    if (fault_.empty()) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      file_.reset(::fdopen(fd, "r"));
      if (!file_) fault_ = "Cannot open file " + path_ + ": " + std::strerror(errno);
    }
    if (!file_) ::close(fd);
  }

  // The next line without its line end; false at the end of the file or on a fault.
  bool next(std::string& line) {
    if (!fault_.empty()) return false;
    line.clear();
    bool any = false;
    int c = 0;
    while ((c = std::getc(file_.get())) != EOF) {
      any = true;
      if (c == '\n') break;
      // One character beyond the longest line may be the CR of a CR LF line end.
      if (line.size() > max_case_line) return too_long();
      line += static_cast<char>(c);
    }
    if (std::ferror(file_.get())) {
      fault_ = "Cannot read file " + path_ + ": " + std::strerror(errno);
      return false;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_case_line) return too_long();
    ++count_;
    return true;
  }

  long count() const { return count_; }
  const std::string& fault() const { return fault_; }

 private:
  bool too_long() {
    fault_ = "File " + path_ + ", line " + std::to_string(count_ + 1) + ": the line is longer than " +
             std::to_string(max_case_line) + " characters";
    return false;
  }

  std::string path_;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::string fault_;
  long count_ = 0;
};

}  // namespace

bool case_integer(std::string_view token, int& value, bool& out_of_range) {
  out_of_range = false;
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  if (k == token.size()) return false;
  long long v = 0;
  for (; k < token.size(); ++k) {
    if (!digit(token[k])) return false;
    if (v <= 10'000'000'000LL) v = v * 10 + (token[k] - '0');  // beyond that it is out of range anyway
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    out_of_range = true;
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool case_real(std::string_view token, float& value, bool& out_of_range) {
  out_of_range = false;
  // The token in the form the conversion takes: sign, digits with at most one point, and an
  // exponent introduced by 'e' (the file may write E, d or D).
  std::string text;
  std::size_t k = 0;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
    if (token[k] == '-') text += '-';
    ++k;
  }
  int digits = 0;
  bool point = false;
  for (; k < token.size(); ++k) {
    const char c = token[k];
    if (digit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    text += c;
  }
  if (digits == 0) return false;
  if (k < token.size()) {
    const char c = token[k++];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    text += 'e';
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) text += token[k++];
    const std::size_t first = k;
    while (k < token.size() && digit(token[k])) text += token[k++];
    if (k == first || k != token.size()) return false;
  }

  const char* end = text.data() + text.size();
  float v = 0.0f;
  const auto result = std::from_chars(text.data(), end, v);
  if (result.ec == std::errc() && result.ptr == end) {
    value = v;
    return true;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for single precision reads as a zero of its sign; too large is refused.
    if (std::abs(std::strtod(text.c_str(), nullptr)) < 1.0) {
      value = text[0] == '-' ? -0.0f : 0.0f;
      return true;
    }
    out_of_range = true;
  }
  return false;
}

std::string case_file_fault(const std::string& path, CaseValues& values) {
  Lines file(path);
  float reals[12] = {};
  int cells = 0;
  std::string line;
  for (int n = 0; n < 12; ++n) {
    const Slot& slot = slots[n];
    const std::string described =
        std::string(slot.name) + " (" + slot.meaning + ", value " + std::to_string(n + 1) + " of 12)";

    // The value: the first of the next line that holds one.
    std::string_view token;
    while (token.empty()) {
      if (!file.next(line)) {
        if (!file.fault().empty()) return file.fault();
        if (file.count() == 0) return "File " + path + " is empty: " + described + " is missing";
        return "File " + path + " ends after line " + std::to_string(file.count()) + ": " + described + " is missing";
      }
      std::size_t start = 0;
      while (start < line.size() && separator(line[start])) ++start;
      std::size_t stop = start;
      while (stop < line.size() && !separator(line[stop])) ++stop;
      token = std::string_view(line).substr(start, stop - start);
    }

    const std::string where = "File " + path + ", line " + std::to_string(file.count()) + ": " + described;
    const std::string found = ", found \"" + shown(token) + "\"";
    if (token.size() > max_case_token) {
      return where + " is longer than " + std::to_string(max_case_token) + " characters" + found;
    }
    bool out_of_range = false;
    if (slot.rule == Rule::points) {
      if (!case_integer(token, cells, out_of_range)) {
        return where + (out_of_range ? " is outside the 32-bit integer range" : " must be an integer") + found;
      }
      if (cells > max_case_cells) return where + " must be at most " + std::to_string(max_case_cells) + found;
      continue;
    }
    if (!case_real(token, reals[n], out_of_range)) {
      return where + (out_of_range ? " is outside the single-precision range" : " must be a number") + found;
    }
    if (const char* fault = real_fault(slot.rule, reals[n])) return where + " " + fault + found;
  }
  if (!file.fault().empty()) return file.fault();

  values.domain_length = reals[0];
  values.diaphragm = reals[1];
  values.cells = cells;
  values.gamma = reals[3];
  values.output_time = reals[4];
  values.rho_left = reals[5];
  values.u_left = reals[6];
  values.p_left = reals[7];
  values.rho_right = reals[8];
  values.u_right = reals[9];
  values.p_right = reals[10];
  values.pressure_scale = reals[11];
  return {};
}

CaseValues read_case_file(const std::string& path) {
  CaseValues values;
  const std::string fault = case_file_fault(path, values);
  if (!fault.empty()) fatal(" >>> ERROR <<< : " + fault);
  return values;
}

}  // namespace tessola
