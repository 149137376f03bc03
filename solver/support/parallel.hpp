// Threads of the solver's loops (OpenMP from the compiler).
//
// Every parallel loop of the solver gives each thread whole particles (or whole chunks of the
// pair list, pair_chunks.hpp) and keeps every sum in the order of the loop on one thread, so that
// the results have the same bits whatever the number of threads. A loop body must not stop the
// program: errors are found inside a loop and reported after it.
#pragma once

#ifdef _OPENMP
#include <omp.h>
#endif

namespace tessola {

// The most threads a configuration may ask for; small tables of one entry per thread live on the
// stack with this many entries.
inline constexpr int max_threads = 256;

// The number of threads of a configured count: the count itself, or for 0 every core OpenMP
// offers. Without OpenMP everything runs on one thread.
inline int threads_of(int configured) {
#ifdef _OPENMP
  if (configured > 0) return configured < max_threads ? configured : max_threads;
  const int offered = omp_get_max_threads();
  return offered < 1 ? 1 : offered < max_threads ? offered : max_threads;
#else
  (void)configured;
  return 1;
#endif
}

// Loops of a few operations per index shorter than this run on one thread: starting the threads
// would cost more than they save.
inline constexpr int parallel_minimum = 4096;

// body(i) for i = first..last, the range cut into one contiguous part per thread, when it holds
// at least `minimum` indices. Each i must write only what belongs to i.
template <class Body>
void parallel_for(int threads, int first, int last, Body&& body, int minimum = parallel_minimum) {
#ifdef _OPENMP
  if (threads > 1 && last - first + 1 >= minimum) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int i = first; i <= last; ++i) body(i);
    return;
  }
#else
  (void)threads, (void)minimum;
#endif
  for (int i = first; i <= last; ++i) body(i);
}

// body(t) for t = 0..parts-1, each part on a thread of its own where there are enough threads;
// the parts must not depend on one another.
template <class Body>
void parallel_parts(int parts, Body&& body) {
#ifdef _OPENMP
  if (parts > 1) {
#pragma omp parallel for num_threads(parts) schedule(static, 1)
    for (int t = 0; t < parts; ++t) body(t);
    return;
  }
#endif
  for (int t = 0; t < parts; ++t) body(t);
}

}  // namespace tessola
