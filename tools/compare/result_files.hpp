// Reading a particle state of tessola: the file triple of one saved state.
//
//   position file (f_xv.txt)     first line: particle count, 2, time (free format);
//                                then per particle: index, x(1..dim), vx(1..dim)
//   state file    (f_state.txt)  per particle: index, mass, rho, p, u
//   property file (f_other.txt)  per particle: index, itype, hsml
//
// Values are separated by blanks (or commas). Reals are accepted in every form tessola writes:
// the 14-character field 0.25000000E+00, -.12500000E-02 (no leading zero before the point of a
// negative value), 0.10000000-100 (a three-digit exponent in place of the letter E), the words
// NaN, Infinity and -Infinity, and the free-format decimals of the first line
// (0.20000000949949026, 1.0e-05). The dimension (1, 2 or 3) follows from the number of values
// on the first particle line of the position file. The initial-configuration triple
// (ini_xv.txt, ...) has the same layout with the time 0.
//
// This reader is the tool's own: it shares no code with the particle solver.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sph_compare {

// A fault in the input, with a message that names the file and line.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One real value in any of the forms above; nullopt when the text is not a number.
std::optional<double> parse_real(std::string_view text);
// A decimal integer (optional sign); nullopt when the text is not one.
std::optional<long long> parse_integer(std::string_view text);

// The three paths of one triple.
struct TriplePaths {
  std::string xv;
  std::string state;
  std::string other;
};
// The result triple f_xv.txt, f_state.txt, f_other.txt in a directory.
TriplePaths result_files_in(const std::string& directory);

// One saved particle state, particles in file order (particle k is element k - 1).
struct ParticleSet {
  double time = 0.0;
  int dim = 0;
  std::vector<double> x;    // first coordinate (along the tube)
  std::vector<double> vx;   // first velocity component
  std::vector<double> mass;
  std::vector<double> rho;
  std::vector<double> p;
  std::vector<double> u;    // specific internal energy
  std::vector<int> itype;   // > 0 for a real particle
  std::vector<double> hsml;

  int count() const { return static_cast<int>(x.size()); }
};

// Reads a triple. Throws InputError for a missing file, a line with a wrong number of values,
// a value that is not a number, a particle index that is not the line's particle number, a
// file with fewer or more particle lines than the count of the first line, or a position
// line whose number of values does not fit a dimension of 1, 2 or 3.
ParticleSet read_particle_set(const TriplePaths& paths);

}  // namespace sph_compare
