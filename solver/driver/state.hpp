// Data for the layers above the driver (search, physics, boundary), no computation: the particle
// state and the interaction-pair list that every routine of the particle solver reads and writes.
// They are declared here, beside the configuration, because the driver owns them for the whole
// run. Entries 1..ntotal of the particle state are the real particles, entries
// ntotal+1..ntotal+nvirt the boundary particles of the current step.
#pragma once

#include <vector>

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"
#include "solver/support/parallel.hpp"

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
        hsml("hsml", maxn),
        alpha("alpha", maxn) {}

  Arr2<double, Dim> x;   // position x(d, i)
  Arr2<double, Dim> vx;  // velocity
  Arr<double> mass;      // mass, constant in time for real particles
  Arr<double> rho;       // density
  Arr<double> p;         // pressure, from the equation of state
  Arr<double> u;         // specific internal energy
  Arr<int> itype;        // material (1 gas, 2 water); negative for boundary particles
  Arr<double> hsml;      // smoothing length
  Arr<double> alpha;     // artificial-viscosity coefficient (viscosity_switch only; untouched otherwise)
};

// The pair list divided among threads (pair_chunks.hpp). Chunk t, t = 0..count-1, owns the
// particles first_particle[t] .. first_particle[t+1]-1 and the pairs first_pair[t] ..
// first_pair[t+1]-1, whose first particles are its own; cross[t] lists, ascending, the ncross[t]
// pairs of chunk t whose second particle belongs to a later chunk (the thread of that chunk
// computes their terms too). A list of one chunk is visited in plain order. Storage for `threads`
// chunks, allocated once; the cross lists hold max_interaction pairs each.
struct PairChunks {
  PairChunks(int threads, int max_interaction)
      : first_particle(static_cast<std::size_t>(threads > 1 ? threads : 1) + 1),
        first_pair(first_particle.size()),
        ncross(first_particle.size()) {
    if (threads > 1) {
      cross.reserve(first_particle.size() - 1);
      for (std::size_t t = 0; t + 1 < first_particle.size(); ++t) cross.emplace_back("cross", max_interaction);
    }
  }
  int capacity() const { return static_cast<int>(first_particle.size()) - 1; }

  int count = 1;  // chunks of the current list
  std::vector<int> first_particle;
  std::vector<int> first_pair;
  std::vector<int> ncross;
  std::vector<Arr<int>> cross;
};

// The interaction-pair list, a half list: every unordered pair of interacting particles once, the
// lower particle number first (pair_i < pair_j), with the kernel value and its gradient with
// respect to the position of the first particle, x(pair_i) - x(pair_j) being the difference
// vector. A pair loop adds what a pair gives to both of its particles. With more than one thread
// the searches also divide it among the threads (chunks).
template <int Dim>
struct PairList {
  PairList(int max_interaction, int maxn, int threads = 1)
      : pair_i("pair_i", max_interaction),
        pair_j("pair_j", max_interaction),
        w("w", max_interaction),
        dwdx("dwdx", max_interaction),
        countiac("countiac", maxn),
        chunks(threads, max_interaction) {}

  int niac = 0;              // number of pairs
  Arr<int> pair_i;           // first particle of pair k
  Arr<int> pair_j;           // second particle of pair k
  Arr<double> w;             // kernel value of pair k
  Arr2<double, Dim> dwdx;    // kernel gradient of pair k
  Arr<int> countiac;         // number of pairs of each particle
  PairChunks chunks;         // the division among threads
};

template <Config C>
ParticleState<C.dim> make_state() {
  return ParticleState<C.dim>(C.particle_capacity());
}

template <Config C>
PairList<C.dim> make_pair_list() {
  return PairList<C.dim>(C.pair_capacity(), C.particle_capacity(), threads_of(C.threads));
}

}  // namespace tessola
