// The directory tree a tessola run needs: run/ as the working directory, with data1/ and data2/
// beside it (the solver addresses ../data1/ and ../data2/). Header-only, for the tests and the
// benchmarks.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.hpp"

namespace tessola::testing {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_text;

// A fresh tree for one test; the working directory is run/ while it exists.
class RunDirectory {
 public:
  RunDirectory() : root_("tessola-test") {
    std::filesystem::create_directory(root_.file("run"));
    std::filesystem::create_directory(root_.file("data1"));
    std::filesystem::create_directory(root_.file("data2"));
    previous_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(root_.file("run"));
  }
  ~RunDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_cwd_, ignored);
  }
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::string& root() const { return root_.path(); }
  // Path of a file in data1/ or data2/, e.g. data("2", "f_xv.txt").
  std::string data(const std::string& which, const std::string& name) const {
    return root_.file("data" + which + "/" + name);
  }

 private:
  ScratchDir root_;
  std::string previous_cwd_;
};

}  // namespace tessola::testing
