// The main program: banner, time step, initial particles, then batches of time steps typed on
// the console until the answer 0. The state, the step counter and the simulated time carry on
// from batch to batch. With an end time the run ends when its time reaches it (a batch stops
// there), as after a batch answered 0. With a case file (--case) the particles are those of the
// case, and the run ends at its output time.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "solver/driver/case_tube.hpp"
#include "solver/driver/command_line.hpp"
#include "solver/driver/config_items.hpp"
#include "solver/driver/data_directory.hpp"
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

// The fixed time step, or the Courant step's estimate before the first step: dt() for the generated
// tube; for a case, time_step when it is set, else the Courant step of the initial particles.
template <Config C>
double initial_time_step(const ParticleState<C.dim>& s, int ntotal, const StepClock& clock, bool is_case) {
  if (!clock.cfl && (!is_case || C.time_step != 0)) return C.dt();
  return courant_time_step<C>(s, ntotal, clock.gamma, clock.cfl_number, nullptr);
}

// The clock of the run: the Courant step for a case (unless the configuration fixes the step) or
// when the configuration asks for it; the end time of the case, or the configuration's.
template <Config C>
StepClock run_clock(const CaseTube* tube) {
  StepClock clock;
  clock.cfl = C.time_step_control == TimeStepControl::cfl ||
              (C.time_step_control == TimeStepControl::by_run && tube != nullptr);
  clock.cfl_number = C.cfl_number;
  if (tube != nullptr) {
    clock.gamma = tube->gamma;
    clock.has_end = true;
    clock.end_time = tube->end_time;
  } else {
    clock.has_end = C.end_time > 0;
    clock.end_time = C.end_time;
  }
  clock.ended = clock.has_end && !(clock.end_time > 0);
  return clock;
}

// The console lines of a run with an end time or a case: how its steps are chosen, where it ends,
// and the warnings of waves that reach an end of the tube before it.
template <Config C>
void print_run_plan(const StepClock& clock, double dt, const CaseTube* tube) {
  if (!clock.has_end && !clock.cfl) return;
  std::string text = clock.cfl ? " Time step: the Courant step, C = " + case_short(clock.cfl_number) +
                                     " (the first about " + case_short(dt) + ")"
                               : " Time step: fixed, " + case_short(dt);
  if (clock.has_end) text += "; the run ends at t = " + case_short(clock.end_time);
  console::line(text);
  if (!clock.has_end) return;
  std::string warning;
  if (tube != nullptr) {
    warning = wave_reach_warning(tube->waves, tube->diaphragm, tube->ends, clock.end_time);
  } else if constexpr (!C.load_initial_state) {
    const RiemannWaves waves = riemann_waves({tube::rho_left, 0.0, tube::p_left}, {tube::rho_right, 0.0, tube::p_right},
                                             tube_gamma);
    warning = wave_reach_warning(waves, 0.0, generated_tube_ends<C>(), clock.end_time);
  }
  if (!warning.empty()) console::line(warning);
}

// Runs the program with the console input read from `in`; returns the exit status.
template <Config C>
int sph(std::FILE* in, const RunOptions& options = {}) {
  check_config<C>();
  // A case is read, and its tube set up, before anything is written.
  std::unique_ptr<CaseTube> tube;
  if (options.has_case) {
    if constexpr (C.load_initial_state) {
      fatal(" >>> ERROR <<< : --case sets up the particles of the case, but this tessola is built to load them from "
            "an earlier run (load_initial_state=true)");
    }
    tube = std::make_unique<CaseTube>(case_tube<C>(options.case_file, read_case_file(options.case_file)));
  }
  time_print();
  if (tube) console::line(case_description(*tube));

  // All storage of the run, allocated once.
  const int maxn = tube ? tube->maxn : C.particle_capacity();
  const int max_interaction = tube ? tube->max_interaction : C.pair_capacity();
  auto s = std::make_unique<ParticleState<C.dim>>(maxn);
  auto integ = std::make_unique<Integrator<C.dim>>(maxn, max_interaction, threads_of(C.threads));
  int ntotal = 0;
  const std::vector<DirectoryLock> locks = lock_run_directories<C>();
  recover_run_directories<C>();
  if (tube) {
    input_case<C>(*tube, *s, ntotal);
    integ->step.tube = step_tube(*tube);
  } else {
    input<C>(*s, ntotal);
  }
  for (int i = 1; i <= ntotal; ++i) integ->step.tube.h_setup = std::max(integ->step.tube.h_setup, s->hsml(i));
  integ->clock = run_clock<C>(tube.get());
  const double dt = initial_time_step<C>(*s, ntotal, integ->clock, tube != nullptr);
  if (!integ->clock.cfl) check_time_step<C>(*s, ntotal, dt);
  print_run_plan<C>(integ->clock, dt, tube.get());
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
    save_batch_end<C>(*s, ntotal, current_step, sim_time, log);
    time_print();
    time_elapsed(now);
    print(Line() << "        Elapsed CPU time = " << now - batch_start);
    if (integ->clock.ended) {
      console::line(" The end time " + case_short(integ->clock.end_time) + " is reached after " +
                    std::to_string(current_step) + " steps: the run ends");
      break;
    }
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

// The program: sph on the console `in`, as the options ask. Memory that runs out stops it with a message, and
// console output that could not be written makes its exit status 1 (console::finish).
template <Config C>
int program(std::FILE* in, const RunOptions& options = {}) {
  int status = 1;
  try {
    status = sph<C>(in, options);
  } catch (const std::bad_alloc&) {
    fatal(" >>> ERROR <<< : not enough memory");
  }
  return console::finish(status);
}

}  // namespace tessola
