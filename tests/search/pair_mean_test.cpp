// The grid searches with pair_h = pair_mean against the direct search: each pair measured with its
// own mean smoothing length gives the direct search's pairs and kernel values, bit for bit, on any
// number of threads, in the walk's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>

#include "search/pair_compare.hpp"
#include "search/tube_state.hpp"
#include "solver/boundary/ghost_part.hpp"
#include "solver/driver/input.hpp"
#include "solver/search/direct_find.hpp"
#include "solver/search/link_list.hpp"
#include "solver/search/tree_search.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

using testing::same_pair_lists;

template <Config C, int Threads>
constexpr Config on_threads = [] {
  Config c = C;
  c.threads = Threads;
  return c;
}();

template <Config C>
constexpr Config with_pair_mean = [] {
  Config c = C;
  c.pair_h = PairH::pair_mean;
  return c;
}();

// The tubes, with their smoothing lengths as generated; the pair lists have room for a spread of
// smoothing lengths.
constexpr Config tube_1d = [] {
  Config c = testing::one_d_tube;
  c.resolution = 6;  // 2400 particles: enough for every thread of the search
  c.kernel_type = KernelType::cubic_spline;
  c.max_interaction = 200000;
  return c;
}();
constexpr Config tube_1d_gaussian = [] {
  Config c = tube_1d;
  c.kernel_type = KernelType::gaussian;
  return c;
}();
constexpr Config tube_2d = [] {
  Config c;
  c.max_interaction = 600000;
  return c;
}();
constexpr Config tube_2d_quintic = [] {
  Config c = tube_2d;
  c.resolution = 3;  // 3600 real particles
  c.kernel_type = KernelType::quintic_spline;
  c.max_interaction = 900000;
  return c;
}();

// Smoothing lengths of particles 1..n that vary randomly and smoothly along the tube, from
// hsml(i) to `spread` times it: a wave of random phase in each direction and a random part of
// its own for every particle.
template <int D>
void spread_smoothing_lengths(ParticleState<D>& s, int n, double spread, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> phase(0.0, 6.283185307179586), jitter(-0.15, 0.15);
  const double a = phase(rng), b = phase(rng);
  for (int i = 1; i <= n; ++i) {
    double u = 0.5 + 0.3 * std::sin(40.0 * s.x(1, i) + a) + jitter(rng);
    if constexpr (D >= 2) u += 0.15 * std::sin(300.0 * s.x(2, i) + b);
    u = std::clamp(u, 0.0, 1.0);
    s.hsml(i) = s.hsml(i) * std::exp(std::log(spread) * u);
  }
}

// The pairs of a list with the bits of w and dwdx, whatever their order.
template <int D>
std::map<std::pair<int, int>, std::array<std::uint64_t, D + 1>> valued_pairs(const PairList<D>& pairs) {
  std::map<std::pair<int, int>, std::array<std::uint64_t, D + 1>> set;
  for (int k = 1; k <= pairs.niac; ++k) {
    std::array<std::uint64_t, D + 1> bits;
    bits[0] = std::bit_cast<std::uint64_t>(pairs.w(k));
    for (int d = 1; d <= D; ++d) bits[d] = std::bit_cast<std::uint64_t>(pairs.dwdx(d, k));
    set[{pairs.pair_i(k), pairs.pair_j(k)}] = bits;
  }
  return set;
}

// The same pairs with the same bits of w and dwdx and the same counts, in any order. Reports the
// first difference.
template <int D>
::testing::AssertionResult same_valued_pairs(const PairList<D>& got, const PairList<D>& want, int n) {
  const auto g = valued_pairs(got), w = valued_pairs(want);
  if (g.size() != static_cast<std::size_t>(got.niac)) return ::testing::AssertionFailure() << "a pair twice";
  for (const auto& [pair, bits] : w) {
    const auto it = g.find(pair);
    if (it == g.end())
      return ::testing::AssertionFailure() << "pair (" << pair.first << ", " << pair.second << ") missing";
    if (it->second != bits)
      return ::testing::AssertionFailure() << "pair (" << pair.first << ", " << pair.second << "): kernel differs";
  }
  if (g.size() != w.size())
    return ::testing::AssertionFailure() << g.size() << " pairs, expected " << w.size();
  for (int i = 1; i <= n; ++i)
    if (got.countiac(i) != want.countiac(i))
      return ::testing::AssertionFailure() << "countiac(" << i << ") " << got.countiac(i) << ", expected "
                                           << want.countiac(i);
  return ::testing::AssertionSuccess();
}

// The grid search of C on Threads threads: the direct search's pairs, and the list of one thread,
// order included.
template <Config C, int Threads>
void expect_direct_pairs_on(const ParticleState<C.dim>& s, int n, const PairList<C.dim>& direct,
                            const PairList<C.dim>& one_thread) {
  constexpr Config T = on_threads<C, Threads>;
  SCOPED_TRACE(::testing::Message() << Threads << " threads");
  auto linked = make_pair_list<T>();
  auto tree = make_pair_list<T>();
  SearchGrid<T.dim> g = make_search_grid<T>();
  link_list<T>(1, n, s.hsml, s.x, linked, g);
  tree_search<T>(1, n, s.hsml, s.x, tree, g);
  EXPECT_TRUE(same_valued_pairs(linked, direct, n));
  EXPECT_TRUE(same_pair_lists(linked, one_thread, n));
  EXPECT_TRUE(same_pair_lists(tree, one_thread, n));
  EXPECT_EQ(linked.chunks.count, Threads);  // the list was long enough to be divided
}

// The tube of C with smoothing lengths spread by `spread`, searched by link_list and tree_search
// with pair_mean on 1, 2 and 3 threads and by the direct search. With mirrors, the ghosts of the
// two-dimensional tube's walls follow the spread smoothing lengths.
template <Config Tube>
void expect_direct_pairs(double spread, unsigned seed, bool mirrors) {
  constexpr Config C = with_pair_mean<Tube>;
  auto s = make_state<C>();
  int ntotal = 0;
  if constexpr (C.dim == 1) {
    shock_tube<C>(s, ntotal);
  } else {
    shock_tube_2d<C>(s, ntotal);
  }
  spread_smoothing_lengths(s, ntotal, spread, seed);
  int n = ntotal;
  if constexpr (C.dim == 2) {
    if (mirrors) n += build_ghosts<C>(ntotal, s);
  }
  const auto [lo, hi] = std::minmax_element(s.hsml.data(), s.hsml.data() + n);
  ASSERT_GT(*hi / *lo, 0.7 * spread);
  ASSERT_LT(s.hsml(1), *hi);

  auto direct = make_pair_list<C>();
  direct_find<C>(1, n, s.hsml, s.x, direct);
  ASSERT_GE(direct.niac, pair_chunk_minimum);
  auto one = make_pair_list<C>();
  SearchGrid<C.dim> g = make_search_grid<C>();
  link_list<C>(1, n, s.hsml, s.x, one, g);
  EXPECT_TRUE(same_valued_pairs(one, direct, n));
  expect_direct_pairs_on<C, 2>(s, n, direct, one);
  expect_direct_pairs_on<C, 3>(s, n, direct, one);
}

TEST(PairMean, GridSearchesGiveTheDirectPairsOnEveryThreadCount) {
  struct Case {
    const char* tube;
    void (*run)(double spread, unsigned seed, bool mirrors);
    double spread;
    unsigned seed;
    bool mirrors;
  };
  const Case cases[] = {
      {"1-D, 2400 particles, cubic spline", expect_direct_pairs<tube_1d>, 5.0, 1, false},
      {"1-D, 2400 particles, Gaussian", expect_direct_pairs<tube_1d_gaussian>, 3.0, 2, false},
      {"2-D delivered with mirrors, Gaussian", expect_direct_pairs<tube_2d>, 4.0, 3, true},
      {"2-D k = 3, quintic spline", expect_direct_pairs<tube_2d_quintic>, 3.0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tube << ", h spread " << c.spread);
    c.run(c.spread, c.seed, c.mirrors);
  }
}

// With one smoothing length for every particle each pair's mean is that length, so pair_mean
// gives the list of first_particle: the same pairs, kernel values and order.
TEST(PairMean, EqualSmoothingLengthsGiveTheFirstParticleList) {
  constexpr Config mean = with_pair_mean<tube_2d>;
  auto s = make_state<mean>();
  const int n = testing::delivered_state(s);
  auto first = make_pair_list<tube_2d>();
  auto got = make_pair_list<mean>();
  SearchGrid<2> g(mean.particle_capacity());
  tree_search<tube_2d>(1, n, s.hsml, s.x, first, g);
  tree_search<mean>(1, n, s.hsml, s.x, got, g);
  EXPECT_TRUE(same_pair_lists(got, first, n));
}

// A small particle 1 and two large ones 5 apart: only their mean reaches, and the fine cells are
// sized by the largest smoothing length, not by hsml(1).
TEST(PairMean, PairsBeyondTheFirstParticlesReachAreFound) {
  constexpr Config mean = with_pair_mean<tube_2d>;
  auto s = make_state<mean>();
  s.x(1, 1) = -9.0, s.x(2, 1) = -9.0, s.hsml(1) = 0.01;
  s.x(1, 2) = 0.0, s.x(2, 2) = 0.0, s.hsml(2) = 2.0;
  s.x(1, 3) = 3.0, s.x(2, 3) = 4.0, s.hsml(3) = 1.5;
  auto got = make_pair_list<mean>();
  auto direct = make_pair_list<mean>();
  SearchGrid<2> g(mean.particle_capacity());
  link_list<mean>(1, 3, s.hsml, s.x, got, g);
  direct_find<mean>(1, 3, s.hsml, s.x, direct);
  ASSERT_EQ(got.niac, 1);
  EXPECT_TRUE(same_pair_lists(got, direct, 3));
}

// Smoothing lengths that are zero, negative, infinite, not a number, or whose cut-off squares
// out of the normal range, among ordinary ones and coincident particles: the direct search's
// pairs and values.
TEST(PairMean, ExtremeSmoothingLengthsGiveTheDirectPairs) {
  constexpr Config mean = with_pair_mean<tube_2d>;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double firsts[] = {0.0, -0.01, 1e-160, 1e151, inf, nan, 0.01};
  const double others[] = {0.01, 0.0, -0.005, 1e-160, 0.03, nan, 1e151, inf, 0.02};
  for (double h1 : firsts) {
    SCOPED_TRACE(::testing::Message() << "hsml(1) " << h1);
    auto s = make_state<mean>();
    const int n = 40;
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    for (int i = 1; i <= n; ++i) {
      s.x(1, i) = i % 7 == 0 ? s.x(1, i - 1) : u(rng);
      s.x(2, i) = i % 7 == 0 ? s.x(2, i - 1) : u(rng);
      s.hsml(i) = i == 1 ? h1 : others[i % 9];
    }
    auto got = make_pair_list<mean>();
    auto direct = make_pair_list<mean>();
    SearchGrid<2> g(mean.particle_capacity());
    link_list<mean>(1, n, s.hsml, s.x, got, g);
    direct_find<mean>(1, n, s.hsml, s.x, direct);
    EXPECT_GT(direct.niac, 0);
    EXPECT_TRUE(same_valued_pairs(got, direct, n));
  }
}

}  // namespace
}  // namespace tessola
