// The one way the particle solver stops on an error: the message goes to the console (standard
// output), after everything written before it, and the program exits with status 1 (2 for a bad
// command line). Nothing is retried and no partial result is repaired.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessola {

// Writes the message (one or more lines, without the final newline) and stops the program with
// the exit status 1, or `status`.
[[noreturn]] void fatal(std::string_view message);
[[noreturn]] void fatal(std::string_view message, int status);

// Thrown by fatal() instead of exiting while a test has asked for it (FatalThrows below), so
// that a test can check the message of an error path without ending its own process.
struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& message, int exit_status = 1)
      : std::runtime_error(message), status(exit_status) {}
  int status;
};

// While an object of this type exists, fatal() throws FatalError.
class FatalThrows {
 public:
  FatalThrows();
  ~FatalThrows();
  FatalThrows(const FatalThrows&) = delete;
  FatalThrows& operator=(const FatalThrows&) = delete;

 private:
  bool previous_;
};

}  // namespace tessola
