// The smoothing kernel W of one particle pair and its gradient.
//
// kernel_type (param.hpp) selects the function: cubic_spline the cubic B-spline (support 2 h),
// gaussian the Gaussian (support 3 h, cut off there), quintic_spline the quintic spline (support
// 3 h). The pair searches
// use the same support radius, Config::support_scale(), as their cut-off.
//
// Arithmetic is reproduced to the bit: the constants are single-precision numbers widened to
// double (π = 3.1415927410125732, 2/3 = 0.6666666865348816), the products of π are formed
// exactly in double from that π, integer powers are left-to-right products (t³ = t·t·t,
// t⁵ = t·t·t·t·t), and every expression keeps the grouping written beside it.
#pragma once

#include <cmath>

#include "solver/driver/param.hpp"
#include "solver/support/array.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"

namespace tessola {

namespace kernel_constants {
inline constexpr double pi = sp(3.14159265f);
inline constexpr double two_thirds = sp(0.6666667f);
// π has 24 significant bits, so these products are exact in double.
inline constexpr double pi_7 = 7.0 * pi;
inline constexpr double pi_2 = 2.0 * pi;
inline constexpr double pi_478 = 478.0 * pi;
inline constexpr double pi_120 = 120.0 * pi;
static_assert(pi == 3.1415927410125732 && two_thirds == 0.6666666865348816);
static_assert(pi_7 == 21.991149187088013 && pi_2 == 6.2831854820251465 && pi_478 == 1501.68133020401 &&
              pi_120 == 376.9911289215088);
}  // namespace kernel_constants

// The splines are defined for one, two and three dimensions only; the Gaussian (and an unknown
// kernel_type, which gives zero) has no dimension test.
template <Config C>
constexpr bool kernel_dimension_ok() {
  const bool spline = C.kernel_type == KernelType::cubic_spline || C.kernel_type == KernelType::quintic_spline;
  return !spline || (C.dim >= 1 && C.dim <= 3);
}

// Normalisation factor of the configured kernel for smoothing length hsml (0 for an unknown
// kernel_type). It depends on hsml alone, so a search with one smoothing length for all pairs
// computes it once; kernel() below computes it on every call. Both give the same bits.
//
// Gaussian: the two-dimensional factor is 1 / ((h·h)·π). In one and three dimensions the
// factor is the one that makes W integrate to one, 1 / (π^(dim/2)·h^dim), with the same π:
//   dim 1: 1 / (h · sqrt(π))
//   dim 3: 1 / ((h·h·h) · (π · sqrt(π)))
// where sqrt is the correctly rounded square root of the widened π.
template <Config C>
double kernel_factor(double hsml) {
  using namespace kernel_constants;
  if constexpr (C.kernel_type == KernelType::cubic_spline) {
    if constexpr (C.dim == 1) return 1.0 / hsml;
    if constexpr (C.dim == 2) return 15.0 / (pi_7 * hsml * hsml);
    if constexpr (C.dim == 3) return 3.0 / (pi_2 * hsml * hsml * hsml);
  } else if constexpr (C.kernel_type == KernelType::gaussian) {
    if constexpr (C.dim == 1) return 1.0 / (hsml * std::sqrt(pi));
    if constexpr (C.dim == 2) return 1.0 / ((hsml * hsml) * pi);
    if constexpr (C.dim == 3) return 1.0 / ((hsml * hsml * hsml) * (pi * std::sqrt(pi)));
    if constexpr (C.dim < 1 || C.dim > 3) {
      // No dimension test for the Gaussian: the unit-integral factor in any dimension.
      double hd = hsml;
      double pid = (C.dim % 2 == 1) ? std::sqrt(pi) : pi;
      for (int d = 2; d <= C.dim; ++d) hd = hd * hsml;
      for (int d = (C.dim % 2 == 1) ? 3 : 4; d <= C.dim; d += 2) pid = pid * pi;
      return 1.0 / (hd * pid);
    }
  } else if constexpr (C.kernel_type == KernelType::quintic_spline) {
    if constexpr (C.dim == 1) return 1.0 / (120.0 * hsml);
    if constexpr (C.dim == 2) return 7.0 / (pi_478 * hsml * hsml);
    if constexpr (C.dim == 3) return 1.0 / (pi_120 * hsml * hsml * hsml);
  }
  return 0.0;
}

// Value and gradient with the factor given: r the distance (>= 0), dx the coordinate
// differences first particle minus second, hsml the smoothing length of the pair. dwdx is the
// gradient with respect to the first particle, (dW/dr) · dx(d) / r; in the inner region of the
// splines it is written with dx(d) / h² so that it stays finite at r = 0. The regions are tested
// in order, each bound inclusive as written; a negative or NaN q lies in none and gives zero.
template <Config C>
inline void kernel_with_factor(double r, const Vec<C.dim>& dx, double hsml, double factor, double& w,
                               Vec<C.dim>& dwdx) {
  constexpr int D = C.dim;
  const double q = r / hsml;
  w = 0.0;
  for (int d = 1; d <= D; ++d) dwdx(d) = 0.0;

  if constexpr (C.kernel_type == KernelType::cubic_spline) {
    if (q >= 0.0 && q <= 1.0) {
      w = factor * ((kernel_constants::two_thirds - q * q) + q * q * q * 0.5);
      for (int d = 1; d <= D; ++d) dwdx(d) = factor * (-2.0 + 1.5 * q) / (hsml * hsml) * dx(d);
    } else if (q > 1.0 && q <= 2.0) {
      const double t = 2.0 - q;
      w = factor / 6.0 * (t * t * t);
      for (int d = 1; d <= D; ++d) dwdx(d) = -(factor / 6.0 * 3.0 * (t * t) / hsml) * (dx(d) / r);
    }
  } else if constexpr (C.kernel_type == KernelType::gaussian) {
    if (q >= 0.0 && q <= 3.0) {
      w = factor * std::exp(-(q * q));
      for (int d = 1; d <= D; ++d) dwdx(d) = w * (-2.0 * dx(d) / hsml / hsml);
    }
  } else if constexpr (C.kernel_type == KernelType::quintic_spline) {
    if (q >= 0.0 && q <= 1.0) {
      const double a = 3.0 - q, b = 2.0 - q, c = 1.0 - q;
      w = factor * ((a * a * a * a * a - 6.0 * (b * b * b * b * b)) + 15.0 * (c * c * c * c * c));
      for (int d = 1; d <= D; ++d)
        dwdx(d) = factor * ((-120.0 + 120.0 * (q * q)) - 50.0 * (q * q * q)) / (hsml * hsml) * dx(d);
    } else if (q > 1.0 && q <= 2.0) {
      const double a = 3.0 - q, b = 2.0 - q;
      w = factor * (a * a * a * a * a - 6.0 * (b * b * b * b * b));
      for (int d = 1; d <= D; ++d)
        dwdx(d) = factor * (-5.0 * (a * a * a * a) + 30.0 * (b * b * b * b)) / hsml * (dx(d) / r);
    } else if (q > 2.0 && q <= 3.0) {
      const double a = 3.0 - q;
      w = factor * (a * a * a * a * a);
      for (int d = 1; d <= D; ++d) dwdx(d) = factor * (-5.0 * (a * a * a * a)) / hsml * (dx(d) / r);
    }
  }
}

// Stops the program when a spline is asked for in a dimension it is not defined for.
[[noreturn]] inline void kernel_wrong_dimension(int dim) {
  fatal((Line() << " >>> Error <<< : Wrong dimension: Dim =" << dim).str());
}

// W and its gradient for one pair (see kernel_with_factor for the arguments).
template <Config C>
void kernel(double r, const Vec<C.dim>& dx, double hsml, double& w, Vec<C.dim>& dwdx) {
  if constexpr (!kernel_dimension_ok<C>()) kernel_wrong_dimension(C.dim);
  kernel_with_factor<C>(r, dx, hsml, kernel_factor<C>(hsml), w, dwdx);
}

}  // namespace tessola
