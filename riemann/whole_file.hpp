// Writing result files whole. The content of a file goes to a temporary file in the same
// directory (written in one go and checked on close); only then is it renamed over the old
// file, so a reader never sees a half-written file and a failed write leaves the old file as it
// was. Several files can be prepared first and put in place together at the end.
//
// No temporary file outlives the program: a failure removes the temporary files of its set, and
// SIGINT, SIGTERM or SIGHUP arriving while a temporary file exists removes them all before the
// signal ends the program. During the renames of a set these signals wait until the set is in
// place. The files are not flushed to disk: results that the program recomputes from its input
// in a moment are not worth the wait.
#pragma once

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
  // directory is reported before any file is renamed.
  void commit();

 private:
  struct Pending {
    std::string temp;
    std::string path;
    std::string shown;
    int entry;  // where the signal handler finds the temporary name
  };
  std::vector<Pending> pending_;
};

// Writes one file whole (prepare and commit).
void write_whole_file(const std::string& path, const std::string& shown, std::string_view content);

}  // namespace riemann
