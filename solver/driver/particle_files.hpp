// Particle files: a position file, a state file and a property file, one line per particle.
//
//   position file  index, x(1..dim), vx(1..dim)     (after a count line)
//   state file     index, mass, rho, p, u
//   property file  index, itype, hsml
//
// Every real value is the 14-character field of number_format.hpp after two blanks. The index
// column is 6 characters wide in the result and boundary-particle files and 5 in the
// initial-configuration files; the type column 4 and 2. Readers take the lines in free format,
// one particle per line (free_format.hpp).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "solver/driver/state.hpp"
#include "solver/support/file_write.hpp"
#include "solver/support/free_format.hpp"
#include "solver/support/number_format.hpp"

namespace tessola {

struct FileColumns {
  int index_width;
  int type_width;
};
inline constexpr FileColumns result_columns{6, 4};
inline constexpr FileColumns initial_columns{5, 2};

// The texts of the three files of one triple.
struct ParticleTexts {
  std::string xv, state, other;
};

// Formats particles first..last of the state as the three files of one triple; the position
// file begins with `count_line`.
template <int Dim>
ParticleTexts format_particle_files(const std::string& count_line, const ParticleState<Dim>& s, int first, int last,
                                    FileColumns columns) {
  const int count = last >= first ? last - first + 1 : 0;
  const int iw = columns.index_width;
  const std::size_t xv_len = static_cast<std::size_t>(1 + iw + 2 * Dim * 16 + 1);
  const std::size_t state_len = static_cast<std::size_t>(1 + iw + 4 * 16 + 1);
  const std::size_t other_len = static_cast<std::size_t>(1 + iw + 2 + columns.type_width + 16 + 1);

  ParticleTexts t{std::string(count_line.size() + 1 + xv_len * static_cast<std::size_t>(count), ' '),
                  std::string(state_len * static_cast<std::size_t>(count), ' '),
                  std::string(other_len * static_cast<std::size_t>(count), ' ')};

  char* a = t.xv.data();
  a = std::copy(count_line.begin(), count_line.end(), a);
  *a++ = '\n';
  char* b = t.state.data();
  char* c = t.other.data();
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
  return t;
}

// Writes the three files of a triple as one set (file_write.hpp): the old triple is replaced
// whole or not at all.
inline void write_particle_texts(const std::string& xv_path, const std::string& state_path,
                                 const std::string& other_path, const ParticleTexts& t, Sync sync) {
  const FileText files[] = {{xv_path, t.xv}, {state_path, t.state}, {other_path, t.other}};
  write_file_set(files, sync);
}

// Formats particles first..last of the state and writes them as one triple.
template <int Dim>
void write_particle_files(const std::string& xv_path, const std::string& state_path,
                          const std::string& other_path, const std::string& count_line,
                          const ParticleState<Dim>& s, int first, int last, FileColumns columns, Sync sync) {
  write_particle_texts(xv_path, state_path, other_path, format_particle_files(count_line, s, first, last, columns),
                       sync);
}

// Reads the next line of each file of a particle triple into slot k: position and velocity,
// mass, density, pressure and energy, type and smoothing length. Each particle's values lie on
// one line of each file; a short line stops the program, rather than taking the missing values
// from the next line and shifting every later particle. The number that begins each line
// (`label`: an index or a slot number) is read and not used.
template <int Dim>
void read_particle_lines(FreeFormatReader& xv, FreeFormatReader& state, FreeFormatReader& other,
                         std::string_view label, ParticleState<Dim>& s, int k) {
  xv.begin_line();
  xv.next_int(label);
  for (int d = 1; d <= Dim; ++d) s.x(d, k) = xv.next_real("a position");
  for (int d = 1; d <= Dim; ++d) s.vx(d, k) = xv.next_real("a velocity");
  xv.end_record();

  state.begin_line();
  state.next_int(label);
  s.mass(k) = state.next_real("a mass");
  s.rho(k) = state.next_real("a density");
  s.p(k) = state.next_real("a pressure");
  s.u(k) = state.next_real("an internal energy");
  state.end_record();

  other.begin_line();
  other.next_int(label);
  s.itype(k) = other.next_int("a particle type");
  s.hsml(k) = other.next_real("a smoothing length");
  other.end_record();
}

}  // namespace tessola
