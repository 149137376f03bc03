// What the harnesses share: a failed invariant that stops the fuzzer, splitting one input into
// several files, a private directory tree, and a reference reading of free-format text that the
// readers are compared with.
//
// The reference follows the rules the readers document (free_format.hpp, case_files.hpp), in
// its own plain way, and converts numbers with the C library; where the two disagree the
// harness stops with both results.
#pragma once

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the fuzzer when an invariant fails; libFuzzer then saves the input as a crash.
#define FUZZ_CHECK(condition, detail)                                                   \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::ostringstream fuzz_detail_;                                                  \
      fuzz_detail_ << detail;                                                           \
      std::fprintf(stderr, "\n== invariant failed at %s:%d: %s\n== %s\n", __FILE__, __LINE__, \
                   #condition, fuzz_detail_.str().c_str());                             \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// Splits at the first count - 1 separator bytes: exactly `count` pieces when the input holds
// enough separators, fewer otherwise (the last piece keeps any further separators).
inline std::vector<std::string> split(const std::uint8_t* data, std::size_t size, char separator,
                                      std::size_t count) {
  std::vector<std::string> pieces;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (pieces.size() + 1 < count) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  FUZZ_CHECK(static_cast<bool>(out), "cannot write the harness's own file " << path);
}

inline std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private directory tree for the whole fuzzing process, removed at exit: run/ with data1/
// and data2/ beside it, as the particle solver expects, and cases/ for bralin. It lies in
// memory (/dev/shm) where there is such a file system, unless TMPDIR says otherwise: the
// harnesses write their files for every input.
class Tree {
 public:
  Tree() {
    std::filesystem::path base = "/dev/shm";
    if (std::getenv("TMPDIR") != nullptr || ::access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "tessola-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary directory");
    root_ = pattern;
    for (const char* sub : {"/run", "/data1", "/data2", "/cases"}) std::filesystem::create_directory(root_ + sub);
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

inline const Tree& tree() {
  static Tree t;
  return t;
}

// The working directory is <tree>/run while one input is read, and as before afterwards (so
// that libFuzzer's own relative paths stay valid).
class InRunDirectory {
 public:
  InRunDirectory() {
    FUZZ_CHECK(::getcwd(previous_, sizeof previous_) != nullptr, "cannot get the working directory");
    FUZZ_CHECK(::chdir(tree().path("run").c_str()) == 0, "cannot enter " << tree().path("run"));
  }
  ~InRunDirectory() {
    if (::chdir(previous_) != 0) std::abort();
  }
  InRunDirectory(const InRunDirectory&) = delete;
  InRunDirectory& operator=(const InRunDirectory&) = delete;

 private:
  char previous_[4096];
};

// ---- Reference number tokens ------------------------------------------------------------------

enum class Kind { number, out_of_range, not_a_number };

struct RefInt {
  Kind kind;
  int value;
};

// An integer: an optional sign and decimal digits, in the 32-bit range.
inline RefInt ref_int(std::string_view token) {
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return {Kind::not_a_number, 0};
  for (char c : digits) {
    if (c < '0' || c > '9') return {Kind::not_a_number, 0};
  }
  // Leading zeros do not count towards the range.
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  long long magnitude = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return {Kind::out_of_range, 0};
  const long long v = negative ? -magnitude : magnitude;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return {Kind::out_of_range, 0};
  return {Kind::number, static_cast<int>(v)};
}

template <class T>
struct RefReal {
  Kind kind;
  T value;
};

// The decimal number of a token in the C library's notation ("-1.5e+3"), or nothing.
// Mantissa: digits with at most one point, at least one digit. Exponent: one of the letters
// in `letters` with an optional sign and digits, or (with sign_exponent) a sign and digits.
inline std::optional<std::string> c_notation(std::string_view token, std::string_view letters, bool sign_exponent) {
  std::string out;
  std::size_t k = 0;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) out += token[k++];
  const std::size_t mantissa = k;
  std::size_t digits = 0, points = 0;
  while (k < token.size() && ((token[k] >= '0' && token[k] <= '9') || token[k] == '.')) {
    if (token[k] == '.') {
      if (++points > 1) return std::nullopt;
    } else {
      ++digits;
    }
    ++k;
  }
  if (digits == 0) return std::nullopt;
  out.append(token.substr(mantissa, k - mantissa));
  if (k == token.size()) return out;
  if (letters.find(token[k]) != std::string_view::npos) {
    ++k;
  } else if (!(sign_exponent && (token[k] == '+' || token[k] == '-'))) {
    return std::nullopt;
  }
  out += 'e';
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) out += token[k++];
  const std::size_t first = k;
  while (k < token.size() && token[k] >= '0' && token[k] <= '9') ++k;
  if (k == first || k != token.size()) return std::nullopt;
  out.append(token.substr(first));
  return out;
}

inline bool same_word(std::string_view token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(token[k])) != word[k]) return false;
  }
  return true;
}

// A real of the particle solver (double precision): 1.5, -.125E-02, 1.0D+00, 0.1-100, NaN,
// Infinity. A value beyond the double range is out of range; a tiny one reads as zero.
inline RefReal<double> ref_real(std::string_view token) {
  std::string_view body = token;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (same_word(body, "nan")) return {Kind::number, std::numeric_limits<double>::quiet_NaN()};
  if (same_word(body, "inf") || same_word(body, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return {Kind::number, negative ? -inf : inf};
  }
  const auto text = c_notation(token, "eEdDqQ", true);
  if (!text) return {Kind::not_a_number, 0};
  const double v = std::strtod(text->c_str(), nullptr);
  if (std::isinf(v)) return {Kind::out_of_range, 0};
  return {Kind::number, v};
}

// A real of bralin (single precision, read straight to float): no words, exponent letters
// E and D only. A value beyond the float range is out of range; a tiny one reads as zero.
inline RefReal<float> ref_real_single(std::string_view token) {
  const auto text = c_notation(token, "eEdD", false);
  if (!text) return {Kind::not_a_number, 0};
  const float v = std::strtof(text->c_str(), nullptr);
  if (std::isinf(v)) return {Kind::out_of_range, 0};
  return {Kind::number, v};
}

// Equal values: the same bits, or both not-a-number.
inline bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// ---- Reference free-format records -------------------------------------------------------------

// The lines of a text as a line reader sees them: split at '\n'; a last line without its '\n'
// counts when it holds anything.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool free_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// The caps of the particle solver's reader (free_format.hpp).
constexpr std::size_t max_line_length = 65536;
constexpr std::size_t max_value_length = 1024;

// Records of free-format values of the particle solver: a record starts on the next line and
// leaves the rest of its last line. A record of the console takes its values from as many lines
// as it needs; a record of one line (a particle's line) only from its first. A line of a file
// must end with its line end. Lines and values have their caps.
class RefRecords {
 public:
  // What the reading of the next value met.
  enum class Outcome { value, end_of_input, end_of_line, cut_short, line_too_long, value_too_long };
  struct Next {
    Outcome outcome;
    std::string_view token;  // with Outcome::value and Outcome::value_too_long
    std::size_t column;      // of the token, from 1
  };

  // in_file: the lines must end with their line ends.
  RefRecords(const std::string& text, bool in_file) : in_file_(in_file) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        lines_.push_back({text.substr(start), false});
        break;
      }
      lines_.push_back({text.substr(start, end - start), true});
      start = end + 1;
    }
  }

  void begin(bool one_line = false) {
    have_line_ = false;
    one_line_ = one_line;
  }
  void end() { have_line_ = false; }

  Next next() {
    for (;;) {
      if (have_line_) {
        const std::string& line = lines_[line_ - 1].text;
        while (pos_ < line.size() && free_separator(line[pos_])) ++pos_;
        if (pos_ < line.size()) {
          const std::size_t start = pos_;
          while (pos_ < line.size() && !free_separator(line[pos_])) ++pos_;
          const std::string_view token = std::string_view(line).substr(start, pos_ - start);
          return {token.size() > max_value_length ? Outcome::value_too_long : Outcome::value, token, start + 1};
        }
        if (one_line_) return {Outcome::end_of_line, {}, 0};
      }
      if (line_ == lines_.size()) return {Outcome::end_of_input, {}, 0};
      ++line_;
      pos_ = 0;
      have_line_ = true;
      if (lines_[line_ - 1].text.size() > max_line_length) return {Outcome::line_too_long, {}, 0};
      if (in_file_ && !lines_[line_ - 1].ended) return {Outcome::cut_short, {}, 0};
    }
  }

  // Number of the line read last (1 for the first).
  std::size_t line() const { return line_; }

  // Whether the line of the record holds another value.
  bool more_on_line() {
    if (!have_line_) return false;
    const std::string& line = lines_[line_ - 1].text;
    while (pos_ < line.size() && free_separator(line[pos_])) ++pos_;
    return pos_ < line.size();
  }

 private:
  struct Line {
    std::string text;
    bool ended;
  };
  std::vector<Line> lines_;
  bool in_file_;
  std::size_t line_ = 0;
  std::size_t pos_ = 0;
  bool have_line_ = false;
  bool one_line_ = false;
};

// What a message must say about where a reading stopped and why, after `source` ("console" or
// "file <path>"): the place of the line, and with a value its column.
inline std::string stop_place(const std::string& source, const RefRecords::Next& n, std::size_t line) {
  using O = RefRecords::Outcome;
  const std::string at = source + ", line " + std::to_string(line);
  switch (n.outcome) {
    case O::end_of_input:
      return source == "console" ? "console: end of input" : source + " after line " + std::to_string(line) + ":";
    case O::end_of_line:
      return at + ": expected";
    case O::cut_short:
      return at + ": the line has no line end";
    case O::line_too_long:
      return at + ": the line is longer than";
    case O::value_too_long:
    case O::value:
      return at + ", column " + std::to_string(n.column) + ": expected";
  }
  return {};
}

// A plain reading of a particle-file triple (position, state and property file, in
// ../data2/), as the loaders read it: the count record at the head of the position file, then
// one line of each file per particle. The place where it stops is where a loader must stop.
class RefTriple {
 public:
  // texts: the files that exist, in the order of `names` (a missing one cuts the list short).
  RefTriple(const std::vector<std::string>& texts, const char* const (&names)[3])
      : files_{RefRecords(texts.size() > 0 ? texts[0] : "", true), RefRecords(texts.size() > 1 ? texts[1] : "", true),
               RefRecords(texts.size() > 2 ? texts[2] : "", true)},
        present_(static_cast<int>(texts.size())),
        names_(names) {}

  // The first missing file, or -1.
  int missing() const { return present_ < 3 ? present_ : -1; }

  // What the message of a reading that stops in file f must say: the file cannot be opened,
  // its end came early, a line is short, cut or too long, or the value just taken is too long
  // or no number of the kind required.
  std::string place(int f) const {
    const std::string name = "../data2/" + std::string(names_[f]);
    if (f >= present_) return "cannot open file " + name;
    if (refused_) {
      return "file " + name + ", line " + std::to_string(files_[f].line()) + ", column " + std::to_string(last_.column) +
             ": the ";
    }
    return stop_place("file " + name, last_, files_[f].line());
  }

  // What the message of a count outside its range must say.
  std::string count_place() const {
    return "file ../data2/" + std::string(names_[0]) + ", line " + std::to_string(files_[0].line()) +
           ": the number of";
  }

  // The count record at the head of the position file. With `saved_time` (a saved state) the
  // value after the count is passed over, and a third value, when the line holds one, must be a
  // finite number.
  bool count(int& out, bool saved_time = false) {
    files_[0].begin();
    bool ok = next_int(0, out);
    if (ok && saved_time && files_[0].more_on_line()) {
      last_ = files_[0].next();
      ok = last_.outcome == RefRecords::Outcome::value;
      double time = 0;
      if (ok && files_[0].more_on_line()) ok = next_real(0, time);
    }
    files_[0].end();
    return ok;
  }

  // The next line of each file for one particle: position and velocity (2 dim values), mass,
  // density, pressure, energy, then the smoothing length into v, the type into type. On false,
  // `failed` is the file where the reading stopped. A real particle (`real`) has a positive mass,
  // density and smoothing length and an internal energy that is not negative.
  bool particle(int dim, double* v, int& type, int& failed, bool real = false) {
    int number = 0;
    files_[0].begin(true);
    if (!next_int(0, number)) return (failed = 0, false);
    for (int k = 0; k < 2 * dim; ++k) {
      if (!next_real(0, v[k])) return (failed = 0, false);
    }
    files_[0].end();
    files_[1].begin(true);
    if (!next_int(1, number)) return (failed = 1, false);
    for (int k = 0; k < 4; ++k) {
      if (!next_real(1, v[2 * dim + k])) return (failed = 1, false);
      const double x = v[2 * dim + k];
      if (real && ((k < 2 && !(x > 0)) || (k == 3 && x < 0))) return (refused_ = true, failed = 1, false);
    }
    files_[1].end();
    files_[2].begin(true);
    if (!next_int(2, number) || !next_int(2, type) || !next_real(2, v[2 * dim + 4])) return (failed = 2, false);
    if (real && !(v[2 * dim + 4] > 0)) return (refused_ = true, failed = 2, false);
    files_[2].end();
    return true;
  }

 private:
  bool next_int(int f, int& out) {
    last_ = files_[f].next();
    if (last_.outcome != RefRecords::Outcome::value) return false;
    const auto v = ref_int(last_.token);
    out = v.value;
    return v.kind == Kind::number;
  }
  // Only finite values: NaN and Infinity are refused.
  bool next_real(int f, double& out) {
    last_ = files_[f].next();
    if (last_.outcome != RefRecords::Outcome::value) return false;
    const auto v = ref_real(last_.token);
    out = v.value;
    return v.kind == Kind::number && std::isfinite(v.value);
  }

  RefRecords files_[3];
  int present_;
  const char* const (&names_)[3];
  RefRecords::Next last_{RefRecords::Outcome::value, {}, 0};
  bool refused_ = false;  // the value just taken breaks the rules of a real particle
};

}  // namespace fuzz
