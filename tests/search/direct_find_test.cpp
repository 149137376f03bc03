// The direct pair search and the statistics block that all searches print.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "search/oracle.hpp"
#include "search/pair_compare.hpp"
#include "search/tube_state.hpp"
#include "solver/search/direct_find.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::same_pair_lists;

constexpr Config direct = [] {
  Config c;
  c.pair_search = PairSearch::direct_find;
  c.max_interaction = 400000;  // room for every set below; smaller lists are quicker to make
  return c;
}();

// Two particles on the first axis: whether they pair, at the mean smoothing length, strictly
// below support_scale times it, on the distance itself.
TEST(DirectFind, CutOffIsStrictOnTheDistanceWithTheMeanSmoothingLength) {
  struct Case {
    double h1, h2, distance;
    bool pair;
  } cases[] = {
      {1.0, 3.0, 5.9, true},
      {1.0, 3.0, 6.0, false},
      {1.0, 1.0, 3.0, false},
      {1.0, 1.0, std::nextafter(3.0, 0.0), true},
      {0.1, 0.1, 0.3, true},  // the cut-off 3 · 0.1 is 0.30000000000000004
      {0.1, 0.1, 0.30000000000000004, false},
  };
  auto s = make_state<direct>();
  auto p = make_pair_list<direct>();
  for (const auto& c : cases) {
    s.x(1, 1) = 0.0, s.x(2, 1) = 0.0, s.hsml(1) = c.h1;
    s.x(1, 2) = -c.distance, s.x(2, 2) = 0.0, s.hsml(2) = c.h2;
    direct_find<direct>(1, 2, s.hsml, s.x, p);
    EXPECT_EQ(p.niac, c.pair ? 1 : 0) << c.h1 << " " << c.h2 << " " << c.distance;
    if (c.pair) {
      Vec<2> dx, dwdx;
      dx(1) = c.distance;
      double w = 0;
      kernel<direct>(c.distance, dx, (c.h1 + c.h2) * 0.5, w, dwdx);
      EXPECT_EQ(p.w(1), w);
      EXPECT_EQ(p.dwdx(1, 1), dwdx(1));
      EXPECT_LT(p.dwdx(1, 1), 0.0);  // W falls as particle 1, on the right, moves away
    }
  }
}

TEST(DirectFind, CoincidentParticlesPairAtTheCentralValue) {
  auto s = make_state<direct>();
  for (int i = 1; i <= 2; ++i) s.x(1, i) = 0.25, s.x(2, i) = -0.5, s.hsml(i) = 0.1;
  auto p = make_pair_list<direct>();
  direct_find<direct>(1, 2, s.hsml, s.x, p);
  ASSERT_EQ(p.niac, 1);
  EXPECT_EQ(p.w(1), 1.0 / ((0.1 * 0.1) * 3.1415927410125732));
  EXPECT_EQ(p.dwdx(1, 1), 0.0);
  EXPECT_EQ(p.dwdx(2, 1), 0.0);
}

// Lexicographic order; the counts; six statistics lines at multiples of 20 only.
TEST(DirectFind, ThreeParticlesOneFarAway) {
  auto s = make_state<direct>();
  s.x(1, 1) = 0.0, s.x(1, 2) = 0.1, s.x(1, 3) = 5.0;
  for (int i = 1; i <= 3; ++i) s.hsml(i) = 0.1;
  auto p = make_pair_list<direct>();
  for (int step : {19, 20, 21, 40}) {
    ConsoleCapture cap;
    direct_find<direct>(step, 3, s.hsml, s.x, p);
    ASSERT_EQ(p.niac, 1);
    EXPECT_EQ(p.pair_i(1), 1);
    EXPECT_EQ(p.pair_j(1), 2);
    EXPECT_EQ(p.countiac(1), 1);
    EXPECT_EQ(p.countiac(2), 1);
    EXPECT_EQ(p.countiac(3), 0);
    if (step % 20 == 0) {
      EXPECT_EQ(cap.text(),
                " >> Statistics: interactions per particle:\n"
                " **** Particle: 1 maximal interactions: 1\n"
                " **** Particle: 3 minimal interactions: 0\n"
                " **** Average : 0.6666667\n"
                " **** Total pairs : 1\n"
                " **** Particles with no interactions: 1\n")
          << step;
    } else {
      EXPECT_EQ(cap.text(), "") << step;
    }
  }
}

TEST(DirectFind, StatisticsEdgeCases) {
  auto s = make_state<direct>();
  auto p = make_pair_list<direct>();
  // One particle: no pair; no particle beats the largest count 0.
  s.x(1, 1) = 1.0, s.hsml(1) = 1.0;
  ConsoleCapture cap;
  direct_find<direct>(20, 1, s.hsml, s.x, p);
  EXPECT_EQ(p.niac, 0);
  EXPECT_EQ(cap.text(),
            " >> Statistics: interactions per particle:\n"
            " **** Particle: 0 maximal interactions: 0\n"
            " **** Particle: 1 minimal interactions: 0\n"
            " **** Average : 0.0\n"
            " **** Total pairs : 0\n"
            " **** Particles with no interactions: 1\n");

  // Equal counts everywhere (a ring of four, each with two partners): particle 1 is both.
  cap.clear();
  const double ring[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 1; i <= 4; ++i) s.x(1, i) = ring[i - 1][0], s.x(2, i) = ring[i - 1][1], s.hsml(i) = 0.4;
  direct_find<direct>(20, 4, s.hsml, s.x, p);
  EXPECT_EQ(p.niac, 4);
  EXPECT_EQ(testing::lines_of(cap.text()).at(1), " **** Particle: 1 maximal interactions: 2");
  EXPECT_EQ(testing::lines_of(cap.text()).at(2), " **** Particle: 1 minimal interactions: 2");
  EXPECT_EQ(testing::lines_of(cap.text()).at(3), " **** Average : 2.0");

  // No particles at all.
  cap.clear();
  direct_find<direct>(20, 0, s.hsml, s.x, p);
  EXPECT_EQ(p.niac, 0);
  EXPECT_EQ(testing::lines_of(cap.text()).at(2), " **** Particle: 0 minimal interactions: 1000");
}

TEST(DirectFind, StatisticsSwitchedOffPrintNothing) {
  constexpr Config quiet = [] {
    Config c = direct;
    c.interaction_statistics = false;
    return c;
  }();
  auto s = make_state<quiet>();
  s.x(1, 2) = 0.1;
  for (int i = 1; i <= 2; ++i) s.hsml(i) = 0.1;
  auto p = make_pair_list<quiet>();
  ConsoleCapture cap;
  direct_find<quiet>(20, 2, s.hsml, s.x, p);
  EXPECT_EQ(p.niac, 1);
  EXPECT_EQ(cap.text(), "");
}

// max_interaction pairs fit; the next accepted one stops the program, after the earlier pairs
// were stored in order.
TEST(DirectFind, CapacityStopsAtTheFirstPairBeyondIt) {
  constexpr Config six = [] {
    Config c = direct;
    c.max_interaction = 6;
    return c;
  }();
  constexpr Config five = [] {
    Config c = direct;
    c.max_interaction = 5;
    return c;
  }();
  auto s = make_state<six>();
  for (int i = 1; i <= 4; ++i) s.x(1, i) = 0.01 * i, s.hsml(i) = 0.1;  // all six pairs interact
  auto full = make_pair_list<six>();
  direct_find<six>(1, 4, s.hsml, s.x, full);
  EXPECT_EQ(full.niac, 6);

  auto cut = make_pair_list<five>();
  // The first line as it always was, then the figures and the member to raise.
  EXPECT_EQ(testing::fatal_message([&] { direct_find<five>(1, 4, s.hsml, s.x, cut); }),
            " >>> ERROR <<< : Too many interactions\n"
            "    too many interactions: 6 pairs found, capacity max_interaction = 5\n"
            "    raise it with the build item max_interaction=12 (make PARAM=\"max_interaction=12\")");
  ASSERT_EQ(cut.niac, 5);
  const int want[5][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(cut.pair_i(k), want[k - 1][0]);
    EXPECT_EQ(cut.pair_j(k), want[k - 1][1]);
  }
}

// The tight loop against the literal one, with unequal smoothing lengths, on the delivered
// tube and its mirrors and on a random cloud; the counts add up to twice the pairs.
TEST(DirectFind, MatchesTheLiteralSearchWithUnequalSmoothingLengths) {
  auto s = make_state<direct>();
  const int n = testing::delivered_state(s);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.001, 0.004);
  for (int i = 1; i <= n; ++i) s.hsml(i) = u(rng);

  auto got = make_pair_list<direct>();
  auto want = make_pair_list<direct>();
  ConsoleCapture cap;
  direct_find<direct>(20, n, s.hsml, s.x, got);
  const std::string printed = cap.text();
  cap.clear();
  oracle::direct_find<direct>(20, n, s.hsml, s.x, want);
  EXPECT_TRUE(same_pair_lists(got, want, n));
  EXPECT_EQ(printed, cap.text());
  long long total = 0;
  for (int i = 1; i <= n; ++i) total += got.countiac(i);
  EXPECT_EQ(total, 2LL * got.niac);

  constexpr Config cloud = [] {
    Config c = direct;
    c.dim = 3;
    c.kernel_type = KernelType::quintic_spline;
    c.ghost_particles = false;
    return c;
  }();
  auto t = make_state<cloud>();
  std::uniform_real_distribution<double> pos(-1.0, 1.0), h(0.01, 0.2);
  for (int i = 1; i <= 1500; ++i) {
    for (int d = 1; d <= 3; ++d) t.x(d, i) = pos(rng);
    t.hsml(i) = h(rng);
  }
  auto got3 = make_pair_list<cloud>();
  auto want3 = make_pair_list<cloud>();
  direct_find<cloud>(1, 1500, t.hsml, t.x, got3);
  oracle::direct_find<cloud>(1, 1500, t.hsml, t.x, want3);
  EXPECT_GT(got3.niac, 1000);
  EXPECT_TRUE(same_pair_lists(got3, want3, 1500));
}

}  // namespace
}  // namespace tessola
