/*
 * Holds an exclusive flock on the case's input file from construction to destruction; closing the
 * descriptor drops it.
 */
#include "riemann/case_lock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "riemann/case_files.hpp"

namespace riemann {

CaseLock::CaseLock(const std::string& path, const std::string& shown) : fd_(open_regular_file(path, shown)) {
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // Only EWOULDBLOCK means another holder. The destructor does not run when a constructor throws,
  // so that path closes the descriptor itself.
  if (result == 0 || errno != EWOULDBLOCK) return;
  ::close(fd_);
  throw ProgramError("File " + shown + " is in use by another run of bralin (it holds the file's lock): run again when "
                     "that run has ended");
}

CaseLock::~CaseLock() { ::close(fd_); }

}  // namespace riemann
