// An advisory lock on a directory for the time of a run: two runs that write the same files
// would replace each other's sets and interleave their renames, and one's start would take the
// other's temporary files for leftovers. The lock is flock on the directory itself, so it leaves
// no file behind, and the system drops it when the program ends, however it ends.
#pragma once

#include <string>

namespace tessola {

class DirectoryLock {
 public:
  // Locks `dir`. When another process holds its lock the program stops with a message naming the
  // directory. A directory that cannot be opened is not locked (whoever writes to it reports
  // that), nor one on a file system without locks.
  explicit DirectoryLock(const std::string& dir);
  ~DirectoryLock();
  DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  DirectoryLock& operator=(DirectoryLock&&) = delete;

  // Whether the lock is held.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tessola
