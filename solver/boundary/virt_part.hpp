// Virtual particles: fixed rows of particles at rest just outside the four walls of the tube's
// box (data that the caller gives: VirtualRows), with the state of the tube's low-pressure side. They are built in every step (or loaded
// from the boundary-particle files) into the slots after the real particles, written to the
// three boundary-particle files and counted on the console every status_interval steps.
#pragma once

#include <string>

#include "solver/boundary/boundary_files.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/particle_files.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/tube.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/free_format.hpp"

namespace tessola {

// Where the rows lie and what they hold: the walls of the box, the number of lattice cells
// along x and y that set their spacing (the rows have half of it), and their state.
struct VirtualRows {
  Box box;
  int x_cells = 0;  // lattice cells between the x walls
  int y_cells = 0;  // lattice cells between the y walls (an even number)
  RowState state{};
};

// The rows of the tube of the configuration's resolution: the lattice of the two-dimensional tube
// along both walls (nx intervals along wall_x, ny / 2 along wall_y) and the state of its
// low-pressure side.
namespace virtual_rows {
constexpr int x_intervals(int k) { return tube::columns(k); }
constexpr int y_intervals(int k) { return tube::rows(k) / 2; }
inline constexpr RowState state{tube::rho_right, tube::p_right, tube::u_right, -1};
template <Config C>
constexpr VirtualRows delivered() {
  static_assert(y_intervals(C.resolution) >= 1, "virtual particles need at least two rows of particles in the tube");
  return VirtualRows{tube::box, 2 * x_intervals(C.resolution), 2 * y_intervals(C.resolution), state};
}
}  // namespace virtual_rows

// Lays the rows at half the particle spacing, half a spacing outside the walls, in the slots
// after the real particles: the top and bottom rows (643 each at the delivered resolution,
// corners included), then the left and right columns (21 each). Returns their number.
template <Config C>
int build_virtual_rows(const VirtualRows& rows, int ntotal, ParticleState<C.dim>& s) {
  const Box& box = rows.box;
  const double dx = (box.x_right - box.x_left) / rows.x_cells;
  const double dy = (box.y_top - box.y_bottom) / rows.y_cells;
  const double half = dx * 0.5;  // half a spacing along x: the offset of the rows and columns
  int count = 0;
  const int along_x = 2 * rows.x_cells + 3;
  const int along_y = 2 * rows.y_cells + 1;
  for (int k = 1; k <= along_x; ++k) {
    place_at_rest(s, ntotal, count, ((k - 1) * dx * 0.5 + box.x_left) - half, box.y_top + half);
  }
  for (int k = 1; k <= along_x; ++k) {
    place_at_rest(s, ntotal, count, ((k - 1) * dx * 0.5 + box.x_left) - half, box.y_bottom - half);
  }
  for (int k = 1; k <= along_y; ++k) {
    place_at_rest(s, ntotal, count, box.x_left - half, (k * dy * 0.5 + box.y_bottom) - half);
  }
  for (int k = 1; k <= along_y; ++k) {
    place_at_rest(s, ntotal, count, box.x_right + half, (k * dy * 0.5 + box.y_bottom) - half);
  }
  set_row_state(s, ntotal + 1, ntotal + count, rows.state, dx, dy);
  return count;
}

template <Config C>
int build_virtual_rows(int ntotal, ParticleState<C.dim>& s) {
  return build_virtual_rows<C>(virtual_rows::delivered<C>(), ntotal, s);
}

// Reads the rows from ../data2/xv_vp.txt, state_vp.txt and other_vp.txt into the slots after
// the real particles, in file order; the slot numbers in the files are not used. Returns their
// number.
template <Config C>
int load_virtual_rows(int ntotal, ParticleState<C.dim>& s) {
  const std::string dir = "../data2/";
  require_whole_set(dir + "xv_vp.txt");
  FreeFormatReader xv(dir + "xv_vp.txt");
  FreeFormatReader state(dir + "state_vp.txt");
  FreeFormatReader other(dir + "other_vp.txt");
  xv.begin_record();
  const int count = xv.next_int("the number of virtual particles");
  xv.end_record();
  if (count < 0) {
    // The count is the first value of the file, on line 1 unless blank lines precede it.
    fatal(" >>> ERROR <<< : file " + dir + "xv_vp.txt, line " + std::to_string(xv.line_number()) +
          ": the number of virtual particles " + std::to_string(count) + " is negative");
  }
  if (count > 0) require_boundary_slot(s.x, ntotal, static_cast<long long>(ntotal) + count);
  for (int j = 1; j <= count; ++j) {
    read_particle_lines(xv, state, other, "a slot number", s, ntotal + j, ParticleRules::boundary_row);
  }
  return count;
}

// The rows of the configuration, built or loaded, in slots ntotal+1..ntotal+nvirt; returns nvirt.
template <Config C>
int place_virtual_rows(const VirtualRows& rows, int ntotal, ParticleState<C.dim>& s) {
  static_assert(C.dim == 2, "virtual particles are two-dimensional");
  if constexpr (C.load_virtual_particles) {
    (void)rows;
    return load_virtual_rows<C>(ntotal, s);
  } else {
    return build_virtual_rows<C>(rows, ntotal, s);
  }
}

// The boundary routine of the virtual rows: the rows in slots ntotal+1..ntotal+nvirt, written to
// the boundary-particle files (formatted in `text`, kept by the caller), and their number on the
// console every status_interval steps.
template <Config C>
void virt_part(const VirtualRows& rows, int current_step, int ntotal, int& nvirt, ParticleState<C.dim>& s,
               FileBuffer& text) {
  nvirt = place_virtual_rows<C>(rows, ntotal, s);
  write_boundary_files<C>(ntotal, nvirt, s, text);
  print_boundary_statistics<C>(current_step, nvirt);
}

// The same for one call in the delivered tube, with storage of its own.
template <Config C>
void virt_part(int current_step, int ntotal, int& nvirt, ParticleState<C.dim>& s) {
  FileBuffer text;
  virt_part<C>(virtual_rows::delivered<C>(), current_step, ntotal, nvirt, s, text);
}

}  // namespace tessola
