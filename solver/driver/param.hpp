// Configuration of the particle solver.
//
// The solver has no run-time settings. Every capacity, model choice and output cadence is a
// member of one immutable record, `Config`, whose default values are the delivered
// configuration. Routines are templates on the record (`template <Config C>`), so every choice
// is a compile-time constant inside the hot loops and an invalid combination is rejected by
// `static_assert` when the program is built.
//
// The program is built with `build_config`: the delivered record with the assignments of the
// CMake cache variable TESSOLA_PARAM applied (README, "Choosing another configuration").
// Tests build their own variant records, e.g. `[] { Config c; c.kernel_type = 1; return c; }()`.
#pragma once

#include <string_view>

namespace tessola {

// The problem set-up: generator, time step and data directory.
enum class TubeSetup { one_d = 1, two_d = 2 };

// Widens a single-precision literal to double. The solver's coefficients and physical constants
// are single-precision numbers used in double arithmetic (0.8 is 0.800000011920928955078125).
constexpr double sp(float value) { return static_cast<double>(value); }

struct Config {
  //! capacity of every per-particle array: real plus boundary particles
  int maxn = 12000;
  //! number of spatial dimensions (1, 2 or 3)
  int dim = 2;
  //! capacity of the interaction-pair list
  int max_interaction = 1200000;

  //! problem set-up: one_d (shock_tube, dt 0.0025, ../data1/) or two_d (shock_tube_2d, dt 0.0005, ../data2/)
  TubeSetup tube_setup = TubeSetup::two_d;
  //! read the initial particles from the result files of an earlier run
  bool load_initial_state = false;
  //! pair search: 1 direct_find, 2 link_list, 3 tree_search (same algorithm as 2)
  int pair_search = 3;
  //! smoothing kernel: 1 cubic spline, 2 Gaussian, 3 quintic spline
  int kernel_type = 2;
  //! density by summation (sum_density) instead of the continuity equation (con_density)
  bool density_by_summation = false;
  //! normalised summation density (only with density_by_summation)
  bool density_normalisation = false;
  //! discretisation of the pressure and viscous terms in int_force: 1 or 2
  int force_form = 2;
  //! smoothing-length update rule: 0 none, 1 from the volume, 2 from the velocity divergence, 3 two-state
  int h_update = 2;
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

  //! ghost_part's own switches: fixed wall rows of type -3 after the ghosts
  bool ghost_wall_rows = false;
  //! ghost_part's own switches: reverse the x-velocity of every ghost
  bool ghost_reverse_vx = false;

  //! radius of the kernel support in smoothing lengths; follows from kernel_type
  constexpr int support_scale() const { return kernel_type == 1 ? 2 : 3; }
  //! time step of the set-up (single-precision values widened to double)
  constexpr double dt() const { return tube_setup == TubeSetup::one_d ? sp(0.0025f) : sp(0.0005f); }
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
  static_assert(C.maxn >= 1 && C.max_interaction >= 1, "capacities must be positive");
  static_assert(C.kernel_type >= 1 && C.kernel_type <= 3,
                "kernel_type must be 1, 2 or 3: the pair searches need its support radius");
  static_assert(C.pair_search >= 1 && C.pair_search <= 3, "pair_search must be 1, 2 or 3");
  static_assert(C.force_form == 1 || C.force_form == 2, "force_form must be 1 or 2");
  static_assert(C.h_update >= 0 && C.h_update <= 3, "h_update must be 0, 1, 2 or 3");
  static_assert(!C.ghost_particles || C.dim == 2, "ghost particles are two-dimensional: they need dim = 2");
  static_assert(!C.virtual_particles || C.dim == 2, "virtual particles are two-dimensional: they need dim = 2");
  static_assert(C.tube_setup == TubeSetup::one_d || C.dim >= 2,
                "the two-dimensional tube needs dim >= 2 (use tube_setup = one_d with dim = 1)");
  static_assert(C.status_interval >= 1 && C.save_interval >= 1, "output intervals must be positive");
  static_assert(C.monitored_particle >= 1 && C.monitored_particle <= C.maxn,
                "the monitored particle must lie inside the particle arrays");
}

// Builds the program's record: the delivered values, changed by the assignments that the build
// passes in TESSOLA_PARAM (for example "c.kernel_type=1,c.h_update=0").
constexpr Config make_build_config() {
  Config c{};
  using enum TubeSetup;
#ifdef TESSOLA_PARAM
  TESSOLA_PARAM;
#endif
  return c;
}

}  // namespace tessola
