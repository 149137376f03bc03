// The exact solution of the Riemann problem for the one-dimensional Euler equations of an
// ideal gas, in single precision.
//
// Two constant states, left and right of a diaphragm, are released at time zero. Between the
// left wave and the right wave (each a shock or a rarefaction) lies the star region, whose
// pressure p* and velocity u* are found by Newton-Raphson iteration on the pressure. The
// solution is self-similar: at the speed s = (x - diaphragm) / t it is given by sample_state.
//
// Every quantity is a float and every expression is evaluated in float, in the order written
// in exact.cpp; powers use std::pow(float, float), roots std::sqrt(float).
//
// Use by another tool (sampling the solution at arbitrary positions):
//   const riemann::Problem problem = riemann::make_problem(1.4f, {1.0f, 0.0f, 1.0f},
//                                                          {0.125f, 0.0f, 0.1f});
//   if (riemann::generates_vacuum(problem)) { ... }
//   const riemann::StarState star = riemann::solve_star_state(problem);   // silent
//   const riemann::Primitive w = riemann::sample_state(problem, star.p, star.u, (x - x0) / t);
#pragma once

#include <iosfwd>

namespace riemann {

// Constants of the ideal gas derived once from the ratio of specific heats gamma.
struct GasConstants {
  float gamma;
  float g1;  // (gamma - 1) / (2 gamma)
  float g2;  // (gamma + 1) / (2 gamma)
  float g3;  // 2 gamma / (gamma - 1)
  float g4;  // 2 / (gamma - 1)
  float g5;  // 2 / (gamma + 1)
  float g6;  // (gamma - 1) / (gamma + 1)
  float g7;  // (gamma - 1) / 2
  float g8;  // gamma - 1
};

GasConstants gas_constants(float gamma);

// Sound speed sqrt(gamma p / rho).
float sound_speed(float gamma, float p, float rho);

// Density, velocity and pressure.
struct Primitive {
  float rho;
  float u;
  float p;
};

// An initial state with its sound speed.
struct Side {
  float rho;
  float u;
  float p;
  float c;
};

// One Riemann problem: the gas and the two initial states.
struct Problem {
  GasConstants g;
  Side left;
  Side right;
};

Problem make_problem(float gamma, Primitive left, Primitive right);

// True when the two states separate so fast that a vacuum forms between them:
// uR - uL >= g4 (cL + cR). No star state exists then.
bool generates_vacuum(const Problem& problem);

// The pressure function of one side and its derivative with respect to p: a rarefaction
// branch for p <= p_k, a shock branch above.
struct WaveValue {
  float f;
  float df;
};
WaveValue wave_function(const GasConstants& g, float p, float rho_k, float p_k, float c_k);

// Starting pressure of the iteration: the primitive-variable estimate when the states are
// close, otherwise the two-rarefaction or the two-shock estimate.
float guess_star_pressure(const Problem& problem);

// Iteration limits.
inline constexpr float star_tolerance = 1.0e-6f;
inline constexpr int max_star_iterations = 20;

struct StarState {
  float p;          // star pressure
  float u;          // star velocity
  int iterations;   // iterations made, the lines of the iteration table
  bool converged;   // false after max_star_iterations without reaching the tolerance
  // The history: the relative change 2 |p - p_old| / (p + p_old) of iterations 1 ... iterations.
  float changes[max_star_iterations];
};

// Newton-Raphson iteration for the star state, with its history; prints nothing.
StarState solve_star_state(const Problem& problem);
// The same iteration, then its console record (print_star_record).
StarState solve_star_state(const Problem& problem, float pressure_scale, std::ostream& console);

// The console record of an iteration: the iteration table (one line per change), "Divergence in
// Newton-Raphson iteration" when it did not converge, and the star values (the pressure divided
// by pressure_scale).
void print_star_record(const StarState& star, float pressure_scale, std::ostream& console);

// The solution at the speed s = (x - diaphragm) / t. Ties: a point exactly on the contact
// belongs to the left star state, exactly on a left head or left shock to the left state,
// exactly on a right head or right shock to the right state, exactly on the left tail to the
// fan and exactly on the right tail to the star state.
Primitive sample_state(const Problem& problem, float p_star, float u_star, float s);

// Densities beside the contact and the speeds of the wave edges. For a shock, head and tail
// are both the shock speed.
struct SideSummary {
  float rho_star_left;
  float rho_star_right;
  float left_head;
  float left_tail;
  float right_tail;
  float right_head;
};
SideSummary side_summary(const Problem& problem, float p_star, float u_star);

}  // namespace riemann
