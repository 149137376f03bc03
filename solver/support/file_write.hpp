// Writing files whole, alone or as a set that belongs together (the three files of a particle
// triple).
//
// Each file's text goes to a temporary file beside it (".name.XXXXXX"), written in one go and
// checked on close. Only when every file of the set is written are the temporary files renamed
// over the old files, one after the other, while SIGINT, SIGTERM and SIGHUP wait. Each new file
// swaps names with the old one in one step (renameat2's exchange), so the old file waits under
// the temporary name; where the file system cannot swap names, the old file is kept under a
// second name (a hard link, or moved aside where the file system has no hard links) and the new
// one renamed over it. If a rename fails, every file of the set already replaced gets its old
// file back, so the directory holds either the whole new set or the whole old one. The old
// files are removed once the set is in place.
//
// A new file takes the mode of the file it replaces; a file that did not exist gets the mode that
// the umask leaves of 0666.
//
// A set of more than one file is announced before its first rename by its intent file
// ".<first file>.commit" beside it (flushed to the disk with the set), which names each file, its
// temporary file and the identities (device and inode) of the new file and of the old one; it is
// removed after the last rename. All files of such a set share one directory. A kill that nothing
// catches (SIGKILL) between the renames leaves the intent file: recover_file_sets, at the next
// start, finishes the set (every new file is still there, under its own name or its temporary
// one) or, when a new file is missing, puts the old set back, and removes the hidden temporary
// files of the program's files.
//
// A failure stops the program with a message naming the file, after removing the set's
// temporary files. SIGINT, SIGTERM or SIGHUP arriving while a temporary file exists removes
// every temporary file and then ends the program by that signal as it would have without
// them; a signal the program ignores stays ignored. A temporary file left by a normal exit or
// a stop of the program is removed as it ends. Only a kill that cannot be caught (SIGKILL, a
// power loss) can leave one; the next start removes it (recover_file_sets).
//
// With Sync::to_disk each file is flushed to the disk before its rename and the directory after
// the renames, so that a power loss cannot leave an empty or half-written file. Without it the
// set survives any failure or stop of the program, but a power loss soon after may leave it
// empty: the file system writes it out when it chooses.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessola {

// Whether the files of a set are flushed to the disk before the program goes on.
enum class Sync { none, to_disk };

// One file of a set: where it goes and what it holds.
struct FileText {
  std::string path;
  std::string_view text;
};

// The files of one set, written to temporary files by add() and put in place together by
// commit(). A set that is not committed removes its temporary files when it is destroyed.
class FileSet {
 public:
  explicit FileSet(Sync sync) : sync_(sync) {}
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Writes `text` to a temporary file beside `path`. A failure (a missing directory, a full
  // disk) stops the program; the old file stays as it was.
  void add(const std::string& path, std::string_view text);
  // Renames every temporary file over its target, in the order added. A failure stops the
  // program after the old files of the set are back in place.
  void commit();

 private:
  // What became of the old file at a target while the set is renamed.
  enum class Old { unknown, absent, swapped, linked, moved };
  struct Pending {
    std::string temp;    // the temporary file (once swapped: the old file)
    std::string path;    // its target
    std::string backup;  // the second name of the old target during the renames
    int entry;           // where the signal handler finds the temporary name
    unsigned long long device = 0, inode = 0;  // of the new file
    Old old = Old::unknown;
    bool renamed = false;
  };
  void discard();
  // The steps of commit, while signals wait.
  std::string announce(const std::string& dir, std::string& intent);
  int replace(Pending& p);
  int finish(const std::string& dir, const std::string& intent);
  void drop_temporaries();
  std::string restore(std::size_t failed, int error, const std::string& intent);

  Sync sync_;
  std::vector<Pending> pending_;
};

// Writes the files as one set (FileSet::add for each, then commit).
void write_file_set(std::span<const FileText> files, Sync sync);

// Writes one file whole: a set of one.
void write_file(const std::string& path, std::string_view text, Sync sync);

// The largest number of temporary files that exist at one time (all sets together).
inline constexpr std::size_t max_temporary_files = 16;

// The name of the intent file of a set whose first file is named `first` (no directory):
// "." + first + ".commit".
std::string intent_file_name(const std::string& first);

// In `directory` (with or without its final slash; empty for the working directory): finishes or
// undoes every set whose save was interrupted and whose first file `own` accepts, then removes
// the hidden temporary files (".name.XXXXXX", ".name.XXXXXX.old") of every file name that `own`
// accepts. A set that can be neither finished nor undone stops the program and keeps its intent
// file. No other run may write to the directory meanwhile (its lock, directory_lock.hpp).
void recover_file_sets(const std::string& directory, const std::function<bool(std::string_view)>& own);

// True when the set whose first file is at `first_path` has an intent file: its save was
// interrupted and has not been put right.
bool interrupted_set(const std::string& first_path);

}  // namespace tessola
