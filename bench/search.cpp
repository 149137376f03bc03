// Pair searches on the delivered state of a step: the 3200 particles of the two-dimensional tube
// and their 2016 mirror images, all with smoothing length 0.0025.
//
//   tree_search        the production grid search
//   oracle             the literal walk over the background grid (the tests' reference)
//   direct_find        the all-pairs search, for scale
//
// Each runs in repetitions; the medians give the ratios printed at the end
// (oracle / tree_search, direct_find / tree_search).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

// The console report, remembering the median real and CPU time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.aggregate_name == "median") {
        real[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> real, cpu;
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
  if (!real.count("tree_search") || real.at("tree_search") <= 0 || cpu.at("tree_search") <= 0) return 0;
  std::printf("\nDelivered state: %d particles (3200 real, 2016 mirrors); medians in ms, ratios to tree_search\n",
              fixture().n);
  std::printf("  %-12s %10s %10s %8s %8s\n", "", "real", "cpu", "real", "cpu");
  for (const char* name : {"tree_search", "oracle_walk", "direct_find"}) {
    if (!real.count(name)) continue;
    std::printf("  %-12s %10.3f %10.3f %8.1f %8.1f\n", name, real.at(name), cpu.at(name),
                real.at(name) / real.at("tree_search"), cpu.at(name) / cpu.at("tree_search"));
  }
  return 0;
}
