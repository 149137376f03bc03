// tessola_config: the derived values of the configuration that tessola is built with (the same
// TESSOLA_PARAM), as "key=value" lines on standard output (config_report.hpp).
#include <cstdio>
#include <cstring>

#include "solver/driver/config_report.hpp"

#ifndef TOOLKIT_VERSION
#define TOOLKIT_VERSION "unknown"
#endif

namespace {

constexpr const char* usage =
    "Usage: tessola_config [--help | --version]\n"
    "\n"
    "Prints the configuration that the tessola of the same build is made with (the items of make's\n"
    "PARAM, CMake's TESSOLA_PARAM) and what follows from it, one \"key=value\" line each:\n"
    "  setup dim resolution load_initial_state kernel_type   items of the set-up\n"
    "  particles spacing smoothing_length   the tube it generates\n"
    "  dt end_time steps                    the time step, the time the tube is compared with the\n"
    "                                       exact solution at (0.2), and the steps that reach it\n"
    "  tube tube_ends                       the ends of the tube, XMIN,XMAX, and what they are:\n"
    "                                       walls (the 2-D box) or free (the 1-D tube)\n"
    "  data_dir                             where tessola writes its particle files\n"
    "  maxn max_interaction ghost_band      capacities, and the width of the ghost band\n"
    "  cfl cfl_limit stable_dt              Courant number of the initial tube, its stable limit,\n"
    "                                       and the largest stable time step\n"
    "  changes                              the items that differ from the delivered configuration\n"
    "Decimals are the shortest that read back to the single-precision value (dt=0.0005); the steps\n"
    "are counted from the exact time step. Reads no file and writes only to standard output; the\n"
    "configuration is fixed when tessola_config is built (make build PARAM=\"...\").\n"
    "\n"
    "Exit status: 0 printed, 1 standard output could not be written, 2 an unknown option.\n";

int print(const char* text) { return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return print(usage);
    if (std::strcmp(argv[1], "--version") == 0) return print("tessola_config (shock-tube toolkit) " TOOLKIT_VERSION "\n");
    std::fprintf(stderr, "tessola_config: unknown option \"%s\": it takes only --help or --version\n", argv[1]);
    return 2;
  }
  constexpr tessola::Config config = tessola::make_build_config();
  const std::string report = tessola::config_report<config>();
  return print(report.c_str());
}
