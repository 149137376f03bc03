// The cost of one evaluation of the rates per particle, for the delivered scheme and the
// adaptive one (scheme_preset) on the delivered tube, each on its own state after 100 steps. The
// counter ns_per_particle is the time of a single step over the real particles; the ratio of the
// two rows is the adaptive scheme's cost against the delivered one's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "solver/driver/input.hpp"
#include "solver/driver/sph.hpp"
#include "solver/driver/time_integration.hpp"
#include "tests/support/run_directory.hpp"

namespace {

using namespace tessola;
constexpr Config adaptive = scheme_preset([] {
  Config c;
  c.scheme = Scheme::adaptive;
  return c;
}());

// The tube of C after 100 steps with the run's own clock, in a private run directory.
template <Config C>
struct Tube {
  testing::RunDirectory dir;
  std::unique_ptr<ParticleState<2>> s = std::make_unique<ParticleState<2>>(C.particle_capacity());
  std::unique_ptr<Integrator<2>> integ =
      std::make_unique<Integrator<2>>(C.particle_capacity(), C.pair_capacity(), threads_of(C.threads));
  int ntotal = 0;

  Tube() {
    ConsoleCapture quiet;
    input<C>(*s, ntotal);
    integ->clock = run_clock<C>(nullptr);
    for (int i = 1; i <= ntotal; ++i) integ->step.tube.h_setup = std::max(integ->step.tube.h_setup, s->hsml(i));
    int step = 0;
    double time = 0;
    ConservationLog log = make_conservation_log<C>();
    time_integration<C>(*s, ntotal, 100, C.dt(), step, time, *integ, log);
  }
};

template <Config C>
void BM_Step(benchmark::State& state) {
  static Tube<C> t;
  ConsoleCapture quiet;
  for (auto _ : state) single_step<C>(101, C.dt(), t.ntotal, *t.s, t.integ->rates, t.integ->step);
  state.counters["ns_per_particle"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * t.ntotal * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Step<delivered>)->Name("delivered_step")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step<adaptive>)->Name("adaptive_step")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
