// A whole simulation of a configuration record, run in steps inside a test: the program's
// storage, its initial particles, the integrator and the run's records, with the console
// captured.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "solver/driver/input.hpp"
#include "solver/driver/time_integration.hpp"
#include "support/test_support.hpp"

namespace tessola::testing {

template <Config C>
struct Simulation {
  std::unique_ptr<ParticleState<C.dim>> s = std::make_unique<ParticleState<C.dim>>(C.particle_capacity());
  std::unique_ptr<Integrator<C.dim>> integ = std::make_unique<Integrator<C.dim>>(C.particle_capacity(), C.pair_capacity(), threads_of(C.threads));
  ConservationLog log = make_conservation_log<C>();
  int ntotal = 0;
  int step = 0;
  double time = 0;
  std::string console;
  double initial_energy = 0;

  // Generates (or loads) the initial particles; needs the run directory of RunDirectory.
  Simulation() {
    ConsoleCapture capture;
    input<C>(*s, ntotal);
    record_initial_state<C>(*s, ntotal, log);
    initial_energy = energy();
  }

  // A batch of `steps` steps with the run's records (the conservation log's row of its end
  // included), but no result files.
  void run(int steps) {
    ConsoleCapture capture;
    time_integration<C>(*s, ntotal, steps, C.dt(), step, time, *integ, log);
    log_conservation<C>(log, *s, ntotal, step, time);
    console += capture.text();
  }

  // True when every value of every real particle is a number.
  bool finite() const {
    for (int i = 1; i <= ntotal; ++i) {
      for (int d = 1; d <= C.dim; ++d) {
        if (!std::isfinite(s->x(d, i)) || !std::isfinite(s->vx(d, i))) return false;
      }
      if (!std::isfinite(s->rho(i)) || !std::isfinite(s->u(i)) || !std::isfinite(s->p(i)) ||
          !std::isfinite(s->hsml(i))) {
        return false;
      }
    }
    return true;
  }

  // Sum over the real particles of mass x (u + |v|^2 / 2).
  double energy() const {
    double e = 0;
    for (int i = 1; i <= ntotal; ++i) {
      double v2 = 0;
      for (int d = 1; d <= C.dim; ++d) v2 += s->vx(d, i) * s->vx(d, i);
      e += s->mass(i) * (s->u(i) + 0.5 * v2);
    }
    return e;
  }

  // The relative change of the total energy since the initial particles.
  double energy_change() const { return energy() / initial_energy - 1.0; }
};

// A simulation of C in a run directory of its own, run for `steps` steps when it is made.
template <Config C>
struct FreshSimulation : RunDirectory, Simulation<C> {
  explicit FreshSimulation(int steps = 0) {
    if (steps > 0) this->run(steps);
  }
};

// The position and state result files of a fresh run of C after `steps` steps, in a run
// directory of their own.
template <Config C>
std::string result_files_after(int steps) {
  RunDirectory dir;
  Simulation<C> sim;
  sim.run(steps);
  output<C>(*sim.s, sim.ntotal, sim.time);
  const std::string which = C.tube_setup == TubeSetup::one_d ? "1" : "2";
  return read_file(dir.data(which, "f_xv.txt")) + read_file(dir.data(which, "f_state.txt"));
}

}  // namespace tessola::testing
