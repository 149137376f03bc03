// What both boundary routines share: the capacity stop of a boundary slot, and what they do
// after placing their particles: write them to the three boundary-particle files (xv_vp.txt,
// state_vp.txt, other_vp.txt in the data directory, with the slot numbers ntotal+1..ntotal+nvirt
// and the layouts of the result files) and, every status_interval steps, report their number on
// the console.
#pragma once

#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/particle_files.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// Stops the program before a boundary particle would be placed beyond the particle arrays.
template <class Array>
void require_boundary_slot(const Array& array, long long slot) {
  if (slot > array.capacity()) {
    fatal(" >>> ERROR <<< : too many boundary particles: slot " + std::to_string(slot) + " lies outside array " +
          array.name() + " (capacity maxn = " + std::to_string(array.capacity()) + ")");
  }
}

// Writes boundary particles ntotal+1..ntotal+nvirt to the three boundary-particle files.
template <Config C>
void write_boundary_files(int ntotal, int nvirt, const ParticleState<C.dim>& s) {
  const std::string dir(C.data_dir());
  write_particle_files(dir + "xv_vp.txt", dir + "state_vp.txt", dir + "other_vp.txt", (Line() << nvirt).str(), s,
                       ntotal + 1, ntotal + nvirt, result_columns);
}

// Reports the number of boundary particles, every status_interval steps with
// interaction_statistics on.
template <Config C>
void print_boundary_statistics(int current_step, int nvirt) {
  if (C.interaction_statistics && current_step % C.status_interval == 0) {
    print(Line() << " >> Statistics: Virtual boundary particles:");
    print(Line() << "          Number of virtual particles:" << nvirt);
  }
}

}  // namespace tessola
