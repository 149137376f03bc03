// Compiled with the configuration items
// "kernel_type=1 tube_setup=one_d;dim=1 ghost_particles=false pair_search=link_list h_update=0"
// (tests/CMakeLists.txt), as the program is with TESSOLA_PARAM: model choices by number and by
// name.
#include <gtest/gtest.h>

#include "solver/driver/config_items.hpp"
#include "solver/driver/param.hpp"

namespace tessola {
namespace {

TEST(BuildConfig, ItemsChangeTheDeliveredRecord) {
  constexpr Config c = make_build_config();
  constexpr Config expected = [] {
    Config e;
    e.kernel_type = KernelType::cubic_spline;
    e.tube_setup = TubeSetup::one_d;
    e.dim = 1;
    e.ghost_particles = false;
    e.pair_search = PairSearch::link_list;
    e.h_update = HUpdate::none;
    return e;
  }();
  static_assert(c == expected);
  check_config<c>();
  EXPECT_EQ(c.support_scale(), 2);
  EXPECT_EQ(c.dt(), double(0.0025f));
  EXPECT_EQ(c.data_dir(), "../data1/");
  // tessola_config names the record by the items that make it, in the order of the record.
  EXPECT_EQ(changed_items(c),
            "dim=1 tube_setup=one_d pair_search=link_list kernel_type=cubic_spline h_update=none ghost_particles=false");
  EXPECT_EQ(changed_items(delivered), "");
}

}  // namespace
}  // namespace tessola
