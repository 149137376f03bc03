// The derived values of a configuration, as "key=value" lines: what the tube of the record is
// (set-up, dimensions, resolution, kernel, particles, spacing, smoothing length), how it is run (time
// step, the steps that reach the comparison time), the ends of its tube, its data directory,
// capacities and ghost band, the Courant number of its initial particles, and the build items
// that make the record out of the delivered one. The spacing, smoothing length and time step are
// written as their single-precision constants give them (0.0025); the steps are counted from the
// exact time step. Scripts that build and run tessola read these lines from
// tessola_config instead of deriving them again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "solver/driver/case_tube.hpp"
#include "solver/driver/config_items.hpp"
#include "solver/driver/input.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/time_step.hpp"
#include "solver/driver/tube.hpp"

namespace tessola {

// The time at which the tubes are compared with the exact solution: no wave has reached an end
// wall of the two-dimensional tube yet (the shock reaches x = 0.4 at t = 0.27).
inline constexpr double comparison_time = 0.2;

template <Config C>
std::string config_report() {
  check_config<C>();
  std::string out;
  auto item = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
  };
  item("setup", item_name(C.tube_setup));
  item("dim", item_value(C.dim));
  item("resolution", item_value(C.resolution));
  item("load_initial_state", item_value(C.load_initial_state));
  item("kernel_type", item_name(C.kernel_type));
  item("particles", item_value(tube::real_particles(C)));
  item("spacing", single_value(tube::spacing(C)));
  item("smoothing_length", single_value(tube::smoothing_length(C)));
  item("dt", single_value(C.dt()));
  const double end_time = C.end_time > 0 ? C.end_time : comparison_time;
  item("end_time", single_value(end_time));
  // A Courant run with an end time stops there by itself: its steps are a bound the run never
  // reaches, a hundred times those of the fixed step.
  const bool courant_to_end = C.time_step_control == TimeStepControl::cfl && C.end_time > 0;
  item("steps", item_value(courant_to_end ? 100 * C.steps_to(end_time) : C.steps_to(end_time)));
  item("tube", single_value(-tube::half_length(C)) + "," + single_value(tube::half_length(C)));
  item("tube_ends", tube::has_walls(C) ? "walls" : "free");
  item("data_dir", C.data_dir());
  item("maxn", item_value(C.particle_capacity()));
  item("max_interaction", item_value(C.pair_capacity()));
  item("ghost_band", item_name(C.ghost_band_rule()));

  // The Courant number of the generated tube (also when the run loads a saved state instead).
  auto s = std::make_unique<ParticleState<C.dim>>(C.particle_capacity());
  int ntotal = 0;
  if constexpr (C.tube_setup == TubeSetup::one_d) {
    shock_tube<C>(*s, ntotal);
  } else {
    shock_tube_2d<C>(*s, ntotal);
  }
  const Courant courant = courant_number(*s, ntotal, C.dt());
  item("cfl", short_number(courant.number));
  item("cfl_limit", short_number(cfl_limit));
  item("stable_dt", short_number(courant.stable_dt));
  item("changes", changed_items(C));
  return out;
}

// The derived values of the tube that the configuration sets up for the case file `file`: what
// the scripts that run and compare a case read (its states and domain as the file writes them,
// the ends of the tube, the particles and the capacities). A case that cannot be set up stops the
// program with the message tessola would stop with.
template <Config C>
std::string case_report(const std::string& file) {
  check_config<C>();
  const CaseTube t = case_tube<C>(file, read_case_file(file));
  std::string out;
  auto item = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
  };
  auto state = [](const GasState& g) {
    return case_number(g.rho) + "," + case_number(g.velocity) + "," + case_number(g.pressure);
  };
  item("case", file);
  item("setup", item_name(C.tube_setup));
  item("dim", item_value(C.dim));
  item("resolution", item_value(C.resolution));
  item("kernel_type", item_name(C.kernel_type));
  item("gamma", case_number(t.gamma));
  item("left", state(t.left));
  item("right", state(t.right));
  item("diaphragm", case_number(t.diaphragm));
  item("domain", "0," + case_number(t.domain_length));
  item("end_time", case_number(t.end_time));
  item("tube", item_value(t.ends.x_begin) + "," + item_value(t.ends.x_end));
  item("ends", t.ends.walls ? "walls" : "free");
  item("particles", item_value(t.real_particles));
  item("spacing", item_value(t.ends.walls ? t.left_spacing : std::max(t.left_spacing, t.right_spacing)));
  item("smoothing_length", item_value(t.smoothing_length));
  const bool cfl = C.time_step_control != TimeStepControl::fixed;
  item("time_step_control", cfl ? "cfl" : "fixed");
  item("cfl_number", item_value(C.cfl_number));
  item("data_dir", C.data_dir());
  item("maxn", item_value(t.maxn));
  item("max_interaction", item_value(t.max_interaction));
  item("p_star", item_value(t.waves.p_star));
  item("u_star", item_value(t.waves.u_star));
  item("changes", changed_items(C));
  return out;
}

}  // namespace tessola
