// What the pair loops of the physics share: the two contributions of one pair, and the
// velocity difference of a pair projected onto the kernel gradient.
//
// Every pair k of the list is visited once, with i = pair_i(k), j = pair_j(k) and dwdx(., k) the
// kernel gradient with respect to the position of i (x_ij = x(i) - x(j)). A pair function
// computes what the pair adds to each of its two particles and changes nothing; the loop adds the
// two contributions to the particles' sums in ascending pair order. Subtracting a value and
// adding its negation give the same bits, so a contribution that the sum loses is returned
// negated. A pair that adds nothing at all (not even a zero) returns an empty std::optional
// (std::nullopt), and the loop then adds nothing (sum_over_pairs, pair_chunks.hpp).
#pragma once

namespace tessola {

// What one pair adds to a quantity of its first particle (i) and of its second (j).
struct PairTerm {
  double to_i;
  double to_j;
};

// (a - b) . dwdx over the D components, summed from zero in ascending order. The order of a and
// b is the sign convention of the caller: (v(i), v(j)) first minus second, (v(j), v(i)) second
// minus first.
template <int D>
inline double projected_difference(const double* a, const double* b, const double* dwdx) {
  double sum = 0.0;
  for (int d = 0; d < D; ++d) sum += (a[d] - b[d]) * dwdx[d];
  return sum;
}

}  // namespace tessola
