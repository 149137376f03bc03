/*
 * Holds a directory's lock through an open descriptor, with fd_ at -1 whenever there is no lock.
 */
#include "solver/support/directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "solver/support/fatal.hpp"

namespace tessola {

DirectoryLock::DirectoryLock(const std::string& dir)
    : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) return;
  int result = 0;
  do {
    // LOCK_NB fails at once instead of waiting; only a call interrupted by a signal is repeated.
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return;
  // Saved first, because close may change errno.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK) {
    fatal(" >>> ERROR <<< : the data directory " + dir +
          " is in use by another run of tessola (it holds the directory's lock): wait until that run ends, or run "
          "this one where it has data directories of its own");
  }
}

DirectoryLock::~DirectoryLock() {
  // Closing the descriptor gives up the lock; a moved-from object has -1 and leaves it to the new
  // owner.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tessola
