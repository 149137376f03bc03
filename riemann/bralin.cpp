// bralin: the exact solution of a shock-tube case (see program.hpp).
#include <iostream>

#include "riemann/program.hpp"

int main() { return riemann::run_bralin(".", std::cout); }
