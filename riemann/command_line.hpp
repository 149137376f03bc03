// The command line of bralin: the program takes no arguments; --help and --version print their
// text and end the program without reading or writing any file.
#pragma once

#include <string>

namespace riemann {

// What a command line asks for.
enum class Request { run, help, version, bad };

// The request of the arguments argv[1] ... argv[argc - 1]. The first argument decides: --help or
// --version, anything else is bad (`bad_argument` is set to it); no arguments is a run.
Request read_command_line(int argc, const char* const* argv, std::string& bad_argument);

// The text of --help: usage, the files read and written, the exit statuses.
std::string help_text();
// The text of --version.
std::string version_text();
// The two lines on standard error for a bad argument.
std::string bad_argument_text(const std::string& argument);

}  // namespace riemann
