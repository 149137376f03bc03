// The waves of a Riemann problem of an ideal gas, exactly, in double precision: the star state
// between them and the speeds of their fronts. The set-up of a case uses them to place the ends
// of the tube beyond the reach of every wave, and the program to warn when a wave would reach an
// end before the end time.
//
// Two states (rho, u, p) meet at the diaphragm. The star pressure p* is the root of
//   f_L(p) + f_R(p) + (u_R - u_L) = 0,
//   f_K(p) = (p - p_K) sqrt(A_K / (p + B_K))                      p > p_K  (a shock)
//          = 2 c_K / (gamma - 1) ((p / p_K)^((gamma - 1) / (2 gamma)) - 1)   otherwise (a rarefaction)
// with A_K = 2 / ((gamma + 1) rho_K), B_K = (gamma - 1) / (gamma + 1) p_K and c_K the sound
// speed sqrt(gamma p_K / rho_K); u* = (u_L + u_R + f_R(p*) - f_L(p*)) / 2. The function is
// increasing and concave in p, so Newton's iteration from below the root climbs to it, and one
// from above lands below it in one step; a step below zero is caught by keeping a bracket and
// halving it.
#pragma once

namespace tessola {

struct GasState {
  double rho = 0;       // density
  double velocity = 0;  // x-velocity
  double pressure = 0;
};

struct RiemannWaves {
  bool vacuum = false;  // the states move apart too fast: a vacuum opens between them, no star state
  double p_star = 0, u_star = 0;
  double rho_star_left = 0, rho_star_right = 0;
  // The fronts of the left wave (head first, then tail: equal for a shock) and of the right wave
  // (tail, then head); with a vacuum the tails are the edges of the vacuum.
  double left_head = 0, left_tail = 0, right_tail = 0, right_head = 0;
  bool left_shock = false, right_shock = false;
  // The fastest a signal crosses the gas anywhere in the solution: the largest |u| + c of the four
  // states and the largest |speed| of the fronts.
  double fastest_signal = 0;
};

// The sound speed sqrt(gamma p / rho).
double sound_speed(const GasState& s, double gamma);

// The waves of the states left and right of the diaphragm.
RiemannWaves riemann_waves(const GasState& left, const GasState& right, double gamma);

// The waves that a wall starts in the gas beside it: the problem of the gas against its mirror
// image (velocity reversed). wall_on_left: the wall lies left of the gas.
RiemannWaves wall_waves(const GasState& gas, bool wall_on_left, double gamma);

}  // namespace tessola
