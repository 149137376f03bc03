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
#include "solver/physics/eos.hpp"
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

}  // namespace tessola
