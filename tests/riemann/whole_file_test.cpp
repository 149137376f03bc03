// A set of result files and the signals that end the program: the temporary files never
// outlive the program, and a signal that arrives during the renames waits until the whole set
// is in place. A kill that nothing catches, at any step of the renames, leaves a set that the
// next start finishes or undoes. Each signal is raised in a child process.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
// Kill the process (SIGKILL, which nothing catches) after the n-th call from now that changes a
// name in a directory: a rename, a hard link or a removal (0: never).
int kill_after_step = 0;

void step_done() {
  if (kill_after_step > 0 && --kill_after_step == 0) std::raise(SIGKILL);
}

}  // namespace

// The library's renames, hard links and removals come here (the program's own definition takes
// the place of the C library's), so that a test can act between the steps of a set.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (fail_rename > 0 && --fail_rename == 0) {
    errno = rename_error;
    return -1;
  }
  const int result = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (raise_after_rename > 0 && --raise_after_rename == 0) std::raise(signal_after_rename);
  step_done();
  return result;
}

extern "C" int link(const char* from, const char* to) noexcept {
  const int result = ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
  step_done();
  return result;
}

extern "C" int unlink(const char* path) noexcept {
  const int result = ::unlinkat(AT_FDCWD, path, 0);
  step_done();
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

// The result files' own names, for the recovery at the next start.
bool own_name(std::string_view name) { return name == "a.out" || name == "a.res"; }

// Both files of the set are old, or both are new.
void expect_whole_set(const ScratchDir& dir) {
  const std::string out = dir.read("a.out"), res = dir.read("a.res");
  const bool old = out == "old profile\n";
  EXPECT_EQ(out, old ? "old profile\n" : "new profile\n");
  EXPECT_EQ(res, old ? "old summary\n" : "new summary\n");
}

// A kill after any step of the renames (each hard link, rename and removal of the commit) can
// leave a mix of old and new files beside the hidden temporary files and the set's intent file;
// the next start finishes the set or puts the old one back and removes the rest.
TEST(WholeFilesDeathTest, AKillAtAnyStepIsFinishedOrUndoneAtTheNextStart) {
  bool mixed = false;
  int steps = 0;
  for (int k = 1; k < 40; ++k) {
    SCOPED_TRACE(::testing::Message() << "killed after step " << k);
    ScratchDir scratch;
    const ScratchDir& dir = with_old_set(scratch);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WholeFiles files;
      prepare_new_set(dir, files);
      kill_after_step = k;
      files.commit();
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      // The commit took fewer steps: every step has been tried.
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(dir.listing(), old_set);
      steps = k - 1;
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if ((dir.read("a.out") == "new profile\n") != (dir.read("a.res") == "new summary\n")) {
      mixed = true;
      EXPECT_TRUE(dir.exists(intent_file_name("a.out"))) << "a mixed set without its intent file";
    }
    recover_file_sets(dir.path(), own_name);
    EXPECT_EQ(dir.listing(), old_set);
    expect_whole_set(dir);
  }
  // Two files: a hard link and a rename each, two removals of the old files, the intent file's.
  EXPECT_EQ(steps, 7);
  EXPECT_TRUE(mixed) << "no kill left a mixed set: the test does not reach the window";
}

// What the start removes and keeps: an intent file cut short (no rename had begun) goes with
// the temporary files of the set's names; hidden files of other names stay.
TEST(WholeFiles, RecoveryRemovesOnlyTheProgramsOwnLeftovers) {
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  dir.write(".a.out.Ab12cD", "new profile\n");
  dir.write(".a.res.xYz789.old", "old summary\n");
  dir.write(intent_file_name("a.out"), "file set\n2\na.out\n.a.out.Ab12cD\n");
  const std::set<std::string> foreign = {".b.out.Ab12cD", ".a.out.Ab12c", ".a.out.Ab12cD.bak", ".a.out", "..a.out.Ab12cD"};
  for (const std::string& name : foreign) dir.write(name, "x\n");
  recover_file_sets(dir.path(), own_name);
  std::set<std::string> expected = old_set;
  expected.insert(foreign.begin(), foreign.end());
  EXPECT_EQ(dir.listing(), expected);
  expect_whole_set(dir);
}

// A set whose new and old files are both gone cannot be put right: the start says so and keeps
// the intent file, so that no later run takes the mix for a set.
TEST(WholeFiles, ASetThatCanBeNeitherFinishedNorUndoneIsReported) {
  ScratchDir scratch;
  const ScratchDir& dir = with_old_set(scratch);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("a.out").c_str(), &info), 0);
  const std::string device = std::to_string(info.st_dev);
  // Identities that no file in the directory has.
  dir.write(intent_file_name("a.out"), "file set\n2\na.out\n.a.out.Ab12cD\n" + device + " 1\n" + device +
                                           " 2\na.res\n.a.res.Ab12cD\n" + device + " 3\nnone\nend\n");
  try {
    recover_file_sets(dir.path(), own_name);
    ADD_FAILURE() << "the recovery did not fail";
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(),
                 "The save of a.out and the other files of its set was interrupted and cannot be finished or undone: "
                 "new and old files of the set are missing (its intent file .a.out.commit is kept)");
  }
  EXPECT_TRUE(dir.exists(intent_file_name("a.out")));
}

// The whole program killed at each step of saving its two result files: its next start puts a
// whole pair in place before it reads its input (here an input it then refuses), and leaves no
// hidden file.
TEST(WholeFilesDeathTest, BralinKilledWhileSavingFindsAWholePairAtItsNextStart) {
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(::testing::Message() << "killed after step " << k);
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", testing::classic_ini());
    dir.write("bralin01.out", "old profile\n");
    dir.write("bralin01.res", "old summary\n");
    const auto before = dir.listing();
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::ostringstream console;
      kill_after_step = k;
      std::_Exit(run_bralin(dir.path(), console));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    dir.write("bralin01.ini", testing::classic_ini("100", "0"));
    EXPECT_EQ(testing::run_in(dir).status, exit_failed);
    EXPECT_EQ(dir.listing(), before);
    const bool old = dir.read("bralin01.out") == "old profile\n";
    EXPECT_EQ(dir.read("bralin01.res") == "old summary\n", old);
    EXPECT_EQ(testing::split_lines(dir.read("bralin01.out")).size(), old ? 1u : 100u);
  }
}

}  // namespace
}  // namespace riemann
