// Fixtures shared by the solver's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola::testing {

// A fresh directory tree for one test, run/ with data1/ and data2/ beside it; the working
// directory is run/ while the test runs (the solver addresses ../data1/ and ../data2/).
class RunDirectory {
 public:
  RunDirectory();
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const std::string& root() const { return root_; }
  // Path of a file in data1/ or data2/, e.g. data("2", "f_xv.txt").
  std::string data(const std::string& which, const std::string& name) const;

 private:
  std::string root_;
  std::string previous_cwd_;
};

std::string read_file(const std::string& path);
void write_text(const std::string& path, const std::string& text);
std::vector<std::string> lines_of(const std::string& text);

// Runs a statement that must stop the program and returns the message it stopped with.
// Fails the test when the statement returns normally.
template <class F>
std::string fatal_message(F&& statement) {
  FatalThrows throws;
  ConsoleCapture quiet;
  try {
    statement();
  } catch (const FatalError& e) {
    return e.what();
  }
  ADD_FAILURE() << "expected the program to stop with an error";
  return {};
}

}  // namespace tessola::testing
