// tessola_config: the derived values of the configuration that tessola is built with (the same
// TESSOLA_PARAM), as "key=value" lines on standard output (config_report.hpp); with --case FILE,
// those of the tube that it sets up for the case file.
#include <cstdio>
#include <string>
#include <string_view>

#include "solver/driver/command_line.hpp"
#include "solver/driver/config_report.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace {

// The adjacent literals join into one string, so each line carries its own line end. The key names
// are typed out by hand here: a change to the keys of the report needs the same change in this
// text.
const char* const help =
    "Usage: tessola_config [--case FILE]\n"
    "       tessola_config --help | --version\n"
    "\n"
    "Prints the configuration that the tessola of the same build is made with (the items of make's\n"
    "PARAM, CMake's TESSOLA_PARAM) and what follows from it, one \"key=value\" line each:\n"
    "  setup dim resolution load_initial_state kernel_type   items of the set-up\n"
    "  particles spacing smoothing_length   the tube it generates\n"
    "  dt end_time steps                    the time step, the time the tube is compared with the\n"
    "                                       exact solution at (0.2, or end_time when it is set),\n"
    "                                       and the steps that reach it\n"
    "  tube tube_ends                       the ends of the tube, XMIN,XMAX, and what they are:\n"
    "                                       walls (the 2-D box) or free (the 1-D tube)\n"
    "  data_dir                             where tessola writes its particle files\n"
    "  maxn max_interaction ghost_band      capacities, and the width of the ghost band\n"
    "  cfl cfl_limit stable_dt              Courant number of the initial tube, its stable limit,\n"
    "                                       and the largest stable time step\n"
    "  changes                              the items that differ from the delivered configuration\n"
    "Decimals are the shortest that read back to the single-precision value (dt=0.0005); the steps\n"
    "are counted from the exact time step. The run scripts read these lines.\n"
    "\n"
    "  --case FILE  the tube that tessola --case FILE sets up instead: the case's states, domain and\n"
    "               end time as the file writes them, the ends of the tube (tube=XMIN,XMAX), the\n"
    "               particles and the capacities\n"
    "  --help       print this text and end\n"
    "  --version    print the version and end\n"
    "\n"
    "Reads only the case file; writes nothing but standard output. The configuration is fixed when\n"
    "tessola_config is built (make build PARAM=\"...\").\n"
    "Exit status: 0 done; 1 a case file that is refused (its message on standard output) or output\n"
    "that cannot be written; 2 a bad command line.\n";

// A bad command line: the message and the usage on standard error, status 2.
int bad_command_line(const std::string& what) {
  // Standard error keeps the message out of the key=value lines that a script reads from standard
  // output.
  std::fprintf(stderr, "tessola_config: %s\nUsage: tessola_config [--case FILE] | --help | --version\n",
               what.c_str());
  // Handed back through main without console::finish, since nothing has been written to the
  // console by then.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be a compile-time constant, because the report functions take it as a template argument.
  constexpr tessola::Config config = tessola::make_build_config();
  std::string case_file;
  bool has_case = false;
  // Arguments are taken left to right and the first decisive one ends the program: "--case a
  // --help" prints the help without opening a, while "--bogus --help" ends with status 2.
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      tessola::console::write(help);
      return tessola::console::finish(0);
    }
    if (arg == "--version") {
      tessola::console::write(std::string("tessola_config (shock-tube toolkit) ") + tessola::tessola_version + "\n");
      return tessola::console::finish(0);
    }
    if (arg == "--case") {
      if (has_case) return bad_command_line("--case is given twice");
      // The count is tested first because argv[argc] is a null pointer, which must not be indexed.
      // An empty argument, such as a quoted unset shell variable gives, counts as no file.
      if (k + 1 >= argc || argv[k + 1][0] == '\0') return bad_command_line("--case needs a FILE");
      // The increment steps over the file name so that the loop does not read it as an option. The
      // next word is taken whatever it looks like: "--case --help" names a file called --help.
      case_file = argv[++k];
      has_case = true;
      continue;
    }
    // A bare file name without --case ends here too.
    return bad_command_line("unknown option \"" + std::string(arg) + "\"");
  }
  // Reached only when the whole command line is accepted, so a bad option after --case FILE is
  // reported before the file is looked at.
  const std::string report =
      has_case ? tessola::case_report<config>(case_file) : tessola::config_report<config>();
  tessola::console::write(report);
  // The status comes from finish and not from a plain 0, because output that cannot be written has
  // to end with status 1.
  return tessola::console::finish(0);
}
