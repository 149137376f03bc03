// bralin: the exact solution of a shock-tube case (see program.hpp).
#include "riemann/program.hpp"

int main(int argc, char** argv) { return riemann::bralin_main(argc, argv); }
