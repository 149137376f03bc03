// Fixtures of the comparison-tool tests: a scratch directory, particle files written in the
// layout of tessola's result files (14-character fields made here, independently of the tool's
// reader), particle sets placed on the exact solution, and a run of the command line.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "riemann/exact.hpp"
#include "tools/compare/cli.hpp"
#include "tests/support/scratch_dir.hpp"

namespace sph_compare::testing {

// A fresh directory, removed with everything in it at the end of the test.
struct ScratchDir : test_support::ScratchDir {
  ScratchDir() : test_support::ScratchDir("sph_compare_test") {}
};

// The 14-character real field of the particle files: 0.dddddddd and E with a two-digit
// exponent, -.dddddddd for a negative value, a three-digit exponent in place of the E.
// Not-a-number and infinities are right-aligned words.
inline std::string real14(double v) {
  if (std::isnan(v)) return "           NaN";
  if (std::isinf(v)) return v > 0 ? "      Infinity" : "     -Infinity";
  if (v == 0.0) return "0.00000000E+00";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7E", std::fabs(v));  // d.dddddddE+xx: eight significant digits
  const std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 7);
  const int exponent = std::atoi(std::strchr(buf, 'E') + 1) + 1;
  std::string out(v < 0 ? "-." : "0.");
  out += digits;
  char e[16];
  if (std::abs(exponent) < 100) {
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  } else {
    std::snprintf(e, sizeof e, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  return out + e;
}

// The value that the field of v stands for (v to eight significant digits).
inline double rounded(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7E", v);
  return std::strtod(buf, nullptr);
}

inline std::string int_field(long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, v);
  return buf;
}

struct Particle {
  double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0;
  double mass = 1.0e-6, rho = 1.0, p = 1.0, u = 2.5;
  int itype = 1;
  double hsml = 0.0025;
};

// The three file texts of a particle set in the result-file layout.
struct TripleText {
  std::string xv, state, other;
};

inline TripleText triple_text(const std::vector<Particle>& particles, const std::string& time_text, int dim = 2) {
  TripleText t;
  t.xv = " ";
  t.xv += std::to_string(particles.size());
  t.xv += " 2 ";
  t.xv += time_text;
  t.xv += "\n";
  long long k = 0;
  for (const Particle& q : particles) {
    ++k;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of " " + std::string.
    t.xv.append(" ").append(int_field(k, 6)).append("  ").append(real14(q.x));
    if (dim >= 2) t.xv += "  " + real14(q.y);
    t.xv += "  " + real14(q.vx);
    if (dim >= 2) t.xv += "  " + real14(q.vy);
    t.xv += "\n";
    t.state.append(" ").append(int_field(k, 6)).append("  ").append(real14(q.mass)).append("  ");
    t.state.append(real14(q.rho)).append("  ").append(real14(q.p)).append("  ").append(real14(q.u)).append("\n");
    t.other.append(" ").append(int_field(k, 6)).append("  ").append(int_field(q.itype, 4)).append("  ");
    t.other.append(real14(q.hsml)).append("\n");
  }
  return t;
}

inline void write_triple(const ScratchDir& dir, const TripleText& t, const std::string& prefix = "f_") {
  dir.write(prefix + "xv.txt", t.xv);
  dir.write(prefix + "state.txt", t.state);
  dir.write(prefix + "other.txt", t.other);
}

// The tube of tessola's two-dimensional set-up: 320 columns of `rows` particles at spacing
// 0.0025 from x = -0.4 to 0.4, column by column.
inline std::vector<double> tube_columns() {
  std::vector<double> xs;
  for (int i = 1; i <= 320; ++i) xs.push_back(-0.4 + (i - 0.5) * 0.0025);
  return xs;
}

struct Tube {
  riemann::Primitive left{1.0f, 0.0f, 1.0f};
  riemann::Primitive right{0.25f, 0.0f, 0.1795f};
  float gamma = 1.4f;
  double diaphragm = 0.0;
  double time = 0.2;
};

// Particles on the exact solution of `tube` at its time (initial states at time 0), `rows`
// particles per column; the energy is p / ((gamma - 1) rho).
inline std::vector<Particle> on_exact_solution(const Tube& tube, int rows = 10) {
  const riemann::Problem problem = riemann::make_problem(tube.gamma, tube.left, tube.right);
  const riemann::StarState star = riemann::solve_star_state(problem);
  std::vector<Particle> particles;
  for (double x : tube_columns()) {
    riemann::Primitive w;
    if (tube.time > 0.0) {
      w = riemann::sample_state(problem, star.p, star.u, static_cast<float>((x - tube.diaphragm) / tube.time));
    } else {
      w = x <= tube.diaphragm ? tube.left : tube.right;
    }
    for (int j = 1; j <= rows; ++j) {
      Particle q;
      q.x = x;
      q.y = -0.0125 + (j - 0.5) * 0.0025;
      q.vx = w.u;
      q.rho = w.rho;
      q.p = w.p;
      q.u = static_cast<double>(w.p) / ((static_cast<double>(tube.gamma) - 1.0) * static_cast<double>(w.rho));
      particles.push_back(q);
    }
  }
  return particles;
}

// One run of the command line.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

inline RunResult run_cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = sph_compare::run(args, out, err);
  return {status, out.str(), err.str()};
}

// The "name value" lines of a summary file: the text after the name (which may hold blanks),
// and the number it stands for.
inline std::string summary_text_value(const std::string& summary, const std::string& name) {
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos && line.compare(0, blank, name) == 0) return line.substr(blank + 1);
  }
  ADD_FAILURE() << "no " << name << " in the summary";
  return "nan";
}

inline double summary_value(const std::string& summary, const std::string& name) {
  return std::strtod(summary_text_value(summary, name).c_str(), nullptr);
}

}  // namespace sph_compare::testing
