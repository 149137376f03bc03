// The result files of the real particles and their numbered snapshots (layouts in
// particle_files.hpp).
#pragma once

#include <cstdio>
#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/particle_files.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/console.hpp"

namespace tessola {

// The result files f_xv.txt, f_state.txt and f_other.txt of the real particles; the count line
// holds ntotal, 2 and the simulated time. They are the saved state that a later run can start
// from: written as one set and flushed to the disk.
template <Config C>
void output(const ParticleState<C.dim>& s, int ntotal, double sim_time) {
  const std::string dir(C.data_dir());
  write_particle_files(dir + "f_xv.txt", dir + "f_state.txt", dir + "f_other.txt",
                       (Line() << ntotal << 2 << sim_time).str(), s, 1, ntotal, result_columns, Sync::to_disk,
                       threads_of(C.threads));
}

// The name that the files of the snapshot of a step begin with: snap and the step, zero-padded to
// at least six digits (snap000100), so that the names sort by step up to step 999999.
inline std::string snapshot_name(int step) {
  char name[24];
  std::snprintf(name, sizeof name, "snap%06d", step);
  return name;
}

// A numbered copy of the result state after `step` steps, laid out as the result files:
// snap<step>_xv.txt, snap<step>_state.txt and snap<step>_other.txt in the data directory. Like the
// result files it is a saved state a later run can start from: one set, flushed to the disk.
template <Config C>
void write_snapshot(const ParticleState<C.dim>& s, int ntotal, int step, double sim_time) {
  const std::string base = std::string(C.data_dir()) + snapshot_name(step);
  write_particle_files(base + "_xv.txt", base + "_state.txt", base + "_other.txt",
                       (Line() << ntotal << 2 << sim_time).str(), s, 1, ntotal, result_columns, Sync::to_disk,
                       threads_of(C.threads));
}

// The snapshot of the state after `step` steps, when snapshots are on and the step is one of
// theirs: every snapshot_interval-th step, and step 0 (the first frame of an animation).
template <Config C>
void snapshot_if_due(const ParticleState<C.dim>& s, int ntotal, int step, double sim_time) {
  if constexpr (C.snapshot_interval > 0) {
    if (step % C.snapshot_interval == 0) write_snapshot<C>(s, ntotal, step, sim_time);
  }
}

}  // namespace tessola
