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
  Fixture() : state(make_state<C>()), pairs(make_pair_list<C>()), grid(C.maxn) {
    n = testing::delivered_state(state);
  }
  ParticleState<C.dim> state;
  PairList<C.dim> pairs;
  SearchGrid<C.dim> grid;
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
    oracle::link_list<C>(1, f.n, f.state.hsml, f.state.x, f.pairs, f.grid);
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

// The console report, remembering the median real time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.aggregate_name == "median") median[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> median;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& m = reporter.median;
  if (m.count("tree_search") && m.at("tree_search") > 0) {
    const double fast = m.at("tree_search");
    std::printf("\nDelivered state: %d particles (3200 real, 2016 mirrors), medians in ms\n", fixture().n);
    std::printf("  tree_search %10.3f\n", fast);
    if (m.count("oracle_walk"))
      std::printf("  oracle_walk %10.3f   oracle_walk / tree_search = %6.1f\n", m.at("oracle_walk"),
                  m.at("oracle_walk") / fast);
    if (m.count("direct_find"))
      std::printf("  direct_find %10.3f   direct_find / tree_search = %6.1f\n", m.at("direct_find"),
                  m.at("direct_find") / fast);
  }
  return 0;
}
