/*
 * Turns an argument list into one comparison run and an exit status. parse fills an Options
 * through CLI11, whose callbacks convert the values while the line is read, so a malformed value
 * ends the run before a particle file is opened. run then reads the three files, builds the exact
 * solution, compares, prints the report, writes the requested files and judges the checks last,
 * which means that a failed check still leaves its report and files behind. Failures travel as
 * exceptions: CLI11's parse errors end in parse as the usage status, an InputError ends in run as
 * the bad-input status.
 */
#include "tools/compare/cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "tools/compare/comparison.hpp"
#include "tools/compare/result_files.hpp"

#ifndef TOOLKIT_VERSION
// Has to be a string literal, because define_options joins it to the program name by literal
// concatenation.
#define TOOLKIT_VERSION "unknown"
#endif

namespace sph_compare {

namespace {

// parse prints this text in front of CLI11's help, whose own usage line it removes.
constexpr const char* usage =
    "Usage: sph_compare [OPTIONS] [DIR | XV_FILE STATE_FILE OTHER_FILE]\n"
    "\n"
    "Compares a particle state of tessola with the exact solution of its Riemann problem at the\n"
    "state's time: the error norms of density, velocity, pressure and energy, and where the waves\n"
    "are in the SPH density against where they are in the exact solution.\n"
    "\n"
    "Reads the result files f_xv.txt, f_state.txt and f_other.txt of DIR (default: the current\n"
    "directory), or the three files of any triple (e.g. ini_xv.txt ini_state.txt ini_other.txt).\n"
    "Writes the report to standard output, and only the files that --data, --profile and --summary\n"
    "name (each written whole: a temporary file renamed over it).\n";

constexpr const char* footer =
    "Where the comparison holds:\n"
    "  --x-window leaves out the particles outside the window: the norms, the waves located in\n"
    "  the SPH density, the data file and the profile. The one-dimensional tube needs it: its free\n"
    "  ends expand into empty space from the start, and only the interior that their rarefactions\n"
    "  have not reached holds the solution of the Riemann problem.\n"
    "  --tube names the ends of the particle tube (walls, or free ends). The exact solution is that\n"
    "  of an infinite tube; once its outermost wave reaches an end (from the exact wave speeds),\n"
    "  waves come back from it. The report says when each end is reached, and after that where the\n"
    "  infinite-tube solution no longer holds (up to the fastest wave back from the end); that part\n"
    "  is left out, and a shock that lies there is not looked for (a --check-shock fails).\n"
    "--configuration labels the report, the data file and the summary with the configuration items\n"
    "  of the build that wrote the state, e.g. \"kernel_type=1 h_update=0\" (make run passes them,\n"
    "  or \"delivered\"); without it they carry no label.\n"
    "\n"
    "Exit status: 0 compared and every check passed; 1 bad input (a missing or malformed file,\n"
    "states without a star state, no particle to compare); 2 a bad command line (an unknown option,\n"
    "a bad value); 3 a check failed.";

// What the command line asks for, filled during parse and only read afterwards. An empty optional
// means that the option was not given, which differs from a given zero: --time 0 overrides the
// time of the position file.
struct Options {
  ShockTube setup;
  std::optional<double> time;
  std::vector<std::string> inputs;
  std::string data_file, profile_file, summary_file;
  int profile_points = 2001;
  std::optional<XWindow> window;
  std::optional<TubeEnds> tube;
  std::string configuration;
  Checks checks;
};

// A bad value of an option. Its message is the whole message, e.g. "--gamma needs a number,
// not "abc"".
CLI::ValidationError bad_value(const std::string& message) { return CLI::ValidationError(message); }

// The numbers of a value; every number in any form of the particle files (parse_real).
std::optional<std::vector<double>> numbers(const std::string& text, std::size_t count) {
  // The loop runs at least once, so a text without a comma is the case of one number. For
  // "0.25,0,0.1795" the pieces start at 0, 5 and 7, and the missing third comma ends the loop.
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const auto v = parse_real(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Refusing NaN and infinities here lets the range tests of the callers assume finite numbers.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Compared after the split, so that too few and too many numbers are both refused.
  if (values.size() != count) return std::nullopt;
  return values;
}

// The option's name is passed in because CLI11 gives the callback only the text, and the message
// has to name both.
double number_value(const std::string& option, const std::string& text) {
  const auto v = numbers(text, 1);
  if (!v) throw bad_value(option + " needs a number, not \"" + text + "\"");
  return v->front();
}

// Only the form of the three numbers is judged here. A density or pressure that is not positive
// passes, and ExactSolution refuses it later as bad input, not as a usage error.
riemann::Primitive state_value(const std::string& option, const std::string& text) {
  const auto v = numbers(text, 3);
  if (!v) throw bad_value(option + " needs three numbers RHO,U,P separated by commas, not \"" + text + "\"");
  return {static_cast<float>((*v)[0]), static_cast<float>((*v)[1]), static_cast<float>((*v)[2])};
}

// Shared by --x-window and --tube. Equal ends such as 0.2,0.2 are refused too, so the range has a
// positive width.
XWindow window_value(const std::string& option, const std::string& text) {
  const auto v = numbers(text, 2);
  if (!v || !((*v)[0] < (*v)[1])) {
    throw bad_value(option + " needs two numbers XMIN,XMAX with XMIN < XMAX, not \"" + text + "\"");
  }
  return {(*v)[0], (*v)[1]};
}

// The options of the command line, by group. Each option's value is converted when the line is
// parsed; a bad value stops the parse with a message that names the option and the value.
void problem_options(CLI::App& app, Options& o) {
  // The group name is the heading under which the help lists these options. The callbacks below
  // hold a reference to o and run inside app.parse, so o has to outlive that call; run owns it.
  const std::string problem = "The problem (defaults: the tube that tessola generates)";
  app.add_option_function<std::string>(
         "--left", [&o](const std::string& v) { o.setup.left = state_value("--left", v); },
         "left initial state (default 1,0,1)")
      ->type_name("RHO,U,P")
      ->group(problem);
  app.add_option_function<std::string>(
         "--right", [&o](const std::string& v) { o.setup.right = state_value("--right", v); },
         "right initial state (default 0.25,0,0.1795)")
      ->type_name("RHO,U,P")
      ->group(problem);
  app.add_option_function<std::string>(
         "--gamma", [&o](const std::string& v) { o.setup.gamma = static_cast<float>(number_value("--gamma", v)); },
         "ratio of specific heats (default 1.4)")
      ->type_name("G")
      ->group(problem);
  app.add_option_function<std::string>(
         "--diaphragm", [&o](const std::string& v) { o.setup.diaphragm = number_value("--diaphragm", v); },
         "initial position of the discontinuity (default 0)")
      ->type_name("X")
      ->group(problem);
  app.add_option_function<std::string>(
         "--time",
         [&o](const std::string& v) {
           // A negative time is stored before it is refused, which does no harm because the
           // exception ends the run.
           o.time = number_value("--time", v);
           if (*o.time < 0.0) throw bad_value("--time needs a time >= 0");
         },
         "time of the state (default: the time in the position file)")
      ->type_name("T")
      ->group(problem);
}

void comparison_options(CLI::App& app, Options& o) {
  const std::string compared = "What is compared";
  app.add_option_function<std::string>(
         "--x-window", [&o](const std::string& v) { o.window = window_value("--x-window", v); },
         "compare the real particles with XMIN <= x <= XMAX only")
      ->type_name("XMIN,XMAX")
      ->group(compared);
  app.add_option_function<std::string>(
         "--tube",
         [&o](const std::string& v) {
           // Only the order of the ends is checked here. Whether the diaphragm lies between them
           // is left to tube_reach, since --diaphragm may still follow on the line.
           const XWindow ends = window_value("--tube", v);
           o.tube = TubeEnds{ends.from, ends.to};
         },
         "the ends of the particle tube (below)")
      ->type_name("XMIN,XMAX")
      ->group(compared);
  app.add_option_function<std::string>(
         "--configuration",
         [&o](const std::string& v) {
           // The text becomes one "# configuration" line of the data file and one "name value"
           // line of the summary. A line break would turn its rest into a line of its own, which a
           // reader would take for data.
           if (v.find_first_of("\r\n") != std::string::npos) throw bad_value("--configuration needs one line of text");
           o.configuration = v;
         },
         "the configuration items of the build that wrote the state (below)")
      ->type_name("TEXT")
      ->group(compared);
}

void output_options(CLI::App& app, Options& o) {
  const std::string files = "Output files";
  // The output names are stored as they are; the files are opened only after the comparison has
  // succeeded.
  app.add_option("--data", o.data_file, "per compared particle: x, SPH rho u p e, exact rho u p e")
      ->type_name("FILE")
      ->group(files);
  app.add_option("--profile", o.profile_file, "the exact solution on a dense line: x, rho, u, p, e")
      ->type_name("FILE")
      ->group(files);
  app.add_option_function<std::string>(
         "--profile-points",
         [&o](const std::string& v) {
           const auto n = parse_integer(v);
           // The lower bound gives the line both of its ends, and the upper one keeps the cast to
           // int in range.
           if (!n || *n < 2 || *n > 10'000'000) throw bad_value("--profile-points needs a whole number from 2 to 10000000");
           o.profile_points = static_cast<int>(*n);
         },
         "points of that line (default 2001), over the compared x range")
      ->type_name("N")
      ->group(files);
  app.add_option("--summary", o.summary_file, "every number of the report as \"name value\" lines")
      ->type_name("FILE")
      ->group(files);

  const std::string checks = "Checks (exit status 3 when one fails)";
  // The bounds are optionals, so judge makes a verdict only for a check that was asked for.
  app.add_option_function<std::string>(
         "--check-density-l1", [&o](const std::string& v) { o.checks.density_l1 = number_value("--check-density-l1", v); },
         "the density L1 error is at most MAX")
      ->type_name("MAX")
      ->group(checks);
  app.add_option_function<std::string>(
         "--check-shock", [&o](const std::string& v) { o.checks.shock = number_value("--check-shock", v); },
         "every shock located in the SPH density lies within MAX of the exact one")
      ->type_name("MAX")
      ->group(checks);
}

void define_options(CLI::App& app, Options& o) {
  app.footer(footer);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", "sph_compare (shock-tube toolkit) " TOOLKIT_VERSION, "print the version and exit");
  app.get_formatter()->column_width(28);
  // An option given twice takes its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The groups have to follow the option_defaults line above: CLI11 copies the defaults into an
  // option when it is added, so an earlier option would not get the take-last policy.
  problem_options(app, o);
  comparison_options(app, o);
  output_options(app, o);
  // TakeAll replaces the take-last default, which would keep only the last of three file names.
  // The number of names is checked in parse.
  app.add_option("DIR|FILES", o.inputs, "a directory of result files, or XV_FILE STATE_FILE OTHER_FILE")
      ->type_name("")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// CLI11 reads a word that starts with "-." as a short option. A negative number written without
// its leading zero, as the particle files write it (-.5), is joined to the option before it.
std::vector<std::string> join_negative_values(const CLI::App& app, std::vector<std::string> args) {
  // Turns "--diaphragm -.5" into the single word "--diaphragm=-.5". Writing the bound as k + 1 <
  // size keeps an empty list from wrapping around.
  for (std::size_t k = 0; k + 1 < args.size(); ++k) {
    const std::string& next = args[k + 1];
    // A digit has to follow "-.", so other words that begin this way are left for CLI11 to judge.
    const bool bare_negative = next.size() > 2 && next[0] == '-' && next[1] == '.' && next[2] >= '0' && next[2] <= '9';
    // An option that already contains "=" has its value, so the next word does not belong to it.
    if (!bare_negative || args[k].rfind("--", 0) != 0 || args[k].find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(args[k]);
    // An unknown option is left for CLI11 to report, and a flag such as --help takes no value to
    // join.
    if (option == nullptr || option->get_expected_min() < 1) continue;
    // next refers into args, so its text has to be copied before the erase shifts the elements.
    args[k] += "=" + next;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  }
  return args;
}

// Writes a file whole: the text goes to a temporary file beside it, which replaces the file only
// when every byte was written and the file closed.
void write_text_file(const std::string& path, const std::string& text) {
  // The temporary file lies in the same directory because a rename cannot cross file systems. An
  // existing file of that name is overwritten.
  const std::string temporary = path + ".tmp";
  std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  // Closing flushes the last buffered bytes, so a full disk may show only here. The test below
  // therefore covers opening, writing and closing at once.
  if (file) file.close();
  if (!file) {
    std::remove(temporary.c_str());
    throw InputError(path + ": cannot write the file");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first, because std::remove may overwrite errno.
    const int error = errno;
    std::remove(temporary.c_str());
    throw InputError(path + ": cannot write the file (" + std::strerror(error) + ")");
  }
}

// Parses the command line into `o`. Returns the exit status when the run ends here (--help, a
// bad command line), nothing when it goes on.
std::optional<int> parse(const std::vector<std::string>& args, Options& o, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "sph_compare"};
  define_options(app, o);
  try {
    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed = join_negative_values(app, args);
    std::reverse(reversed.begin(), reversed.end());
    app.parse(reversed);
    // CLI11 accepts any number of names here, so the count is checked once the line is parsed; the
    // exception goes to the same handler as CLI11's own.
    if (o.inputs.size() != 0 && o.inputs.size() != 1 && o.inputs.size() != 3) {
      throw CLI::ValidationError("give one directory or the three files of a triple, not " +
                                 std::to_string(o.inputs.size()) + " names");
    }
  } catch (const CLI::CallForHelp&) {
    // CLI11's usage line gives way to this program's own.
    std::string help = app.help();
    // If the help had no line break, find would return npos, and npos + 1 is 0, so nothing would
    // be erased.
    if (help.rfind("Usage:", 0) == 0) help.erase(0, help.find('\n') + 1);
    out << usage << help;
    return exit_done;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return exit_done;
  } catch (const CLI::ParseError& e) {
    // CLI11 derives the help and version requests from ParseError too, so their handlers have to
    // stand before this one.
    err << "sph_compare: " << e.what() << "\n(sph_compare --help shows the usage)\n";
    return exit_usage;
  }
  return std::nullopt;
}

// The files that the options ask for: the particle data, the exact profile, the summary.
void write_outputs(const Options& o, const Comparison& c, const ExactSolution& exact, const ParticleSet& set) {
  // The files are written one after another; when one fails, the exception skips the rest, and
  // those already written stay.
  if (!o.data_file.empty()) write_text_file(o.data_file, data_text(c, exact, set, o.configuration));
  if (!o.profile_file.empty()) {
    const auto [from, to] = profile_range(c, exact);
    write_text_file(o.profile_file, profile_text(exact, from, to, o.profile_points));
  }
  if (!o.summary_file.empty()) write_text_file(o.summary_file, summary_text(c, exact, o.configuration));
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  // The test is whether a status is present, not its value: --help returns exit_done, which is 0,
  // and still has to end the run.
  if (const auto status = parse(args, o, out, err)) return *status;
  try {
    // parse has admitted only zero, one or three names, so everything but three is a directory.
    const TriplePaths paths = o.inputs.size() == 3 ? TriplePaths{o.inputs[0], o.inputs[1], o.inputs[2]}
                                                   : result_files_in(o.inputs.empty() ? "." : o.inputs[0]);
    const ParticleSet set = read_particle_set(paths);
    const ExactSolution exact(o.setup, o.time ? *o.time : set.time);
    const Comparison c = compare(set, exact, o.window, o.tube);
    // Printed before the files are written, so the report is out even when an output file cannot
    // be written.
    out << report_text(c, exact, paths, o.configuration);
    write_outputs(o, c, exact, set);
    const std::vector<Verdict> verdicts = judge(c, o.checks);
    out << verdicts_text(verdicts);
    // Without a --check option the list of verdicts is empty and counts as passed.
    if (!all_passed(verdicts)) {
      err << "sph_compare: a check failed\n";
      return exit_check_failed;
    }
    return exit_done;
  } catch (const InputError& e) {
    err << "sph_compare: " << e.what() << "\n";
    return exit_bad_input;
  }
}

}  // namespace sph_compare
