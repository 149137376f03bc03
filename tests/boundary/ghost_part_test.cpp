#include "solver/boundary/ghost_part.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "solver/driver/input.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::lines_of;
using testing::read_file;
using testing::RunDirectory;

constexpr double wx = tube::wall_x;
constexpr double wy = tube::wall_y;
static_assert(wx == double(0.4f) && wy == double(0.0125f));

struct Tube {
  ParticleState<2> s = make_state<delivered>();
  int ntotal = 0;
  Tube() { shock_tube_2d<delivered>(s, ntotal); }
};

TEST(GhostPart, CountsOfTheInitialTube) {
  Tube t;
  EXPECT_EQ(build_ghosts<delivered>(t.ntotal, t.s), 2016);
  for (int i = 1; i <= t.ntotal; ++i) t.s.hsml(i) = 0.005;
  EXPECT_EQ(build_ghosts<delivered>(t.ntotal, t.s), 4128);
}

// The ghosts built on several threads fill the slots of one thread's build, with the wall rows
// after them; a build that would pass the arrays stops with one thread's message, returned.
template <Config C>
std::string expect_ghosts_as_on_one_thread(const ParticleState<2>& from, int ntotal) {
  constexpr Config one = [] {
    Config c = C;
    c.threads = 1;
    return c;
  }();
  SCOPED_TRACE(::testing::Message() << C.threads << " threads");
  auto want = make_state<one>();
  auto got = make_state<C>();
  for (int i = 1; i <= ntotal; ++i) {
    for (auto* s : {&want, &got}) {
      for (int d = 1; d <= 2; ++d) s->x(d, i) = from.x(d, i), s->vx(d, i) = from.vx(d, i);
      s->mass(i) = from.mass(i), s->rho(i) = from.rho(i), s->u(i) = from.u(i), s->hsml(i) = from.hsml(i);
      s->itype(i) = from.itype(i);
    }
  }
  const std::string stop_one = testing::message_if_stopped([&] { build_ghosts<one>(ntotal, want); });
  int nvirt = 0;
  EXPECT_EQ(testing::message_if_stopped([&] { nvirt = build_ghosts<C>(ntotal, got); }), stop_one);
  if (!stop_one.empty()) return stop_one;
  EXPECT_EQ(nvirt, build_ghosts<one>(ntotal, want));
  int differs = 0;  // the first slot that differs
  for (int k = ntotal + 1; k <= ntotal + nvirt && differs == 0; ++k) {
    const bool same = got.x(1, k) == want.x(1, k) && got.x(2, k) == want.x(2, k) && got.vx(1, k) == want.vx(1, k) &&
                      got.vx(2, k) == want.vx(2, k) && got.mass(k) == want.mass(k) && got.rho(k) == want.rho(k) &&
                      got.u(k) == want.u(k) && got.hsml(k) == want.hsml(k) && got.itype(k) == want.itype(k);
    if (!same) differs = k;
  }
  EXPECT_EQ(differs, 0);
  return stop_one;
}

TEST(GhostPart, GhostsOnSeveralThreadsAreThoseOfOne) {
  Tube t;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> h(0.001, 0.006);
  for (int i = 1; i <= t.ntotal; ++i) t.s.hsml(i) = h(rng);  // uneven numbers of ghosts per particle
  expect_ghosts_as_on_one_thread<testing::variant([](Config& c) { c.threads = 2; })>(t.s, t.ntotal);
  expect_ghosts_as_on_one_thread<testing::variant([](Config& c) { c.threads = 3; })>(t.s, t.ntotal);
  expect_ghosts_as_on_one_thread<testing::variant([](Config& c) {
    c.threads = 2;
    c.ghost_wall_rows = true;
    c.ghost_reverse_vx = true;
  })>(t.s, t.ntotal);
  const std::string stop = expect_ghosts_as_on_one_thread<testing::variant([](Config& c) {
    c.threads = 2;
    c.maxn = 3200 + 1000;  // too few slots for the ghosts
  })>(t.s, t.ntotal);
  EXPECT_EQ(stop.substr(0, 45), " >>> ERROR <<< : too many boundary particles:");
}

TEST(GhostPart, CornerParticleGetsThreeMirrorsInOrder) {
  auto s = make_state<delivered>();
  s.x(1, 1) = -0.39875;
  s.x(2, 1) = -0.01125;
  s.vx(1, 1) = 0.3;
  s.vx(2, 1) = -0.2;
  s.hsml(1) = 0.0025;
  s.mass(1) = 2;
  s.rho(1) = 3;
  s.u(1) = 4;
  s.itype(1) = 1;
  s.p(2) = 7.5;  // a ghost slot's pressure is left alone
  ASSERT_EQ(build_ghosts<delivered>(1, s), 3);
  const double expect[3][4] = {{-(wx + wx) - -0.39875, -0.01125, -0.3, -0.2},
                               {-0.39875, -(wy + wy) - -0.01125, 0.3, 0.2},
                               {-(wx + wx) - -0.39875, -(wy + wy) - -0.01125, -0.3, 0.2}};
  for (int g = 0; g < 3; ++g) {
    const int k = 2 + g;
    EXPECT_EQ(s.x(1, k), expect[g][0]) << k;
    EXPECT_EQ(s.x(2, k), expect[g][1]) << k;
    EXPECT_EQ(s.vx(1, k), expect[g][2]) << k;
    EXPECT_EQ(s.vx(2, k), expect[g][3]) << k;
    EXPECT_EQ(s.mass(k), 2);
    EXPECT_EQ(s.rho(k), 3);
    EXPECT_EQ(s.u(k), 4);
    EXPECT_EQ(s.hsml(k), 0.0025);
    EXPECT_EQ(s.itype(k), -1);
  }
  EXPECT_NEAR(s.x(1, 2), -0.40125, 1e-7);
  EXPECT_NEAR(s.x(2, 3), -0.01375, 1e-7);
  EXPECT_EQ(s.p(2), 7.5);
}

// One particle in the left band, placed by its y coordinate relative to the band edges.
TEST(GhostPart, BandEdgesAreStrictAndWallRangesInclusive) {
  const double h = 0.0025, b = 3.0 * h;
  const double left = (0 - wx) + b, bottom = (0 - wy) + b;
  const struct {
    double x1, x2;
    int ghosts;
  } cases[] = {
      {left, 0.0, 0},                                   // exactly on the edge: no ghost
      {std::nextafter(left, -1.0), 0.0, 1},             // just inside the band
      {std::nextafter(left, -1.0), bottom, 1},          // on the bottom edge: the left-wall test
      {std::nextafter(left, -1.0), std::nextafter(bottom, -1.0), 3},  // corner
      {0.0, 0.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, 0},  // not a number: no test holds
      {-0.5, 0.0, 1},                                   // outside the box: mirrored inside
  };
  for (const auto& c : cases) {
    auto s = make_state<delivered>();
    s.x(1, 1) = c.x1;
    s.x(2, 1) = c.x2;
    s.hsml(1) = h;
    EXPECT_EQ(build_ghosts<delivered>(1, s), c.ghosts) << c.x1 << " " << c.x2;
  }
}

TEST(GhostPart, WideBandGivesTopAndBottomOrSixGhosts) {
  auto s = make_state<delivered>();
  // b = 0.015 > wall_y: T = -0.0025 lies below B = 0.0025.
  s.x(1, 1) = 0.0;
  s.x(2, 1) = 0.0;
  s.x(1, 2) = -0.395;
  s.x(2, 2) = 0.0;
  s.hsml(1) = s.hsml(2) = 0.005;
  EXPECT_EQ(build_ghosts<delivered>(2, s), 2 + 6);
  EXPECT_EQ(s.x(2, 3), -(wy + wy));  // bottom mirror of particle 1
  EXPECT_EQ(s.x(2, 4), wy + wy);     // top mirror
  EXPECT_EQ(s.x(1, 5), -(wx + wx) - -0.395);  // left mirror of particle 2, twice among six
  EXPECT_EQ(s.x(1, 8), s.x(1, 5));
}

// The band and the pair search. Near the left wall and its corners, particles whose smoothing
// lengths vary about that of particle 1 (rule 2 shrinks them in compressed gas, grows them in
// expanding gas). For every real particle i and every mirror image of a real particle j that the
// search would pair with i (closer than support_scale hsml(1) with the grid searches,
// support_scale (hsml(i) + hsml(j)) / 2 with the direct search and with the grid searches of
// pair_h = pair_mean), the search_h band has built the
// image; the own_h band has not built all of them: those are the pairs through which the wall
// leaks.
template <Config C>
int images_missing(const ParticleState<2>& s, int ntotal, int nvirt) {
  std::set<std::pair<double, double>> ghosts;
  for (int k = ntotal + 1; k <= ntotal + nvirt; ++k) ghosts.insert({s.x(1, k), s.x(2, k)});
  const double xl = -(wx + wx), xr = wx + wx, yb = -(wy + wy), yt = wy + wy;
  int missing = 0;
  for (int j = 1; j <= ntotal; ++j) {
    const double x1 = s.x(1, j), x2 = s.x(2, j);
    const std::pair<double, double> images[] = {{xl - x1, x2}, {xr - x1, x2}, {x1, yb - x2}, {x1, yt - x2},
                                                {xl - x1, yb - x2}, {xr - x1, yb - x2}, {xl - x1, yt - x2},
                                                {xr - x1, yt - x2}};
    for (const auto& image : images) {
      for (int i = 1; i <= ntotal; ++i) {
        const double h = pairs_take_mean_h<C>() ? (s.hsml(i) + s.hsml(j)) * 0.5 : s.hsml(1);
        const double r = std::hypot(s.x(1, i) - image.first, s.x(2, i) - image.second);
        if (r < C.support_scale() * h && !ghosts.count(image)) {
          ++missing;
          break;
        }
      }
    }
  }
  return missing;
}

TEST(GhostPart, TheSearchBandBuildsEveryImageTheSearchPairs) {
  constexpr Config own = testing::variant([](Config& c) { c.ghost_band = GhostBand::own_h; });
  constexpr Config grid = testing::variant([](Config& c) { c.ghost_band = GhostBand::search_h; });
  constexpr Config direct = testing::variant([](Config& c) {
    c.ghost_band = GhostBand::search_h;
    c.pair_search = PairSearch::direct_find;
  });
  constexpr Config own_direct = testing::variant([](Config& c) {
    c.ghost_band = GhostBand::own_h;
    c.pair_search = PairSearch::direct_find;
  });
  auto s = make_state<delivered>();
  const int ntotal = 300;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> along(-wx, -wx + 0.02), across(-wy, wy), scale(0.6, 1.4);
  for (int i = 1; i <= ntotal; ++i) {
    s.x(1, i) = along(random);
    s.x(2, i) = across(random);
    s.hsml(i) = i == 1 ? 0.0025 : 0.0025 * scale(random);
  }
  const int own_ghosts = build_ghosts<own>(ntotal, s);
  EXPECT_GT(images_missing<own>(s, ntotal, own_ghosts), 0);
  std::set<std::pair<double, double>> own_images;
  for (int k = ntotal + 1; k <= ntotal + own_ghosts; ++k) own_images.insert({s.x(1, k), s.x(2, k)});

  const int grid_ghosts = build_ghosts<grid>(ntotal, s);
  EXPECT_EQ(images_missing<grid>(s, ntotal, grid_ghosts), 0);
  // The wider band keeps every ghost of the particle's own band.
  std::set<std::pair<double, double>> grid_images;
  for (int k = ntotal + 1; k <= ntotal + grid_ghosts; ++k) grid_images.insert({s.x(1, k), s.x(2, k)});
  EXPECT_TRUE(std::includes(grid_images.begin(), grid_images.end(), own_images.begin(), own_images.end()));
  EXPECT_GT(grid_ghosts, own_ghosts);

  EXPECT_GT(images_missing<own_direct>(s, ntotal, build_ghosts<own_direct>(ntotal, s)), 0);
  EXPECT_EQ(images_missing<direct>(s, ntotal, build_ghosts<direct>(ntotal, s)), 0);

  // The grid searches with each pair's mean reach as far as the direct search: hsml(1) would
  // leave images out.
  constexpr Config mean = testing::variant([](Config& c) {
    c.ghost_band = GhostBand::search_h;
    c.pair_h = PairH::pair_mean;
  });
  EXPECT_GT(images_missing<mean>(s, ntotal, build_ghosts<grid>(ntotal, s)), 0);
  EXPECT_EQ(images_missing<mean>(s, ntotal, build_ghosts<mean>(ntotal, s)), 0);
}

// The delivered tube keeps the particle's own band; every other resolution takes the search's.
TEST(GhostPart, TheBandFollowsTheResolutionUnlessSet) {
  auto s = make_state<delivered>();
  s.x(1, 1) = 0.0;
  s.x(2, 1) = 0.0;
  s.hsml(1) = 0.0025;
  s.x(1, 2) = 0.1;
  s.x(2, 2) = -wy + 0.007;  // beyond 3 x its own 0.002, within 3 x hsml(1) = 0.0075 of the wall
  s.hsml(2) = 0.002;
  constexpr Config finer = testing::variant([](Config& c) { c.resolution = 4; });
  constexpr Config finer_own = testing::variant([](Config& c) {
    c.resolution = 4;
    c.ghost_band = GhostBand::own_h;
  });
  EXPECT_EQ(build_ghosts<delivered>(2, s), 0);
  EXPECT_EQ(build_ghosts<finer_own>(2, s), 0);
  EXPECT_EQ(build_ghosts<finer>(2, s), 1);
  EXPECT_EQ(s.x(2, 3), -(wy + wy) - (-wy + 0.007));
}

// The boundary routine writes the ghosts to the three files: slot numbers, the pressure the slot
// holds, the result-file layouts.
TEST(GhostPart, FilesOfTheInitialTube) {
  RunDirectory dir;
  Tube t;
  t.s.p(3201) = 0;
  t.s.p(3202) = 7.5;
  int nvirt = 5;  // the incoming count is not read
  ConsoleCapture quiet;
  ghost_part<delivered>(1, t.ntotal, nvirt, t.s);
  EXPECT_EQ(nvirt, 2016);
  const auto xv = lines_of(read_file(dir.data("2", "xv_vp.txt")));
  const auto state = lines_of(read_file(dir.data("2", "state_vp.txt")));
  const auto other = lines_of(read_file(dir.data("2", "other_vp.txt")));
  ASSERT_EQ(xv.size(), 2017u);
  ASSERT_EQ(state.size(), 2016u);
  ASSERT_EQ(other.size(), 2016u);
  EXPECT_EQ(xv[0], " 2016");
  // Particle 1 at the bottom-left corner: its left mirror first, in slot 3201.
  EXPECT_EQ(xv[1], "   3201  -.40125001E+00  -.11250000E-01  0.00000000E+00  0.00000000E+00");
  EXPECT_EQ(other[0], "   3201    -1  0.25000000E-02");
  EXPECT_EQ(state[0], "   3201  0.62446183E-05  0.10000000E+01  0.00000000E+00  0.25000000E+01");
  EXPECT_EQ(state[1].substr(39, 16), "  0.75000000E+01");
  for (std::size_t k = 1; k < xv.size(); ++k) ASSERT_EQ(xv[k].size(), 71u);
  for (const auto& line : other) ASSERT_EQ(line.size(), 29u);
}

TEST(GhostPart, NoRealParticlesGiveEmptyFiles) {
  RunDirectory dir;
  auto s = make_state<delivered>();
  int nvirt = 3;
  ConsoleCapture quiet;
  ghost_part<delivered>(1, 0, nvirt, s);
  EXPECT_EQ(nvirt, 0);
  EXPECT_EQ(read_file(dir.data("2", "xv_vp.txt")), " 0\n");
  EXPECT_EQ(read_file(dir.data("2", "state_vp.txt")), "");
  EXPECT_EQ(read_file(dir.data("2", "other_vp.txt")), "");
}

TEST(GhostPart, StatisticsEveryStatusInterval) {
  RunDirectory dir;
  Tube t;
  for (int step : {19, 20, 21, 40}) {
    int nvirt = 0;
    ConsoleCapture console;
    ghost_part<delivered>(step, t.ntotal, nvirt, t.s);
    const bool expected = step % 20 == 0;
    EXPECT_EQ(console.text(), expected ? " >> Statistics: Virtual boundary particles:\n"
                                         "          Number of virtual particles: 2016\n"
                                       : "")
        << step;
  }
  constexpr Config quiet_stats = [] {
    Config c;
    c.interaction_statistics = false;
    return c;
  }();
  auto s = make_state<quiet_stats>();
  int nvirt = 0;
  ConsoleCapture console;
  ghost_part<quiet_stats>(20, 0, nvirt, s);
  EXPECT_EQ(console.text(), "");
}

TEST(GhostPart, FixedWallRowsAndReversedVelocity) {
  constexpr Config both = [] {
    Config c;
    c.ghost_wall_rows = true;
    c.ghost_reverse_vx = true;
    return c;
  }();
  auto s = make_state<both>();
  s.x(1, 1) = -0.39875;
  s.x(2, 1) = 0.0;
  s.vx(1, 1) = 0.3;
  s.vx(2, 1) = -0.2;
  s.hsml(1) = 0.0025;
  s.rho(1) = 1;
  s.p(2) = 5;
  ASSERT_EQ(build_ghosts<both>(1, s), 1 + 120);
  // The left mirror keeps the particle's x-velocity instead of reversing it.
  EXPECT_EQ(s.vx(1, 2), 0.3);
  EXPECT_EQ(s.vx(2, 2), -0.2);
  // The rows: y = wall_y and y = 0 for x = 0, dx, .. wall_x; x = 0 and x = wall_x for
  // y = dy .. 19 dy.
  const double dx = wx / 40, dy = wy / 20;
  const struct {
    int slot;
    double x, y;
  } rows[] = {{3, 0.0, wy}, {43, 40 * dx, wy}, {44, 0.0, 0.0}, {85, 0.0, dy}, {103, 0.0, 19 * dy}, {104, wx, dy},
              {122, wx, 19 * dy}};
  for (const auto& r : rows) {
    EXPECT_EQ(s.x(1, r.slot), r.x) << r.slot;
    EXPECT_EQ(s.x(2, r.slot), r.y) << r.slot;
  }
  for (int k = 3; k <= 122; ++k) {
    ASSERT_EQ(s.vx(1, k), 0.0);
    ASSERT_EQ(s.vx(2, k), 0.0);
    ASSERT_EQ(s.rho(k), 0.0);
    ASSERT_EQ(s.mass(k), 0.0);
    ASSERT_EQ(s.p(k), 0.0);
    ASSERT_EQ(s.u(k), 0.0);
    ASSERT_EQ(s.itype(k), -3);
    ASSERT_EQ(s.hsml(k), 0.0);
  }
}

TEST(GhostPart, CapacityStopsBeforeWritingPastTheArrays) {
  RunDirectory dir;
  constexpr Config small = [] {
    Config c;
    c.maxn = 3;
    c.monitored_particle = 1;
    return c;
  }();
  auto s = make_state<small>();
  s.x(1, 1) = -0.39875;
  s.x(2, 1) = -0.01125;
  s.hsml(1) = 0.0025;
  int nvirt = 0;
  EXPECT_EQ(fatal_message([&] { ghost_part<small>(1, 1, nvirt, s); }),
            " >>> ERROR <<< : too many boundary particles: slot 4 lies outside array x (capacity maxn = 3)\n"
            "    too many particles for the arrays: 4 particles (1 real, 3 boundary), capacity maxn = 3\n"
            "    raise it with the build item maxn=8 (make PARAM=\"maxn=8\")");
  EXPECT_FALSE(std::filesystem::exists(dir.data("2", "xv_vp.txt")));
}

}  // namespace
}  // namespace tessola
