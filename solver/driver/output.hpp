// The result files of the real particles (layouts in particle_files.hpp).
#pragma once

#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/particle_files.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/console.hpp"

namespace tessola {

// The result files f_xv.txt, f_state.txt and f_other.txt of the real particles; the count line
// holds ntotal, 2 and the simulated time.
template <Config C>
void output(const ParticleState<C.dim>& s, int ntotal, double sim_time) {
  const std::string dir(C.data_dir());
  write_particle_files(dir + "f_xv.txt", dir + "f_state.txt", dir + "f_other.txt",
                       (Line() << ntotal << 2 << sim_time).str(), s, 1, ntotal, result_columns,
                       threads_of(C.threads));
}

}  // namespace tessola
