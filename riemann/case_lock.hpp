// The lock of a case for the time of a run: two runs of the same case in one directory would
// replace each other's result files, and one's start would take the other's temporary files for
// leftovers. The lock is an advisory lock (flock) on the case's input file, so runs of other cases
// in the same directory go on side by side. The system drops it when the program ends, however
// it ends.
#pragma once

#include <string>

namespace riemann {

class CaseLock {
 public:
  // Opens the input file at `path` (`shown` names it in messages) and locks it. An input file that
  // cannot be opened or is not a regular file throws ProgramError with the messages of
  // case_files.hpp; one that another run holds throws "File <shown> is in use by another run of
  // bralin (...)". Where the file system has no locks, the run goes on without one.
  CaseLock(const std::string& path, const std::string& shown);
  ~CaseLock();
  CaseLock(const CaseLock&) = delete;
  CaseLock& operator=(const CaseLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace riemann
