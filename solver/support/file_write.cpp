#include "solver/support/file_write.hpp"

#include <dirent.h>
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


// The name after the directory part of a path.
std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode the umask leaves of 0666, for a file that did not exist. Reading the umask means
// setting it; it is set back at once, and only the program's main thread creates files.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Which file a name stands for: its device and inode; `exists` false when there is none.
struct FileId {
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  bool same(const FileId& other) const { return exists && other.exists && device == other.device && inode == other.inode; }
};

FileId id_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

// ---- The intent file of a set ------------------------------------------------------------------
//
// Lines: "file set", the number of files, then for each file its name, its temporary file's
// name, the new file's device and inode, and the old file's device and inode (or "none"), and
// last "end". Names are those in the set's directory. A file without its last line was cut short
// before the first rename: nothing of its set was renamed yet.

struct IntentEntry {
  std::string name;
  std::string temp;
  FileId fresh;  // the new file
  FileId old;    // the file it replaces (exists false: none)
};

std::string intent_text(const std::vector<IntentEntry>& entries) {
  std::string text = "file set\n" + std::to_string(entries.size()) + "\n";
  const auto id = [](const FileId& f) { return std::to_string(f.device) + " " + std::to_string(f.inode) + "\n"; };
  for (const IntentEntry& e : entries) text += e.name + "\n" + e.temp + "\n" + id(e.fresh) + (e.old.exists ? id(e.old) : "none\n");
  return text + "end\n";
}

// The entries of a whole intent file; false when it is cut short, unreadable or not one.
bool read_intent(const std::string& path, std::vector<IntentEntry>& entries) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::vector<std::string> lines;
  char line[max_name + 2];
  while (lines.size() < 4 * max_temporary_files + 3 && std::fgets(line, sizeof line, file) != nullptr) {
    std::string l(line);
    if (l.empty() || l.back() != '\n') break;
    l.pop_back();
    lines.push_back(l);
  }
  std::fclose(file);
  const auto id = [](const std::string& text, FileId& f) {
    f.exists = std::sscanf(text.c_str(), "%llu %llu", &f.device, &f.inode) == 2;
    return f.exists || text == "none";
  };
  if (lines.size() < 3 || lines[0] != "file set") return false;
  const std::size_t count = std::strtoul(lines[1].c_str(), nullptr, 10);
  if (count < 1 || count > max_temporary_files || lines.size() != 4 * count + 3 || lines.back() != "end") return false;
  entries.assign(count, IntentEntry{});
  for (std::size_t k = 0; k < count; ++k) {
    IntentEntry& e = entries[k];
    e.name = lines[2 + 4 * k];
    e.temp = lines[3 + 4 * k];
    if (!id(lines[4 + 4 * k], e.fresh) || !e.fresh.exists || !id(lines[5 + 4 * k], e.old)) return false;
  }
  return true;
}

// Puts the set of an intent file in `dir` right: finished when every new file is still there
// (under its own name or its temporary one), else undone when every old file is; then removes its
// temporary files and the intent file. A set that can be neither stops the program and keeps its
// intent file.
void recover_set(const std::string& dir, const std::string& intent_name) {
  const std::string intent = dir + intent_name;
  std::vector<IntentEntry> entries;
  if (!read_intent(intent, entries)) {
    ::unlink(intent.c_str());
    return;
  }
  const auto at = [&dir](const std::string& name) { return id_of(dir + name); };
  const auto stop = [&](const std::string& why) {
    fatal(" >>> ERROR <<< : the save of " + dir + entries.front().name + " and the other files of its set was " +
          "interrupted and cannot be " + why + " (its intent file " + intent + " is kept)");
  };
  bool forward = true;
  bool back = true;
  for (const IntentEntry& e : entries) {
    forward = forward && (e.fresh.same(at(e.name)) || e.fresh.same(at(e.temp)));
    back = back && (!e.old.exists || e.old.same(at(e.name)) || e.old.same(at(e.temp)) || e.old.same(at(e.temp + ".old")));
  }
  if (!forward && !back) stop("finished or undone: new and old files of the set are missing");
  for (const IntentEntry& e : entries) {
    std::string from;
    if (forward && !e.fresh.same(at(e.name))) from = e.temp;
    if (!forward && e.old.exists && !e.old.same(at(e.name))) from = e.old.same(at(e.temp)) ? e.temp : e.temp + ".old";
    if (!forward && !e.old.exists && e.fresh.same(at(e.name))) ::unlink((dir + e.name).c_str());
    if (!from.empty() && ::rename((dir + from).c_str(), (dir + e.name).c_str()) != 0) {
      stop(std::string(forward ? "finished" : "undone") + ": " + dir + e.name + ": " + reason(errno));
    }
  }
  for (const IntentEntry& e : entries) {
    ::unlink((dir + e.temp).c_str());
    ::unlink((dir + e.temp + ".old").c_str());
  }
  if (sync_directory(dir) == 0) ::unlink(intent.c_str());
}

// Writes the intent file of a set whose files are all in `dir`, flushed to the disk with its
// directory when the set is; an intent file of the same name left by an interrupted save is put
// right first. 0 or the error.
int write_intent(const std::string& dir, const std::string& name, const std::string& text, Sync sync) {
  const std::string path = dir + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    recover_set(dir, name);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return errno;
  int error = write_all(fd, text);
  if (error == 0 && sync == Sync::to_disk && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && sync == Sync::to_disk) error = sync_directory(dir);
  if (error != 0) ::unlink(path.c_str());
  return error;
}

// True for ".name.XXXXXX" and ".name.XXXXXX.old" (XXXXXX: six letters or digits) when `own`
// accepts name.
bool is_own_temporary(std::string_view entry, const std::function<bool(std::string_view)>& own) {
  if (entry.size() > 4 && entry.substr(entry.size() - 4) == ".old") entry.remove_suffix(4);
  if (entry.size() < 9 || entry[0] != '.' || entry[entry.size() - 7] != '.') return false;
  for (char c : entry.substr(entry.size() - 6)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return own(entry.substr(1, entry.size() - 8));
}

// The names of the entries of a directory.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

}  // namespace

std::string intent_file_name(const std::string& first) { return "." + first + ".commit"; }

void recover_file_sets(const std::string& directory, const std::function<bool(std::string_view)>& own) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::vector<std::string> names = entries_of(dir);
  const std::string suffix = ".commit";
  for (const std::string& name : names) {
    if (name.size() > suffix.size() + 1 && name[0] == '.' && name.ends_with(suffix) &&
        own(std::string_view(name).substr(1, name.size() - 1 - suffix.size()))) {
      recover_set(dir, name);
    }
  }
  for (const std::string& name : names) {
    if (is_own_temporary(name, own)) ::unlink((dir + name).c_str());
  }
}

bool interrupted_set(const std::string& first_path) {
  struct stat info {};
  return ::lstat((directory_of(first_path) + intent_file_name(name_of(first_path))).c_str(), &info) == 0;
}

FileSet::~FileSet() { discard(); }

void FileSet::discard() {
  if (pending_.empty()) return;
  Busy busy;
  drop_temporaries();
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

  Pending& added = pending_.back();
  error = write_all(fd, text);
  // The mode of the file it replaces, or the one the umask gives a new file.
  struct stat info {};
  const mode_t mode = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_mode & 07777 : new_file_mode();
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fstat(fd, &info) != 0) error = errno;
  added.device = static_cast<unsigned long long>(info.st_dev);
  added.inode = static_cast<unsigned long long>(info.st_ino);
  if (error == 0 && sync_ == Sync::to_disk && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    {
      Busy busy;
      ::unlink(added.temp.c_str());
      leave_temporary(added.entry);
    }
    pending_.pop_back();
    fatal(" >>> ERROR <<< : cannot write file " + path + ": " + reason(error) + " (is the disk full?)");
  }
  // The second name of the old file, made now: the renames allocate nothing.
  added.backup = added.temp + ".old";
}

// Announces the set before its first rename, so that a kill between its renames leaves what the
// next start needs to finish it or put the old set back: writes the intent file and sets `intent`
// to its path. Returns the message of a failure (nothing renamed yet), empty on success.
std::string FileSet::announce(const std::string& dir, std::string& intent) {
  std::string failure;
  std::vector<IntentEntry> entries;
  for (const Pending& p : pending_) {
    if (directory_of(p.path) != dir) {
      failure = " >>> ERROR <<< : cannot replace file " + p.path + ": not in the directory of the first file of its set";
    }
    entries.push_back({name_of(p.path), name_of(p.temp), {true, p.device, p.inode}, id_of(p.path)});
  }
  if (!failure.empty()) return failure;
  const std::string name = intent_file_name(name_of(pending_.front().path));
  const int error = write_intent(dir, name, intent_text(entries), sync_);
  if (error != 0) return " >>> ERROR <<< : cannot write file " + dir + name + ": " + reason(error);
  intent = dir + name;
  return {};
}

// Puts the new file of `p` in place, keeping the old file until the whole set is in place and
// never leaving the target missing: swaps it with the new file; where the file system cannot swap
// names, gives it a second name (a hard link, or moved aside where there are no hard links). A
// directory in the way is left alone. Returns 0, or the errno of the step that failed.
int FileSet::replace(Pending& p) {
  struct stat info {};
  if (::lstat(p.path.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    p.old = Old::absent;
  } else if (S_ISDIR(info.st_mode)) {
    return EISDIR;
  } else if (::renameat2(AT_FDCWD, p.temp.c_str(), AT_FDCWD, p.path.c_str(), RENAME_EXCHANGE) == 0) {
    // The new file and the old one swap names in one step: the old file waits under the
    // temporary name. Unlike a rename over the old file, this asks the file system for no
    // early write-out of the new one (ext4 starts one on every such rename).
    p.old = Old::swapped;
    p.renamed = true;
    return 0;
  } else if (errno == ENOENT) {
    p.old = Old::absent;  // removed since it was looked at
  } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) {
    return errno;
  } else if (::link(p.path.c_str(), p.backup.c_str()) == 0) {
    // A file system that cannot swap names: the old file keeps a second name.
    p.old = Old::linked;
  } else if (::rename(p.path.c_str(), p.backup.c_str()) == 0) {
    p.old = Old::moved;
  } else {
    return errno;
  }
  if (::rename(p.temp.c_str(), p.path.c_str()) != 0) return errno;
  p.renamed = true;
  return 0;
}

// The whole set is in place: the old files go, the renames reach the disk with their directory,
// and then the set needs no intent file. Returns the errno of the directory's flush, or 0.
int FileSet::finish(const std::string& dir, const std::string& intent) {
  for (const Pending& p : pending_) {
    if (p.old == Old::swapped) ::unlink(p.temp.c_str());
    if (p.old == Old::linked || p.old == Old::moved) ::unlink(p.backup.c_str());
    leave_temporary(p.entry);
  }
  const int sync_error = sync_ == Sync::to_disk ? sync_directory(dir) : 0;
  if (!intent.empty()) ::unlink(intent.c_str());
  return sync_error;
}

// Removes the temporary files of a set of which nothing was renamed.
void FileSet::drop_temporaries() {
  for (const Pending& p : pending_) {
    ::unlink(p.temp.c_str());
    leave_temporary(p.entry);
  }
}

// Puts the old set back after the replacement of file `failed` failed with `error`: the files
// replaced so far, last first, then the one that failed. Returns the message of the failure.
std::string FileSet::restore(std::size_t failed, int error, const std::string& intent) {
  std::string failure = " >>> ERROR <<< : cannot replace file " + pending_[failed].path + ": " + reason(error);
  std::string lost;
  for (std::size_t j = failed + 1; j-- > 0;) {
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
  // With every old file back the set needs no intent file; otherwise the next start puts the old
  // set back with it.
  if (lost.empty() && !intent.empty()) ::unlink(intent.c_str());
  if (!lost.empty() && !intent.empty()) lost += "; the next start of the program puts the old set back";
  return failure + (lost.empty() ? "; the old files of its set are kept" : lost);
}

void FileSet::commit() {
  if (pending_.empty()) return;
  std::string failure;  // the message of a failed commit
  int sync_error = 0;   // of the flush of the directory
  const std::string dir = directory_of(pending_.front().path);
  {
    Busy busy;
    std::string intent;  // the path of the set's intent file, when it has one
    if (pending_.size() > 1) failure = announce(dir, intent);
    if (!failure.empty()) {
      drop_temporaries();
    } else {
      std::size_t k = 0;
      int error = 0;
      for (; k < pending_.size(); ++k) {
        error = replace(pending_[k]);
        if (error != 0) break;
      }
      if (error == 0) {
        sync_error = finish(dir, intent);
      } else {
        failure = restore(k, error, intent);
      }
    }
    pending_.clear();
  }
  if (!failure.empty()) fatal(failure);
  if (sync_error != 0) {
    fatal(" >>> ERROR <<< : cannot flush the directory " + (dir.empty() ? std::string("./") : dir) +
          " to the disk: " + reason(sync_error));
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
