#!/usr/bin/python3
"""Plot a tessola shock-tube state against the exact solution.

Reads the particle data file that `sph_compare --data` writes (header lines "# name values",
then per real particle: x, SPH rho, u, p, e, exact rho, u, p, e) and draws four panels --
density, x-velocity, pressure and specific internal energy against x -- with the SPH particles
as dots and the exact solution as a line. The line comes from, in this order of preference:
a bralin profile (--bralin, x shifted by --bralin-shift), the dense profile of
`sph_compare --profile` (--profile), or the exact columns of the data file. The time, the
number of particles and the run's kernel, time step and step count go on the figure.

Writes a PNG with matplotlib's Agg backend (no display needed).

Exit status: 0 written, 1 bad input, 2 matplotlib is not installed.
"""

import argparse
import math
import sys

PROGRAM = "plot_shock_tube.py"


class InputError(Exception):
    pass


def read_table(path, columns):
    """Header lines ("# name v1 v2 ...", as name -> list of value lists) and the rows of
    `columns` numbers of a text file."""
    header = {}
    rows = []
    try:
        with open(path, encoding="ascii", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise InputError(f"{path}: cannot read the file ({e.strerror})")
    for number, line in enumerate(lines, start=1):
        text = line.strip()
        if not text:
            continue
        if text.startswith("#"):
            parts = text[1:].split()
            if parts:
                header.setdefault(parts[0], []).append(parts[1:])
            continue
        fields = text.split()
        if len(fields) < columns:
            raise InputError(f"{path}:{number}: {len(fields)} values where {columns} are expected")
        try:
            rows.append([float(v) for v in fields[:columns]])
        except ValueError:
            raise InputError(f"{path}:{number}: a value is not a number: {text!r}")
    if not rows:
        raise InputError(f"{path}: no data lines")
    return header, rows


def header_number(header, name, default=None):
    try:
        return float(header[name][0][0])
    except (KeyError, IndexError, ValueError):
        return default


def wave_positions(header):
    """The x of every "# wave name x" header line."""
    positions = []
    for values in header.get("wave", []):
        try:
            position = float(values[1])
        except (IndexError, ValueError):
            continue
        if math.isfinite(position):
            positions.append(position)
    return positions


def exact_line(args, data_rows):
    """x and the four exact quantities along a line, increasing in x."""
    if args.bralin:
        _, rows = read_table(args.bralin, 5)
        rows = [[r[0] + args.bralin_shift] + r[1:] for r in rows]
        source = "exact (bralin)"
    elif args.profile:
        _, rows = read_table(args.profile, 5)
        source = "exact"
    else:
        rows = sorted([[r[0]] + r[5:9] for r in data_rows])
        source = "exact"
    rows.sort(key=lambda r: r[0])
    return [[r[k] for r in rows] for k in range(5)], source


def describe(header, particles, args):
    """The title line: time, particles and the run's configuration."""
    time = header_number(header, "time")
    dim = header_number(header, "dim")
    parts = []
    if time is not None:
        parts.append(f"t = {time:.4g}")
    text = f"{particles} SPH particles"
    if dim:
        text += f" ({int(dim)}-D)"
    parts.append(text)
    if args.kernel:
        parts.append(f"{args.kernel} kernel")
    if args.dt:
        parts.append(f"dt = {args.dt}")
    if args.steps:
        parts.append(f"{args.steps} steps")
    return "Shock tube, " + ", ".join(parts)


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
    parser.add_argument("--title", help="a title line above the configuration line")
    args = parser.parse_args(argv)

    try:
        header, rows = read_table(args.data, 9)
        line, source = exact_line(args, rows)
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

    panels = [("density", 1), ("x-velocity", 2), ("pressure", 3), ("internal energy", 4)]
    fig, axes = plt.subplots(2, 2, figsize=(11, 8), sharex=True)
    x = [r[0] for r in rows]
    waves = wave_positions(header)
    for ax, (name, column) in zip(axes.flat, panels):
        for position in waves:
            ax.axvline(position, color="0.85", linewidth=0.8, zorder=0)
        ax.plot(x, [r[column] for r in rows], ".", markersize=2.5, color="tab:blue", label="SPH particles")
        ax.plot(line[0], line[column], "-", linewidth=1.3, color="black", label=source)
        ax.set_ylabel(name)
        ax.grid(True, linewidth=0.3, alpha=0.5)
    for ax in axes[1]:
        ax.set_xlabel("x")
    axes[0][0].legend(loc="best", fontsize=9)
    heading = describe(header, len(rows), args)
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
