// Direct pair search: every pair of particles is tested against the interaction radius.
#pragma once

#include <cmath>

#include "solver/driver/state.hpp"
#include "solver/search/kernel.hpp"
#include "solver/search/pair_append.hpp"
#include "solver/search/pair_chunks.hpp"
#include "solver/search/pair_statistics.hpp"
#include "solver/support/array.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

// Builds the pair list of particles 1..n: a pair (i, j), i < j, interacts when its distance
// r is below support_scale times the mean smoothing length (hsml(i) + hsml(j)) · 0.5. The test
// is strict and is made on r itself, not on its square. Pairs are stored in lexicographic order
// of (i, j), with the kernel evaluated at the mean smoothing length; dx = x(i) − x(j).
// countiac(i) counts the pairs of particle i. The list holds pair_capacity() pairs; one more
// accepted pair stops the program.
template <Config C>
void find_direct_pairs(int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x, PairList<C.dim>& pairs) {
  constexpr int D = C.dim;
  const double scale_k = C.support_scale();
  if (n > 0) {
    x.require(n);
    hsml.require(n);
    pairs.countiac.require(n);
  }

  int* countiac = pairs.countiac.data();
  for (int i = 0; i < n; ++i) countiac[i] = 0;
  int niac = 0;

  const double* xs = x.data();
  const double* hs = hsml.data();
  for (int i = 1; i <= n - 1; ++i) {
    const double* xi = xs + static_cast<long>(i - 1) * D;
    const double hi = hs[i - 1];
    for (int j = i + 1; j <= n; ++j) {
      Vec<D> dxiac;
      const double driac = separation<D>(xi, xs + static_cast<long>(j - 1) * D, dxiac);
      const double mhsml = (hi + hs[j - 1]) * 0.5;
      const double r = std::sqrt(driac);
      if (r < scale_k * mhsml) {
        append_pair<C>(pairs, niac, countiac, i, j, " >>> ERROR <<< : Too many interactions",
                       [&](double& w, Vec<D>& tdwdx) { kernel<C>(r, dxiac, mhsml, w, tdwdx); });
      }
    }
  }
  pairs.niac = niac;
}

// The direct search of the configuration (pair_search = direct_find): the pair list, then the
// statistics of its counts every status_interval steps.
template <Config C>
void direct_find(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
                 PairList<C.dim>& pairs) {
  find_direct_pairs<C>(n, hsml, x, pairs);
  divide_pairs(n, pairs);
  pair_statistics<C>(current_step, n, pairs.niac, pairs.countiac);
}

}  // namespace tessola
