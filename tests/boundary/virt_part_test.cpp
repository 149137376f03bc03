/*
 * Runs virt_part in a scratch run directory, once building the fixed boundary rows and once
 * reading them from their three text files, and checks the slots it fills, the files it leaves and
 * the message it stops with. Boundary particles go into the slots just after the real ones, so the
 * particle count passed in decides every expected slot number. Loading needs the files in place
 * first: one test gets them from a building run in the same directory, the others write them by
 * hand.
 */
#include "solver/boundary/virt_part.hpp"

#include <gtest/gtest.h>

#include <string>

#include "solver/support/number_format.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;
using testing::write_text;

// Config values are template arguments here, so each variant must be a compile-time constant.
constexpr Config built = [] {
  Config c;
  c.virtual_particles = true;
  c.ghost_particles = false;
  return c;
}();
constexpr Config loaded = [] {
  Config c = built;
  c.load_virtual_particles = true;
  return c;
}();

TEST(VirtPart, BuiltRows) {
  RunDirectory dir;
  auto s = make_state<built>();
  // A nonzero start shows that the count is set, not added to: adding would give 1427.
  int nvirt = 99;
  ConsoleCapture quiet;
  virt_part<built>(1, 3200, nvirt, s);
  ASSERT_EQ(nvirt, 1328);
  // Corners of the rows. At a step of 0.00125 the long rows hold 0.8025 / 0.00125 + 1 = 643
  // particles (3201 to 3843, then 3844 to 4486) and the two ends 21 each (4487 to 4528), so 2 *
  // 643 + 2 * 21 = 1328.
  const struct {
    int slot;
    double x, y;
  } places[] = {{3201, -0.40125, 0.01375},  {3843, 0.40125, 0.01375},  {3844, -0.40125, -0.01375},
                {4487, -0.40125, -0.0125}, {4528, 0.40125, 0.0125}};
  for (const auto& p : places) {
    EXPECT_NEAR(s.x(1, p.slot), p.x, 1e-7) << p.slot;
    EXPECT_NEAR(s.x(2, p.slot), p.y, 1e-7) << p.slot;
  }
  // Steps of half the lattice spacing along the rows.
  EXPECT_NEAR(s.x(1, 3202) - s.x(1, 3201), 0.00125, 1e-9);
  for (int k = 3201; k <= 4528; ++k) {
    ASSERT_EQ(s.vx(1, k), 0.0);
    ASSERT_EQ(s.vx(2, k), 0.0);
    // Compared exactly: the expected values are single-precision constants widened to double, as
    // in 0.1795 giving 0.17949999868869781.
    ASSERT_EQ(s.rho(k), 0.25);
    ASSERT_EQ(s.mass(k), 1.5625000465661291e-06);
    ASSERT_EQ(s.p(k), 0.17949999868869781);
    ASSERT_EQ(s.u(k), 1.7949999570846558);
    ASSERT_EQ(s.itype(k), -1);
    ASSERT_EQ(s.hsml(k), 0.0);
  }
  const auto xv = lines_of(read_file(dir.data("2", "xv_vp.txt")));
  EXPECT_EQ(xv[0], " 1328");
  EXPECT_EQ(xv[1].substr(0, 7), "   3201");
}

TEST(VirtPart, LoadingPlacesTheFileRowsAfterTheRealParticles) {
  RunDirectory dir;
  {
    // This run only has to leave its files behind; its state is dropped before loading.
    auto s = make_state<built>();
    int nvirt = 0;
    ConsoleCapture quiet;
    virt_part<built>(1, 3200, nvirt, s);
  }
  auto s = make_state<loaded>();
  int nvirt = 0;
  ConsoleCapture quiet;
  // With 10 real particles the rows land in slots 11 to 1338, although the files were written with
  // numbers from 3201.
  virt_part<loaded>(1, 10, nvirt, s);
  ASSERT_EQ(nvirt, 1328);
  // The position has passed through text, so it is compared as real14 formats it.
  EXPECT_EQ(real14(s.x(1, 11)), real14(-0.40125001));
  EXPECT_EQ(s.itype(11), -1);
  EXPECT_EQ(s.rho(1338), 0.25);
  // The files are written again, now with this run's slot numbers.
  EXPECT_EQ(lines_of(read_file(dir.data("2", "other_vp.txt")))[0], "     11    -1  0.00000000E+00");
}

TEST(VirtPart, LoadingAZeroCountLeavesTheOtherFilesUnread) {
  RunDirectory dir;
  write_text("../data2/xv_vp.txt", "0\n");
  // Reading this text would stop the run, so finishing shows the file was skipped.
  write_text("../data2/state_vp.txt", "garbage\n");
  write_text("../data2/other_vp.txt", "garbage\n");
  auto s = make_state<loaded>();
  int nvirt = 5;
  ConsoleCapture quiet;
  virt_part<loaded>(1, 3200, nvirt, s);
  EXPECT_EQ(nvirt, 0);
  // Empty because the file is written again with no rows, replacing the garbage.
  EXPECT_EQ(read_file(dir.data("2", "state_vp.txt")), "");
}

TEST(VirtPart, BadBoundaryFilesStop) {
  // The last two counts have no rows after them, so the capacity error must come before any row is
  // read. The suggested maxn is twice the need: 3200 + 11990 = 15190 gives 30380. The largest int
  // checks that this sum does not wrap in 32 bits.
  const struct {
    std::string xv, state, other, message;
  } cases[] = {
      {"2\n1 0 0 0 0\n", "1 1 1 1 1\n2 1 1 1 1\n", "1 -1 0\n2 -1 0\n",
       " >>> ERROR <<< : file ../data2/xv_vp.txt after line 2: end of input while reading a slot number"},
      {"1\n1 0 0 0\n0\n", "1 1 1 1 1\n", "1 -1 0\n",
       " >>> ERROR <<< : file ../data2/xv_vp.txt, line 2: expected a velocity, found the end of the line"},
      {"1\n1 0 0 0 0\n", "1 1 1 one 1\n", "1 -1 0\n",
       " >>> ERROR <<< : file ../data2/state_vp.txt, line 1, column 7: expected a pressure (a number), found \"one\""},
      {"1\n1 0 0 0 0\n", "1 1 1 1 1\n", "1 -1 0.25",
       " >>> ERROR <<< : file ../data2/other_vp.txt, line 1: the line has no line end (the file is cut short)"},
      {"1\n1 0 NaN 0 0\n", "1 1 1 1 1\n", "1 -1 0\n",
       " >>> ERROR <<< : file ../data2/xv_vp.txt, line 2, column 5: expected a position (a finite number), found "
       "\"NaN\""},
      {"-4\n", "", "", " >>> ERROR <<< : file ../data2/xv_vp.txt, line 1: the number of virtual particles -4 is negative"},
      {"11990\n", "", "",
       " >>> ERROR <<< : too many boundary particles: slot 15190 lies outside array x (capacity maxn = 12000)\n"
       "    too many particles for the arrays: 15,190 particles (3,200 real, 11,990 boundary), capacity maxn = 12,000\n"
       "    raise it with the build item maxn=30380 (make PARAM=\"maxn=30380\")"},
      {"2147483647\n", "", "",
       " >>> ERROR <<< : too many boundary particles: slot 2147486847 lies outside array x (capacity maxn = 12000)\n"
       "    too many particles for the arrays: 2,147,486,847 particles (3,200 real, 2,147,483,647 boundary), capacity "
       "maxn = 12,000\n"
       "    raise it with the build item maxn=4294973694 (make PARAM=\"maxn=4294973694\")"},
  };
  for (const auto& c : cases) {
    RunDirectory dir;
    write_text("../data2/xv_vp.txt", c.xv);
    write_text("../data2/state_vp.txt", c.state);
    write_text("../data2/other_vp.txt", c.other);
    auto s = make_state<loaded>();
    int nvirt = 0;
    EXPECT_EQ(fatal_message([&] { virt_part<loaded>(1, 3200, nvirt, s); }), c.message);
  }
  // A new directory without boundary files, so opening the first one fails.
  RunDirectory dir;
  auto s = make_state<loaded>();
  int nvirt = 0;
  EXPECT_EQ(fatal_message([&] { virt_part<loaded>(1, 3200, nvirt, s); }),
            " >>> ERROR <<< : cannot open file ../data2/xv_vp.txt: No such file or directory");
}

}  // namespace
}  // namespace tessola
