#!/usr/bin/python3
"""Plot a tessola shock-tube state against the exact solution.

Reads the particle data file that `sph_compare --data` writes (header lines "# name values",
then per real particle: x, SPH rho, u, p, e, exact rho, u, p, e) and draws the panels density,
x-velocity, pressure and specific internal energy against x (--panels chooses them and their
order), with the SPH particles as dots and the exact solution as a line. The line comes from, in
this order of preference: a bralin profile (--bralin, x shifted by --bralin-shift), the dense
profile of `sph_compare --profile` (--profile), or the exact columns of the data file.

A grey line marks each wave of the exact solution, labelled head, tail, contact or shock. The
y-limits of a panel hold the exact line and all but the outermost 1 % of the particles on each
side; particles beyond them are drawn as red triangles at the edge (--ylim sets a panel's limits
yourself). The title names the time, the particles, the run's kernel, time step and step count,
and its configuration (--configuration, or the data file's configuration line).

Writes the figure named by -o in any format matplotlib writes, chosen by its extension: .png,
.pdf or .svg for slides (a PDF or SVG stays sharp at any size), and prints its name. Reads only
the files named on its command line.

    plot_shock_tube.py out/compare/particles.txt --profile out/compare/profile.txt -o slide.pdf \\
        --panels rho,p --font-size 14
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_common  # noqa: E402
from shock_tube_panels import (PANEL_NAMES, PANELS, InputError, choose_limits, choose_panels, describe,  # noqa: E402
                               draw_state, exact_line, make_figure, read_table)

PROGRAM = "plot_shock_tube.py"


def arguments(argv):
    parser = tool_common.parser(PROGRAM, __doc__)
    parser.add_argument("data", help="particle data file of sph_compare --data")
    parser.add_argument("-o", "--output", default="shock_tube.png",
                        help="the figure to write; its extension names the format: .png, .pdf, .svg, ... "
                             "(default shock_tube.png)")
    parser.add_argument("--profile", help="dense exact profile of sph_compare --profile")
    parser.add_argument("--bralin", help="profile file of bralin (x, rho, u, p, e) for the exact line")
    parser.add_argument("--bralin-shift", type=float, default=0.0,
                        help="added to bralin's x (-0.4 for the tessola_tube example)")
    parser.add_argument("--panels", default="rho,u,p,e", metavar="LIST",
                        help=f"the panels, comma-separated, in their order: {PANEL_NAMES} (default rho,u,p,e)")
    parser.add_argument("--ylim", action="append", metavar="PANEL=BOTTOM,TOP",
                        help="the y-limits of a panel, e.g. rho=0,1.1 (repeat for more panels)")
    parser.add_argument("--dpi", type=float, default=110, help="dots per inch of a PNG (default 110)")
    parser.add_argument("--font-size", type=float, metavar="POINTS", help="size of the text (default 10)")
    parser.add_argument("--kernel", help="kernel of the run, for the title (e.g. Gaussian)")
    parser.add_argument("--dt", help="time step of the run, for the title")
    parser.add_argument("--steps", help="number of time steps of the run, for the title")
    parser.add_argument("--configuration", metavar="TEXT",
                        help="the configuration items of the run, for the title (e.g. \"kernel_type=1 h_update=0\"; "
                             "default: the data file's configuration line)")
    parser.add_argument("--title", help="a title line above the configuration line")
    args = parser.parse_args(argv)
    try:
        args.panels = choose_panels(args.panels)
        args.ylim = choose_limits(args.ylim)
    except ValueError as e:
        parser.error(str(e))
    if not args.dpi > 0:
        parser.error("--dpi needs a positive number")
    if args.font_size is not None and not args.font_size > 0:
        parser.error("--font-size needs a positive number")
    return parser, args


def main(argv):
    parser, args = arguments(argv)
    try:
        plt = tool_common.pyplot(PROGRAM)
        tool_common.figure_format(args.output)
    except tool_common.MissingPackage as e:
        print(e, file=sys.stderr)
        return tool_common.EXIT_MISSING
    except ValueError as e:
        parser.error(f"-o {e}")

    try:
        header, rows = read_table(args.data, 9)
        line = exact_line(rows, args.profile, args.bralin, args.bralin_shift)
    except InputError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return tool_common.EXIT_BAD_INPUT

    fig, axes, _ = make_figure(plt, len(args.panels), font_size=args.font_size)
    draw_state(axes, args.panels, rows, line, header, fixed=args.ylim)
    heading = describe(header, len(rows), args.kernel, args.dt, args.steps, args.configuration)
    fig.suptitle(heading if not args.title else args.title + "\n" + heading)
    fig.tight_layout()
    try:
        tool_common.save_figure(fig, args.output, args.dpi)
    except OSError as e:
        print(f"{PROGRAM}: {args.output}: cannot write the figure ({e.strerror})", file=sys.stderr)
        return tool_common.EXIT_BAD_INPUT
    print(args.output)
    return tool_common.EXIT_DONE


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
