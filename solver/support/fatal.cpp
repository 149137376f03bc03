/*
 * Ends the program with a message, or throws it as FatalError while a FatalThrows object lives.
 */
#include "solver/support/fatal.hpp"

#include <cstdlib>
#include <string>

#include "solver/support/array.hpp"
#include "solver/support/console.hpp"

namespace tessola {

namespace {
bool fatal_throws = false;
}

void fatal(std::string_view message) { fatal(message, 1); }

void fatal(std::string_view message, int status) {
  if (fatal_throws) {
    console::flush();
    throw FatalError(std::string(message), status);
  }
  std::string text(message);
  text += '\n';
  console::write(text);
  console::flush();
  // exit runs the atexit handlers but no destructors of objects on the stack, so cleanup needed on
  // this path must be registered with atexit.
  std::exit(status);
}

void fatal_index(const char* array_name, long long index, long long capacity) {
  fatal(" >>> ERROR <<< : index " + std::to_string(index) + " lies outside array " + array_name +
        " (capacity " + std::to_string(capacity) + ")");
}

// Keeping the earlier value allows nesting: when an inner object ends, the outer one still has
// fatal() throwing.
FatalThrows::FatalThrows() : previous_(fatal_throws) { fatal_throws = true; }
FatalThrows::~FatalThrows() { fatal_throws = previous_; }

}  // namespace tessola
