// The command line of bralin: --help and --version print their text and exit 0 without reading
// or writing a file; any other argument is refused with exit status 2; without arguments the
// program runs as always. Each run of the whole program is a child process (a death test), since
// the program closes its standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bralin_fixture.hpp"
#include "riemann/command_line.hpp"

namespace riemann {
namespace {

using testing::classic_ini;
using testing::ScratchDir;

// bralin_main with the arguments in the directory, its standard output in `out` (a file outside
// it); in a child process that ends with the program's exit status.
[[noreturn]] void main_in(const ScratchDir& dir, std::vector<const char*> args, const std::string& out) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::chdir(dir.path().c_str()) != 0 || fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(100);
  ::close(fd);
  args.insert(args.begin(), "bralin");
  args.push_back(nullptr);
  std::exit(bralin_main(static_cast<int>(args.size()) - 1, args.data()));
}

TEST(CommandLineDeathTest, HelpAndVersionPrintTheirTextAndTouchNoFile) {
  ScratchDir output;
  const struct {
    std::vector<const char*> args;
    std::string text;
  } cases[] = {
      {{"--help"}, help_text()},
      {{"-h"}, help_text()},
      {{"--version"}, version_text()},  // the toolkit's name and version, as the other programs say it
      // The first argument decides.
      {{"--help", "--bogus"}, help_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", classic_ini());
    const auto before = dir.listing();
    std::fflush(stdout);
    EXPECT_EXIT(main_in(dir, c.args, output.file("out.txt")), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(output.read("out.txt"), c.text);
    EXPECT_EQ(dir.listing(), before);
  }
  EXPECT_EQ(version_text().rfind("bralin (shock-tube toolkit) ", 0), 0u) << version_text();
  // What the help says.
  const std::string help = help_text();
  for (const char* part : {"Usage: bralin [--help | --version]", "pr.txt", "bralin<code>.ini", "bralin<code>.out",
                           "bralin<code>.res", "Exit status:", "at\n                    most 1000000"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(CommandLineDeathTest, AnyOtherArgumentIsRefusedWithStatus2) {
  ScratchDir output;
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "^bralin: unknown option '--bogus': bralin takes no arguments\nTry 'bralin --help' for more information.\n$"},
      {{"-v"}, "^bralin: unknown option '-v'"},
      {{"01"}, "^bralin: unexpected argument '01': bralin takes no arguments\n"},
      {{"--", "--help"}, "^bralin: unknown option '--'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    dir.write("pr.txt", "01\n");
    dir.write("bralin01.ini", classic_ini());
    const auto before = dir.listing();
    std::fflush(stdout);
    EXPECT_EXIT(main_in(dir, c.args, output.file("out.txt")), ::testing::ExitedWithCode(2), c.error);
    EXPECT_EQ(output.read("out.txt"), "");
    EXPECT_EQ(dir.listing(), before);
  }
}

TEST(CommandLineDeathTest, WithoutArgumentsTheCaseIsSolved) {
  ScratchDir output;
  ScratchDir dir;
  dir.write("pr.txt", "01\n");
  dir.write("bralin01.ini", classic_ini());
  std::fflush(stdout);
  EXPECT_EXIT(main_in(dir, {}, output.file("out.txt")), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(output.read("out.txt"), testing::run_in(dir).console);
  EXPECT_TRUE(dir.exists("bralin01.out"));
}

}  // namespace
}  // namespace riemann
