/*
 * Turns the program's arguments into a RunOptions record and builds the texts for help and version
 * output. Parsing only records what was asked: it prints nothing for --help or --version and does
 * not open the case file, so acting on the record is left to the caller. A bad argument never
 * yields a record, because it ends the program through fatal. The functions share no state.
 */
#include "solver/driver/command_line.hpp"

#include "solver/support/fatal.hpp"

namespace tessola {

namespace {

// The parser relies on this not returning: the check for a missing FILE is what keeps argv[++k]
// within argc. fatal must therefore never return either.
[[noreturn]] void bad_command_line(const std::string& why) {
  fatal("tessola: " + why + "\nUsage: tessola [--case FILE] | --help | --version (tessola --help tells more)", 2);
}

}  // namespace

RunOptions parse_command_line(int argc, const char* const* argv) {
  RunOptions options;
  bool help = false, version = false;
  // Starts past the program's name; with no further arguments the defaults stand, a run without a
  // case file.
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--case" || arg.rfind("--case=", 0) == 0) {
      std::string file;
      if (arg == "--case") {
        if (k + 1 >= argc) bad_command_line("--case needs a FILE, the case file to run");
        // Advancing k consumes FILE, so the loop does not parse it again. It is taken as it
        // stands, even with a leading dash: "--case --help" names a case file "--help".
        file = argv[++k];
      } else {
        // 7 is the length of "--case=", so "--case=a.txt" gives "a.txt" and a bare "--case=" gives
        // an empty name, refused below.
        file = std::string(arg.substr(7));
      }
      if (file.empty()) bad_command_line("--case needs a FILE, the case file to run");
      if (options.has_case) bad_command_line("--case is given twice");
      options.has_case = true;
      options.case_file = file;
    } else if (!arg.empty() && arg[0] == '-') {
      bad_command_line("unknown option " + std::string(arg));
    } else {
      bad_command_line("unexpected argument \"" + std::string(arg) + "\" (a case file is given as --case FILE)");
    }
  }
  // Decided after the loop, so a bad argument is reported even beside --help, and help wins over
  // version in either order. has_case may be set as well.
  if (help) {
    options.action = RunOptions::Action::help;
  } else if (version) {
    options.action = RunOptions::Action::version;
  }
  return options;
}

std::string help_text(std::string_view data_dir) {
  // A string_view cannot be joined to the literals below with +, hence the copy.
  const std::string dir(data_dir);
  return "Usage: tessola [--case FILE]\n"
         "       tessola --help | --version\n"
         "\n"
         "Smoothed Particle Hydrodynamics of a shock tube: two gases released at a diaphragm at time zero.\n"
         "Without options tessola runs the tube it was built with (the configuration, chosen when it is\n"
         "built: make build PARAM=\"...\"): it asks on the console how many time steps to run, runs them,\n"
         "writes the particle files, and asks whether to run more (0 ends the run).\n"
         "\n"
         "Options:\n"
         "  --case FILE  run the Riemann problem of a case file instead: the exact solver bralin's input\n"
         "               file (twelve lines: domain length, diaphragm, points, gamma, output time, left\n"
         "               density, velocity and pressure, right density, velocity and pressure, pressure\n"
         "               scale). The particles are set up in the case's frame (0 <= x <= domain length),\n"
         "               the time step follows the Courant condition, and the run ends at the output\n"
         "               time; the console still asks for a number of steps (a large one runs to the end).\n"
         "  --help       print this text and end\n"
         "  --version    print the version and the configuration and end\n"
         "\n"
         "Reads: the console (standard input), the step counts and the answers; the case file; with\n"
         "load_initial_state, the result files of an earlier run.\n"
         "Writes, in " + dir + " (relative to the working directory): ini_xv.txt, ini_state.txt,\n"
         "ini_other.txt (the initial particles); f_xv.txt, f_state.txt, f_other.txt (the latest state,\n"
         "after every batch and every save_interval steps); xv_vp.txt, state_vp.txt, other_vp.txt (the\n"
         "boundary particles, every step); conservation.csv (the totals); snapshots when configured.\n"
         "A bad case file stops the program before it writes anything.\n"
         "\n"
         "Exit status: 0 done; 1 an error, whose message is the last line on standard output (a bad or\n"
         "unreadable case file, console input that is not a number, a file that cannot be read or\n"
         "written, a capacity exceeded, a particle out of range); 2 a bad command line.\n";
}

// An empty `changes` prints as "configuration: delivered".
std::string version_text(std::string_view changes) {
  return std::string("tessola (shock-tube toolkit) ") + tessola_version + "\nconfiguration: " +
         (changes.empty() ? std::string("delivered") : std::string(changes)) + "\n";
}

}  // namespace tessola
