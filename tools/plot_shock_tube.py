#!/usr/bin/python3
"""Plot a tessola shock-tube state against the exact solution.

Reads the particle data file that `sph_compare --data` writes (header lines "# name values",
then per real particle: x, SPH rho, u, p, e, exact rho, u, p, e) and draws four panels --
density, x-velocity, pressure and specific internal energy against x -- with the SPH particles
as dots and the exact solution as a line. The line comes from, in this order of preference:
a bralin profile (--bralin, x shifted by --bralin-shift), the dense profile of
`sph_compare --profile` (--profile), or the exact columns of the data file. The time, the
number of particles, the run's kernel, time step and step count, and its configuration (what
differs from the delivered one: --configuration, or the data file's configuration line) go on
the figure. The panels are drawn by shock_tube_panels.py beside this script.

Writes a PNG with matplotlib's Agg backend (no display needed).

Exit status: 0 written, 1 bad input, 2 matplotlib is not installed.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shock_tube_panels import InputError, describe, draw_panels, exact_line, read_table, wave_positions  # noqa: E402

PROGRAM = "plot_shock_tube.py"


def main(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, description="Plot a tessola shock-tube state against the exact solution.")
    parser.add_argument("data", help="particle data file of sph_compare --data")
    parser.add_argument("-o", "--output", default="shock_tube.png", help="PNG to write (default shock_tube.png)")
    parser.add_argument("--profile", help="dense exact profile of sph_compare --profile")
    parser.add_argument("--bralin", help="profile file of bralin (x, rho, u, p, e) for the exact line")
    parser.add_argument("--bralin-shift", type=float, default=0.0,
                        help="added to bralin's x (-0.4 for the tessola_tube example)")
    parser.add_argument("--kernel", help="kernel of the run, for the title (e.g. Gaussian)")
    parser.add_argument("--dt", help="time step of the run, for the title")
    parser.add_argument("--steps", help="number of time steps of the run, for the title")
    parser.add_argument("--configuration", metavar="TEXT",
                        help="what differs from the delivered configuration, for the title (e.g. "
                             "\"kernel_type=1 h_update=0\"; default: the data file's configuration line)")
    parser.add_argument("--title", help="a title line above the configuration line")
    args = parser.parse_args(argv)

    try:
        header, rows = read_table(args.data, 9)
        line, source = exact_line(rows, args.profile, args.bralin, args.bralin_shift)
    except InputError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print(f"{PROGRAM}: matplotlib is not installed for {sys.executable}; on Debian or Ubuntu: "
              "apt-get install python3-matplotlib", file=sys.stderr)
        return 2

    fig, axes = plt.subplots(2, 2, figsize=(11, 8), sharex=True)
    draw_panels(axes, rows, line, source, wave_positions(header))
    heading = describe(header, len(rows), args.kernel, args.dt, args.steps, args.configuration)
    fig.suptitle(heading if not args.title else args.title + "\n" + heading)
    fig.tight_layout()
    try:
        fig.savefig(args.output, dpi=110)
    except OSError as e:
        print(f"{PROGRAM}: {args.output}: cannot write the picture ({e.strerror})", file=sys.stderr)
        return 1
    print(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
