// A particle state of the shock tube judged against the exact solution of its Riemann problem.
//
// The exact solution (riemann/exact.hpp, single precision) is sampled at every real particle's
// x at the time of the state: s = (x - diaphragm) / t. For each of density, x-velocity,
// pressure and specific internal energy e = p / ((gamma - 1) rho) the comparison gives, over
// the N real particles (itype > 0),
//   L1   = (1/N) sum |sph - exact|
//   L2   = sqrt((1/N) sum (sph - exact)^2)
//   Linf = max |sph - exact|
// and the largest |exact| of the quantity over the same particles, by which each norm is also
// divided. The SPH pressure is the one in the state file (from the equation of state of the
// last step), the SPH energy the file's u.
//
// The waves of the exact solution are placed at x = diaphragm + speed t. Each discontinuity
// (the contact and a shock) is also located in the SPH density, within a location window around
// the exact position that reaches halfway to the neighbouring wave edges, where the exact density
// jumps from rho_a (left of it) to rho_b (right of it). Two figures:
//   the jump: where the density crosses the level halfway between rho_a and rho_b. The
//     particles, sorted by x (those at one x taken together, by their mean density), are split
//     where the fewest of them lie on the wrong side of that level (above it on rho_b's side,
//     or below it on rho_a's); the crossing is interpolated linearly between the two particles
//     beside the split. Several equally good splits: the middle of the outermost ones. No split
//     inside the window (the density stays on one side of the level): not located. A spike or a
//     dip beside the jump that stays on its own side does not move it.
//   the equal-area step: the jump replaced by the step with the same integral,
//     x = x_start + integral over the window of (rho - rho_b) dx / (rho_a - rho_b),
//     with the integral taken along the particles sorted by x (linear between them, constant
//     from the window's ends to the first and last particle inside it). Scatter and smearing
//     average out, but every overshoot beside the jump moves it: a density spike of the
//     one-dimensional tube left of its contact puts it 0.037 right of a jump that lies on the
//     exact contact.
// For a sharp step both lie within half a particle spacing of the step.
//
// An x-window restricts all of this to the real particles with from <= x <= to: the norms are
// taken over those particles alone, and a discontinuity is located only when its exact position
// lies in the window, with the location window clipped to it. The one-dimensional tube needs
// this: its free ends expand into empty space, so only the interior that the rarefactions of the
// free ends have not reached is a solution of the Riemann problem.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "riemann/exact.hpp"
#include "tools/compare/result_files.hpp"

namespace sph_compare {

// The Riemann problem of the tube: the gas, the two initial states and the diaphragm.
struct ShockTube {
  float gamma = 1.4f;
  riemann::Primitive left{1.0f, 0.0f, 1.0f};
  riemann::Primitive right{0.25f, 0.0f, 0.1795f};
  double diaphragm = 0.0;
};

// Density, velocity, pressure and specific internal energy at one point.
struct State {
  double rho = 0.0;
  double u = 0.0;
  double p = 0.0;
  double e = 0.0;
};

// The exact solution of a setup at one time.
class ExactSolution {
 public:
  // Throws InputError when the states generate vacuum or are not physical (rho, p <= 0,
  // gamma <= 1).
  ExactSolution(const ShockTube& setup, double time);

  const ShockTube& setup() const { return setup_; }
  double time() const { return time_; }
  const riemann::StarState& star() const { return star_; }
  const riemann::SideSummary& summary() const { return summary_; }
  bool left_shock() const { return star_.p > setup_.left.p; }
  bool right_shock() const { return star_.p > setup_.right.p; }

  // The solution at x. At time 0 the initial states (x <= diaphragm on the left).
  State at(double x) const;
  // The solution at the speed s = (x - diaphragm) / t, as sampled in single precision.
  State at_speed(float s) const;

 private:
  State with_energy(const riemann::Primitive& w) const;

  ShockTube setup_;
  double time_;
  riemann::Problem problem_;
  riemann::StarState star_;
  riemann::SideSummary summary_;
};

// The part of the tube that is compared: from <= x <= to.
struct XWindow {
  double from = -std::numeric_limits<double>::infinity();
  double to = std::numeric_limits<double>::infinity();
  bool holds(double x) const { return x >= from && x <= to; }
};

// The ends of the particle tube, walls or free ends: from < to.
struct TubeEnds {
  double from;
  double to;
};

// How far the exact solution of the infinite tube holds in a tube with ends. The outermost wave
// on each side (a shock or a rarefaction head) reaches its end at the time (end - diaphragm) /
// speed. From then on the end sends waves back inward: a wall reflects a shock as a shock, a
// free end answers with a rarefaction. Their fronts are taken to move inward at the largest of
// |u| + c over the four constant states of the solution and, when the arriving wave is a shock,
// the speed of its reflection from a wall (the Riemann problem of the state behind it against its
// mirror image); the fan between the constant states holds no larger |u| + c. After the arrival
// the solution holds only on the diaphragm's side of
//   limit = end -+ that speed (t - arrival).
// What an end does before any wave reaches it (a free end expanding into empty space, gas moving
// against a wall) is not included: --x-window leaves such a part out.
struct EndReach {
  double end = 0.0;             // x of the end
  std::string wave;             // the outermost wave on this side: "right shock", "left rarefaction head"
  double arrival = std::numeric_limits<double>::infinity();  // when it reaches the end; infinite: never
  bool reached = false;         // arrival <= the time of the state
  double back_speed = 0.0;      // the speed taken for the waves it sends back once reached
  double limit = 0.0;           // the solution holds on the diaphragm's side of this x (the end while not reached)
};
struct TubeReach {
  TubeEnds tube{};
  EndReach left, right;
  // The part of the tube where the exact solution of the infinite tube holds (empty when the
  // limits have crossed).
  XWindow holds() const { return {left.limit, right.limit}; }
};

// Throws InputError when the diaphragm does not lie inside the tube.
TubeReach tube_reach(const ExactSolution& exact, const TubeEnds& tube);

// A number as the user set it, for the report and the messages: the shortest decimal within one
// single-precision step of it. The state's time 0.20000000949949026 (400 steps of the
// single-precision 0.0005, added up) reads 0.2, as does 0.19999999552965164 (80 of 0.0025). The
// data, profile and summary files keep every digit.
std::string user_text(double v);

enum Quantity { density = 0, velocity = 1, pressure = 2, energy = 3 };
inline constexpr int quantity_count = 4;
// "density", "x-velocity", "pressure", "energy"
const char* quantity_label(int q);
// "rho", "vx", "p", "e": the names in the summary file.
const char* quantity_key(int q);

struct Norms {
  double l1 = 0.0;
  double l2 = 0.0;
  double linf = 0.0;
  double max_exact = 0.0;  // largest |exact| over the real particles
};

// One edge of the wave pattern at the time of the state.
struct Wave {
  std::string key;    // summary name: left_rarefaction_head, contact, right_shock, ...
  std::string label;  // table text: "left rarefaction head", "contact", "right shock", ...
  float speed = 0.0f;
  double x = 0.0;              // exact position
  bool discontinuity = false;  // a shock or the contact
  double sph_x = 0.0;          // the jump located in the SPH density; NaN when not located
  double equal_area_x = 0.0;   // the equal-area step of the SPH density; NaN when not located
};

// One real particle: its x, the SPH state and the exact state there.
struct Row {
  double x;
  State sph;
  State exact;
};

struct Comparison {
  int real_particles = 0;   // every real particle of the state
  int other_particles = 0;  // lines whose itype is not positive (not compared)
  std::optional<XWindow> window;
  int outside_window = 0;   // real particles outside the window (not compared)
  std::optional<TubeReach> reach;
  int beyond_reach = 0;     // real particles in the window where the infinite-tube solution no longer holds
  std::array<Norms, quantity_count> norms{};
  std::vector<Wave> waves;  // left to right
  std::vector<Row> rows;    // the compared real particles, in file order

  // The compared part of the tube: the window, and where the infinite-tube solution holds.
  XWindow region() const;
};

// Throws InputError when the set has no real particle, or none in the compared part of the tube.
Comparison compare(const ParticleSet& set, const ExactSolution& exact,
                   const std::optional<XWindow>& window = std::nullopt,
                   const std::optional<TubeEnds>& tube = std::nullopt);

// The waves of the exact solution, left to right; sph_x is NaN.
std::vector<Wave> exact_waves(const ExactSolution& exact);

// The discontinuity at `wave` located in the density of the rows (see the top of this file): the
// jump and the equal-area step. NaN when the location window holds no particle, the density
// does not jump there, or the exact position lies outside the compared part of the tube.
struct Located {
  double jump;
  double equal_area;
};
Located locate_discontinuity(const std::vector<Row>& rows, const std::vector<Wave>& waves, std::size_t wave,
                             const ExactSolution& exact, const XWindow& region = XWindow{});

// The bounds that a state must meet (the --check-* options); an empty bound is not checked.
struct Checks {
  std::optional<double> density_l1;  // the density L1 error is at most this
  std::optional<double> shock;       // every shock located in the SPH density lies within this of the exact one
};

// The verdict of one check on a comparison.
struct Verdict {
  enum class Kind {
    density_l1,          // value: the density L1 error
    shock,               // value: |SPH x - exact x| of the shock `wave`
    shock_left_out,      // the shock `wave` lies outside the compared part of the tube (`reason`): fails
    shock_not_located,   // the shock `wave` was not found in the SPH density: fails
    no_shock,            // the exact solution has no shock: passes
  };
  Kind kind;
  bool passed;
  double bound;
  double value = 0.0;
  Wave wave{};         // the shock of a shock verdict
  std::string reason;  // where a left-out shock lies: "outside the window", "beyond the tube's end", ...
};

// The verdicts of the checks, density first, then the shocks left to right. A NaN fails every
// bound.
std::vector<Verdict> judge(const Comparison& comparison, const Checks& checks);
bool all_passed(const std::vector<Verdict>& verdicts);
// One "check: ..." line per verdict, after a blank line; empty without verdicts.
std::string verdicts_text(const std::vector<Verdict>& verdicts);

// The x range of the exact profile: that of the compared particles; a unit range around the
// first finite position (or the diaphragm) when they span none.
std::pair<double, double> profile_range(const Comparison& comparison, const ExactSolution& exact);

// The console report: the configuration, setup, star state, the table of norms and the table
// of waves. `configuration` labels the state with the configuration items of the build that
// wrote it (empty: no label).
std::string report_text(const Comparison& comparison, const ExactSolution& exact, const TriplePaths& paths,
                        const std::string& configuration = "");

// The particle data file: a commented header ("# name value ..."), then one line per compared
// real particle: x, SPH rho, u, p, e, exact rho, u, p, e.
std::string data_text(const Comparison& comparison, const ExactSolution& exact, const ParticleSet& set,
                      const std::string& configuration = "");

// The exact solution on a line from x_from to x_to: `points` equally spaced points, plus both
// one-sided states at every discontinuity and the edges of every rarefaction inside the range,
// in increasing x. Commented header, then x, rho, u, p, e per line.
std::string profile_text(const ExactSolution& exact, double x_from, double x_to, int points);

// Every number of the report as "name value" lines, for scripts and tests; with a label, the
// last line, "configuration TEXT", holds it (its text may hold blanks).
std::string summary_text(const Comparison& comparison, const ExactSolution& exact,
                         const std::string& configuration = "");

}  // namespace sph_compare
