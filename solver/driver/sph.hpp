// The main program: banner, time step, initial particles, then batches of time steps typed on
// the console, until the answer 0.
#pragma once

#include "solver/driver/param.hpp"

namespace tessola {

template <Config C>
int sph() {
  check_config<C>();
  return 0;
}

}  // namespace tessola
