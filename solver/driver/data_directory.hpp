// The data directories of a run at its start: locked for the whole run, so that a second run in
// the same directories stops at once, and put right, so that a save that a kill interrupted is
// finished or undone before anything reads or writes there (file_write.hpp). The run's
// directories are its data directory and, when it loads a saved state or virtual particles,
// ../data2/ (load_particles and load_virtual_rows read from there whatever the set-up).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solver/driver/param.hpp"
#include "solver/support/directory_lock.hpp"
#include "solver/support/file_write.hpp"

namespace tessola {

// Whether a file name is one of the files tessola writes in a data directory: the initial, result
// and boundary-particle triples, the conservation log, and the snapshots snap<step>_*.txt (the
// step of at least six digits).
inline bool is_tessola_file(std::string_view name) {
  for (const char* kind : {"xv", "state", "other"}) {
    const std::string k(kind);
    if (name == "ini_" + k + ".txt" || name == "f_" + k + ".txt" || name == k + "_vp.txt") return true;
    const std::string tail = "_" + k + ".txt";
    if (name.size() >= 4 + 6 + tail.size() && name.starts_with("snap") && name.ends_with(tail)) {
      const std::string_view step = name.substr(4, name.size() - 4 - tail.size());
      bool digits = true;
      for (char c : step) digits = digits && c >= '0' && c <= '9';
      if (digits) return true;
    }
  }
  return name == "conservation.csv";
}

// The directories a run of C writes to or reads a saved state from.
template <Config C>
std::vector<std::string> run_directories() {
  std::vector<std::string> dirs{std::string(C.data_dir())};
  const bool loads = C.load_initial_state || (C.virtual_particles && C.load_virtual_particles);
  if (loads && dirs.front() != "../data2/") dirs.push_back("../data2/");
  return dirs;
}

// Locks the run's directories for as long as the returned locks live; a directory that another
// run holds stops the program.
template <Config C>
std::vector<DirectoryLock> lock_run_directories() {
  std::vector<DirectoryLock> locks;
  for (const std::string& dir : run_directories<C>()) locks.emplace_back(dir);
  return locks;
}

// Finishes or undoes the interrupted saves of tessola's sets in the run's directories and removes
// the hidden temporary files of tessola's files there.
template <Config C>
void recover_run_directories() {
  for (const std::string& dir : run_directories<C>()) recover_file_sets(dir, is_tessola_file);
}

}  // namespace tessola
