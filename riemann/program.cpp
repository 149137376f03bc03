/*
 * Runs one shock-tube case from its input to two result files and turns the outcome into an exit
 * status. run_bralin formats both result texts in memory before it prepares a file, so a value
 * that does not fit its field ends the run with the old results in place. The formatters do not
 * throw for such a value: they return its index in ResultText, from which the message is built.
 * bralin_main passes every status through close_standard_output, which has to come last because it
 * closes the descriptor.
 */
#include "riemann/program.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <ostream>

#include "riemann/case_lock.hpp"
#include "riemann/command_line.hpp"
#include "riemann/fixed_field.hpp"
#include "riemann/whole_file.hpp"

namespace riemann {

namespace {

void report_stop(std::ostream& console, const std::string& message) {
  console << "\n***" << message << "***\n***Program stopped***\n\n";
}

// A value in a message: the shortest text that reads back as the same float ("nan" for any
// not-a-number).
std::string shown_value(float v) {
  if (std::isnan(v)) return "nan";
  char buffer[64];
  // The shortest form of a float takes far fewer than 64 characters, so the error code needs no
  // check. 0.1f gives "0.1", an infinity "inf".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// "runs" and "runs/" both give "runs/pr.txt" for the name pr.txt; an empty directory or "." gives
// the bare name.
std::string in_directory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The values of a profile line and of the wave summary, in file order, as messages name them.
constexpr const char* profile_values[5] = {"the position", "the density", "the velocity",
                                           "the pressure / pressure_scale",
                                           "the specific internal energy / pressure_scale"};
// Indexed directly by ResultText::unfit, so the order must stay that of the values array in
// wave_summary_text.
constexpr const char* summary_values[8] = {"the star pressure p*",
                                           "the star velocity u*",
                                           "the density left of the contact",
                                           "the density right of the contact",
                                           "the speed of the left wave's head",
                                           "the speed of the left wave's tail",
                                           "the speed of the right wave's tail",
                                           "the speed of the right wave's head"};

// The refusal of results that a file's fields cannot hold: which value, and why.
std::string unfit_message(const std::string& input_name, const std::string& file_name, const std::string& value) {
  // The point and six decimals take 7 of the 14 characters. That leaves seven integer digits, or
  // six after a minus sign, hence the uneven limits.
  return "The results of " + input_name + " cannot be written to " + file_name + ": " + value +
         ", which a field of 14 characters with six decimals cannot hold (from -999999.999999 to 9999999.999999)";
}

std::string unfit_profile_value(const CaseInput& input, const ResultText& profile) {
  // Undoes the numbering of profile_text: position 12 is point 12 / 5 + 1 = 3 and value 12 % 5 =
  // 2, the velocity. Valid only for unfit >= 0.
  const int point = profile.unfit / result_values_per_line + 1;
  const float dx = input.domain_length / static_cast<float>(input.cells);
  // The same float expression as in profile_text, so the message shows the x that was sampled.
  const float x = (static_cast<float>(point) - 0.5f) * dx;
  return std::string(profile_values[profile.unfit % result_values_per_line]) + " at point " + std::to_string(point) +
         " (x = " + shown_value(x) + ") is " + shown_value(profile.unfit_value);
}

std::string unfit_summary_value(const ResultText& summary) {
  return std::string(summary_values[summary.unfit]) + " is " + shown_value(summary.unfit_value);
}

}  // namespace

Problem case_problem(const CaseInput& input) {
  return make_problem(input.gamma, {input.rho_left, input.u_left, input.p_left},
                      {input.rho_right, input.u_right, input.p_right});
}

ResultText profile_text(const CaseInput& input, const Problem& problem, const StarState& star) {
  ResultText result;
  std::string& text = result.text;
  // Must precede the reserve and the division: a negative count would turn into a huge size, and
  // zero would divide by zero.
  if (input.cells < 1) return result;
  text.reserve(static_cast<std::size_t>(input.cells) *
               (result_values_per_line * (result_field_width + 2) + 1));
  const float dx = input.domain_length / static_cast<float>(input.cells);
  const float g8 = problem.g.g8;
  for (int i = 1; i <= input.cells; ++i) {
    // Points are cell centres: a length of 1 with 4 cells has dx = 0.25 and x = 0.125, 0.375,
    // 0.625, 0.875.
    const float x = (static_cast<float>(i) - 0.5f) * dx;
    const float s = (x - input.diaphragm) / input.output_time;
    const Primitive w = sample_state(problem, star.p, star.u, s);
    const float values[5] = {x, w.rho, w.u, w.p / input.pressure_scale,
                             w.p / (w.rho * g8) / input.pressure_scale};
    const int unfit = append_result_values(text, values, 5);
    // Keeps the first misfit only; later points are still formatted but do not replace it.
    if (unfit >= 0 && result.unfit < 0) {
      result.unfit = (i - 1) * 5 + unfit;
      result.unfit_value = values[unfit];
    }
  }
  return result;
}

ResultText wave_summary_text(const Problem& problem, const StarState& star) {
  const SideSummary sides = side_summary(problem, star.p, star.u);
  const float values[8] = {star.p,          star.u,         sides.rho_star_left, sides.rho_star_right,
                           sides.left_head, sides.left_tail, sides.right_tail,   sides.right_head};
  ResultText result;
  // Eight values break into lines of five and three. The result is -1 when all fit, so it must be
  // tested before it serves as an index.
  result.unfit = append_result_values(result.text, values, 8);
  if (result.unfit >= 0) result.unfit_value = values[result.unfit];
  return result;
}

// Faults travel as exceptions to the handlers at the end, which print them and return exit_failed.
// Vacuum and divergence are not exceptions and have their own statuses.
int run_bralin(const std::string& directory, std::ostream& console) {
  try {
    const std::string code =
        read_case_code(in_directory(directory, selector_file_name), selector_file_name);
    const std::string input_name = case_file_name(code, ".ini");
    const std::string profile_name = case_file_name(code, ".out");
    const std::string summary_name = case_file_name(code, ".res");
    // Taken before the recovery, which deletes temporary files and renames results that another
    // run of this case could be using. The object lives until the try block ends, after the
    // commit.
    const CaseLock lock(in_directory(directory, input_name), input_name);
    recover_file_sets(directory, [&](std::string_view name) { return name == profile_name || name == summary_name; });
    const CaseInput input = read_case_input(in_directory(directory, input_name), input_name);

    const Problem problem = case_problem(input);
    // Tested before the solver because no star state exists for such data.
    if (generates_vacuum(problem)) {
      console << "\n***Vacuum is generated by data***\n***Program stopped***\n\n";
      return exit_vacuum;
    }

    const StarState star = solve_star_state(problem, input.pressure_scale, console);
    // An iteration that ended without converging passes here if its last values are finite; its
    // files are then written and the status is exit_diverged.
    if (!std::isfinite(star.p) || !std::isfinite(star.u)) {
      throw ProgramError("The data of " + input_name + " give no finite star state (p* = " + shown_value(star.p) +
                         ", u* = " + shown_value(star.u) + ")");
    }

    ResultText profile;
    try {
      profile = profile_text(input, problem, star);
    } catch (const std::bad_alloc&) {
      // Names the cell count as the cause; thrown inside the outer try, it is reported by the
      // ProgramError handler below.
      throw ProgramError("Not enough memory for the profile of " + std::to_string(input.cells) +
                         " points (" + input_name + ", cells)");
    }
    if (profile.unfit >= 0) throw ProgramError(unfit_message(input_name, profile_name, unfit_profile_value(input, profile)));
    const ResultText summary = wave_summary_text(problem, star);
    if (summary.unfit >= 0) throw ProgramError(unfit_message(input_name, summary_name, unfit_summary_value(summary)));

    // prepare writes only temporary files, and commit renames them into place. If either throws,
    // the destructor removes the temporary files still pending. The file prepared first gives the
    // set's intent file its name.
    WholeFiles files;
    files.prepare(in_directory(directory, profile_name), profile_name, profile.text);
    files.prepare(in_directory(directory, summary_name), summary_name, summary.text);
    files.commit();
    return star.converged ? exit_done : exit_diverged;
  } catch (const ProgramError& e) {
    report_stop(console, e.what());
    return exit_failed;
  } catch (const std::bad_alloc&) {
    report_stop(console, "Not enough memory");
    return exit_failed;
  }
}

int bralin_main(int argc, const char* const* argv) {
  std::string bad;
  switch (read_command_line(argc, argv, bad)) {
    case Request::help:
      std::cout << help_text();
      return close_standard_output(exit_done);
    case Request::version:
      std::cout << version_text();
      return close_standard_output(exit_done);
    case Request::bad:
      std::cerr << bad_argument_text(bad);
      return close_standard_output(exit_usage);
    case Request::run:
      break;
  }
  return close_standard_output(run_bralin(".", std::cout));
}

int close_standard_output(int status) {
  // The first failure gives the reason; the C library may drop the output of a failed write, so
  // that a later flush succeeds.
  bool lost = false;
  int error = 0;
  // Cleared so that a failure that sets no errno is not explained by a stale value.
  errno = 0;
  // Tests the stream state, so an earlier failed write counts as well; errno may then still be 0
  // and the message gives no reason. std::cout goes first because its flush may pass text on to
  // stdout.
  if (!std::cout.flush()) {
    lost = true;
    error = errno;
  }
  if (std::fflush(stdout) != 0 && !lost) {
    lost = true;
    error = errno;
  }
  // The error flag of stdout outlasts a later successful flush. It carries no reason, so error is
  // left as it is.
  if (std::ferror(stdout) != 0) lost = true;
  // Closing the descriptor reports a write that the system deferred (on a network file system,
  // say). The stream stays open with nothing buffered, so the flush at exit writes nothing.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && !lost) {
    lost = true;
    error = errno;
  }
  if (!lost) return status;
  std::fprintf(stderr, "bralin: cannot write standard output%s%s\n", error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return status == exit_done ? exit_failed : status;
}

}  // namespace riemann
