#include "solver/support/file_write.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver/support/fatal.hpp"

namespace tessola {

namespace {

// ---- The temporary files and the signals that end the program --------------------------------
//
// A signal handler can reach nothing but static storage, so the names of the temporary files
// that exist live here, where the handler of SIGINT, SIGTERM and SIGHUP finds them: it removes
// every such file and ends the program by the same signal with its default action. The handler
// is installed while the table holds a name; a signal that the program ignores (as under nohup)
// stays ignored.
//
// The table changes, and the sets are renamed, in busy sections. A handler that runs during one
// (on another thread of the program, or on this one) only notes its signal, which the section
// raises again as it ends; the section's own thread blocks the signals meanwhile. So a signal
// never cuts the renames of a set short, and the handler never reads an entry half written.

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int handled_count = sizeof handled_signals / sizeof handled_signals[0];

// Room for each name: the longest path the system accepts, with its terminating zero.
constexpr std::size_t max_name = 4096;

// The state of the table: free to change (idle), changing or renaming a set (busy), or being
// emptied by a handler that ends the program (ending).
enum : int { idle, busy, ending };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

char temporary_names[max_temporary_files][max_name];
std::atomic<int> temporary_used[max_temporary_files];
std::atomic<int> table_state{idle};
std::atomic<int> deferred_signal{0};
// Changed only in busy sections:
int temporaries = 0;
bool installed[handled_count];
struct sigaction previous_actions[handled_count];
bool removal_at_exit = false;

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : handled_signals) sigaddset(&set, s);
  return set;
}

extern "C" void remove_temporaries_and_stop(int signal_number) {
  // Only async-signal-safe calls from here on.
  int expected = idle;
  if (!table_state.compare_exchange_strong(expected, ending)) {
    // A busy section raises the signal again when it ends; a handler that is already ending
    // the program needs no help.
    if (expected == busy) deferred_signal.store(signal_number);
    return;
  }
  for (std::size_t k = 0; k < max_temporary_files; ++k) {
    if (temporary_used[k].load() != 0) ::unlink(temporary_names[k]);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  // The signal is blocked while its handler runs: unblock it so that it ends the program now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

// A busy section for the life of the object: the handled signals are blocked on this thread and
// noted by the handler on any other; a signal that arrived meanwhile is raised as it ends.
class Busy {
 public:
  Busy() {
    const sigset_t set = handled_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
    int expected = idle;
    while (!table_state.compare_exchange_strong(expected, busy)) {
      // A handler on another thread is removing the temporary files and ending the program.
      expected = idle;
      ::sched_yield();
    }
  }
  ~Busy() {
    table_state.store(idle);
    const int signal_number = deferred_signal.exchange(0);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    if (signal_number != 0) ::raise(signal_number);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  sigset_t previous_mask_;
};

// At exit (a normal end or a stop of the program): no temporary file stays behind.
void remove_temporaries_at_exit() {
  Busy busy;
  for (std::size_t k = 0; k < max_temporary_files; ++k) {
    if (temporary_used[k].load() != 0) ::unlink(temporary_names[k]);
  }
}

// In a busy section: a free entry of the table, or -1.
int free_entry() {
  for (std::size_t k = 0; k < max_temporary_files; ++k) {
    if (temporary_used[k].load() == 0) return static_cast<int>(k);
  }
  return -1;
}

// In a busy section: enters the name of a file just created.
void enter_temporary(int entry, const std::string& name) {
  std::memcpy(temporary_names[entry], name.c_str(), name.size() + 1);
  temporary_used[entry].store(1);
  if (!removal_at_exit) removal_at_exit = std::atexit(remove_temporaries_at_exit) == 0;
  if (temporaries++ > 0) return;
  for (int k = 0; k < handled_count; ++k) {
    installed[k] = false;
    struct sigaction previous {};
    if (::sigaction(handled_signals[k], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_stop;
    action.sa_mask = handled_set();
    action.sa_flags = SA_RESTART;
    if (::sigaction(handled_signals[k], &action, &previous_actions[k]) == 0) installed[k] = true;
  }
}

// In a busy section: forgets the name of a file that no longer exists under it.
void leave_temporary(int entry) {
  temporary_used[entry].store(0);
  if (--temporaries > 0) return;
  for (int k = 0; k < handled_count; ++k) {
    if (installed[k]) ::sigaction(handled_signals[k], &previous_actions[k], nullptr);
    installed[k] = false;
  }
}

// ---- Files -------------------------------------------------------------------------------------

std::string reason(int error) { return std::strerror(error); }

// Writes all of the text to a descriptor; 0 or the error.
int write_all(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// The directory part of a path, with its slash ("" for the working directory).
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Flushes the entries of a directory (the renames in it) to the disk; 0 or the error. A file
// system that cannot flush a directory has nothing to flush.
int sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno;
  ::close(fd);
  return error;
}

}  // namespace

FileSet::~FileSet() { discard(); }

void FileSet::discard() {
  if (pending_.empty()) return;
  Busy busy;
  for (const Pending& p : pending_) {
    ::unlink(p.temp.c_str());
    leave_temporary(p.entry);
  }
  pending_.clear();
}

void FileSet::add(const std::string& path, std::string_view text) {
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  Pending p{directory_of(path) + "." + base + ".XXXXXX", path, {}, -1};
  if (p.temp.size() + 4 >= max_name) fatal(" >>> ERROR <<< : cannot create file " + path + ": " + reason(ENAMETOOLONG));
  // From the creation of the file on, nothing that can throw comes before it is entered.
  pending_.reserve(pending_.size() + 1);

  int fd = -1;
  int error = 0;
  int entry = -1;
  {
    Busy busy;
    entry = free_entry();
    if (entry >= 0) {
      fd = ::mkstemp(p.temp.data());
      if (fd >= 0) {
        enter_temporary(entry, p.temp);
        p.entry = entry;
        pending_.push_back(std::move(p));  // room reserved, strings moved: nothing thrown
      } else {
        error = errno;
      }
    }
  }
  if (entry < 0) fatal(" >>> ERROR <<< : cannot create file " + path + ": too many files written at one time");
  if (fd < 0) fatal(" >>> ERROR <<< : cannot create file " + path + ": " + reason(error));

  error = write_all(fd, text);
  // An ordinary text file: readable by everyone, as a file created by the program would be.
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && sync_ == Sync::to_disk && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    {
      Busy busy;
      ::unlink(pending_.back().temp.c_str());
      leave_temporary(pending_.back().entry);
    }
    pending_.pop_back();
    fatal(" >>> ERROR <<< : cannot write file " + path + ": " + reason(error) + " (is the disk full?)");
  }
  // The second name of the old file, made now: the renames allocate nothing.
  pending_.back().backup = pending_.back().temp + ".old";
}

void FileSet::commit() {
  std::string failure;  // the message of a failed commit
  std::vector<std::string> dirs;
  {
    Busy busy;
    std::size_t k = 0;
    int error = 0;
    for (; k < pending_.size(); ++k) {
      Pending& p = pending_[k];
      // Keep the old file until the whole set is in place, and never leave the target missing:
      // swap it with the new file; where the file system cannot swap names, give it a second
      // name (a hard link, or moved aside where there are no hard links). A directory in the
      // way is left alone.
      struct stat info {};
      if (::lstat(p.path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
          error = errno;
          break;
        }
        p.old = Old::absent;
      } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        break;
      } else if (::renameat2(AT_FDCWD, p.temp.c_str(), AT_FDCWD, p.path.c_str(), RENAME_EXCHANGE) == 0) {
        // The new file and the old one swap names in one step: the old file waits under the
        // temporary name. Unlike a rename over the old file, this asks the file system for no
        // early write-out of the new one (ext4 starts one on every such rename).
        p.old = Old::swapped;
        p.renamed = true;
        continue;
      } else if (errno == ENOENT) {
        p.old = Old::absent;  // removed since it was looked at
      } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) {
        error = errno;
        break;
      } else if (::link(p.path.c_str(), p.backup.c_str()) == 0) {
        // A file system that cannot swap names: the old file keeps a second name.
        p.old = Old::linked;
      } else if (::rename(p.path.c_str(), p.backup.c_str()) == 0) {
        p.old = Old::moved;
      } else {
        error = errno;
        break;
      }
      if (::rename(p.temp.c_str(), p.path.c_str()) != 0) {
        error = errno;
        break;
      }
      p.renamed = true;
    }

    if (k == pending_.size()) {
      for (const Pending& p : pending_) {
        if (p.old == Old::swapped) ::unlink(p.temp.c_str());
        if (p.old == Old::linked || p.old == Old::moved) ::unlink(p.backup.c_str());
        leave_temporary(p.entry);
        const std::string dir = directory_of(p.path);
        bool seen = false;
        for (const std::string& d : dirs) seen = seen || d == dir;
        if (!seen) dirs.push_back(dir);
      }
    } else {
      // Put the old set back: the files replaced so far, last first, then the one that failed.
      failure = " >>> ERROR <<< : cannot replace file " + pending_[k].path + ": " + reason(error);
      std::string lost;
      for (std::size_t j = k + 1; j-- > 0;) {
        Pending& p = pending_[j];
        bool restored = true;
        if (p.old == Old::absent) {
          if (p.renamed) restored = ::unlink(p.path.c_str()) == 0;
        } else if (p.old == Old::linked && !p.renamed) {
          ::unlink(p.backup.c_str());
        } else if (p.old == Old::swapped) {
          restored = ::rename(p.temp.c_str(), p.path.c_str()) == 0;
        } else if (p.old == Old::linked || p.old == Old::moved) {
          restored = ::rename(p.backup.c_str(), p.path.c_str()) == 0;
        }
        if (!restored) {
          const int why = errno;
          lost += "; the old " + p.path + " could not be put back (" + reason(why) + ")";
          if (p.old != Old::absent) lost += ", it is kept as " + (p.old == Old::swapped ? p.temp : p.backup);
        }
      }
      for (const Pending& p : pending_) {
        if (!p.renamed) ::unlink(p.temp.c_str());
        leave_temporary(p.entry);
      }
      failure += lost.empty() ? "; the old files of its set are kept" : lost;
    }
    pending_.clear();
  }
  if (!failure.empty()) fatal(failure);

  // The renames themselves reach the disk with their directory.
  if (sync_ == Sync::to_disk) {
    for (const std::string& dir : dirs) {
      const int error = sync_directory(dir);
      if (error != 0) {
        fatal(" >>> ERROR <<< : cannot flush the directory " + (dir.empty() ? std::string("./") : dir) +
              " to the disk: " + reason(error));
      }
    }
  }
}

void write_file_set(std::span<const FileText> files, Sync sync) {
  FileSet set(sync);
  for (const FileText& f : files) set.add(f.path, f.text);
  set.commit();
}

void write_file(const std::string& path, std::string_view text, Sync sync) {
  const FileText file{path, text};
  write_file_set(std::span<const FileText>(&file, 1), sync);
}

}  // namespace tessola
