// The linked-list search (link_list, tree_search) against the literal walk over the background
// grid, and its own edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/oracle.hpp"
#include "search/pair_compare.hpp"
#include "search/tube_state.hpp"
#include "support/scaled_tube.hpp"
#include "solver/search/direct_find.hpp"
#include "solver/search/link_list.hpp"
#include "solver/search/tree_search.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::fatal_message;
using testing::message_if_stopped;
using testing::same_pair_lists;

constexpr Config delivered_2d{};
template <int Dim, KernelType Kernel = KernelType::gaussian>
constexpr Config plain = [] {
  Config c;
  c.dim = Dim;
  c.kernel_type = Kernel;
  c.ghost_particles = false;
  if (Dim == 1) c.tube_setup = TubeSetup::one_d;
  c.max_interaction = 150000;  // room for every set below; smaller lists are quicker to make
  return c;
}();

// Runs the production search and the walk on the same particles at a statistics step and
// expects identical lists and identical console output.
template <Config C>
void expect_same_as_walk(const ParticleState<C.dim>& s, int n,
                         oracle::Reach reach = oracle::Reach::as_written) {
  auto want = make_pair_list<C>();
  auto got = make_pair_list<C>();
  oracle::WalkGrid<C.dim> grid_want(C.particle_capacity());
  SearchGrid<C.dim> grid_got = make_search_grid<C>();
  std::string printed_want, printed_got;
  {
    ConsoleCapture cap;
    oracle::link_list<C>(C.status_interval, n, s.hsml, s.x, want, grid_want, reach);
    printed_want = cap.text();
  }
  {
    ConsoleCapture cap;
    tree_search<C>(C.status_interval, n, s.hsml, s.x, got, grid_got);
    printed_got = cap.text();
  }
  EXPECT_TRUE(same_pair_lists(got, want, n));
  EXPECT_EQ(printed_got, printed_want);
  EXPECT_NE(printed_got.find("Statistics"), std::string::npos);
}

// n particles uniformly in [lo, hi] in every direction, all with smoothing length h.
template <Config C>
void scatter(ParticleState<C.dim>& s, int n, double lo, double hi, double h, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (int i = 1; i <= n; ++i) {
    for (int d = 1; d <= C.dim; ++d) s.x(d, i) = u(rng);
    s.hsml(i) = h;
  }
}

// The pairs of a list as a set, whatever their order.
template <int D>
std::set<std::pair<int, int>> pair_set(const PairList<D>& pairs) {
  std::set<std::pair<int, int>> set;
  for (int k = 1; k <= pairs.niac; ++k) set.insert({pairs.pair_i(k), pairs.pair_j(k)});
  return set;
}

TEST(GridSearch, DeliveredTubeWithMirrorsMatchesTheWalk) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  ASSERT_EQ(n, 3200 + 2016);
  expect_same_as_walk<delivered_2d>(s, n);
}

TEST(GridSearch, OneDimensionalTubeMatchesTheWalk) {
  auto s = make_state<testing::one_d_tube>();
  const int n = testing::tube_1d(s);
  expect_same_as_walk<testing::one_d_tube>(s, n);
}

// Only hsml(1) is read: the other smoothing lengths change nothing.
TEST(GridSearch, UnequalSmoothingLengthsMatchTheWalkAndAreNotRead) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  auto equal = make_pair_list<delivered_2d>();
  SearchGrid<2> grid(delivered_2d.particle_capacity());
  tree_search<delivered_2d>(1, n, s.hsml, s.x, equal, grid);

  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0005, 0.02);
  for (int i = 2; i <= n; ++i) s.hsml(i) = u(rng);
  expect_same_as_walk<delivered_2d>(s, n);
  auto unequal = make_pair_list<delivered_2d>();
  tree_search<delivered_2d>(1, n, s.hsml, s.x, unequal, grid);
  EXPECT_TRUE(same_pair_lists(unequal, equal, n));
}

// Particles spread over many background cells, so that the order across the cells of the box
// matters; the cut-off is just below the cell width, so the box covers it. n particles uniformly
// in [lo, hi] in every direction with smoothing length h.
template <Config C>
void expect_scattered_set_same_as_walk(int n, double lo, double hi, double h, unsigned seed) {
  SCOPED_TRACE(::testing::Message() << "dim " << C.dim << " kernel " << static_cast<int>(C.kernel_type) << " seed "
                                    << seed);
  auto s = make_state<C>();
  scatter<C>(s, n, lo, hi, h, seed);
  expect_same_as_walk<C>(s, n);
}

TEST(GridSearch, ScatteredParticlesMatchTheWalkInEveryDimensionAndKernel) {
  using enum KernelType;
  expect_scattered_set_same_as_walk<plain<2>>(3000, -10.0, 10.0, 0.2, 1);  // 32 x 33 cells of about 0.62
  expect_scattered_set_same_as_walk<plain<2, cubic_spline>>(3000, -10.0, 10.0, 0.3, 2);
  expect_scattered_set_same_as_walk<plain<2, quintic_spline>>(2000, -3.0, 4.0, 0.12, 3);
  expect_scattered_set_same_as_walk<plain<1, quintic_spline>>(250, -10.0, 10.0, 0.08, 4);  // 84 cells of about 0.24
  expect_scattered_set_same_as_walk<plain<3>>(3000, -10.0, 10.0, 0.5, 5);                  // 11 x 12 x 1 cells
}

// Long partner lists, coincident particles, particles on both bounds of the range and on the
// boundaries of the background cells.
TEST(GridSearch, DenseAndDegenerateSetsMatchTheWalk) {
  constexpr Config c = plain<2>;
  auto s = make_state<c>();
  int n = 0;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-0.005, 0.005);
  for (; n < 400; ++n) {
    s.x(1, n + 1) = u(rng);
    s.x(2, n + 1) = u(rng);
  }
  for (int k = 0; k < 5; ++k, ++n) {  // coincident with particle 1
    s.x(1, n + 1) = s.x(1, 1);
    s.x(2, n + 1) = s.x(2, 1);
  }
  const double edges[] = {-10.0, -9.9, 10.0, std::nextafter(10.0, 0.0), 9.995};
  for (double a : edges)
    for (double b : edges) {
      ++n;
      s.x(1, n) = a;
      s.x(2, n) = b;
    }
  // Points on the cell boundaries of the 13 x 14 grid of this n (460) and just beside them.
  for (int k = 0; k < 30; ++k, ++n) {
    s.x(1, n + 1) = -10.0 + 20.0 / 13.0 * (k % 13);
    s.x(2, n + 1) = -10.0 + 20.0 / 14.0 * (k % 14) + (k % 2 ? 1e-12 : 0.0);
  }
  for (int i = 1; i <= n; ++i) s.hsml(i) = 0.01;
  ASSERT_EQ(n, 460);
  expect_same_as_walk<c>(s, n);
}

// Small sets: three close particles in one cell, unequal smoothing lengths across neighbouring
// cells, a particle in the last cell finding partners below it, coincident particles, one
// particle, none.
TEST(GridSearch, HandMadeSetsMatchTheWalk) {
  constexpr Config c = plain<2>;
  struct Particle {
    double x, y, h;
  };
  const std::vector<std::vector<Particle>> sets = {
      {{0.1, 0.1, 0.5}, {0.2, 0.15, 0.5}, {0.12, 0.3, 0.5}},
      {{-8.0, -8.0, 1.0}, {-1.0, 1.0, 0.5}, {1.9, 1.0, 0.5}},
      {{10.0, 10.0, 2.0}, {9.0, 10.0, 2.0}, {4.5, 9.0, 2.0}, {-0.5, 10.0, 2.0}, {10.0, 3.7, 2.0}},
      {{0.5, 0.5, 0.1}, {0.5, 0.5, 0.1}, {0.5, 0.5, 0.1}, {0.6, 0.5, 0.1}},
      {{-10.0, -10.0, 0.1}},
      {},
  };
  for (std::size_t k = 0; k < sets.size(); ++k) {
    auto s = make_state<c>();
    const int n = static_cast<int>(sets[k].size());
    s.hsml(1) = 1.0;
    for (int i = 1; i <= n; ++i) {
      s.x(1, i) = sets[k][i - 1].x;
      s.x(2, i) = sets[k][i - 1].y;
      s.hsml(i) = sets[k][i - 1].h;
    }
    SCOPED_TRACE(k);
    expect_same_as_walk<c>(s, n);
  }
}

// Smoothing lengths whose cut-off squares out of the normal range, is infinite, zero, negative
// or not a number, on particles with coincident pairs.
TEST(GridSearch, ExtremeSmoothingLengthsMatchTheWalk) {
  constexpr Config c = plain<2>;
  const double inf = std::numeric_limits<double>::infinity();
  for (double h : {1e-200, 1e-160, 1e-9, 1e9, 1e160, 1e300, inf, 0.0, -1.0, std::nan("")}) {
    auto s = make_state<c>();
    scatter<c>(s, 60, -1.0, 1.0, h, 31);
    for (int k = 41; k <= 60; ++k) {
      s.x(1, k) = s.x(1, k - 40);
      s.x(2, k) = s.x(2, k - 40) + (k % 2 ? 0.0 : 1e-205);
    }
    SCOPED_TRACE(h);
    expect_same_as_walk<c>(s, 60);
  }
}

// Large sets. A strip 20 long and 0.1 wide with a cut-off of 0.02 needs about 990 fine cells
// along it, far more than a cell list of a fixed size per direction holds at that width, and the
// tube at twice the delivered resolution in each direction with its mirrors (16,792 particles).
// The fine cells stay as wide as the cut-off.
TEST(GridSearch, LargeSetsMatchTheWalkWithCellsOfTheCutOff) {
  {
    constexpr Config c = [] {
      Config c = plain<2>;
      c.maxn = 30000;
      c.max_interaction = 400000;
      return c;
    }();
    auto s = make_state<c>();
    std::mt19937_64 rng(41);
    std::uniform_real_distribution<double> along(-9.9, 9.9), across(-0.05, 0.05);
    const int n = 30000;
    for (int i = 1; i <= n; ++i) {
      s.x(1, i) = along(rng);
      s.x(2, i) = across(rng);
      s.hsml(i) = 0.02 / 3.0;
    }
    expect_same_as_walk<c>(s, n);
    SearchGrid<2> g(c.maxn);
    auto p = make_pair_list<c>();
    tree_search<c>(1, n, s.hsml, s.x, p, g);
    EXPECT_GE(g.nfine(1), 980);
    EXPECT_GE(p.niac, 100000);
  }
  {
    constexpr Config c = testing::scaled_tube_config(4);
    auto s = make_state<c>();
    const int ntotal = testing::scaled_tube_2d<c>(s);
    const int n = ntotal + build_ghosts<c>(ntotal, s);
    ASSERT_EQ(n, 12800 + 3996);
    expect_same_as_walk<c>(s, n);
  }
}

// A particle far from all others widens the extent of the set to the whole range: the fine cells
// of the cut-off would then number millions. Their count stays within the storage for the
// particle count (the cells widen instead), and the pairs are still those of the walk.
TEST(GridSearch, AFarParticleDoesNotMultiplyTheCells) {
  auto s = make_state<delivered_2d>();
  int n = testing::delivered_state(s);
  ++n;
  s.x(1, n) = 9.9;
  s.x(2, n) = 9.9;
  s.hsml(n) = s.hsml(1);
  expect_same_as_walk<delivered_2d>(s, n);
  SearchGrid<2> g(delivered_2d.particle_capacity());
  auto p = make_pair_list<delivered_2d>();
  tree_search<delivered_2d>(1, n, s.hsml, s.x, p, g);
  EXPECT_LE(static_cast<long long>(g.nfine(1)) * g.nfine(2), search_detail::fine_cell_capacity(n));
  EXPECT_GE(static_cast<long long>(g.nfine(1)) * g.nfine(2), search_detail::fine_cell_capacity(n) / 2);
}

// On several threads the search gives the walk's list, divided among the threads, whatever the
// search did before; a particle outside the range is named as on one thread.
TEST(GridSearch, ThreadedSearchMatchesTheWalk) {
  constexpr Config two = [] {
    Config c;
    c.threads = 2;
    return c;
  }();
  constexpr Config three = [] {
    Config c;
    c.threads = 3;
    return c;
  }();
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  expect_same_as_walk<two>(s, n);
  expect_same_as_walk<three>(s, n);

  // The storage of a search of other particles, with more pairs, changes nothing.
  auto want = make_pair_list<three>();
  oracle::WalkGrid<2> walk(three.particle_capacity());
  oracle::link_list<three>(1, n, s.hsml, s.x, want, walk);
  auto p = make_pair_list<three>();
  SearchGrid<2> g = make_search_grid<three>();
  auto wider = make_state<three>();
  testing::delivered_state(wider);
  for (int i = 1; i <= n; ++i) wider.hsml(i) = 1.5 * s.hsml(i);
  tree_search<three>(1, n, wider.hsml, wider.x, p, g);
  ASSERT_GT(p.niac, want.niac);
  tree_search<three>(1, n, s.hsml, s.x, p, g);
  EXPECT_TRUE(same_pair_lists(p, want, n));
  ASSERT_EQ(p.chunks.count, 3);
  EXPECT_EQ(p.chunks.first_pair[3], p.niac + 1);
  for (int t = 0; t < 3; ++t) {
    EXPECT_LT(p.chunks.first_pair[t], p.chunks.first_pair[t + 1]);
    for (int c = 0; c < p.chunks.ncross[t]; ++c)
      ASSERT_GE(p.pair_j(p.chunks.cross[t](c + 1)), p.chunks.first_particle[t + 1]);
  }

  // Storage whose threads hold fewer partners than the list: the search runs on one thread.
  SearchGrid<2> narrow(three.particle_capacity(), 3, 1000);
  auto q = make_pair_list<three>();
  tree_search<three>(1, n, s.hsml, s.x, q, narrow);
  EXPECT_TRUE(same_pair_lists(q, want, n));

  // Two particles outside the range, in the second and the first half: the first one is named.
  s.x(2, 4000) = 10.5;
  s.x(1, 1500) = std::numeric_limits<double>::quiet_NaN();
  const std::string message = fatal_message([&] { tree_search<three>(1, n, s.hsml, s.x, p, g); });
  EXPECT_EQ(testing::lines_of(message).at(1).substr(0, 33), "    Particle position: x( 1500 1)");
}

// The delivered state (5216 particles, 61,816 pairs) searched on Threads threads with a list of
// Capacity pairs: a list that holds every pair is the walk's; one that does not keeps the walk's
// first Capacity pairs and stops the program with the message of one thread, wherever the list
// fills up. On two threads the first share of particles is 1..2607, whose pairs are 1..38,350; on
// three 1..1738, whose pairs are 1..25,490.
template <int Threads, int Capacity>
void expect_capacity_as_on_one_thread(std::string& one_thread_message) {
  constexpr Config c = [] {
    Config c;
    c.threads = Threads;
    c.max_interaction = Capacity;
    return c;
  }();
  constexpr Config one = [] {
    Config c;
    c.max_interaction = Capacity;
    return c;
  }();
  SCOPED_TRACE(::testing::Message() << Threads << " threads, capacity " << Capacity);
  auto s = make_state<c>();
  const int n = testing::delivered_state(s);
  auto want = make_pair_list<c>();
  oracle::WalkGrid<2> walk(c.particle_capacity());
  const std::string walk_message = message_if_stopped([&] { oracle::link_list<c>(1, n, s.hsml, s.x, want, walk); });
  auto alone = make_pair_list<one>();
  SearchGrid<2> g1(one.particle_capacity());
  one_thread_message = message_if_stopped([&] { tree_search<one>(1, n, s.hsml, s.x, alone, g1); });
  auto got = make_pair_list<c>();
  SearchGrid<2> g = make_search_grid<c>();
  EXPECT_EQ(message_if_stopped([&] { tree_search<c>(1, n, s.hsml, s.x, got, g); }), one_thread_message);
  EXPECT_EQ(got.niac, want.niac);
  EXPECT_TRUE(same_pair_lists(got, want, walk_message.empty() ? n : 0));
}

TEST(GridSearch, ThreadedSearchStopsAtTheCapacityAsOnOneThread) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  auto all = make_pair_list<delivered_2d>();
  SearchGrid<2> g(delivered_2d.particle_capacity());
  tree_search<delivered_2d>(1, n, s.hsml, s.x, all, g);
  // The premises of the cases below.
  ASSERT_EQ(all.niac, 61816);
  ASSERT_EQ(all.pair_i(38350), 2607);
  ASSERT_EQ(all.pair_i(38351), 2608);
  ASSERT_EQ(all.pair_i(25490), 1738);
  ASSERT_TRUE(all.pair_i(40000) > 1738 && all.pair_i(40000) < 3477);

  std::string message;
  expect_capacity_as_on_one_thread<2, 61816>(message);  // exactly full
  EXPECT_EQ(message, "");
  expect_capacity_as_on_one_thread<3, 61816>(message);
  EXPECT_EQ(message, "");
  const char* stop = " >>> Error <<< : too many interactions";
  expect_capacity_as_on_one_thread<2, 61815>(message);  // one pair short, in the second share
  EXPECT_EQ(testing::lines_of(message).at(0), stop);
  expect_capacity_as_on_one_thread<2, 38350>(message);  // the first share exactly, none of the second
  EXPECT_EQ(testing::lines_of(message).at(0), stop);
  expect_capacity_as_on_one_thread<2, 30000>(message);  // within the first share
  EXPECT_EQ(testing::lines_of(message).at(0), stop);
  expect_capacity_as_on_one_thread<3, 20000>(message);  // within the first of three shares
  EXPECT_EQ(testing::lines_of(message).at(0), stop);
  expect_capacity_as_on_one_thread<3, 40000>(message);  // within the second of three
  EXPECT_EQ(testing::lines_of(message).at(0), stop);
}

TEST(GridSearch, LinkListAndTreeSearchAgree) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  auto a = make_pair_list<delivered_2d>();
  auto b = make_pair_list<delivered_2d>();
  SearchGrid<2> ga(delivered_2d.particle_capacity()), gb(delivered_2d.particle_capacity());
  ConsoleCapture ca;
  link_list<delivered_2d>(40, n, s.hsml, s.x, a, ga);
  const std::string printed_a = ca.text();
  ca.clear();
  tree_search<delivered_2d>(40, n, s.hsml, s.x, b, gb);
  EXPECT_TRUE(same_pair_lists(a, b, n));
  EXPECT_EQ(ca.text(), printed_a);
}

// The grid storage carries nothing from one call into the next, on one thread or several: a set
// of fewer particles, with fewer pairs each, after a larger one.
template <Config C>
void expect_reused_storage_as_fresh() {
  auto big = make_state<C>();
  scatter<C>(big, 3000, -1.0, 1.0, 0.02, 21);
  auto small = make_state<C>();
  scatter<C>(small, 2500, -9.0, 9.0, 0.3, 22);

  SearchGrid<2> reused = make_search_grid<C>(), fresh = make_search_grid<C>();
  auto a = make_pair_list<C>();
  auto b = make_pair_list<C>();
  tree_search<C>(1, 3000, big.hsml, big.x, a, reused);
  tree_search<C>(1, 2500, small.hsml, small.x, a, reused);
  tree_search<C>(1, 2500, small.hsml, small.x, b, fresh);
  EXPECT_TRUE(same_pair_lists(a, b, 2500));
}

TEST(GridSearch, ReusedStorageGivesTheResultOfFreshStorage) {
  expect_reused_storage_as_fresh<plain<2>>();
  constexpr Config two = [] {
    Config c = plain<2>;
    c.threads = 2;
    return c;
  }();
  expect_reused_storage_as_fresh<two>();
}

TEST(GridSearch, ThreeCloseParticlesInOneCell) {
  constexpr Config c = plain<2>;
  auto s = make_state<c>();
  const double xy[3][2] = {{0.1, 0.1}, {0.2, 0.15}, {0.12, 0.3}};
  for (int i = 1; i <= 3; ++i) {
    s.x(1, i) = xy[i - 1][0];
    s.x(2, i) = xy[i - 1][1];
    s.hsml(i) = 0.5;
  }
  auto p = make_pair_list<c>();
  SearchGrid<2> g(c.particle_capacity());
  tree_search<c>(1, 3, s.hsml, s.x, p, g);
  ASSERT_EQ(p.niac, 3);
  const std::pair<int, int> want[] = {{1, 3}, {1, 2}, {2, 3}};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(p.pair_i(k), want[k - 1].first) << k;
    EXPECT_EQ(p.pair_j(k), want[k - 1].second) << k;
  }
}

// hsml(1) = 1 sets the cut-off 3 for every pair: particles 2 and 3 with hsml 0.5, 2.9 apart in
// neighbouring cells, interact, with the kernel at smoothing length 1.
TEST(GridSearch, TheFirstSmoothingLengthServesEveryPair) {
  constexpr Config c = plain<2>;
  auto s = make_state<c>();
  s.x(1, 1) = -8.0, s.x(2, 1) = -8.0, s.hsml(1) = 1.0;
  s.x(1, 2) = -1.0, s.x(2, 2) = 1.0, s.hsml(2) = 0.5;  // cells 10 wide: cell 1
  s.x(1, 3) = 1.9, s.x(2, 3) = 1.0, s.hsml(3) = 0.5;   // cell 2
  auto p = make_pair_list<c>();
  SearchGrid<2> g(c.particle_capacity());
  tree_search<c>(1, 3, s.hsml, s.x, p, g);
  ASSERT_EQ(p.niac, 1);
  EXPECT_EQ(p.pair_i(1), 2);
  EXPECT_EQ(p.pair_j(1), 3);
  EXPECT_NE(g.order_key(2), g.order_key(3));
  Vec<2> dx, dwdx;
  dx(1) = s.x(1, 2) - s.x(1, 3);
  dx(2) = 0.0;
  double w = 0;
  kernel<c>(std::sqrt(dx(1) * dx(1)), dx, 1.0, w, dwdx);
  EXPECT_EQ(p.w(1), w);
  EXPECT_EQ(p.dwdx(1, 1), dwdx(1));
  EXPECT_EQ(p.countiac(1), 0);
}

TEST(GridSearch, OneParticleHasNoPairButMustLieInTheRange) {
  constexpr Config c = plain<2>;
  auto s = make_state<c>();
  s.x(1, 1) = 10.0, s.x(2, 1) = -10.0, s.hsml(1) = 1.0;
  auto p = make_pair_list<c>();
  SearchGrid<2> g(c.particle_capacity());
  ConsoleCapture cap;
  tree_search<c>(20, 1, s.hsml, s.x, p, g);
  EXPECT_EQ(p.niac, 0);
  EXPECT_EQ(p.countiac(1), 0);
  EXPECT_EQ(g.order_key(1), CellGrid::offset(g.ngridx(1), 1, 1));  // the upper bound is in the last cell
  EXPECT_NE(cap.text().find(" **** Particles with no interactions: 1\n"), std::string::npos);

  s.x(2, 1) = -10.5;
  const std::string message = fatal_message([&] { tree_search<c>(1, 1, s.hsml, s.x, p, g); });
  EXPECT_EQ(message.substr(0, message.find('\n')), " >>> ERROR <<< : Particle out of range");
}

TEST(GridSearch, ParticleOutOfRangeStopsWithThreeLinesNamingTheDirection) {
  constexpr Config c = plain<2>;
  auto s = make_state<c>();
  for (int i = 1; i <= 9; ++i) s.x(1, i) = 0.1 * i, s.x(2, i) = 0.0, s.hsml(i) = 0.1;
  s.x(1, 7) = 1.0, s.x(2, 7) = 10.5;
  auto p = make_pair_list<c>();
  SearchGrid<2> g(c.particle_capacity());
  EXPECT_EQ(fatal_message([&] { tree_search<c>(1, 9, s.hsml, s.x, p, g); }),
            " >>> ERROR <<< : Particle out of range\n"
            "    Particle position: x( 7 2) = 10.5\n"
            "    Range: [xmin,xmax]( 2) =          [ -10.0, 10.0]");
  EXPECT_EQ(p.niac, 0);

  // A position that is not a number never becomes a cell.
  s.x(2, 7) = 0.0;
  s.x(1, 4) = std::numeric_limits<double>::quiet_NaN();
  const std::string message = fatal_message([&] { link_list<c>(1, 9, s.hsml, s.x, p, g); });
  EXPECT_EQ(testing::lines_of(message).at(1).substr(0, 30), "    Particle position: x( 4 1)");
}

// The list holds max_interaction pairs; the next accepted pair stops the search, after the
// pairs before it were stored in the walk's order.
TEST(GridSearch, CapacityStopsAtTheFirstPairBeyondIt) {
  constexpr Config c3 = [] {
    Config c = plain<2>;
    c.max_interaction = 3;
    return c;
  }();
  constexpr Config c2 = [] {
    Config c = plain<2>;
    c.max_interaction = 2;
    return c;
  }();
  auto s = make_state<c3>();
  for (int i = 1; i <= 3; ++i) s.x(1, i) = 0.01 * i, s.x(2, i) = 0.0, s.hsml(i) = 0.1;

  auto full = make_pair_list<c3>();
  SearchGrid<2> g(c3.particle_capacity());
  tree_search<c3>(1, 3, s.hsml, s.x, full, g);
  EXPECT_EQ(full.niac, 3);

  auto got = make_pair_list<c2>();
  auto want = make_pair_list<c2>();
  EXPECT_EQ(fatal_message([&] { tree_search<c2>(1, 3, s.hsml, s.x, got, g); }),
            " >>> Error <<< : too many interactions\n"
            "    too many interactions: 3 pairs found, capacity max_interaction = 2\n"
            "    raise it with the build item max_interaction=6 (make PARAM=\"max_interaction=6\")");
  oracle::WalkGrid<2> walk(c2.particle_capacity());
  EXPECT_EQ(fatal_message([&] { oracle::link_list<c2>(1, 3, s.hsml, s.x, want, walk); }),
            " >>> Error <<< : too many interactions");
  EXPECT_EQ(got.niac, 2);
  EXPECT_TRUE(same_pair_lists(got, want, 0));
  EXPECT_EQ(got.pair_i(2), full.pair_i(2));
  EXPECT_EQ(got.pair_j(2), full.pair_j(2));
}

// Background cells narrower than the cut-off: the box of ghsmlx cells misses pairs that interact;
// the search finds them, exactly as the walk with a box that covers the cut-off, and the same
// set as the direct search. ghsmlx keeps its documented value.
TEST(GridSearch, CellsNarrowerThanTheCutOffLoseNoPair) {
  constexpr Config c = plain<1>;
  auto s = make_state<c>();
  const int n = 300;  // 100 cells of 0.2
  s.x(1, 1) = 0.19;   // cell 51
  s.x(1, 2) = 0.41;   // cell 53, 0.22 away: inside the cut-off 0.3
  for (int k = 3; k <= n; ++k) s.x(1, k) = 3.0 + 0.02 * (k - 3);
  for (int k = 1; k <= n; ++k) s.hsml(k) = 0.1;

  auto got = make_pair_list<c>();
  SearchGrid<1> g(c.particle_capacity());
  tree_search<c>(1, n, s.hsml, s.x, got, g);
  EXPECT_EQ(g.ghsmlx(1), 1);
  ASSERT_GE(got.niac, 1);
  EXPECT_EQ(got.pair_i(1), 1);
  EXPECT_EQ(got.pair_j(1), 2);
  expect_same_as_walk<c>(s, n, oracle::Reach::covering);

  auto literal = make_pair_list<c>();
  oracle::WalkGrid<1> walk(c.particle_capacity());
  oracle::link_list<c>(1, n, s.hsml, s.x, literal, walk);
  EXPECT_LT(literal.niac, got.niac);
  EXPECT_NE(literal.pair_j(1), 2);

  auto direct = make_pair_list<c>();
  direct_find<c>(1, n, s.hsml, s.x, direct);
  EXPECT_EQ(pair_set(got), pair_set(direct));
}

// Where the box covers the cut-off, widening it changes nothing: the delivered tube.
TEST(GridSearch, DeliveredBoxAlreadyCoversTheCutOff) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  auto literal = make_pair_list<delivered_2d>();
  auto covering = make_pair_list<delivered_2d>();
  oracle::WalkGrid<2> g(delivered_2d.particle_capacity());
  oracle::link_list<delivered_2d>(1, n, s.hsml, s.x, literal, g);
  oracle::link_list<delivered_2d>(1, n, s.hsml, s.x, covering, g, oracle::Reach::covering);
  EXPECT_TRUE(same_pair_lists(covering, literal, n));
}

// With all smoothing lengths equal the grid search and the direct search find the same set.
TEST(GridSearch, SamePairSetAsTheDirectSearch) {
  auto s = make_state<delivered_2d>();
  const int n = testing::delivered_state(s);
  auto grid_pairs = make_pair_list<delivered_2d>();
  auto direct = make_pair_list<delivered_2d>();
  SearchGrid<2> g(delivered_2d.particle_capacity());
  tree_search<delivered_2d>(1, n, s.hsml, s.x, grid_pairs, g);
  direct_find<delivered_2d>(1, n, s.hsml, s.x, direct);
  EXPECT_EQ(pair_set(grid_pairs), pair_set(direct));
  for (int i = 1; i <= n; ++i) ASSERT_EQ(grid_pairs.countiac(i), direct.countiac(i)) << i;
}

}  // namespace
}  // namespace tessola
