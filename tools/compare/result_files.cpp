/*
 * Turns three text files that describe one saved state into a single ParticleSet, or throws
 * InputError with the path and usually the line of the first fault met. Each file is loaded whole
 * and cut into lines, then into values, as string views that point back into the loaded text.
 * read_particle_set drives this: it takes the count and time from the position file, derives the
 * dimension from its second line, then walks all three files in step, particle by particle.
 * Numbers go through parse_real and parse_integer, which return nullopt on bad text; small
 * wrappers turn that into an error with its location.
 */
#include "tools/compare/result_files.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace sph_compare {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only A to Z, so the result does not depend on the locale. The size test comes first
// because the loop indexes b with positions of a.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// [+-]? followed by digits with at most one point somewhere, at least one digit.
bool is_mantissa(std::string_view m) {
  std::size_t k = 0;
  if (k < m.size() && (m[k] == '+' || m[k] == '-')) ++k;
  bool digit = false, point = false;
  for (; k < m.size(); ++k) {
    if (is_digit(m[k])) {
      digit = true;
    } else if (m[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Rejects text such as "-" or "." that has no digit at all, while "5." and ".5" both pass.
  return digit;
}

// [+-]? digits
bool is_exponent(std::string_view e) {
  std::size_t k = 0;
  if (k < e.size() && (e[k] == '+' || e[k] == '-')) ++k;
  // An exponent mark with nothing after it, as in "1.0E" or "1.0E-", is refused here.
  if (k == e.size()) return false;
  for (; k < e.size(); ++k) {
    if (!is_digit(e[k])) return false;
  }
  return true;
}

// A run of separators counts as one, so "1, 2" gives two values and a blank line gives none.
// Treating '\r' as a separator lets files with CRLF line ends parse the same way. The returned
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> split_values(std::string_view line) {
  std::vector<std::string_view> values;
  std::size_t k = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
  while (k < line.size()) {
    while (k < line.size() && separator(line[k])) ++k;
    const std::size_t start = k;
    while (k < line.size() && !separator(line[k])) ++k;
    if (k > start) values.push_back(line.substr(start, k - start));
  }
  return values;
}

// The lines of a whole file, without their line ends.
struct TextFile {
  std::string path;
  // Owns the characters that the views in lines refer to, so it must stay unchanged, and the
  // object must not be copied or moved and then outlived, once load has filled it.
  std::string text;
  std::vector<std::string_view> lines;
};

void load(TextFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  if (!in) {
    // errno is taken before the message is built, since the string operations could overwrite it.
    const int error = errno;
    throw InputError(file.path + ": cannot open the file" + (error != 0 ? std::string(" (") + std::strerror(error) + ")" : ""));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw InputError(file.path + ": cannot read the file");
  file.text = buffer.str();
  std::string_view all(file.text);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    // A last line without '\n' still counts. A final '\n' adds no empty line, because start then
    // equals the size and the loop ends.
    if (end == std::string_view::npos) end = all.size();
    file.lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
}

// line_number counts from 1, so it is one more than the index into file.lines. Since this never
// returns, callers can use a value directly after their check.
[[noreturn]] void fail(const TextFile& file, std::size_t line_number, const std::string& what) {
  throw InputError(file.path + ":" + std::to_string(line_number) + ": " + what);
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q.append(text);
  q += '"';
  return q;
}

// The words NaN and Infinity count as numbers here, so a caller that needs a finite value has to
// test for it.
double real_at(const TextFile& file, std::size_t line_number, std::string_view text, const char* name) {
  const auto value = parse_real(text);
  if (!value) fail(file, line_number, std::string(name) + " is not a number: " + quoted(text));
  return *value;
}

long long integer_at(const TextFile& file, std::size_t line_number, std::string_view text, const char* name) {
  const auto value = parse_integer(text);
  if (!value) fail(file, line_number, std::string(name) + " is not an integer: " + quoted(text));
  return *value;
}

// Values of the line of particle k (line number first_line + k - 1), checked for their number
// and for the particle index in front.
std::vector<std::string_view> particle_line(const TextFile& file, std::size_t first_line, int k, std::size_t expected,
                                            const char* layout) {
  const std::size_t number = first_line + static_cast<std::size_t>(k) - 1;
  if (number > file.lines.size()) {
    fail(file, number, "the file ends before particle " + std::to_string(k) + " (a line of " + layout + " expected)");
  }
  auto values = split_values(file.lines[number - 1]);
  // A blank line between particles has 0 values and fails here. The test also guarantees that
  // values[0] exists for the index check below.
  if (values.size() != expected) {
    fail(file, number, std::to_string(values.size()) + " values where " + std::to_string(expected) + " are expected (" +
                           layout + ")");
  }
  const long long index = integer_at(file, number, values[0], "the particle index");
  if (index != k) {
    fail(file, number, "particle index " + std::to_string(index) + " where " + std::to_string(k) + " is expected");
  }
  return values;
}

// Blank lines after the last particle are accepted; a line with any value on it is an error.
void expect_no_more_particles(const TextFile& file, std::size_t after_line, int count) {
  for (std::size_t n = after_line + 1; n <= file.lines.size(); ++n) {
    if (!split_values(file.lines[n - 1]).empty()) {
      fail(file, n, "more particle lines than the " + std::to_string(count) + " particles of the count line");
    }
  }
}

}  // namespace

// Checks the shape of the text first, then rebuilds it in a form std::from_chars understands,
// which knows neither the letter D nor an exponent without a letter.
std::optional<double> parse_real(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;

  bool negative = false;
  std::string_view word = text;
  if (word.front() == '-') {
    negative = true;
    word.remove_prefix(1);
  }
  if (equals_ignoring_case(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (equals_ignoring_case(word, "infinity") || equals_ignoring_case(word, "inf")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }

  // Split into mantissa and exponent: at the letter E (or D), or else at a sign after the first
  // character (the three-digit exponent form 0.10000000-100).
  std::string_view mantissa = text, exponent;
  const std::size_t e = text.find_first_of("eEdD");
  if (e != std::string_view::npos) {
    mantissa = text.substr(0, e);
    exponent = text.substr(e + 1);
    if (!is_exponent(exponent)) return std::nullopt;
  } else {
    // The search starts at position 1 so that a leading minus is not taken for the exponent's
    // sign. "-0.5-100" splits into "-0.5" and "-100" and is rebuilt as "-0.5e-100".
    const std::size_t sign = text.find_first_of("+-", 1);
    if (sign != std::string_view::npos) {
      mantissa = text.substr(0, sign);
      exponent = text.substr(sign);
      if (!is_exponent(exponent)) return std::nullopt;
    }
  }
  if (!is_mantissa(mantissa)) return std::nullopt;

  std::string normal(mantissa);
  if (!exponent.empty()) {
    normal += 'e';
    normal += exponent.front() == '+' ? exponent.substr(1) : exponent;
  }
  double value = 0.0;
  const char* first = normal.data();
  const char* last = normal.data() + normal.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ptr != last) return std::nullopt;
  // from_chars leaves value untouched in this case, so the result has to be made here: "1.0D+400"
  // comes back as infinity.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of double: a tiny value becomes a signed zero, a huge one an infinity.
    const bool neg = normal.front() == '-';
    const bool tiny = !exponent.empty() && exponent.front() == '-';
    if (tiny) return neg ? -0.0 : 0.0;
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

// The whole text must be used up, so "3.0" and "12x" give nullopt, as does a number too large for
// long long.
std::optional<long long> parse_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

TriplePaths result_files_in(const std::string& directory) {
  // An empty directory means the current one, which also keeps dir.back() valid on the next line.
  // "out" and "out/" both lead to "out/f_xv.txt".
  std::string dir = directory.empty() ? "." : directory;
  if (dir.back() != '/') dir += '/';
  return {dir + "f_xv.txt", dir + "f_state.txt", dir + "f_other.txt"};
}

ParticleSet read_particle_set(const TriplePaths& paths) {
  TextFile xv{paths.xv, {}, {}}, state{paths.state, {}, {}}, other{paths.other, {}, {}};
  load(xv);
  load(state);
  load(other);

  ParticleSet set;

  // Count line: particle count, 2, time.
  if (xv.lines.empty()) fail(xv, 1, "the file is empty (the count line \"count 2 time\" expected)");
  const auto head = split_values(xv.lines[0]);
  if (head.size() < 3) {
    fail(xv, 1, std::to_string(head.size()) + " values where the count line \"count 2 time\" has 3");
  }
  const long long count = integer_at(xv, 1, head[0], "the particle count");
  // Tested while still a long long, so the later cast to int cannot change the value.
  if (count < 0 || count > std::numeric_limits<int>::max() / 2) {
    fail(xv, 1, "the particle count " + std::to_string(count) + " is out of range");
  }
  set.time = real_at(xv, 1, head[2], "the time");
  // parse_real accepts NaN and Infinity, so finiteness is tested separately. The particle values
  // below get no such test, and a NaN density is stored as it is.
  if (!std::isfinite(set.time) || set.time < 0.0) fail(xv, 1, "the time " + quoted(head[2]) + " is not a time >= 0");
  const int n = static_cast<int>(count);

  // Dimension from the first particle line: index, dim positions, dim velocities.
  if (n > 0) {
    if (xv.lines.size() < 2) fail(xv, 2, "the file ends before particle 1");
    const std::size_t values = split_values(xv.lines[1]).size();
    if (values != 3 && values != 5 && values != 7) {
      fail(xv, 2, std::to_string(values) + " values: a position line holds the index, dim positions and dim velocities "
                  "(3, 5 or 7 values)");
    }
    // Five values give (5 - 1) / 2 = 2 dimensions. With a count of 0 this block is skipped and dim
    // stays 0. Every later position line must have the same number of values as this first one.
    set.dim = static_cast<int>((values - 1) / 2);
  }
  const std::size_t xv_values = static_cast<std::size_t>(1 + 2 * set.dim);
  const std::string xv_layout = "index, " + std::to_string(set.dim) + " positions, " + std::to_string(set.dim) + " velocities";

  set.x.reserve(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const std::size_t number = static_cast<std::size_t>(k) + 1;
    const auto a = particle_line(xv, 2, k, xv_values, xv_layout.c_str());
    set.x.push_back(real_at(xv, number, a[1], "x"));
    // Only the first coordinate is kept; the others are parsed so that bad text in them still
    // raises an error.
    for (int d = 2; d <= set.dim; ++d) (void)real_at(xv, number, a[static_cast<std::size_t>(d)], "a position");
    // Velocities start after the index and dim positions: for dim 2, a[1] and a[2] are positions,
    // a[3] is vx and a[4] the second velocity.
    set.vx.push_back(real_at(xv, number, a[static_cast<std::size_t>(1 + set.dim)], "vx"));
    for (int d = 2; d <= set.dim; ++d) {
      (void)real_at(xv, number, a[static_cast<std::size_t>(set.dim + d)], "a velocity");
    }

    const auto b = particle_line(state, 1, k, 5, "index, mass, rho, p, u");
    const std::size_t sn = static_cast<std::size_t>(k);
    set.mass.push_back(real_at(state, sn, b[1], "the mass"));
    set.rho.push_back(real_at(state, sn, b[2], "the density"));
    set.p.push_back(real_at(state, sn, b[3], "the pressure"));
    set.u.push_back(real_at(state, sn, b[4], "the internal energy"));

    const auto c = particle_line(other, 1, k, 3, "index, itype, hsml");
    const long long type = integer_at(other, sn, c[1], "itype");
    // Checked before the narrowing cast, since parse_integer accepts the full long long range.
    if (type < std::numeric_limits<int>::min() || type > std::numeric_limits<int>::max()) {
      fail(other, sn, "itype " + std::to_string(type) + " is out of range");
    }
    set.itype.push_back(static_cast<int>(type));
    set.hsml.push_back(real_at(other, sn, c[2], "hsml"));
  }
  // Missing lines were already reported inside the loop, so only surplus ones remain to be found.
  // The position file starts one line later because of its count line.
  expect_no_more_particles(xv, static_cast<std::size_t>(n) + 1, n);
  expect_no_more_particles(state, static_cast<std::size_t>(n), n);
  expect_no_more_particles(other, static_cast<std::size_t>(n), n);
  return set;
}

}  // namespace sph_compare
