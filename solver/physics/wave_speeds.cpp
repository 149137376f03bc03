/*
 * Solves the one-dimensional Riemann problem of an ideal gas, giving the speeds of the two outer
 * waves, the states between them and the largest signal speed. A vacuum is tested for first,
 * because the pressure iteration has a root only without one. The root then fixes the velocity,
 * densities and wave speeds in turn. A wall becomes the same problem with a mirrored gas.
 * Densities and pressures must be positive and gamma above 1, since the formulas divide by them.
 */
#include "solver/physics/wave_speeds.hpp"

#include <algorithm>
#include <cmath>

namespace tessola {

namespace {

struct Side {
  double rho, u, p, c;
};

// f_K(p) and its derivative.
void side_function(const Side& k, double p, double gamma, double& f, double& df) {
  // Shock above k.p, rarefaction below. At p = k.p both branches give f = 0 and df = 1 / (rho c),
  // so Newton's method crosses the change smoothly.
  if (p > k.p) {
    const double a = 2.0 / ((gamma + 1.0) * k.rho);
    const double b = (gamma - 1.0) / (gamma + 1.0) * k.p;
    const double root = std::sqrt(a / (p + b));
    f = (p - k.p) * root;
    df = root * (1.0 - 0.5 * (p - k.p) / (b + p));
  } else {
    const double ratio = p / k.p;
    const double e = (gamma - 1.0) / (2.0 * gamma);
    f = 2.0 * k.c / (gamma - 1.0) * (std::pow(ratio, e) - 1.0);
    df = 1.0 / (k.rho * k.c) * std::pow(ratio, -(gamma + 1.0) / (2.0 * gamma));
  }
}

double star_pressure(const Side& l, const Side& r, double gamma) {
  const double du = r.u - l.u;
  auto g = [&](double p, double& dg) {
    double fl = 0, dfl = 0, fr = 0, dfr = 0;
    side_function(l, p, gamma, fl, dfl);
    side_function(r, p, gamma, fr, dfr);
    dg = dfl + dfr;
    return fl + fr + du;
  };
  // A bracket [lo, hi] of the root: g(0+) < 0 (no vacuum), and g grows without bound.
  double lo = 0.0;
  double hi = std::max(l.p, r.p);
  double d = 0;
  while (g(hi, d) < 0.0) hi *= 2.0;
  // The two-rarefaction pressure: exact when both waves are rarefactions, below the root otherwise.
  const double e = (gamma - 1.0) / (2.0 * gamma);
  double p = std::pow((l.c + r.c - 0.5 * (gamma - 1.0) * du) / (l.c / std::pow(l.p, e) + r.c / std::pow(r.p, e)),
                      1.0 / e);
  // The negated test also catches a not-a-number guess.
  if (!(p > lo && p < hi)) p = 0.5 * (lo + hi);
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double value = g(p, d);
    if (value < 0.0) {
      lo = p;
    } else {
      hi = p;
    }
    double next = p - value / d;
    // A Newton step that leaves the bracket is replaced by bisection, so the root stays enclosed.
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::abs(next - p) <= 1e-14 * p || hi - lo <= 1e-14 * hi) return next;
    p = next;
  }
  return p;
}

}  // namespace

double sound_speed(const GasState& s, double gamma) { return std::sqrt(gamma * s.pressure / s.rho); }

RiemannWaves riemann_waves(const GasState& left, const GasState& right, double gamma) {
  const Side l{left.rho, left.velocity, left.pressure, sound_speed(left, gamma)};
  const Side r{right.rho, right.velocity, right.pressure, sound_speed(right, gamma)};
  RiemannWaves w;
  const double g1 = gamma - 1.0;
  double fastest = std::max(std::abs(l.u) + l.c, std::abs(r.u) + r.c);

  // With gamma = 1.4 and both sound speeds 1, the gases part once their velocity difference
  // reaches about 10.
  if (2.0 * (l.c + r.c) / g1 <= r.u - l.u) {
    // Two rarefactions and the vacuum between them.
    w.vacuum = true;
    w.left_head = l.u - l.c;
    w.left_tail = l.u + 2.0 * l.c / g1;
    w.right_tail = r.u - 2.0 * r.c / g1;
    w.right_head = r.u + r.c;
  } else {
    const double p = star_pressure(l, r, gamma);
    double fl = 0, fr = 0, d = 0;
    side_function(l, p, gamma, fl, d);
    side_function(r, p, gamma, fr, d);
    w.p_star = p;
    // At the root, l.u - fl equals r.u + fr; their mean shares the remaining error between both
    // sides.
    w.u_star = 0.5 * (l.u + r.u) + 0.5 * (fr - fl);
    const double gr = g1 / (gamma + 1.0);
    const double e = g1 / (2.0 * gamma);
    auto star_side = [&](const Side& k, double sign, double& head, double& tail, double& rho_star, bool& shock) {
      const double ratio = p / k.p;
      if (ratio > 1.0) {
        shock = true;
        // A shock has one speed, hence head = tail; as ratio nears 1 it tends to the sound speed.
        head = tail = k.u + sign * k.c * std::sqrt((gamma + 1.0) / (2.0 * gamma) * ratio + e);
        rho_star = k.rho * (ratio + gr) / (gr * ratio + 1.0);
      } else {
        shock = false;
        head = k.u + sign * k.c;
        tail = w.u_star + sign * k.c * std::pow(ratio, e);
        rho_star = k.rho * std::pow(ratio, 1.0 / gamma);
      }
      fastest = std::max(fastest, std::abs(w.u_star) + std::sqrt(gamma * p / rho_star));
      fastest = std::max({fastest, std::abs(head), std::abs(tail)});
    };
    star_side(l, -1.0, w.left_head, w.left_tail, w.rho_star_left, w.left_shock);
    star_side(r, 1.0, w.right_head, w.right_tail, w.rho_star_right, w.right_shock);
  }
  // The vacuum branch has not updated fastest, and its tails can outrun the heads: gas at rest
  // with c = 1, gamma = 1.4 expands at 5.
  w.fastest_signal = std::max({fastest, std::abs(w.left_head), std::abs(w.left_tail), std::abs(w.right_tail),
                               std::abs(w.right_head)});
  return w;
}

// Opposite velocities make u_star zero, as a fixed wall demands. The gas's own waves are the right
// ones when wall_on_left.
RiemannWaves wall_waves(const GasState& gas, bool wall_on_left, double gamma) {
  const GasState image{gas.rho, -gas.velocity, gas.pressure};
  return wall_on_left ? riemann_waves(image, gas, gamma) : riemann_waves(gas, image, gamma);
}

}  // namespace tessola
