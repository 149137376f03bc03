// Bit-for-bit comparison of two pair lists.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>

#include "solver/driver/state.hpp"

namespace tessola::testing {

// The same pairs in the same order, the same bits of w and dwdx, the same countiac(1..n).
// Reports the first difference only.
template <int D>
::testing::AssertionResult same_pair_lists(const PairList<D>& got, const PairList<D>& want, int n) {
  // Comes first because the loop below reads both lists up to want.niac; with a shorter got it
  // would compare entries that are not part of that list.
  if (got.niac != want.niac)
    return ::testing::AssertionFailure() << "niac " << got.niac << ", expected " << want.niac;
  for (int k = 1; k <= want.niac; ++k) {
    std::ostringstream where;
    where << "pair " << k << " (" << want.pair_i(k) << ", " << want.pair_j(k) << ")";
    if (got.pair_i(k) != want.pair_i(k) || got.pair_j(k) != want.pair_j(k))
      return ::testing::AssertionFailure() << where.str() << ": got (" << got.pair_i(k) << ", " << got.pair_j(k)
                                           << ")";
    // Comparing bits tells 0.0 from -0.0 and accepts a NaN with the same bits, where == would do
    // the opposite in both cases.
    if (std::bit_cast<std::uint64_t>(got.w(k)) != std::bit_cast<std::uint64_t>(want.w(k)))
      return ::testing::AssertionFailure() << where.str() << ": w " << got.w(k) << " differs from " << want.w(k);
    for (int d = 1; d <= D; ++d)
      if (std::bit_cast<std::uint64_t>(got.dwdx(d, k)) != std::bit_cast<std::uint64_t>(want.dwdx(d, k)))
        return ::testing::AssertionFailure() << where.str() << ": dwdx(" << d << ") differs";
  }
  // The counts are stored apart from the pairs, so equal pairs do not prove them equal. Both lists
  // must have room for n particles; counts above n are not compared.
  for (int i = 1; i <= n; ++i)
    if (got.countiac(i) != want.countiac(i))
      return ::testing::AssertionFailure() << "countiac(" << i << ") " << got.countiac(i) << ", expected "
                                           << want.countiac(i);
  // The division into chunks takes no part in the result, so lists divided differently can still
  // compare equal.
  return ::testing::AssertionSuccess();
}

}  // namespace tessola::testing
