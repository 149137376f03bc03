#include "riemann/whole_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "riemann/program_error.hpp"

namespace riemann {

namespace {

[[noreturn]] void fail(const std::string& shown, int error) {
  throw ProgramError("Cannot write file " + shown + ": " + std::strerror(error));
}

// ---- Temporary files and the signals that end the program ------------------------------------
//
// While a temporary file exists its name is kept here, where the handler of SIGINT, SIGTERM and
// SIGHUP finds it: the handler removes every such file and ends the program by the same signal
// with its default action. The table and the handler's installation change only while these
// signals are blocked, so the handler sees either a whole entry or none. The handler is
// installed while the table holds a name; a signal that the program ignores (as under nohup)
// stays ignored.

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int handled_count = sizeof handled_signals / sizeof handled_signals[0];

// Room for the temporary files that exist at the same time and for their names (the longest
// path the system accepts, with its terminating zero).
constexpr int max_temporaries = 8;
constexpr std::size_t max_name = 4096;

char temporary_names[max_temporaries][max_name];
volatile std::sig_atomic_t temporary_used[max_temporaries];
int temporaries = 0;
bool installed[handled_count];
struct sigaction previous_actions[handled_count];

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : handled_signals) sigaddset(&set, s);
  return set;
}

extern "C" void remove_temporaries_and_stop(int signal_number) {
  // Only async-signal-safe calls from here on.
  for (int k = 0; k < max_temporaries; ++k) {
    if (temporary_used[k] != 0) ::unlink(temporary_names[k]);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  // The signal is blocked while its handler runs: unblock it so that it ends the program now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

// Blocks the handled signals for the life of the object; a signal that arrives meanwhile is
// delivered when the previous mask is restored.
class SignalsDeferred {
 public:
  SignalsDeferred() {
    const sigset_t set = handled_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsDeferred() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;

 private:
  sigset_t previous_;
};

// With the signals blocked: a free entry of the table, or -1.
int free_entry() {
  for (int k = 0; k < max_temporaries; ++k) {
    if (temporary_used[k] == 0) return k;
  }
  return -1;
}

// With the signals blocked: enters the name of a file just created.
void enter_temporary(int entry, const std::string& name) {
  std::memcpy(temporary_names[entry], name.c_str(), name.size() + 1);
  temporary_used[entry] = 1;
  if (temporaries++ > 0) return;
  for (int k = 0; k < handled_count; ++k) {
    installed[k] = false;
    struct sigaction previous {};
    if (::sigaction(handled_signals[k], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_stop;
    action.sa_mask = handled_set();
    if (::sigaction(handled_signals[k], &action, &previous_actions[k]) == 0) installed[k] = true;
  }
}

// With the signals blocked: forgets the name of a file that no longer exists under it.
void leave_temporary(int entry) {
  temporary_used[entry] = 0;
  if (--temporaries > 0) return;
  for (int k = 0; k < handled_count; ++k) {
    if (installed[k]) ::sigaction(handled_signals[k], &previous_actions[k], nullptr);
    installed[k] = false;
  }
}

}  // namespace

WholeFiles::~WholeFiles() {
  for (const Pending& p : pending_) {
    SignalsDeferred deferred;
    ::unlink(p.temp.c_str());
    leave_temporary(p.entry);
  }
}

void WholeFiles::prepare(const std::string& path, const std::string& shown, std::string_view content) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  Pending p{dir + "." + base + ".XXXXXX", path, shown, -1};
  if (p.temp.size() >= max_name) fail(shown, ENAMETOOLONG);
  // From the creation of the file on, nothing that can throw comes before it is recorded.
  pending_.reserve(pending_.size() + 1);

  int fd = -1;
  {
    SignalsDeferred deferred;
    p.entry = free_entry();
    if (p.entry < 0) throw ProgramError("Cannot write file " + shown + ": too many files prepared at one time");
    fd = ::mkstemp(p.temp.data());
    if (fd < 0) fail(shown, errno);
    enter_temporary(p.entry, p.temp);
    pending_.push_back(std::move(p));
  }

  const Pending& added = pending_.back();
  int error = 0;
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // An ordinary text file: readable by everyone, as a file created by the program would be.
  if (error == 0) ::fchmod(fd, 0644);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    {
      SignalsDeferred deferred;
      ::unlink(added.temp.c_str());
      leave_temporary(added.entry);
    }
    pending_.pop_back();
    fail(shown, error);
  }
}

void WholeFiles::commit() {
  // A target that is a directory cannot be replaced: find it before any file is put in place.
  for (const Pending& p : pending_) {
    struct stat info {};
    if (::stat(p.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fail(p.shown, EISDIR);
  }
  // A signal that ends the program waits until the whole set is in place (or until a rename
  // fails; the files not yet renamed are then removed).
  SignalsDeferred deferred;

  // Each old file keeps a second name, its backup, until the whole set is in place, so that a
  // rename that fails part-way (an I/O error, a full directory) can put back every file already
  // replaced: the set is replaced whole or not at all. The backup is a hard link; where the file
  // system has none, the old file is moved aside instead.
  struct Replaced {
    std::string path;
    std::string backup;
    bool had_old;
  };
  std::vector<Replaced> replaced;
  replaced.reserve(pending_.size());
  const auto put_back = [&replaced] {
    for (auto r = replaced.rbegin(); r != replaced.rend(); ++r) {
      if (r->had_old) {
        ::rename(r->backup.c_str(), r->path.c_str());
      } else {
        ::unlink(r->path.c_str());
      }
    }
  };
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    Replaced r{p.path, p.temp + ".old", false};
    bool moved_aside = false;
    if (::link(p.path.c_str(), r.backup.c_str()) == 0) {
      r.had_old = true;
    } else if (errno != ENOENT) {
      if (::rename(p.path.c_str(), r.backup.c_str()) == 0) {
        r.had_old = moved_aside = true;
      } else if (errno != ENOENT) {
        const int error = errno;
        put_back();
        fail(p.shown, error);
      }
    }
    if (::rename(p.temp.c_str(), p.path.c_str()) != 0) {
      const int error = errno;
      if (moved_aside) {
        ::rename(r.backup.c_str(), r.path.c_str());
      } else if (r.had_old) {
        ::unlink(r.backup.c_str());
      }
      put_back();
      fail(p.shown, error);
    }
    replaced.push_back(std::move(r));
    leave_temporary(p.entry);
    pending_.erase(pending_.begin());
  }
  for (const Replaced& r : replaced) {
    if (r.had_old) ::unlink(r.backup.c_str());
  }
}

void write_whole_file(const std::string& path, const std::string& shown, std::string_view content) {
  WholeFiles files;
  files.prepare(path, shown, content);
  files.commit();
}

}  // namespace riemann
