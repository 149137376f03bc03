/*
 * Runs the viscosity routine once over particles of several types and checks that eta depends on
 * the type's magnitude alone: 1 gives zero, 2 the water value, others stay untouched.
 */
#include "solver/physics/viscosity.hpp"

#include "physics_fixture.hpp"

namespace tessola::testing {
namespace {

constexpr Config viscous = variant([](Config& c) { c.physical_viscosity = true; });

TEST(Viscosity, ByMaterialWhateverTheSign) {
  struct Case {
    int itype;
    double eta;
  };
  // 0.001 in single precision, widened; the exact comparison below would fail against the double
  // 0.001.
  const double water = 0.001000000047497451305389404296875;
  const Case cases[] = {{1, 0.0}, {-1, 0.0}, {2, water}, {-2, water}, {3, 7.0}, {0, 7.0}, {-3, 7.0}};
  Particles<2> f;
  Arr<double> eta("eta", kCap);
  int n = 0;
  // Cases become particles 1 to 7; kCap leaves room for eight.
  for (const Case& k : cases) {
    ++n;
    f.set(n, {0.0, 0.0}, {0.0, 0.0}, 1.0, 1.0, 1.0, k.itype, 0.01);
    eta(n) = 7.0;  // other materials keep what they had
  }
  viscosity<viscous>(n, f.s, eta);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(eta(i), cases[i - 1].eta) << "type " << cases[i - 1].itype;
}

}  // namespace
}  // namespace tessola::testing
