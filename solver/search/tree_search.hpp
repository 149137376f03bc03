// The tree_search entry point of the pair search (pair_search = tree_search, the delivered choice). It is
// the linked-list search over the background grid: same arguments, results, messages and
// statistics as link_list, from one implementation (link_list.hpp).
#pragma once

#include "solver/search/link_list.hpp"

namespace tessola {

template <Config C>
void tree_search(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
                 PairList<C.dim>& pairs, SearchGrid<C.dim>& grid) {
  find_grid_pairs<C>(n, hsml, x, pairs, grid);
  pair_statistics<C>(current_step, n, pairs.niac, pairs.countiac);
}

}  // namespace tessola
