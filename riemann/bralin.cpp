// bralin: the exact solution of a shock-tube case (see program.hpp).
#include "riemann/program.hpp"

int main() { return riemann::bralin_main(); }
