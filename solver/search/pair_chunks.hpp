// The pair list divided among threads, and the loop over the pairs that keeps every particle's
// sums in the order of the plain loop k = 1..niac.
//
// The plain loop adds what pair k gives to its first particle i and to its second particle j, for
// k in ascending order. A particle's sum is therefore its contributions in ascending pair order,
// and the bits of the sum depend on that order. The searches list the pairs by ascending first
// particle, so the list falls into chunks of consecutive first particles: chunk t owns the
// particles first_particle[t] .. first_particle[t+1]-1 and the pairs whose first particle is one
// of them. A particle of chunk t receives contributions from
//   - pairs of earlier chunks, whose second particle it is ("cross" pairs): all of them come
//     before the pairs of chunk t in the list;
//   - the pairs of chunk t, in which it is the first or the second particle.
// So the thread of chunk t first adds, in ascending pair order, what the cross pairs of the
// earlier chunks give to its particles (computing those pair terms again: they are pure
// functions), and then runs the plain loop over the pairs of its chunk, adding to the second
// particle only when that particle is its own; what a pair gives to a particle of a later chunk
// is added by that chunk's thread. Each thread writes the sums of its own particles only, the
// threads need not wait for one another, and every sum is added in the order of the plain loop.
//
// Any division gives the same bits, so the division is the simplest: made once per list, from the
// list alone, at equal numbers of pairs moved back to the first pair of a particle.
#pragma once

#include <algorithm>
#include <limits>
#include <optional>

#include "solver/driver/state.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

// A list shorter than this is visited by one thread.
inline constexpr int pair_chunk_minimum = 8192;

namespace pair_chunk_detail {

// One chunk owning every particle and every pair, for n particles.
template <int D>
void keep_one_chunk(int n, PairList<D>& pairs) {
  PairChunks& ch = pairs.chunks;
  ch.count = 1;
  ch.first_particle[0] = 1;
  ch.first_particle[1] = n + 1;
  ch.first_pair[0] = 1;
  ch.first_pair[1] = pairs.niac + 1;
}

// countiac(i) for particles 1..n: the pairs of each, counted on one thread.
template <int D>
void count_in_order(int n, PairList<D>& pairs) {
  int* countiac = pairs.countiac.data();
  const int* pi = pairs.pair_i.data();  // pi[k - 1] is pair_i(k)
  const int* pj = pairs.pair_j.data();
  std::fill(countiac, countiac + n, 0);
  for (int k = 0; k < pairs.niac; ++k) {
    countiac[pi[k] - 1] += 1;
    countiac[pj[k] - 1] += 1;
  }
}

// The chunk boundaries of `chunks` chunks of particles 1..n: chunk t begins at pair
// niac · t / chunks + 1, moved back to the first pair of its particle (so a chunk may be empty).
template <int D>
void place_boundaries(int n, int chunks, PairList<D>& pairs) {
  PairChunks& ch = pairs.chunks;
  const int niac = pairs.niac;
  const int* pi = pairs.pair_i.data();
  ch.first_particle[0] = 1;
  ch.first_pair[0] = 1;
  ch.first_particle[chunks] = n + 1;
  ch.first_pair[chunks] = niac + 1;
  for (int t = 1; t < chunks; ++t) {
    int k = static_cast<int>(static_cast<long long>(niac) * t / chunks) + 1;
    k = std::max(k, ch.first_pair[t - 1]);
    while (k > ch.first_pair[t - 1] && pi[k - 2] == pi[k - 1]) --k;
    ch.first_pair[t] = k;
    ch.first_particle[t] = k > ch.first_pair[t - 1] ? pi[k - 1] : ch.first_particle[t - 1];
  }
}

// The cross pairs of every chunk (cross[t], ascending), with the check that the division holds:
// every pair of chunk t has its first particle in the chunk and its second in it or a later one.
// With `count`, also counts what the chunk's own pairs give its particles. False when it does not
// hold.
template <int D>
bool find_cross_pairs(int chunks, PairList<D>& pairs, bool count) {
  PairChunks& ch = pairs.chunks;
  int* countiac = pairs.countiac.data();
  const int* pi = pairs.pair_i.data();
  const int* pj = pairs.pair_j.data();
  bool holds[max_threads];
  parallel_parts(chunks, [&](int t) {
    const int lo = ch.first_particle[t], hi = ch.first_particle[t + 1];
    int* cross = ch.cross[t].data();
    int found = 0;
    bool ok = lo <= hi;
    if (count && ok) std::fill(countiac + lo - 1, countiac + hi - 1, 0);
    for (int k = ch.first_pair[t]; ok && k < ch.first_pair[t + 1]; ++k) {
      const int i = pi[k - 1], j = pj[k - 1];
      ok = i >= lo && i < hi && j >= lo;
      if (!ok) break;
      if (count) countiac[i - 1] += 1;
      if (j >= hi) {
        cross[found++] = k;
      } else if (count) {
        countiac[j - 1] += 1;
      }
    }
    ch.ncross[t] = found;
    holds[t] = ok;
  });
  return std::all_of(holds, holds + chunks, [](bool ok) { return ok; });
}

// Adds to countiac the cross pairs that every chunk's particles are the second particle of.
template <int D>
void count_cross_pairs(int chunks, PairList<D>& pairs) {
  const PairChunks& ch = pairs.chunks;
  int* countiac = pairs.countiac.data();
  const int* pj = pairs.pair_j.data();
  parallel_parts(chunks, [&](int t) {
    const int lo = ch.first_particle[t], hi = ch.first_particle[t + 1];
    for (int u = 0; u < t; ++u)
      for (int c = 0; c < ch.ncross[u]; ++c) {
        const int j = pj[ch.cross[u].data()[c] - 1];
        if (j >= lo && j < hi) countiac[j - 1] += 1;
      }
  });
}

}  // namespace pair_chunk_detail

// Divides the pairs of particles 1..n into pairs.chunks.capacity() chunks of about equal numbers
// of pairs, each beginning at the first pair of a particle (see the top of this file). The
// division holds when every pair lies in the chunk of its first particle and its second particle
// lies in that chunk or a later one, which is so for the lists of the searches (ascending first
// particles, second particle above the first); a list for which it does not hold, or one shorter
// than pair_chunk_minimum, keeps one chunk. With `count`, also sets countiac(i) to the number of
// pairs of particle i, for particles 1..n.
template <int D>
void divide_pairs(int n, PairList<D>& pairs, bool count = false) {
  using namespace pair_chunk_detail;
  const int chunks = pairs.chunks.capacity();
  if (chunks > 1 && pairs.niac >= pair_chunk_minimum) {
    place_boundaries(n, chunks, pairs);
    if (find_cross_pairs(chunks, pairs, count)) {
      pairs.chunks.count = chunks;
      if (count) count_cross_pairs(chunks, pairs);
      return;
    }
  }
  keep_one_chunk(n, pairs);
  if (count) count_in_order(n, pairs);
}

// Particle work that goes with a pair loop over particles 1..n (sum_over_pairs below): nothing.
inline constexpr auto no_particle_work = [](int, int) {};

namespace pair_chunk_detail {

// What a pair term gives to its particles: the value it returned, or nothing when it returned an
// empty std::optional (a pair that adds nothing, not even a zero).
template <class V>
inline const V* contribution(const V& v) {
  return &v;
}
template <class V>
inline const V* contribution(const std::optional<V>& v) {
  return v ? &*v : nullptr;
}

// The work of one chunk: particles lo..hi-1 (those of them in 1..n prepared and finished), the
// cross pairs of the chunks before it, then its own pairs first_pair..end_pair-1, adding to the
// particles 1..n only. Flattened, so that the pair terms and the additions are compiled into the
// loops.
template <int D, class Before, class Term, class AddI, class AddJ, class After>
[[gnu::flatten]] void sum_chunk(const PairList<D>& pairs, int t, int lo, int hi, int first_pair, int end_pair, int n,
                                Before& before, Term& term, AddI& add_i, AddJ& add_j, After& after) {
  const int* pi = pairs.pair_i.data();
  const int* pj = pairs.pair_j.data();
  const PairChunks& ch = pairs.chunks;
  const int first = std::max(lo, 1), last = std::min(hi - 1, n);
  // Second particles below `end` are this chunk's and wanted.
  const int end = static_cast<int>(std::min<long long>(hi, static_cast<long long>(n) + 1));
  if (first <= last) before(first, last);
  // What the pairs of the earlier chunks give to this chunk's particles.
  for (int u = 0; u < t; ++u) {
    const int* cross = ch.cross[u].data();
    for (int c = 0; c < ch.ncross[u]; ++c) {
      const int k = cross[c];
      const int j = pj[k - 1];
      if (j < lo || j >= end) continue;
      const auto v = term(k, pi[k - 1], j);
      if (const auto* given = contribution(v)) add_j(j, *given);
    }
  }
  // The plain loop over the chunk's own pairs.
  for (int k = first_pair; k < end_pair; ++k) {
    const int i = pi[k - 1], j = pj[k - 1];
    if (i > n) continue;
    const auto v = term(k, i, j);
    const auto* given = contribution(v);
    if (given == nullptr) continue;
    add_i(i, *given);
    if (j < end) add_j(j, *given);
  }
  if (first <= last) after(first, last);
}

}  // namespace pair_chunk_detail

// The loop over the pairs that sums what every pair gives to particles 1..n, the particles whose
// sums are wanted:
//   1. before(first, last) prepares (clears) the sums of particles first..last;
//   2. for every pair k whose first particle i = pair_i(k) is one of them, with j = pair_j(k):
//      v = term(k, i, j), then add_i(i, v), and add_j(j, v) when j is one of them too. A term
//      returns its value, or a std::optional of it that is empty for a pair that adds nothing
//      (not even a zero): the adds are then not called, and receive the value itself otherwise;
//   3. after(first, last) finishes (scales) the sums of particles first..last.
// Particles above n receive nothing: a pair of two of them is not even computed, nor (on several
// threads) a cross pair that would give to one of them only.
// Every particle receives its additions in ascending pair order, as in the plain loop, whatever
// the number of chunks (see the top of this file): each chunk's thread prepares, sums and
// finishes its own particles. before, add_i, add_j and after may write only what belongs to
// their particles.
template <int D, class Before, class Term, class AddI, class AddJ, class After>
void sum_over_pairs(const PairList<D>& pairs, int n, Before&& before, Term&& term, AddI&& add_i, AddJ&& add_j,
                    After&& after) {
  const PairChunks& ch = pairs.chunks;
  if (ch.count <= 1) {
    // One chunk: every particle and every pair, in plain order.
    pair_chunk_detail::sum_chunk(pairs, 0, 1, std::numeric_limits<int>::max(), 1, pairs.niac + 1, n, before, term,
                                 add_i, add_j, after);
    return;
  }
  parallel_parts(ch.count, [&](int t) {
    pair_chunk_detail::sum_chunk(pairs, t, ch.first_particle[t], ch.first_particle[t + 1], ch.first_pair[t],
                                 ch.first_pair[t + 1], n, before, term, add_i, add_j, after);
  });
}

// The same loop without particle work, adding to every particle: for every pair,
// v = term(k, i, j), add_i(i, v) and add_j(j, v), each particle's additions in ascending pair
// order.
template <int D, class Term, class AddI, class AddJ>
void for_each_pair(const PairList<D>& pairs, Term&& term, AddI&& add_i, AddJ&& add_j) {
  sum_over_pairs(pairs, std::numeric_limits<int>::max(), no_particle_work, term, add_i, add_j, no_particle_work);
}

}  // namespace tessola
