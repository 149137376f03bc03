// The tree_search entry point of the pair search (pair_search = tree_search, the delivered
// choice). It is the linked-list search over the background grid: same arguments, results,
// messages and statistics as link_list (link_list.hpp), which it calls.
#pragma once

#include "solver/search/link_list.hpp"

namespace tessola {

template <Config C>
void tree_search(int current_step, int n, const Arr<double>& hsml, const Arr2<double, C.dim>& x,
                 PairList<C.dim>& pairs, SearchGrid<C.dim>& grid) {
  link_list<C>(current_step, n, hsml, x, pairs, grid);
}

}  // namespace tessola
