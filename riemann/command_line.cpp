/*
 * Turns the arguments into one Request and builds the texts that answer help, version and a bad
 * argument. The functions neither print nor exit, which leaves the stream and the exit status to
 * the caller. A refused argument travels through the bad_argument parameter of read_command_line
 * into bad_argument_text.
 */
#include "riemann/command_line.hpp"

#include "riemann/case_files.hpp"

#ifndef BRALIN_VERSION
// A build that defines this must give a quoted string: version_text joins it to a std::string, and
// a bare number would not compile there.
#define BRALIN_VERSION "unknown"
#endif

namespace riemann {

// bad_argument is written only when the result is Request::bad. Arguments after the first are not
// looked at: "--help x" gives help, while "x --help" is bad with "x".
Request read_command_line(int argc, const char* const* argv, std::string& bad_argument) {
  if (argc < 2) return Request::run;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") return Request::help;
  if (first == "--version") return Request::version;
  bad_argument = first;
  return Request::bad;
}

// The limit on points is taken from max_points and follows that constant. The other figures, such
// as the 20 steps and the 14-character fields, are typed into the text and have to be changed by
// hand together with the code they describe.
std::string help_text() {
  return "Usage: bralin [--help | --version]\n"
         "\n"
         "The exact solution of one Riemann problem (a shock tube) of an ideal gas at one time, in\n"
         "single precision. bralin has no dialogue and no options: it works on files in the working\n"
         "directory.\n"
         "\n"
         "It reads\n"
         "  pr.txt            the case code: the first two characters of its first line (01: the\n"
         "                    files bralin01.ini, bralin01.out, bralin01.res)\n"
         "  bralin<code>.ini  twelve values, the first of each line (the rest of a line is a comment):\n"
         "                    domain length, diaphragm position, number of points (an integer, at\n"
         "                    most " + std::to_string(max_points) + "; below 1: an empty profile), gamma (above 1), output time\n"
         "                    (not negative), left density, velocity and pressure, right density,\n"
         "                    velocity and pressure (densities and pressures positive), pressure\n"
         "                    scale (not zero)\n"
         "and writes, both or neither,\n"
         "  bralin<code>.out  the profile: one line per point x = (i - 0.5) domain / points with x,\n"
         "                    density, velocity, pressure / scale, specific internal energy / scale\n"
         "  bralin<code>.res  the wave summary: p*, u*, the densities left and right of the contact,\n"
         "                    the speeds of the left head and tail and of the right tail and head\n"
         "Numbers are written with six decimals in 14 characters. On standard output it prints the\n"
         "Newton-Raphson iteration for the star pressure and the star pressure and velocity.\n"
         "\n"
         "Exit status:\n"
         "  0  done\n"
         "  1  bad, missing or unreadable input, results that do not fit their 14-character\n"
         "     fields, a result file that cannot be written, the case in use by another run:\n"
         "     the message says why; no result file is created or changed\n"
         "  2  the data generate vacuum (no result file is written), or a bad command line\n"
         "  3  the iteration did not converge in 20 steps: the files hold the solution of its last\n"
         "     pressure\n"
         "\n"
         "Options:\n"
         "  -h, --help  this text\n"
         "  --version   the version\n";
}

std::string version_text() { return std::string("bralin (shock-tube toolkit) ") + BRALIN_VERSION + "\n"; }

std::string bad_argument_text(const std::string& argument) {
  // The first character picks the wording: "-x" is an unknown option, "run" an unexpected
  // argument. An empty argument falls into the second group and shows as ''.
  const bool option = !argument.empty() && argument[0] == '-';
  return "bralin: " + std::string(option ? "unknown option '" : "unexpected argument '") + argument +
         "': bralin takes no arguments\nTry 'bralin --help' for more information.\n";
}

}  // namespace riemann
