// Sets of files written together: a failure at any point leaves the whole old set, the signals
// that end the program take the temporary files with them and wait during the renames, a stop of
// the program leaves no temporary file, and a kill that nothing catches, at any step, leaves what
// the next start puts right. Signals are raised in child processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "solver/driver/sph.hpp"
#include "solver/support/file_write.hpp"
#include "support/test_support.hpp"

namespace {

// What the stand-ins below do (0: nothing): fail the n-th rename (or swap) from now with an
// error, raise a signal after the n-th rename or before the n-th temporary file, refuse swaps
// of names (as a file system without them does) or hard links.
int fail_rename = 0;
int rename_error = 0;
int raise_after_rename = 0;
int raise_before_temporary = 0;
int signal_to_raise = 0;
int exchange_error = 0;
int link_error = 0;
// Kill the process (SIGKILL, which nothing catches) after the n-th call from now that changes a
// name in a directory: a rename or swap, a hard link or a removal (0: never).
int kill_after_step = 0;

void step_done() {
  if (kill_after_step > 0 && --kill_after_step == 0) std::raise(SIGKILL);
}

// A rename or a swap of two names, counted, failed or followed by a signal as asked.
template <class Call>
int counted_rename(Call call) {
  if (fail_rename > 0 && --fail_rename == 0) {
    errno = rename_error;
    return -1;
  }
  const int result = call();
  if (raise_after_rename > 0 && --raise_after_rename == 0) std::raise(signal_to_raise);
  step_done();
  return result;
}

}  // namespace

// The program's renames, swaps, hard links and temporary files come here (a definition in the
// program takes the place of the C library's), so that a test can act between the steps of a
// set.
extern "C" int rename(const char* from, const char* to) noexcept {
  return counted_rename([&] { return ::renameat(AT_FDCWD, from, AT_FDCWD, to); });
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
  if ((flags & RENAME_EXCHANGE) != 0 && exchange_error != 0) {
    errno = exchange_error;
    return -1;
  }
  return counted_rename(
      [&] { return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags)); });
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (link_error != 0) {
    errno = link_error;
    return -1;
  }
  const int result = ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
  step_done();
  return result;
}

extern "C" int unlink(const char* path) noexcept {
  const int result = ::unlinkat(AT_FDCWD, path, 0);
  step_done();
  return result;
}

extern "C" int mkstemp(char* name) {
  if (raise_before_temporary > 0 && --raise_before_temporary == 0) std::raise(signal_to_raise);
  return ::mkostemp(name, 0);
}

namespace tessola {
namespace {

using testing::fatal_message;
using testing::RunDirectory;
using testing::ScratchDir;

const std::set<std::string> set_names = {"a.txt", "b.txt", "c.txt"};

// The old set: a.txt, b.txt and c.txt.
void write_old_set(const ScratchDir& dir) {
  for (const auto& name : set_names) dir.write(name, "old " + name + "\n");
}

// Writes the new set over it.
void write_new_set(const ScratchDir& dir, Sync sync = Sync::none) {
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt"), c = dir.file("c.txt");
  const FileText files[] = {{a, "new a.txt\n"}, {b, "new b.txt\n"}, {c, "new c.txt\n"}};
  write_file_set(files, sync);
}

void expect_set(const ScratchDir& dir, const std::string& which) {
  for (const auto& name : set_names) EXPECT_EQ(dir.read(name), which + " " + name + "\n") << name;
}

// A failure after some files of the set were renamed puts the old ones back; a failure in the
// rename of the first file changes nothing. Nothing but the set stays in the directory.
TEST(FileSet, AFailedRenameLeavesTheWholeOldSet) {
  const struct {
    const char* name;
    int failing_rename;  // 0: b.txt is a directory
    int error;
    int exchange_error;  // swaps refused: the old files get second names instead
    int link_error;      // hard links refused too: the old files are moved aside
    const char* message;
  } cases[] = {
      {"second target a directory", 0, 0, 0, 0, "cannot replace file {dir}/b.txt: Is a directory"},
      {"third swap fails", 3, EXDEV, 0, 0, "cannot replace file {dir}/c.txt: Invalid cross-device link"},
      {"first swap fails", 1, EIO, 0, 0, "cannot replace file {dir}/a.txt: Input/output error"},
      {"third rename fails, no swaps", 3, EXDEV, EINVAL, 0, "cannot replace file {dir}/c.txt: Invalid cross-device link"},
      // Without hard links each file takes two renames: the old file aside, the new one in place.
      {"last rename fails, no swaps nor hard links", 6, ENOSPC, EINVAL, EPERM,
       "cannot replace file {dir}/c.txt: No space left on device"},
      {"moving the last old file aside fails", 5, EACCES, EINVAL, EPERM, "cannot replace file {dir}/c.txt: Permission denied"},
      {"second target a directory, no swaps nor hard links", 0, 0, EINVAL, EPERM,
       "cannot replace file {dir}/b.txt: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_old_set(dir);
    if (c.failing_rename == 0) {
      std::filesystem::remove(dir.file("b.txt"));
      std::filesystem::create_directory(dir.file("b.txt"));
    }
    fail_rename = c.failing_rename;
    rename_error = c.error;
    exchange_error = c.exchange_error;
    link_error = c.link_error;
    const std::string message = fatal_message([&] { write_new_set(dir); });
    fail_rename = 0;
    exchange_error = 0;
    link_error = 0;
    std::string expected = std::string(" >>> ERROR <<< : ") + c.message + "; the old files of its set are kept";
    expected.replace(expected.find("{dir}"), 5, dir.path());
    EXPECT_EQ(message, expected);
    EXPECT_EQ(dir.listing(), set_names);
    EXPECT_EQ(dir.read("a.txt"), "old a.txt\n");
    EXPECT_EQ(dir.read("c.txt"), "old c.txt\n");
    if (c.failing_rename != 0) {
      EXPECT_EQ(dir.read("b.txt"), "old b.txt\n");
    }
  }
}

// Without an old set (the first save), a failed set leaves no file at all rather than part of
// a new one.
TEST(FileSet, AFailedFirstSetLeavesNothing) {
  ScratchDir dir;
  fail_rename = 2;
  rename_error = EIO;
  fatal_message([&] { write_new_set(dir); });
  fail_rename = 0;
  EXPECT_TRUE(dir.listing().empty());
}

// Without swaps of names or hard links (some file systems) the set is written all the same; a
// flushed set reads the same as one that is not. The signal handler does not outlive the
// temporary files.
TEST(FileSet, WrittenWithAndWithoutSwapsHardLinksAndFlushing) {
  const struct {
    int exchange_error, link_error;
  } file_systems[] = {{0, 0}, {EINVAL, 0}, {EOPNOTSUPP, EPERM}};
  for (const auto& fs : file_systems) {
    for (const Sync sync : {Sync::none, Sync::to_disk}) {
      ScratchDir dir;
      write_old_set(dir);
      exchange_error = fs.exchange_error;
      link_error = fs.link_error;
      write_new_set(dir, sync);
      exchange_error = 0;
      link_error = 0;
      EXPECT_EQ(dir.listing(), set_names);
      expect_set(dir, "new");
    }
  }
  struct sigaction action {};
  ::sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// A failed write (a full disk, here a file-size limit) keeps the old set and removes the
// temporary files already written.
TEST(FileSet, AFailedWriteKeepsTheOldSet) {
  ScratchDir dir;
  write_old_set(dir);
  const std::string b = dir.file("b.txt");
  const std::string long_text(4096, 'x');
  const FileText files[] = {{dir.file("a.txt"), "new\n"}, {b, long_text}, {dir.file("c.txt"), "new\n"}};
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string message = fatal_message([&] { write_file_set(files, Sync::none); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(message, " >>> ERROR <<< : cannot write file " + b + ": File too large (is the disk full?)");
  EXPECT_EQ(dir.listing(), set_names);
  expect_set(dir, "old");
}

const char* signal_name(int s) { return s == SIGINT ? "SIGINT" : s == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// SIGINT, SIGTERM or SIGHUP while temporary files exist (here: the first written, before the
// second is created) removes them and ends the program by that signal; the old set stays.
TEST(FileSetDeathTest, ASignalBeforeTheRenamesRemovesTheTemporaryFiles) {
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(s));
    ScratchDir dir;
    write_old_set(dir);
    std::fflush(stdout);
    EXPECT_EXIT(
        {
          raise_before_temporary = 2;
          signal_to_raise = s;
          write_new_set(dir);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(s), "");
    EXPECT_EQ(dir.listing(), set_names);
    expect_set(dir, "old");
  }
}

// A signal that arrives between the renames waits until the whole set is in place.
TEST(FileSetDeathTest, ASignalDuringTheRenamesWaitsForTheWholeSet) {
  ScratchDir dir;
  write_old_set(dir);
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        raise_after_rename = 1;
        signal_to_raise = SIGTERM;
        write_new_set(dir);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(dir.listing(), set_names);
  expect_set(dir, "new");
}

// A signal the program ignores (SIGHUP under nohup) stays ignored.
TEST(FileSetDeathTest, AnIgnoredSignalStaysIgnored) {
  ScratchDir dir;
  write_old_set(dir);
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        raise_before_temporary = 2;
        signal_to_raise = SIGHUP;
        write_new_set(dir);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  expect_set(dir, "new");
}

// A stop of the program while a set is being prepared leaves no temporary file.
TEST(FileSetDeathTest, AStopLeavesNoTemporaryFile) {
  ScratchDir dir;
  std::fflush(stdout);
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(100);
        FileSet set(Sync::none);
        set.add(dir.file("a.txt"), "new a.txt\n");
        fatal(" >>> ERROR <<< : stopped");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(dir.listing().empty());
}

// The whole program, killed while it writes its result files (0 steps, so they follow the
// initial files): before the renames the old result set stays, during them the new one is put
// in place whole. No temporary file remains either way.
TEST(FileSetDeathTest, ARunKilledWhileItSavesKeepsOneWholeResultSet) {
  const char* result_files[] = {"f_xv.txt", "f_state.txt", "f_other.txt"};
  const struct {
    const char* name;
    // mkstemp calls and renames: 3 of the initial files, 1 of the conservation log's first row,
    // then the result files
    int before_temporary;
    int after_rename;
    const char* count_line;
  } cases[] = {
      {"before the renames", 6, 0, " 1 2 0.5"},
      {"between the renames", 0, 5, " 3200 2 0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirectory run;
    for (const char* name : result_files) testing::write_text(run.data("2", name), std::string("old\n"));
    testing::write_text(run.data("2", "f_xv.txt"), " 1 2 0.5\n");
    std::fflush(stdout);
    EXPECT_EXIT(
        {
          if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(100);
          raise_before_temporary = c.before_temporary;
          raise_after_rename = c.after_rename;
          signal_to_raise = SIGTERM;
          std::string typed = "0\n0\n";
          std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
          std::_Exit(sph<delivered>(in));
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const std::string xv = testing::read_file(run.data("2", "f_xv.txt"));
    EXPECT_EQ(xv.substr(0, xv.find('\n')), c.count_line);
    const bool old = c.before_temporary != 0;
    EXPECT_EQ(testing::read_file(run.data("2", "f_state.txt")) == "old\n", old);
    EXPECT_EQ(testing::read_file(run.data("2", "f_other.txt")) == "old\n", old);
    for (const auto& entry : std::filesystem::directory_iterator(run.root() + "/data2")) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

bool own_set_name(std::string_view name) { return set_names.count(std::string(name)) > 0; }

// A kill after any step of a set's commit (each swap or rename, hard link and removal) can leave
// a mix of old and new files beside hidden temporary files and the set's intent file; the next
// start (recover_file_sets) finishes the set or puts the old one back and leaves nothing else,
// on file systems with swaps of names, with hard links only, and with neither.
TEST(FileSetDeathTest, AKillAtAnyStepIsFinishedOrUndoneAtTheNextStart) {
  const struct {
    const char* name;
    int exchange_error, link_error, steps;
  } file_systems[] = {
      // three swaps, the three old files removed, the intent file removed
      {"swaps", 0, 0, 7},
      // a hard link and a rename for each file, the three second names removed, the intent file
      {"hard links", EINVAL, 0, 10},
      // the old file moved aside and the new one renamed for each, and so on
      {"neither", EINVAL, EPERM, 10},
  };
  for (const auto& fs : file_systems) {
    SCOPED_TRACE(fs.name);
    bool mixed = false;
    int steps = 0;
    for (int k = 1; k < 40; ++k) {
      SCOPED_TRACE(::testing::Message() << "killed after step " << k);
      ScratchDir dir;
      write_old_set(dir);
      std::fflush(stdout);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        exchange_error = fs.exchange_error;
        link_error = fs.link_error;
        kill_after_step = k;
        write_new_set(dir, Sync::to_disk);
        std::_Exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status)) {
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(dir.listing(), set_names);
        steps = k - 1;
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      int news = 0;
      for (const auto& name : set_names) news += dir.read(name) == "new " + name + "\n";
      if (news != 0 && news != 3) {
        mixed = true;
        EXPECT_TRUE(dir.exists(intent_file_name("a.txt"))) << "a mixed set without its intent file";
      }
      recover_file_sets(dir.path(), own_set_name);
      EXPECT_EQ(dir.listing(), set_names);
      expect_set(dir, dir.read("a.txt") == "new a.txt\n" ? "new" : "old");
    }
    EXPECT_EQ(steps, fs.steps);
    EXPECT_TRUE(mixed) << "no kill left a mixed set: the test does not reach the window";
  }
}

// The start removes what a kill left of the program's own files: an intent file cut short (no
// rename had begun) and the hidden temporary files of its names; hidden files of other names
// stay.
TEST(FileSet, RecoveryRemovesOnlyTheProgramsOwnLeftovers) {
  ScratchDir dir;
  write_old_set(dir);
  dir.write(".a.txt.Ab12cD", "new a.txt\n");
  dir.write(".c.txt.xYz789.old", "old c.txt\n");
  dir.write(intent_file_name("a.txt"), "file set\n3\na.txt\n.a.txt.Ab12cD\n");
  const std::set<std::string> foreign = {".d.txt.Ab12cD", ".a.txt.Ab12c", ".a.txt.Ab12cD.bak", ".a.txt", "..a.txt.Ab12cD"};
  for (const std::string& name : foreign) dir.write(name, "x\n");
  recover_file_sets(dir.path(), own_set_name);
  std::set<std::string> expected = set_names;
  expected.insert(foreign.begin(), foreign.end());
  EXPECT_EQ(dir.listing(), expected);
  expect_set(dir, "old");
}

// A set whose new and old files are both gone cannot be put right: the start stops with a
// message and keeps the intent file, and the loader refuses such a set.
TEST(FileSet, ASetThatCanBeNeitherFinishedNorUndoneStopsTheStart) {
  ScratchDir dir;
  write_old_set(dir);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("a.txt").c_str(), &info), 0);
  const std::string device = std::to_string(info.st_dev);
  std::string intent = "file set\n3\n";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    intent += std::string(name) + "\n." + name + ".Ab12cD\n" + device + " 1\n" + device + " 2\n";
  }
  dir.write(intent_file_name("a.txt"), intent + "end\n");
  EXPECT_EQ(fatal_message([&] { recover_file_sets(dir.path(), own_set_name); }),
            " >>> ERROR <<< : the save of " + dir.file("a.txt") +
                " and the other files of its set was interrupted and cannot be finished or undone: new and old files "
                "of the set are missing (its intent file " + dir.file(".a.txt.commit") + " is kept)");
  EXPECT_TRUE(dir.exists(intent_file_name("a.txt")));
  EXPECT_TRUE(interrupted_set(dir.file("a.txt")));
}

// New files get the mode that the umask leaves of 0666 (the program forced 0644); a file that is
// replaced keeps its mode, so that a user's chmod holds.
TEST(FileSet, ModesFollowTheUmaskAndAReplacedFileKeepsItsMode) {
  const auto mode_of = [](const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  ScratchDir dir;
  const mode_t saved = ::umask(027);
  write_new_set(dir);
  for (const auto& name : set_names) EXPECT_EQ(mode_of(dir.file(name)), 0640u) << name;
  ::chmod(dir.file("b.txt").c_str(), 0600);
  ::umask(0);
  write_new_set(dir, Sync::to_disk);
  write_file(dir.file("d.txt"), "alone\n", Sync::none);
  ::umask(saved);
  EXPECT_EQ(mode_of(dir.file("a.txt")), 0640u);
  EXPECT_EQ(mode_of(dir.file("b.txt")), 0600u);
  EXPECT_EQ(mode_of(dir.file("d.txt")), 0666u);
}

// The names of tessola's files, whose leftovers a start removes.
TEST(DataDirectory, TheProgramsOwnFileNames) {
  for (const char* name : {"ini_xv.txt", "ini_state.txt", "ini_other.txt", "f_xv.txt", "f_state.txt", "f_other.txt",
                           "xv_vp.txt", "state_vp.txt", "other_vp.txt", "conservation.csv", "snap000000_xv.txt",
                           "snap000100_state.txt", "snap1234567_other.txt"}) {
    EXPECT_TRUE(is_tessola_file(name)) << name;
  }
  for (const char* name : {"f_xv.txt.bak", "xv.txt", "snap00010_xv.txt", "snap00001a_xv.txt", "snap000100_p.txt",
                           "notes.txt", "conservation.csv~", "ini_xv.dat", ""}) {
    EXPECT_FALSE(is_tessola_file(name)) << name;
  }
}

// The program on `typed` console input, with its console captured; a stop of it throws.
template <Config C>
std::string run_program(std::string typed) {
  ConsoleCapture console;
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  sph<C>(in);
  std::fclose(in);
  return console.text();
}

// The files of a directory by name (hidden ones included).
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = testing::read_file(entry.path().string());
  }
  return files;
}

constexpr Config loading = [] {
  Config c;
  c.load_initial_state = true;
  return c;
}();

// The whole program killed at any step of its saves (a batch of 0 steps over the saved state of
// an earlier run: the initial triple, the conservation log's first row and the result triple):
// the next start finds each triple whole, old or new, with no leftover, and loads the result
// triple. Without the intent files the kill left a mixed result triple that loaded silently.
TEST(FileSetDeathTest, ARunKilledAtAnyStepOfItsSavesIsPutRightAtTheNextStart) {
  std::map<std::string, std::string> old_files, new_files;
  {
    RunDirectory run;
    run_program<delivered>("2\n0\n");
    old_files = files_in(run.root() + "/data2");
    run_program<delivered>("0\n0\n");
    new_files = files_in(run.root() + "/data2");
  }
  ASSERT_NE(old_files["f_xv.txt"], new_files["f_xv.txt"]);
  const char* const triple[] = {"f_xv.txt", "f_state.txt", "f_other.txt"};
  bool mixed = false;
  int k = 1;
  for (; k < 60; ++k) {
    SCOPED_TRACE(::testing::Message() << "killed after step " << k);
    RunDirectory run;
    for (const auto& [name, text] : old_files) testing::write_text(run.data("2", name), text);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(100);
      std::string typed = "0\n0\n";
      std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
      kill_after_step = k;
      std::_Exit(sph<delivered>(in));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    int news = 0;
    for (const char* name : triple) news += testing::read_file(run.data("2", name)) == new_files[name];
    mixed = mixed || (news != 0 && news != 3);

    // The next start: the directories put right, then the saved state loaded.
    {
      FatalThrows throws;
      const auto locks = lock_run_directories<loading>();
      recover_run_directories<loading>();
    }
    const auto after = files_in(run.root() + "/data2");
    news = 0;
    for (const char* name : triple) news += after.at(name) == new_files[name];
    EXPECT_TRUE(news == 0 || news == 3) << news << " of the result files are new";
    for (const auto& [name, text] : after) {
      EXPECT_NE(name[0], '.') << name;
      EXPECT_TRUE(text == old_files[name] || text == new_files[name]) << name;
    }
    auto s = make_state<loading>();
    int ntotal = 0;
    ConsoleCapture quiet;
    FatalThrows throws;
    load_particles<loading>(s, ntotal);
    EXPECT_EQ(ntotal, 3200);
  }
  EXPECT_GT(k, 10) << "the run's saves took fewer steps than expected";
  EXPECT_TRUE(mixed) << "no kill left a mixed result triple: the test does not reach the window";
}

// The loader never starts from a set whose save was interrupted and not put right.
TEST(FileSet, TheLoaderRefusesAnInterruptedSet) {
  RunDirectory run;
  run_program<delivered>("0\n0\n");
  testing::write_text(run.data("2", ".f_xv.txt.commit"), "file set\n");
  auto s = make_state<loading>();
  int ntotal = 0;
  EXPECT_EQ(fatal_message([&] { load_particles<loading>(s, ntotal); }),
            " >>> ERROR <<< : file ../data2/f_xv.txt belongs to a set of files whose save was interrupted (its intent "
            "file .f_xv.txt.commit is there): the files may not belong together; the next start of tessola in its "
            "directory finishes the save or puts the old files back");
}

// A second run in a data directory that a run holds stops before it writes anything.
TEST(RunLock, ASecondRunInTheSameDataDirectoryStops) {
  RunDirectory run;
  const int fd = ::open(run.data("2", "").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fatal_message([&] { run_program<delivered>("0\n0\n"); }),
            " >>> ERROR <<< : the data directory ../data2/ is in use by another run of tessola (it holds the "
            "directory's lock): wait until that run ends, or run this one where it has data directories of its own");
  EXPECT_TRUE(files_in(run.root() + "/data2").empty());
  ::close(fd);
  run_program<delivered>("0\n0\n");
  EXPECT_EQ(files_in(run.root() + "/data2").size(), 7u);  // the initial and result triples, the log
}

}  // namespace
}  // namespace tessola
