// One time step of the delivered shock tube and its phases, on the state after 100 steps
// (a developed flow: shock, contact and rarefaction present). Each phase runs on the same
// particles as inside the step; the shares of the phases are their times over the step's.
#include <benchmark/benchmark.h>

#include <memory>

#include "solver/driver/input.hpp"
#include "solver/driver/time_integration.hpp"
#include "tests/support/run_directory.hpp"

namespace {

using namespace tessola;
constexpr Config C = delivered;

// The delivered state after 100 steps, in a private run directory, with its ghosts and pair
// list as the last step left them.
struct Tube {
  testing::RunDirectory dir;
  std::unique_ptr<ParticleState<2>> s = std::make_unique<ParticleState<2>>(C.particle_capacity());
  std::unique_ptr<Integrator<2>> integ = std::make_unique<Integrator<2>>(C.particle_capacity(), C.pair_capacity(), threads_of(C.threads));
  int ntotal = 0;
  int nvirt = 0;

  Tube() {
    ConsoleCapture quiet;
    input<C>(*s, ntotal);
    int step = 0;
    double time = 0;
    ConservationLog log = make_conservation_log<C>();
    time_integration<C>(*s, ntotal, 100, C.dt(), step, time, *integ, log);
    ghost_part<C>(101, ntotal, nvirt, *s);
    tree_search<C>(101, ntotal + nvirt, s->hsml, s->x, integ->step.pairs, integ->step.grid);
    equation_of_state<C>(ntotal + nvirt, *s, integ->step.c);
  }
};

Tube& tube() {
  static Tube t;
  return t;
}

void BM_SingleStep(benchmark::State& state) {
  Tube& t = tube();
  for (auto _ : state) single_step<C>(101, C.dt(), t.ntotal, *t.s, t.integ->rates, t.integ->step);
}

void BM_GhostsAndFiles(benchmark::State& state) {
  Tube& t = tube();
  int nvirt = 0;
  for (auto _ : state) ghost_part<C>(101, t.ntotal, nvirt, *t.s);
}

// Writing the boundary-particle files of one step as ghost_part does (not flushed to the disk),
// and the same set flushed (file and directory fsync), which would be paid in every step. The
// files go to the disk of TMPDIR (the system's temporary directory).
void BM_BoundaryFiles(benchmark::State& state) {
  Tube& t = tube();
  const Sync sync = state.range(0) != 0 ? Sync::to_disk : Sync::none;
  const std::string dir(C.data_dir());
  for (auto _ : state) {
    write_particle_files(dir + "xv_vp.txt", dir + "state_vp.txt", dir + "other_vp.txt", (Line() << t.nvirt).str(),
                         *t.s, t.ntotal + 1, t.ntotal + t.nvirt, result_columns, sync);
  }
}

void BM_Search(benchmark::State& state) {
  Tube& t = tube();
  auto& w = t.integ->step;
  for (auto _ : state) tree_search<C>(101, t.ntotal + t.nvirt, t.s->hsml, t.s->x, w.pairs, w.grid);
}

void BM_Density(benchmark::State& state) {
  Tube& t = tube();
  auto& w = t.integ->step;
  for (auto _ : state) con_density<C>(t.ntotal + t.nvirt, *t.s, w.pairs, t.integ->rates.drho);
}

void BM_EquationOfState(benchmark::State& state) {
  Tube& t = tube();
  for (auto _ : state) equation_of_state<C>(t.ntotal + t.nvirt, *t.s, t.integ->step.c);
}

void BM_Forces(benchmark::State& state) {
  Tube& t = tube();
  auto& w = t.integ->step;
  for (auto _ : state) {
    int_force<C>(t.ntotal + t.nvirt, *t.s, w.eta, w.pairs, w.indvxdt, t.integ->rates.tdsdt, t.integ->rates.du,
                 w.forces);
  }
}

void BM_ArtificialViscosity(benchmark::State& state) {
  Tube& t = tube();
  auto& w = t.integ->step;
  for (auto _ : state) art_visc<C>(t.ntotal + t.nvirt, *t.s, w.c, w.pairs, w.ardvxdt, w.avdudt);
}

void BM_SmoothingLength(benchmark::State& state) {
  Tube& t = tube();
  auto& w = t.integ->step;
  const Arr<double> saved = t.s->hsml;
  for (auto _ : state) {
    h_upgrade<C>(C.dt(), t.ntotal, *t.s, w.pairs, w.smoothing);
    state.PauseTiming();
    t.s->hsml = saved;
    state.ResumeTiming();
  }
}

// The guard on the state after each step (state_guard.hpp) on its own: the check of every real
// particle that the integrator's particle loop makes, the loop itself left out.
void BM_StateGuard(benchmark::State& state) {
  Tube& t = tube();
  for (auto _ : state) {
    NonFinite bad;
    for (int i = 1; i <= t.ntotal; ++i) {
      if (!state_finite(*t.s, i)) bad.note(i);
    }
    benchmark::DoNotOptimize(bad.found());
  }
}

BENCHMARK(BM_SingleStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateGuard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GhostsAndFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundaryFiles)->ArgName("to_disk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Density)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EquationOfState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtificialViscosity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothingLength)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
