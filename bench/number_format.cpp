// The 14-character real field against C's printf("%.7E"), on the same values.
// Both report items_per_second; the ratio is the speed-up of the field writer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "solver/support/number_format.hpp"

namespace {

// The constant seed gives both benchmarks the same 4096 numbers, so their rates can be compared.
std::vector<double> sample_values() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-20, 5);
  std::vector<double> values(4096);
  // Scales by a power of two: 0.5 with exponent -20 becomes about 4.77E-07, and no magnitude
  // exceeds 32.
  for (double& v : values) v = std::ldexp(mantissa(random), exponent(random));
  return values;
}

void BM_RealField(benchmark::State& state) {
  const auto values = sample_values();
  char out[16];
  for (auto _ : state) {
    for (double v : values) {
      tessola::put_real14(out, v);
      // Counts the buffer as used, so the compiler cannot drop the formatting as dead work.
      benchmark::DoNotOptimize(out);
    }
  }
  // Each iteration formats the whole vector, so the rate is per number, not per pass.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_RealField);

void BM_Printf(benchmark::State& state) {
  const auto values = sample_values();
  // A negative value such as -4.7683716E-07 takes 14 characters plus the terminating null.
  char out[32];
  for (auto _ : state) {
    for (double v : values) {
      std::snprintf(out, sizeof out, "%.7E", v);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_Printf);

}  // namespace

BENCHMARK_MAIN();
