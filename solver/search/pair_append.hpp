// What the pair searches share once a pair is found: its difference vector and squared distance,
// and the append of the pair to the list.
#pragma once

#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/array.hpp"
#include "solver/support/capacity.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// The difference vector dx = x(i) - x(j) of the positions xi, xj (D adjacent components each)
// and its square, summed in ascending direction: dx(1)^2, then + dx(d)^2 for d = 2..D.
template <int D>
inline double separation(const double* xi, const double* xj, Vec<D>& dx) {
  dx(1) = xi[0] - xj[0];
  double rr = dx(1) * dx(1);
  for (int d = 2; d <= D; ++d) {
    dx(d) = xi[d - 1] - xj[d - 1];
    rr = rr + dx(d) * dx(d);
  }
  return rr;
}

// Stores the kernel value and gradient that evaluate(w, dwdx) computes as those of pair k.
template <Config C, class KernelEvaluation>
inline void store_kernel(PairList<C.dim>& pairs, int k, KernelEvaluation&& evaluate) {
  Vec<C.dim> tdwdx;
  evaluate(pairs.w(k), tdwdx);
  double* g = pairs.dwdx.at(k);
  for (int d = 1; d <= C.dim; ++d) g[d - 1] = tdwdx(d);
}

// Stores pair (i, j) as pair k of the list, with the kernel value and gradient that
// evaluate(w, dwdx) computes.
template <Config C, class KernelEvaluation>
inline void store_pair(PairList<C.dim>& pairs, int k, int i, int j, KernelEvaluation&& evaluate) {
  pairs.pair_i(k) = i;
  pairs.pair_j(k) = j;
  store_kernel<C>(pairs, k, evaluate);
}

// Stops the program when a search finds one pair more than the list holds: the search's message
// `overflow` and the figures (capacity.hpp). The list keeps the pair_capacity() pairs before it,
// readable, in pairs.niac.
template <Config C>
[[noreturn]] void stop_at_pair_capacity(PairList<C.dim>& pairs, const char* overflow) {
  pairs.niac = C.pair_capacity();
  fatal(std::string(overflow) + capacity_lines("too many interactions", static_cast<long long>(pairs.niac) + 1,
                                               "pairs found", "max_interaction", C.pair_capacity()));
}

// Appends pair (i, j) as pair niac + 1 of the list: counts it for both particles in countiac
// (the zero-based storage of pairs.countiac) and stores the kernel value and gradient that
// evaluate(w, dwdx) computes. A list that already holds pair_capacity() pairs stops the program
// (stop_at_pair_capacity).
template <Config C, class KernelEvaluation>
inline void append_pair(PairList<C.dim>& pairs, int& niac, int* countiac, int i, int j, const char* overflow,
                        KernelEvaluation&& evaluate) {
  if (niac == C.pair_capacity()) stop_at_pair_capacity<C>(pairs, overflow);
  niac = niac + 1;
  countiac[i - 1] += 1;
  countiac[j - 1] += 1;
  store_pair<C>(pairs, niac, i, j, evaluate);
}

}  // namespace tessola
