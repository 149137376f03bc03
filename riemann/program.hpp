// The bralin program: the exact solution of one shock-tube case, sampled on a line of points.
//
// In the working directory it reads the case code from pr.txt and the twelve values of
// bralin<code>.ini, solves for the star state (printing the iteration table and the star
// values), and writes the profile bralin<code>.out and the wave summary bralin<code>.res.
#pragma once

#include <iosfwd>
#include <string>

#include "riemann/case_files.hpp"
#include "riemann/exact.hpp"

namespace riemann {

// Exit statuses of the program.
inline constexpr int exit_done = 0;
// Bad or missing input, no finite star state, results that do not fit their fields, a result
// file not written, the case in use by another run, or not enough memory: no result file is
// created or changed. Also a run whose console output was lost (its result files are written).
inline constexpr int exit_failed = 1;
inline constexpr int exit_vacuum = 2;    // the data generate vacuum: no solution, no result file
inline constexpr int exit_usage = 2;     // a bad command line: nothing read or written
inline constexpr int exit_diverged = 3;  // the iteration did not converge; the files hold the
                                         // solution of its last pressure

// Runs the program with the files of `directory` (empty or "." for the working directory) and
// writes everything the program says to `console`. Returns the exit status. On any fault no
// result file is created or changed. Before it reads the case's input it locks the case
// (case_lock.hpp) and finishes or undoes a save of the case's result files that a kill
// interrupted (whole_file.hpp).
int run_bralin(const std::string& directory, std::ostream& console);

// The whole program: --help and --version print their text on standard output; any other
// argument is refused on standard error with exit_usage; without arguments run_bralin in the
// working directory with standard output as the console. Then close_standard_output.
int bralin_main(int argc, const char* const* argv);

// Flushes standard output (std::cout and stdout) and closes it. When any of its output was
// lost, says so on standard error and turns the status 0 into exit_failed; another status
// already tells that the run did not simply succeed and is kept. Returns the status.
int close_standard_output(int status);

// The problem of a case: its gas and its two states.
Problem case_problem(const CaseInput& input);

// The contents of a result file, and the first of its values that the 14-character field cannot
// hold (written as asterisks).
struct ResultText {
  std::string text;
  int unfit = -1;          // its position among the file's values, from 0; -1: every value fits
  float unfit_value = 0;
};

// Contents of the profile file: one line per point i = 1 ... cells at x = (i - 0.5) dx with
// position, density, velocity, pressure / pressure_scale and specific internal energy
// p / (rho (gamma - 1)) / pressure_scale. Empty when cells is below 1.
ResultText profile_text(const CaseInput& input, const Problem& problem, const StarState& star);

// Contents of the wave summary file: p*, u*, the densities left and right of the contact and
// the speeds of the left head, left tail, right tail and right head, five values on the
// first line and three on the second.
ResultText wave_summary_text(const Problem& problem, const StarState& star);

}  // namespace riemann
