// The console dialogue of the program, the batches of time steps, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "solver/driver/sph.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;

// Runs the program with the given console input; returns its console output.
template <Config C = delivered>
std::string run(const std::string& typed) {
  std::string storage = typed;
  std::FILE* in = fmemopen(storage.data(), storage.size(), "r");
  ConsoleCapture console;
  sph<C>(in);
  std::fclose(in);
  return console.text();
}

// Runs the program with its console input read from a file (a device, a directory).
void run_reading(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  ASSERT_NE(in, nullptr) << path;
  ConsoleCapture console;
  sph<delivered>(in);
  std::fclose(in);
}

// A line of the given form, where each # stands for a digit.
bool matches(const std::string& line, const std::string& form) {
  if (line.size() != form.size()) return false;
  for (std::size_t k = 0; k < form.size(); ++k) {
    if (form[k] == '#' ? !std::isdigit(static_cast<unsigned char>(line[k])) : line[k] != form[k]) return false;
  }
  return true;
}

// "        Elapsed CPU time = " and a non-negative number of seconds.
bool is_elapsed_line(const std::string& line) {
  const std::string text = "        Elapsed CPU time = ";
  if (line.rfind(text, 0) != 0) return false;
  double seconds = -1;
  bool out_of_range = false;
  return parse_real_token(line.substr(text.size()), seconds, out_of_range) && seconds >= 0;
}

const std::string prompt_rule = "  " + std::string(51, '*');
const std::string setup_rule = "  " + std::string(50, '*');

TEST(RunLoop, TranscriptOfABatchOfNoSteps) {
  RunDirectory dir;
  const auto lines = lines_of(run("0\n0\n"));
  const std::string date = "                  Date = ##/##/####";
  const std::string time = "                  Time = ##:##:##.###";
  ASSERT_EQ(lines.size(), 24u);
  auto banner_at = [&](std::size_t k) {
    EXPECT_EQ(lines[k], "");
    EXPECT_TRUE(matches(lines[k + 1], date)) << lines[k + 1];
    EXPECT_TRUE(matches(lines[k + 2], time)) << lines[k + 2];
    EXPECT_EQ(lines[k + 3], "");
  };
  banner_at(0);
  EXPECT_EQ(lines[4], setup_rule);
  EXPECT_EQ(lines[5], "      Initial particle configuration generated   ");
  EXPECT_EQ(lines[6], "      Total number of particles   3200");
  EXPECT_EQ(lines[7], setup_rule);
  EXPECT_EQ(lines[8], prompt_rule);
  EXPECT_EQ(lines[9], "          Please input the maximal time steps ");
  EXPECT_EQ(lines[10], prompt_rule);
  banner_at(11);
  EXPECT_TRUE(is_elapsed_line(lines[15])) << lines[15];
  EXPECT_EQ(lines[16], prompt_rule);
  EXPECT_EQ(lines[17], "Are you going to run more time steps ? (0=No, 1=yes)");
  EXPECT_EQ(lines[18], prompt_rule);
  banner_at(19);
  EXPECT_TRUE(is_elapsed_line(lines[23])) << lines[23];
  // The result files hold the initial state at time 0.
  const auto xv = lines_of(read_file(dir.data("2", "f_xv.txt")));
  ASSERT_EQ(xv.size(), 3201u);
  EXPECT_EQ(xv[0], " 3200 2 0.0");
  EXPECT_EQ(xv[1], " " + lines_of(read_file(dir.data("2", "ini_xv.txt")))[1]);
}

TEST(RunLoop, OnlyTheAnswerZeroEndsTheRun) {
  RunDirectory dir;
  const std::string out = run("0\n1\n0\n2\n-5\n-1\n0\n0\n");
  std::size_t questions = 0;
  for (const auto& line : lines_of(out)) questions += line == "Are you going to run more time steps ? (0=No, 1=yes)";
  EXPECT_EQ(questions, 4u);  // answers 1, 2 and -1 went on; a negative step count runs no step
}

TEST(RunLoop, BadConsoleInputStops) {
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"abc\n",
       " >>> ERROR <<< : console, line 1, column 1: expected the number of time steps (an integer), found \"abc\""},
      {"", " >>> ERROR <<< : console: end of input while reading the number of time steps"},
      {"0\n  yes\n",
       " >>> ERROR <<< : console, line 2, column 3: expected the answer to the question (0 = no, 1 = yes) (an "
       "integer), found \"yes\""},
      {"0\n", " >>> ERROR <<< : console: end of input while reading the answer to the question (0 = no, 1 = yes)"},
  };
  for (const auto& c : cases) {
    RunDirectory dir;
    EXPECT_EQ(fatal_message([&] { run(c.typed); }), c.message);
  }
  // A console without line ends (tessola < /dev/zero) cannot fill the memory; one that cannot be
  // read (tessola < /) says why.
  const struct {
    const char* path;
    const char* message;
  } inputs[] = {
      {"/dev/zero", " >>> ERROR <<< : console, line 1: the line is longer than 65536 characters"},
      {"/", " >>> ERROR <<< : cannot read the console: Is a directory"},
  };
  for (const auto& c : inputs) {
    RunDirectory dir;
    EXPECT_EQ(fatal_message([&] { run_reading(c.path); }), c.message);
  }
}

// The last typed line may lack its line end (printf '400\n0' | tessola).
TEST(RunLoop, TheLastLineMayLackItsLineEnd) {
  RunDirectory dir;
  const auto lines = lines_of(run("0\n0"));
  EXPECT_EQ(lines.size(), 24u);
}

// The whole program in a child process, with its console input `typed` and its standard output
// going to `output`; ends with the program's exit status.
template <Config C = delivered>
[[noreturn]] void program_with_output_on(const char* output, const std::string& typed) {
  const int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(100);
  ::close(fd);
  std::string storage = typed;
  std::FILE* in = fmemopen(storage.data(), storage.size(), "r");
  std::_Exit(program<C>(in));
}

// Console output that cannot be written is a failure of the run (exit 1, a message on standard
// error); the files are written all the same. Written console output gives exit 0.
TEST(ProgramDeathTest, LostConsoleOutputIsAFailure) {
  {
    RunDirectory dir;
    std::fflush(stdout);
    EXPECT_EXIT(program_with_output_on("/dev/full", "0\n0\n"), ::testing::ExitedWithCode(1),
                "^tessola: cannot write standard output: No space left on device\n$");
    EXPECT_EQ(lines_of(read_file(dir.data("2", "f_xv.txt"))).size(), 3201u);
  }
  RunDirectory dir;
  std::fflush(stdout);
  EXPECT_EXIT(program_with_output_on("console.txt", "0\n0\n"), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(lines_of(read_file("console.txt")).size(), 24u);
}

#if !defined(__SANITIZE_ADDRESS__)
// The whole program in a child process whose address space has room for the particle state
// (about 1 MB) but not for the pair list (about 60 MB).
[[noreturn]] void program_with_little_memory() {
  long size_kb = 0;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmSize: %ld kB", &size_kb) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  if (size_kb == 0) std::_Exit(100);
  const rlimit limit{static_cast<rlim_t>(size_kb + 16 * 1024) * 1024, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(101);
  program_with_output_on("console.txt", "0\n0\n");
}
#endif

// Memory that runs out stops the program with a message and exit 1, not an abort. The address
// space is limited to a little more than the program has before it allocates its arrays.
TEST(ProgramDeathTest, MemoryThatRunsOutStopsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  RunDirectory dir;
  std::fflush(stdout);
  EXPECT_EXIT(program_with_little_memory(), ::testing::ExitedWithCode(1), "");
  const auto lines = lines_of(read_file("console.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " >>> ERROR <<< : not enough memory");
#endif
}

// The state, the step counter and the time carry on from batch to batch: two batches of 50
// steps write exactly the files of one batch of 100.
TEST(RunLoop, TwoBatchesEqualOne) {
  std::string one[4], two[4];
  const char* names[4] = {"f_xv.txt", "f_state.txt", "f_other.txt", "xv_vp.txt"};
  {
    RunDirectory dir;
    run("100\n0\n");
    for (int k = 0; k < 4; ++k) one[k] = read_file(dir.data("2", names[k]));
  }
  {
    RunDirectory dir;
    run("50\n1\n50\n0\n");
    for (int k = 0; k < 4; ++k) two[k] = read_file(dir.data("2", names[k]));
  }
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(one[k] == two[k]) << names[k];
  EXPECT_EQ(lines_of(one[0])[0].substr(0, 8), " 3200 2 ");
}

}  // namespace
}  // namespace tessola
