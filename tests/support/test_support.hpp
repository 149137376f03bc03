// Fixtures shared by the solver's tests: the run directory and file helpers (run_directory.hpp),
// the lines of a text, and the message of a stop.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"
#include "tests/support/run_directory.hpp"

namespace tessola::testing {

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The message a statement stopped the program with; none when it returned normally.
template <class F>
std::optional<std::string> stop_message(F&& statement) {
  FatalThrows throws;
  ConsoleCapture quiet;
  try {
    statement();
  } catch (const FatalError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Runs a statement that must stop the program and returns the message it stopped with.
// Fails the test when the statement returns normally.
template <class F>
std::string fatal_message(F&& statement) {
  std::optional<std::string> message = stop_message(statement);
  if (!message) ADD_FAILURE() << "expected the program to stop with an error";
  return message.value_or("");
}

// The message of a statement that may stop the program; empty when it returns normally.
template <class F>
std::string message_if_stopped(F&& statement) {
  return stop_message(statement).value_or("");
}

}  // namespace tessola::testing
