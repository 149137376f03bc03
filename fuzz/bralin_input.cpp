// bralin's input: the selector file pr.txt and the case input file, read by the program.
//
// Input: the text of pr.txt, then '|', then the text of the case input file (stored under the
// name that the selector's case code gives); without '|' there is no input file. Before each
// run the directory also holds an old wave summary file of the case, which a failed run must
// leave as it was.
//
// Invariants:
// - read_case_input returns exactly the twelve values of a plain reading of the file (first
//   token of each line that has one; line 3 a 32-bit integer, the others reals rounded once to
//   single precision) or throws ProgramError exactly when that reading finds no value, a line
//   or a token that is too long, a token that is not a number of the kind or is out of range,
//   a number of points above max_points, or a value that describes no gas (a density or a
//   pressure not above zero, gamma not above 1, a negative output time or -0, a pressure scale
//   of zero), naming the line. A value that describes no gas is never returned.
// - run_bralin returns 0, 1 (bad or missing input, no finite star state, or a result value that
//   a 14-character field of six decimals cannot hold), 2 (vacuum) or 3 (the iteration diverged)
//   as the plain reading, the vacuum condition, the silent iteration and the values sampled from
//   it say. Result files exist only after status 0 or 3, and then whole: the profile one line of
//   five fields per point, the summary five and three fields, no field of asterisks. After any
//   other status the directory is exactly as before (no new file, no temporary left, the old
//   summary unchanged).
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "fuzz_support.hpp"
#include "riemann/case_files.hpp"
#include "riemann/program.hpp"

namespace {

using fuzz::Kind;

// Profiles longer than this are not written: a huge point count is a question of disk space,
// not of reading.
constexpr int max_points_run = 2000;

const std::string old_summary = "an earlier result\n";

struct PlainCase {
  bool code_ok = false;
  std::string code;
  bool input_ok = false;
  std::string place;  // where the reading stops, for the message
  riemann::CaseInput values{};
};

// The case code: the first two characters of the first line (a CR before the line end is no
// character), padded with blanks; no '/' and no control character; the line not too long.
PlainCase plain_code(const std::string& selector) {
  PlainCase p;
  if (selector.empty()) return p;
  std::string line = selector.substr(0, selector.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > riemann::max_line_length) return p;
  p.code = line.substr(0, 2);
  p.code.resize(2, ' ');
  for (char c : p.code) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return p;
  }
  p.code_ok = true;
  return p;
}

// Whether real value n (from 0, in the order of the file) can describe the gas of a case.
bool describes_gas(int n, float v) {
  switch (n) {
    case 3:  // gamma
      return v > 1.0f;
    case 4:  // output time: a negative zero would turn the profile around
      return !std::signbit(v);
    case 5:  // densities
    case 8:
      return v > 0.0f;
    case 7:  // pressures (-0 is zero)
    case 10:
      return v > 0.0f;
    case 11:  // pressure scale
      return v != 0.0f;
    default:
      return true;
  }
}

void plain_input(const std::string& text, const std::string& shown, PlainCase& p) {
  std::vector<std::string> lines = fuzz::lines_of(text);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  float reals[12] = {};
  std::size_t next = 0;
  for (int n = 0; n < 12; ++n) {
    std::string_view token;
    for (;;) {
      if (next == lines.size()) {
        p.place = lines.empty() ? "File " + shown + " is empty" : "File " + shown + " ends after line " +
                                                                     std::to_string(lines.size()) + ":";
        return;
      }
      const std::string& line = lines[next++];
      if (line.size() > riemann::max_line_length) {
        p.place = "File " + shown + ", line " + std::to_string(next) + ":";
        return;
      }
      std::size_t start = 0;
      while (start < line.size() && fuzz::free_separator(line[start])) ++start;
      if (start == line.size()) continue;
      std::size_t stop = start;
      while (stop < line.size() && !fuzz::free_separator(line[stop])) ++stop;
      token = std::string_view(line).substr(start, stop - start);
      break;
    }
    p.place = "File " + shown + ", line " + std::to_string(next) + ":";
    if (token.size() > riemann::max_token_length) return;
    if (n == 2) {
      const auto v = fuzz::ref_int(token);
      if (v.kind != Kind::number || v.value > riemann::max_points) return;
      p.values.cells = v.value;
    } else {
      const auto v = fuzz::ref_real_single(token);
      if (v.kind != Kind::number || !describes_gas(n, v.value)) return;
      reals[n] = v.value;
    }
  }
  p.place.clear();
  p.input_ok = true;
  riemann::CaseInput& in = p.values;
  in.domain_length = reals[0];
  in.diaphragm = reals[1];
  in.gamma = reals[3];
  in.output_time = reals[4];
  in.rho_left = reals[5];
  in.u_left = reals[6];
  in.p_left = reals[7];
  in.rho_right = reals[8];
  in.u_right = reals[9];
  in.p_right = reals[10];
  in.pressure_scale = reals[11];
}

void check_same_input(const riemann::CaseInput& got, const riemann::CaseInput& want) {
  FUZZ_CHECK(got.cells == want.cells, "cells " << got.cells << ", expected " << want.cells);
  const float a[11] = {got.domain_length, got.diaphragm, got.gamma,     got.output_time, got.rho_left,      got.u_left,
                       got.p_left,        got.rho_right, got.u_right,   got.p_right,     got.pressure_scale};
  const float b[11] = {want.domain_length, want.diaphragm, want.gamma,   want.output_time, want.rho_left,
                       want.u_left,        want.p_left,    want.rho_right, want.u_right,   want.p_right,
                       want.pressure_scale};
  for (int k = 0; k < 11; ++k) {
    FUZZ_CHECK(fuzz::same(a[k], b[k]), "real value " << k << ": " << a[k] << ", expected " << b[k]);
  }
}

// Whether a value has a fixed-point text of six decimals in 14 characters.
bool fits_field(float v) {
  char text[64];
  return std::isfinite(v) && std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v)) <= 14;
}

// Whether every value of the profile and of the summary of a solved case fits its field: the
// profile sampled as the program samples it, point by point.
bool results_fit(const riemann::CaseInput& in, const riemann::Problem& problem, const riemann::StarState& star) {
  const float dx = in.domain_length / static_cast<float>(in.cells);
  for (int i = 1; i <= in.cells; ++i) {
    const float x = (static_cast<float>(i) - 0.5f) * dx;
    const riemann::Primitive w = riemann::sample_state(problem, star.p, star.u, (x - in.diaphragm) / in.output_time);
    for (float v : {x, w.rho, w.u, w.p / in.pressure_scale, w.p / (w.rho * problem.g.g8) / in.pressure_scale}) {
      if (!fits_field(v)) return false;
    }
  }
  const riemann::SideSummary s = riemann::side_summary(problem, star.p, star.u);
  for (float v : {star.p, star.u, s.rho_star_left, s.rho_star_right, s.left_head, s.left_tail, s.right_tail,
                  s.right_head}) {
    if (!fits_field(v)) return false;
  }
  return true;
}

// A field of a result file: a right-aligned number with six decimals.
bool whole_field(std::string_view field) {
  if (field.size() != 14) return false;
  std::size_t k = field.find_first_not_of(' ');
  if (k == std::string_view::npos) return false;
  if (field[k] == '-') ++k;
  const std::size_t point = field.find('.', k);
  if (point == std::string_view::npos || point == k || field.size() - point - 1 != 6) return false;
  for (std::size_t j = k; j < field.size(); ++j) {
    if (j != point && (field[j] < '0' || field[j] > '9')) return false;
  }
  return true;
}

// Result text of `values` numbers, five to a line, each field followed by two blanks.
void check_result_text(const std::string& text, long long values, const char* what) {
  const std::vector<std::string> lines = fuzz::lines_of(text);
  const long long expected_lines = (values + 4) / 5;
  FUZZ_CHECK(static_cast<long long>(lines.size()) == expected_lines && (text.empty() || text.back() == '\n'),
             what << ": " << lines.size() << " lines, expected " << expected_lines);
  long long left = values;
  for (const std::string& line : lines) {
    const long long here = left < 5 ? left : 5;
    left -= here;
    FUZZ_CHECK(static_cast<long long>(line.size()) == 16 * here, what << ": line \"" << line << "\"");
    for (long long k = 0; k < here; ++k) {
      const std::string_view field = std::string_view(line).substr(16 * k, 14);
      FUZZ_CHECK(whole_field(field) && line.compare(16 * k + 14, 2, "  ") == 0,
                 what << ": field \"" << field << "\" in line \"" << line << "\"");
    }
  }
}

struct Listing {
  std::set<std::string> names;
  std::string summary;  // the old summary file's content, if any
};

Listing listing(const std::string& dir, const std::string& summary_name) {
  Listing l;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) l.names.insert(entry.path().filename().string());
  if (!summary_name.empty()) l.summary = fuzz::read_text(dir + "/" + summary_name).value_or("<missing>");
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pieces = fuzz::split(data, size, '|', 2);
  const std::string dir = fuzz::tree().path("cases");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);

  fuzz::write_text(dir + "/pr.txt", pieces[0]);
  PlainCase plain = plain_code(pieces[0]);
  std::string summary_name;
  if (plain.code_ok) {
    const std::string input_name = riemann::case_file_name(plain.code, ".ini");
    summary_name = riemann::case_file_name(plain.code, ".res");
    fuzz::write_text(dir + "/" + summary_name, old_summary);
    if (pieces.size() > 1) {
      fuzz::write_text(dir + "/" + input_name, pieces[1]);
      plain_input(pieces[1], input_name, plain);

      // The reader alone.
      try {
        const riemann::CaseInput got = riemann::read_case_input(dir + "/" + input_name, input_name);
        FUZZ_CHECK(plain.input_ok, "read, a plain reading stops at " << plain.place);
        check_same_input(got, plain.values);
        const float read[12] = {got.domain_length, got.diaphragm, 0.0f,        got.gamma,
                                got.output_time,   got.rho_left,  got.u_left,  got.p_left,
                                got.rho_right,     got.u_right,   got.p_right, got.pressure_scale};
        for (int n = 0; n < 12; ++n) {
          FUZZ_CHECK(n == 2 || (std::isfinite(read[n]) && describes_gas(n, read[n])),
                     "value " << n + 1 << " read: " << read[n]);
        }
      } catch (const riemann::ProgramError& e) {
        FUZZ_CHECK(!plain.input_ok, "stopped, a plain reading succeeds: " << e.what());
        FUZZ_CHECK(std::string(e.what()).find(plain.place) != std::string::npos,
                   "expected \"" << plain.place << "\" in: " << e.what());
      }
    }
  }
  if (plain.input_ok && plain.values.cells > max_points_run) return 0;

  // The whole program.
  const Listing before = listing(dir, summary_name);
  std::ostringstream console;
  const int status = riemann::run_bralin(dir, console);
  const Listing after = listing(dir, summary_name);

  int expected_status = riemann::exit_failed;
  if (plain.input_ok) {
    const riemann::Problem problem = riemann::case_problem(plain.values);
    if (riemann::generates_vacuum(problem)) {
      expected_status = riemann::exit_vacuum;
    } else {
      const riemann::StarState star = riemann::solve_star_state(problem);
      if (!std::isfinite(star.p) || !std::isfinite(star.u) || !results_fit(plain.values, problem, star)) {
        expected_status = riemann::exit_failed;
      } else {
        expected_status = star.converged ? riemann::exit_done : riemann::exit_diverged;
      }
    }
  }
  FUZZ_CHECK(status == expected_status, "status " << status << ", expected " << expected_status << "\n"
                                                  << console.str());
  if (status != riemann::exit_done && status != riemann::exit_diverged) {
    FUZZ_CHECK(after.names == before.names, "a failed run changed the directory's entries");
    FUZZ_CHECK(after.summary == before.summary, "a failed run changed the old summary: " << after.summary);
    FUZZ_CHECK(console.str().find("***Program stopped***") != std::string::npos, "console: " << console.str());
    return 0;
  }
  std::set<std::string> expected_names = before.names;
  expected_names.insert(riemann::case_file_name(plain.code, ".out"));
  FUZZ_CHECK(after.names == expected_names, "a run left other files than its two results");
  const auto profile = fuzz::read_text(dir + "/" + riemann::case_file_name(plain.code, ".out"));
  FUZZ_CHECK(profile, "no profile");
  check_result_text(*profile, plain.values.cells > 0 ? 5LL * plain.values.cells : 0, "profile");
  check_result_text(after.summary, 8, "summary");
  return 0;
}
