// The layouts of the particle files, shared with the boundary layer above, which writes its
// particles in them: a position file, a state file and a property file, one line per particle.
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
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "solver/driver/state.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/file_write.hpp"
#include "solver/support/free_format.hpp"
#include "solver/support/number_format.hpp"
#include "solver/support/parallel.hpp"

namespace tessola {

struct FileColumns {
  int index_width;
  int type_width;
};
inline constexpr FileColumns result_columns{6, 4};
inline constexpr FileColumns initial_columns{5, 2};
// A line takes about a microsecond to format: a few hundred of them are worth the threads.
inline constexpr int file_lines_minimum = 256;

namespace particle_file_detail {
// Two blanks and a real field: 16 characters from p; returns the end.
inline char* real_field(char* p, double value) {
  p[0] = ' ';
  p[1] = ' ';
  put_real14(p + 2, value);
  return p + 16;
}
// Two blanks and an integer right-aligned in `width`; returns the end.
inline char* int_field(char* p, int width, int value) {
  p[0] = ' ';
  p[1] = ' ';
  put_int(p + 2, width, value);
  return p + 2 + width;
}
}  // namespace particle_file_detail

// The text of one file, formatted in place: every character is written by the formatter, and
// the storage is not filled beforehand. The storage is kept from one text to the next and grows
// only when a text needs more, so that a file written in every step costs no fresh pages. The
// three files of a triple are formatted in it one after the other, each written to its
// temporary file before the next (file_write.hpp): one text at a time is ever held.
struct FileBuffer {
  std::unique_ptr<char[]> chars;
  std::size_t size = 0;
  std::size_t capacity = 0;
  void resize(std::size_t n) {
    if (!chars || n > capacity) {
      capacity = n > 0 ? n : 1;
      chars.reset(new char[capacity]);
    }
    size = n;
  }
  std::string_view view() const { return {chars.get(), size}; }
};

// The three files of a triple.
enum class ParticleFile { xv, state, other };

// Formats particles first..last of the state as one file of a triple into `t`; the position file
// begins with `count_line`. Every line of a file has the same length, so the lines are formatted
// on `threads` threads, each at its place, every character of a line by its thread (the pages of
// a new text are first touched by the threads that format them).
template <int Dim>
void format_particle_file(FileBuffer& t, ParticleFile file, const std::string& count_line, const ParticleState<Dim>& s,
                          int first, int last, FileColumns columns, int threads = 1) {
  using particle_file_detail::int_field;
  using particle_file_detail::real_field;
  const std::size_t count = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
  const int iw = columns.index_width;
  const int line_length = file == ParticleFile::xv      ? 1 + iw + 2 * Dim * 16 + 1
                          : file == ParticleFile::state ? 1 + iw + 4 * 16 + 1
                                                        : 1 + iw + 2 + columns.type_width + 16 + 1;
  const std::size_t len = static_cast<std::size_t>(line_length);
  const std::size_t head = file == ParticleFile::xv ? count_line.size() + 1 : 0;
  t.resize(head + len * count);
  char* lines = t.chars.get();
  if (file == ParticleFile::xv) {
    lines = std::copy(count_line.begin(), count_line.end(), lines);
    *lines++ = '\n';
  }
  auto format_line = [&](int k) {
    char* a = lines + static_cast<std::size_t>(k - first) * len;
    a[0] = ' ';
    put_int(a + 1, iw, k);
    a += 1 + iw;
    if (file == ParticleFile::xv) {
      for (int d = 1; d <= Dim; ++d) a = real_field(a, s.x(d, k));
      for (int d = 1; d <= Dim; ++d) a = real_field(a, s.vx(d, k));
    } else if (file == ParticleFile::state) {
      a = real_field(a, s.mass(k));
      a = real_field(a, s.rho(k));
      a = real_field(a, s.p(k));
      a = real_field(a, s.u(k));
    } else {
      a = int_field(a, columns.type_width, s.itype(k));
      a = real_field(a, s.hsml(k));
    }
    *a = '\n';
  };
  parallel_for(threads, first, last, format_line, file_lines_minimum);
}

// Formats particles first..last of the state (on `threads` threads) in `text` and writes them as
// one triple, a set (file_write.hpp): the old triple is
// replaced whole or not at all.
template <int Dim>
void write_particle_files(const std::string& xv_path, const std::string& state_path,
                          const std::string& other_path, const std::string& count_line,
                          const ParticleState<Dim>& s, int first, int last, FileColumns columns, Sync sync,
                          int threads, FileBuffer& text) {
  FileSet set(sync);
  const std::pair<ParticleFile, const std::string*> files[] = {
      {ParticleFile::xv, &xv_path}, {ParticleFile::state, &state_path}, {ParticleFile::other, &other_path}};
  for (const auto& [file, path] : files) {
    format_particle_file(text, file, count_line, s, first, last, columns, threads);
    set.add(*path, text.view());
  }
  set.commit();
}

// The same with storage of its own, for a triple written once.
template <int Dim>
void write_particle_files(const std::string& xv_path, const std::string& state_path,
                          const std::string& other_path, const std::string& count_line,
                          const ParticleState<Dim>& s, int first, int last, FileColumns columns, Sync sync,
                          int threads = 1) {
  FileBuffer text;
  write_particle_files(xv_path, state_path, other_path, count_line, s, first, last, columns, sync, threads, text);
}

// Which values a particle read from a file may hold. A real particle (the saved state of a run)
// is a piece of gas: its mass, density and smoothing length are positive and its internal energy
// is not negative. The rows of the boundary-particle files keep their own rules: the massless
// wall rows of a switched-off alternative have no smoothing length.
enum class ParticleRules { real_particle, boundary_row };

// Reads the next line of each file of a particle triple into slot k: position and velocity,
// mass, density, pressure and energy, type and smoothing length. Each particle's values lie on
// one line of each file; a short line stops the program, rather than taking the missing values
// from the next line and shifting every later particle. The number that begins each line
// (`label`: an index or a slot number) is read and not used. Every value is finite; a value
// outside the rules of its kind stops the program with the file, the line and the column.
template <int Dim>
void read_particle_lines(FreeFormatReader& xv, FreeFormatReader& state, FreeFormatReader& other,
                         std::string_view label, ParticleState<Dim>& s, int k, ParticleRules rules) {
  const bool real = rules == ParticleRules::real_particle;
  xv.begin_line();
  xv.next_int(label);
  for (int d = 1; d <= Dim; ++d) s.x(d, k) = xv.next_real("a position");
  for (int d = 1; d <= Dim; ++d) s.vx(d, k) = xv.next_real("a velocity");
  xv.end_record();

  state.begin_line();
  state.next_int(label);
  s.mass(k) = state.next_real("a mass");
  if (real && !(s.mass(k) > 0)) state.refuse_value("the mass of a particle", "must be positive");
  s.rho(k) = state.next_real("a density");
  if (real && !(s.rho(k) > 0)) state.refuse_value("the density of a particle", "must be positive");
  s.p(k) = state.next_real("a pressure");
  s.u(k) = state.next_real("an internal energy");
  if (real && s.u(k) < 0) state.refuse_value("the internal energy of a particle", "must not be negative");
  state.end_record();

  other.begin_line();
  other.next_int(label);
  s.itype(k) = other.next_int("a particle type");
  s.hsml(k) = other.next_real("a smoothing length");
  if (real && !(s.hsml(k) > 0)) other.refuse_value("the smoothing length of a particle", "must be positive");
  other.end_record();
}

// Reads the rest of the count line of a saved state's position file: the value after the count
// is passed over, and the time after it, when the line holds one, must be a finite number.
inline void read_saved_time(FreeFormatReader& xv) {
  if (!xv.more_on_line()) return;
  xv.skip_value("the number of dimensions");
  if (xv.more_on_line()) xv.next_real("the time of the saved state");
}

// Stops the program when the triple whose first file is at `xv_path` is a set whose save was
// interrupted and not put right (file_write.hpp): its files may not belong together.
inline void require_whole_set(const std::string& xv_path) {
  if (!interrupted_set(xv_path)) return;
  fatal(" >>> ERROR <<< : file " + xv_path + " belongs to a set of files whose save was interrupted (its intent file " +
        intent_file_name(xv_path.substr(xv_path.find_last_of('/') + 1)) +
        " is there): the files may not belong together; the next start of tessola in its directory finishes the "
        "save or puts the old files back");
}

}  // namespace tessola
