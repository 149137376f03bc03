// The conservation log: the totals of the real particles (mass, kinetic, internal and total
// energy, momentum) over the run, one CSV row per status interval and at the end of every batch,
// in conservation.csv in the data directory.
//
// Which values a row holds: the velocities and internal energies that the particle state holds
// after the row's step. With the leap-frog scheme these lag the positions by half a step from
// step 1 on (v^(n-1/2), u^(n-1/2) after step n, as in the result files); kinetic and internal
// energy are taken at that same half step, so their sum is the total energy of one instant.
// The row's time is the time of the positions, n dt. The row of step 0 holds the initial state.
//
// What the scheme does to the total energy (docs/method.md, "Time integration"): the pair terms
// conserve it exactly for the rates of one evaluation, and the walls do no work; the leap-frog
// changes it by
//   E_N - E_0 = (dt^2/4) |a^N|^2 - (dt^2/8) |a^1|^2 + (dt^2/4) sum_{n=2..N} |a^n - a^(n-1)|^2,
// where |a|^2 = sum_i m_i |a_i|^2 over the accelerations a^n of step n, as long as no internal
// energy is clipped at zero and the average-velocity correction is off.
#pragma once

#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"
#include "solver/support/clock.hpp"
#include "solver/support/file_write.hpp"

namespace tessola {

// The totals of the real particles.
template <int Dim>
struct Totals {
  double mass = 0;
  double kinetic = 0;   // sum of m |v|^2 / 2
  double internal = 0;  // sum of m u
  Vec<Dim> momentum;    // sum of m v
  double energy() const { return kinetic + internal; }
};

// The totals of particles 1..ntotal, summed in the order of the particles.
template <Config C>
Totals<C.dim> conservation_totals(const ParticleState<C.dim>& s, int ntotal) {
  Totals<C.dim> t;
  for (int i = 1; i <= ntotal; ++i) {
    double v2 = 0;
    for (int d = 1; d <= C.dim; ++d) v2 += s.vx(d, i) * s.vx(d, i);
    t.mass += s.mass(i);
    t.kinetic += s.mass(i) * (0.5 * v2);
    t.internal += s.mass(i) * s.u(i);
    for (int d = 1; d <= C.dim; ++d) t.momentum(d) += s.mass(i) * s.vx(d, i);
  }
  return t;
}

// The rows of the log, kept by the caller for the whole run: the text of the file, written whole
// after every row. Its storage holds `capacity` rows and is allocated once; a row beyond that
// drops the oldest row after the initial one, so the file holds the start and the latest rows.
struct ConservationLog {
  ConservationLog(int capacity, int dim);

  std::string text;             // header and rows, the whole file
  int capacity;                 // rows kept, the initial one included
  int rows = 0;                 // rows held
  int dropped = 0;              // rows dropped since the start
  int last_step = -1;           // the step of the last row; -1 before the first
  double initial_energy = 0;    // the total energy of the first row
  double clock_mark = 0;        // the wall clock at the last row or at the start of the batch
};

template <Config C>
ConservationLog make_conservation_log() {
  return ConservationLog(C.conservation_log ? C.conservation_log_rows : 0, C.dim);
}

// The header line: step, time, mass, kinetic_energy, internal_energy, total_energy,
// momentum_x (_y, _z), relative_energy_change, wall_seconds_per_step.
std::string conservation_header(int dim);

// One row (with its line end). Numbers are the shortest decimal text that reads back to the same
// double. `seconds_per_step` < 0 leaves its field empty (the initial row has no steps behind it).
std::string conservation_row(int step, double time, double mass, double kinetic, double internal,
                             const double* momentum, int dim, double relative_energy_change,
                             double seconds_per_step);

// Appends one row to the text of the log, dropping the oldest row after the initial one when the
// log holds `capacity` rows.
void append_conservation_row(ConservationLog& log, const std::string& row);

// Restarts the wall-clock interval at the start of a batch: the time spent between batches
// (waiting for the console) does not count.
void resume_conservation_clock(ConservationLog& log);

// Adds the row of the state after `step` steps, unless the log has a row of that step already,
// and writes the log to `path` whole. The first row sets the energy that the relative change
// refers to; each later row holds the wall time per step since the row before it.
template <int Dim>
void add_conservation_row(ConservationLog& log, const std::string& path, int step, double time,
                          const Totals<Dim>& t) {
  if (step <= log.last_step) return;
  const double energy = t.energy();
  const double now = wall_clock_seconds();
  const bool first = log.rows == 0;
  if (first) log.initial_energy = energy;
  const double seconds_per_step = first ? -1.0 : (now - log.clock_mark) / (step - log.last_step);
  append_conservation_row(log, conservation_row(step, time, t.mass, t.kinetic, t.internal, t.momentum.v, Dim,
                                                (energy - log.initial_energy) / log.initial_energy,
                                                seconds_per_step));
  log.last_step = step;
  log.clock_mark = now;
  // A record of the run, not a state to start from: replaced whole, not flushed to the disk.
  write_file(path, log.text, Sync::none);
}

// The log's file in the data directory.
template <Config C>
std::string conservation_path() {
  return std::string(C.data_dir()) + "conservation.csv";
}

// The row of the state after `step` steps, when the configuration keeps the log.
template <Config C>
void log_conservation(ConservationLog& log, const ParticleState<C.dim>& s, int ntotal, int step, double time) {
  if constexpr (C.conservation_log) {
    add_conservation_row<C.dim>(log, conservation_path<C>(), step, time, conservation_totals<C>(s, ntotal));
  }
}

}  // namespace tessola
