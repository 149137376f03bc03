// Leap-frog time integration. Velocity, internal energy and (with continuity density) density
// live on half steps, positions on whole steps: the first step of the run starts the stagger
// with a half step; every later step moves the lagging values forward by half a step with the
// previous rates, evaluates the rates at the time of the positions, and then advances the
// lagging values by a full step from their saved copies.
//
// The time step may change from step to step (the Courant time step, or the last step shortened
// to land on the end time: StepClock, time_step.hpp). Step n goes from t_n to t_n + dt_n; its
// half-step values live at t_n + dt_n / 2. So the half step forward to t_n takes half of the step
// before, dt_(n-1) / 2, and the full step from t_(n-1) + dt_(n-1) / 2 to t_n + dt_n / 2 takes
// (dt_(n-1) + dt_n) / 2; with a fixed step both are the familiar dt / 2 and dt, bit for bit. The
// Courant step dt_n is found from the rates of step n, at t_n, and the smoothing-length update of
// that evaluation, which needs a step before dt_n is known, advances over dt_(n-1).
//
// Besides the result files, the integrator keeps the run's records: the snapshots
// (snapshot_interval) and the conservation log (conservation.hpp).
#pragma once

#include <algorithm>
#include <climits>

#include "solver/driver/conservation.hpp"
#include "solver/driver/output.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/single_step.hpp"
#include "solver/driver/state.hpp"
#include "solver/driver/state_guard.hpp"
#include "solver/driver/time_step.hpp"
#include "solver/support/console.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// What the integrator keeps between batches: the rates of the last step (the first step of a
// later batch starts with them), the start-of-step copies, the single step's storage, and the
// clock of the time steps.
template <int Dim>
struct Integrator {
  Integrator(int maxn, int max_interaction, int threads = 1)
      : rates(maxn),
        u_min("u_min", maxn),
        rho_min("rho_min", maxn),
        alpha_min("alpha_min", maxn),
        v_min("v_min", maxn),
        viscous_signal("viscous_signal", maxn),
        step(maxn, max_interaction, threads) {}
  Rates<Dim> rates;
  Arr<double> u_min;        // not a minimum: u at the start of the step, before the half step
  Arr<double> rho_min;      // not a minimum: rho at the start of the step, before the half step
  Arr<double> alpha_min;    // not a minimum: the viscosity coefficient at the start of the step
  Arr2<double, Dim> v_min;  // not a minimum: the velocity at the start of the step, before the half step
  Arr<double> viscous_signal;  // the viscous signal speed of each real particle (the Courant step)
  StepWork<Dim> step;
  StepClock clock;
};

// The records of the state before the first step: the snapshot of step 0 and the conservation
// log's initial row.
template <Config C>
void record_initial_state(const ParticleState<C.dim>& s, int ntotal, ConservationLog& log) {
  snapshot_if_due<C>(s, ntotal, 0, 0.0);
  log_conservation<C>(log, s, ntotal, 0, 0.0);
}

// The rule above and below the step line of every status_interval-th step.
inline constexpr const char* step_rule = "______________________________________________";

// The step line of a status step: its number and the time of its positions.
inline void print_step_line(int n, double time) {
  console::line(step_rule);
  print(Line() << "  current number of time step =" << n << "     current time=" << static_cast<float>(time));
  console::line(step_rule);
}

// The monitored particle's position, velocity and acceleration after a status step.
template <Config C>
void print_monitored(const ParticleState<C.dim>& s, const Rates<C.dim>& r) {
  const int m = C.monitored_particle;
  console::line("");
  console::line(heading_line({"x", "velocity", "dvx"}));
  console::line(value_line({s.x(1, m), s.vx(1, m), r.dvx(1, m)}));
  console::flush();  // progress shows while the batch runs
}

// Half a step forward with the previous step's rates, the start-of-step values kept.
template <Config C>
void half_step_forward(ParticleState<C.dim>& s, int ntotal, double half, Integrator<C.dim>& integ, int threads) {
  constexpr int D = C.dim;
  constexpr bool continuity = !C.density_by_summation;
  const auto& r = integ.rates;
  parallel_for(threads, 1, ntotal, [&](int i) {
    integ.u_min(i) = s.u(i);
    s.u(i) = s.u(i) + half * r.du(i);
    if (s.u(i) < 0) s.u(i) = 0;
    if constexpr (continuity) {
      integ.rho_min(i) = s.rho(i);
      s.rho(i) = s.rho(i) + half * r.drho(i);
    }
    if constexpr (C.viscosity_switch) {
      integ.alpha_min(i) = s.alpha(i);
      s.alpha(i) = bounded_alpha<C>(s.alpha(i) + half * r.dalpha(i));
    }
    for (int d = 1; d <= D; ++d) {
      integ.v_min(d, i) = s.vx(d, i);
      s.vx(d, i) = s.vx(d, i) + half * r.dvx(d, i);
    }
  });
}

// The length of step n: the fixed one or the Courant step of the rates just evaluated, landing
// on the end time (landing tells whether it does).
template <Config C>
double step_length(ParticleState<C.dim>& s, int ntotal, double dt, double dt_before, double sim_time,
                   Integrator<C.dim>& integ, bool& landing) {
  StepClock& clock = integ.clock;
  double step_dt = dt;
  if (clock.cfl) {
    viscous_signal_speeds<C>(ntotal, s, integ.step.c, integ.step.pairs, integ.viscous_signal);
    step_dt = courant_time_step<C>(s, ntotal, clock.gamma, clock.cfl_number, &integ.viscous_signal);
    if (!(step_dt > 0.0)) step_dt = dt_before;
  }
  landing = false;
  return landing_step(clock, sim_time, step_dt, landing);
}

// The lagging values to the end of the step and the positions over it: in the first step of the
// run half a step (first_half) from the current values, in every later one a full step (full)
// from the start-of-step values. bad notes the first particle whose state is no longer finite.
template <Config C>
void advance_step(ParticleState<C.dim>& s, int ntotal, bool first, double first_half, double full, double step_dt,
                  Integrator<C.dim>& integ, int threads, NonFinite& bad) {
  constexpr int D = C.dim;
  constexpr bool continuity = !C.density_by_summation;
  // The average-velocity correction moves the particles only when it is switched on; otherwise
  // it is literally 0.0 (the zeros it would hold), and its array is never touched.
  constexpr bool averaging = C.velocity_averaging;
  const auto& r = integ.rates;
  // Where the lagging values start from, and over how long they advance. Each particle reads its
  // own start value before it writes the new one, so the first step may start from the current
  // values in place.
  const Arr<double>& u0 = first ? s.u : integ.u_min;
  const Arr<double>& rho0 = first ? s.rho : integ.rho_min;
  const Arr<double>& alpha0 = first ? s.alpha : integ.alpha_min;
  const Arr2<double, D>& v0 = first ? s.vx : integ.v_min;
  const double span = first ? first_half : full;
  parallel_for(threads, 1, ntotal, [&](int i) {
    s.u(i) = u0(i) + span * r.du(i);
    if (s.u(i) < 0) s.u(i) = 0;
    if constexpr (continuity) s.rho(i) = rho0(i) + span * r.drho(i);
    if constexpr (C.viscosity_switch) s.alpha(i) = bounded_alpha<C>(alpha0(i) + span * r.dalpha(i));
    for (int d = 1; d <= D; ++d) {
      const double av = averaging ? r.av(d, i) : 0.0;
      s.vx(d, i) = (v0(d, i) + span * r.dvx(d, i)) + av;
      s.x(d, i) = s.x(d, i) + step_dt * s.vx(d, i);
    }
    if (!state_finite(s, i)) bad.note(i);
  });
}

template <Config C>
void time_integration(ParticleState<C.dim>& s, int ntotal, int steps_requested, double dt, int& current_step,
                      double& sim_time, Integrator<C.dim>& integ, ConservationLog& log) {
  constexpr int D = C.dim;
  const int threads = threads_of(C.threads);
  auto& r = integ.rates;

  if constexpr (C.velocity_averaging) {
    parallel_for(threads, 1, ntotal, [&](int i) {
      for (int d = 1; d <= D; ++d) r.av(d, i) = 0;
    });
  }
  resume_conservation_clock(log);

  // The step counter is a 32-bit integer: a batch ends at its largest value at the latest.
  StepClock& clock = integ.clock;
  const long long last = std::min<long long>(static_cast<long long>(current_step) + steps_requested, INT_MAX);
  for (int n = current_step + 1; n <= last && n > 0 && !clock.ended; ++n) {
    current_step = n;
    // The step before: the half-step values lag the positions by half of it. Before the first
    // step of a Courant run, dt is the estimate of the initial particles.
    const double dt_before = n != 1 && clock.last_dt > 0 ? clock.last_dt : dt;
    const bool status = n % C.status_interval == 0;
    if (status) print_step_line(n, sim_time + dt_before);

    if (n != 1) half_step_forward<C>(s, ntotal, dt_before * 0.5, integ, threads);

    single_step<C>(n, dt_before, ntotal, s, r, integ.step);

    bool landing = false;
    const double step_dt = step_length<C>(s, ntotal, dt, dt_before, sim_time, integ, landing);
    const double first_half = step_dt * 0.5;
    const double full = n == 1 ? first_half : (dt_before + step_dt) * 0.5;
    NonFinite bad;  // the first particle whose state is no longer finite
    advance_step<C>(s, ntotal, n == 1, first_half, full, step_dt, integ, threads, bad);
    stop_if_not_finite(bad, s, n);

    sim_time = landing ? clock.end_time : sim_time + step_dt;
    clock.last_dt = step_dt;
    clock.ended = landing;

    if (n % C.save_interval == 0) output<C>(s, ntotal, sim_time);
    snapshot_if_due<C>(s, ntotal, n, sim_time);
    if (status) {
      log_conservation<C>(log, s, ntotal, n, sim_time);
      print_monitored<C>(s, r);
    }
  }
}

// The end of a batch: the result files of the state, then the conservation log's row of it (none
// when the batch's last step had one), so that the log never runs ahead of the saved state.
template <Config C>
void save_batch_end(const ParticleState<C.dim>& s, int ntotal, int current_step, double sim_time,
                    ConservationLog& log) {
  output<C>(s, ntotal, sim_time);
  log_conservation<C>(log, s, ntotal, current_step, sim_time);
}

}  // namespace tessola
