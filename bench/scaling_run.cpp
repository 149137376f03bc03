// One run of the scaling study (tools/scaling_study.py): the two-dimensional tube at resolution K
// (K = 2 is the delivered tube; 4, 8, 16 are 2, 4 and 8 times its resolution in each direction)
// with capacities that follow the particle count, run for STEPS time steps in a scratch run
// directory, as the program runs them (boundary files in every step, statistics every 20 steps).
// It runs on every core OpenMP offers: OMP_NUM_THREADS sets the count.
//
//   tessola_scaling K STEPS
//
// prints one line of `name=value` items: k, threads, real and boundary particles, pairs, steps,
// wall and CPU seconds of the steps (CPU of all threads, user and system), and the peak resident
// set of the process in KiB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "solver/boundary/ghost_part.hpp"
#include "solver/driver/time_integration.hpp"
#include "tests/support/run_directory.hpp"
#include "tests/support/scaled_tube.hpp"

namespace {

using namespace tessola;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

template <int K>
int run(int steps) {
  constexpr Config C = testing::scaled_tube_config(K, 0);
  testing::RunDirectory dir;
  auto s = std::make_unique<ParticleState<C.dim>>(C.particle_capacity());
  auto integ = std::make_unique<Integrator<C.dim>>(C.particle_capacity(), C.pair_capacity(), threads_of(C.threads));
  const int ntotal = testing::scaled_tube_2d<C>(*s);
  int step = 0;
  double time = 0;
  ConservationLog log = make_conservation_log<C>();
  double wall = 0, cpu = 0;
  {
    ConsoleCapture quiet;
    record_initial_state<C>(*s, ntotal, log);
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    time_integration<C>(*s, ntotal, steps, C.dt(), step, time, *integ, log);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu = cpu_seconds() - cpu0;
  }
  const int niac = integ->step.pairs.niac;
  const int nvirt = build_ghosts<C>(ntotal, *s);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("k=%d threads=%d real=%d boundary=%d pairs=%d steps=%d wall=%.6f cpu=%.6f maxrss_kib=%ld\n", K,
              threads_of(C.threads), ntotal, nvirt, niac, steps, wall, cpu, u.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s K STEPS   (K = 2, 4, 8 or 16)\n", argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const int steps = std::atoi(argv[2]);
  if (steps < 1) {
    std::fprintf(stderr, "STEPS must be at least 1\n");
    return 2;
  }
  switch (k) {
    case 2: return run<2>(steps);
    case 4: return run<4>(steps);
    case 8: return run<8>(steps);
    case 16: return run<16>(steps);
    default: std::fprintf(stderr, "K must be 2, 4, 8 or 16\n"); return 2;
  }
}
