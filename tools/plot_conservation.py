#!/usr/bin/python3
"""Plot tessola's conservation log: the totals of the real particles against time.

Reads conservation.csv of a data directory (or the file named): a header line, then a row at the
start, every status_interval steps and after every batch, with the step, the time, the total
mass, the kinetic, internal and total energy, the momentum components, the relative change of
the total energy since the start and the wall time per step. Draws three panels against time:

    energy      kinetic, internal and total energy: the exchange between the two
    change      the relative change of the total energy and of the mass since the start
                (both zero for an exact scheme; the leap-frog scheme moves the energy a little)
    momentum    the momentum components: the walls push the gas, so the x-momentum grows

Writes the figure named by -o in any format matplotlib writes, chosen by its extension (.png,
.pdf, .svg, ...), and prints its name. Reads only the file named on its command line.

    plot_conservation.py out/data2 -o conservation.pdf
"""

import csv
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_common  # noqa: E402

PROGRAM = "plot_conservation.py"
NEEDED = ("time", "mass", "kinetic_energy", "internal_energy", "total_energy", "relative_energy_change")


class InputError(Exception):
    pass


def read_log(path):
    """The columns of a conservation log as name -> list of floats (NaN for an empty field)."""
    if os.path.isdir(path):
        path = os.path.join(path, "conservation.csv")
    try:
        with open(path, newline="") as f:
            lines = list(csv.reader(f))
    except OSError as e:
        raise InputError(f"{path}: cannot read the file ({e.strerror})")
    if not lines:
        raise InputError(f"{path}: the file is empty (a header line \"step,time,...\" expected)")
    names = [n.strip() for n in lines[0]]
    missing = [n for n in NEEDED if n not in names]
    if missing:
        raise InputError(f"{path}:1: no column {', '.join(missing)} in the header line")
    columns = {n: [] for n in names}
    for number, row in enumerate(lines[1:], start=2):
        if not row:
            continue
        if len(row) != len(names):
            raise InputError(f"{path}:{number}: {len(row)} values where the header names {len(names)}")
        for name, text in zip(names, row):
            try:
                columns[name].append(float(text) if text.strip() else math.nan)
            except ValueError:
                raise InputError(f"{path}:{number}: {name} is not a number: \"{text}\"")
    if not columns["time"]:
        raise InputError(f"{path}: no rows after the header line")
    return path, columns


def describe(path, columns, configuration=None):
    """The title: the file, its rows and times, the final changes of energy and mass."""
    time = columns["time"]
    energy = columns["relative_energy_change"][-1]
    mass = columns["mass"]
    mass_change = (mass[-1] - mass[0]) / mass[0] if mass[0] else math.nan
    lines = [f"Conservation log {path}: {len(time)} rows, t = {tool_common.user_number(time[0])} to "
             f"{tool_common.user_number(time[-1])}; total energy {energy:+.2e}, mass {mass_change:+.2e} relative"]
    if configuration:
        lines.append("configuration: " + configuration)
    return "\n".join(lines)


def draw(plt, columns, font_size=None):
    if font_size:
        plt.rcParams.update({"font.size": font_size})
    fig, (energy, change, momentum) = plt.subplots(1, 3, figsize=(15, 4.6), sharex=True)
    t = columns["time"]
    for name, label in (("kinetic_energy", "kinetic"), ("internal_energy", "internal"), ("total_energy", "total")):
        energy.plot(t, columns[name], ".-", markersize=3, label=label)
    energy.set_ylabel("energy")
    energy.legend(loc="best", fontsize="small")

    mass = columns["mass"]
    change.plot(t, columns["relative_energy_change"], ".-", markersize=3, label="total energy")
    change.plot(t, [(m - mass[0]) / mass[0] if mass[0] else math.nan for m in mass], ".-", markersize=3,
                label="mass")
    change.axhline(0.0, color="0.6", linewidth=0.8)
    change.set_ylabel("relative change since the start")
    change.ticklabel_format(axis="y", style="sci", scilimits=(-3, 3))
    change.legend(loc="best", fontsize="small")

    for axis in "xyz":
        name = "momentum_" + axis
        if name in columns:
            momentum.plot(t, columns[name], ".-", markersize=3, label=axis)
    momentum.axhline(0.0, color="0.6", linewidth=0.8)
    momentum.set_ylabel("momentum")
    momentum.legend(loc="best", fontsize="small")
    for ax in (energy, change, momentum):
        ax.set_xlabel("time")
        ax.grid(True, linewidth=0.3, alpha=0.5)
    return fig


def main(argv):
    parser = tool_common.parser(PROGRAM, __doc__)
    parser.add_argument("log", help="conservation.csv, or the data directory that holds it")
    parser.add_argument("-o", "--output", default="conservation.png",
                        help="the figure to write; its extension names the format (default conservation.png)")
    parser.add_argument("--dpi", type=float, default=110, help="dots per inch of a PNG (default 110)")
    parser.add_argument("--font-size", type=float, metavar="POINTS", help="size of the text (default 10)")
    parser.add_argument("--configuration", metavar="TEXT", help="the configuration items of the run, for the title")
    parser.add_argument("--title", help="a title line above the others")
    args = parser.parse_args(argv)
    if not args.dpi > 0:
        parser.error("--dpi needs a positive number")
    try:
        plt = tool_common.pyplot(PROGRAM)
        tool_common.figure_format(args.output)
    except tool_common.MissingPackage as e:
        print(e, file=sys.stderr)
        return tool_common.EXIT_MISSING
    except ValueError as e:
        parser.error(f"-o {e}")

    try:
        path, columns = read_log(args.log)
    except InputError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return tool_common.EXIT_BAD_INPUT
    fig = draw(plt, columns, args.font_size)
    heading = describe(path, columns, args.configuration)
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
