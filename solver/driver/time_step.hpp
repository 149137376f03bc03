// The time step against the resolution: the Courant number of the initial particles and the
// warning of a time step that is too large for them.
//
// A signal crosses   CFL = dt · max (c + |v|) / min h   smoothing lengths in one step, with the
// largest adiabatic sound speed plus speed and the smallest smoothing length of the real
// particles (eos.hpp: sqrt(gamma p / rho) of the gas, 1.18 for the high-pressure gas of the tube).
// The delivered tubes run at CFL 0.237 (two dimensions: dt 0.0005, h 0.0025) and 0.394 (one
// dimension: dt 0.0025, h 0.0075), and the time step follows the resolution so that it stays
// there at every resolution. Measured on the tubes to t = 0.2 with the time step raised: the
// two-dimensional tube runs at CFL 0.757 and stops with "Particle out of range" within 20 steps
// at 0.805, at the delivered resolution as at twice and four times it; the one-dimensional one
// runs at 0.789 and stops at 0.868. Above cfl_limit = 0.75 the run is warned.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/art_visc.hpp"
#include "solver/physics/eos.hpp"
#include "solver/search/search_reach.hpp"
#include "solver/support/array.hpp"
#include "solver/support/console.hpp"

namespace tessola {

inline constexpr double cfl_limit = 0.75;

struct Courant {
  double number = 0.0;            // dt · signal_speed / smoothing_length
  double signal_speed = 0.0;      // the largest c + |v| of the real particles
  double smoothing_length = 0.0;  // the smallest smoothing length of the real particles
  double stable_dt = 0.0;         // the time step at cfl_limit, rounded down to three digits
};

// The Courant number of the time step dt on the real particles 1..ntotal. No particle, or no
// signal speed, gives the number 0.
template <int Dim>
Courant courant_number(const ParticleState<Dim>& s, int ntotal, double dt) {
  Courant c;
  if (ntotal < 1) return c;
  c.smoothing_length = s.hsml(1);
  for (int i = 1; i <= ntotal; ++i) {
    double v2 = 0.0;
    for (int d = 1; d <= Dim; ++d) v2 += s.vx(d, i) * s.vx(d, i);
    const double signal = adiabatic_sound_speed(std::abs(s.itype(i)), s.rho(i), s.u(i)) + std::sqrt(v2);
    if (signal > c.signal_speed) c.signal_speed = signal;
    if (s.hsml(i) < c.smoothing_length) c.smoothing_length = s.hsml(i);
  }
  if (!(c.signal_speed > 0.0) || !(c.smoothing_length > 0.0)) return c;
  c.number = dt * c.signal_speed / c.smoothing_length;
  const double stable = cfl_limit * c.smoothing_length / c.signal_speed;
  const double unit = std::pow(10.0, std::floor(std::log10(stable)) - 2.0);
  c.stable_dt = std::floor(stable / unit) * unit;
  return c;
}

// A number in the warning: four significant digits.
inline std::string short_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// The warning lines of a time step above the stable limit, empty when it is within it.
inline std::string time_step_warning(const Courant& c, double dt, int resolution) {
  if (!(c.number > cfl_limit)) return {};
  std::string item = "time_step=" + short_number(c.stable_dt);
  return " >>> Warning <<< : the time step is too large for the resolution: the run will not stay stable\n"
         "    CFL number dt (c + |v|) / h = " + short_number(c.number) + " above the stable " +
         short_number(cfl_limit) + ": dt = " + short_number(dt) + ", c + |v| = " + short_number(c.signal_speed) +
         ", h = " + short_number(c.smoothing_length) + " (resolution = " + std::to_string(resolution) + ")\n" +
         "    the largest stable time step is " + short_number(c.stable_dt) + ": build with " + item +
         " (make PARAM=\"" + item + "\"), or time_step=0 to follow the resolution";
}

// Warns on the console when the time step of the configuration is too large for the initial
// particles.
template <Config C>
void check_time_step(const ParticleState<C.dim>& s, int ntotal, double dt) {
  const std::string warning = time_step_warning(courant_number(s, ntotal, dt), dt, C.resolution);
  if (!warning.empty()) console::line(warning);
}

// ---- The Courant time step (time_step_control = cfl) ----
//
// Every step takes   dt = C min_i h_i / v_i   over the real particles, with C = cfl_number and the
// signal speed v_i of particle i: its adiabatic sound speed, its speed, and the viscous signal
// speed, the largest |mu_ij| of the artificial viscosity over its approaching pairs (art_visc.hpp;
// the quadratic term's coefficient is 1). It is the usual condition of SPH with artificial
// viscosity: a signal crosses at most the fraction C of a smoothing length in one step, and the
// viscosity's diffusion stays stable where a shock compresses the particles.
//
// h_i is the smoothing length of particle i's kernel: its own with the searches that take the
// pair means (the direct search; the grid searches with pair_h = pair_mean); that of particle 1
// with the grid searches of pair_h = first_particle, whose kernels all have it (search_reach.hpp). A particle's own smoothing length may shrink far below its kernel's where the
// smoothing-length rule meets a strong shock (to a sixtieth in Toro's test 5), and would stall the
// run without making its kernel any narrower.

// The speed of a signal across one particle.
inline double signal_speed(double sound_speed, double speed, double viscous_speed) {
  return (sound_speed + speed) + viscous_speed;
}

// The viscous signal speed of one pair with the signal_velocity viscosity: what its signal
// velocity c_i + c_j - beta w_ij adds to particle i's own sound speed, c_j - beta w_ij (w_ij < 0
// for an approaching pair; 0 for any other), so that the time step covers the viscosity's
// signal velocity as well as the sound speed.
inline double signal_velocity_excess(double c_j, double vr, double rr) {
  const double w = vr < 0.0 && rr > 0.0 ? vr / std::sqrt(rr) : 0.0;
  return c_j - signal_beta * w;
}

// The viscous signal speed of each real particle 1..ntotal into `viscous`: the largest |mu_ij| over
// its approaching pairs of the list (0 without artificial viscosity); with the signal_velocity
// form, the largest signal_velocity_excess over all its pairs. c: the sound speeds of the step.
template <Config C>
void viscous_signal_speeds(int ntotal, const ParticleState<C.dim>& s, [[maybe_unused]] const Arr<double>& c,
                           const PairList<C.dim>& pairs, Arr<double>& viscous) {
  for (int i = 1; i <= ntotal; ++i) viscous(i) = 0.0;
  if constexpr (!C.artificial_viscosity) return;
  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k);
    const int j = pairs.pair_j(k);
    if (i > ntotal && j > ntotal) continue;
    double vr = 0.0, rr = 0.0;
    for (int d = 1; d <= C.dim; ++d) {
      const double dx = s.x(d, i) - s.x(d, j);
      vr += (s.vx(d, i) - s.vx(d, j)) * dx;
      rr += dx * dx;
    }
    if constexpr (C.viscosity_form == ViscosityForm::signal_velocity) {
      const double to_i = signal_velocity_excess(c(j), vr, rr);
      const double to_j = signal_velocity_excess(c(i), vr, rr);
      if (i <= ntotal && to_i > viscous(i)) viscous(i) = to_i;
      if (j <= ntotal && to_j > viscous(j)) viscous(j) = to_j;
      continue;
    }
    if (!(vr < 0.0)) continue;
    const double mu = -artificial_viscosity_mu((s.hsml(i) + s.hsml(j)) * 0.5, vr, rr);
    if (i <= ntotal && mu > viscous(i)) viscous(i) = mu;
    if (j <= ntotal && mu > viscous(j)) viscous(j) = mu;
  }
}

// The smoothing length of particle i's kernel (see above).
template <Config C>
double kernel_smoothing_length(const Arr<double>& hsml, int i) {
  if constexpr (pairs_take_mean_h<C>()) {
    return hsml(i);
  } else {
    return grid_smoothing_length(hsml);
  }
}

// C min_i h_i / signal_speed_i over the real particles, with the viscous signal speeds given
// (nullptr: none, as before the first pair list); 0 when no particle carries a signal.
template <Config C>
double courant_time_step(const ParticleState<C.dim>& s, int ntotal, double gamma, double cfl_number,
                         const Arr<double>* viscous) {
  constexpr int Dim = C.dim;
  double smallest = 0.0;
  bool any = false;
  for (int i = 1; i <= ntotal; ++i) {
    double v2 = 0.0;
    for (int d = 1; d <= Dim; ++d) v2 += s.vx(d, i) * s.vx(d, i);
    const double signal = signal_speed(adiabatic_sound_speed(std::abs(s.itype(i)), s.rho(i), s.u(i), gamma),
                                       std::sqrt(v2), viscous != nullptr ? (*viscous)(i) : 0.0);
    if (!(signal > 0.0)) continue;
    const double crossing = kernel_smoothing_length<C>(s.hsml, i) / signal;
    if (!any || crossing < smallest) smallest = crossing;
    any = true;
  }
  return cfl_number * smallest;
}

// How the run's time steps are chosen and where the run ends: kept between batches with the
// integrator. The defaults are the delivered run's: the fixed time step, no end time.
struct StepClock {
  bool cfl = false;           // the Courant time step in every step; otherwise the fixed one
  double cfl_number = 0.3;    // C of the Courant time step
  double gamma = tube_gamma;  // of the gas, for the sound speed of the Courant condition
  bool has_end = false;       // the run ends at end_time
  double end_time = 0;
  bool ended = false;         // the last step has landed on end_time
  double last_dt = 0;         // the time step of the step before; 0 before the first step
};

// The time step of the step from `time` that the clock allows: `dt` as it is, or shortened (or
// stretched by at most a millionth of it) so as to land on the end time; `last` tells that it
// lands there.
inline double landing_step(const StepClock& clock, double time, double dt, bool& last) {
  last = false;
  if (!clock.has_end) return dt;
  const double left = clock.end_time - time;
  if (time + dt * (1.0 + 1e-6) >= clock.end_time) {
    last = true;
    return left > 0.0 ? left : 0.0;
  }
  return dt;
}

}  // namespace tessola
