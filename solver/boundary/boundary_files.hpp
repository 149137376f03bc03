// What both boundary routines share: the capacity stop of a boundary slot, the placing of rows
// of particles at rest with a fixed state, and what they do after placing their particles: write them to the three boundary-particle files (xv_vp.txt,
// state_vp.txt, other_vp.txt in the data directory, with the slot numbers ntotal+1..ntotal+nvirt
// and the layouts of the result files) and, every status_interval steps, report their number on
// the console.
#pragma once

#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/particle_files.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/capacity.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// Stops the program before a boundary particle would be placed beyond the particle arrays: the
// slot after the ntotal real particles, and the count of boundary particles it stands for.
template <class Array>
void require_boundary_slot(const Array& array, int ntotal, long long slot) {
  if (slot > array.capacity()) {
    fatal(" >>> ERROR <<< : too many boundary particles: slot " + std::to_string(slot) + " lies outside array " +
          array.name() + " (capacity maxn = " + std::to_string(array.capacity()) + ")" +
          capacity_lines("too many particles for the arrays", slot,
                         "particles (" + grouped(ntotal) + " real, " + grouped(slot - ntotal) + " boundary)", "maxn",
                         array.capacity()));
  }
}

// Places a boundary particle at rest at (px, py) in the next free slot, ntotal + count after
// count is advanced.
template <int Dim>
void place_at_rest(ParticleState<Dim>& s, int ntotal, int& count, double px, double py) {
  ++count;
  const int k = ntotal + count;
  require_boundary_slot(s.x, ntotal, k);
  s.x(1, k) = px;
  s.x(2, k) = py;
  s.vx(1, k) = 0;
  s.vx(2, k) = 0;
}

// The fixed state of a row of boundary particles; each particle's mass is rho dx dy.
struct RowState {
  double rho, p, u;
  int itype;
};

// Gives slots first..last, in ascending order, the state of the row and no smoothing length.
template <int Dim>
void set_row_state(ParticleState<Dim>& s, int first, int last, const RowState& row, double dx, double dy) {
  for (int k = first; k <= last; ++k) {
    s.rho(k) = row.rho;
    s.mass(k) = s.rho(k) * dx * dy;
    s.p(k) = row.p;
    s.u(k) = row.u;
    s.itype(k) = row.itype;
    s.hsml(k) = 0;
  }
}

// Writes boundary particles ntotal+1..ntotal+nvirt to the three boundary-particle files,
// formatted in `text` (kept by the caller from one step to the next).
template <Config C>
void write_boundary_files(int ntotal, int nvirt, const ParticleState<C.dim>& s, FileBuffer& text) {
  const std::string dir(C.data_dir());
  write_particle_files(dir + "xv_vp.txt", dir + "state_vp.txt", dir + "other_vp.txt", (Line() << nvirt).str(), s,
                       ntotal + 1, ntotal + nvirt, result_columns, Sync::none, threads_of(C.threads), text);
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
