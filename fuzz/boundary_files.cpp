// Loading the virtual boundary particles from ../data2/xv_vp.txt, state_vp.txt and
// other_vp.txt (virt_part in the loading configuration, which writes the three files again).
//
// Input: one byte that sets the number of real particles (its value modulo 65, so 'A' is 0 and
// '@' is 64), then the three files' texts separated by '|' (position, state, property file); a
// file whose piece is missing does not exist. The particle arrays hold 64 slots.
//
// Invariant: virt_part either succeeds with ntotal + nvirt <= maxn, the values of slots
// ntotal+1..ntotal+nvirt equal to those of their tokens in a plain reading of the files and
// every other slot untouched; or it stops with FatalError exactly when that reading meets a
// missing file, a negative count, a count beyond the free slots, a token that is not a number
// of the kind or not finite, a particle's line that ends before its last value, a line without
// its line end, a line or value beyond the caps, or the end of a file, with a message that
// names the file, the line and, for a value, its column, and leaves the real particles
// untouched. After a success
// the files it has written read back (unless a type does not fit its 4-character column) to the
// same count and to the values of their 14-character fields.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "solver/boundary/virt_part.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/number_format.hpp"

namespace {

using fuzz::Kind;
using tessola::Config;

constexpr int capacity = 64;

constexpr Config loading = [] {
  Config c;
  c.maxn = capacity;
  c.monitored_particle = 1;
  c.ghost_particles = false;
  c.virtual_particles = true;
  c.load_virtual_particles = true;
  return c;
}();

const char* const file_names[3] = {"xv_vp.txt", "state_vp.txt", "other_vp.txt"};

// x, y, vx, vy, mass, rho, p, u, hsml of one slot, and its type.
struct Slot {
  std::array<double, 9> v;
  int type;
};

Slot mark(int i) {
  Slot m{};
  for (int k = 0; k < 9; ++k) m.v[k] = -1.0e6 - 100.0 * i - k;
  m.type = -9000 - i;
  return m;
}

Slot slot_of(tessola::ParticleState<2>& s, int i) {
  return {{s.x(1, i), s.x(2, i), s.vx(1, i), s.vx(2, i), s.mass(i), s.rho(i), s.p(i), s.u(i), s.hsml(i)},
          s.itype(i)};
}

void check_slot(const Slot& got, const Slot& want, int i, const char* when) {
  for (int k = 0; k < 9; ++k) {
    FUZZ_CHECK(fuzz::same(got.v[k], want.v[k]),
               when << ": slot " << i << ", value " << k << ": " << got.v[k] << ", expected " << want.v[k]);
  }
  FUZZ_CHECK(got.type == want.type, when << ": slot " << i << ": itype " << got.type << ", expected " << want.type);
}

struct Expected {
  bool ok = true;
  std::string place;  // what the message must hold
  std::vector<Slot> slots;
};

Expected reference_load(const std::vector<std::string>& texts, int ntotal) {
  Expected e;
  fuzz::RefTriple files(texts, file_names);
  auto fail = [&](int f, std::string place = {}) {
    e.ok = false;
    e.place = place.empty() ? files.place(f) : place;
    return e;
  };
  if (files.missing() >= 0) return fail(files.missing());
  int count = 0;
  if (!files.count(count)) return fail(0);
  if (count < 0) return fail(0, files.count_place());
  if (static_cast<long long>(ntotal) + count > capacity) return fail(0, "too many boundary particles");
  for (int j = 1; j <= count; ++j) {
    Slot slot{};
    int failed = 0;
    if (!files.particle(2, slot.v.data(), slot.type, failed)) return fail(failed);
    e.slots.push_back(slot);
  }
  return e;
}

// The value that a 14-character field of the written files stands for.
double field_value(double v) {
  const auto r = fuzz::ref_real(tessola::real14(v).substr(tessola::real14(v).find_first_not_of(' ')));
  FUZZ_CHECK(r.kind == Kind::number, "the field \"" << tessola::real14(v) << "\" of " << v << " is no number");
  return r.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int ntotal = data[0] % (capacity + 1);
  const auto texts = fuzz::split(data + 1, size - 1, '|', 3);
  for (int f = 0; f < 3; ++f) {
    const std::string path = fuzz::tree().path("data2/") + file_names[f];
    if (f < static_cast<int>(texts.size())) {
      fuzz::write_text(path, texts[f]);
    } else {
      std::remove(path.c_str());
    }
  }
  const Expected expected = reference_load(texts, ntotal);

  auto s = tessola::make_state<loading>();
  for (int i = 1; i <= capacity; ++i) {
    const Slot m = mark(i);
    s.x(1, i) = m.v[0];
    s.x(2, i) = m.v[1];
    s.vx(1, i) = m.v[2];
    s.vx(2, i) = m.v[3];
    s.mass(i) = m.v[4];
    s.rho(i) = m.v[5];
    s.p(i) = m.v[6];
    s.u(i) = m.v[7];
    s.hsml(i) = m.v[8];
    s.itype(i) = m.type;
  }
  int nvirt = -77;

  tessola::FatalThrows throws;
  tessola::ConsoleCapture quiet;
  fuzz::InRunDirectory in_run;
  try {
    tessola::virt_part<loading>(20, ntotal, nvirt, s);
  } catch (const tessola::FatalError& e) {
    FUZZ_CHECK(!expected.ok, "ntotal " << ntotal << ": the load stopped, a plain reading succeeds: " << e.what());
    FUZZ_CHECK(std::string(e.what()).find(expected.place) != std::string::npos,
               "expected \"" << expected.place << "\" in: " << e.what());
    for (int i = 1; i <= ntotal; ++i) check_slot(slot_of(s, i), mark(i), i, "after a failed load");
    return 0;
  }
  FUZZ_CHECK(expected.ok, "ntotal " << ntotal << ": the load succeeded with nvirt " << nvirt
                                    << ", a plain reading stops at " << expected.place);
  FUZZ_CHECK(nvirt >= 0 && ntotal + nvirt <= capacity, "ntotal " << ntotal << ", nvirt " << nvirt);
  FUZZ_CHECK(nvirt == static_cast<int>(expected.slots.size()),
             "nvirt " << nvirt << ", expected " << expected.slots.size());
  for (int i = 1; i <= capacity; ++i) {
    const bool loaded = i > ntotal && i <= ntotal + nvirt;
    check_slot(slot_of(s, i), loaded ? expected.slots[i - ntotal - 1] : mark(i), i, "after the load");
  }
  FUZZ_CHECK(quiet.text().find("Number of virtual particles: " + std::to_string(nvirt)) != std::string::npos,
             "console: " << quiet.text());

  // The written files read back to what their fields say.
  bool types_fit = true;
  for (const Slot& slot : expected.slots) types_fit = types_fit && slot.type >= -999 && slot.type <= 9999;
  auto again = tessola::make_state<loading>();
  int nvirt_again = -77;
  try {
    nvirt_again = tessola::load_virtual_rows<loading>(ntotal, again);
  } catch (const tessola::FatalError& e) {
    FUZZ_CHECK(!types_fit, "the written files do not read back: " << e.what());
    return 0;
  }
  FUZZ_CHECK(types_fit, "a type too wide for its column was read back");
  FUZZ_CHECK(nvirt_again == nvirt, "read back " << nvirt_again << " particles of " << nvirt);
  for (int j = 1; j <= nvirt; ++j) {
    Slot want = expected.slots[j - 1];
    for (double& v : want.v) v = field_value(v);
    check_slot(slot_of(again, ntotal + j), want, ntotal + j, "read back");
  }
  return 0;
}
