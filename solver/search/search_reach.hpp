// Which smoothing length decides whether two particles form a pair. The direct search uses the
// mean of the pair's two, (hsml(i) + hsml(j)) · 0.5, for the cut-off support_scale times it and
// for the kernel. The grid searches (link_list, tree_search) use, with pair_h = first_particle,
// one smoothing length for every pair, that of particle 1; with pair_h = pair_mean the pair's
// mean, as the direct search does. With the mean, no pair reaches beyond support_scale times the
// largest smoothing length of its two particles. Whatever has to reach as far as the search (the
// band of the mirror walls, ghost_part.hpp; the kernel's smoothing length of the Courant time
// step, time_step.hpp) takes it from here.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// The smoothing length of every pair of the grid searches with pair_h = first_particle.
inline double grid_smoothing_length(const Arr<double>& hsml) { return hsml(1); }

// Whether the pair search of C takes each pair's mean smoothing length (the direct search, and
// the grid searches with pair_mean) rather than hsml(1) for every pair.
template <Config C>
constexpr bool pairs_take_mean_h() {
  return C.pair_search == PairSearch::direct_find || C.pair_h == PairH::pair_mean;
}

}  // namespace tessola
