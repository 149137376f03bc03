// A set of result files and the signals that end the program: the temporary files never
// outlive the program, and a signal that arrives during the renames waits until the whole set
// is in place. Each signal is raised in a child process (a death test).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "bralin_fixture.hpp"
#include "riemann/program_error.hpp"
#include "riemann/whole_file.hpp"

namespace {

// What the stand-in for rename below does after the next renames: raise a signal after the
// n-th, or fail the n-th with an error (0: never).
int raise_after_rename = 0;
int signal_after_rename = 0;
int fail_rename = 0;
int rename_error = 0;

}  // namespace

// The library's renames come here (the program's own definition takes the place of the C
// library's), so that a test can act between the renames of a set.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (fail_rename > 0 && --fail_rename == 0) {
    errno = rename_error;
    return -1;
  }
  const int result = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (raise_after_rename > 0 && --raise_after_rename == 0) std::raise(signal_after_rename);
  return result;
}

namespace riemann {
namespace {

using testing::ScratchDir;

const std::set<std::string> old_set = {"a.out", "a.res"};

// Old results a.out and a.res, and the new set prepared (not committed) over them.
void prepare_new_set(const ScratchDir& dir, WholeFiles& files) {
  files.prepare(dir.file("a.out"), "a.out", "new profile\n");
  files.prepare(dir.file("a.res"), "a.res", "new summary\n");
}

ScratchDir& with_old_set(ScratchDir& dir) {
  dir.write("a.out", "old profile\n");
  dir.write("a.res", "old summary\n");
  return dir;
}

class SignalWhilePreparedDeathTest : public ::testing::TestWithParam<int> {};

// The signal ends the program as it would without the files, and takes the temporary files
// with it; the old set stays as it was.
TEST_P(SignalWhilePreparedDeathTest, RemovesTheTemporaryFilesAndEndsTheProgram) {
  const int signal_number = GetParam();
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        WholeFiles files;
        prepare_new_set(dir, files);
        std::raise(signal_number);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(signal_number), "");
  EXPECT_EQ(dir.listing(), old_set);
  EXPECT_EQ(dir.read("a.out"), "old profile\n");
  EXPECT_EQ(dir.read("a.res"), "old summary\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhilePreparedDeathTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// A signal that arrives between the two renames is delivered once both files are in place.
TEST(WholeFilesDeathTest, SignalDuringTheRenamesWaitsForTheWholeSet) {
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        WholeFiles files;
        prepare_new_set(dir, files);
        raise_after_rename = 1;
        signal_after_rename = SIGTERM;
        files.commit();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(dir.listing(), old_set);
  EXPECT_EQ(dir.read("a.out"), "new profile\n");
  EXPECT_EQ(dir.read("a.res"), "new summary\n");
}

// A signal the program ignores (SIGHUP under nohup) stays ignored.
TEST(WholeFilesDeathTest, IgnoredSignalStaysIgnored) {
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        WholeFiles files;
        prepare_new_set(dir, files);
        std::raise(SIGHUP);
        files.commit();
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(dir.listing(), old_set);
  EXPECT_EQ(dir.read("a.res"), "new summary\n");
}

// A rename that fails reports the file; the files already renamed get their old contents back
// and the files not yet renamed are removed, so the old set stays whole. The signal handler does
// not outlive the temporary files.
TEST(WholeFiles, FailedRenameRemovesTheRemainingTemporaryFiles) {
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  {
    WholeFiles files;
    prepare_new_set(dir, files);
    fail_rename = 2;
    rename_error = EXDEV;
    try {
      files.commit();
      ADD_FAILURE() << "commit did not fail";
    } catch (const ProgramError& e) {
      EXPECT_STREQ(e.what(), "Cannot write file a.res: Invalid cross-device link");
    }
    fail_rename = 0;
  }
  EXPECT_EQ(dir.listing(), old_set);
  EXPECT_EQ(dir.read("a.out"), "old profile\n");
  EXPECT_EQ(dir.read("a.res"), "old summary\n");
  struct sigaction action {};
  ::sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// A first set (no old files) whose second rename fails leaves no result file at all.
TEST(WholeFiles, FailedRenameOfAFirstSetLeavesNoFile) {
  ScratchDir dir;
  {
    WholeFiles files;
    prepare_new_set(dir, files);
    fail_rename = 2;
    rename_error = EIO;
    EXPECT_THROW(files.commit(), ProgramError);
    fail_rename = 0;
  }
  EXPECT_EQ(dir.listing(), std::set<std::string>{});
}

}  // namespace
}  // namespace riemann
