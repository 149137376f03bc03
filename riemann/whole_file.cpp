#include "riemann/whole_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "riemann/program_error.hpp"

namespace riemann {

namespace {

[[noreturn]] void fail(const std::string& shown, int error) {
  throw ProgramError("Cannot write file " + shown + ": " + std::strerror(error));
}

// The mode the umask leaves of 0666, for a file that did not exist. Reading the umask means
// setting it; it is set back at once, and the program has no other thread that creates files.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The directory part of a path with its slash, and the name after it.
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// ---- The intent file of a set -------------------------------------------------------------------
//
// Lines: "file set", the number of files, then for each file its name, its temporary file's name,
// the new file's device and inode, and the old file's device and inode (or "none"), and last
// "end". Names are those in the set's directory. A file without its last line was cut short
// before the first rename: nothing of its set was renamed yet.

struct IntentEntry {
  std::string name;
  std::string temp;
  FileId fresh;  // the new file
  FileId old;    // the file it replaces (exists false: none)
};

std::string intent_text(const std::vector<IntentEntry>& entries) {
  std::ostringstream text;
  text << "file set\n" << entries.size() << '\n';
  for (const IntentEntry& e : entries) {
    text << e.name << '\n' << e.temp << '\n' << e.fresh.device << ' ' << e.fresh.inode << '\n';
    if (e.old.exists) {
      text << e.old.device << ' ' << e.old.inode << '\n';
    } else {
      text << "none\n";
    }
  }
  text << "end\n";
  return text.str();
}

// The entries of a whole intent file; false when it is cut short, unreadable or not one.
bool read_intent(const std::string& path, std::vector<IntentEntry>& entries) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536) text.append(buffer, n);
  std::fclose(file);
  std::istringstream in(text);
  std::string line;
  std::size_t count = 0;
  if (!std::getline(in, line) || line != "file set" || !(in >> count) || count > max_temporaries) return false;
  in.ignore(1);
  entries.assign(count, IntentEntry{});
  for (IntentEntry& e : entries) {
    std::string old;
    if (!std::getline(in, e.name) || !std::getline(in, e.temp)) return false;
    if (!(in >> e.fresh.device >> e.fresh.inode)) return false;
    e.fresh.exists = true;
    in.ignore(1);
    if (!std::getline(in, old)) return false;
    if (old != "none") {
      std::istringstream ids(old);
      if (!(ids >> e.old.device >> e.old.inode)) return false;
      e.old.exists = true;
    }
  }
  return std::getline(in, line) && line == "end";
}

// Puts the set of an intent file in place: finished when every new file is still there, else
// undone when every old file is; then removes the temporary files and the intent file.
void recover_set(const std::string& dir, const std::string& intent_name) {
  const std::string intent = dir + intent_name;
  std::vector<IntentEntry> entries;
  if (!read_intent(intent, entries)) {
    ::unlink(intent.c_str());
    return;
  }
  const auto at = [&dir](const std::string& name) { return id_of(dir + name); };
  const auto cannot = [&](const std::string& why) {
    return ProgramError("The save of " + entries.front().name + " and the other files of its set was interrupted and " +
                        "cannot be " + why + " (its intent file " + intent_name + " is kept)");
  };
  bool forward = true;
  bool back = true;
  for (const IntentEntry& e : entries) {
    forward = forward && (e.fresh.same(at(e.name)) || e.fresh.same(at(e.temp)));
    back = back && (!e.old.exists || e.old.same(at(e.name)) || e.old.same(at(e.temp)) || e.old.same(at(e.temp + ".old")));
  }
  if (!forward && !back) throw cannot("finished or undone: new and old files of the set are missing");
  for (const IntentEntry& e : entries) {
    std::string from;
    if (forward && !e.fresh.same(at(e.name))) from = e.temp;
    if (!forward && e.old.exists && !e.old.same(at(e.name))) from = e.old.same(at(e.temp)) ? e.temp : e.temp + ".old";
    if (!forward && !e.old.exists && e.fresh.same(at(e.name))) ::unlink((dir + e.name).c_str());
    if (!from.empty() && ::rename((dir + from).c_str(), (dir + e.name).c_str()) != 0) {
      throw cannot(std::string(forward ? "finished" : "undone") + ": " + e.name + ": " + std::strerror(errno));
    }
  }
  for (const IntentEntry& e : entries) {
    ::unlink((dir + e.temp).c_str());
    ::unlink((dir + e.temp + ".old").c_str());
  }
  ::unlink(intent.c_str());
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
  std::string dir = directory == "." ? std::string() : directory;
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

WholeFiles::~WholeFiles() {
  for (const Pending& p : pending_) {
    SignalsDeferred deferred;
    ::unlink(p.temp.c_str());
    leave_temporary(p.entry);
  }
}

void WholeFiles::prepare(const std::string& path, const std::string& shown, std::string_view content) {
  Pending p{directory_of(path) + "." + name_of(path) + ".XXXXXX", path, shown, -1, 0, 0};
  if (p.temp.size() + 4 >= max_name) fail(shown, ENAMETOOLONG);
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

  Pending& added = pending_.back();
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
  // The mode of the file it replaces, or the one a new file gets.
  struct stat info {};
  const mode_t mode = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_mode & 07777 : new_file_mode();
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fstat(fd, &info) != 0) error = errno;
  added.device = static_cast<unsigned long long>(info.st_dev);
  added.inode = static_cast<unsigned long long>(info.st_ino);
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

namespace {

// Writes the intent file of a set whose files are all in `dir`. An intent file left by an earlier
// run's set of the same name is recovered first.
void write_intent(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    recover_set(dir, name);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) fail(name, errno);
  int error = 0;
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) error = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    fail(name, error);
  }
}

}  // namespace

void WholeFiles::commit() {
  if (pending_.empty()) return;
  // A target that is a directory cannot be replaced: find it before any file is put in place.
  for (const Pending& p : pending_) {
    struct stat info {};
    if (::stat(p.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fail(p.shown, EISDIR);
  }
  // A signal that ends the program waits until the whole set is in place (or until a rename
  // fails; the files not yet renamed are then removed).
  SignalsDeferred deferred;

  const std::string dir = directory_of(pending_.front().path);
  std::string intent;  // the path of the set's intent file, when it has one
  if (pending_.size() > 1) {
    std::vector<IntentEntry> entries;
    for (const Pending& p : pending_) {
      if (directory_of(p.path) != dir) throw ProgramError("Cannot write file " + p.shown + ": not in the directory of its set");
      entries.push_back({name_of(p.path), name_of(p.temp), {true, p.device, p.inode}, id_of(p.path)});
    }
    const std::string name = intent_file_name(name_of(pending_.front().path));
    write_intent(dir, name, intent_text(entries));
    intent = dir + name;
  }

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
  // Puts the old files back; when all are back, the intent file goes too.
  const auto put_back = [&replaced, &intent] {
    bool all = true;
    for (auto r = replaced.rbegin(); r != replaced.rend(); ++r) {
      if (r->had_old) {
        all = ::rename(r->backup.c_str(), r->path.c_str()) == 0 && all;
      } else {
        all = ::unlink(r->path.c_str()) == 0 && all;
      }
    }
    if (all && !intent.empty()) ::unlink(intent.c_str());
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
  if (!intent.empty()) ::unlink(intent.c_str());
}

void write_whole_file(const std::string& path, const std::string& shown, std::string_view content) {
  WholeFiles files;
  files.prepare(path, shown, content);
  files.commit();
}

}  // namespace riemann
