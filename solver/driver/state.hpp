// The data that every routine of the particle solver shares: the particle state and the
// interaction-pair list. Entries 1..ntotal of the particle state are the real particles,
// entries ntotal+1..ntotal+nvirt the boundary particles of the current step.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"

namespace tessola {

template <int Dim>
struct ParticleState {
  explicit ParticleState(int maxn)
      : x("x", maxn),
        vx("vx", maxn),
        mass("mass", maxn),
        rho("rho", maxn),
        p("p", maxn),
        u("u", maxn),
        itype("itype", maxn),
        hsml("hsml", maxn) {}

  Arr2<double, Dim> x;   // position x(d, i)
  Arr2<double, Dim> vx;  // velocity
  Arr<double> mass;      // mass, constant in time for real particles
  Arr<double> rho;       // density
  Arr<double> p;         // pressure, from the equation of state
  Arr<double> u;         // specific internal energy
  Arr<int> itype;        // material (1 gas, 2 water); negative for boundary particles
  Arr<double> hsml;      // smoothing length
};

// The interaction-pair list: every unordered pair of interacting particles once, with the kernel
// value and its gradient with respect to the position of the first particle,
// x(pair_i) - x(pair_j) being the difference vector.
template <int Dim>
struct PairList {
  PairList(int max_interaction, int maxn)
      : pair_i("pair_i", max_interaction),
        pair_j("pair_j", max_interaction),
        w("w", max_interaction),
        dwdx("dwdx", max_interaction),
        countiac("countiac", maxn) {}

  int niac = 0;              // number of pairs
  Arr<int> pair_i;           // first particle of pair k
  Arr<int> pair_j;           // second particle of pair k
  Arr<double> w;             // kernel value of pair k
  Arr2<double, Dim> dwdx;    // kernel gradient of pair k
  Arr<int> countiac;         // number of pairs of each particle
};

template <Config C>
ParticleState<C.dim> make_state() {
  return ParticleState<C.dim>(C.particle_capacity());
}

template <Config C>
PairList<C.dim> make_pair_list() {
  return PairList<C.dim>(C.pair_capacity(), C.particle_capacity());
}

}  // namespace tessola
