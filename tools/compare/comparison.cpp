/*
 * Measures how far SPH particles lie from the exact solution of a Riemann problem and turns the
 * result into texts and verdicts. ExactSolution validates the set-up and solves the star state
 * once, then gives the state at a position or a wave speed. compare selects the particles, sums
 * the norms and locates the shocks and the contact in the densities; the text functions and judge
 * only read the Comparison it returns. Comparison::region, the overlap of the user's window and
 * the part of the tube that reflected waves have not touched, decides both which particles count
 * and which waves are looked for. A position that was not found is NaN throughout.
 */
#include "tools/compare/comparison.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>

namespace sph_compare {

namespace {

// NaN, because every finite number is a possible position. It carries through differences and
// fails every <= test, so it cannot pass a bound by accident.
constexpr double not_located = std::numeric_limits<double>::quiet_NaN();

// The attribute lets the compiler check the arguments against the pattern. It stands on a separate
// declaration because GCC does not accept it there on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  if (length < 0) return {};
  // vsnprintf returns the length that the whole text would have had, so min limits it to the 511
  // characters that fit. Longer text is cut, which is why paths and the configuration label are
  // joined with + and not passed through here.
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1)));
}

// The isfinite tests are needed beside the sign tests, since an infinite density or pressure is
// also larger than zero. The velocity may have either sign.
bool physical(const riemann::Primitive& w) {
  return std::isfinite(w.rho) && std::isfinite(w.u) && std::isfinite(w.p) && w.rho > 0.0f && w.p > 0.0f;
}

// The index q has the same meaning in the norms, the labels and the keys; a change of order has to
// be made in all of them.
double value_of(const State& s, int q) {
  switch (q) {
    case density: return s.rho;
    case velocity: return s.u;
    case pressure: return s.p;
    default: return s.e;
  }
}

// Shortest text that reads back to the same float: 1.4, not 1.39999998.
std::string float_text(float v) {
  char buffer[32];
  // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// A number for the summary file: text that reads back to the same double.
std::string exact_text(double v) {
  // The words are fixed here because printf may write a NaN with its sign, as "-nan". For finite
  // values 17 significant digits identify every double.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return format("%.17g", v);
}

// Defined further down with the other report texts; declared here because compare puts the first
// one into its error message.
std::string nowhere_text(const Comparison& c, const ExactSolution& exact);
std::string where_left_out(const Comparison& c, double x);

}  // namespace

ExactSolution::ExactSolution(const ShockTube& setup, double time) : setup_(setup), time_(time) {
  // Written as a negated condition so that a NaN is refused as well. At gamma = 1 the energy p /
  // ((gamma - 1) rho) would divide by zero.
  if (!(std::isfinite(setup.gamma) && setup.gamma > 1.0f)) {
    throw InputError("the ratio of specific heats gamma must be larger than 1");
  }
  if (!physical(setup.left)) throw InputError("the left state needs a positive density and pressure");
  if (!physical(setup.right)) throw InputError("the right state needs a positive density and pressure");
  if (!std::isfinite(setup.diaphragm)) throw InputError("the diaphragm position must be a finite number");
  if (!(std::isfinite(time) && time >= 0.0)) throw InputError("the time must be a number >= 0");
  problem_ = riemann::make_problem(setup.gamma, setup.left, setup.right);
  // Has to come before the star state is solved: when the two sides separate into vacuum there is
  // no star pressure to find.
  if (riemann::generates_vacuum(problem_)) {
    throw InputError("the two states generate vacuum: the exact solution has no star state");
  }
  // Solved once here; every later sample reuses it, so a call of at() costs no iteration.
  star_ = riemann::solve_star_state(problem_);
  summary_ = riemann::side_summary(problem_, star_.p, star_.u);
}

// The difference gamma - 1 is taken in double to lose no digits. For the state 1,0,1 with gamma
// 1.4 the energy is 1 / (0.4 * 1) = 2.5.
State ExactSolution::with_energy(const riemann::Primitive& w) const {
  const double gm1 = static_cast<double>(setup_.gamma) - 1.0;
  return {w.rho, w.u, w.p, static_cast<double>(w.p) / (gm1 * static_cast<double>(w.rho))};
}

State ExactSolution::at_speed(float s) const { return with_energy(riemann::sample_state(problem_, star_.p, star_.u, s)); }

// The solution depends on x and t only through the speed s = (x - diaphragm) / t: with the
// diaphragm at 0, x = 0.1 at t = 0.2 is sampled at s = 0.5. At time 0 that quotient does not
// exist, so the initial states are returned, with the diaphragm itself on the left side.
State ExactSolution::at(double x) const {
  if (time_ <= 0.0) return with_energy(x <= setup_.diaphragm ? setup_.left : setup_.right);
  return at_speed(static_cast<float>((x - setup_.diaphragm) / time_));
}

const char* quantity_label(int q) {
  static const char* const labels[] = {"density", "x-velocity", "pressure", "energy"};
  return labels[q];
}

// These keys begin the names of the summary lines, as in rho.L1, so a change here changes the
// names that readers of the summary look up.
const char* quantity_key(int q) {
  static const char* const keys[] = {"rho", "vx", "p", "e"};
  return keys[q];
}

// Gives the shortest decimal text within one float spacing of v, so that a value stored as float
// prints as it was typed. For 1.4f, which is 1.39999998 as a double, one digit gives "1", off by
// 0.4; two digits give "1.4", off by 2.4e-8 and within the spacing of 1.2e-7.
std::string user_text(double v) {
  if (!std::isfinite(v) || v == 0.0) return format("%g", v);
  int exponent = 0;
  // frexp scales v to a fraction from 0.5 up to 1, so values from 1 up to 2 have exponent 1 and a
  // step of 2^-23.
  std::frexp(v, &exponent);
  const double step = std::ldexp(1.0, exponent - 24);  // the spacing of floats at v
  for (int digits = 1; digits < 17; ++digits) {
    const std::string text = format("%.*g", digits, v);
    if (std::fabs(std::strtod(text.c_str(), nullptr) - v) <= step) return text;
  }
  return format("%.17g", v);
}

// Lists the wave edges from left to right. The order matters: locate_discontinuity takes adjacent
// entries as neighbours, and tube_reach takes the first and last as the outermost waves. A left
// rarefaction with a right shock gives four entries.
std::vector<Wave> exact_waves(const ExactSolution& exact) {
  const riemann::SideSummary& s = exact.summary();
  std::vector<Wave> waves;
  auto add = [&](const char* key, const char* label, float speed, bool discontinuity) {
    Wave w;
    w.key = key;
    w.label = label;
    w.speed = speed;
    w.x = exact.setup().diaphragm + static_cast<double>(speed) * exact.time();
    w.discontinuity = discontinuity;
    // compare fills these in later; they stay NaN for rarefaction edges and for jumps that were
    // not found.
    w.sph_x = not_located;
    w.equal_area_x = not_located;
    waves.push_back(std::move(w));
  };
  if (exact.left_shock()) {
    add("left_shock", "left shock", s.left_head, true);
  } else {
    // On the left the head runs ahead of the tail and lies farther left, so it comes first; on the
    // right the order is reversed.
    add("left_rarefaction_head", "left rarefaction head", s.left_head, false);
    add("left_rarefaction_tail", "left rarefaction tail", s.left_tail, false);
  }
  add("contact", "contact", exact.star().u, true);
  if (exact.right_shock()) {
    add("right_shock", "right shock", s.right_head, true);
  } else {
    add("right_rarefaction_tail", "right rarefaction tail", s.right_tail, false);
    add("right_rarefaction_head", "right rarefaction head", s.right_head, false);
  }
  return waves;
}

namespace {

// The jump between the levels rho_a (left) and rho_b (right) in the points (x, rho) sorted by x:
// the crossing of the level halfway between them at the split with the fewest points on the
// wrong side. NaN when the best split lies at an end of the points.
double jump_position(const std::vector<std::pair<double, double>>& points, double rho_a, double rho_b) {
  // The sign makes a density that rises across the jump look like one that falls. With 1 on the
  // left and 0.5 on the right the level is 0.75 and the sign +1, and "above" means on the left
  // side's part of the level.
  const double middle = 0.5 * (rho_a + rho_b);
  const double sign = rho_a > rho_b ? 1.0 : -1.0;
  // The points at one x taken together: x and mean density.
  std::vector<std::pair<double, double>> groups;
  std::vector<int> above;  // per group: points on rho_a's side of the level, and below it
  std::vector<int> below;
  // The loop advances by whole groups, through k = end. Particles of one column share the same x,
  // so a split can never cut through a column, and each column gives one mean density. The points
  // have to be sorted for this.
  for (std::size_t k = 0; k < points.size();) {
    std::size_t end = k;
    double sum = 0.0;
    int a = 0;
    while (end < points.size() && points[end].first == points[k].first) {
      sum += points[end].second;
      // A point exactly on the level counts as below it.
      a += sign * (points[end].second - middle) > 0.0 ? 1 : 0;
      ++end;
    }
    groups.emplace_back(points[k].first, sum / static_cast<double>(end - k));
    above.push_back(a);
    below.push_back(static_cast<int>(end - k) - a);
    k = end;
  }
  // Split s: groups 0 .. s-1 on the left. Wrong: below the level on the left, above on the right.
  int wrong = 0;
  // Split 0 puts every group on the right, where each point above the level is wrong.
  for (int a : above) wrong += a;
  int best = wrong, first = 0, last = 0;
  for (std::size_t split = 1; split <= groups.size(); ++split) {
    // Moving one group to the left side makes its points below the level wrong and its points
    // above right. For single points of density 1, 0.9, 0.6 and 0.5 with the level at 0.75 the
    // count runs 2, 1, 0, 1, 2, so split 2 is best.
    wrong += below[split - 1] - above[split - 1];
    if (wrong < best) {
      best = wrong;
      first = last = static_cast<int>(split);
    } else if (wrong == best) {
      // Noise can make several splits equally good. The first and the last of them are kept, and
      // the result is the mean of their two crossings.
      last = static_cast<int>(split);
    }
  }
  const int n = static_cast<int>(groups.size());
  // The best split at an end means that the points show no step in the expected direction. Past
  // this test both splits have a group on each side, which crossing relies on; an empty list also
  // ends here.
  if (first == 0 || last == n) return not_located;
  auto crossing = [&](int split) {
    const auto [x1, r1] = groups[static_cast<std::size_t>(split - 1)];
    const auto [x2, r2] = groups[static_cast<std::size_t>(split)];
    // Interpolates only where the two means lie on the expected sides of the level, which also
    // keeps r1 - r2 from being zero. With 0.9 at x = 0.1 and 0.6 at x = 0.2 the level 0.75 is
    // crossed at 0.1 + 0.1 * 0.15 / 0.3 = 0.15. Otherwise the midpoint of the gap is used.
    if (sign * (r1 - middle) > 0.0 && sign * (r2 - middle) <= 0.0) return x1 + (x2 - x1) * (r1 - middle) / (r1 - r2);
    return 0.5 * (x1 + x2);
  };
  return 0.5 * (crossing(first) + crossing(last));
}

// The equal-area step of the points (x, rho - rho_b) over [from, to].
double equal_area_position(const std::vector<std::pair<double, double>>& points, double from, double to,
                           double jump) {
  // The first and last values are carried unchanged to the ends of the interval, and the points
  // between are joined by the trapezoidal rule. The points have to be sorted and at least one must
  // exist.
  double integral = points.front().second * (points.front().first - from);
  for (std::size_t k = 1; k < points.size(); ++k) {
    integral += 0.5 * (points[k - 1].second + points[k].second) * (points[k].first - points[k - 1].first);
  }
  integral += points.back().second * (to - points.back().first);
  // A sharp step of height jump at x has the area jump * (x - from), which is solved here for x.
  // An area of 0.15 under a jump of 0.5 from 0 puts the step at 0.3.
  return from + integral / jump;
}

}  // namespace

// Looks for one jump of the exact solution in the particle densities, near its exact position.
// Both results are NaN when the wave cannot be looked for; jump alone may be NaN when the points
// show no clear step.
Located locate_discontinuity(const std::vector<Row>& rows, const std::vector<Wave>& waves, std::size_t wave,
                             const ExactSolution& exact, const XWindow& region) {
  const Located none{not_located, not_located};
  // At time 0 all the edges lie on the diaphragm, and at the edge of a rarefaction the density is
  // continuous.
  if (exact.time() <= 0.0 || !waves[wave].discontinuity) return none;
  const double xd = waves[wave].x;
  if (!region.holds(xd)) return none;

  // Half-width: half the distance to the nearer neighbouring wave edge.
  double gap = std::numeric_limits<double>::infinity();
  // Half the distance to the nearest edge keeps the other waves out of the interval. A contact at
  // 0.1 and a shock at 0.3 leave at most 0.1 on each side, so the shock is looked for from 0.2 to
  // 0.4.
  if (wave > 0) gap = std::min(gap, xd - waves[wave - 1].x);
  if (wave + 1 < waves.size()) gap = std::min(gap, waves[wave + 1].x - xd);
  const double half = 0.5 * gap;
  if (!(half > 0.0) || !std::isfinite(half)) return none;
  // Cut to the compared region, since beyond it there are no rows and the carried end values would
  // add false area.
  const double from = std::max(xd - half, region.from);
  const double to = std::min(xd + half, region.to);

  // Densities on both sides of the jump, from the exact solution beside the edge.
  const float speed = waves[wave].speed;
  // At the edge speed itself the solver can give only one of the two states, so the speed is moved
  // by one float step to either side.
  const double rho_a = exact.at_speed(std::nextafter(speed, -std::numeric_limits<float>::infinity())).rho;
  const double rho_b = exact.at_speed(std::nextafter(speed, std::numeric_limits<float>::infinity())).rho;
  const double jump = rho_a - rho_b;
  // A contact may carry almost no density jump. Then there is no level between the two sides to
  // look for, and the equal-area step would divide by nearly zero.
  if (!(std::fabs(jump) > 1e-6 * std::max(std::fabs(rho_a), std::fabs(rho_b)))) return none;

  std::vector<std::pair<double, double>> inside;
  for (const Row& r : rows) {
    if (r.x >= from && r.x <= to) inside.emplace_back(r.x, r.sph.rho);
  }
  if (inside.empty()) return none;
  // Both position functions need the points in order of x, and the rows come in the order of the
  // particle file.
  std::sort(inside.begin(), inside.end());
  Located found;
  found.jump = jump_position(inside, rho_a, rho_b);
  // Shifted only now, because jump_position compares the unshifted densities with its level, while
  // the area is measured from the density on the right.
  for (auto& point : inside) point.second -= rho_b;
  found.equal_area = equal_area_position(inside, from, to, jump);
  return found;
}

namespace {

// The largest speed, in either direction, at which a small disturbance travels through gas in
// state w.
double signal_speed(const ExactSolution& exact, const riemann::Primitive& w) {
  return std::fabs(static_cast<double>(w.u)) + static_cast<double>(riemann::sound_speed(exact.setup().gamma, w.p, w.rho));
}

// The speed at which the shock reflected by a wall leaves it, when the state `behind` (the gas
// behind a shock that arrives at the wall) meets its mirror image; 0 when they do not collide.
double reflected_shock_speed(const ExactSolution& exact, riemann::Primitive behind, bool right_wall) {
  // A wall acts like a collision with the mirror image: equal pressure and density with opposite
  // velocity leave the gas at rest on the wall.
  riemann::Primitive mirror = behind;
  mirror.u = -behind.u;
  const riemann::Problem problem = right_wall ? riemann::make_problem(exact.setup().gamma, behind, mirror)
                                              : riemann::make_problem(exact.setup().gamma, mirror, behind);
  // No shock comes back in this case; the caller takes a maximum, in which 0 changes nothing.
  if (riemann::generates_vacuum(problem)) return 0.0;
  const riemann::StarState star = riemann::solve_star_state(problem);
  const riemann::SideSummary side = riemann::side_summary(problem, star.p, star.u);
  // At a right wall the gas lies to the left of the wall, so the wave that returns into it is the
  // left one of this problem.
  return std::fabs(static_cast<double>(right_wall ? side.left_head : side.right_head));
}

}  // namespace

TubeReach tube_reach(const ExactSolution& exact, const TubeEnds& tube) {
  const ShockTube& s = exact.setup();
  // The outermost waves start at the diaphragm and have to run outward to both ends, so it must
  // lie strictly between them.
  if (!(tube.from < s.diaphragm && s.diaphragm < tube.to)) {
    throw InputError(format("the diaphragm x = %s lies outside the tube from %s to %s", user_text(s.diaphragm).c_str(),
                            user_text(tube.from).c_str(), user_text(tube.to).c_str()));
  }
  const riemann::SideSummary& side = exact.summary();
  const riemann::Primitive star_left{side.rho_star_left, exact.star().u, exact.star().p};
  const riemann::Primitive star_right{side.rho_star_right, exact.star().u, exact.star().p};
  TubeReach r;
  r.tube = tube;
  // An upper estimate for the waves that come back from an end, taken over the two initial and the
  // two star states. Too large a value only leaves out more of the tube.
  const double fastest = std::max({signal_speed(exact, s.left), signal_speed(exact, s.right),
                                   signal_speed(exact, star_left), signal_speed(exact, star_right)});
  const std::vector<Wave> waves = exact_waves(exact);
  // With the end at 0.4, the diaphragm at 0 and an outermost speed of 1.6 the arrival is t = 0.25.
  // At t = 0.3 a back speed of 1.2 has covered 0.06, so the solution holds up to 0.34.
  auto end_reach = [&](double end, const Wave& outermost, bool right) {
    EndReach e;
    e.end = end;
    e.wave = outermost.label;
    const double speed = static_cast<double>(outermost.speed);
    // A wave that stands still or runs away from this end sets no arrival; end_text recognises
    // that case by an infinite time.
    if (right ? speed > 0.0 : speed < 0.0) e.arrival = (end - s.diaphragm) / speed;
    e.reached = e.arrival <= exact.time();
    e.back_speed = fastest;
    // A strong shock can leave the wall faster than any small disturbance moves, so its reflected
    // speed is considered as well.
    if (outermost.key.find("shock") != std::string::npos) {
      e.back_speed = std::max(fastest, reflected_shock_speed(exact, right ? star_right : star_left, right));
    }
    // Zero before the arrival, which puts the limit on the end itself and leaves nothing out.
    const double since = e.reached ? exact.time() - e.arrival : 0.0;
    e.limit = right ? end - e.back_speed * since : end + e.back_speed * since;
    return e;
  };
  r.left = end_reach(tube.from, waves.front(), false);
  r.right = end_reach(tube.to, waves.back(), true);
  return r;
}

// The overlap of the window and the part where the infinite-tube solution holds. Once the waves
// from both ends have met, from may exceed to, and no position lies inside.
XWindow Comparison::region() const {
  XWindow r = window.value_or(XWindow{});
  if (reach) {
    r.from = std::max(r.from, reach->holds().from);
    r.to = std::min(r.to, reach->holds().to);
  }
  return r;
}

Comparison compare(const ParticleSet& set, const ExactSolution& exact, const std::optional<XWindow>& window,
                   const std::optional<TubeEnds>& tube) {
  Comparison c;
  c.window = window;
  // Has to be set before region() is called, which reads it.
  if (tube) c.reach = tube_reach(exact, *tube);
  const XWindow region = c.region();
  std::array<double, quantity_count> sum_abs{}, sum_sq{};
  for (int k = 0; k < set.count(); ++k) {
    if (set.itype[static_cast<std::size_t>(k)] <= 0) {
      ++c.other_particles;
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(k);
    ++c.real_particles;
    // Tested before the reach, so a particle that fails both counts only as outside the window.
    // Each real particle is counted once: in outside_window, in beyond_reach or as a row.
    if (window && !window->holds(set.x[i])) {
      ++c.outside_window;
      continue;
    }
    if (!region.holds(set.x[i])) {
      ++c.beyond_reach;
      continue;
    }
    Row row{set.x[i], {set.rho[i], set.vx[i], set.p[i], set.u[i]}, exact.at(set.x[i])};
    for (int q = 0; q < quantity_count; ++q) {
      const double ex = value_of(row.exact, q);
      const double diff = std::fabs(value_of(row.sph, q) - ex);
      Norms& n = c.norms[static_cast<std::size_t>(q)];
      // Sums over all the rows, divided by their number further down. Errors of 0.1 and 0.3 give
      // L1 = 0.2, L2 = sqrt(0.05) = 0.224 and Linf = 0.3.
      sum_abs[static_cast<std::size_t>(q)] += diff;
      sum_sq[static_cast<std::size_t>(q)] += diff * diff;
      // A NaN of the SPH state makes the maximum NaN, and it stays so.
      if (!std::isnan(n.linf) && !(diff <= n.linf)) n.linf = diff;
      n.max_exact = std::max(n.max_exact, std::fabs(ex));
    }
    c.rows.push_back(row);
  }
  if (c.real_particles == 0) throw InputError("the state has no real particle (itype > 0) to compare");
  // With no rows and none beyond the reach, every real particle failed the window test, so window
  // is set and may be read below.
  if (c.rows.empty() && c.beyond_reach == 0) {
    throw InputError(format("none of the %d real particles lies in the window x from %s to %s", c.real_particles,
                            user_text(window->from).c_str(), user_text(window->to).c_str()));
  }
  if (c.rows.empty()) throw InputError(nowhere_text(c, exact));
  const double n = static_cast<double>(c.rows.size());
  for (std::size_t q = 0; q < quantity_count; ++q) {
    c.norms[q].l1 = sum_abs[q] / n;
    c.norms[q].l2 = std::sqrt(sum_sq[q] / n);
  }

  c.waves = exact_waves(exact);
  // Needs the complete rows, so it follows the particle loop. The same region is passed on, so a
  // wave is looked for only where particles were compared.
  for (std::size_t w = 0; w < c.waves.size(); ++w) {
    const Located found = locate_discontinuity(c.rows, c.waves, w, exact, region);
    c.waves[w].sph_x = found.jump;
    c.waves[w].equal_area_x = found.equal_area;
  }
  return c;
}

namespace {

// Why the wave at x was not looked for: empty when it lies in the compared part of the tube.
std::string where_left_out(const Comparison& c, double x) {
  if (c.region().holds(x)) return {};
  // The reasons are tried in this order, so a wave outside both the window and the tube is
  // reported as outside the window.
  if (c.window && !c.window->holds(x)) return "outside the window";
  if (c.reach && (x < c.reach->tube.from || x > c.reach->tube.to)) return "beyond the tube's end";
  return "where the infinite-tube solution no longer holds";
}

std::string end_text(const char* name, const EndReach& e, double time) {
  std::string out = format("  %-11s x = %g", name, e.end);
  if (std::isinf(e.arrival)) return out + ": no wave of the solution runs toward it\n";
  if (!e.reached) return out + format(": the %s reaches it at t = %g\n", e.wave.c_str(), e.arrival);
  out += format(", reached by the %s at t = %g: the infinite-tube solution no longer holds\n", e.wave.c_str(),
                e.arrival);
  // Once time has passed since the arrival, the limit of the right end lies below that end and the
  // limit of the left end above it, which picks the wording.
  out += format(e.limit < e.end ? "              beyond x = %g" : "              before x = %g", e.limit);
  return out + format(" (waves sent back from the end at %.3g or slower for %.3g)\n", e.back_speed, time - e.arrival);
}

// The lines of the tube's ends: when the outermost waves reach them, and where the infinite-tube
// solution no longer holds once they have.
std::string reach_text(const Comparison& c, double time) {
  const TubeReach& r = *c.reach;
  std::string out = end_text("left end", r.left, time) + end_text("right end", r.right, time);
  if (c.beyond_reach > 0) {
    out += format("              %d real particles there are not compared\n", c.beyond_reach);
  }
  return out;
}

std::string nowhere_text(const Comparison& c, const ExactSolution& exact) {
  const TubeReach& r = *c.reach;
  std::string out = format("at t = %s no real particle lies where the exact solution of the infinite tube still holds",
                           user_text(exact.time()).c_str());
  for (const EndReach* e : {&r.left, &r.right}) {
    if (e->reached) out += format("; the %s reached the end x = %g at t = %g", e->wave.c_str(), e->end, e->arrival);
  }
  const XWindow holds = r.holds();
  // The two limits have passed each other, so there is no interval left to print.
  if (!(holds.from < holds.to)) return out + ": the waves sent back from the ends have crossed the whole tube";
  out += format(" (from x = %g to %g", holds.from, holds.to);
  return out + (c.window ? format(", the window from %g to %g)", c.window->from, c.window->to) : ")");
}

}  // namespace

// Builds the whole report as one string from a finished Comparison. The widths of the two table
// headings and of their rows have to be changed together.
std::string report_text(const Comparison& c, const ExactSolution& exact, const TriplePaths& paths,
                        const std::string& configuration) {
  const ShockTube& s = exact.setup();
  const riemann::SideSummary& side = exact.summary();
  std::string out;
  out += "SPH particles against the exact solution of the shock tube\n";
  if (!configuration.empty()) out += "  config      " + configuration + "\n";
  out += "  files       " + paths.xv + ", " + paths.state + ", " + paths.other + "\n";
  out += format("  particles   %d real", c.real_particles);
  if (c.other_particles > 0) out += format(" (%d others with itype <= 0 left out)", c.other_particles);
  out += ", time " + user_text(exact.time()) + "\n";
  if (c.window) {
    out += format("  window      x from %s to %s: %d of the %d real particles compared\n",
                  user_text(c.window->from).c_str(), user_text(c.window->to).c_str(), static_cast<int>(c.rows.size()),
                  c.real_particles);
  }
  if (c.reach) out += reach_text(c, exact.time());
  out += format("  gas         gamma %s, diaphragm at x = %s\n", user_text(s.gamma).c_str(), user_text(s.diaphragm).c_str());
  out += format("  left        rho %g, u %g, p %g\n", static_cast<double>(s.left.rho), static_cast<double>(s.left.u),
                static_cast<double>(s.left.p));
  out += format("  right       rho %g, u %g, p %g\n", static_cast<double>(s.right.rho),
                static_cast<double>(s.right.u), static_cast<double>(s.right.p));
  out += format("  star        p* %.6f, u* %.6f, rho left of the contact %.6f, right of it %.6f%s\n",
                static_cast<double>(exact.star().p), static_cast<double>(exact.star().u),
                static_cast<double>(side.rho_star_left), static_cast<double>(side.rho_star_right),
                exact.star().converged ? "" : " (the iteration did not converge)");

  out += "\nError norms over the real particles";
  if (c.window) out += " in the window";
  if (c.beyond_reach > 0) out += " where the infinite-tube solution holds";
  out += ":";
  out += " L1 mean |SPH - exact|, L2 root mean square, Linf largest;\n"
         "/max: divided by the largest |exact| of the quantity.\n";
  out += format("  %-11s %11s %11s %11s %11s %11s %11s %11s\n", "quantity", "L1", "L2", "Linf", "max|exact|", "L1/max",
                "L2/max", "Linf/max");
  for (int q = 0; q < quantity_count; ++q) {
    const Norms& n = c.norms[static_cast<std::size_t>(q)];
    out += format("  %-11s %11.4e %11.4e %11.4e %11.4e", quantity_label(q), n.l1, n.l2, n.linf, n.max_exact);
    // The velocity is zero everywhere when two states at rest are compared at time 0. Dashes then
    // stand in the relative columns, where the division would have no meaning.
    if (n.max_exact > 0.0) {
      out += format(" %11.4e %11.4e %11.4e\n", n.l1 / n.max_exact, n.l2 / n.max_exact, n.linf / n.max_exact);
    } else {
      out += format(" %11s %11s %11s\n", "-", "-", "-");
    }
  }

  out += format("\nWaves at t = %s (x = diaphragm + speed t). SPH x: where the SPH density crosses halfway\n"
                "between the exact densities beside the jump; equal area: the step of the same integral.\n",
                user_text(exact.time()).c_str());
  out += format("  %-24s %11s %11s %11s %12s %19s\n", "wave", "speed", "exact x", "SPH x", "SPH - exact",
                "equal area - exact");
  for (const Wave& w : c.waves) {
    out += format("  %-24s %11.6f %11.6f", w.label.c_str(), static_cast<double>(w.speed), w.x);
    out += std::isnan(w.sph_x) ? format(" %11s %12s", "-", "-") : format(" %11.6f %12.6f", w.sph_x, w.sph_x - w.x);
    out += std::isnan(w.equal_area_x) ? format(" %19s", "-") : format(" %19.6f", w.equal_area_x - w.x);
    // Tells a wave that was not looked for from one that was not found; both show a dash in the
    // SPH columns.
    const std::string left_out = where_left_out(c, w.x);
    out += left_out.empty() ? "\n" : "  " + left_out + "\n";
  }
  return out;
}

namespace {

// Shared by the data file and the profile. Values held as float are printed in their shortest form
// and doubles with 17 digits, so a reader gets back the numbers that were used.
std::string header_text(const ExactSolution& exact) {
  const ShockTube& s = exact.setup();
  std::string out;
  out += "# time " + exact_text(exact.time()) + "\n";
  out += "# gamma " + float_text(s.gamma) + "\n";
  out += "# left " + float_text(s.left.rho) + " " + float_text(s.left.u) + " " + float_text(s.left.p) + "\n";
  out += "# right " + float_text(s.right.rho) + " " + float_text(s.right.u) + " " + float_text(s.right.p) + "\n";
  out += "# diaphragm " + exact_text(s.diaphragm) + "\n";
  out += "# star " + float_text(exact.star().p) + " " + float_text(exact.star().u) + "\n";
  for (const Wave& w : exact_waves(exact)) out += "# wave " + w.key + " " + exact_text(w.x) + "\n";
  return out;
}

// Ten digits are one more than it takes to identify a float.
std::string state_columns(const State& s) { return format("%.10g %.10g %.10g %.10g", s.rho, s.u, s.p, s.e); }

}  // namespace

std::string data_text(const Comparison& c, const ExactSolution& exact, const ParticleSet& set,
                      const std::string& configuration) {
  std::string out = "# SPH particles and the exact solution at their positions\n";
  if (!configuration.empty()) out += "# configuration " + configuration + "\n";
  out += header_text(exact);
  if (c.window) out += "# window " + exact_text(c.window->from) + " " + exact_text(c.window->to) + "\n";
  if (c.reach) {
    out += "# tube " + exact_text(c.reach->tube.from) + " " + exact_text(c.reach->tube.to) + "\n";
    // These are the limits set by the tube's ends alone; a window is given on its own line and is
    // not worked into them.
    out += "# holds " + exact_text(c.reach->left.limit) + " " + exact_text(c.reach->right.limit) + "\n";
  }
  out += format("# particles %d\n# dim %d\n", static_cast<int>(c.rows.size()), set.dim);
  out += "# columns x rho u p e rho_exact u_exact p_exact e_exact\n";
  for (const Row& r : c.rows) {
    out += format("%.10g ", r.x) + state_columns(r.sph) + " " + state_columns(r.exact) + "\n";
  }
  return out;
}

// Samples evenly spaced points and adds the wave edges, so that a jump is drawn as a vertical step
// and not as a slope between two grid points.
std::string profile_text(const ExactSolution& exact, double x_from, double x_to, int points) {
  // Points of the line; at a wave edge the state is sampled at the edge speed itself (both
  // one-sided states at a discontinuity, ordered left side first).
  struct Point {
    double x;
    int order;  // at equal x: left-side state first
    State state;
  };
  std::vector<Point> line;
  for (int k = 0; k < points; ++k) {
    // The product with k is formed first, in double, so no integer division takes place. From -0.4
    // to 0.4 five points lie 0.2 apart.
    const double x = points == 1 ? x_from : x_from + (x_to - x_from) * k / (points - 1);
    line.push_back({x, 1, exact.at(x)});
  }
  // At time 0 the edges have no extent in x, and speeds say nothing about the initial states.
  if (exact.time() > 0.0) {
    constexpr float down = -std::numeric_limits<float>::infinity();
    constexpr float up = std::numeric_limits<float>::infinity();
    for (const Wave& w : exact_waves(exact)) {
      if (w.x < x_from || w.x > x_to) continue;
      if (w.discontinuity) {
        // Orders 0 and 2 put these two states around a grid point that falls on the same x, which
        // has order 1.
        line.push_back({w.x, 0, exact.at_speed(std::nextafter(w.speed, down))});
        line.push_back({w.x, 2, exact.at_speed(std::nextafter(w.speed, up))});
      } else {
        // Sampled by speed, since turning x back into a speed could round to the other side of the
        // edge.
        line.push_back({w.x, 1, exact.at_speed(w.speed)});
      }
    }
  }
  std::stable_sort(line.begin(), line.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.order < b.order); });

  std::string out = "# The exact solution on a line\n";
  out += header_text(exact);
  out += "# columns x rho u p e\n";
  for (const Point& p : line) out += format("%.10g ", p.x) + state_columns(p.state) + "\n";
  return out;
}

std::string summary_text(const Comparison& c, const ExactSolution& exact, const std::string& configuration) {
  std::string out;
  // A name must not contain a blank, because the first blank of the line separates it from the
  // value.
  auto put = [&](const std::string& name, double v) { out += name + " " + exact_text(v) + "\n"; };
  const XWindow window = c.window.value_or(XWindow{});
  put("time", exact.time());
  put("real_particles", c.real_particles);
  put("other_particles", c.other_particles);
  put("window_from", window.from);
  put("window_to", window.to);
  put("compared_particles", static_cast<double>(c.rows.size()));
  if (c.reach) {
    put("tube_from", c.reach->tube.from);
    put("tube_to", c.reach->tube.to);
    put("left_end_reached_at", c.reach->left.arrival);
    put("right_end_reached_at", c.reach->right.arrival);
    put("holds_from", c.reach->left.limit);
    put("holds_to", c.reach->right.limit);
    put("beyond_reach_particles", c.beyond_reach);
  }
  put("gamma", exact.setup().gamma);
  put("diaphragm", exact.setup().diaphragm);
  put("p_star", exact.star().p);
  put("u_star", exact.star().u);
  put("rho_star_left", exact.summary().rho_star_left);
  put("rho_star_right", exact.summary().rho_star_right);
  put("converged", exact.star().converged ? 1 : 0);
  for (int q = 0; q < quantity_count; ++q) {
    const Norms& n = c.norms[static_cast<std::size_t>(q)];
    const std::string k = quantity_key(q);
    put(k + ".L1", n.l1);
    put(k + ".L2", n.l2);
    put(k + ".Linf", n.linf);
    put(k + ".max_exact", n.max_exact);
    // Dividing by NaN makes the relative errors nan where the exact quantity is zero everywhere,
    // so the lines stay in the file and none shows a misleading number.
    const double scale = n.max_exact > 0.0 ? n.max_exact : std::numeric_limits<double>::quiet_NaN();
    put(k + ".L1_rel", n.l1 / scale);
    put(k + ".L2_rel", n.l2 / scale);
    put(k + ".Linf_rel", n.linf / scale);
  }
  for (const Wave& w : c.waves) {
    put("exact." + w.key, w.x);
    // The edges of a rarefaction are never looked for in the SPH density, so they get only their
    // exact position.
    if (w.discontinuity) {
      put("sph." + w.key, w.sph_x);
      put("sph_equal_area." + w.key, w.equal_area_x);
    }
  }
  // Added directly, since put takes only numbers.
  if (!configuration.empty()) out += "configuration " + configuration + "\n";
  return out;
}

// Makes one verdict for the density bound and one for each shock of the exact solution, so two
// shocks are judged separately and both have to pass.
std::vector<Verdict> judge(const Comparison& c, const Checks& checks) {
  std::vector<Verdict> verdicts;
  if (checks.density_l1) {
    const double l1 = c.norms[density].l1;
    // A NaN in the error makes the comparison false, so the check fails.
    verdicts.push_back({Verdict::Kind::density_l1, l1 <= *checks.density_l1, *checks.density_l1, l1, {}, {}});
  }
  if (checks.shock) {
    const double bound = *checks.shock;
    bool any = false;
    for (const Wave& w : c.waves) {
      if (w.key.find("shock") == std::string::npos) continue;
      any = true;
      const double offset = std::fabs(w.sph_x - w.x);
      const std::string reason = where_left_out(c, w.x);
      Verdict::Kind kind = Verdict::Kind::shock;
      // Asked first, because a shock outside the compared region has no SPH position either and
      // would otherwise be reported as not located.
      if (!reason.empty()) {
        kind = Verdict::Kind::shock_left_out;
      } else if (std::isnan(w.sph_x)) {
        kind = Verdict::Kind::shock_not_located;
      }
      // Only a shock that was located can pass. One that was left out or not found fails, because
      // its distance is unknown.
      verdicts.push_back({kind, kind == Verdict::Kind::shock && offset <= bound, bound, offset, w, reason});
    }
    // Two rarefactions leave nothing to measure, which counts as passed but still gets a line in
    // the output.
    if (!any) verdicts.push_back({Verdict::Kind::no_shock, true, bound, 0.0, {}, {}});
  }
  return verdicts;
}

// An empty list passes, which is the case when no check was asked for.
bool all_passed(const std::vector<Verdict>& verdicts) {
  return std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.passed; });
}

std::string verdicts_text(const std::vector<Verdict>& verdicts) {
  if (verdicts.empty()) return {};
  std::string out = "\n";
  for (const Verdict& v : verdicts) {
    // Empty for the density and no-shock verdicts, which carry no wave and do not print it.
    const char* label = v.wave.label.c_str();
    switch (v.kind) {
      case Verdict::Kind::density_l1:
        out += format("check: density L1 error %g %s %g\n", v.value, v.passed ? "<=" : "exceeds", v.bound);
        break;
      case Verdict::Kind::shock:
        out += format("check: %s at x = %g, %g from the exact %g, %s %g\n", label, v.wave.sph_x, v.value, v.wave.x,
                      v.passed ? "within" : "farther than", v.bound);
        break;
      case Verdict::Kind::shock_left_out:
        out += format("check: the %s at x = %g lies %s and cannot be checked\n", label, v.wave.x, v.reason.c_str());
        break;
      case Verdict::Kind::shock_not_located:
        out += format("check: the %s could not be located in the SPH density\n", label);
        break;
      case Verdict::Kind::no_shock:
        out += "check: the exact solution has no shock\n";
        break;
    }
  }
  return out;
}

// Gives the x range of the compared particles for the profile, always with lo below hi.
std::pair<double, double> profile_range(const Comparison& c, const ExactSolution& exact) {
  // Starting from an inverted range makes the first finite x set both ends, and leaves the range
  // inverted when there is none.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Row& r : c.rows) {
    if (std::isfinite(r.x)) {
      lo = std::min(lo, r.x);
      hi = std::max(hi, r.x);
    }
  }
  // Also true when all particles share one x. The range then becomes one unit wide around it, so x
  // = 0.2 gives -0.3 to 0.7; without a finite x it is centred on the diaphragm.
  if (!(lo < hi)) {
    lo = (std::isfinite(lo) ? lo : exact.setup().diaphragm) - 0.5;
    hi = lo + 1.0;
  }
  return {lo, hi};
}

}  // namespace sph_compare
