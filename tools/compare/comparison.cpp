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

constexpr double not_located = std::numeric_limits<double>::quiet_NaN();

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  if (length < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1)));
}

bool physical(const riemann::Primitive& w) {
  return std::isfinite(w.rho) && std::isfinite(w.u) && std::isfinite(w.p) && w.rho > 0.0f && w.p > 0.0f;
}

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
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// A number for the summary file: text that reads back to the same double.
std::string exact_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return format("%.17g", v);
}

std::string configuration_text(const std::string& configuration) {
  return configuration.empty() ? delivered_configuration : configuration;
}

}  // namespace

ExactSolution::ExactSolution(const ShockTube& setup, double time) : setup_(setup), time_(time) {
  if (!(std::isfinite(setup.gamma) && setup.gamma > 1.0f)) {
    throw InputError("the ratio of specific heats gamma must be larger than 1");
  }
  if (!physical(setup.left)) throw InputError("the left state needs a positive density and pressure");
  if (!physical(setup.right)) throw InputError("the right state needs a positive density and pressure");
  if (!std::isfinite(setup.diaphragm)) throw InputError("the diaphragm position must be a finite number");
  if (!(std::isfinite(time) && time >= 0.0)) throw InputError("the time must be a number >= 0");
  problem_ = riemann::make_problem(setup.gamma, setup.left, setup.right);
  if (riemann::generates_vacuum(problem_)) {
    throw InputError("the two states generate vacuum: the exact solution has no star state");
  }
  star_ = riemann::solve_star_state(problem_);
  summary_ = riemann::side_summary(problem_, star_.p, star_.u);
}

State ExactSolution::with_energy(const riemann::Primitive& w) const {
  const double gm1 = static_cast<double>(setup_.gamma) - 1.0;
  return {w.rho, w.u, w.p, static_cast<double>(w.p) / (gm1 * static_cast<double>(w.rho))};
}

State ExactSolution::at_speed(float s) const { return with_energy(riemann::sample_state(problem_, star_.p, star_.u, s)); }

State ExactSolution::at(double x) const {
  if (time_ <= 0.0) return with_energy(x <= setup_.diaphragm ? setup_.left : setup_.right);
  return at_speed(static_cast<float>((x - setup_.diaphragm) / time_));
}

const char* quantity_label(int q) {
  static const char* const labels[] = {"density", "x-velocity", "pressure", "energy"};
  return labels[q];
}

const char* quantity_key(int q) {
  static const char* const keys[] = {"rho", "vx", "p", "e"};
  return keys[q];
}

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
    w.sph_x = not_located;
    waves.push_back(std::move(w));
  };
  if (exact.left_shock()) {
    add("left_shock", "left shock", s.left_head, true);
  } else {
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

double locate_discontinuity(const std::vector<Row>& rows, const std::vector<Wave>& waves, std::size_t wave,
                            const ExactSolution& exact, const std::optional<XWindow>& window) {
  if (exact.time() <= 0.0 || !waves[wave].discontinuity) return not_located;
  const double xd = waves[wave].x;
  if (window && !window->holds(xd)) return not_located;

  // Half-width: half the distance to the nearer neighbouring wave edge.
  double gap = std::numeric_limits<double>::infinity();
  if (wave > 0) gap = std::min(gap, xd - waves[wave - 1].x);
  if (wave + 1 < waves.size()) gap = std::min(gap, waves[wave + 1].x - xd);
  const double half = 0.5 * gap;
  if (!(half > 0.0) || !std::isfinite(half)) return not_located;
  double from = xd - half, to = xd + half;
  if (window) {
    from = std::max(from, window->from);
    to = std::min(to, window->to);
  }

  // Densities on both sides of the jump, from the exact solution beside the edge.
  const float speed = waves[wave].speed;
  const double rho_a = exact.at_speed(std::nextafter(speed, -std::numeric_limits<float>::infinity())).rho;
  const double rho_b = exact.at_speed(std::nextafter(speed, std::numeric_limits<float>::infinity())).rho;
  const double jump = rho_a - rho_b;
  if (!(std::fabs(jump) > 1e-6 * std::max(std::fabs(rho_a), std::fabs(rho_b)))) return not_located;

  std::vector<std::pair<double, double>> inside;
  for (const Row& r : rows) {
    if (r.x >= from && r.x <= to) inside.emplace_back(r.x, r.sph.rho - rho_b);
  }
  if (inside.empty()) return not_located;
  std::sort(inside.begin(), inside.end());

  double integral = inside.front().second * (inside.front().first - from);
  for (std::size_t k = 1; k < inside.size(); ++k) {
    integral += 0.5 * (inside[k - 1].second + inside[k].second) * (inside[k].first - inside[k - 1].first);
  }
  integral += inside.back().second * (to - inside.back().first);
  return from + integral / jump;
}

Comparison compare(const ParticleSet& set, const ExactSolution& exact, const std::optional<XWindow>& window) {
  Comparison c;
  c.window = window;
  std::array<double, quantity_count> sum_abs{}, sum_sq{};
  for (int k = 0; k < set.count(); ++k) {
    if (set.itype[static_cast<std::size_t>(k)] <= 0) {
      ++c.other_particles;
      continue;
    }
    const std::size_t i = static_cast<std::size_t>(k);
    ++c.real_particles;
    if (window && !window->holds(set.x[i])) {
      ++c.outside_window;
      continue;
    }
    Row row{set.x[i], {set.rho[i], set.vx[i], set.p[i], set.u[i]}, exact.at(set.x[i])};
    for (int q = 0; q < quantity_count; ++q) {
      const double ex = value_of(row.exact, q);
      const double diff = std::fabs(value_of(row.sph, q) - ex);
      Norms& n = c.norms[static_cast<std::size_t>(q)];
      sum_abs[static_cast<std::size_t>(q)] += diff;
      sum_sq[static_cast<std::size_t>(q)] += diff * diff;
      // A NaN of the SPH state makes the maximum NaN, and it stays so.
      if (!std::isnan(n.linf) && !(diff <= n.linf)) n.linf = diff;
      n.max_exact = std::max(n.max_exact, std::fabs(ex));
    }
    c.rows.push_back(row);
  }
  if (c.real_particles == 0) throw InputError("the state has no real particle (itype > 0) to compare");
  if (c.rows.empty()) {
    throw InputError(format("none of the %d real particles lies in the window x from %g to %g", c.real_particles,
                            window->from, window->to));
  }
  const double n = static_cast<double>(c.rows.size());
  for (std::size_t q = 0; q < quantity_count; ++q) {
    c.norms[q].l1 = sum_abs[q] / n;
    c.norms[q].l2 = std::sqrt(sum_sq[q] / n);
  }

  c.waves = exact_waves(exact);
  for (std::size_t w = 0; w < c.waves.size(); ++w) {
    c.waves[w].sph_x = locate_discontinuity(c.rows, c.waves, w, exact, window);
  }
  return c;
}

std::string report_text(const Comparison& c, const ExactSolution& exact, const TriplePaths& paths,
                        const std::string& configuration) {
  const ShockTube& s = exact.setup();
  const riemann::SideSummary& side = exact.summary();
  std::string out;
  out += "SPH particles against the exact solution of the shock tube\n";
  out += "  config      " + configuration_text(configuration) + "\n";
  out += "  files       " + paths.xv + ", " + paths.state + ", " + paths.other + "\n";
  out += format("  particles   %d real", c.real_particles);
  if (c.other_particles > 0) out += format(" (%d others with itype <= 0 left out)", c.other_particles);
  out += format(", time %.10g\n", exact.time());
  if (c.window) {
    out += format("  window      x from %g to %g: %d of the %d real particles compared\n", c.window->from, c.window->to,
                  static_cast<int>(c.rows.size()), c.real_particles);
  }
  out += format("  gas         gamma %g, diaphragm at x = %g\n", static_cast<double>(s.gamma), s.diaphragm);
  out += format("  left        rho %g, u %g, p %g\n", static_cast<double>(s.left.rho), static_cast<double>(s.left.u),
                static_cast<double>(s.left.p));
  out += format("  right       rho %g, u %g, p %g\n", static_cast<double>(s.right.rho),
                static_cast<double>(s.right.u), static_cast<double>(s.right.p));
  out += format("  star        p* %.6f, u* %.6f, rho left of the contact %.6f, right of it %.6f%s\n",
                static_cast<double>(exact.star().p), static_cast<double>(exact.star().u),
                static_cast<double>(side.rho_star_left), static_cast<double>(side.rho_star_right),
                exact.star().converged ? "" : " (the iteration did not converge)");

  out += c.window ? "\nError norms over the real particles in the window:"
                  : "\nError norms over the real particles:";
  out += " L1 mean |SPH - exact|, L2 root mean square, Linf largest;\n"
         "/max: divided by the largest |exact| of the quantity.\n";
  out += format("  %-11s %11s %11s %11s %11s %11s %11s %11s\n", "quantity", "L1", "L2", "Linf", "max|exact|", "L1/max",
                "L2/max", "Linf/max");
  for (int q = 0; q < quantity_count; ++q) {
    const Norms& n = c.norms[static_cast<std::size_t>(q)];
    out += format("  %-11s %11.4e %11.4e %11.4e %11.4e", quantity_label(q), n.l1, n.l2, n.linf, n.max_exact);
    if (n.max_exact > 0.0) {
      out += format(" %11.4e %11.4e %11.4e\n", n.l1 / n.max_exact, n.l2 / n.max_exact, n.linf / n.max_exact);
    } else {
      out += format(" %11s %11s %11s\n", "-", "-", "-");
    }
  }

  out += format("\nWaves at t = %.10g (x = diaphragm + speed t; SPH: located in the SPH density)\n", exact.time());
  out += format("  %-24s %11s %11s %11s %12s\n", "wave", "speed", "exact x", "SPH x", "SPH - exact");
  for (const Wave& w : c.waves) {
    out += format("  %-24s %11.6f %11.6f", w.label.c_str(), static_cast<double>(w.speed), w.x);
    if (std::isnan(w.sph_x)) {
      out += format(" %11s %12s", "-", "-");
      out += w.discontinuity && c.window && !c.window->holds(w.x) ? "  outside the window\n" : "\n";
    } else {
      out += format(" %11.6f %12.6f\n", w.sph_x, w.sph_x - w.x);
    }
  }
  return out;
}

namespace {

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

std::string state_columns(const State& s) { return format("%.10g %.10g %.10g %.10g", s.rho, s.u, s.p, s.e); }

}  // namespace

std::string data_text(const Comparison& c, const ExactSolution& exact, const ParticleSet& set,
                      const std::string& configuration) {
  std::string out = "# SPH particles and the exact solution at their positions\n";
  out += "# configuration " + configuration_text(configuration) + "\n";
  out += header_text(exact);
  if (c.window) out += "# window " + exact_text(c.window->from) + " " + exact_text(c.window->to) + "\n";
  out += format("# particles %d\n# dim %d\n", static_cast<int>(c.rows.size()), set.dim);
  out += "# columns x rho u p e rho_exact u_exact p_exact e_exact\n";
  for (const Row& r : c.rows) {
    out += format("%.10g ", r.x) + state_columns(r.sph) + " " + state_columns(r.exact) + "\n";
  }
  return out;
}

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
    const double x = points == 1 ? x_from : x_from + (x_to - x_from) * k / (points - 1);
    line.push_back({x, 1, exact.at(x)});
  }
  if (exact.time() > 0.0) {
    constexpr float down = -std::numeric_limits<float>::infinity();
    constexpr float up = std::numeric_limits<float>::infinity();
    for (const Wave& w : exact_waves(exact)) {
      if (w.x < x_from || w.x > x_to) continue;
      if (w.discontinuity) {
        line.push_back({w.x, 0, exact.at_speed(std::nextafter(w.speed, down))});
        line.push_back({w.x, 2, exact.at_speed(std::nextafter(w.speed, up))});
      } else {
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
  auto put = [&](const std::string& name, double v) { out += name + " " + exact_text(v) + "\n"; };
  const XWindow window = c.window.value_or(XWindow{});
  put("time", exact.time());
  put("real_particles", c.real_particles);
  put("other_particles", c.other_particles);
  put("window_from", window.from);
  put("window_to", window.to);
  put("compared_particles", static_cast<double>(c.rows.size()));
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
    const double scale = n.max_exact > 0.0 ? n.max_exact : std::numeric_limits<double>::quiet_NaN();
    put(k + ".L1_rel", n.l1 / scale);
    put(k + ".L2_rel", n.l2 / scale);
    put(k + ".Linf_rel", n.linf / scale);
  }
  for (const Wave& w : c.waves) {
    put("exact." + w.key, w.x);
    if (w.discontinuity) put("sph." + w.key, w.sph_x);
  }
  out += "configuration " + configuration_text(configuration) + "\n";
  return out;
}

std::vector<Verdict> judge(const Comparison& c, const Checks& checks) {
  std::vector<Verdict> verdicts;
  if (checks.density_l1) {
    const double l1 = c.norms[density].l1;
    verdicts.push_back({Verdict::Kind::density_l1, l1 <= *checks.density_l1, *checks.density_l1, l1, {}});
  }
  if (checks.shock) {
    const double bound = *checks.shock;
    bool any = false;
    for (const Wave& w : c.waves) {
      if (w.key.find("shock") == std::string::npos) continue;
      any = true;
      const double offset = std::fabs(w.sph_x - w.x);
      Verdict::Kind kind = Verdict::Kind::shock;
      if (c.window && !c.window->holds(w.x)) {
        kind = Verdict::Kind::shock_outside;
      } else if (std::isnan(w.sph_x)) {
        kind = Verdict::Kind::shock_not_located;
      }
      verdicts.push_back({kind, kind == Verdict::Kind::shock && offset <= bound, bound, offset, w});
    }
    if (!any) verdicts.push_back({Verdict::Kind::no_shock, true, bound, 0.0, {}});
  }
  return verdicts;
}

bool all_passed(const std::vector<Verdict>& verdicts) {
  return std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.passed; });
}

std::string verdicts_text(const std::vector<Verdict>& verdicts) {
  if (verdicts.empty()) return {};
  std::string out = "\n";
  for (const Verdict& v : verdicts) {
    const char* label = v.wave.label.c_str();
    switch (v.kind) {
      case Verdict::Kind::density_l1:
        out += format("check: density L1 error %g %s %g\n", v.value, v.passed ? "<=" : "exceeds", v.bound);
        break;
      case Verdict::Kind::shock:
        out += format("check: %s at x = %g, %g from the exact %g, %s %g\n", label, v.wave.sph_x, v.value, v.wave.x,
                      v.passed ? "within" : "farther than", v.bound);
        break;
      case Verdict::Kind::shock_outside:
        out += format("check: the %s at x = %g lies outside the window and cannot be checked\n", label, v.wave.x);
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

std::pair<double, double> profile_range(const Comparison& c, const ExactSolution& exact) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Row& r : c.rows) {
    if (std::isfinite(r.x)) {
      lo = std::min(lo, r.x);
      hi = std::max(hi, r.x);
    }
  }
  if (!(lo < hi)) {
    lo = (std::isfinite(lo) ? lo : exact.setup().diaphragm) - 0.5;
    hi = lo + 1.0;
  }
  return {lo, hi};
}

}  // namespace sph_compare
