// The solver on several threads writes the same bytes as on one: every particle file, every
// boundary-particle file and every console line, for the delivered run and for a tube at twice its
// resolution in each direction. Three threads on a machine of fewer cores still split the work in
// three, so a chunk that receives pairs from two earlier chunks is covered too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "solver/driver/conservation.hpp"
#include "solver/driver/output.hpp"
#include "solver/driver/sph.hpp"
#include "solver/driver/time_integration.hpp"
#include "support/scaled_tube.hpp"
#include "support/simulation.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::read_file;
using testing::RunDirectory;

template <int Threads>
constexpr Config delivered_on = testing::variant([](Config& c) { c.threads = Threads; });
template <int Threads>
constexpr Config adaptive_on = scheme_preset(testing::variant([](Config& c) {
  c.scheme = Scheme::adaptive;
  c.threads = Threads;
}));

// Every file of the data directory, by name. The conservation log without its last column, the
// wall-clock time per step.
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path().string());
    if (name == "conservation.csv") {
      std::string kept;
      for (const std::string& line : testing::lines_of(text)) kept += line.substr(0, line.rfind(',')) + '\n';
      text = kept;
    }
    files[name] = text;
  }
  return files;
}

// The console without the lines that hold the date, the time of day or an elapsed time.
std::string without_clock(const std::string& console) {
  std::string kept;
  for (const std::string& line : testing::lines_of(console)) {
    if (line.find("Date =") != std::string::npos || line.find("Time =") != std::string::npos ||
        line.find("Elapsed CPU time") != std::string::npos)
      continue;
    kept += line + '\n';
  }
  return kept;
}

struct Output {
  std::map<std::string, std::string> files;
  std::string console;
};

// The program of configuration C run for 40 steps: its files (the initial, result and boundary
// files) and its console.
template <Config C>
Output delivered_run() {
  RunDirectory dir;
  std::string typed = "40\n0\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  ConsoleCapture console;
  EXPECT_EQ(sph<C>(in), 0);
  std::fclose(in);
  return {files_in(dir.root() + "/data2"), without_clock(console.text())};
}

TEST(Threads, DeliveredRunIsTheSameOnEveryThreadCount) {
  const Output one = delivered_run<delivered_on<1>>();
  ASSERT_EQ(one.files.size(), 10u);
  ASSERT_NE(one.console.find("current number of time step = 40 "), std::string::npos);
  for (const Output& other : {delivered_run<delivered_on<2>>(), delivered_run<delivered_on<3>>()}) {
    EXPECT_EQ(other.console, one.console);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, text] : one.files) EXPECT_TRUE(other.files.at(name) == text) << name;
  }
}

// The adaptive scheme: its Courant steps, the viscosity coefficients and the mirrored densities
// of the ghosts, on every thread count.
TEST(Threads, AdaptiveRunIsTheSameOnEveryThreadCount) {
  const Output one = delivered_run<adaptive_on<1>>();
  ASSERT_EQ(one.files.size(), 10u);
  ASSERT_NE(one.console.find("current number of time step = 40 "), std::string::npos);
  for (const Output& other : {delivered_run<adaptive_on<2>>(), delivered_run<adaptive_on<3>>()}) {
    EXPECT_EQ(other.console, one.console);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, text] : one.files) EXPECT_TRUE(other.files.at(name) == text) << name;
  }
}

// The tube at resolution k = 4 (12,800 real particles) run for 20 steps with C, then its result
// files written: the initial files, the boundary files of the last step, the result files and the
// console of the steps.
template <Config C>
Output scaled_run() {
  RunDirectory dir;
  testing::Simulation<C> sim;
  sim.run(20);
  ConsoleCapture console;
  output<C>(*sim.s, sim.ntotal, sim.time);
  return {files_in(dir.root() + "/data2"), sim.console + console.text()};
}

TEST(Threads, TubeAtTwiceTheResolutionIsTheSameOnEveryThreadCount) {
  const Output one = scaled_run<testing::scaled_tube_config(4, 1)>();
  ASSERT_EQ(one.files.size(), 10u);
  ASSERT_EQ(one.files.at("f_xv.txt").substr(0, 11), " 12800 2 0.");
  for (const Output& other : {scaled_run<testing::scaled_tube_config(4, 2)>(),
                              scaled_run<testing::scaled_tube_config(4, 3)>()}) {
    EXPECT_EQ(other.console, one.console);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, text] : one.files) EXPECT_TRUE(other.files.at(name) == text) << name;
  }
}

}  // namespace
}  // namespace tessola
