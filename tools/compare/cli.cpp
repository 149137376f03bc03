#include "tools/compare/cli.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>

#include "tools/compare/comparison.hpp"
#include "tools/compare/result_files.hpp"

namespace sph_compare {

namespace {

constexpr const char* usage =
    "usage: sph_compare [options] [DIR | XV_FILE STATE_FILE OTHER_FILE]\n"
    "\n"
    "Compares a particle state of tessola with the exact solution of the shock tube at the\n"
    "state's time, and prints the error norms and the wave positions.\n"
    "DIR holds the result files f_xv.txt, f_state.txt and f_other.txt (default: the current\n"
    "directory); or name the three files of any triple, e.g. ini_xv.txt ini_state.txt ini_other.txt.\n"
    "\n"
    "The problem (defaults: the tube that tessola generates):\n"
    "  --left RHO,U,P        left initial state (default 1,0,1)\n"
    "  --right RHO,U,P       right initial state (default 0.25,0,0.1795)\n"
    "  --gamma G             ratio of specific heats (default 1.4)\n"
    "  --diaphragm X         initial position of the discontinuity (default 0)\n"
    "  --time T              time of the state (default: the time on the first line of the position file)\n"
    "Output files:\n"
    "  --data FILE           per real particle: x, SPH rho u p e, exact rho u p e\n"
    "  --profile FILE        the exact solution on a dense line: x, rho, u, p, e\n"
    "  --profile-points N    equally spaced points of that line (default 2001), over the particles' x range\n"
    "  --summary FILE        every number of the report as \"name value\" lines\n"
    "Checks (exit status 2 when one fails):\n"
    "  --check-density-l1 MAX   the density L1 error is at most MAX\n"
    "  --check-shock MAX        every shock located in the SPH density lies within MAX of the exact one\n"
    "\n"
    "Exit status: 0 done, 1 bad input (missing or malformed file, bad option), 2 a check failed.\n";

struct Options {
  ShockTube setup;
  std::optional<double> time;
  std::vector<std::string> inputs;
  std::string data_file, profile_file, summary_file;
  int profile_points = 2001;
  std::optional<double> check_density_l1;
  std::optional<double> check_shock;
  bool help = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double number_option(const std::string& option, const std::string& text) {
  const auto v = parse_real(text);
  if (!v || !std::isfinite(*v)) throw UsageError(option + " needs a number, not \"" + text + "\"");
  return *v;
}

riemann::Primitive state_option(const std::string& option, const std::string& text) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto v = parse_real(part);
    if (!v || !std::isfinite(*v)) {
      throw UsageError(option + " needs three numbers RHO,U,P separated by commas, not \"" + text + "\"");
    }
    values.push_back(*v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != 3) {
    throw UsageError(option + " needs three numbers RHO,U,P separated by commas, not \"" + text + "\"");
  }
  return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
}

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string name = args[k];
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      const std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    } else if (name.empty() || name.front() != '-' || name == "-") {
      o.inputs.push_back(name);
      continue;
    }
    if (name == "-h" || name == "--help") {
      o.help = true;
      continue;
    }
    auto next = [&]() -> std::string {
      if (value) return *value;
      if (k + 1 >= args.size()) throw UsageError(name + " needs a value");
      return args[++k];
    };
    if (name == "--left") {
      o.setup.left = state_option(name, next());
    } else if (name == "--right") {
      o.setup.right = state_option(name, next());
    } else if (name == "--gamma") {
      o.setup.gamma = static_cast<float>(number_option(name, next()));
    } else if (name == "--diaphragm") {
      o.setup.diaphragm = number_option(name, next());
    } else if (name == "--time") {
      o.time = number_option(name, next());
      if (*o.time < 0.0) throw UsageError("--time needs a time >= 0");
    } else if (name == "--data") {
      o.data_file = next();
    } else if (name == "--profile") {
      o.profile_file = next();
    } else if (name == "--summary") {
      o.summary_file = next();
    } else if (name == "--profile-points") {
      const std::string text = next();
      const auto v = parse_integer(text);
      if (!v || *v < 2 || *v > 10'000'000) throw UsageError("--profile-points needs a whole number from 2 to 10000000");
      o.profile_points = static_cast<int>(*v);
    } else if (name == "--check-density-l1") {
      o.check_density_l1 = number_option(name, next());
    } else if (name == "--check-shock") {
      o.check_shock = number_option(name, next());
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  if (o.inputs.size() != 0 && o.inputs.size() != 1 && o.inputs.size() != 3) {
    throw UsageError("give one directory or the three files of a triple, not " + std::to_string(o.inputs.size()) +
                     " names");
  }
  return o;
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  if (file) file.close();
  if (!file) throw InputError(path + ": cannot write the file");
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parse_options(args);
  } catch (const UsageError& e) {
    err << "sph_compare: " << e.what() << "\n(sph_compare --help shows the usage)\n";
    return exit_bad_input;
  }
  if (o.help) {
    out << usage;
    return exit_done;
  }

  try {
    const TriplePaths paths = o.inputs.size() == 3 ? TriplePaths{o.inputs[0], o.inputs[1], o.inputs[2]}
                                                   : result_files_in(o.inputs.empty() ? "." : o.inputs[0]);
    const ParticleSet set = read_particle_set(paths);
    const ExactSolution exact(o.setup, o.time ? *o.time : set.time);
    const Comparison c = compare(set, exact);

    out << report_text(c, exact, paths);

    if (!o.data_file.empty()) write_text_file(o.data_file, data_text(c, exact, set));
    if (!o.profile_file.empty()) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (const Row& r : c.rows) {
        if (std::isfinite(r.x)) {
          lo = std::min(lo, r.x);
          hi = std::max(hi, r.x);
        }
      }
      if (!(lo < hi)) {
        lo = (std::isfinite(lo) ? lo : o.setup.diaphragm) - 0.5;
        hi = lo + 1.0;
      }
      write_text_file(o.profile_file, profile_text(exact, lo, hi, o.profile_points));
    }
    if (!o.summary_file.empty()) write_text_file(o.summary_file, summary_text(c, exact));

    // Checks. A NaN fails every bound.
    bool passed = true;
    if (o.check_density_l1) {
      const double l1 = c.norms[density].l1;
      const bool ok = l1 <= *o.check_density_l1;
      out << "\ncheck: density L1 error " << l1 << (ok ? " <= " : " exceeds ") << *o.check_density_l1 << "\n";
      passed = passed && ok;
    }
    if (o.check_shock) {
      bool any = false;
      for (const Wave& w : c.waves) {
        if (w.key.find("shock") == std::string::npos) continue;
        any = true;
        const double offset = std::fabs(w.sph_x - w.x);
        const bool ok = offset <= *o.check_shock;
        if (std::isnan(w.sph_x)) {
          out << "check: the " << w.label << " could not be located in the SPH density\n";
        } else {
          out << "check: " << w.label << " at x = " << w.sph_x << ", " << offset << " from the exact "
              << w.x << (ok ? ", within " : ", farther than ") << *o.check_shock << "\n";
        }
        passed = passed && ok;
      }
      if (!any) out << "check: the exact solution has no shock\n";
    }
    if (!passed) {
      err << "sph_compare: a check failed\n";
      return exit_check_failed;
    }
    return exit_done;
  } catch (const InputError& e) {
    err << "sph_compare: " << e.what() << "\n";
    return exit_bad_input;
  }
}

}  // namespace sph_compare
