// The tessola program: the shock tube of the configuration it was built with, or the Riemann
// problem of a case file (--case FILE); --help and --version print and end.
#include <cstdio>

#include "solver/driver/command_line.hpp"
#include "solver/driver/config_items.hpp"
#include "solver/driver/sph.hpp"
#include "solver/support/console.hpp"

int main(int argc, char** argv) {
  constexpr tessola::Config config = tessola::make_build_config();
  const tessola::RunOptions options = tessola::parse_command_line(argc, argv);
  switch (options.action) {
    case tessola::RunOptions::Action::help:
      tessola::console::write(tessola::help_text(config.data_dir()));
      return tessola::console::finish(0);
    case tessola::RunOptions::Action::version:
      tessola::console::write(tessola::version_text(tessola::changed_items(config)));
      return tessola::console::finish(0);
    case tessola::RunOptions::Action::run:
      break;
  }
  return tessola::program<config>(stdin, options);
}
