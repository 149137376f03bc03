/*
 * Lays out the particles of a case's shock tube and writes the console text about it. The template
 * case_tube fills in masses, spacings and jump width first, then place_case_particles marches
 * outward from the diaphragm and stores positions, counts and ends in the same CaseTube. Both the
 * placement and the later filling of particle states go through initial_state, so spacing and
 * density follow one profile. case_description reads the finished set-up, while wave_reach_warning
 * needs just the wave speeds, the diaphragm and the ends.
 */
#include "solver/driver/case_tube.hpp"

#include <charconv>
#include <climits>
#include <cmath>

namespace tessola {

// The cast back to float matters: 0.1 read in single precision and widened would otherwise print
// as 0.10000000149011612 instead of 0.1. to_chars writes no terminating null, so the string is
// built from its end pointer.
std::string case_number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
  return std::string(text, end);
}

std::string case_short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

namespace case_detail {

// case_tube carries on after its checks without a return of its own, so it relies on this call not
// coming back.
void refuse(const std::string& file, const std::string& why) {
  fatal(" >>> ERROR <<< : case " + file + ": " + why);
}

// The particles of the given spacing that fill a length: none for a length that is not positive.
long long count_to(double length, double spacing) {
  if (!(length > 0)) return 0;
  const double n = std::ceil(length / spacing);
  // The cap keeps the cast defined for a huge, infinite or NaN quotient, and is still far above
  // max_case_particles, so such a tube is refused rather than wrapped to a small count.
  return n < 1e15 ? static_cast<long long>(n) : static_cast<long long>(1e15);
}

// Clamps instead of wrapping, since slot and pair estimates can exceed what an int holds.
int side_capacity(long long count) { return static_cast<int>(std::min<long long>(count, INT_MAX)); }

}  // namespace case_detail

// jump_width must be set and nonzero before the first call. At the diaphragm z is 0 and both
// weights are 0.5, so densities 1 and 0.125 give 0.5625 there.
GasState initial_state(const CaseTube& t, double x) {
  const double z = (x - t.diaphragm) / t.jump_width;
  const double right = z > 40 ? 1.0 : z < -40 ? 0.0 : 1.0 / (1.0 + std::exp(-z));
  const double left = 1.0 - right;
  // A weight of exactly zero returns the other state untouched, free of rounding from the blend.
  if (right == 0.0) return t.left;
  if (left == 0.0) return t.right;
  return {left * t.left.rho + right * t.right.rho, left * t.left.velocity + right * t.right.velocity,
          left * t.left.pressure + right * t.right.pressure};
}

// Needs left_mass, both spacings, the diaphragm and jump_width already set. The vectors grow with
// the reach, so case_tube checks its particle estimate before calling this.
void place_case_particles(CaseTube& t, bool equal_mass, double reach_left, double reach_right) {
  const double mass = t.left_mass;
  // The spacing at x: a fixed one on each side, or the mass over the density there.
  auto spacing_at = [&](double x) {
    if (!equal_mass) return x < t.diaphragm ? t.left_spacing : t.right_spacing;
    return mass / initial_state(t, x).rho;
  };
  // From x, the distance that holds `share` of a spacing, by the midpoint rule; direction -1 or 1.
  auto advance = [&](double x, double share, double direction) {
    // The spacing changes across the jump, so a trial half step finds the middle of the interval
    // and the spacing there sets the full step.
    const double mid = x + direction * (0.5 * share) * spacing_at(x);
    return x + direction * share * spacing_at(mid);
  };
  std::vector<double> left;
  std::vector<double> right;
  if (equal_mass) {
    // The first particle sits half a spacing from the diaphragm, leaving a full gap between the
    // two sides. The half spacing in the limit admits a last particle whose cell straddles the
    // reach.
    for (double x = advance(t.diaphragm, 0.5, -1.0); x >= reach_left - 0.5 * t.left_spacing; x = advance(x, 1.0, -1.0)) {
      left.push_back(x);
    }
    for (double x = advance(t.diaphragm, 0.5, 1.0); x <= reach_right + 0.5 * t.right_spacing; x = advance(x, 1.0, 1.0)) {
      right.push_back(x);
    }
  } else {
    // One spacing on each side: the particles at the centres of its cells from the diaphragm.
    for (int i = 1; t.diaphragm - (i - 0.5) * t.left_spacing >= reach_left - 0.5 * t.left_spacing; ++i) {
      left.push_back(t.diaphragm - (i - 0.5) * t.left_spacing);
    }
    for (int i = 1; t.diaphragm + (i - 0.5) * t.right_spacing <= reach_right + 0.5 * t.right_spacing; ++i) {
      right.push_back(t.diaphragm + (i - 0.5) * t.right_spacing);
    }
  }
  t.left_count = static_cast<int>(left.size());
  t.right_count = static_cast<int>(right.size());
  // The left side was collected outward from the diaphragm, so it is reversed to number the
  // particles from the left end: 0.45, 0.35 and then 0.55 become 0.35, 0.45, 0.55.
  t.positions.assign(left.rbegin(), left.rend());
  t.positions.insert(t.positions.end(), right.begin(), right.end());
  if (equal_mass) {
    // The end lies half a local spacing outside the outermost particle; a side without particles
    // ends at the diaphragm.
    t.ends.x_begin = left.empty() ? t.diaphragm : advance(left.back(), 0.5, -1.0);
    t.ends.x_end = right.empty() ? t.diaphragm : advance(right.back(), 0.5, 1.0);
  } else {
    t.ends.x_begin = t.diaphragm - t.left_count * t.left_spacing;
    t.ends.x_end = t.diaphragm + t.right_count * t.right_spacing;
  }
}

namespace {

std::string state_text(const GasState& g) {
  std::string text = "(";
  text += case_number(g.rho) + ", " + case_number(g.velocity) + ", " + case_number(g.pressure) + ")";
  return text;
}

// The name of the wave a front belongs to.
std::string front_name(bool left, bool shock, bool head) {
  // A shock is a single front, so head has no effect on its name.
  if (shock) return left ? "the left shock" : "the right shock";
  return std::string(head ? "the head of the " : "the tail of the ") + (left ? "left" : "right") + " rarefaction";
}

}  // namespace

std::string case_description(const CaseTube& t) {
  std::string out;
  out += " Case " + t.file + ": gamma " + case_number(t.gamma) + ", left (rho, u, p) = " + state_text(t.left) +
         ", right " + state_text(t.right) + ", diaphragm " + case_number(t.diaphragm) + ", domain 0 <= x <= " +
         case_number(t.domain_length) + ", output time " + case_number(t.end_time) + "\n";
  const RiemannWaves& w = t.waves;
  // Fronts are listed from left to right, which is why the right rarefaction names its tail before
  // its head. A shock's one speed is taken from the head field.
  out += " Exact star state: p* = " + case_short(w.p_star) + ", u* = " + case_short(w.u_star) + "; " +
         (w.left_shock ? "left shock at speed " + case_short(w.left_head)
                       : "left rarefaction, head " + case_short(w.left_head) + " and tail " + case_short(w.left_tail)) +
         "; contact at speed " + case_short(w.u_star) + "; " +
         (w.right_shock ? "right shock at speed " + case_short(w.right_head)
                        : "right rarefaction, tail " + case_short(w.right_tail) + " and head " +
                              case_short(w.right_head)) +
         "\n";
  out += " Tube: " + case_short(t.ends.x_begin) + " <= x <= " + case_short(t.ends.x_end) + " (" +
         (t.ends.walls ? "walls" : "free ends") + "), " + case_short(t.margin) +
         " beyond the domain: the fastest signal " + case_short(t.fastest_signal) + " times the output time and " +
         case_short(case_end_clearance) + " smoothing lengths\n";
  // With walls the counts are columns, to be multiplied by rows; with free ends they are
  // particles.
  if (t.ends.walls) {
    out += " Particles: " + std::to_string(t.real_particles) + " on a lattice of spacing " +
           case_short(t.left_spacing) + ", " + std::to_string(t.left_count) + " + " + std::to_string(t.right_count) +
           " columns of " + std::to_string(t.rows) + ", walls at y = " + case_short(t.box.y_bottom) + " and " +
           case_short(t.box.y_top) + ", smoothing length " + case_short(t.smoothing_length);
  } else {
    out += " Particles: " + std::to_string(t.real_particles) + ", left " + std::to_string(t.left_count) +
           " at spacing " + case_short(t.left_spacing) + ", right " + std::to_string(t.right_count) + " at " +
           case_short(t.right_spacing) + ", masses " + case_short(t.left_mass) +
           (t.left_mass == t.right_mass ? "" : " and " + case_short(t.right_mass)) + ", smoothing length " +
           case_short(t.smoothing_length);
  }
  return out;
}

std::string wave_reach_warning(const RiemannWaves& waves, double diaphragm, const TubeEnds& ends, double end_time) {
  if (!(end_time > 0)) return {};
  std::string out;
  const std::string end_kind = ends.walls ? "wall" : "free end";
  auto check = [&](double speed, bool left_wave, bool shock, bool to_left) {
    const double end = to_left ? ends.x_begin : ends.x_end;
    const double distance = to_left ? diaphragm - end : end - diaphragm;
    const double toward = to_left ? -speed : speed;
    // A front that stands still or moves away never arrives, and leaving here also avoids dividing
    // by zero.
    if (!(toward > 0)) return;
    const double when = distance / toward;
    // With the diaphragm at 0, an end at 0.8 and a speed of 1.6, the front arrives at 0.5: an end
    // time of 0.6 warns, one of exactly 0.5 does not.
    if (!(when < end_time)) return;
    if (!out.empty()) out += "\n";
    out += " >>> Warning <<< : " + front_name(left_wave, shock, true) + " reaches the " + (to_left ? "left " : "right ") +
           end_kind + " at x = " + case_short(end) + " at t = " + case_short(when) + ", before the end time " +
           case_short(end_time) + ": from then on the exact solution of the infinite tube no longer holds there";
  };
  // All fronts start at the diaphragm, and the left wave's head is the slowest (the most to the
  // left) and the right wave's the fastest: they reach the ends first, when they move toward them.
  check(waves.left_head, true, waves.left_shock, true);
  check(waves.right_head, false, waves.right_shock, false);
  return out;
}

}  // namespace tessola
