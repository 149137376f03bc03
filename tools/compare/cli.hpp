// The command line of sph_compare (the usage text is in cli.cpp, printed by --help).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sph_compare {

// Exit statuses.
inline constexpr int exit_done = 0;          // compared, every check passed; or --help, --version
inline constexpr int exit_bad_input = 1;     // a missing or malformed file, vacuum data, nothing to compare
inline constexpr int exit_usage = 2;         // an unknown option, a bad value, a wrong number of names
inline constexpr int exit_check_failed = 3;  // the state was compared, but a --check bound was exceeded

// Runs the program with its arguments (without the program name). The report goes to `out`,
// error messages to `err`. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sph_compare
