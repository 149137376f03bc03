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

// The pair list divided among threads (pair_chunks.hpp). Chunk t, t = 0..count-1, owns the particles
// first_particle[t] .. first_particle[t+1]-1 and the pairs first_pair[t] .. first_pair[t+1]-1,
// whose first particles are its own; cross[t] lists, ascending, the ncross[t] pairs of chunk t
// whose second particle belongs to a later chunk, and chunk t received[t] such pairs from the
// chunks before it (its thread computes their terms too). even_particle[t] is where the range of
// the next search's thread t begins. A list of one chunk is visited in plain order. Storage for
// `threads` chunks, allocated once; the cross lists hold max_interaction pairs each.
//
// The division decides only which thread does what, never a bit of a result, so it follows the
// time the threads take: the pair loops add the seconds of each chunk to loop_seconds, the
// search its seconds and pairs of each range to search_seconds and search_pairs, and the next
// division gives a thread that was faster per pair (a lighter part of the tube, a faster core)
// a larger share.
struct PairChunks {
  PairChunks(int threads, int max_interaction)
      : first_particle(static_cast<std::size_t>(threads > 1 ? threads : 1) + 1),
        first_pair(first_particle.size()),
        ncross(first_particle.size()),
        received(first_particle.size()),
        even_particle(first_particle.size()) {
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
  std::vector<int> received;
  std::vector<int> even_particle;
  std::vector<Arr<int>> cross;
  // Measurements, not results: written by the loops over a list they otherwise only read.
  mutable std::vector<double> loop_seconds = std::vector<double>(first_particle.size());
  std::vector<double> search_seconds = std::vector<double>(first_particle.size());
  std::vector<long long> search_pairs = std::vector<long long>(first_particle.size());
};

// The interaction-pair list: every unordered pair of interacting particles once, with the kernel
// value and its gradient with respect to the position of the first particle,
// x(pair_i) - x(pair_j) being the difference vector. With more than one thread the searches also
// divide it among the threads (chunks).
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
