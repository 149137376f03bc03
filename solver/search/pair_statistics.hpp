// Statistics of the pair counts, printed by every pair search every status_interval steps.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"
#include "solver/support/console.hpp"

namespace tessola {

// Prints, at steps that are multiples of status_interval and with interaction_statistics on,
// the largest and the smallest pair count with their particles (strict comparisons in ascending
// particle order, so the lowest-numbered particle wins a tie), the average count 2·niac/n in
// single precision, the number of pairs and the number of particles without a pair.
//
// A count that no particle beats (largest 0, smallest 1000) is reported for particle 0. With
// n = 0 the average is printed as 0.
template <Config C>
void pair_statistics(int current_step, int n, int niac, const Arr<int>& countiac) {
  if constexpr (!C.interaction_statistics) {
    return;
  } else {
    if (current_step % C.status_interval != 0) return;

    long long sumiac = 0;
    int maxiac = 0, imaxiac = 0;
    int miniac = 1000, iminiac = 0;
    int noiac = 0;
    const int* count = countiac.data();
    for (int i = 1; i <= n; ++i) {
      const int c = count[i - 1];
      sumiac += c;
      if (c > maxiac) {
        maxiac = c;
        imaxiac = i;
      }
      if (c < miniac) {
        miniac = c;
        iminiac = i;
      }
      if (c == 0) noiac = noiac + 1;
    }
    const float average = n > 0 ? static_cast<float>(sumiac) / static_cast<float>(n) : 0.0f;

    console::line(" >> Statistics: interactions per particle:");
    print(Line() << "**** Particle:" << imaxiac << " maximal interactions:" << maxiac);
    print(Line() << "**** Particle:" << iminiac << " minimal interactions:" << miniac);
    print(Line() << "**** Average :" << average);
    print(Line() << "**** Total pairs : " << niac);
    print(Line() << "**** Particles with no interactions:" << noiac);
  }
}

}  // namespace tessola
