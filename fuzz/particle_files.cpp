// Loading an earlier run's particles from ../data2/f_xv.txt, f_state.txt and f_other.txt.
//
// Input: the three files' texts separated by '|' (position file, state file, property file);
// a file whose piece is missing does not exist. Each input is loaded into a one-dimensional and
// a two-dimensional state of capacity 64, so that the capacity check is within reach.
//
// Invariant: a load either succeeds with 1 <= ntotal <= maxn, every value of particles
// 1..ntotal equal to the value of its token in a plain reading of the files and every slot
// above ntotal untouched; or it stops with FatalError exactly when that reading meets a missing
// file, a count outside 1..maxn, a time on the count line (its third value) that is not a finite
// number, a token that is not a number of the kind or not finite, a mass, density or smoothing
// length that is not positive or a negative internal energy, a particle's line that ends before
// its last value (never read onward), a line without its line end, a line or value beyond the
// caps, or the end of a file, with a message that names the file, the line and, for a value, its
// column. A store past the arrays' capacity is a heap overflow.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "solver/driver/input.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace {

using tessola::Config;

constexpr int capacity = 64;

template <int Dim>
constexpr Config loading = [] {
  Config c;
  c.maxn = capacity;
  c.dim = Dim;
  c.tube_setup = Dim == 1 ? tessola::TubeSetup::one_d : tessola::TubeSetup::two_d;
  c.ghost_particles = Dim == 2;
  c.monitored_particle = 1;
  c.load_initial_state = true;
  return c;
}();

const char* const file_names[3] = {"f_xv.txt", "f_state.txt", "f_other.txt"};

// Marks of the slots that a load must not touch.
double mark(int i, int field) { return -1.0e6 - 100.0 * i - field; }

// What a plain reading of the three files gives.
template <int Dim>
struct Expected {
  bool ok = true;
  int failing_file = -1;  // 0, 1, 2: which file the message must name
  std::string place;      // and where in it
  int ntotal = 0;
  std::vector<std::array<double, 2 * Dim + 5>> particles;  // x, vx, mass, rho, p, u, hsml
  std::vector<int> itype;
};

template <int Dim>
Expected<Dim> reference_load(const std::vector<std::string>& texts) {
  Expected<Dim> e;
  fuzz::RefTriple files(texts, file_names);
  auto fail = [&](int f, std::string place = {}) {
    e.ok = false;
    e.failing_file = f;
    e.place = place.empty() ? files.place(f) : place;
    return e;
  };
  if (files.missing() >= 0) return fail(files.missing());
  int count = 0;
  if (!files.count(count, true)) return fail(0);
  if (count < 1 || count > capacity) return fail(0, files.count_place());
  e.ntotal = count;
  for (int i = 1; i <= count; ++i) {
    std::array<double, 2 * Dim + 5> v{};
    int type = 0, failed = 0;
    if (!files.particle(Dim, v.data(), type, failed, true)) return fail(failed);
    e.particles.push_back(v);
    e.itype.push_back(type);
  }
  return e;
}

template <int Dim>
void load_and_check(const std::vector<std::string>& texts) {
  constexpr Config C = loading<Dim>;
  const Expected<Dim> expected = reference_load<Dim>(texts);

  auto s = tessola::make_state<C>();
  for (int i = 1; i <= capacity; ++i) {
    for (int d = 1; d <= Dim; ++d) {
      s.x(d, i) = mark(i, d);
      s.vx(d, i) = mark(i, 10 + d);
    }
    s.mass(i) = mark(i, 20);
    s.rho(i) = mark(i, 21);
    s.p(i) = mark(i, 22);
    s.u(i) = mark(i, 23);
    s.hsml(i) = mark(i, 24);
    s.itype(i) = -9000 - i;
  }
  int ntotal = -77;

  tessola::FatalThrows throws;
  tessola::ConsoleCapture quiet;
  try {
    fuzz::InRunDirectory in_run;
    tessola::load_particles<C>(s, ntotal);
  } catch (const tessola::FatalError& e) {
    FUZZ_CHECK(!expected.ok, "dim " << Dim << ": the load stopped, a plain reading succeeds: " << e.what());
    FUZZ_CHECK(std::string(e.what()).find(expected.place) != std::string::npos,
               "dim " << Dim << ": expected \"" << expected.place << "\" in: " << e.what());
    return;
  }
  FUZZ_CHECK(expected.ok, "dim " << Dim << ": the load succeeded with ntotal " << ntotal
                                 << ", a plain reading stops in file " << expected.failing_file);
  FUZZ_CHECK(ntotal >= 1 && ntotal <= capacity, "ntotal " << ntotal);
  FUZZ_CHECK(ntotal == expected.ntotal, "ntotal " << ntotal << ", expected " << expected.ntotal);
  for (int i = 1; i <= capacity; ++i) {
    double got[2 * Dim + 5];
    for (int d = 1; d <= Dim; ++d) {
      got[d - 1] = s.x(d, i);
      got[Dim + d - 1] = s.vx(d, i);
    }
    got[2 * Dim] = s.mass(i);
    got[2 * Dim + 1] = s.rho(i);
    got[2 * Dim + 2] = s.p(i);
    got[2 * Dim + 3] = s.u(i);
    got[2 * Dim + 4] = s.hsml(i);
    for (int k = 0; k < 2 * Dim + 5; ++k) {
      const int field = k < Dim ? k + 1 : k < 2 * Dim ? 10 + k - Dim + 1 : 20 + k - 2 * Dim;
      const double want = i <= ntotal ? expected.particles[i - 1][k] : mark(i, field);
      FUZZ_CHECK(fuzz::same(got[k], want),
                 "dim " << Dim << ", particle " << i << ", value " << k << ": " << got[k] << ", expected " << want);
    }
    const int want_type = i <= ntotal ? expected.itype[i - 1] : -9000 - i;
    FUZZ_CHECK(s.itype(i) == want_type, "particle " << i << ": itype " << s.itype(i) << ", expected " << want_type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto texts = fuzz::split(data, size, '|', 3);
  for (int f = 0; f < 3; ++f) {
    const std::string path = fuzz::tree().path("data2/") + file_names[f];
    if (f < static_cast<int>(texts.size())) {
      fuzz::write_text(path, texts[f]);
    } else {
      std::remove(path.c_str());
    }
  }
  load_and_check<1>(texts);
  load_and_check<2>(texts);
  return 0;
}
