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

const char* const help =
    "Usage: tessola_config [--case FILE]\n"
    "       tessola_config --help | --version\n"
    "\n"
    "Prints what the configuration that tessola is built with comes to, one key=value a line (the\n"
    "set-up, the particles, the time step, the steps to the comparison time, the capacities, the\n"
    "Courant number, the items that differ from the delivered configuration). Built beside tessola\n"
    "with the same items; the run scripts read it.\n"
    "\n"
    "  --case FILE  the tube that tessola --case FILE sets up instead: the case's states, domain and\n"
    "               end time as the file writes them, the ends of the tube (tube=XMIN,XMAX), the\n"
    "               particles and the capacities\n"
    "  --help       print this text and end\n"
    "  --version    print the version and the configuration and end\n"
    "\n"
    "Reads only the case file; writes nothing but standard output.\n"
    "Exit status: 0 done; 1 a case file that is refused (its message on standard output) or output\n"
    "that cannot be written; 2 a bad command line.\n";

}  // namespace

int main(int argc, char** argv) {
  constexpr tessola::Config config = tessola::make_build_config();
  std::string case_file;
  bool has_case = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      tessola::console::write(help);
      return tessola::console::finish(0);
    }
    if (arg == "--version") {
      tessola::console::write(std::string("tessola_config ") + tessola::tessola_version + "\nconfiguration: " +
                              (tessola::changed_items(config).empty() ? std::string("delivered")
                                                                      : tessola::changed_items(config)) +
                              "\n");
      return tessola::console::finish(0);
    }
    if (arg == "--case" && k + 1 < argc && !has_case) {
      case_file = argv[++k];
      has_case = !case_file.empty();
      if (has_case) continue;
    }
    tessola::fatal("tessola_config: " +
                       (arg == "--case" ? std::string(has_case ? "--case is given twice" : "--case needs a FILE")
                                        : "unknown argument " + std::string(arg)) +
                       "\nUsage: tessola_config [--case FILE] | --help | --version",
                   2);
  }
  const std::string report =
      has_case ? tessola::case_report<config>(case_file) : tessola::config_report<config>();
  tessola::console::write(report);
  return tessola::console::finish(0);
}
