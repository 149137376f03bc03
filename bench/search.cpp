// Pair searches on the delivered state of a step: the 3200 particles of the two-dimensional tube
// and their 2016 mirror images, all with smoothing length 0.0025.
//
//   tree_search        the production grid search
//   oracle             the literal walk over the background grid (the tests' reference)
//   direct_find        the all-pairs search, for scale
//
// and, on the same particles with smoothing lengths spread from 1 to 1.5 times the spacing
// (smoothly along the tube, with a random part of each particle's own, mirrors included), the
// grid search with either smoothing length of a pair:
//
//   first_particle     pair_h = first_particle: hsml(1) for every pair
//   pair_mean          pair_h = pair_mean: each pair's mean smoothing length
//
// Each runs in repetitions; the medians give the ratios printed at the end (oracle / tree_search,
// direct_find / tree_search, pair_mean / first_particle), and for the last two also the fastest
// repetition, the steadier figure on a shared machine, in all and per pair found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/search/oracle.hpp"
#include "tests/search/tube_state.hpp"
#include "solver/search/direct_find.hpp"
#include "solver/search/tree_search.hpp"

namespace {

using namespace tessola;
constexpr Config C{};

struct Fixture {
  Fixture()
      : state(make_state<C>()), pairs(make_pair_list<C>()), grid(C.particle_capacity()), walk(C.particle_capacity()) {
    n = testing::delivered_state(state);
  }
  ParticleState<C.dim> state;
  PairList<C.dim> pairs;
  SearchGrid<C.dim> grid;
  oracle::WalkGrid<C.dim> walk;
  int n = 0;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

constexpr Config mean = [] {
  Config c;
  c.pair_h = PairH::pair_mean;
  return c;
}();

// The delivered state with the smoothing lengths of the real particles spread from 1 to 1.5
// times the spacing, and their mirrors.
struct SpreadFixture {
  SpreadFixture() : state(make_state<C>()), pairs(make_pair_list<C>()), grid(C.particle_capacity()) {
    const int ntotal = testing::tube_2d(state);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    for (int i = 1; i <= ntotal; ++i) {
      double u = 0.5 + 0.3 * std::sin(40.0 * state.x(1, i) + 1.0) + 0.15 * std::sin(300.0 * state.x(2, i)) +
                 jitter(rng);
      u = u < 0.0 ? 0.0 : u > 1.0 ? 1.0 : u;
      state.hsml(i) = state.hsml(i) * (1.0 + 0.5 * u);
    }
    n = ntotal + build_ghosts<C>(ntotal, state);
  }
  ParticleState<C.dim> state;
  PairList<C.dim> pairs;
  SearchGrid<C.dim> grid;
  int n = 0;
};

SpreadFixture& spread_fixture() {
  static SpreadFixture f;
  return f;
}

// The tree search of the spread fixture with the pair rule of the record R.
template <tessola::Config R>
void spread_search(benchmark::State& st) {
  auto& f = spread_fixture();
  for (auto _ : st) {
    tessola::tree_search<R>(1, f.n, f.state.hsml, f.state.x, f.pairs, f.grid);
    benchmark::DoNotOptimize(f.pairs.niac);
  }
  st.counters["pairs"] = f.pairs.niac;
}

void first_particle(benchmark::State& st) { spread_search<C>(st); }
void pair_mean(benchmark::State& st) { spread_search<mean>(st); }

// Step 1: no statistics are printed.
void tree_search(benchmark::State& st) {
  auto& f = fixture();
  for (auto _ : st) {
    tessola::tree_search<C>(1, f.n, f.state.hsml, f.state.x, f.pairs, f.grid);
    benchmark::DoNotOptimize(f.pairs.niac);
  }
  st.counters["pairs"] = f.pairs.niac;
}

void oracle_walk(benchmark::State& st) {
  auto& f = fixture();
  for (auto _ : st) {
    oracle::link_list<C>(1, f.n, f.state.hsml, f.state.x, f.pairs, f.walk);
    benchmark::DoNotOptimize(f.pairs.niac);
  }
  st.counters["pairs"] = f.pairs.niac;
}

void direct_find(benchmark::State& st) {
  auto& f = fixture();
  for (auto _ : st) {
    tessola::direct_find<C>(1, f.n, f.state.hsml, f.state.x, f.pairs);
    benchmark::DoNotOptimize(f.pairs.niac);
  }
  st.counters["pairs"] = f.pairs.niac;
}

BENCHMARK(tree_search)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(oracle_walk)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(direct_find)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
// The fastest repetition as well: on a shared machine it is the one least slowed by the others.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(first_particle)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(pair_mean)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

// The console report, remembering the median real and CPU time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.aggregate_name == "median") {
        real[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
      } else if (run.aggregate_name == "min") {
        cpu_min[run.run_name.function_name] = run.GetAdjustedCPUTime();
        const auto found = run.counters.find("pairs");
        if (found != run.counters.end()) pairs[run.run_name.function_name] = found->second.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> real, cpu, cpu_min, pairs;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // On a shared machine the CPU time is the steadier of the two; both are printed.
  const auto& real = reporter.real;
  const auto& cpu = reporter.cpu;
  if (real.count("tree_search") && real.at("tree_search") > 0 && cpu.at("tree_search") > 0) {
    std::printf("\nDelivered state: %d particles (3200 real, 2016 mirrors); medians in ms, ratios to tree_search\n",
                fixture().n);
    std::printf("  %-12s %10s %10s %8s %8s\n", "", "real", "cpu", "real", "cpu");
    for (const char* name : {"tree_search", "oracle_walk", "direct_find"}) {
      if (!real.count(name)) continue;
      std::printf("  %-12s %10.3f %10.3f %8.1f %8.1f\n", name, real.at(name), cpu.at(name),
                  real.at(name) / real.at("tree_search"), cpu.at(name) / cpu.at("tree_search"));
    }
  }
  if (real.count("first_particle") && real.count("pair_mean") && real.at("first_particle") > 0 &&
      cpu.at("first_particle") > 0) {
    const auto& cpu_min = reporter.cpu_min;
    std::printf("\nSmoothing lengths 1 to 1.5 spacings: %d particles; medians and fastest in ms, ratios to "
                "first_particle\n",
                spread_fixture().n);
    // The two rules find different numbers of pairs (hsml(1) against each pair's mean), so the
    // cost per pair is given as well.
    const auto& pairs = reporter.pairs;
    std::printf("  %-14s %10s %10s %8s %8s %10s %8s %8s %9s\n", "", "real", "cpu", "real", "cpu", "fastest", "ratio",
                "pairs", "per pair");
    for (const char* name : {"first_particle", "pair_mean"})
      std::printf("  %-14s %10.3f %10.3f %8.2f %8.2f %10.3f %8.2f %8.0f %9.2f\n", name, real.at(name), cpu.at(name),
                  real.at(name) / real.at("first_particle"), cpu.at(name) / cpu.at("first_particle"),
                  cpu_min.at(name), cpu_min.at(name) / cpu_min.at("first_particle"), pairs.at(name),
                  cpu_min.at(name) / pairs.at(name) / (cpu_min.at("first_particle") / pairs.at("first_particle")));
  }
  return 0;
}
