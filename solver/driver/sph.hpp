// The main program: banner, time step, initial particles, then batches of time steps typed on
// the console until the answer 0. The state, the step counter and the simulated time carry on
// from batch to batch.
#pragma once

#include <cstdio>
#include <memory>
#include <new>

#include "solver/driver/input.hpp"
#include "solver/driver/output.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/time_integration.hpp"
#include "solver/driver/time_step.hpp"
#include "solver/driver/time_print.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/free_format.hpp"

namespace tessola {

// The rule of stars above and below the questions of the run loop.
inline constexpr const char* prompt_rule = "  ***************************************************";

// Runs the program with the console input read from `in`; returns the exit status.
template <Config C>
int sph(std::FILE* in) {
  check_config<C>();
  time_print();
  const double dt = C.dt();

  // All storage of the run, allocated once.
  auto s = std::make_unique<ParticleState<C.dim>>(C.particle_capacity());
  auto integ = std::make_unique<Integrator<C.dim>>(C.particle_capacity(), C.pair_capacity(), threads_of(C.threads));
  int ntotal = 0;
  input<C>(*s, ntotal);
  check_time_step<C>(*s, ntotal, dt);
  ConservationLog log = make_conservation_log<C>();
  record_initial_state<C>(*s, ntotal, log);

  int current_step = 0;
  double sim_time = 0;
  FreeFormatReader console_in(in, "console");
  double batch_start = 0;
  double now = 0;
  for (;;) {
    console::line(prompt_rule);
    console::line("          Please input the maximal time steps ");
    console::line(prompt_rule);
    const int steps_requested = console_in.read_int("the number of time steps");
    time_elapsed(batch_start);
    time_integration<C>(*s, ntotal, steps_requested, dt, current_step, sim_time, *integ, log);
    output<C>(*s, ntotal, sim_time);
    time_print();
    time_elapsed(now);
    print(Line() << "        Elapsed CPU time = " << now - batch_start);
    console::line(prompt_rule);
    console::line("Are you going to run more time steps ? (0=No, 1=yes)");
    console::line(prompt_rule);
    if (console_in.read_int("the answer to the question (0 = no, 1 = yes)") == 0) break;
  }
  time_print();
  time_elapsed(now);
  print(Line() << "        Elapsed CPU time = " << now - batch_start);
  console::flush();
  return 0;
}

// The program: sph on the console `in`. Memory that runs out stops it with a message, and
// console output that could not be written makes its exit status 1 (console::finish).
template <Config C>
int program(std::FILE* in) {
  int status = 1;
  try {
    status = sph<C>(in);
  } catch (const std::bad_alloc&) {
    fatal(" >>> ERROR <<< : not enough memory");
  }
  return console::finish(status);
}

}  // namespace tessola
