// Configuration of the particle solver.
//
// The solver has no run-time settings. Every capacity, model choice and output cadence is a
// member of one immutable record, `Config`, whose default values are the delivered
// configuration. Routines are templates on the record (`template <Config C>`), so every choice
// is a compile-time constant inside the hot loops and an invalid combination is rejected by
// `static_assert` when the program is built.
//
// The program is built with `make_build_config`: the delivered record with the items of the
// CMake cache variable TESSOLA_PARAM applied (README, "Choosing another configuration").
// Tests build their own variant records, e.g.
// `[] { Config c; c.kernel_type = KernelType::cubic_spline; return c; }()`.
//
// The model choices are enumerations; the numbers of their enumerators are the codes that a
// build item may give instead of the name (kernel_type=1 or kernel_type=cubic_spline).
#pragma once

#include <string_view>
#include <type_traits>

#include "solver/support/parallel.hpp"

namespace tessola {

// The problem set-up: generator, time step and data directory.
enum class TubeSetup { one_d = 1, two_d = 2 };

// The smoothing kernel (kernel.hpp).
enum class KernelType { cubic_spline = 1, gaussian = 2, quintic_spline = 3 };

// The pair search: all pairs tested directly, or the linked-list search over the background grid
// under either of its two names (link_list.hpp, tree_search.hpp).
enum class PairSearch { direct_find = 1, link_list = 2, tree_search = 3 };

// The smoothing length of a pair in the grid searches (link_list.hpp): first_particle, hsml(1) for
// every pair; pair_mean, the pair's own mean (hsml(i) + hsml(j)) · 0.5, as the direct search
// takes it, for its cut-off and its kernel.
enum class PairH { first_particle = 1, pair_mean = 2 };

// The discretisation of the pressure and viscous terms (internal_force.hpp):
// density_product (p(i) + p(j)) / (rho(i) rho(j)), density_squared p(i)/rho(i)^2 + p(j)/rho(j)^2.
enum class ForceForm { density_product = 1, density_squared = 2 };

// The smoothing-length update rule (hsml.hpp).
enum class HUpdate { none = 0, volume = 1, divergence = 2, two_state = 3, density = 4 };

// The scheme a build starts from (make_build_config): delivered, the delivered record; adaptive,
// the record of scheme_preset, whose smoothing lengths follow the density, whose pairs take the
// pair's mean smoothing length, and whose viscosity and conduction switch themselves on where
// the flow needs them. The items of the build then change either.
enum class Scheme { delivered = 1, adaptive = 2 };

// The artificial viscosity's form (art_visc.hpp): mu_term, the delivered Pi of the approach rate mu
// with the linear and quadratic coefficients 1; signal_velocity, Pi from the pair's signal velocity
// c_i + c_j - beta w_ij, scaled by the pair's viscosity coefficient (viscosity_alpha, or the
// particles' own with viscosity_switch).
enum class ViscosityForm { mu_term = 1, signal_velocity = 2 };

// How far from a wall ghost_part mirrors a particle (ghost_part.hpp): own_h within three of the
// particle's own smoothing lengths; search_h as far as the pair search can reach across the wall,
// so that every pair of a particle and a mirror image that the search forms has its image;
// by_resolution: own_h at the delivered resolution, search_h at every other.
enum class GhostBand { by_resolution = 0, own_h = 1, search_h = 2 };

// How the time step is chosen (time_step.hpp): fixed, the configuration's dt(); cfl, in every
// step from the Courant condition of the particles; by_run, fixed for the generated tube and cfl
// for a case file (tessola --case).
enum class TimeStepControl { by_run = 0, fixed = 1, cfl = 2 };

// The particles of a one-dimensional case tube (case_tube.hpp): equal_mass, every particle of the
// same mass with the spacing following the density; equal_spacing, one spacing with the mass
// following the density.
enum class CaseParticles { equal_mass = 1, equal_spacing = 2 };

// Widens a single-precision literal to double. The solver's coefficients and physical constants
// are single-precision numbers used in double arithmetic (0.8 is 0.800000011920928955078125).
constexpr double sp(float value) { return static_cast<double>(value); }

struct Config {
  //! capacity of every per-particle array, real plus boundary particles; 0: follows the tube
  //! (particle_capacity: 12000 at the delivered resolution)
  int maxn = 0;
  //! number of spatial dimensions (1, 2 or 3)
  int dim = 2;
  //! capacity of the interaction-pair list; 0: follows the tube (pair_capacity: 1200000 at the
  //! delivered resolution)
  int max_interaction = 0;
  //! threads of the pair search, the pair loops and the particle loops: 1 runs on one thread; 0
  //! takes every core that OpenMP offers (OMP_NUM_THREADS limits it). Every file and console line
  //! is the same, byte for byte, whatever the number.
  int threads = 1;

  //! problem set-up: one_d (shock_tube, dt 0.0025, ../data1/) or two_d (shock_tube_2d, dt 0.0005, ../data2/)
  TubeSetup tube_setup = TubeSetup::two_d;
  //! resolution factor k of the generated tube: 400 k particles in one dimension, 80 k x 5 k on
  //! each side in two (tube.hpp); 2 is the delivered tube
  int resolution = 2;
  //! time step; 0: follows the set-up and the resolution (dt(): 0.0025 or 0.0005 at k = 2, in
  //! proportion to the particle spacing at other k)
  double time_step = 0;
  //! the time at which a run ends: a batch stops there, its last step shortened to land on it;
  //! 0: none (with a case file, its output time)
  double end_time = 0;
  //! the time step: fixed (dt()), cfl (from the Courant condition in every step), or by_run (fixed
  //! for the generated tube, cfl for a case file)
  TimeStepControl time_step_control = TimeStepControl::by_run;
  //! the Courant factor C of the cfl time step: dt = C min h / (c + |v| + the viscous signal speed)
  double cfl_number = 0.3;
  //! the particles of a one-dimensional case tube: equal_mass (1) or equal_spacing (2)
  CaseParticles case_particles = CaseParticles::equal_mass;
  //! read the initial particles from the result files of an earlier run
  bool load_initial_state = false;
  //! pair search: direct_find (1), link_list (2) or tree_search (3, the same algorithm as 2)
  PairSearch pair_search = PairSearch::tree_search;
  //! smoothing length of a pair in the grid searches: first_particle (1), hsml(1) for every pair,
  //! or pair_mean (2), the pair's mean (hsml(i) + hsml(j)) / 2 as with direct_find
  PairH pair_h = PairH::first_particle;
  //! smoothing kernel: cubic_spline (1), gaussian (2) or quintic_spline (3)
  KernelType kernel_type = KernelType::gaussian;
  //! density by summation (sum_density) instead of the continuity equation (con_density)
  bool density_by_summation = false;
  //! normalised summation density (only with density_by_summation)
  bool density_normalisation = false;
  //! discretisation of the pressure and viscous terms in int_force: density_product (1) or density_squared (2)
  ForceForm force_form = ForceForm::density_squared;
  //! smoothing-length update rule: none (0), from the volume (1), from the velocity divergence (2), two-state (3)
  HUpdate h_update = HUpdate::divergence;
  //! virtual wall particles (virt_part)
  bool virtual_particles = false;
  //! virtual particles read from the boundary-particle files instead of built
  bool load_virtual_particles = false;
  //! ghost (mirror) wall particles (ghost_part)
  bool ghost_particles = true;
  //! physical viscosity: viscosity() and the viscous stress terms of int_force
  bool physical_viscosity = false;
  //! artificial viscosity (art_visc)
  bool artificial_viscosity = true;
  //! artificial heat conduction (art_heat)
  bool artificial_heat = false;
  //! external forces (ext_force)
  bool external_forces = false;
  //! gravity inside the external force
  bool gravity = false;
  //! short-range repulsion of real particles by boundary particles inside the external force
  bool wall_repulsion = false;
  //! average-velocity correction (av_vel)
  bool velocity_averaging = false;
  //! statistics lines of the pair search and of the boundary routines
  bool interaction_statistics = true;

  //! every status_interval-th step: status lines, particle information, statistics
  int status_interval = 20;
  //! every save_interval-th step the integrator writes the result files
  int save_interval = 100;
  //! the particle whose accelerations and position are printed
  int monitored_particle = 330;
  //! the conservation log conservation.csv in the data directory: a row of totals at step 0, every
  //! status_interval-th step and at the end of every batch
  bool conservation_log = true;
  //! rows the conservation log keeps (the initial row and the latest ones)
  int conservation_log_rows = 10000;
  //! every snapshot_interval-th step (and at step 0) a numbered copy of the result state,
  //! snap<step>_xv.txt, snap<step>_state.txt, snap<step>_other.txt; 0: none
  int snapshot_interval = 0;

  //! ghost_part's own switches: fixed wall rows of type -3 after the ghosts
  bool ghost_wall_rows = false;
  //! ghost_part's own switches: reverse the x-velocity of every ghost
  bool ghost_reverse_vx = false;
  //! ghost_part's band along the walls: own_h (1), search_h (2), or by_resolution (0): own_h at
  //! the delivered resolution, search_h at every other (ghost_band_rule)
  GhostBand ghost_band = GhostBand::by_resolution;

  //! the scheme the build started from: delivered (1) or adaptive (2, scheme_preset). A record
  //! made in code is whatever its members say; this member names its origin for the report.
  Scheme scheme = Scheme::delivered;
  //! the generated two-dimensional tube's masses from its lattice: each particle's mass is its
  //! set-up density over the lattice sum of the kernel at its set-up smoothing length, so that the
  //! summed density of the lattice is the set-up density (the delivered masses give 0.09 % less)
  bool lattice_mass = false;
  //! eta of h_update = density: h = eta (m / rho)^(1/dim)
  double h_factor = 1.3;
  //! the largest smoothing length of h_update = density, in set-up smoothing lengths (the
  //! tube's; a case's own); 0: none
  double h_limit = 2.0;
  //! with density_by_summation and ghost particles: every ghost takes the summed density of its
  //! real particle (whose own sum is complete), not the sum over its truncated neighbourhood
  bool ghost_density_mirror = false;
  //! the equation of state's sound speed: the adiabatic sqrt(gamma p / rho) instead of sqrt(p / rho)
  bool adiabatic_sound_speed = false;
  //! the artificial viscosity's form: mu_term (1) or signal_velocity (2)
  ViscosityForm viscosity_form = ViscosityForm::mu_term;
  //! the viscosity coefficient alpha of the signal_velocity form (with viscosity_switch its largest)
  double viscosity_alpha = 1.0;
  //! each particle's own viscosity coefficient alpha_i, rising where the flow is compressed and
  //! decaying to viscosity_alpha_min elsewhere (only with signal_velocity)
  bool viscosity_switch = false;
  //! the floor of the switched coefficient
  double viscosity_alpha_min = 0.5;
  //! l of the switch's decay time h / (l c)
  double viscosity_decay = 0.2;
  //! alpha_u of the artificial conductivity driven by the pressure difference of a pair; 0: none
  double conductivity = 0.0;

  //! the resolution of the delivered tubes
  static constexpr int delivered_resolution = 2;
  //! the capacities of the delivered tubes
  static constexpr int delivered_maxn = 12000;
  static constexpr int delivered_max_interaction = 1200000;

  //! radius of the kernel support in smoothing lengths; follows from kernel_type
  constexpr int support_scale() const { return kernel_type == KernelType::cubic_spline ? 2 : 3; }
  //! time step: time_step when it is set; otherwise the set-up's (single-precision values widened
  //! to double) scaled with the particle spacing, by exactly 1 at the delivered resolution
  constexpr double dt() const {
    if (time_step != 0) return time_step;
    const double delivered_dt = tube_setup == TubeSetup::one_d ? sp(0.0025f) : sp(0.0005f);
    return delivered_dt * (static_cast<double>(delivered_resolution) / resolution);
  }
  //! the number of steps of dt that reaches `time`: the nearest whole number when the quotient
  //! lies within a millionth of it (the time steps are rounded single-precision values, 400
  //! steps of 0.0005 reach 0.2000000095), otherwise the next one up
  constexpr int steps_to(double time) const {
    const double q = time / dt();
    const long long nearest = static_cast<long long>(q + 0.5);
    const double off = q - static_cast<double>(nearest);
    if (off <= 1e-6 * q && -off <= 1e-6 * q) return static_cast<int>(nearest);
    const long long below = static_cast<long long>(q);
    return static_cast<int>(static_cast<double>(below) < q ? below + 1 : below);
  }
  //! a capacity of the delivered tube scaled with the real particles of this one: in proportion
  //! to k in one dimension and to k^2 in two, rounded up; exactly the delivered value at k = 2
  constexpr long long follows_particles(long long delivered_capacity) const {
    const long long k = resolution;
    const long long k2 = delivered_resolution;
    if (tube_setup == TubeSetup::one_d) return (delivered_capacity * k + k2 - 1) / k2;
    return (delivered_capacity * k * k + k2 * k2 - 1) / (k2 * k2);
  }
  //! capacity of every per-particle array: maxn, or when 0 the delivered 12000 scaled with the
  //! real particles. Every array of particles is made with this count.
  constexpr int particle_capacity() const {
    return maxn != 0 ? maxn : static_cast<int>(follows_particles(delivered_maxn));
  }
  //! capacity of the interaction-pair list: max_interaction, or when 0 the delivered 1200000
  //! scaled with the real particles
  constexpr int pair_capacity() const {
    return max_interaction != 0 ? max_interaction : static_cast<int>(follows_particles(delivered_max_interaction));
  }
  //! the ghost band in force: ghost_band, with by_resolution resolved by the resolution
  constexpr GhostBand ghost_band_rule() const {
    if (ghost_band != GhostBand::by_resolution) return ghost_band;
    return resolution == delivered_resolution ? GhostBand::own_h : GhostBand::search_h;
  }
  //! directory of the particle files, relative to the working directory
  constexpr std::string_view data_dir() const {
    return tube_setup == TubeSetup::one_d ? "../data1/" : "../data2/";
  }

  friend constexpr bool operator==(const Config&, const Config&) = default;
};

// The delivered configuration.
inline constexpr Config delivered{};

// Checks that a record describes a buildable program. Each condition names what it protects.
template <Config C>
constexpr void check_config() {
  static_assert(C.dim >= 1 && C.dim <= 3, "dim must be 1, 2 or 3");
  static_assert(C.resolution >= 1, "resolution must be at least 1");
  static_assert(C.resolution <= 1000, "resolution above 1000: the particle count would not fit a 32-bit count");
  static_assert(C.time_step >= 0, "time_step must be positive, or 0 to follow the set-up and the resolution");
  static_assert(C.end_time >= 0, "end_time must be positive, or 0 for none");
  static_assert(C.time_step_control == TimeStepControl::by_run || C.time_step_control == TimeStepControl::fixed ||
                    C.time_step_control == TimeStepControl::cfl,
                "time_step_control must be by_run, fixed or cfl (0, 1 or 2)");
  static_assert(C.cfl_number > 0 && C.cfl_number <= 1, "cfl_number must lie in (0, 1]");
  static_assert(C.case_particles == CaseParticles::equal_mass || C.case_particles == CaseParticles::equal_spacing,
                "case_particles must be equal_mass or equal_spacing (1 or 2)");
  static_assert(C.threads >= 0 && C.threads <= max_threads,
                "threads must be 0 (every core) or a count from 1 to 256");
  static_assert(C.maxn >= 0 && C.max_interaction >= 0, "capacities must be positive, or 0 to follow the tube");
  static_assert(C.max_interaction != 0 || C.follows_particles(Config::delivered_max_interaction) <= 2147483647,
                "at this resolution the pair list that follows the tube exceeds a 32-bit count: set max_interaction");
  static_assert(C.maxn != 0 || C.follows_particles(Config::delivered_maxn) <= 2147483647,
                "at this resolution the particle arrays that follow the tube exceed a 32-bit count: set maxn");
  static_assert(C.ghost_band == GhostBand::by_resolution || C.ghost_band == GhostBand::own_h ||
                    C.ghost_band == GhostBand::search_h,
                "ghost_band must be by_resolution, own_h or search_h (0, 1 or 2)");
  static_assert(C.kernel_type == KernelType::cubic_spline || C.kernel_type == KernelType::gaussian ||
                    C.kernel_type == KernelType::quintic_spline,
                "kernel_type must be cubic_spline, gaussian or quintic_spline (1, 2 or 3): the pair searches "
                "need its support radius");
  static_assert(C.pair_search == PairSearch::direct_find || C.pair_search == PairSearch::link_list ||
                    C.pair_search == PairSearch::tree_search,
                "pair_search must be direct_find, link_list or tree_search (1, 2 or 3)");
  static_assert(C.pair_h == PairH::first_particle || C.pair_h == PairH::pair_mean,
                "pair_h must be first_particle or pair_mean (1 or 2)");
  static_assert(C.force_form == ForceForm::density_product || C.force_form == ForceForm::density_squared,
                "force_form must be density_product or density_squared (1 or 2)");
  static_assert(C.h_update == HUpdate::none || C.h_update == HUpdate::volume || C.h_update == HUpdate::divergence ||
                    C.h_update == HUpdate::two_state || C.h_update == HUpdate::density,
                "h_update must be none, volume, divergence, two_state or density (0, 1, 2, 3 or 4)");
  static_assert(C.scheme == Scheme::delivered || C.scheme == Scheme::adaptive,
                "scheme must be delivered or adaptive (1 or 2)");
  static_assert(C.h_update != HUpdate::density || C.h_factor > 0,
                "h_factor must be positive: the density rule's smoothing length is h_factor (m / rho)^(1/dim)");
  static_assert(C.h_update != HUpdate::density || C.h_limit == 0 || C.h_limit >= 1,
                "h_limit must be 0 (none) or at least 1: a cap below the set-up smoothing length would shrink "
                "every kernel from the first step");
  static_assert(!C.ghost_density_mirror || (C.density_by_summation && C.ghost_particles),
                "ghost_density_mirror needs density_by_summation and ghost_particles: it mirrors the summed "
                "densities into the ghosts");
  static_assert(!(C.ghost_density_mirror || (C.viscosity_switch && C.ghost_particles)) ||
                    (!C.virtual_particles && !C.ghost_wall_rows),
                "ghost_density_mirror and viscosity_switch with ghosts need the ghosts alone at the walls (no "
                "virtual_particles, no ghost_wall_rows): they find each ghost's particle by the ghosts' order");
  static_assert(!C.lattice_mass || (C.tube_setup == TubeSetup::two_d && !C.load_initial_state),
                "lattice_mass sets the masses of the generated two-dimensional tube: it needs tube_setup = two_d "
                "and load_initial_state = false");
  static_assert(C.viscosity_form == ViscosityForm::mu_term || C.viscosity_form == ViscosityForm::signal_velocity,
                "viscosity_form must be mu_term or signal_velocity (1 or 2)");
  static_assert(C.viscosity_alpha >= 0, "viscosity_alpha must not be negative");
  static_assert(!C.viscosity_switch || C.viscosity_form == ViscosityForm::signal_velocity,
                "viscosity_switch needs viscosity_form = signal_velocity: the mu_term form has no coefficient to "
                "switch");
  static_assert(!C.viscosity_switch || (C.viscosity_alpha_min >= 0 && C.viscosity_alpha_min <= C.viscosity_alpha),
                "viscosity_alpha_min must lie in [0, viscosity_alpha]");
  static_assert(!C.viscosity_switch || C.viscosity_decay > 0, "viscosity_decay must be positive");
  static_assert(!C.viscosity_switch || C.artificial_viscosity, "viscosity_switch needs artificial_viscosity");
  static_assert(C.conductivity >= 0, "conductivity must be 0 (none) or positive");
  static_assert(!C.ghost_particles || C.dim == 2, "ghost particles are two-dimensional: they need dim = 2");
  static_assert(!C.virtual_particles || C.dim == 2, "virtual particles are two-dimensional: they need dim = 2");
  static_assert(C.tube_setup == TubeSetup::one_d || C.dim >= 2,
                "the two-dimensional tube needs dim >= 2 (use tube_setup = one_d with dim = 1)");
  static_assert(C.status_interval >= 1 && C.save_interval >= 1, "output intervals must be positive");
  static_assert(!C.conservation_log || C.conservation_log_rows >= 2,
                "the conservation log keeps at least two rows: the initial one and the latest");
  static_assert(C.snapshot_interval >= 0, "snapshot_interval must be 0 (no snapshots) or positive");
  static_assert(C.monitored_particle >= 1 && C.monitored_particle <= C.particle_capacity(),
                "the monitored particle must lie inside the particle arrays");
}

// Applies one build item `member=value` to a member of the record: the value as it stands, or,
// for a model choice, the enumerator with that number. A number that names no enumerator is
// caught by check_config.
template <class Member, class Value>
constexpr void assign_item(Member& member, Value value) {
  if constexpr (std::is_enum_v<Member> && std::is_integral_v<Value>) {
    member = static_cast<Member>(value);
  } else {
    member = value;
  }
}

// The record `base` with the parts of its scheme set: delivered, base as it is; adaptive,
// summation density with the ghosts' densities mirrored, smoothing lengths from the density (the
// quintic spline at eta 1.2 in two dimensions, the Gaussian at 1.6 in one) within twice the
// set-up's, pairs at the mean smoothing length,
// the ghost band as far as the search reaches, the adiabatic sound speed, the signal-velocity
// viscosity with its switch, the conductivity and the Courant time step, to the end time 0.2
// (where the tubes are compared with the exact solution). Every other member is base's.
constexpr Config scheme_preset(const Config& base) {
  Config c = base;
  if (base.scheme != Scheme::adaptive) return c;
  c.pair_search = PairSearch::tree_search;
  c.pair_h = PairH::pair_mean;
  c.density_by_summation = true;
  c.ghost_particles = base.tube_setup == TubeSetup::two_d;
  c.ghost_density_mirror = c.ghost_particles;
  c.lattice_mass = base.tube_setup == TubeSetup::two_d && !base.load_initial_state;
  c.ghost_band = GhostBand::search_h;
  c.h_update = HUpdate::density;
  // The Gaussian is cut off at 3h where it is not yet zero: on the rows of the stretched 2-D
  // lattice whole columns of neighbours cross the cut-off at once, and each crossing sends a
  // density wave through the rarefaction. The quintic spline reaches zero smoothly at 3h.
  c.kernel_type = base.tube_setup == TubeSetup::two_d ? KernelType::quintic_spline : KernelType::gaussian;
  c.h_factor = base.tube_setup == TubeSetup::two_d ? 1.2 : 1.6;
  c.h_limit = 2.0;
  c.adiabatic_sound_speed = true;
  c.viscosity_form = ViscosityForm::signal_velocity;
  c.viscosity_alpha = 1.0;
  c.viscosity_switch = true;
  c.viscosity_alpha_min = 0.5;
  c.viscosity_decay = 0.2;
  c.conductivity = 0.25;
  c.time_step_control = TimeStepControl::cfl;
  c.cfl_number = 0.3;
  c.end_time = 0.2;
  return c;
}

// The items of the build, applied to c. Enumerators may be named without their enumeration.
constexpr void apply_build_items(Config& c) {
  using enum TubeSetup;
  using enum KernelType;
  using enum PairSearch;
  using enum PairH;
  using enum ForceForm;
  using enum HUpdate;
  using enum GhostBand;
  using enum TimeStepControl;
  using enum CaseParticles;
  using enum Scheme;
  using enum ViscosityForm;
#ifdef TESSOLA_PARAM
  TESSOLA_PARAM;
#endif
  (void)c;
}

// Builds the program's record: the delivered values, changed by the items that the build passes
// in TESSOLA_PARAM (for example "assign_item(c.kernel_type,1),assign_item(c.h_update,none)").
// When the items choose a scheme other than the delivered one, they are applied once more, to
// that scheme's record (scheme_preset), so that every other item changes the preset.
constexpr Config make_build_config() {
  Config first{};
  apply_build_items(first);
  if (first.scheme == Scheme::delivered) return first;
  Config c = scheme_preset(first);
  apply_build_items(c);
  return c;
}

}  // namespace tessola
