// sph_compare: a particle state of tessola against the exact solution of the shock tube
// (see cli.cpp for the usage, comparison.hpp for what is computed).
#include <iostream>
#include <string>
#include <vector>

#include "tools/compare/cli.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return sph_compare::run(args, std::cout, std::cerr);
}
