// The smoothing kernels: values fixed by their constants, bounds of the regions, the gradient
// against the derivative of the value, and the normalisation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "solver/search/kernel.hpp"
#include "support/test_support.hpp"

namespace tessola {
namespace {

template <int Kernel, int Dim>
constexpr Config kc = [] {
  Config c;
  c.kernel_type = static_cast<KernelType>(Kernel);  // the codes, unknown ones included
  c.dim = Dim;
  return c;
}();

// W and dW/dx(1) for two particles apart along the first direction (and optionally the second).
template <int Kernel, int Dim>
struct Eval {
  double w;
  Vec<Dim> g;
};
template <int Kernel, int Dim>
Eval<Kernel, Dim> eval(const Vec<Dim>& dx, double h) {
  double rr = 0;
  for (int d = 1; d <= Dim; ++d) rr += dx(d) * dx(d);
  Eval<Kernel, Dim> e{};
  kernel<kc<Kernel, Dim>>(std::sqrt(rr), dx, h, e.w, e.g);
  return e;
}
template <int Kernel, int Dim>
Eval<Kernel, Dim> eval_at(double r, double h) {
  Vec<Dim> dx;
  dx(1) = r;
  Eval<Kernel, Dim> e{};
  kernel<kc<Kernel, Dim>>(r, dx, h, e.w, e.g);
  return e;
}

constexpr double pi_f = 3.1415927410125732;

// The central value (r = 0) is the factor times 1 (Gaussian), 2/3 (cubic) or 66 (quintic), with
// the widened constants; the gradient is zero there.
TEST(Kernel, CentralValuesCarryTheWidenedConstants) {
  const double h = 0.5;
  struct Case {
    const char* name;
    double w;
    double want;
  } cases[] = {
      {"cubic 1d", eval_at<1, 1>(0, h).w, 1.0 / h * 0.6666666865348816},
      {"cubic 2d", eval_at<1, 2>(0, h).w, 15.0 / (21.991149187088013 * h * h) * 0.6666666865348816},
      {"cubic 3d", eval_at<1, 3>(0, h).w, 3.0 / (6.2831854820251465 * h * h * h) * 0.6666666865348816},
      {"gauss 2d", eval_at<2, 2>(0, h).w, 1.0 / ((h * h) * pi_f)},
      {"gauss 2d h=1", eval_at<2, 2>(0, 1.0).w, 1.0 / pi_f},
      {"gauss 1d", eval_at<2, 1>(0, h).w, 1.0 / (h * std::sqrt(pi_f))},
      {"gauss 3d", eval_at<2, 3>(0, h).w, 1.0 / ((h * h * h) * (pi_f * std::sqrt(pi_f)))},
      {"quintic 1d", eval_at<3, 1>(0, h).w, 1.0 / (120.0 * h) * 66.0},
      {"quintic 2d", eval_at<3, 2>(0, h).w, 7.0 / (1501.68133020401 * h * h) * 66.0},
      {"quintic 3d", eval_at<3, 3>(0, h).w, 1.0 / (376.9911289215088 * h * h * h) * 66.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.w, c.want) << c.name;
  EXPECT_NEAR((eval_at<2, 2>(0, 1.0).w), 0.3183098, 2e-7);

  EXPECT_EQ((eval_at<1, 2>(0, h).g(1)), 0.0);
  EXPECT_EQ((eval_at<2, 2>(0, h).g(1)), 0.0);
  EXPECT_EQ((eval_at<3, 2>(0, h).g(1)), 0.0);
}

TEST(Kernel, RegionBoundsAreInclusiveAsWritten) {
  const double h = 0.5;
  // Gaussian: still factor · e^-9 at q = 3, zero just beyond.
  const double fg = 1.0 / ((h * h) * pi_f);
  const auto at3 = eval_at<2, 2>(1.5, h);
  EXPECT_EQ(at3.w, fg * std::exp(-9.0));
  EXPECT_LT(at3.g(1), 0.0);
  const auto beyond3 = eval_at<2, 2>(std::nextafter(1.5, 2.0), h);
  EXPECT_EQ(beyond3.w, 0.0);
  EXPECT_EQ(beyond3.g(1), 0.0);

  // Cubic spline: the middle formula at q = 2 gives zero; the inner one at q = 1.
  const double fc = 15.0 / (21.991149187088013 * h * h);
  const auto at2 = eval_at<1, 2>(1.0, h);
  EXPECT_EQ(at2.w, 0.0);
  EXPECT_EQ(at2.g(1), 0.0);
  const auto at1 = eval_at<1, 2>(0.5, h);
  EXPECT_EQ(at1.w, fc * 0.1666666865348816);
  EXPECT_EQ(at1.g(1), fc * -0.5 / (h * h) * 0.5);
  EXPECT_EQ((eval_at<1, 2>(std::nextafter(1.0, 2.0), h).w), 0.0);

  // Quintic spline: positive up to q = 3, where it reaches zero; neighbouring formulas meet at
  // q = 1 and q = 2.
  EXPECT_GT((eval_at<3, 2>(std::nextafter(1.5, 0.0), h).w), 0.0);
  EXPECT_EQ((eval_at<3, 2>(1.5, h).w), 0.0);
  EXPECT_EQ((eval_at<3, 2>(std::nextafter(1.5, 2.0), h).w), 0.0);
  for (double q : {1.0, 2.0}) {
    const auto in = eval_at<3, 2>(q * h, h);
    const auto out = eval_at<3, 2>(std::nextafter(q * h, 2.0), h);
    EXPECT_NEAR(out.w, in.w, 1e-12 * in.w) << q;
    EXPECT_NEAR(out.g(1), in.g(1), 1e-12 * std::abs(in.g(1))) << q;
  }
  // Near r = 0 the quintic gradient over dx tends to −120 · factor / h².
  const double fq = 7.0 / (1501.68133020401 * h * h);
  EXPECT_NEAR((eval_at<3, 2>(1e-9, h).g(1) / 1e-9), -120.0 * fq / (h * h), 1e-6 * 120.0 * fq / (h * h));
}

// The delivered kernel reproduces the written grouping to the bit: factor 1 / ((h·h)·π),
// w = factor · exp(−q²), dW/dx(d) = w · (((−2·dx(d)) / h) / h). The sample is checked to tell
// these groupings from their algebraic equivalents.
TEST(Kernel, DeliveredGaussianKeepsTheWrittenGrouping) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-0.0075, 0.0075), hs(0.002, 0.003);
  int factor_differs = 0, gradient_differs = 0;
  for (int k = 0; k < 200; ++k) {
    Vec<2> dx;
    dx(1) = u(rng), dx(2) = u(rng);
    const double h = hs(rng);
    const double r = std::sqrt(dx(1) * dx(1) + dx(2) * dx(2));
    const auto e = eval<2, 2>(dx, h);
    const double q = r / h;
    const double factor = 1.0 / ((h * h) * pi_f);
    const double w = q <= 3.0 ? factor * std::exp(-(q * q)) : 0.0;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(e.w), std::bit_cast<std::uint64_t>(w)) << k;
    for (int d = 1; d <= 2; ++d) {
      const double g = q <= 3.0 ? w * (-2.0 * dx(d) / h / h) : 0.0;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(e.g(d)), std::bit_cast<std::uint64_t>(g)) << k;
      gradient_differs += g != w * (-2.0 * dx(d) / (h * h));
    }
    factor_differs += factor != 1.0 / (pi_f * h * h);
  }
  EXPECT_GT(factor_differs, 0);
  EXPECT_GT(gradient_differs, 0);
}

// The gradient is the derivative of the value: central differences at points inside each
// region, every kernel and dimension.
template <int Kernel, int Dim>
void expect_gradient_is_derivative(double support) {
  std::mt19937_64 rng(Kernel * 10 + Dim);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double h = 0.7;
  int checked = 0;
  while (checked < 40) {
    Vec<Dim> dx;
    double rr = 0;
    for (int d = 1; d <= Dim; ++d) {
      dx(d) = u(rng) * support * h;
      rr += dx(d) * dx(d);
    }
    const double q = std::sqrt(rr) / h;
    // Keep away from the region bounds, where a difference straddles two formulas.
    if (q > support - 0.01 || std::abs(q - 1.0) < 0.01 || std::abs(q - 2.0) < 0.01 || q < 0.01) continue;
    ++checked;
    const auto e = eval<Kernel, Dim>(dx, h);
    for (int d = 1; d <= Dim; ++d) {
      const double step = 1e-6 * h;
      Vec<Dim> up = dx, down = dx;
      up(d) += step;
      down(d) -= step;
      const double slope = (eval<Kernel, Dim>(up, h).w - eval<Kernel, Dim>(down, h).w) / (2 * step);
      const double scale = eval_at<Kernel, Dim>(0, h).w / h;
      EXPECT_NEAR(e.g(d), slope, 1e-6 * scale) << "kernel " << Kernel << " dim " << Dim << " q " << q;
    }
  }
}

TEST(Kernel, GradientIsTheDerivativeOfTheValue) {
  expect_gradient_is_derivative<1, 1>(2);
  expect_gradient_is_derivative<1, 2>(2);
  expect_gradient_is_derivative<1, 3>(2);
  expect_gradient_is_derivative<2, 1>(3);
  expect_gradient_is_derivative<2, 2>(3);
  expect_gradient_is_derivative<2, 3>(3);
  expect_gradient_is_derivative<3, 1>(3);
  expect_gradient_is_derivative<3, 2>(3);
  expect_gradient_is_derivative<3, 3>(3);
}

// ∫ W dV over the support, by Simpson's rule in the radius.
template <int Kernel, int Dim>
double integral(double support, double h) {
  const int steps = 20000;
  const double dr = support * h / steps;
  const double shell = Dim == 1 ? 2.0 : Dim == 2 ? 2.0 * M_PI : 4.0 * M_PI;
  double sum = 0;
  for (int k = 0; k <= steps; ++k) {
    const double r = k * dr;
    const double weight = (k == 0 || k == steps) ? 1.0 : (k % 2 ? 4.0 : 2.0);
    sum += weight * shell * std::pow(r, Dim - 1) * eval_at<Kernel, Dim>(r, h).w;
  }
  return sum * dr / 3.0;
}

// The splines integrate to one; the Gaussian to the part of its mass inside q <= 3. This fixes
// the normalisation factors, the Gaussian's in one and three dimensions included.
TEST(Kernel, NormalisationMakesTheIntegralOne) {
  const double h = 0.3;
  const double e9 = std::exp(-9.0);
  EXPECT_NEAR((integral<1, 1>(2, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<1, 2>(2, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<1, 3>(2, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<3, 1>(3, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<3, 2>(3, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<3, 3>(3, h)), 1.0, 2e-7);
  EXPECT_NEAR((integral<2, 1>(3, h)), std::erf(3.0), 2e-7);
  EXPECT_NEAR((integral<2, 2>(3, h)), 1.0 - e9, 2e-7);
  EXPECT_NEAR((integral<2, 3>(3, h)), std::erf(3.0) - 6.0 / std::sqrt(M_PI) * e9, 2e-7);
}

// Exchanging the particles negates the gradient exactly and keeps the value.
TEST(Kernel, ExchangingTheParticlesNegatesTheGradient) {
  Vec<3> dx, back;
  dx(1) = 0.31, dx(2) = -0.17, dx(3) = 0.05;
  for (int d = 1; d <= 3; ++d) back(d) = -dx(d);
  for (double h : {0.12, 0.2, 0.4}) {
    const auto a1 = eval<1, 3>(dx, h), b1 = eval<1, 3>(back, h);
    const auto a2 = eval<2, 3>(dx, h), b2 = eval<2, 3>(back, h);
    const auto a3 = eval<3, 3>(dx, h), b3 = eval<3, 3>(back, h);
    EXPECT_EQ(a1.w, b1.w);
    EXPECT_EQ(a2.w, b2.w);
    EXPECT_EQ(a3.w, b3.w);
    for (int d = 1; d <= 3; ++d) {
      EXPECT_EQ(a1.g(d), -b1.g(d));
      EXPECT_EQ(a2.g(d), -b2.g(d));
      EXPECT_EQ(a3.g(d), -b3.g(d));
    }
  }
}

// An unknown kernel_type, a negative distance or a negative smoothing length lie in no region.
TEST(Kernel, OutsideEveryRegionTheKernelIsZero) {
  for (double r : {0.0, 0.1, 1.0}) {
    EXPECT_EQ((eval_at<0, 2>(r, 0.5).w), 0.0);
    EXPECT_EQ((eval_at<4, 3>(r, 0.5).w), 0.0);
    EXPECT_EQ((eval_at<4, 3>(r, 0.5).g(1)), 0.0);
  }
  EXPECT_EQ((eval_at<1, 2>(-0.1, 0.5).w), 0.0);
  EXPECT_EQ((eval_at<2, 2>(-0.1, 0.5).w), 0.0);
  EXPECT_EQ((eval_at<3, 2>(-0.1, 0.5).w), 0.0);
  EXPECT_EQ((eval_at<2, 2>(0.1, -0.5).w), 0.0);
  EXPECT_EQ((eval_at<2, 2>(0.1, -0.5).g(1)), 0.0);
}

TEST(Kernel, SplinesStopInAnUndefinedDimensionAndTheGaussianDoesNot) {
  EXPECT_EQ(testing::fatal_message([] { eval_at<1, 4>(0.1, 1.0); }), " >>> Error <<< : Wrong dimension: Dim = 4");
  EXPECT_EQ(testing::fatal_message([] { eval_at<3, 4>(0.1, 1.0); }), " >>> Error <<< : Wrong dimension: Dim = 4");
  // The Gaussian's unit-integral factor in four dimensions: 1 / (π² h⁴).
  EXPECT_EQ((eval_at<2, 4>(0.0, 1.0).w), 1.0 / (pi_f * pi_f));
}

}  // namespace
}  // namespace tessola
