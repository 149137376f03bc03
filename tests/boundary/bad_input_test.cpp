// Boundary-particle files on which the loader once went wrong (found by the fuzz harnesses in
// fuzz/).
#include <gtest/gtest.h>

#include "solver/boundary/virt_part.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

constexpr Config loaded = [] {
  Config c;
  c.maxn = 64;
  c.monitored_particle = 1;
  c.ghost_particles = false;
  c.virtual_particles = true;
  c.load_virtual_particles = true;
  return c;
}();

// A negative count after a blank line is reported on its own line (it was always reported on
// line 1).
TEST(BadInput, NegativeCountAfterBlankLinesIsReportedOnItsLine) {
  testing::RunDirectory dir;
  testing::write_text("../data2/xv_vp.txt", " \n-3\n");
  testing::write_text("../data2/state_vp.txt", "");
  testing::write_text("../data2/other_vp.txt", "");
  auto s = make_state<loaded>();
  int nvirt = 0;
  EXPECT_EQ(testing::fatal_message([&] { virt_part<loaded>(1, 0, nvirt, s); }),
            " >>> ERROR <<< : file ../data2/xv_vp.txt, line 2: the number of virtual particles -3 is negative");
}

}  // namespace
}  // namespace tessola
