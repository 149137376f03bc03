// Particle files: a position file, a state file and a property file, one line per particle.
//
//   position file  index, x(1..dim), vx(1..dim)     (after a count line)
//   state file     index, mass, rho, p, u
//   property file  index, itype, hsml
//
// Every real value is the 14-character field of number_format.hpp after two blanks. The index
// column is 6 characters wide in the result and boundary-particle files and 5 in the
// initial-configuration files; the type column 4 and 2.
#pragma once

#include <algorithm>
#include <string>

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/support/console.hpp"
#include "solver/support/file_write.hpp"
#include "solver/support/number_format.hpp"

namespace tessola {

struct FileColumns {
  int index_width;
  int type_width;
};
inline constexpr FileColumns result_columns{6, 4};
inline constexpr FileColumns initial_columns{5, 2};

// Writes particles first..last of the state to the three files of one triple; the position
// file begins with `count_line`. Each file is built in memory and written whole.
template <int Dim>
void write_particle_files(const std::string& xv_path, const std::string& state_path,
                          const std::string& other_path, const std::string& count_line,
                          const ParticleState<Dim>& s, int first, int last, FileColumns columns) {
  const int count = last >= first ? last - first + 1 : 0;
  const int iw = columns.index_width;
  const std::size_t xv_len = static_cast<std::size_t>(1 + iw + 2 * Dim * 16 + 1);
  const std::size_t state_len = static_cast<std::size_t>(1 + iw + 4 * 16 + 1);
  const std::size_t other_len = static_cast<std::size_t>(1 + iw + 2 + columns.type_width + 16 + 1);

  std::string xv(count_line.size() + 1 + xv_len * static_cast<std::size_t>(count), ' ');
  std::string state(state_len * static_cast<std::size_t>(count), ' ');
  std::string other(other_len * static_cast<std::size_t>(count), ' ');

  char* a = xv.data();
  a = std::copy(count_line.begin(), count_line.end(), a);
  *a++ = '\n';
  char* b = state.data();
  char* c = other.data();
  for (int k = first; k <= last; ++k) {
    // position line
    put_int(a + 1, iw, k);
    a += 1 + iw;
    for (int d = 1; d <= Dim; ++d, a += 16) put_real14(a + 2, s.x(d, k));
    for (int d = 1; d <= Dim; ++d, a += 16) put_real14(a + 2, s.vx(d, k));
    *a++ = '\n';
    // state line
    put_int(b + 1, iw, k);
    b += 1 + iw;
    put_real14(b + 2, s.mass(k));
    put_real14(b + 18, s.rho(k));
    put_real14(b + 34, s.p(k));
    put_real14(b + 50, s.u(k));
    b += 64;
    *b++ = '\n';
    // property line
    put_int(c + 1, iw, k);
    c += 1 + iw;
    put_int(c + 2, columns.type_width, s.itype(k));
    c += 2 + columns.type_width;
    put_real14(c + 2, s.hsml(k));
    c += 16;
    *c++ = '\n';
  }
  write_file(xv_path, xv);
  write_file(state_path, state);
  write_file(other_path, other);
}

// The result files f_xv.txt, f_state.txt and f_other.txt of the real particles; the count line
// holds ntotal, 2 and the simulated time.
template <Config C>
void output(const ParticleState<C.dim>& s, int ntotal, double sim_time) {
  const std::string dir(C.data_dir());
  write_particle_files(dir + "f_xv.txt", dir + "f_state.txt", dir + "f_other.txt",
                       (Line() << ntotal << 2 << sim_time).str(), s, 1, ntotal, result_columns);
}

}  // namespace tessola
