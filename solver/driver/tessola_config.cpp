// tessola_config: the derived values of the configuration that tessola is built with (the same
// TESSOLA_PARAM), as "key=value" lines on standard output (config_report.hpp).
#include <cstdio>

#include "solver/driver/config_report.hpp"

int main() {
  constexpr tessola::Config config = tessola::make_build_config();
  const std::string report = tessola::config_report<config>();
  return std::fputs(report.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
