// The tube at any resolution: what the configuration derives from it (time step, steps to the
// comparison time, capacities, ghost band), the two generators at the delivered resolution as
// they were before the resolution existed, the finer tubes with the same densities, and the
// report of tessola_config.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "solver/driver/config_report.hpp"
#include "solver/driver/input.hpp"
#include "solver/driver/sph.hpp"
#include "solver/driver/time_step.hpp"
#include "solver/search/kernel.hpp"
#include "support/test_support.hpp"
#include "support/variant.hpp"

namespace tessola {
namespace {

using testing::lines_of;
using testing::RunDirectory;
using testing::variant;

constexpr Config one_d = variant([](Config& c) {
  c.tube_setup = TubeSetup::one_d;
  c.dim = 1;
  c.ghost_particles = false;
});

template <int K>
constexpr Config tube_2d = variant([](Config& c) { c.resolution = K; });
template <int K>
constexpr Config tube_1d = variant([](Config& c) {
  c = one_d;
  c.resolution = K;
});

TEST(Resolution, WhatTheConfigurationDerives) {
  const double dt2 = double(0.0005f), dt1 = double(0.0025f);
  const struct Case {
    const char* name;
    Config c;
    double dt;
    int steps, maxn, max_interaction;
    GhostBand band;
  } cases[] = {
      {"delivered", delivered, dt2, 400, 12000, 1200000, GhostBand::own_h},
      {"2-D k = 4", tube_2d<4>, dt2 / 2, 800, 48000, 4800000, GhostBand::search_h},
      {"2-D k = 8", tube_2d<8>, dt2 / 4, 1600, 192000, 19200000, GhostBand::search_h},
      {"2-D k = 3", tube_2d<3>, dt2 * (2.0 / 3), 600, 27000, 2700000, GhostBand::search_h},
      {"1-D k = 2", one_d, dt1, 80, 12000, 1200000, GhostBand::own_h},
      {"1-D k = 32", tube_1d<32>, dt1 / 16, 1280, 192000, 19200000, GhostBand::search_h},
      {"1-D k = 3", tube_1d<3>, dt1 * (2.0 / 3), 120, 18000, 1800000, GhostBand::search_h},
      {"explicit values win", variant([](Config& c) {
         c.resolution = 4;
         c.time_step = 0.001;
         c.maxn = 5000;
         c.max_interaction = 7;
         c.ghost_band = GhostBand::own_h;
       }),
       0.001, 200, 5000, 7, GhostBand::own_h},
      {"a step that does not divide the time", variant([](Config& c) { c.time_step = 0.0015; }), 0.0015, 134, 12000,
       1200000, GhostBand::own_h},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.c.dt(), k.dt);
    EXPECT_EQ(k.c.steps_to(0.2), k.steps);
    EXPECT_EQ(k.c.particle_capacity(), k.maxn);
    EXPECT_EQ(k.c.pair_capacity(), k.max_interaction);
    EXPECT_EQ(k.c.ghost_band_rule(), k.band);
  }
  // The steps reach the comparison time: 400 steps of the single-precision 0.0005 are
  // 0.2000000095, 80 of 0.0025 are 0.1999999955.
  EXPECT_NEAR(400 * delivered.dt(), 0.2, 1e-7);
  EXPECT_NEAR(80 * one_d.dt(), 0.2, 1e-7);
}

// The delivered tubes as their generators made them before the resolution existed: the
// two-dimensional 160 x 10 lattice with the masses (rho / 80068.9453125) / 2, the
// one-dimensional 640 + 160 particles. Every value must come out bit for bit.
TEST(Resolution, TheDeliveredTubesAreThoseOfBefore) {
  auto s = make_state<delivered>();
  int ntotal = 0;
  shock_tube_2d<delivered>(s, ntotal);
  ASSERT_EQ(ntotal, 3200);
  const double length = double(0.4f), dx = length / 160, height = 10 * dx;
  for (int i = 1; i <= 160; ++i) {
    for (int j = 1; j <= 10; ++j) {
      for (int k : {(i - 1) * 10 + j, j + 1600 + (i - 1) * 10}) {
        const double x = k <= 1600 ? (-length + (i - 1) * dx) + dx * 0.5 : (i - 1) * dx + dx * 0.5;
        const double rho = k <= 1600 ? 1.0 : 0.25;
        ASSERT_EQ(s.x(1, k), x) << k;
        ASSERT_EQ(s.x(2, k), (-(height * 0.5) + (j - 1) * dx) + dx * 0.5) << k;
        ASSERT_EQ(s.rho(k), rho) << k;
        ASSERT_EQ(s.mass(k), (rho / double(80068.9453125f)) * 0.5) << k;
        ASSERT_EQ(s.hsml(k), dx) << k;
      }
    }
  }

  auto t = make_state<one_d>();
  shock_tube<one_d>(t, ntotal);
  ASSERT_EQ(ntotal, 800);
  const double spacing = double(0.8f) / 160;
  for (int i = 1; i <= 800; ++i) {
    const double x = i <= 640 ? (spacing * 0.25) * (i - 1) + double(-0.8f) : spacing * (i - 640);
    ASSERT_EQ(t.x(1, i), x) << i;
    ASSERT_EQ(t.mass(i), 1.0 / 800) << i;
    ASSERT_EQ(t.hsml(i), double(0.015f) / 2) << i;
  }
}

// The summation density m W(0) + sum of m W over the neighbours of particle i of a generated tube,
// with the smoothing length of the particles. Neighbours up to 2.99 smoothing lengths: the lattice
// points at exactly three, where the kernel is cut off, fall inside or outside by rounding.
template <Config C>
double summation_density(const ParticleState<C.dim>& s, int ntotal, int i) {
  double rho = 0.0;
  for (int j = 1; j <= ntotal; ++j) {
    Vec<C.dim> dx;
    double rr = 0.0;
    for (int d = 1; d <= C.dim; ++d) {
      dx(d) = s.x(d, i) - s.x(d, j);
      rr += dx(d) * dx(d);
    }
    const double r = std::sqrt(rr);
    if (r > 2.99 * s.hsml(i)) continue;
    double w = 0.0;
    Vec<C.dim> dwdx;
    kernel<C>(r, dx, s.hsml(i), w, dwdx);
    rho += s.mass(j) * w;
  }
  return rho;
}

// A finer tube is the same tube: its lattice is finer, its masses smaller, its smoothing length
// follows the spacing, and the densities that the particles represent stay 1 and 0.25.
TEST(Resolution, AFinerTubeHasTheDensitiesOfTheDeliveredOne) {
  constexpr Config fine = tube_2d<4>;
  auto s = std::make_unique<ParticleState<2>>(fine.particle_capacity());
  int ntotal = 0;
  shock_tube_2d<fine>(*s, ntotal);
  ASSERT_EQ(ntotal, 2 * 320 * 20);
  ASSERT_EQ(ntotal, tube::real_particles(fine));
  const double dx = double(0.4f) / 320;
  EXPECT_EQ(s->hsml(1), dx);
  EXPECT_EQ(tube::spacing(fine), dx);
  const double length = double(0.4f), height = 20 * dx;
  EXPECT_NEAR(s->x(1, 1), -length + dx / 2, 1e-15);
  EXPECT_NEAR(s->x(2, 1), -height / 2 + dx / 2, 1e-15);
  EXPECT_NEAR(s->x(1, ntotal), length - dx / 2, 1e-15);
  EXPECT_NEAR(s->x(2, ntotal), height / 2 - dx / 2, 1e-15);
  EXPECT_NEAR(height, 0.025, 1e-9);
  EXPECT_EQ(s->mass(1), (1.0 / double(80068.9453125f)) * 0.5 / 4);
  EXPECT_EQ(s->mass(ntotal), (0.25 / double(80068.9453125f)) * 0.5 / 4);

  auto d = make_state<delivered>();
  int n2 = 0;
  shock_tube_2d<delivered>(d, n2);
  // Particles in the middle of each block, away from the walls and the diaphragm: the same
  // summation density at both resolutions (the lattice and the kernel scale together).
  const double left2 = summation_density<delivered>(d, n2, 80 * 10 + 5);
  const double right2 = summation_density<delivered>(d, n2, 1600 + 80 * 10 + 5);
  const double left4 = summation_density<fine>(*s, ntotal, 160 * 20 + 10);
  const double right4 = summation_density<fine>(*s, ntotal, 6400 + 160 * 20 + 10);
  EXPECT_NEAR(left2, 1.0, 2e-3);
  EXPECT_NEAR(right2, 0.25, 5e-4);
  EXPECT_NEAR(left4 / left2, 1.0, 1e-12);
  EXPECT_NEAR(right4 / right2, 1.0, 1e-12);

  constexpr Config fine_1d = tube_1d<8>;
  auto t = std::make_unique<ParticleState<1>>(fine_1d.particle_capacity());
  int n1 = 0;
  shock_tube<fine_1d>(*t, n1);
  ASSERT_EQ(n1, 3200);
  EXPECT_EQ(t->x(1, 1), double(-0.8f));
  EXPECT_LT(t->x(1, 2560), 0.0);
  EXPECT_EQ(t->rho(2560), 1.0);
  EXPECT_GT(t->x(1, 2561), 0.0);
  EXPECT_EQ(t->rho(2561), 0.25);
  EXPECT_NEAR(t->x(1, 3200), 0.8, 1e-7);
  EXPECT_EQ(t->hsml(1), double(0.015f) / 8);
  EXPECT_NEAR(summation_density<fine_1d>(*t, n1, 1280) / 1.0, 1.0, 1e-3);
  EXPECT_NEAR(summation_density<fine_1d>(*t, n1, 2880) / 0.25, 1.0, 1e-3);
}

std::map<std::string, std::string> report_of(const std::string& text) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines_of(text)) {
    const auto eq = line.find('=');
    values[line.substr(0, eq)] = eq == std::string::npos ? "<no =>" : line.substr(eq + 1);
  }
  return values;
}

// tessola_config's report: the delivered record in full, and a finer tube with the items that
// make it.
TEST(Resolution, ConfigurationReport) {
  EXPECT_EQ(config_report<delivered>(),
            "setup=two_d\n"
            "dim=2\n"
            "resolution=2\n"
            "load_initial_state=false\n"
            "kernel_type=gaussian\n"
            "particles=3200\n"
            "spacing=0.0025\n"
            "smoothing_length=0.0025\n"
            "dt=0.0005\n"
            "end_time=0.2\n"
            "steps=400\n"
            "tube=-0.4,0.4\n"
            "tube_ends=walls\n"
            "data_dir=../data2/\n"
            "maxn=12000\n"
            "max_interaction=1200000\n"
            "ghost_band=own_h\n"
            "cfl=0.2366\n"
            "cfl_limit=0.75\n"
            "stable_dt=0.00158\n"
            "changes=\n");

  constexpr Config fine = variant([](Config& c) {
    c = one_d;
    c.resolution = 16;
    c.kernel_type = KernelType::cubic_spline;
    c.time_step = 1.5e-4;
  });
  auto r = report_of(config_report<fine>());
  EXPECT_EQ(r["setup"], "one_d");
  EXPECT_EQ(r["dim"], "1");
  EXPECT_EQ(r["kernel_type"], "cubic_spline");
  EXPECT_EQ(r["particles"], "6400");
  // The derived lengths as their single-precision values read back.
  EXPECT_EQ(std::stof(r["spacing"]), float(double(0.8f) / 1280));
  EXPECT_EQ(r["spacing"], "0.000625");
  EXPECT_EQ(std::stof(r["smoothing_length"]), float(double(0.015f) / 16));
  EXPECT_EQ(r["dt"], "0.00015");
  EXPECT_EQ(r["steps"], "1334");
  EXPECT_EQ(r["tube"], "-0.8,0.8");
  EXPECT_EQ(r["tube_ends"], "free");
  EXPECT_EQ(r["data_dir"], "../data1/");
  EXPECT_EQ(r["maxn"], "96000");
  EXPECT_EQ(r["max_interaction"], "9600000");
  EXPECT_EQ(r["ghost_band"], "search_h");
  // 1.5e-4 x 1.183 / 0.0009375
  EXPECT_EQ(r["cfl"], "0.1893");
  EXPECT_EQ(r["changes"],
            "dim=1 tube_setup=one_d resolution=16 time_step=0.00015 kernel_type=cubic_spline ghost_particles=false");
}

// The Courant number of the initial tube, dt (c + |v|) / h with the adiabatic sound speed 1.183
// of the high-pressure gas, and the warning above 0.75.
constexpr Config too_large = variant([](Config& c) {
  c.resolution = 8;
  c.time_step = 0.0005;
});

TEST(TimeStep, CourantNumberAndWarning) {
  const struct Case {
    const char* name;
    double number;
    bool warned;
    Courant c;
    double dt;
  } cases[] = {
      {"delivered", 0.2366, false, [] {
         auto s = make_state<delivered>();
         int n = 0;
         shock_tube_2d<delivered>(s, n);
         return courant_number(s, n, delivered.dt());
       }(), delivered.dt()},
      {"1-D", 0.3944, false, [] {
         auto s = make_state<one_d>();
         int n = 0;
         shock_tube<one_d>(s, n);
         return courant_number(s, n, one_d.dt());
       }(), one_d.dt()},
      {"2-D k = 8 with the delivered step", 0.9466, true, [] {
         auto s = std::make_unique<ParticleState<2>>(too_large.particle_capacity());
         int n = 0;
         shock_tube_2d<too_large>(*s, n);
         return courant_number(*s, n, too_large.dt());
       }(), too_large.dt()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_NEAR(k.c.number, k.number, 1e-4);
    EXPECT_NEAR(k.c.signal_speed, std::sqrt(double(1.4f) * (double(1.4f) - 1) * 2.5), 1e-12);
    EXPECT_LE(k.c.stable_dt * k.c.signal_speed / k.c.smoothing_length, cfl_limit);
    EXPECT_EQ(time_step_warning(k.c, k.dt, 8).empty(), !k.warned);
  }
  EXPECT_EQ(time_step_warning(cases[2].c, too_large.dt(), too_large.resolution),
            " >>> Warning <<< : the time step is too large for the resolution: the run will not stay stable\n"
            "    CFL number dt (c + |v|) / h = 0.9466 above the stable 0.75: dt = 0.0005, c + |v| = 1.183, h = "
            "0.000625 (resolution = 8)\n"
            "    the largest stable time step is 0.000396: build with time_step=0.000396 (make "
            "PARAM=\"time_step=0.000396\"), or time_step=0 to follow the resolution");

  // Moving particles and a smaller smoothing length count too; no particle gives no number.
  auto s = make_state<delivered>();
  s.itype(1) = s.itype(2) = 1;
  s.u(1) = s.u(2) = 2.5;
  s.rho(1) = s.rho(2) = 1.0;
  s.hsml(1) = 0.0025;
  s.hsml(2) = 0.00125;
  s.vx(1, 2) = 0.6;
  s.vx(2, 2) = 0.8;
  const Courant moving = courant_number(s, 2, 0.0005);
  EXPECT_NEAR(moving.signal_speed, 1.0 + std::sqrt(double(1.4f) * (double(1.4f) - 1) * 2.5), 1e-12);
  EXPECT_EQ(moving.smoothing_length, 0.00125);
  EXPECT_EQ(courant_number(s, 0, 0.0005).number, 0.0);
}

// The warning comes before the first step is asked for, not hundreds of steps later.
TEST(TimeStep, ATooLargeStepIsToldBeforeTheFirstStep) {
  constexpr Config C = variant([](Config& c) {
    c = one_d;
    c.time_step = 0.005;  // CFL 0.789
  });
  RunDirectory dir;
  std::string typed = "0\n0\n";
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  ConsoleCapture console;
  sph<C>(in);
  std::fclose(in);
  const auto lines = lines_of(console.text());
  const auto prompt = std::find(lines.begin(), lines.end(), "          Please input the maximal time steps ");
  ASSERT_NE(prompt, lines.end());
  const std::size_t at = prompt - lines.begin();
  ASSERT_GE(at, 4u);
  EXPECT_EQ(lines[at - 1], "  " + std::string(51, '*'));
  EXPECT_EQ(lines[at - 4], " >>> Warning <<< : the time step is too large for the resolution: the run will not stay stable");
  EXPECT_EQ(lines[at - 3].rfind("    CFL number dt (c + |v|) / h = 0.7888 above the stable 0.75: dt = 0.005,", 0), 0u)
      << lines[at - 3];
  EXPECT_EQ(lines[at - 2].rfind("    the largest stable time step is 0.00475: build with time_step=0.00475", 0), 0u)
      << lines[at - 2];
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Warning") != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace tessola
