#include "solver/physics/internal_force.hpp"

#include <utility>

#include "physics_fixture.hpp"
#include "solver/physics/eos.hpp"

namespace tessola::testing {
namespace {

constexpr double gm1 = 1.39999997615814208984375 - 1.0;  // gamma - 1 with the single-precision gamma
constexpr double two_thirds = 0.666666686534881591796875;

template <int Dim, ForceForm Form, bool Viscous>
constexpr Config force_config = variant([](Config& c) {
  c.dim = Dim;
  c.force_form = Form;
  c.physical_viscosity = Viscous;
  c.ghost_particles = Dim == 2;
  c.tube_setup = Dim == 1 ? TubeSetup::one_d : TubeSetup::two_d;
});

// Outputs of one int_force call, filled with stale values first so that clearing shows.
template <int D>
struct Rates {
  Arr<double> eta{"eta", kCap}, c{"c", kCap}, tdsdt{"tdsdt", kCap}, dedt{"dedt", kCap};
  Arr2<double, D> dvxdt{"dvxdt", kCap};
  IntForceWork work{kCap};
  Rates() {
    for (int i = 1; i <= kCap; ++i) {
      c(i) = tdsdt(i) = dedt(i) = 77.0;
      for (int d = 1; d <= D; ++d) dvxdt(d, i) = 77.0;
    }
  }
  // The equation of state of the step, then the forces.
  template <Config C>
  void run(int n, Particles<D>& f) {
    equation_of_state<C>(n, f.s, c);
    int_force<C>(n, f.s, eta, f.pairs, dvxdt, tdsdt, dedt, work);
  }
};

// Two gas particles approaching each other at different pressures, in D dimensions.
template <int D>
Particles<D> gas_pair(int type1 = 1, int type2 = 1) {
  const V<3> x2{0.002, 0.001, -0.0015}, v1{0.3, -0.1, 0.2}, v2{-0.2, 0.05, -0.07}, dw{31.0, 15.5, -11.25};
  Particles<D> f;
  V<D> a{}, b{}, c{}, g{};
  for (int d = 0; d < D; ++d) a[d] = x2[d], b[d] = v1[d], c[d] = v2[d], g[d] = dw[d];
  f.set(1, V<D>{}, b, 0.0025, 1.0, 2.5, type1, 0.005);
  f.set(2, a, c, 0.0020, 0.8, 1.25, type2, 0.005);
  f.pair(1, 2, g);
  return f;
}

// Densities of the pair in the literal tests: the orders of the divisions by rho^2 show only
// for some values, so each test runs a few.
constexpr double kDensities[][2] = {{1.0, 0.8}, {0.3, 0.55}, {0.65, 1.15}, {0.55, 1.45}};

TEST(IntForce, DeliveredFormOnAPair) {
  for (const auto& rho : kDensities) {
    SCOPED_TRACE(::testing::Message() << "densities " << rho[0] << ", " << rho[1]);
    Particles<2> f = gas_pair<2>();
    f.s.rho(1) = rho[0];
    f.s.rho(2) = rho[1];
    Rates<2> r;
    r.run<delivered>(2, f);

    const double p1 = (gm1 * rho[0]) * 2.5, p2 = (gm1 * rho[1]) * 1.25;
    EXPECT_EQ(f.s.p(1), p1);
    EXPECT_EQ(f.s.p(2), p2);
    EXPECT_EQ(r.c(1), std::sqrt(gm1 * 2.5));
    EXPECT_EQ(r.c(2), std::sqrt(gm1 * 1.25));

    const double pij = p1 / (rho[0] * rho[0]) + p2 / (rho[1] * rho[1]);
    const double h1 = -pij * 31.0, h2 = -pij * 15.5;
    const double he = (-0.2 - 0.3) * h1 + (0.05 - -0.1) * h2;
    EXPECT_EQ(r.dvxdt(1, 1), 0.0020 * h1);
    EXPECT_EQ(r.dvxdt(2, 1), 0.0020 * h2);
    EXPECT_EQ(r.dvxdt(1, 2), -(0.0025 * h1));
    EXPECT_EQ(r.dvxdt(2, 2), -(0.0025 * h2));
    EXPECT_EQ(r.dedt(1), 0.5 * (0.0020 * he));
    EXPECT_EQ(r.dedt(2), 0.5 * (0.0025 * he));
    EXPECT_EQ(r.tdsdt(1), 0.0);
    EXPECT_EQ(r.tdsdt(2), 0.0);
    EXPECT_GT(he, 0.0);  // compression heats
  }
}

TEST(IntForce, DensityProductFormOnAPair) {
  constexpr Config ff1 = force_config<2, ForceForm::density_product, false>;
  Particles<2> f = gas_pair<2>();
  Rates<2> r;
  r.run<ff1>(2, f);

  const double p1 = (gm1 * 1.0) * 2.5, p2 = (gm1 * 0.8) * 1.25;
  const double rhoij = 1.0 / (1.0 * 0.8);
  const double h1 = -(p1 + p2) * 31.0, h2 = -(p1 + p2) * 15.5;
  const double he = ((-0.2 - 0.3) * h1 + (0.05 - -0.1) * h2) * rhoij;
  EXPECT_EQ(r.dvxdt(1, 1), 0.0020 * (h1 * rhoij));
  EXPECT_EQ(r.dvxdt(2, 2), -(0.0025 * (h2 * rhoij)));
  EXPECT_EQ(r.dedt(1), 0.5 * (0.0020 * he));
  EXPECT_EQ(r.dedt(2), 0.5 * (0.0025 * he));
}

// The viscous terms written out for two particles in two dimensions, density_squared form.
TEST(IntForce, ViscousStressDensitySquaredFormTwoDimensions) {
  constexpr Config visc = force_config<2, ForceForm::density_squared, true>;
  const double etas[][2] = {{43.0, 17.0}, {0.7, 0.3}, {5.1, 91.0}, {13.0, 2.9}};
  for (int c = 0; c < 4; ++c) {
    const double rho1 = kDensities[c][0], rho2 = kDensities[c][1], eta1 = etas[c][0], eta2 = etas[c][1];
    SCOPED_TRACE(::testing::Message() << "case " << c);
    Particles<2> f = gas_pair<2>();
    f.s.rho(1) = rho1;
    f.s.rho(2) = rho2;
    Rates<2> r;
    r.eta(1) = eta1;
    r.eta(2) = eta2;
    r.run<visc>(2, f);

    const double m1 = 0.0025, m2 = 0.0020, w1 = 31.0, w2 = 15.5;
    const double dv1 = -0.2 - 0.3, dv2 = 0.05 - -0.1;
    const double hxx = two_thirds * (2.0 * dv1 * w1 - dv2 * w2);
    const double hxy = dv1 * w2 + dv2 * w1;
    const double hyy = two_thirds * (2.0 * dv2 * w2 - dv1 * w1);
    // strain rates of particle 1 (from particle 2) and of particle 2 (from particle 1)
    const double txx1 = m2 * hxx / rho2, txy1 = m2 * hxy / rho2, tyy1 = m2 * hyy / rho2;
    const double txx2 = m1 * hxx / rho1, txy2 = m1 * hxy / rho1, tyy2 = m1 * hyy / rho1;
    const double tds1 = ((0.5 * eta1) / rho1) * (txx1 * txx1 + 2.0 * txy1 * txy1 + tyy1 * tyy1);
    const double tds2 = ((0.5 * eta2) / rho2) * (txx2 * txx2 + 2.0 * txy2 * txy2 + tyy2 * tyy2);
    EXPECT_EQ(r.tdsdt(1), tds1);
    EXPECT_EQ(r.tdsdt(2), tds2);
    EXPECT_GT(tds1, 0.0);

    auto S = [&](double ti, double tj) { return eta1 * ti / (rho1 * rho1) + eta2 * tj / (rho2 * rho2); };
    const double sxx = S(txx1, txx2), sxy = S(txy1, txy2), syy = S(tyy1, tyy2);
    const double pij = (gm1 * rho1) * 2.5 / (rho1 * rho1) + (gm1 * rho2) * 1.25 / (rho2 * rho2);
    const double hp1 = -pij * w1, hp2 = -pij * w2;
    const double he = dv1 * hp1 + dv2 * hp2;  // pressure term only
    const double h1 = hp1 + (sxx * w1 + sxy * w2);
    const double h2 = hp2 + (sxy * w1 + syy * w2);
    EXPECT_EQ(r.dvxdt(1, 1), m2 * h1);
    EXPECT_EQ(r.dvxdt(2, 1), m2 * h2);
    EXPECT_EQ(r.dvxdt(1, 2), -(m1 * h1));
    EXPECT_EQ(r.dvxdt(2, 2), -(m1 * h2));
    EXPECT_EQ(r.dedt(1), tds1 + 0.5 * (m2 * he));
    EXPECT_EQ(r.dedt(2), tds2 + 0.5 * (m1 * he));
  }
}

// The viscous terms written out for two particles in three dimensions, density_product form:
// pins which strain component goes with which gradient component.
TEST(IntForce, ViscousStressDensityProductFormThreeDimensions) {
  constexpr Config visc = force_config<3, ForceForm::density_product, true>;
  Particles<3> f = gas_pair<3>();
  Rates<3> r;
  r.eta(1) = 43.0;
  r.eta(2) = 17.0;
  r.run<visc>(2, f);

  const double m1 = 0.0025, m2 = 0.0020, rho1 = 1.0, rho2 = 0.8;
  const double w[3] = {31.0, 15.5, -11.25};
  const double v[3] = {-0.2 - 0.3, 0.05 - -0.1, -0.07 - 0.2};
  const double hxx = two_thirds * (2.0 * v[0] * w[0] - v[1] * w[1] - v[2] * w[2]);
  const double hyy = two_thirds * (2.0 * v[1] * w[1] - v[0] * w[0] - v[2] * w[2]);
  const double hzz = two_thirds * (2.0 * v[2] * w[2] - v[0] * w[0] - v[1] * w[1]);
  const double hxy = v[0] * w[1] + v[1] * w[0];
  const double hxz = v[0] * w[2] + v[2] * w[0];
  const double hyz = v[1] * w[2] + v[2] * w[1];
  // Component values of particle 1 (factor m2 / rho2) and particle 2 (m1 / rho1).
  auto t1 = [&](double h) { return m2 * h / rho2; };
  auto t2 = [&](double h) { return m1 * h / rho1; };
  auto tt = [](double xx, double xy, double xz, double yy, double yz, double zz) {
    return xx * xx + 2.0 * xy * xy + 2.0 * xz * xz + yy * yy + 2.0 * yz * yz + zz * zz;
  };
  const double tds1 = ((0.5 * 43.0) / rho1) * tt(t1(hxx), t1(hxy), t1(hxz), t1(hyy), t1(hyz), t1(hzz));
  const double tds2 = ((0.5 * 17.0) / rho2) * tt(t2(hxx), t2(hxy), t2(hxz), t2(hyy), t2(hyz), t2(hzz));
  EXPECT_EQ(r.tdsdt(1), tds1);
  EXPECT_EQ(r.tdsdt(2), tds2);

  auto S = [&](double h) { return 43.0 * t1(h) + 17.0 * t2(h); };
  const double sxx = S(hxx), sxy = S(hxy), sxz = S(hxz), syy = S(hyy), syz = S(hyz), szz = S(hzz);
  const double p12 = (gm1 * 1.0) * 2.5 + (gm1 * 0.8) * 1.25;
  const double rhoij = 1.0 / (rho1 * rho2);
  double hp[3], he = 0.0;
  for (int d = 0; d < 3; ++d) {
    hp[d] = -p12 * w[d];
    he += v[d] * hp[d];
  }
  const double h[3] = {(hp[0] + ((sxx * w[0] + sxy * w[1]) + sxz * w[2])) * rhoij,
                       (hp[1] + ((sxy * w[0] + syy * w[1]) + syz * w[2])) * rhoij,
                       (hp[2] + ((sxz * w[0] + syz * w[1]) + szz * w[2])) * rhoij};
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(r.dvxdt(d, 1), m2 * h[d - 1]) << "component " << d;
    EXPECT_EQ(r.dvxdt(d, 2), -(m1 * h[d - 1])) << "component " << d;
  }
  EXPECT_EQ(r.dedt(1), tds1 + 0.5 * (m2 * (he * rhoij)));
  EXPECT_EQ(r.dedt(2), tds2 + 0.5 * (m1 * (he * rhoij)));
}

// A flow in the x-y plane computed in three dimensions gives the two-dimensional accelerations
// and none across the plane; along x alone, two dimensions give the one-dimensional ones.
TEST(IntForce, ViscousAccelerationsAgreeAcrossDimensions) {
  Particles<3> f3;
  Particles<2> f2;
  Particles<1> f1;
  f3.set(1, {0.0, 0.0, 0.0}, {0.3, -0.1, 0.0}, 0.0025, 1.0, 2.5, 1, 0.005);
  f3.set(2, {0.002, 0.001, 0.0}, {-0.2, 0.05, 0.0}, 0.0020, 0.8, 2.0, 1, 0.005);
  f3.pair(1, 2, {31.0, 15.5, 0.0});
  f2.set(1, {0.0, 0.0}, {0.3, -0.1}, 0.0025, 1.0, 2.5, 1, 0.005);
  f2.set(2, {0.002, 0.001}, {-0.2, 0.05}, 0.0020, 0.8, 2.0, 1, 0.005);
  f2.pair(1, 2, {31.0, 15.5});
  Rates<3> r3;
  Rates<2> r2;
  r3.eta(1) = r2.eta(1) = 0.7;
  r3.eta(2) = r2.eta(2) = 0.3;
  r3.run<force_config<3, ForceForm::density_product, true>>(2, f3);
  r2.run<force_config<2, ForceForm::density_product, true>>(2, f2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(r3.dvxdt(1, i), r2.dvxdt(1, i));
    EXPECT_EQ(r3.dvxdt(2, i), r2.dvxdt(2, i));
    EXPECT_EQ(r3.dvxdt(3, i), 0.0);
  }

  f2.set(1, {0.0, 0.0}, {0.3, 0.0}, 0.0025, 1.0, 2.5, 1, 0.005);
  f2.set(2, {0.002, 0.0}, {-0.2, 0.0}, 0.0020, 0.8, 2.0, 1, 0.005);
  f2.pairs.dwdx(2, 1) = 0.0;
  f1.set(1, {0.0}, {0.3}, 0.0025, 1.0, 2.5, 1, 0.005);
  f1.set(2, {0.002}, {-0.2}, 0.0020, 0.8, 2.0, 1, 0.005);
  f1.pair(1, 2, {31.0});
  Rates<1> r1;
  r1.eta(1) = 0.7;
  r1.eta(2) = 0.3;
  r2.run<force_config<2, ForceForm::density_squared, true>>(2, f2);
  r1.run<force_config<1, ForceForm::density_squared, true>>(2, f1);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(r2.dvxdt(1, i), r1.dvxdt(1, i));
    EXPECT_EQ(r2.dvxdt(2, i), 0.0);
  }
}

// Properties every combination of dimension, force form and physical viscosity must keep.
template <Config C>
void check_pair_properties() {
  constexpr int D = C.dim;
  SCOPED_TRACE(::testing::Message() << "dim " << D << " form " << static_cast<int>(C.force_form) << " viscous "
                                    << C.physical_viscosity);

  // Momentum is conserved by the pair: m(1) a(1) = -m(2) a(2), component by component.
  {
    Particles<D> f = gas_pair<D>();
    Rates<D> r;
    r.eta(1) = 0.7;
    r.eta(2) = 0.3;
    r.template run<C>(2, f);
    for (int d = 1; d <= D; ++d) {
      EXPECT_NE(r.dvxdt(d, 1), 0.0);
      EXPECT_TRUE(close_rel(0.0025 * r.dvxdt(d, 1), -(0.0020 * r.dvxdt(d, 2))));
    }
    EXPECT_GT(r.dedt(1), 0.0);
  }

  // A gas particle and a boundary particle act on each other in either order in the pair, with
  // the same result.
  {
    Particles<D> a = gas_pair<D>(1, -1);
    Particles<D> b = gas_pair<D>(1, -1);
    b.pairs.pair_i(1) = 2;
    b.pairs.pair_j(1) = 1;
    for (int d = 1; d <= D; ++d) b.pairs.dwdx(d, 1) = -a.pairs.dwdx(d, 1);
    Rates<D> ra, rb;
    ra.eta(1) = rb.eta(1) = 0.7;
    ra.eta(2) = rb.eta(2) = 0.3;
    ra.template run<C>(2, a);
    rb.template run<C>(2, b);
    for (int i = 1; i <= 2; ++i) {
      for (int d = 1; d <= D; ++d) {
        EXPECT_NE(ra.dvxdt(d, i), 0.0);
        EXPECT_EQ(ra.dvxdt(d, i), rb.dvxdt(d, i));
      }
      EXPECT_NE(ra.dedt(i), 0.0);
      EXPECT_EQ(ra.dedt(i), rb.dedt(i));
      EXPECT_EQ(ra.tdsdt(i), rb.tdsdt(i));
    }
  }

  // Two boundary particles (types -1, and 0 with -1) do not interact, but get their pressure.
  for (int t1 : {-1, 0}) {
    Particles<D> f = gas_pair<D>(t1, -1);
    Rates<D> r;
    r.template run<C>(2, f);
    for (int i = 1; i <= 2; ++i) {
      for (int d = 1; d <= D; ++d) EXPECT_EQ(r.dvxdt(d, i), 0.0);
      EXPECT_EQ(r.dedt(i), r.tdsdt(i));
    }
    EXPECT_EQ(f.s.p(2), (gm1 * 0.8) * 1.25);
  }

  // Equal velocities under a pressure difference: forces but no energy exchange, no strain.
  {
    Particles<D> f = gas_pair<D>();
    for (int d = 1; d <= D; ++d) f.s.vx(d, 2) = f.s.vx(d, 1);
    Rates<D> r;
    r.eta(1) = 0.7;
    r.eta(2) = 0.3;
    r.template run<C>(2, f);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NE(r.dvxdt(1, i), 0.0);
      EXPECT_EQ(r.dedt(i), 0.0);
      EXPECT_EQ(r.tdsdt(i), 0.0);
    }
    if constexpr (C.physical_viscosity) {
      // Without strain the viscous run gives the inviscid accelerations.
      constexpr Config inviscid = variant([](Config& c) {
        c = C;
        c.physical_viscosity = false;
      });
      Particles<D> g = f;
      Rates<D> q;
      q.template run<inviscid>(2, g);
      for (int d = 1; d <= D; ++d) EXPECT_EQ(r.dvxdt(d, 1), q.dvxdt(d, 1));
    }
  }
}

// Case K of the twelve combinations: dimension 1 + K / 4, force form by K / 2 % 2, physical
// viscosity by K % 2.
template <std::size_t K>
constexpr Config variant_case =
    force_config<1 + static_cast<int>(K / 4), K / 2 % 2 == 0 ? ForceForm::density_product : ForceForm::density_squared,
                 K % 2 == 1>;

template <std::size_t... K>
void check_every_variant(std::index_sequence<K...>) {
  (check_pair_properties<variant_case<K>>(), ...);
}

TEST(IntForce, PairPropertiesInEveryVariant) { check_every_variant(std::make_index_sequence<12>()); }

TEST(IntForce, BothFormsAgreeAtEqualPressureAndDensity) {
  Particles<2> a = gas_pair<2>();
  a.s.rho(2) = 1.0;
  a.s.u(2) = 2.5;
  Particles<2> b = a;
  Rates<2> ra, rb;
  ra.run<force_config<2, ForceForm::density_product, false>>(2, a);
  rb.run<force_config<2, ForceForm::density_squared, false>>(2, b);
  for (int i = 1; i <= 2; ++i) {
    for (int d = 1; d <= 2; ++d) EXPECT_TRUE(close_rel(ra.dvxdt(d, i), rb.dvxdt(d, i)));
    EXPECT_TRUE(close_rel(ra.dedt(i), rb.dedt(i)));
  }
}

// Particles without a partner get no force, whatever their material.
TEST(IntForce, LoneParticlesGetNoForce) {
  Particles<2> f = four_materials();
  Rates<2> r;
  r.run<delivered>(4, f);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(r.dvxdt(1, i), 0.0);
    EXPECT_EQ(r.dvxdt(2, i), 0.0);
    EXPECT_EQ(r.dedt(i), 0.0);
    EXPECT_EQ(r.tdsdt(i), 0.0);
  }
}

}  // namespace
}  // namespace tessola::testing
