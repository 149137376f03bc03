// Writing result files whole. The content of a file goes to a temporary file in the same
// directory (written in one go and checked on close); only then is it renamed over the old
// file, so a reader never sees a half-written file and a failed write leaves the old file as it
// was. Several files can be prepared first and put in place together at the end.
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
  // message "Cannot write file <shown>: <reason>"; nothing is changed then.
  void prepare(const std::string& path, const std::string& shown, std::string_view content);
  // Renames every prepared file over its target, in the order prepared. A target that is a
  // directory is reported before any file is renamed.
  void commit();

 private:
  struct Pending {
    std::string temp;
    std::string path;
    std::string shown;
  };
  std::vector<Pending> pending_;
};

// Writes one file whole (prepare and commit).
void write_whole_file(const std::string& path, const std::string& shown, std::string_view content);

}  // namespace riemann
