// A fault that ends bralin: unreadable or malformed input, or a result file that cannot be
// written. The message names the file (and the line, for a fault in the input).
#pragma once

#include <stdexcept>

namespace riemann {

class ProgramError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace riemann
