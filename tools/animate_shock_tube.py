#!/usr/bin/python3
"""Animate a snapshot series of tessola against the exact solution.

Reads the snapshots snap<step>_xv.txt, snap<step>_state.txt, snap<step>_other.txt of a data
directory in increasing step, compares each with the exact solution at its time by running
sph_compare on it (its particle data and dense exact profile, in a temporary directory), and
draws one frame per snapshot with the panels of plot_shock_tube.py: density, x-velocity, pressure
and specific internal energy against x (--panels chooses them), the particles as dots, the exact
solution as a line, the waves labelled. The axes stay fixed over the frames. The title names the
time, the particles, the kernel, time step and step of the snapshot, and the configuration.

--xy adds a strip above the panels with the particles in the x-y plane, coloured by density on one
scale for every frame: the lattice of the two-dimensional tube, how it compresses behind the
shock and opens in the rarefaction, and the ends of the tube (with --compare-args "--tube ...").

Writes an animated GIF (matplotlib's Pillow writer) or, for a name ending in .mp4, an MP4
(needs ffmpeg), and prints its name.

    animate_shock_tube.py out/data2 --xy -o tube.gif
"""

import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tool_common  # noqa: E402
from shock_tube_panels import (PANEL_NAMES, InputError, choose_panels, describe, draw_state, draw_xy,  # noqa: E402
                               exact_line, make_figure, panel_limits, read_table, value_range, with_margin)

PROGRAM = "animate_shock_tube.py"
DEFAULT_SPH_COMPARE = os.path.join(HERE, "..", "build", "tools", "sph_compare")


class MissingTool(Exception):
    pass


def snapshots(directory):
    """The snapshot series of a directory as (step, Triple), in increasing step."""
    import particle_files
    try:
        series = particle_files.find_series(directory)
    except particle_files.ParticleFileError as e:
        raise InputError(str(e))
    if not series:
        raise InputError(f"{directory}: no snapshots (snap<step>_xv.txt) in the directory")
    return series


def compare_snapshot(sph_compare, compare_args, configuration, triple, scratch, step):
    """Runs sph_compare on one snapshot; the paths of its particle data and exact profile."""
    data = os.path.join(scratch, f"particles_{step}.txt")
    profile = os.path.join(scratch, f"profile_{step}.txt")
    command = [sph_compare, "--data", data, "--profile", profile, *compare_args]
    if configuration:
        command += ["--configuration", configuration]
    try:
        result = subprocess.run(command + [triple.xv, triple.state, triple.other], capture_output=True, text=True)
    except OSError as e:
        raise MissingTool(f"{sph_compare}: cannot run sph_compare ({e.strerror}); build it with make build, "
                          "or name it with --sph-compare")
    if result.returncode not in (0, 3):  # 3: a check of --compare-args failed; the frame is still drawn
        raise InputError(f"sph_compare failed on {triple.xv} (exit status {result.returncode}):\n"
                         + result.stderr.strip())
    return data, profile


def read_frame(data, profile):
    """The header, the particle rows and the exact line of one compared snapshot."""
    header, rows = read_table(data, 9)
    return header, rows, exact_line(rows, profile)


def plane(triple):
    """x, y and density of the real particles of a snapshot, for the x-y strip."""
    import particle_files
    try:
        state = particle_files.read_state(triple)
    except particle_files.ParticleFileError as e:
        raise InputError(str(e))
    if state.dim < 2:
        raise InputError(f"{triple.xv}: --xy needs two-dimensional snapshots; this one has {state.dim} dimension")
    real = state.type > 0
    return state.position[real, :2].tolist(), state.density[real].tolist()


def arguments(argv):
    parser = tool_common.parser(PROGRAM, __doc__)
    parser.add_argument("directory", help="data directory with the snapshots snap<step>_xv.txt ...")
    parser.add_argument("-o", "--output", default="shock_tube.gif", help="GIF or MP4 to write (default shock_tube.gif)")
    parser.add_argument("--sph-compare", default=DEFAULT_SPH_COMPARE, metavar="PATH",
                        help="the sph_compare program (default: build/tools/sph_compare of this checkout)")
    parser.add_argument("--compare-args", default="", metavar="ARGS",
                        help="more sph_compare options for every snapshot, e.g. \"--x-window -0.55,0.55\"")
    parser.add_argument("--panels", default="rho,u,p,e", metavar="LIST",
                        help=f"the panels, comma-separated, in their order: {PANEL_NAMES} (default rho,u,p,e)")
    parser.add_argument("--xy", action="store_true",
                        help="a strip above the panels with the particles in the x-y plane, coloured by density")
    parser.add_argument("--fps", type=float, default=5.0, help="frames per second (default 5)")
    parser.add_argument("--dpi", type=int, default=80, help="resolution of the frames (default 80)")
    parser.add_argument("--font-size", type=float, metavar="POINTS", help="size of the text (default 10)")
    parser.add_argument("--kernel", help="kernel of the run, for the title (e.g. Gaussian)")
    parser.add_argument("--dt", help="time step of the run, for the title")
    parser.add_argument("--configuration", metavar="TEXT",
                        help="the configuration items of the run, for the title and sph_compare")
    parser.add_argument("--title", help="a title line above the configuration line")
    args = parser.parse_args(argv)
    try:
        args.panels = choose_panels(args.panels)
        args.compare_args = shlex.split(args.compare_args)
    except ValueError as e:
        parser.error(str(e))
    if os.path.splitext(args.output)[1].lower() not in (".gif", ".mp4"):
        parser.error(f"{args.output}: the name of the animation ends in .gif or .mp4")
    if not args.fps > 0:
        parser.error("--fps needs a positive number")
    if not args.dpi > 0:
        parser.error("--dpi needs a positive number")
    return args


def writer_for(output, fps):
    """matplotlib's writer for the animation; MissingPackage without matplotlib, or ffmpeg for MP4."""
    tool_common.pyplot(PROGRAM)
    from matplotlib import animation
    if output.lower().endswith(".mp4"):
        if not animation.FFMpegWriter.isAvailable():
            raise tool_common.MissingPackage(f"{PROGRAM}: an MP4 needs ffmpeg, which is not installed "
                                             "(apt-get install ffmpeg); write a .gif instead")
        return animation.FFMpegWriter(fps=fps)
    return animation.PillowWriter(fps=fps)


def compare_series(args, scratch):
    """Every snapshot compared: (step, triple, data, profile); the limits that hold every frame;
    with --xy the density scale of the strip."""
    compared = [(step, triple, *compare_snapshot(args.sph_compare, args.compare_args, args.configuration, triple,
                                                  scratch, step))
                for step, triple in snapshots(args.directory)]
    limits = panel_limits((read_frame(data, profile)[1:] for _, _, data, profile in compared), args.panels)
    density = None
    if args.xy:
        low, high = float("inf"), float("-inf")
        for _, triple, _, _ in compared:
            span = value_range(plane(triple)[1], [])
            if span:
                low, high = min(low, span[0]), max(high, span[1])
        density = (low, high) if low < high else with_margin(low, high)
    return compared, limits, density


def main(argv):
    args = arguments(argv)
    try:
        writer = writer_for(args.output, args.fps)
        plt = tool_common.pyplot(PROGRAM)
    except tool_common.MissingPackage as e:
        print(e, file=sys.stderr)
        return tool_common.EXIT_MISSING

    with tempfile.TemporaryDirectory(prefix="animate_shock_tube_") as scratch:
        # The comparisons first, and the axes that hold every frame; then the frames, one
        # snapshot in memory at a time.
        try:
            compared, limits, density = compare_series(args, scratch)
        except InputError as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return tool_common.EXIT_BAD_INPUT
        except MissingTool as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return tool_common.EXIT_MISSING

        fig, axes, strip = make_figure(plt, len(args.panels), xy=args.xy, font_size=args.font_size)
        colour_bar = None
        temporary = os.path.join(os.path.dirname(args.output), "." + os.path.basename(args.output) + ".tmp"
                                 + os.path.splitext(args.output)[1])
        try:
            if os.path.dirname(args.output):
                os.makedirs(os.path.dirname(args.output), exist_ok=True)
            with writer.saving(fig, temporary, args.dpi):
                for step, triple, data, profile in compared:
                    header, rows, line = read_frame(data, profile)
                    for ax in axes + ([strip] if strip else []):
                        ax.clear()
                    if strip:
                        positions, rho = plane(triple)
                        dots = draw_xy(strip, positions, rho, density, header)
                        if colour_bar is None:
                            colour_bar = fig.colorbar(dots, ax=strip, pad=0.01, fraction=0.03, label="density")
                    draw_state(axes, args.panels, rows, line, header, limits)
                    heading = describe(header, len(rows), args.kernel, args.dt, str(step), args.configuration)
                    fig.suptitle(heading if not args.title else args.title + "\n" + heading)
                    fig.tight_layout()
                    writer.grab_frame()
            os.replace(temporary, args.output)
        except InputError as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return tool_common.EXIT_BAD_INPUT
        except OSError as e:
            print(f"{PROGRAM}: {args.output}: cannot write the animation ({e.strerror})", file=sys.stderr)
            return tool_common.EXIT_BAD_INPUT
        finally:
            if os.path.exists(temporary):
                os.remove(temporary)
    print(args.output)
    return tool_common.EXIT_DONE


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
