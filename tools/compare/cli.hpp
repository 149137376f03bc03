// The command line of sph_compare (the usage text is in cli.cpp, printed by --help).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sph_compare {

// Exit statuses.
inline constexpr int exit_done = 0;
inline constexpr int exit_bad_input = 1;     // a missing or malformed file, a bad option, vacuum data
inline constexpr int exit_check_failed = 2;  // the state was compared, but a --check bound was exceeded

// Runs the program with its arguments (without the program name). The report goes to `out`,
// error messages to `err`. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sph_compare
