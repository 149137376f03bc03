#!/usr/bin/python3
"""Animate a snapshot series of tessola against the exact solution.

Reads the snapshots snap<step>_xv.txt, snap<step>_state.txt, snap<step>_other.txt of a data
directory in increasing step, compares each with the exact solution at its time by running
sph_compare on it (its particle data and dense exact profile), and draws one frame per snapshot
with the four panels of plot_shock_tube.py: density, x-velocity, pressure and specific internal
energy against x, the particles as dots and the exact solution as a line. The axes stay fixed
over the frames. The title names the time, the particles, the kernel, time step and step of the
snapshot, and the configuration.

Writes an animated GIF (matplotlib's Pillow writer) or, for a name ending in .mp4, an MP4
(needs ffmpeg). Prints the name of the file.

Exit status: 0 written, 1 bad input (no snapshots, a malformed file, sph_compare failed),
2 a needed program or library is missing (matplotlib; ffmpeg for MP4).
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shock_tube_panels import (InputError, describe, draw_panels, exact_line, read_table,  # noqa: E402
                               value_limits, wave_positions)

PROGRAM = "animate_shock_tube.py"
DEFAULT_SPH_COMPARE = os.path.join(HERE, "..", "build", "tools", "sph_compare")


class MissingTool(Exception):
    pass


def snapshots(directory):
    """The snapshot series of a directory as (step, (xv, state, other)), in increasing step."""
    import particle_files
    try:
        series = particle_files.find_series(directory)
    except particle_files.ParticleFileError as e:
        raise InputError(str(e))
    if not series:
        raise InputError(f"{directory}: no snapshots (snap<step>_xv.txt) in the directory")
    return [(step, (t.xv, t.state, t.other)) for step, t in series]


def compare_snapshot(sph_compare, compare_args, configuration, files, scratch, step):
    """Runs sph_compare on one snapshot; the paths of its particle data and exact profile."""
    data = os.path.join(scratch, f"particles_{step}.txt")
    profile = os.path.join(scratch, f"profile_{step}.txt")
    command = [sph_compare, "--data", data, "--profile", profile, *compare_args]
    if configuration:
        command += ["--configuration", configuration]
    try:
        result = subprocess.run(command + list(files), capture_output=True, text=True)
    except OSError as e:
        raise MissingTool(f"{sph_compare}: cannot run sph_compare ({e.strerror}); build it with make build, "
                          "or name it with --sph-compare")
    if result.returncode not in (0, 3):  # 3: a check of --compare-args failed; the frame is still drawn
        raise InputError(f"sph_compare failed on {files[0]} (exit status {result.returncode}):\n"
                         + result.stderr.strip())
    return data, profile


def read_frame(data, profile):
    """The header, the particle rows, the exact line and its label of one compared snapshot."""
    header, rows = read_table(data, 9)
    line, source = exact_line(rows, profile)
    return header, rows, line, source


def main(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.split("\n\n")[1].replace("\n", " "))
    parser.add_argument("directory", help="data directory with the snapshots snap<step>_xv.txt ...")
    parser.add_argument("-o", "--output", default="shock_tube.gif", help="GIF or MP4 to write (default shock_tube.gif)")
    parser.add_argument("--sph-compare", default=DEFAULT_SPH_COMPARE, metavar="PATH",
                        help="the sph_compare program (default: build/tools/sph_compare of this checkout)")
    parser.add_argument("--compare-args", default="", metavar="ARGS",
                        help="more sph_compare options for every snapshot, e.g. \"--x-window -0.55,0.55\"")
    parser.add_argument("--fps", type=float, default=5.0, help="frames per second (default 5)")
    parser.add_argument("--dpi", type=int, default=80, help="resolution of the frames (default 80)")
    parser.add_argument("--kernel", help="kernel of the run, for the title (e.g. Gaussian)")
    parser.add_argument("--dt", help="time step of the run, for the title")
    parser.add_argument("--configuration", metavar="TEXT",
                        help="what differs from the delivered configuration, for the title and sph_compare")
    parser.add_argument("--title", help="a title line above the configuration line")
    args = parser.parse_args(argv)

    extension = os.path.splitext(args.output)[1].lower()
    if extension not in (".gif", ".mp4"):
        print(f"{PROGRAM}: {args.output}: the name of the animation ends in .gif or .mp4", file=sys.stderr)
        return 1
    if not args.fps > 0:
        print(f"{PROGRAM}: --fps needs a positive number", file=sys.stderr)
        return 1
    try:
        compare_args = shlex.split(args.compare_args)
    except ValueError as e:
        print(f"{PROGRAM}: --compare-args: {e}", file=sys.stderr)
        return 1

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib import animation
    except ImportError:
        print(f"{PROGRAM}: matplotlib is not installed for {sys.executable}; on Debian or Ubuntu: "
              "apt-get install python3-matplotlib", file=sys.stderr)
        return 2
    if extension == ".mp4" and not animation.FFMpegWriter.isAvailable():
        print(f"{PROGRAM}: an MP4 needs ffmpeg, which is not installed (apt-get install ffmpeg); "
              "write a .gif instead", file=sys.stderr)
        return 2

    with tempfile.TemporaryDirectory(prefix="animate_shock_tube_") as scratch:
        # The comparisons first, and the axes that hold every frame; then the frames, one
        # snapshot in memory at a time.
        try:
            compared = [(step, compare_snapshot(args.sph_compare, compare_args, args.configuration, files, scratch,
                                                step))
                        for step, files in snapshots(args.directory)]
            limits = value_limits(read_frame(*paths)[1:3] for _, paths in compared)
        except InputError as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return 1
        except MissingTool as e:
            print(f"{PROGRAM}: {e}", file=sys.stderr)
            return 2

        if extension == ".gif":
            writer = animation.PillowWriter(fps=args.fps)
        else:
            writer = animation.FFMpegWriter(fps=args.fps)
        fig, axes = plt.subplots(2, 2, figsize=(11, 8), sharex=True)
        try:
            if os.path.dirname(args.output):
                os.makedirs(os.path.dirname(args.output), exist_ok=True)
            with writer.saving(fig, args.output, args.dpi):
                for step, paths in compared:
                    header, rows, line, source = read_frame(*paths)
                    for ax in axes.flat:
                        ax.clear()
                    draw_panels(axes, rows, line, source, wave_positions(header), limits)
                    axes[0][0].set_xlim(*limits["x"])
                    heading = describe(header, len(rows), args.kernel, args.dt, str(step), args.configuration)
                    fig.suptitle(heading if not args.title else args.title + "\n" + heading)
                    fig.tight_layout()
                    writer.grab_frame()
        except OSError as e:
            print(f"{PROGRAM}: {args.output}: cannot write the animation ({e.strerror})", file=sys.stderr)
            return 1
    print(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
