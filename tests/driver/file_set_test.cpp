// Sets of files written together: a failure at any point leaves the whole old set, the signals
// that end the program take the temporary files with them and wait during the renames, and a
// stop of the program leaves no temporary file. Signals are raised in child processes (death
// tests).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// A rename or a swap of two names, counted, failed or followed by a signal as asked.
template <class Call>
int counted_rename(Call call) {
  if (fail_rename > 0 && --fail_rename == 0) {
    errno = rename_error;
    return -1;
  }
  const int result = call();
  if (raise_after_rename > 0 && --raise_after_rename == 0) std::raise(signal_to_raise);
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
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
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

}  // namespace
}  // namespace tessola
