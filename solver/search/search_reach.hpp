// Which smoothing length decides whether two particles form a pair. The grid searches (link_list,
// tree_search) use one smoothing length for every pair, that of particle 1, for the cut-off
// support_scale · hsml(1) and the kernel; the direct search uses the mean of the pair's two,
// (hsml(i) + hsml(j)) · 0.5. Whatever has to reach as far as the search (the band of the mirror
// walls, ghost_part.hpp) takes it from here.
#pragma once

#include "solver/support/array.hpp"

namespace tessola {

// The smoothing length of every pair of the grid searches.
inline double grid_smoothing_length(const Arr<double>& hsml) { return hsml(1); }

}  // namespace tessola
