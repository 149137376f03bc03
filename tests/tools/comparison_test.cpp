// The comparison against states it must judge exactly: particles on the exact solution, known
// perturbations of one quantity, the wave positions of the exact solution, and the location of
// shocks and contacts in shifted, smeared and scattered densities.
#include <cmath>
#include <functional>
#include <numeric>

#include "tools/compare/comparison.hpp"
#include "tools_fixture.hpp"

namespace sph_compare {
namespace {

using testing::on_exact_solution;
using testing::Particle;
using testing::ScratchDir;
using testing::triple_text;
using testing::Tube;
using testing::write_triple;

ShockTube tube_of(const Tube& t) {
  ShockTube s;
  s.left = t.left;
  s.right = t.right;
  s.gamma = t.gamma;
  s.diaphragm = t.diaphragm;
  return s;
}

// Writes the particles as a result triple, reads it back and compares it with `setup`.
Comparison compare_through_files(const std::vector<Particle>& particles, double time, const ShockTube& setup) {
  ScratchDir dir;
  char time_text[40];
  std::snprintf(time_text, sizeof time_text, "%.17g", time);
  write_triple(dir, triple_text(particles, time_text));
  const ParticleSet set = read_particle_set(result_files_in(dir.path()));
  return compare(set, ExactSolution(setup, set.time));
}

// The values written to the files carry eight significant digits: the relative error of
// particles on the exact solution is that rounding (at most half a unit of the eighth digit of
// a mantissa from 0.1 to 1) and nothing more.
constexpr double field_rounding = 5.0e-8;

TEST(OnTheExactSolution, EveryNormIsTheRoundingOfTheFieldOnly) {
  struct Case {
    const char* what;
    Tube tube;
  };
  Tube mirrored;  // the dense gas on the right: a left shock and a right rarefaction
  mirrored.left = {0.25f, 0.0f, 0.1795f};
  mirrored.right = {1.0f, 0.0f, 1.0f};
  Tube moved;
  moved.diaphragm = 0.1;
  moved.time = 0.1;
  Tube colliding;  // two streams running into each other: two shocks
  colliding.left = {1.0f, 0.5f, 1.0f};
  colliding.right = {0.5f, -0.5f, 0.4f};
  colliding.gamma = 5.0f / 3.0f;
  Tube initial;
  initial.time = 0.0;
  const Case cases[] = {{"the delivered tube at t = 0.2", Tube{}},
                        {"mirrored states", mirrored},
                        {"diaphragm at 0.1, t = 0.1", moved},
                        {"two shocks, gamma 5/3", colliding},
                        {"the initial state at t = 0", initial}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto particles = on_exact_solution(c.tube);
    const Comparison r = compare_through_files(particles, c.tube.time, tube_of(c.tube));
    EXPECT_EQ(r.real_particles, 3200);
    for (int q = 0; q < quantity_count; ++q) {
      SCOPED_TRACE(quantity_label(q));
      const Norms& n = r.norms[static_cast<std::size_t>(q)];
      const double scale = std::max(n.max_exact, 1.0);
      EXPECT_LE(n.linf, field_rounding * scale);
      EXPECT_LE(n.l2, n.linf);
      EXPECT_LE(n.l1, n.l2);
    }
  }
}

TEST(OnTheExactSolution, LargestExactValuesAreThoseOfTheDeliveredTube) {
  const Comparison r = compare_through_files(on_exact_solution(Tube{}), 0.2, ShockTube{});
  EXPECT_NEAR(r.norms[density].max_exact, 1.0, 1e-7);
  EXPECT_NEAR(r.norms[velocity].max_exact, 0.673103, 1e-6);  // u* of the star region
  EXPECT_NEAR(r.norms[pressure].max_exact, 1.0, 1e-7);
  EXPECT_NEAR(r.norms[energy].max_exact, 2.5, 1e-6);  // the left gas: 1 / (0.4 * 1)
}

TEST(KnownPerturbation, GivesTheNormsOfThePerturbation) {
  const std::vector<Particle> base = on_exact_solution(Tube{});
  const double n = static_cast<double>(base.size());
  double mean_p = 0.0;
  for (const Particle& q : base) mean_p += q.p;
  mean_p /= n;

  struct Case {
    const char* what;
    int quantity;
    std::function<void(std::size_t, Particle&)> change;
    double l1, l2, linf;
  };
  const Case cases[] = {
      {"density + 0.01 everywhere", density, [](std::size_t, Particle& q) { q.rho += 0.01; }, 0.01, 0.01, 0.01},
      {"x-velocity + 0.02 on every other particle", velocity,
       [](std::size_t k, Particle& q) {
         if (k % 2 == 0) q.vx += 0.02;
       },
       0.01, 0.02 / std::sqrt(2.0), 0.02},
      {"pressure 1% high everywhere", pressure, [](std::size_t, Particle& q) { q.p *= 1.01; }, 0.01 * mean_p,
       std::nan(""), std::nan("")},
      {"energy - 0.05 on one particle", energy,
       [](std::size_t k, Particle& q) {
         if (k == 1234) q.u -= 0.05;
       },
       0.05 / n, 0.05 / std::sqrt(n), 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto particles = base;
    for (std::size_t k = 0; k < particles.size(); ++k) c.change(k, particles[k]);
    const Comparison r = compare_through_files(particles, 0.2, ShockTube{});
    for (int q = 0; q < quantity_count; ++q) {
      SCOPED_TRACE(quantity_label(q));
      const Norms& norms = r.norms[static_cast<std::size_t>(q)];
      const double tolerance = field_rounding * std::max(norms.max_exact, 1.0);
      if (q != c.quantity) {
        EXPECT_LE(norms.linf, tolerance);
        continue;
      }
      EXPECT_NEAR(norms.l1, c.l1, tolerance);
      if (!std::isnan(c.l2)) {
        EXPECT_NEAR(norms.l2, c.l2, tolerance);
      }
      if (!std::isnan(c.linf)) {
        EXPECT_NEAR(norms.linf, c.linf, tolerance);
      }
    }
  }
}

TEST(KnownPerturbation, ParticlesThatAreNotRealAreLeftOut) {
  auto particles = on_exact_solution(Tube{});
  // Boundary-like entries far off the solution must not count.
  for (std::size_t k = 0; k < particles.size(); k += 3) {
    particles[k].itype = (k % 2 == 0) ? -1 : 0;
    particles[k].rho = 100.0;
  }
  const Comparison r = compare_through_files(particles, 0.2, ShockTube{});
  EXPECT_EQ(r.real_particles + r.other_particles, 3200);
  EXPECT_EQ(r.other_particles, 1067);
  EXPECT_LE(r.norms[density].linf, field_rounding);
}

TEST(KnownPerturbation, ANotANumberInTheStateMakesTheNormsNotANumber) {
  auto particles = on_exact_solution(Tube{});
  particles[7].rho = std::nan("");
  const Comparison r = compare_through_files(particles, 0.2, ShockTube{});
  EXPECT_TRUE(std::isnan(r.norms[density].l1));
  EXPECT_TRUE(std::isnan(r.norms[density].linf));
  EXPECT_LE(r.norms[pressure].linf, field_rounding);
}

// Wave positions computed by hand from p* = 0.4293461, u* = 0.6731027 of the delivered tube
// (double precision, bisection on the pressure function): left head -c_L t, left tail
// (u* - c*_L) t, contact u* t, shock speed c_R sqrt((gamma+1)/(2 gamma) p*/p_R + (gamma-1)/(2 gamma)).
TEST(Waves, PositionsOfTheDeliveredTubeAndOfItsMirrorImage) {
  struct Expected {
    const char* key;
    double x;
  };
  const Expected delivered[] = {{"left_rarefaction_head", -0.2366432},
                                {"left_rarefaction_tail", -0.0750985},
                                {"contact", 0.1346205},
                                {"right_shock", 0.2969486}};
  const Expected mirrored[] = {{"left_shock", -0.2969486},
                               {"contact", -0.1346205},
                               {"right_rarefaction_tail", 0.0750985},
                               {"right_rarefaction_head", 0.2366432}};
  ShockTube mirror;
  mirror.left = {0.25f, 0.0f, 0.1795f};
  mirror.right = {1.0f, 0.0f, 1.0f};
  ShockTube moved;  // the same waves at half the time, from a diaphragm at 0.1
  moved.diaphragm = 0.1;

  auto check = [](const std::vector<Wave>& waves, const Expected* expected, std::size_t count, double shift,
                  double scale) {
    ASSERT_EQ(waves.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(waves[k].key, expected[k].key);
      EXPECT_NEAR(waves[k].x, shift + scale * expected[k].x, 2e-6) << waves[k].key;
      EXPECT_EQ(waves[k].discontinuity, waves[k].key == "contact" || waves[k].key.find("shock") != std::string::npos);
    }
  };
  check(exact_waves(ExactSolution(ShockTube{}, 0.2)), delivered, 4, 0.0, 1.0);
  check(exact_waves(ExactSolution(mirror, 0.2)), mirrored, 4, 0.0, 1.0);
  check(exact_waves(ExactSolution(moved, 0.1)), delivered, 4, 0.1, 0.5);
}

TEST(Waves, TheExactStatesBesideTheWavesAreThoseOfTheStarRegion) {
  const ExactSolution exact(ShockTube{}, 0.2);
  // Star densities from the same hand computation: rho*L = p*^(1/gamma), rho*R from the shock.
  EXPECT_NEAR(exact.at(0.10).rho, 0.5466630, 2e-6);
  EXPECT_NEAR(exact.at(0.20).rho, 0.4573279, 2e-6);
  EXPECT_NEAR(exact.at(0.20).u, 0.6731027, 2e-6);
  EXPECT_NEAR(exact.at(0.20).p, 0.4293461, 2e-6);
  EXPECT_NEAR(exact.at(0.30).rho, 0.25, 1e-7);
  EXPECT_NEAR(exact.at(-0.30).e, 2.5, 1e-6);
  EXPECT_NEAR(exact.at(0.20).e, 0.4293461 / (0.4 * 0.4573279), 1e-5);
}

TEST(Waves, TheGasMustBePhysicalAndFreeOfVacuum) {
  ShockTube vacuum;
  vacuum.left = {1.0f, -10.0f, 1.0f};
  vacuum.right = {1.0f, 10.0f, 1.0f};
  ShockTube no_gamma;
  no_gamma.gamma = 1.0f;
  ShockTube no_density;
  no_density.right = {0.0f, 0.0f, 0.1f};
  for (const ShockTube& s : {vacuum, no_gamma, no_density}) EXPECT_THROW(ExactSolution(s, 0.2), InputError);
  EXPECT_THROW(ExactSolution(ShockTube{}, -1.0), InputError);
}

// The shock and the contact located in the SPH density, for densities whose step position is
// known: on the exact solution, moved as a whole, smeared into a ramp, and with scatter.
TEST(LocatedDiscontinuities, FindTheStepWhereTheDensityPutsIt) {
  struct Case {
    const char* what;
    std::function<std::vector<Particle>()> particles;
    double contact_offset, shock_offset;  // where the jumps should be found, relative to the exact positions
    double contact_tolerance, shock_tolerance;
    double contact_area, shock_area;  // where the equal-area steps should be; NaN: where the jumps are
  };
  constexpr double half_spacing = 0.00125;  // the error bound for a sharp step between two particles
  constexpr double spacing = 0.0025;        // and for one whose crossing is interpolated from a spike
  const auto smeared_shock = [] {
    // The shock replaced by a linear ramp 0.02 wide, centred 0.003 right of it: the same
    // integral as a step at +0.003.
    auto ps = on_exact_solution(Tube{});
    const double xs = 0.2969486 + 0.003, rho_post = 0.4573279, rho_pre = 0.25;
    for (Particle& q : ps) {
      if (q.x > xs - 0.01 && q.x < xs + 0.01) q.rho = rho_post + (rho_pre - rho_post) * (q.x - (xs - 0.01)) / 0.02;
    }
    return ps;
  };
  const auto scattered = [] {
    // Alternate rows +-0.02: averages out over the ten particles of a column.
    auto ps = on_exact_solution(Tube{});
    for (std::size_t k = 0; k < ps.size(); ++k) ps[k].rho += (k % 2 == 0) ? 0.02 : -0.02;
    return ps;
  };
  const auto moved = [] {
    Tube t;
    t.diaphragm = 0.006;
    return on_exact_solution(t);
  };
  const auto spike = [] {
    // The density spike of the one-dimensional tube just left of its contact (up to 0.97 over
    // 0.02 in the run at t = 0.2), the jump itself on the exact contact: the equal-area step is
    // pulled 0.04 to the right, the jump stays.
    auto ps = on_exact_solution(Tube{});
    const double xc = 0.1346207;
    for (Particle& q : ps) {
      if (q.x > xc - 0.02 && q.x < xc) q.rho = 0.9;
    }
    return ps;
  };
  const auto dip = [] {
    // A dip right of the shock (still above the halfway level) and a post-shock oscillation that
    // stays above it: the jump does not move.
    auto ps = on_exact_solution(Tube{});
    const double xs = 0.2969486;
    for (Particle& q : ps) {
      if (q.x > xs && q.x < xs + 0.01) q.rho = 0.18;
      if (q.x < xs && q.x > xs - 0.01) q.rho = 0.38;
    }
    return ps;
  };
  const double same = std::nan("");  // the equal-area step where the jump is
  const Case cases[] = {
      {"on the exact solution", [] { return on_exact_solution(Tube{}); }, 0.0, 0.0, half_spacing, half_spacing, same,
       same},
      {"moved 0.006 to the right", moved, 0.006, 0.006, half_spacing, half_spacing, same, same},
      {"shock smeared over 0.02", smeared_shock, 0.0, 0.003, half_spacing, 0.0003, same, same},
      {"scattered", scattered, 0.0, 0.0, half_spacing, half_spacing, same, same},
      {"a spike left of the contact", spike, 0.0, 0.0, spacing, half_spacing, (0.9 - 0.5466630) * 0.02 / 0.0893351,
       same},
      {"overshoots beside the shock", dip, 0.0, 0.0, half_spacing, spacing, same,
       ((0.38 - 0.4573279) + (0.18 - 0.25)) * 0.01 / 0.2073279},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Comparison r = compare_through_files(c.particles(), 0.2, ShockTube{});
    for (const Wave& w : r.waves) {
      if (w.key == "contact") {
        EXPECT_NEAR(w.sph_x - w.x, c.contact_offset, c.contact_tolerance);
        EXPECT_NEAR(w.equal_area_x - w.x, std::isnan(c.contact_area) ? c.contact_offset : c.contact_area, half_spacing);
      } else if (w.key == "right_shock") {
        EXPECT_NEAR(w.sph_x - w.x, c.shock_offset, c.shock_tolerance);
        EXPECT_NEAR(w.equal_area_x - w.x, std::isnan(c.shock_area) ? c.shock_offset : c.shock_area,
                    std::max(c.shock_tolerance, half_spacing));
      } else {
        EXPECT_TRUE(std::isnan(w.sph_x)) << w.key << ": a rarefaction edge is not located";
        EXPECT_TRUE(std::isnan(w.equal_area_x)) << w.key;
      }
    }
  }
}

// The jump is located only where the density crosses the halfway level inside the location
// window: a density that stays above it (no contact formed) is not located, whatever its area.
TEST(LocatedDiscontinuities, NoCrossingNoJump) {
  auto ps = on_exact_solution(Tube{});
  for (Particle& q : ps) {
    if (q.x > 0.05 && q.x < 0.22) q.rho = 0.55;  // the left star density on both sides of the contact
  }
  const Comparison r = compare_through_files(ps, 0.2, ShockTube{});
  EXPECT_EQ(r.waves[2].key, "contact");
  EXPECT_TRUE(std::isnan(r.waves[2].sph_x));
  EXPECT_FALSE(std::isnan(r.waves[2].equal_area_x));
}

TEST(LocatedDiscontinuities, NotLocatedWithoutParticlesOrAtTimeZero) {
  auto particles = on_exact_solution(Tube{});
  std::vector<Particle> left_half;
  for (const Particle& q : particles) {
    if (q.x < 0.0) left_half.push_back(q);
  }
  const Comparison r = compare_through_files(left_half, 0.2, ShockTube{});
  EXPECT_EQ(r.waves.back().key, "right_shock");
  EXPECT_TRUE(std::isnan(r.waves.back().sph_x));

  Tube initial;
  initial.time = 0.0;
  const Comparison r0 = compare_through_files(on_exact_solution(initial), 0.0, ShockTube{});
  for (const Wave& w : r0.waves) EXPECT_TRUE(std::isnan(w.sph_x)) << w.key;
}

// The verdicts of the checks, made from a comparison alone: the bound of each kind, a NaN that
// fails, a shock that cannot be checked (outside the window, not located) failing, and a
// solution without a shock passing the shock check.
TEST(Checks, VerdictsFollowFromTheComparisonAlone) {
  Comparison c;
  c.norms[density].l1 = 0.02;
  Wave contact{"contact", "contact", 0.67f, 0.1346, true, 0.14};
  Wave shock{"right_shock", "right shock", 1.48f, 0.2969, true, 0.2869};
  c.waves = {contact, shock};
  using K = Verdict::Kind;
  struct Case {
    const char* what;
    Checks checks;
    std::function<void(Comparison&)> change;
    std::vector<K> kinds;
    std::vector<bool> passed;
  };
  const Case cases[] = {
      {"within both bounds", {0.025, 0.02}, [](Comparison&) {}, {K::density_l1, K::shock}, {true, true}},
      {"beyond both bounds", {0.015, 0.005}, [](Comparison&) {}, {K::density_l1, K::shock}, {false, false}},
      {"a NaN norm", {1.0, std::nullopt}, [](Comparison& x) { x.norms[density].l1 = std::nan(""); },
       {K::density_l1}, {false}},
      {"shock outside the window", {std::nullopt, 1.0}, [](Comparison& x) { x.window = XWindow{-0.3, 0.25}; },
       {K::shock_left_out}, {false}},
      {"shock not located", {std::nullopt, 1.0}, [](Comparison& x) { x.waves[1].sph_x = std::nan(""); },
       {K::shock_not_located}, {false}},
      {"no shock", {std::nullopt, 0.001}, [](Comparison& x) { x.waves.pop_back(); }, {K::no_shock}, {true}},
      {"no checks", {}, [](Comparison&) {}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Comparison changed = c;
    k.change(changed);
    const std::vector<Verdict> v = judge(changed, k.checks);
    ASSERT_EQ(v.size(), k.kinds.size());
    bool all = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i].kind, k.kinds[i]);
      EXPECT_EQ(v[i].passed, k.passed[i]);
      all = all && k.passed[i];
    }
    EXPECT_EQ(all_passed(v), all);
    EXPECT_EQ(verdicts_text(v).empty(), v.empty());
  }
}

// A tube with ends at x = +-0.4. Before the right shock reaches the wall (t = 0.2694) everything
// is compared; after it, the part near the wall is left out, up to a limit that lies on the
// diaphragm's side of the shock reflected by the wall (its speed from the Riemann problem of
// the gas behind the shock against its mirror image), and the shock itself, now beyond the
// wall in the infinite tube, is not looked for. Waves sent back from both ends that have crossed
// leave nothing to compare; a diaphragm outside the tube is refused.
TEST(TubeEnds, TheInfiniteTubeSolutionHoldsUntilAWaveReachesAnEnd) {
  const TubeEnds walls{-0.4, 0.4};
  const double shock_speed = 1.4847428;
  const double arrival = 0.4 / shock_speed;

  {
    Tube t;
    t.time = 0.2;
    ScratchDir dir;
    write_triple(dir, triple_text(on_exact_solution(t), "0.2"));
    const ParticleSet set = read_particle_set(result_files_in(dir.path()));
    const Comparison c = compare(set, ExactSolution(ShockTube{}, 0.2), std::nullopt, walls);
    ASSERT_TRUE(c.reach);
    EXPECT_FALSE(c.reach->right.reached);
    EXPECT_FALSE(c.reach->left.reached);
    EXPECT_NEAR(c.reach->right.arrival, arrival, 1e-6);
    EXPECT_NEAR(c.reach->left.arrival, 0.4 / 1.1832160, 1e-6);
    EXPECT_EQ(c.reach->right.wave, "right shock");
    EXPECT_EQ(c.rows.size(), 3200u);
    EXPECT_FALSE(std::isnan(c.waves.back().sph_x));
  }

  // The shock reflected by the wall: the gas behind the shock against its mirror image.
  const riemann::Problem mirror = riemann::make_problem(1.4f, {0.4573279f, 0.6731030f, 0.4293460f},
                                                        {0.4573279f, -0.6731030f, 0.4293460f});
  const riemann::StarState star = riemann::solve_star_state(mirror);
  const double reflected_speed = -riemann::side_summary(mirror, star.p, star.u).left_head;
  ASSERT_GT(reflected_speed, 0.0);

  const double time = 0.3;
  Tube t;
  t.time = time;
  ScratchDir dir;
  write_triple(dir, triple_text(on_exact_solution(t), "0.3"));
  const ParticleSet set = read_particle_set(result_files_in(dir.path()));
  const ExactSolution exact(ShockTube{}, time);
  const Comparison c = compare(set, exact, std::nullopt, walls);
  ASSERT_TRUE(c.reach->right.reached);
  EXPECT_FALSE(c.reach->left.reached);
  const double limit = c.reach->right.limit;
  const double reflected_at = 0.4 - reflected_speed * (time - arrival);
  EXPECT_LT(limit, reflected_at) << "the limit lies between the reflected shock and the wall";
  EXPECT_GT(limit, 0.4 - 3.0 * reflected_speed * (time - arrival)) << "the limit is needlessly far from the wall";
  EXPECT_EQ(c.reach->left.limit, -0.4);
  int beyond = 0;
  for (double x : set.x) beyond += x > limit ? 1 : 0;
  EXPECT_EQ(c.beyond_reach, beyond);
  EXPECT_EQ(static_cast<int>(c.rows.size()), 3200 - beyond);
  for (const Row& r : c.rows) EXPECT_LE(r.x, limit);
  EXPECT_EQ(c.waves.back().key, "right_shock");
  EXPECT_TRUE(std::isnan(c.waves.back().sph_x));
  EXPECT_FALSE(std::isnan(c.waves[2].sph_x)) << "the contact is still located";
  const std::string report = report_text(c, exact, result_files_in(dir.path()));
  EXPECT_NE(report.find("right end   x = 0.4, reached by the right shock at t = 0.269"), std::string::npos) << report;
  EXPECT_NE(report.find("beyond the tube's end"), std::string::npos) << report;
  const std::vector<Verdict> v = judge(c, Checks{std::nullopt, 1.0});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, Verdict::Kind::shock_left_out);
  EXPECT_FALSE(v[0].passed);

  // Long after, the waves sent back from both ends have crossed: nothing left to compare.
  const ExactSolution late(ShockTube{}, 1.0);
  try {
    compare(set, late, std::nullopt, walls);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("the waves sent back from the ends have crossed the whole tube"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(compare(set, exact, std::nullopt, TubeEnds{0.1, 0.4}), InputError);
}

// Numbers of the report as the user set them: single-precision values and times added up from
// single-precision steps read as their short decimals; other digits are kept.
TEST(Numbers, AsTheUserSetThem) {
  const std::pair<double, const char*> cases[] = {
      {0.20000000949949026, "0.2"},    {0.19999999552965164, "0.2"},  {double(0.4f) / 160, "0.0025"},
      {double(0.0005f), "0.0005"},     {0.1346207, "0.1346207"},      {-0.503, "-0.503"},
      {1e-5, "1e-05"},                 {0.100001, "0.100001"},        {0.0, "0"},
      {double(0.1795f), "0.1795"},     {3.0 + 1e-6, "3.000001"},      {1234567.0, "1234567"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(user_text(value), text) << value;
}

}  // namespace
}  // namespace sph_compare
