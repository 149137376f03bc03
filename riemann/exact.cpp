/*
 * Solves the Riemann problem of an ideal gas exactly, in single precision. make_problem gathers
 * the gamma constants and the sound speeds that the solver and the sampling share.
 * generates_vacuum has to be asked before solve_star_state, because the iteration presumes that a
 * positive star pressure exists. The star pressure and velocity then go to sample_state, which
 * gives the gas at one speed s = x / t, and to side_summary, which gives star densities and wave
 * speeds. Those two repeat the same wave formulas, so a change to one belongs in the other.
 */
#include "riemann/exact.hpp"

#include <cmath>
#include <ostream>
#include <string>

#include "riemann/fixed_field.hpp"

namespace riemann {

// gamma must be above 1, since g3 and g4 divide by gamma - 1. For gamma = 1.4: g1 = 0.142857, g2 =
// 0.857143, g3 = 7, g4 = 5, g5 = 0.833333, g6 = 0.166667, g7 = 0.2, g8 = 0.4.
GasConstants gas_constants(float gamma) {
  GasConstants g{};
  g.gamma = gamma;
  g.g1 = (gamma - 1.0f) / (2.0f * gamma);
  g.g2 = (gamma + 1.0f) / (2.0f * gamma);
  g.g3 = 2.0f * gamma / (gamma - 1.0f);
  g.g4 = 2.0f / (gamma - 1.0f);
  g.g5 = 2.0f / (gamma + 1.0f);
  g.g6 = (gamma - 1.0f) / (gamma + 1.0f);
  g.g7 = (gamma - 1.0f) / 2.0f;
  g.g8 = gamma - 1.0f;
  return g;
}

float sound_speed(float gamma, float p, float rho) { return std::sqrt(gamma * p / rho); }

Problem make_problem(float gamma, Primitive left, Primitive right) {
  Problem problem{};
  problem.g = gas_constants(gamma);
  problem.left = {left.rho, left.u, left.p, sound_speed(gamma, left.p, left.rho)};
  problem.right = {right.rho, right.u, right.p, sound_speed(gamma, right.p, right.rho)};
  return problem;
}

// A rarefaction can change the velocity by at most g4 * c before its pressure reaches zero. With
// gamma = 1.4 and both sound speeds 1 the limit is 5 * 2 = 10; a du of exactly 10 already counts
// as vacuum.
bool generates_vacuum(const Problem& problem) {
  const GasConstants& g = problem.g;
  const float du = problem.right.u - problem.left.u;
  return du >= g.g4 * (problem.left.c + problem.right.c);
}

// f is the velocity change across the wave on side k when the star pressure is p, and df its
// derivative in p. At p = p_k both branches give f = 0 and df = 1 / (rho_k * c_k), so the Newton
// iteration meets no jump where the wave changes type.
WaveValue wave_function(const GasConstants& g, float p, float rho_k, float p_k, float c_k) {
  WaveValue w{};
  if (p <= p_k) {
    // Rarefaction: isentropic relation between p and the velocity change.
    const float r = p / p_k;
    w.f = g.g4 * c_k * (std::pow(r, g.g1) - 1.0f);
    w.df = (1.0f / (rho_k * c_k)) * std::pow(r, -g.g2);
  } else {
    // Shock: Rankine-Hugoniot relations.
    const float a_k = g.g5 / rho_k;
    const float b_k = g.g6 * p_k;
    const float q = std::sqrt(a_k / (b_k + p));
    w.f = (p - p_k) * q;
    w.df = (1.0f - 0.5f * (p - p_k) / (b_k + p)) * q;
  }
  return w;
}

float guess_star_pressure(const Problem& problem) {
  const GasConstants& g = problem.g;
  const float rho_l = problem.left.rho, u_l = problem.left.u, p_l = problem.left.p, c_l = problem.left.c;
  const float rho_r = problem.right.rho, u_r = problem.right.u, p_r = problem.right.p,
              c_r = problem.right.c;

  // Linearised (primitive-variable) estimate.
  const float a = 0.25f * (rho_l + rho_r) * (c_l + c_r);
  float p_pv = 0.5f * (p_l + p_r) + 0.5f * (u_l - u_r) * a;
  // A value clamped to zero is never returned as the guess: it lies below p_min, which is
  // positive, and so leads to the two-rarefaction formula.
  if (p_pv < 0.0f) p_pv = 0.0f;

  const float p_min = p_l < p_r ? p_l : p_r;
  const float p_max = p_l < p_r ? p_r : p_l;
  const float q = p_max / p_min;
  constexpr float guess_ratio = 2.0f;

  // The linear estimate is kept only for mild data. Left (rho 1, p 1) and right (rho 0.125, p 0.1)
  // at rest with gamma = 1.4 have q = 10 and p_pv = 0.55, so they go on to the two-shock formula,
  // which gives about 0.315.
  if (q <= guess_ratio && p_min <= p_pv && p_pv <= p_max) return p_pv;

  if (p_pv < p_min) {
    // Two rarefactions.
    const float r = std::pow(p_l / p_r, g.g1);
    // u0 is the contact velocity if both waves are rarefactions. t_l and t_r are the star sound
    // speeds over c_l and c_r; the power g3 turns them into pressure ratios. Both sides give the
    // same pressure but for rounding, hence the mean.
    const float u0 = (r * u_l / c_l + u_r / c_r + g.g4 * (r - 1.0f)) / (r / c_l + 1.0f / c_r);
    const float t_l = 1.0f + g.g7 * (u_l - u0) / c_l;
    const float t_r = 1.0f + g.g7 * (u0 - u_r) / c_r;
    return 0.5f * (p_l * std::pow(t_l, g.g3) + p_r * std::pow(t_r, g.g3));
  }

  // Two shocks.
  const float a_l = std::sqrt((g.g5 / rho_l) / (g.g6 * p_l + p_pv));
  const float a_r = std::sqrt((g.g5 / rho_r) / (g.g6 * p_r + p_pv));
  // Solves (p - p_l) * a_l + (p - p_r) * a_r + (u_r - u_l) = 0 for p, with the shock factors
  // frozen at p_pv.
  return (a_l * p_l + a_r * p_r - (u_r - u_l)) / (a_l + a_r);
}

namespace {

// A negative iterate is replaced by this small positive pressure.
constexpr float pressure_floor = 1.0e-6f;

const char* const iteration_rule = "----------------------------------------\n";  // 40 hyphens
const char* const star_rule = "---------------------------------------\n";        // 39 hyphens

}  // namespace

// Newton-Raphson on f_left(p) + f_right(p) + du = 0, the condition that both waves lead to one
// velocity at the contact.
StarState solve_star_state(const Problem& problem) {
  const GasConstants& g = problem.g;
  const Side& l = problem.left;
  const Side& r = problem.right;

  float p_old = guess_star_pressure(problem);
  const float du = r.u - l.u;
  float p = p_old;
  WaveValue wl{};
  WaveValue wr{};
  StarState star{};
  star.converged = false;
  for (int k = 1; k <= max_star_iterations; ++k) {
    wl = wave_function(g, p_old, l.rho, l.p, l.c);
    wr = wave_function(g, p_old, r.rho, r.p, r.c);
    p = p_old - (wl.f + wr.f + du) / (wl.df + wr.df);
    // Relative to the mean of the two iterates, so the tolerance does not depend on the unit of
    // pressure: a step from 0.30 to 0.31 gives 0.0328.
    const float change = 2.0f * std::abs((p - p_old) / (p + p_old));
    star.iterations = k;
    star.changes[k - 1] = change;
    if (change <= star_tolerance) {
      star.converged = true;
      break;
    }
    // A negative pressure would make std::pow in the rarefaction branch return NaN. The change
    // recorded above is that of the iterate before this replacement.
    if (p < 0.0f) p = pressure_floor;
    p_old = p;
  }

  // Without convergence the last iterate is still handed out, with converged false. At the exact
  // root l.u - wl.f equals r.u + wr.f; the mean shares out what difference remains.
  star.p = p;
  // From the wave functions at the pressure before the last update.
  star.u = 0.5f * (l.u + r.u + wr.f - wl.f);
  return star;
}

void print_star_record(const StarState& star, float pressure_scale, std::ostream& console) {
  std::string text;
  text += iteration_rule;
  text += "   Iteration number      Change  \n";
  text += iteration_rule;
  for (int k = 1; k <= star.iterations; ++k) {
    text.append(5, ' ');
    const std::string number = std::to_string(k);
    if (number.size() < 5) text.append(5 - number.size(), ' ');
    text += number;
    text.append(15, ' ');
    append_fixed(text, star.changes[k - 1], 12, 7);
    text += '\n';
  }
  // The warning does not replace the result: the last pressure and velocity are printed below it.
  if (!star.converged) text += "Divergence in Newton-Raphson iteration\n";
  text += star_rule;
  text += "   Pressure        Velocity\n";
  text += star_rule;
  append_fixed(text, star.p / pressure_scale, 14, 6);
  text.append(5, ' ');
  append_fixed(text, star.u, 14, 6);
  text.append(5, ' ');
  text += '\n';
  text += star_rule;
  console << text;
}

// The scale affects only the printed pressure; the returned star.p is unscaled, as sample_state
// and side_summary need it.
StarState solve_star_state(const Problem& problem, float pressure_scale, std::ostream& console) {
  const StarState star = solve_star_state(problem);
  print_star_record(star, pressure_scale, console);
  return star;
}

// Chooses the side of the contact first, then the wave type, then the region. For the data at rest
// in guess_star_pressure, p_star = 0.30313 and u_star = 0.92745: s = 0 is left of the contact and
// past the fan's tail at -0.0703, so the density is 0.4263.
Primitive sample_state(const Problem& problem, float p_star, float u_star, float s) {
  const GasConstants& g = problem.g;
  const Side& l = problem.left;
  const Side& r = problem.right;

  if (s <= u_star) {
    // Left of the contact.
    if (p_star <= l.p) {
      // Left rarefaction.
      const float head = l.u - l.c;
      if (s <= head) return {l.rho, l.u, l.p};
      const float tail = u_star - l.c * std::pow(p_star / l.p, g.g1);
      if (s > tail) return {l.rho * std::pow(p_star / l.p, 1.0f / g.gamma), u_star, p_star};
      // Inside the fan.
      const float u = g.g5 * (l.c + g.g7 * l.u + s);
      const float a = g.g5 * (l.c + g.g7 * (l.u - s));
      return {l.rho * std::pow(a / l.c, g.g4), u, l.p * std::pow(a / l.c, g.g3)};
    }
    // Left shock.
    const float m = p_star / l.p;
    // As m approaches 1 the root tends to 1, since g1 + g2 = 1, and the shock moves at the speed
    // of sound.
    const float sigma = l.u - l.c * std::sqrt(g.g2 * m + g.g1);
    if (s <= sigma) return {l.rho, l.u, l.p};
    return {l.rho * (m + g.g6) / (m * g.g6 + 1.0f), u_star, p_star};
  }

  // Right of the contact.
  if (p_star > r.p) {
    // Right shock.
    const float m = p_star / r.p;
    const float sigma = r.u + r.c * std::sqrt(g.g2 * m + g.g1);
    if (s >= sigma) return {r.rho, r.u, r.p};
    return {r.rho * (m + g.g6) / (m * g.g6 + 1.0f), u_star, p_star};
  }
  // Right rarefaction.
  const float head = r.u + r.c;
  if (s >= head) return {r.rho, r.u, r.p};
  const float tail = u_star + r.c * std::pow(p_star / r.p, g.g1);
  if (s <= tail) return {r.rho * std::pow(p_star / r.p, 1.0f / g.gamma), u_star, p_star};
  // Inside the fan.
  const float u = g.g5 * (-r.c + g.g7 * r.u + s);
  // The mirror image of the left fan: here u + a = s.
  const float a = g.g5 * (r.c - g.g7 * (r.u - s));
  return {r.rho * std::pow(a / r.c, g.g4), u, r.p * std::pow(a / r.c, g.g3)};
}

// The tests on p_star must stay those of sample_state, or the summary would name other waves than
// the profile shows.
SideSummary side_summary(const Problem& problem, float p_star, float u_star) {
  const GasConstants& g = problem.g;
  const Side& l = problem.left;
  const Side& r = problem.right;
  SideSummary summary{};

  if (p_star <= l.p) {
    summary.rho_star_left = l.rho * std::pow(p_star / l.p, 1.0f / g.gamma);
    summary.left_head = l.u - l.c;
    summary.left_tail = u_star - l.c * std::pow(p_star / l.p, g.g1);
  } else {
    const float m = p_star / l.p;
    summary.rho_star_left = l.rho * (m + g.g6) / (m * g.g6 + 1.0f);
    summary.left_head = l.u - l.c * std::sqrt(g.g2 * m + g.g1);
    // A shock has no width, so head and tail carry the same speed.
    summary.left_tail = summary.left_head;
  }

  if (p_star > r.p) {
    const float m = p_star / r.p;
    summary.rho_star_right = r.rho * (m + g.g6) / (m * g.g6 + 1.0f);
    // With the same data, m = 3.0313 and the right shock moves at 1.0583 * 1.6556 = 1.752.
    summary.right_head = r.u + r.c * std::sqrt(g.g2 * m + g.g1);
    summary.right_tail = summary.right_head;
  } else {
    summary.rho_star_right = r.rho * std::pow(p_star / r.p, 1.0f / g.gamma);
    summary.right_tail = u_star + r.c * std::pow(p_star / r.p, g.g1);
    summary.right_head = r.u + r.c;
  }
  return summary;
}

}  // namespace riemann
