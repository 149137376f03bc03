// The tessola program: the shock tube of the configuration it was built with.
#include "solver/driver/sph.hpp"

int main() {
  constexpr tessola::Config config = tessola::make_build_config();
  return tessola::program<config>(stdin);
}
