// The guard on the state of the real particles after each step: a position, velocity, mass,
// density, pressure, internal energy or smoothing length that is no longer a finite number stops
// the run before anything of that step is saved, so that no result file, snapshot or row of the
// conservation log ever holds one; the set saved last stays as it was.
//
// The check rides on the integrator's particle loop (a few comparisons of values it has just
// written or will write to the files): the loop notes the first particle whose state is not
// finite, and the integrator stops after the loop, which must not stop the program itself
// (parallel.hpp).
#pragma once

#include <atomic>
#include <climits>
#include <cmath>
#include <string>

#include "solver/driver/state.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/number_format.hpp"

namespace tessola {

// The first particle whose state is not finite, noted from any thread of a loop.
struct NonFinite {
  std::atomic<int> first{INT_MAX};
  void note(int i) {
    int seen = first.load(std::memory_order_relaxed);
    while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  }
  bool found() const { return first.load(std::memory_order_relaxed) != INT_MAX; }
};

// True when every value of particle i is finite.
template <int Dim>
inline bool state_finite(const ParticleState<Dim>& s, int i) {
  bool finite = std::isfinite(s.mass(i)) & std::isfinite(s.rho(i)) & std::isfinite(s.p(i)) & std::isfinite(s.u(i)) &
                std::isfinite(s.hsml(i));
  for (int d = 1; d <= Dim; ++d) finite = finite & std::isfinite(s.x(d, i)) & std::isfinite(s.vx(d, i));
  return finite;
}

// The first value of particle i that is not finite: its name and its value.
template <int Dim>
std::string first_non_finite(const ParticleState<Dim>& s, int i) {
  const auto named = [](const std::string& name, double v) {
    std::string text = name + " is ";
    if (std::isnan(v)) return text + "nan";
    append_free(text, v);
    return text;
  };
  for (int d = 1; d <= Dim; ++d) {
    if (!std::isfinite(s.x(d, i))) return named("its position x(" + std::to_string(d) + ")", s.x(d, i));
  }
  for (int d = 1; d <= Dim; ++d) {
    if (!std::isfinite(s.vx(d, i))) return named("its velocity vx(" + std::to_string(d) + ")", s.vx(d, i));
  }
  if (!std::isfinite(s.mass(i))) return named("its mass", s.mass(i));
  if (!std::isfinite(s.rho(i))) return named("its density", s.rho(i));
  if (!std::isfinite(s.p(i))) return named("its pressure", s.p(i));
  if (!std::isfinite(s.u(i))) return named("its internal energy", s.u(i));
  return named("its smoothing length", s.hsml(i));
}

// Stops the run when the loop of step `step` noted a particle whose state is not finite.
template <int Dim>
void stop_if_not_finite(const NonFinite& bad, const ParticleState<Dim>& s, int step) {
  if (!bad.found()) return;
  const int i = bad.first.load(std::memory_order_relaxed);
  fatal(" >>> ERROR <<< : the state is no longer finite after step " + std::to_string(step) + ": particle " +
        std::to_string(i) + ", " + first_non_finite(s, i) +
        "; the run stops before saving it (the files saved last stay as they are)");
}

}  // namespace tessola
