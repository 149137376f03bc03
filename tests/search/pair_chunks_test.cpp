// The pair list divided among threads, and the loop that sums over it: every particle's sum must
// have the bits of the plain loop k = 1..niac, whatever the number of chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "solver/search/pair_chunks.hpp"

namespace tessola {
namespace {

// A list of particles 1..n like the searches make: ascending first particles, each with partners
// above it, most of them near it and some far above (as mirror particles are, which come last).
PairList<2> search_like_list(int n, int threads, unsigned seed) {
  PairList<2> pairs(400000, n, threads);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> near(1, 40), partners(0, 12), far(1, 50);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  int k = 0;
  for (int i = 1; i < n; ++i) {
    std::vector<int> js;
    for (int c = partners(rng); c > 0; --c) js.push_back(std::min(n, i + near(rng)));
    if (far(rng) <= 5) js.push_back(n - far(rng) + 1);
    std::sort(js.begin(), js.end());
    js.erase(std::unique(js.begin(), js.end()), js.end());
    for (int j : js) {
      if (j <= i) continue;
      ++k;
      pairs.pair_i(k) = i;
      pairs.pair_j(k) = j;
      pairs.w(k) = value(rng);  // sums whose bits depend on the order of the additions
    }
  }
  pairs.niac = k;
  return pairs;
}

// Sums of w over the pairs of every particle, and the sums of w^2 halved at the end, through the
// loop of pair_chunks.hpp.
std::vector<double> sums(const PairList<2>& pairs, int n, int wanted = -1) {
  std::vector<double> a(static_cast<std::size_t>(n) + 1, -1.0), b(a);
  sum_over_pairs(
      pairs, wanted < 0 ? n : wanted,
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) a[i] = b[i] = 0.0;
      },
      [&](int k, int, int) { return std::pair<double, double>{pairs.w(k), pairs.w(k) * pairs.w(k)}; },
      [&](int i, const std::pair<double, double>& v) {
        a[i] += v.first;
        b[i] += v.second;
      },
      [&](int j, const std::pair<double, double>& v) {
        a[j] -= v.first;
        b[j] += v.second;
      },
      [&](int first, int last) {
        for (int i = first; i <= last; ++i) b[i] = 0.5 * b[i];
      });
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The plain loop, for comparison; with `wanted`, only particles 1..wanted are touched.
std::vector<double> plain_sums(const PairList<2>& pairs, int n, int wanted = -1) {
  const int m = wanted < 0 ? n : wanted;
  std::vector<double> a(static_cast<std::size_t>(n) + 1, -1.0), b(a);
  for (int i = 1; i <= m; ++i) a[i] = b[i] = 0.0;
  for (int k = 1; k <= pairs.niac; ++k) {
    const int i = pairs.pair_i(k), j = pairs.pair_j(k);
    if (i <= m) {
      a[i] += pairs.w(k);
      b[i] += pairs.w(k) * pairs.w(k);
    }
    if (j <= m) {
      a[j] -= pairs.w(k);
      b[j] += pairs.w(k) * pairs.w(k);
    }
  }
  for (int i = 1; i <= m; ++i) b[i] = 0.5 * b[i];
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](double p, double q) {
           return std::bit_cast<std::uint64_t>(p) == std::bit_cast<std::uint64_t>(q);
         });
}

TEST(PairChunks, SumsHaveTheBitsOfThePlainLoopOnEveryChunkCount) {
  const int n = 6000;
  for (int threads : {1, 2, 3, 5}) {
    SCOPED_TRACE(threads);
    PairList<2> pairs = search_like_list(n, threads, 17);
    ASSERT_GT(pairs.niac, pair_chunk_minimum);
    divide_pairs(n, pairs, true);
    EXPECT_EQ(pairs.chunks.count, threads);
    EXPECT_TRUE(same_bits(sums(pairs, n), plain_sums(pairs, n)));
    // Only the wanted particles' sums (as the real particles' before the mirrors): the others
    // keep what they held.
    EXPECT_TRUE(same_bits(sums(pairs, n, n - 700), plain_sums(pairs, n, n - 700)));

    // The counts are those of the plain loop.
    std::vector<int> count(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 1; k <= pairs.niac; ++k) ++count[pairs.pair_i(k)], ++count[pairs.pair_j(k)];
    for (int i = 1; i <= n; ++i) ASSERT_EQ(pairs.countiac(i), count[i]) << i;
  }
}

// The division is the list's alone: chunks of about equal numbers of pairs, each beginning at the
// first pair of a particle, the same whatever list was divided before.
TEST(PairChunks, TheDivisionFollowsTheListAlone) {
  const int n = 6000;
  for (int threads : {2, 3, 5}) {
    SCOPED_TRACE(threads);
    PairList<2> pairs = search_like_list(n, threads, 31);
    PairList<2> other = search_like_list(n / 2, threads, 32);
    divide_pairs(n, pairs);
    const PairChunks first = pairs.chunks;
    divide_pairs(n / 2, other);
    pairs.chunks = other.chunks;  // the division of another list, with fewer particles
    divide_pairs(n, pairs);
    ASSERT_EQ(pairs.chunks.count, threads);
    EXPECT_EQ(pairs.chunks.first_pair, first.first_pair);
    EXPECT_EQ(pairs.chunks.first_particle, first.first_particle);
    const int most = 13;  // partners of one particle at most
    for (int t = 0; t < threads; ++t) {
      const int k = pairs.chunks.first_pair[t];
      EXPECT_NEAR(k - 1, static_cast<double>(pairs.niac) * t / threads, most) << t;
      if (t > 0) EXPECT_NE(pairs.pair_i(k - 1), pairs.pair_i(k)) << t;
      EXPECT_EQ(pairs.chunks.first_particle[t], t == 0 ? 1 : pairs.pair_i(k)) << t;
    }
    EXPECT_TRUE(same_bits(sums(pairs, n), plain_sums(pairs, n)));
  }
}

// A pair term that returns an empty std::optional adds nothing, not even a zero: a particle whose
// pairs all add nothing keeps the -0.0 it was cleared to (+0.0 would follow from adding a zero),
// and the others have the sums of the plain loop without those pairs, on every chunk count.
TEST(PairChunks, APairThatAddsNothingIsLeftOut) {
  const int n = 6000;
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    PairList<2> pairs = search_like_list(n, threads, 41);
    divide_pairs(n, pairs, true);
    const int lonely = pairs.pair_i(pairs.niac / 2);  // every pair of this particle adds nothing
    auto adds = [&](int k) { return pairs.w(k) > -0.5 && pairs.pair_i(k) != lonely && pairs.pair_j(k) != lonely; };
    std::vector<double> got(static_cast<std::size_t>(n) + 1), want(got);
    sum_over_pairs(
        pairs, n,
        [&](int first, int last) {
          for (int i = first; i <= last; ++i) got[i] = -0.0;
        },
        [&](int k, int, int) -> std::optional<double> {
          if (!adds(k)) return std::nullopt;
          return pairs.w(k);
        },
        [&](int i, double v) { got[i] += v; }, [&](int j, double v) { got[j] -= v; }, no_particle_work);
    for (int i = 1; i <= n; ++i) want[i] = -0.0;
    for (int k = 1; k <= pairs.niac; ++k) {
      if (!adds(k)) continue;
      want[pairs.pair_i(k)] += pairs.w(k);
      want[pairs.pair_j(k)] -= pairs.w(k);
    }
    EXPECT_TRUE(std::signbit(got[lonely]) && got[lonely] == 0.0);
    EXPECT_TRUE(same_bits(got, want));
  }
}

// A list that the searches would not make (a second particle below its first, in an earlier
// chunk) keeps one chunk, and its sums are still those of the plain loop.
TEST(PairChunks, AListOutOfOrderKeepsOneChunk) {
  const int n = 6000;
  PairList<2> pairs = search_like_list(n, 2, 23);
  const int k = pairs.niac - 10;
  pairs.pair_j(k) = 1;
  divide_pairs(n, pairs, true);
  EXPECT_EQ(pairs.chunks.count, 1);
  EXPECT_TRUE(same_bits(sums(pairs, n), plain_sums(pairs, n)));
  EXPECT_EQ(pairs.countiac(1), 1 + std::count(&pairs.pair_i(1), &pairs.pair_i(1) + pairs.niac, 1));
}

}  // namespace
}  // namespace tessola
