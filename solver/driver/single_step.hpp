// One evaluation of the rates of change: boundary particles, pair list, density, equation of
// state, forces, artificial viscosity and the optional models, in this fixed order, then the sums
// of the partial accelerations and energy rates of the real particles.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "solver/boundary/ghost_part.hpp"
#include "solver/boundary/virt_part.hpp"
#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/art_heat.hpp"
#include "solver/physics/art_visc.hpp"
#include "solver/physics/av_vel.hpp"
#include "solver/physics/conductivity.hpp"
#include "solver/physics/density.hpp"
#include "solver/physics/eos.hpp"
#include "solver/physics/external_force.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/physics/internal_force.hpp"
#include "solver/physics/viscosity.hpp"
#include "solver/physics/viscosity_switch.hpp"
#include "solver/search/direct_find.hpp"
#include "solver/search/link_list.hpp"
#include "solver/search/tree_search.hpp"
#include "solver/support/console.hpp"
#include "solver/support/number_format.hpp"

namespace tessola {

// The tube of the run as the single step needs it: the gas's ratio of specific heats and the
// walls of the two-dimensional box (with the virtual rows outside them). The defaults are the
// delivered tube's; the set-up of a case gives its own.
struct StepTube {
  double gamma = tube_gamma;
  Box box = tube::box;
  // x_cells 0: the rows of the delivered tube at the configuration's resolution
  VirtualRows rows{};
  // the largest smoothing length of the set-up, for the cap of the density rule (0: no cap)
  double h_setup = 0;
};

// What the single step owns and keeps between calls: the pair list and the search grid, the
// sound speed, the viscosity, the partial rates, and the scratch arrays of the physics; and the
// tube it works in.
template <int Dim>
struct StepWork {
  StepWork(int maxn, int max_interaction, int threads = 1)
      : pairs(max_interaction, maxn, threads),
        grid(maxn, threads, max_interaction),
        c("c", maxn),
        eta("eta", maxn),
        indvxdt("indvxdt", maxn),
        ardvxdt("ardvxdt", maxn),
        exdvxdt("exdvxdt", maxn),
        avdudt("avdudt", maxn),
        ahdudt("ahdudt", maxn),
        cdudt("cdudt", maxn),
        divergence("divergence", maxn),
        density(maxn),
        forces(maxn),
        heat(maxn),
        smoothing(maxn) {}

  PairList<Dim> pairs;
  SearchGrid<Dim> grid;
  Arr<double> c;                // sound speed
  Arr<double> eta;              // dynamic viscosity
  Arr2<double, Dim> indvxdt;    // acceleration from the internal forces
  Arr2<double, Dim> ardvxdt;    // from the artificial viscosity
  Arr2<double, Dim> exdvxdt;    // from the external forces
  Arr<double> avdudt;           // energy rate from the artificial viscosity
  Arr<double> ahdudt;           // from the artificial heat
  Arr<double> cdudt;            // from the conductivity
  Arr<double> divergence;       // velocity divergence of the viscosity switch
  DensityWork density;
  IntForceWork forces;
  ArtHeatWork heat;
  HUpgradeWork smoothing;
  FileBuffer boundary_text;  // the boundary files' text storage, kept from step to step
  StepTube tube;
};

// The rates of the real particles that the integrator hands to the single step.
template <int Dim>
struct Rates {
  explicit Rates(int maxn)
      : dvx("dvx", maxn),
        du("du", maxn),
        drho("drho", maxn),
        av("av", maxn),
        tdsdt("tdsdt", maxn),
        dalpha("dalpha", maxn) {}
  Arr2<double, Dim> dvx;  // acceleration
  Arr<double> du;         // energy rate
  Arr<double> drho;       // density rate (continuity density)
  Arr2<double, Dim> av;   // average-velocity correction
  Arr<double> tdsdt;      // viscous dissipation rate
  Arr<double> dalpha;     // rate of the viscosity coefficient (viscosity_switch)
};

// The layout of the monitored particle's lines: one blank, then for each item two blanks and a
// field of 12 characters (headings right-aligned, values as 0.123456E+00).
inline std::string heading_line(std::initializer_list<std::string_view> headings) {
  std::string line = " ";
  for (std::string_view h : headings) {
    line += "  ";
    line.append(h.size() < 12 ? 12 - h.size() : 0, ' ');
    line += h;
  }
  return line;
}

inline std::string value_line(std::initializer_list<double> values) {
  std::string line = " ";
  for (double v : values) {
    line += "  ";
    line += real12(v);
  }
  return line;
}

// Four lines: the monitored particle's acceleration by contribution.
template <Config C>
void print_particle_information(const StepWork<C.dim>& work, const Arr2<double, C.dim>& dvx) {
  const int m = C.monitored_particle;
  console::line("");
  print(Line() << "**** Information for particle ****" << m);
  console::line(heading_line({"internal a ", "artifical a=", "external a ", "total a "}));
  console::line(value_line({work.indvxdt(1, m), work.ardvxdt(1, m), work.exdvxdt(1, m), dvx(1, m)}));
}

// Clears the partial accelerations and energy rates of the real particles. The rates of a
// switched-off model are not touched: they keep the zeros they were made with (and the memory of
// an array never touched is never taken).
template <Config C>
void clear_partial_rates(int ntotal, StepWork<C.dim>& work) {
  parallel_for(threads_of(C.threads), 1, ntotal, [&](int i) {
    for (int d = 1; d <= C.dim; ++d) {
      work.indvxdt(d, i) = 0;
      if constexpr (C.artificial_viscosity) work.ardvxdt(d, i) = 0;
      if constexpr (C.external_forces) work.exdvxdt(d, i) = 0;
    }
    if constexpr (C.artificial_viscosity) work.avdudt(i) = 0;
    if constexpr (C.artificial_heat) work.ahdudt(i) = 0;
  });
}

// The boundary particles of the step in the slots after the real ones, at the walls of `tube`;
// returns their number. With both kinds switched on, the ghosts take the place of the virtual rows.
template <Config C>
int boundary_particles(int current_step, int ntotal, ParticleState<C.dim>& s, FileBuffer& text,
                       const StepTube& tube) {
  int nvirt = 0;
  if constexpr (C.virtual_particles) {
    virt_part<C>(tube.rows.x_cells == 0 ? virtual_rows::delivered<C>() : tube.rows, current_step, ntotal, nvirt, s,
                 text);
  }
  if constexpr (C.ghost_particles) ghost_part<C>(tube.box, current_step, ntotal, nvirt, s, text);
  (void)tube;
  return nvirt;
}

// The pair list of particles 1..n with the configured search.
template <Config C>
void build_pair_list(int current_step, int n, const ParticleState<C.dim>& s, StepWork<C.dim>& work) {
  if constexpr (C.pair_search == PairSearch::direct_find) {
    direct_find<C>(current_step, n, s.hsml, s.x, work.pairs);
  } else if constexpr (C.pair_search == PairSearch::link_list) {
    link_list<C>(current_step, n, s.hsml, s.x, work.pairs, work.grid);
  } else {
    tree_search<C>(current_step, n, s.hsml, s.x, work.pairs, work.grid);
  }
}

// Total acceleration and energy rate of the real particles, summed in this order; du holds the
// energy rate of the internal forces on entry. A switched-off model adds its zero (the rates it
// would have written), literally 0.0, so the sums have the same bits as with its zero array.
template <Config C>
void sum_partial_rates(int ntotal, const StepWork<C.dim>& work, Rates<C.dim>& rates) {
  parallel_for(threads_of(C.threads), 1, ntotal, [&](int i) {
    for (int d = 1; d <= C.dim; ++d) {
      const double external = C.external_forces ? work.exdvxdt(d, i) : 0.0;
      const double artificial = C.artificial_viscosity ? work.ardvxdt(d, i) : 0.0;
      rates.dvx(d, i) = (work.indvxdt(d, i) + external) + artificial;
    }
    const double viscous_heat = C.artificial_viscosity ? work.avdudt(i) : 0.0;
    const double conducted_heat = C.artificial_heat ? work.ahdudt(i) : 0.0;
    rates.du(i) = (rates.du(i) + viscous_heat) + conducted_heat;
    if constexpr (C.conductivity > 0) rates.du(i) = rates.du(i) + work.cdudt(i);
  });
}

// The rates of the real particles 1..ntotal: boundary particles and pairs over all particles,
// then density, equation of state, forces and the optional models, each on the results of the
// ones before it, and the sums. Boundary particles take part in everything but the sums.
template <Config C>
void single_step(int current_step, double dt, int ntotal, ParticleState<C.dim>& s, Rates<C.dim>& rates,
                 StepWork<C.dim>& work) {
  clear_partial_rates<C>(ntotal, work);
  const int n = ntotal + boundary_particles<C>(current_step, ntotal, s, work.boundary_text, work.tube);
  build_pair_list<C>(current_step, n, s, work);
  // The rates that are read after the step: those of the real particles and of the monitored
  // one (which may be a boundary particle). The density, the strain rates and the divergence of
  // the artificial heat are read by the pair terms of every particle.
  const int wanted = std::min(n, std::max(ntotal, C.monitored_particle));

  // The ghosts' viscosity coefficients are their particles'.
  if constexpr (C.viscosity_switch && C.ghost_particles) mirror_into_ghosts<C>(work.tube.box, ntotal, s, s.alpha);

  // Density, or its rate.
  if constexpr (C.density_by_summation) {
    sum_density<C>(n, s, work.pairs, work.density);
    if constexpr (C.ghost_density_mirror) mirror_into_ghosts<C>(work.tube.box, ntotal, s, s.rho);
  } else {
    con_density<C>(wanted, s, work.pairs, rates.drho);
  }

  // Pressure and sound speed, then the forces that read them.
  if constexpr (C.physical_viscosity) viscosity<C>(n, s, work.eta);
  equation_of_state<C>(n, s, work.c, work.tube.gamma);
  int_force<C>(n, s, work.eta, work.pairs, work.indvxdt, rates.tdsdt, rates.du, work.forces, wanted);
  if constexpr (C.viscosity_switch) switch_rates<C>(ntotal, s, work.c, work.pairs, work.divergence, rates.dalpha);
  if constexpr (C.artificial_viscosity) art_visc<C>(wanted, s, work.c, work.pairs, work.ardvxdt, work.avdudt);
  if constexpr (C.conductivity > 0) conduction<C>(wanted, s, work.pairs, work.cdudt);
  if constexpr (C.external_forces) ext_force<C>(n, s, work.pairs, work.exdvxdt);

  // The smoothing lengths of the real particles for the next step (and for the heat below), then
  // the other optional models.
  if constexpr (C.h_update != HUpdate::none) h_upgrade<C>(dt, ntotal, s, work.pairs, work.smoothing, work.tube.h_setup);
  if constexpr (C.artificial_heat) art_heat<C>(n, s, work.c, work.pairs, work.ahdudt, work.heat, wanted);
  if constexpr (C.velocity_averaging) av_vel<C>(ntotal, s, work.pairs, rates.av);

  sum_partial_rates<C>(ntotal, work, rates);
  if (current_step % C.status_interval == 0) print_particle_information<C>(work, rates.dvx);
}

}  // namespace tessola
