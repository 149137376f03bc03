// The tube of a case file (tessola --case FILE): the two states of the case released at its
// diaphragm, in the case's frame, in one or two dimensions.
//
// The domain of the case is 0 <= x <= domain_length, the diaphragm at x = diaphragm, as the exact
// solver samples it, so that its profile and the particles share one x axis. The tube reaches
// beyond the domain on both sides by a margin that no wave from its ends crosses before the output
// time: the fastest signal of the solution (the largest |u| + c of its four states and the
// largest |speed| of its fronts; in two dimensions also of the waves that the end walls start in
// moving gas) times the output time, and ten smoothing lengths, which the particles feel a front
// ahead of it. The comparison covers the domain.
//
// At the resolution k the particle spacing is domain_length / (160 k): the delivered tube's k on
// its own domain (0.8 in two dimensions, 1.6 in one).
//
// One dimension: free ends, as the delivered one-dimensional tube has. With case_particles =
// equal_mass (delivered) all particles have one mass, that of the lighter gas at the spacing
// above, and the spacing of each gas follows its density; equal_spacing keeps the spacing and
// gives each gas the mass of its density. Every particle starts with the smoothing length 1.5
// spacings of the lighter gas: the grid searches use one smoothing length for every pair (that of
// particle 1), which must reach across the wider spacing.
//
// Two dimensions: the strip of the delivered tube, 5 k rows between mirror walls at
// y = +-2.5 k spacings, and mirror walls at both ends; one square lattice, the masses following
// the densities, the smoothing length one spacing, as in the delivered tube.
//
// The particles are numbered from the left end, as in the delivered tubes: in one dimension in
// x order, in two by columns from the left, each column from the bottom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/boundary/virt_part.hpp"
#include "solver/driver/case_file.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/single_step.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/tube.hpp"
#include "solver/physics/eos.hpp"
#include "solver/physics/wave_speeds.hpp"
#include "solver/support/capacity.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// The most real particles a case tube may have.
inline constexpr long long max_case_particles = 100000000;
// Smoothing lengths beyond the fastest signal's reach at which the tube ends.
inline constexpr double case_end_clearance = 10.0;
// The width, in smoothing lengths, over which the initial jump passes from one state to the other.
inline constexpr double case_jump_width = 1.0;

// Where the tube ends and what its ends are: the set-up of a run, case or generated tube, as the
// warning of waves that reach an end and the scripts that compare need it.
struct TubeEnds {
  double x_begin = 0, x_end = 0;  // the left and right end
  bool walls = false;             // walls (two dimensions) or free ends (one)
};

// The set-up of a case: its values and what the set-up derives from them.
struct CaseTube {
  std::string file;  // as named on the command line
  CaseValues values;
  double gamma = 0;
  GasState left, right;
  RiemannWaves waves;
  double domain_length = 0;
  double diaphragm = 0;
  double end_time = 0;
  int dim = 1;
  int resolution = 2;
  double fastest_signal = 0;  // of the solution and of the end walls' waves
  double margin = 0;          // how far the tube reaches beyond the domain on each side
  double left_spacing = 0, right_spacing = 0;  // of the particles (the lattice in two dimensions)
  double left_mass = 0, right_mass = 0;
  double smoothing_length = 0;
  int left_count = 0, right_count = 0;  // particles (one dimension) or columns (two) of each side
  int rows = 1;                         // two dimensions: rows of the strip
  double jump_width = 0;                // of the initial jump (see initial_state)
  std::vector<double> positions;        // x of the particles (one dimension) or columns (two), from the left
  TubeEnds ends;
  Box box;  // two dimensions: the walls
  int real_particles = 0;
  int maxn = 0;             // capacities of the run
  int max_interaction = 0;
};

// The internal energy of a gas state: p / ((gamma - 1) rho).
inline double internal_energy(const GasState& g, double gamma) { return g.pressure / ((gamma - 1.0) * g.rho); }

// A value of the case file as it was written: the shortest decimal of the single-precision value.
std::string case_number(double value);

// A derived number in the console lines: four significant digits.
std::string case_short(double value);

namespace case_detail {
[[noreturn]] void refuse(const std::string& file, const std::string& why);
long long count_to(double length, double spacing);
int side_capacity(long long count);
}  // namespace case_detail

// The one-dimensional tube of the configuration has particles of equal mass.
template <Config C>
constexpr bool equal_mass_1d() {
  return C.tube_setup == TubeSetup::one_d && C.case_particles == CaseParticles::equal_mass;
}

// The initial state at x: the left state far left of the diaphragm, the right one far right, and
// between them a smooth step over jump_width, s = 1 / (1 + exp(-(x - diaphragm) / jump_width)), in
// density, velocity and pressure. A sharp jump of the density on the particles is not what their
// kernel sums see: the kernel of a particle beside it reaches over particles of the other density,
// and the pressure force on it does not balance (Sod's densities 1 and 0.125 tear the tube apart
// within 30 steps). Far from the diaphragm the states are exactly those of the case.
GasState initial_state(const CaseTube& t, double x);

// The x of the particles (or columns) of the tube from reach_left to reach_right: at equal mass
// (spacing mass / density of the initial state at each place) or at the spacings of the sides;
// sets the counts, the positions and the ends.
void place_case_particles(CaseTube& t, bool equal_mass, double reach_left, double reach_right);

// The set-up of the case `values` read from `file`, for the configuration C. Stops the program
// when the case cannot be set up: a domain that is not positive, states that open a vacuum, a tube
// of more than max_case_particles particles.
template <Config C>
CaseTube case_tube(const std::string& file, const CaseValues& values) {
  using case_detail::count_to;
  using case_detail::refuse;
  CaseTube t;
  t.file = file;
  t.values = values;
  t.gamma = values.gamma;
  t.left = {values.rho_left, values.u_left, values.p_left};
  t.right = {values.rho_right, values.u_right, values.p_right};
  t.domain_length = values.domain_length;
  t.diaphragm = values.diaphragm;
  t.end_time = values.output_time;
  t.dim = C.dim;
  t.resolution = C.resolution;
  if (!(t.domain_length > 0)) {
    refuse(file, "domain_length " + case_number(t.domain_length) +
                     " leaves no domain for the particles: a tube needs a positive length");
  }
  t.waves = riemann_waves(t.left, t.right, t.gamma);
  if (t.waves.vacuum) {
    const double cl = sound_speed(t.left, t.gamma), cr = sound_speed(t.right, t.gamma);
    refuse(file, "the states generate vacuum: u_right - u_left = " + case_short(t.right.velocity - t.left.velocity) +
                     " is at least 2 (c_left + c_right) / (gamma - 1) = " +
                     case_short(2.0 * (cl + cr) / (t.gamma - 1.0)) +
                     ", so the exact solution has no star state and the tube would tear apart");
  }

  const bool two_d = C.tube_setup == TubeSetup::two_d;
  const double spacing = t.domain_length / (160.0 * C.resolution);
  const double lighter = std::min(t.left.rho, t.right.rho);
  if (two_d) {
    t.left_spacing = t.right_spacing = spacing;
    t.left_mass = (t.left.rho * spacing) * spacing;
    t.right_mass = (t.right.rho * spacing) * spacing;
    t.smoothing_length = spacing;
    t.rows = tube::rows(C.resolution);
  } else if constexpr (C.case_particles == CaseParticles::equal_mass) {
    t.left_mass = t.right_mass = lighter * spacing;
    t.left_spacing = t.left_mass / t.left.rho;
    t.right_spacing = t.right_mass / t.right.rho;
    t.smoothing_length = 1.5 * spacing;
  } else {
    t.left_spacing = t.right_spacing = spacing;
    t.left_mass = t.left.rho * spacing;
    t.right_mass = t.right.rho * spacing;
    t.smoothing_length = 1.5 * spacing;
  }

  // The margin: the fastest signal's reach at the output time, and the clearance.
  t.fastest_signal = t.waves.fastest_signal;
  if (two_d) {
    t.fastest_signal = std::max({t.fastest_signal, wall_waves(t.left, true, t.gamma).fastest_signal,
                                 wall_waves(t.right, false, t.gamma).fastest_signal});
  }
  t.margin = t.fastest_signal * t.end_time + case_end_clearance * t.smoothing_length;
  t.jump_width = case_jump_width * t.smoothing_length;
  const double reach_left = 0.0 - t.margin;
  const double reach_right = t.domain_length + t.margin;
  const long long estimate = (count_to(t.diaphragm - reach_left, t.left_spacing) +
                              count_to(reach_right - t.diaphragm, t.right_spacing)) * t.rows;
  if (estimate > max_case_particles) {
    refuse(file, "the tube would need " + grouped(estimate) + " particles (at most " + grouped(max_case_particles) +
                     "): it reaches " + case_short(t.margin) +
                     " beyond the domain on each side, the distance the fastest signal (" +
                     case_short(t.fastest_signal) + ") travels by the output time, at the spacing " +
                     case_short(spacing));
  }
  place_case_particles(t, equal_mass_1d<C>(), reach_left, reach_right);
  t.real_particles = (t.left_count + t.right_count) * t.rows;
  t.ends.walls = two_d;
  const double half_height = 0.5 * (t.rows * spacing);
  t.box = Box{t.ends.x_begin, t.ends.x_end, -half_height, half_height};
  const long long particles = t.real_particles;

  // Capacities: what the particles and their pairs may grow to, unless the configuration sets them.
  // The smoothing length of the pairs may grow by half (the grid searches take particle 1's,
  // at a free end), and a shock compresses the gas behind it by the star density's ratio.
  const double compression = std::max({1.0, t.waves.rho_star_left / t.left.rho, t.waves.rho_star_right / t.right.rho});
  const double cutoff = C.support_scale() * 1.5 * t.smoothing_length;
  long long boundary = 0;
  double partners = 0;
  if (two_d) {
    const long long band = static_cast<long long>(std::ceil(cutoff / spacing)) + 1;
    const long long columns = t.left_count + t.right_count;
    boundary = 2 * std::min<long long>(band, t.rows) * columns * static_cast<long long>(std::ceil(compression)) +
               2 * band * t.rows + 4 * band * band;
    if constexpr (C.virtual_particles) boundary += 2 * (2 * columns + 3) + 2 * (2 * t.rows + 1);
    partners = 3.15 * cutoff * cutoff * compression / (spacing * spacing);
  } else {
    partners = 2.0 * cutoff * compression * 1.25 / std::min(t.left_spacing, t.right_spacing);
  }
  const long long slots = particles + boundary + boundary / 2;
  const long long pairs = static_cast<long long>(std::ceil(static_cast<double>(slots) * (0.5 * partners + 1.0) * 1.5));
  t.maxn = C.maxn != 0 ? C.maxn : std::max(case_detail::side_capacity(slots), C.monitored_particle);
  t.max_interaction = C.max_interaction != 0 ? C.max_interaction : case_detail::side_capacity(pairs);
  return t;
}

// The tube of the single step: the case's gas and walls, and the virtual rows along them.
inline StepTube step_tube(const CaseTube& t) {
  StepTube s;
  s.gamma = t.gamma;
  s.box = t.box;
  const GasState& low = t.left.pressure < t.right.pressure ? t.left : t.right;
  s.rows = VirtualRows{t.box, t.left_count + t.right_count, 2 * (t.rows / 2),
                       RowState{low.rho, low.pressure, internal_energy(low, t.gamma), -1}};
  return s;
}

// Gives particle k at x the initial state there, with the mass `mass`.
template <int Dim>
void set_case_particle(ParticleState<Dim>& s, int k, const CaseTube& t, double x, double mass) {
  const GasState g = initial_state(t, x);
  s.mass(k) = mass;
  s.rho(k) = g.rho;
  s.p(k) = g.pressure;
  s.u(k) = internal_energy(g, t.gamma);
  s.hsml(k) = t.smoothing_length;
  s.itype(k) = 1;
  for (int d = 1; d <= Dim; ++d) {
    s.x(d, k) = 0;
    s.vx(d, k) = 0;
  }
  s.x(1, k) = x;
  s.vx(1, k) = g.velocity;
}

// The particles of the case tube in 1..ntotal.
template <Config C>
void generate_case_tube(const CaseTube& t, ParticleState<C.dim>& s, int& ntotal) {
  ntotal = t.real_particles;
  if (ntotal > s.x.capacity()) {
    fatal(" >>> ERROR <<< : index " + std::to_string(ntotal) + " lies outside array x (capacity " +
          std::to_string(s.x.capacity()) + ")" +
          capacity_lines("too many particles for the arrays", ntotal, "real particles in the tube", "maxn",
                         s.x.capacity()));
  }
  int k = 0;
  for (const double x : t.positions) {
    if (t.ends.walls) {
      // Two dimensions: a column of the lattice, the mass of the density at its x.
      if constexpr (C.dim >= 2) {
        const double dx = t.left_spacing;
        const double mass = (initial_state(t, x).rho * dx) * dx;
        for (int j = 1; j <= t.rows; ++j) {
          ++k;
          set_case_particle(s, k, t, x, mass);
          s.x(2, k) = t.box.y_bottom + (j - 0.5) * dx;
        }
      }
    } else if constexpr (equal_mass_1d<C>()) {
      set_case_particle(s, ++k, t, x, t.left_mass);
    } else {
      set_case_particle(s, ++k, t, x, initial_state(t, x).rho * t.left_spacing);
    }
  }
}

// The console lines that say what the case is and how its tube is set up.
std::string case_description(const CaseTube& t);

// The ends of the generated tube of the configuration: walls at x = -+0.4 in two dimensions, the
// outermost particles at x = -+0.8 in one.
template <Config C>
TubeEnds generated_tube_ends() {
  if constexpr (C.tube_setup == TubeSetup::two_d) {
    return {tube::box.x_left, tube::box.x_right, true};
  } else {
    return {-tube::length_1d, tube::length_1d, false};
  }
}

// The warning lines, empty when none, of the fronts of the waves from the diaphragm that reach an
// end of the tube before the end time: there the exact solution of the infinite tube, which the
// comparison uses, no longer holds from that moment on.
std::string wave_reach_warning(const RiemannWaves& waves, double diaphragm, const TubeEnds& ends, double end_time);

}  // namespace tessola
