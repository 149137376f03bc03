// The viscosity switch: every particle carries its own artificial-viscosity coefficient alpha_i
// (ParticleState::alpha), which the integrator advances with the internal energy. It rises where
// the flow is compressed and decays elsewhere towards viscosity_alpha_min (method.md, "Adaptive
// scheme"; Morris & Monaghan 1997):
//   d alpha_i / dt = -(alpha_i - alpha_min) / tau_i + max(-(div v)_i, 0) (alpha_max - alpha_i),
//   tau_i = h_i / (l c_i),
// alpha_max = viscosity_alpha, alpha_min = viscosity_alpha_min, l = viscosity_decay.
#pragma once

#include "solver/driver/param.hpp"
#include "solver/driver/state.hpp"
#include "solver/physics/hsml.hpp"
#include "solver/support/array.hpp"

namespace tessola {

// The rate of one particle's coefficient from its coefficient, smoothing length h, sound speed c
// and velocity divergence.
template <Config C>
inline double switch_rate(double alpha, double h, double c, double divergence) {
  const double decay = -((alpha - C.viscosity_alpha_min) * (C.viscosity_decay * c)) / h;
  const double compression = divergence < 0.0 ? -divergence : 0.0;
  return decay + compression * (C.viscosity_alpha - alpha);
}

// The coefficient after a step of the integrator, kept within [alpha_min, alpha_max]: a step of the
// explicit integration may overshoot either bound where the rate is large.
template <Config C>
inline double bounded_alpha(double alpha) {
  if (alpha < C.viscosity_alpha_min) return C.viscosity_alpha_min;
  if (alpha > C.viscosity_alpha) return C.viscosity_alpha;
  return alpha;
}

// The rates dalpha of the real particles 1..ntotal, from their velocity divergence over the pair
// list (vcc: scratch) and the sound speeds c of the same step.
template <Config C>
void switch_rates(int ntotal, const ParticleState<C.dim>& s, const Arr<double>& c, const PairList<C.dim>& pairs,
                  Arr<double>& vcc, Arr<double>& dalpha) {
  velocity_divergence<C>(ntotal, s, pairs, vcc, [&](int first, int last) {
    for (int i = first; i <= last; ++i) dalpha(i) = switch_rate<C>(s.alpha(i), s.hsml(i), c(i), vcc(i));
  });
}

}  // namespace tessola
