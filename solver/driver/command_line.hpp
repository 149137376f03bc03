// The command line of tessola: no options runs the tube the program was built with, as it always
// has; --case FILE runs the Riemann problem of a case file; --help and --version print and end.
#pragma once

#include <string>
#include <string_view>

namespace tessola {

// The toolkit's version, from the file VERSION (the build defines TOOLKIT_VERSION).
#ifndef TOOLKIT_VERSION
#define TOOLKIT_VERSION "unknown"
#endif
inline constexpr const char* tessola_version = TOOLKIT_VERSION;

// What the command line asks for.
struct RunOptions {
  enum class Action { run, help, version } action = Action::run;
  bool has_case = false;
  std::string case_file;
};

// Reads the arguments after the program's name. A bad command line (an unknown option or argument,
// --case without a FILE or given twice) stops the program with a message and the exit status 2.
RunOptions parse_command_line(int argc, const char* const* argv);

// The text of --help: usage, what the program reads and writes, exit statuses; `data_dir` is
// where this build writes its files.
std::string help_text(std::string_view data_dir);

// The text of --version: the version and the configuration the program was built with (`changes`:
// its items that differ from the delivered configuration, empty for the delivered one).
std::string version_text(std::string_view changes);

}  // namespace tessola
