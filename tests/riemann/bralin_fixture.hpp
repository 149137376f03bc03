// Fixtures of the exact-solver tests: a scratch directory for whole program runs, and an
// independent double-precision evaluation of the physics used to judge the solutions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "riemann/program.hpp"
#include "tests/support/scratch_dir.hpp"

namespace riemann::testing {

// A fresh directory, removed with everything in it at the end of the test.
struct ScratchDir : test_support::ScratchDir {
  ScratchDir() : test_support::ScratchDir("bralin_test") {}
};

struct RunResult {
  int status;
  std::string console;
};

inline RunResult run_in(const ScratchDir& dir) {
  std::ostringstream console;
  const int status = run_bralin(dir.path(), console);
  return {status, console.str()};
}

// Input file text: one value per line, in the order of the file.
inline std::string ini_lines(std::initializer_list<const char*> values) {
  std::string text;
  for (const char* v : values) {
    text += v;
    text += '\n';
  }
  return text;
}

// The classic tube: left (1, 0, 1), right (0.125, 0, 0.1), gamma 1.4.
inline std::string classic_ini(const char* cells = "100", const char* pressure_scale = "1.0") {
  return ini_lines({"1.0", "0.5", cells, "1.4", "0.2", "1.0", "0.0", "1.0", "0.125", "0.0", "0.1",
                    pressure_scale});
}

inline std::vector<std::string> split_lines(const std::string& text) {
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

// The numbers of a result file, row by row.
inline std::vector<std::vector<double>> numbers_of(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : split_lines(text)) {
    std::istringstream in(line);
    std::vector<double> row;
    double v = 0;
    while (in >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// Independent physics in double precision.
namespace physics {

inline double sound(double gamma, double p, double rho) { return std::sqrt(gamma * p / rho); }

// Velocity change across the wave of one side as a function of the star pressure: the
// isentrope for p <= pk, the shock adiabat above.
inline double pressure_function(double gamma, double p, double rho_k, double p_k) {
  const double c_k = sound(gamma, p_k, rho_k);
  if (p <= p_k) return 2.0 * c_k / (gamma - 1.0) * (std::pow(p / p_k, (gamma - 1.0) / (2.0 * gamma)) - 1.0);
  const double a = 2.0 / ((gamma + 1.0) * rho_k);
  const double b = (gamma - 1.0) / (gamma + 1.0) * p_k;
  return (p - p_k) * std::sqrt(a / (p + b));
}

inline double entropy(double gamma, double p, double rho) { return p / std::pow(rho, gamma); }

}  // namespace physics

}  // namespace riemann::testing
