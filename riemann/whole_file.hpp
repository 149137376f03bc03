// Writing result files whole. The content of a file goes to a temporary file in the same
// directory (written in one go and checked on close); only then is it renamed over the old
// file, so a reader never sees a half-written file and a failed write leaves the old file as it
// was. Several files can be prepared first and put in place together at the end.
//
// A new file takes the mode of the file it replaces; a file that did not exist gets the mode that
// the umask leaves of 0666.
//
// No temporary file outlives the program: a failure removes the temporary files of its set, and
// SIGINT, SIGTERM or SIGHUP arriving while a temporary file exists removes them all before the
// signal ends the program. During the renames of a set these signals wait until the set is in
// place. The files are not flushed to disk: results that the program recomputes from its input
// in a moment are not worth the wait.
//
// Only a kill that cannot be caught (SIGKILL) can stop the renames of a set part-way. So that the
// next run can tell, the set's intent file ".<first file>.commit" is written beside the files
// before the first rename and removed after the last: it names each file, its temporary file and
// the identities (device and inode) of the new file and of the old one. recover_file_sets, at the
// start of the next run, finishes such a set (every new file is still there, under its own name
// or its temporary one) or, when a new file is missing, puts the old set back; then it removes
// the hidden temporary files of the program's files. All files of a set share one directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace riemann {

class WholeFiles {
 public:
  WholeFiles() = default;
  // Removes the temporary files of a set that was not committed.
  ~WholeFiles();
  WholeFiles(const WholeFiles&) = delete;
  WholeFiles& operator=(const WholeFiles&) = delete;

  // Writes `content` to a temporary file beside `path`. On failure throws ProgramError with the
  // message "Cannot write file <shown>: <reason>"; nothing is changed then. At most eight files
  // of all sets are prepared and not yet committed at one time.
  void prepare(const std::string& path, const std::string& shown, std::string_view content);
  // Renames every prepared file over its target, in the order prepared. A target that is a
  // directory is reported before any file is renamed. A set of more than one file is announced by
  // its intent file first.
  void commit();

 private:
  struct Pending {
    std::string temp;
    std::string path;
    std::string shown;
    int entry;  // where the signal handler finds the temporary name
    unsigned long long device, inode;  // of the new file
  };
  std::vector<Pending> pending_;
};

// The name of the intent file of a set whose first file is named `first` (no directory):
// "." + first + ".commit".
std::string intent_file_name(const std::string& first);

// In `directory` (empty for the working directory): finishes or undoes every set whose save was
// interrupted and whose first file `own` accepts, then removes the hidden temporary files
// (".name.XXXXXX" and ".name.XXXXXX.old") of every file name that `own` accepts. A set that can be
// neither finished nor undone throws ProgramError and keeps its intent file.
void recover_file_sets(const std::string& directory, const std::function<bool(std::string_view)>& own);

// Writes one file whole (prepare and commit).
void write_whole_file(const std::string& path, const std::string& shown, std::string_view content);

}  // namespace riemann
