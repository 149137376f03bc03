// Leap-frog time integration. Velocity, internal energy and (with continuity density) density
// live on half steps, positions on whole steps: the first step of the run starts the stagger
// with a half step; every later step moves the lagging values forward by half a step with the
// previous rates, evaluates the rates at the time of the positions, and then advances the
// lagging values by a full step from their saved copies.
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
#include "solver/support/console.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// What the integrator keeps between batches: the rates of the last step (the first step of a
// later batch starts with them), the start-of-step copies, and the single step's storage.
template <int Dim>
struct Integrator {
  Integrator(int maxn, int max_interaction, int threads = 1)
      : rates(maxn),
        u_min("u_min", maxn),
        rho_min("rho_min", maxn),
        v_min("v_min", maxn),
        step(maxn, max_interaction, threads) {}
  Rates<Dim> rates;
  Arr<double> u_min;        // not a minimum: u at the start of the step, before the half step
  Arr<double> rho_min;      // not a minimum: rho at the start of the step, before the half step
  Arr2<double, Dim> v_min;  // not a minimum: the velocity at the start of the step, before the half step
  StepWork<Dim> step;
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

template <Config C>
void time_integration(ParticleState<C.dim>& s, int ntotal, int steps_requested, double dt, int& current_step,
                      double& sim_time, Integrator<C.dim>& integ, ConservationLog& log) {
  constexpr int D = C.dim;
  constexpr bool continuity = !C.density_by_summation;
  // The average-velocity correction moves the particles only when it is switched on; otherwise
  // it is literally 0.0 (the zeros it would hold), and its array is never touched.
  constexpr bool averaging = C.velocity_averaging;
  const int threads = threads_of(C.threads);
  auto& r = integ.rates;

  if constexpr (averaging) {
    parallel_for(threads, 1, ntotal, [&](int i) {
      for (int d = 1; d <= D; ++d) r.av(d, i) = 0;
    });
  }
  resume_conservation_clock(log);

  // The step counter is a 32-bit integer: a batch ends at its largest value at the latest.
  const long long last = std::min<long long>(static_cast<long long>(current_step) + steps_requested, INT_MAX);
  for (int n = current_step + 1; n <= last && n > 0; ++n) {
    current_step = n;
    const bool status = n % C.status_interval == 0;
    if (status) {
      console::line(step_rule);
      print(Line() << "  current number of time step =" << n
                   << "     current time=" << static_cast<float>(sim_time + dt));
      console::line(step_rule);
    }

    // Half step forward with the previous step's rates.
    if (n != 1) {
      parallel_for(threads, 1, ntotal, [&](int i) {
        integ.u_min(i) = s.u(i);
        s.u(i) = s.u(i) + (dt * 0.5) * r.du(i);
        if (s.u(i) < 0) s.u(i) = 0;
        if constexpr (continuity) {
          integ.rho_min(i) = s.rho(i);
          s.rho(i) = s.rho(i) + (dt * 0.5) * r.drho(i);
        }
        for (int d = 1; d <= D; ++d) {
          integ.v_min(d, i) = s.vx(d, i);
          s.vx(d, i) = s.vx(d, i) + (dt * 0.5) * r.dvx(d, i);
        }
      });
    }

    single_step<C>(n, dt, ntotal, s, r, integ.step);

    if (n == 1) {
      // The first step of the run: half a step from the initial values.
      parallel_for(threads, 1, ntotal, [&](int i) {
        s.u(i) = s.u(i) + (dt * 0.5) * r.du(i);
        if (s.u(i) < 0) s.u(i) = 0;
        if constexpr (continuity) s.rho(i) = s.rho(i) + (dt * 0.5) * r.drho(i);
        for (int d = 1; d <= D; ++d) {
          const double av = averaging ? r.av(d, i) : 0.0;
          s.vx(d, i) = (s.vx(d, i) + (dt * 0.5) * r.dvx(d, i)) + av;
          s.x(d, i) = s.x(d, i) + dt * s.vx(d, i);
        }
      });
    } else {
      // A full step from the saved values.
      parallel_for(threads, 1, ntotal, [&](int i) {
        s.u(i) = integ.u_min(i) + dt * r.du(i);
        if (s.u(i) < 0) s.u(i) = 0;
        if constexpr (continuity) s.rho(i) = integ.rho_min(i) + dt * r.drho(i);
        for (int d = 1; d <= D; ++d) {
          const double av = averaging ? r.av(d, i) : 0.0;
          s.vx(d, i) = (integ.v_min(d, i) + dt * r.dvx(d, i)) + av;
          s.x(d, i) = s.x(d, i) + dt * s.vx(d, i);
        }
      });
    }

    sim_time = sim_time + dt;

    if (n % C.save_interval == 0) output<C>(s, ntotal, sim_time);
    snapshot_if_due<C>(s, ntotal, n, sim_time);
    if (status) log_conservation<C>(log, s, ntotal, n, sim_time);

    if (status) {
      const int m = C.monitored_particle;
      console::line("");
      console::line(heading_line({"x", "velocity", "dvx"}));
      console::line(value_line({s.x(1, m), s.vx(1, m), r.dvx(1, m)}));
      console::flush();  // progress shows while the batch runs
    }
  }
  // The end of the batch (no second row when its last step had one).
  log_conservation<C>(log, s, ntotal, current_step, sim_time);
}

}  // namespace tessola
