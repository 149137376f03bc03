"""What the Python tools share: their command line (--help, --version and the exit statuses), the
numbers of their messages as the user set them, matplotlib, and files written whole.

Exit statuses of every tool:
    0  done (also --help and --version, which read and write nothing)
    1  bad input: a missing or malformed file, a failed run or build
    2  a bad command line: an unknown option, a bad value (argparse's status)
    3  a program or package the tool needs is missing (matplotlib, numpy, meshio, ffmpeg, ...)
"""

import argparse
import math
import os
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

EXIT_DONE = 0
EXIT_BAD_INPUT = 1
EXIT_USAGE = 2
EXIT_MISSING = 3

EXIT_TEXT = ("Exit status: 0 done (also --help and --version, which read and write nothing), 1 bad input, "
             "2 a bad command line, 3 a needed program or package is missing.")


class MissingPackage(Exception):
    pass


def version():
    """The toolkit's version: the first line of the file VERSION at the top of the checkout."""
    try:
        with open(os.path.join(HERE, "..", "VERSION")) as f:
            return f.readline().strip() or "unknown"
    except OSError:
        return "unknown"


class _Version(argparse.Action):
    """--version: the version, read only when asked for."""

    def __init__(self, option_strings, dest=argparse.SUPPRESS, default=argparse.SUPPRESS, help=None):
        super().__init__(option_strings=option_strings, dest=dest, default=default, nargs=0, help=help)

    def __call__(self, parser, namespace, values, option_string=None):
        print(f"{parser.prog} (shock-tube toolkit) {version()}")
        parser.exit()


def parser(prog, doc, exit_text=EXIT_TEXT):
    """An argument parser whose help is the tool's documentation `doc` (its first line the
    summary), its options, and the exit statuses; with --version. A bad command line exits with 2."""
    summary, _, details = doc.strip().partition("\n")
    p = argparse.ArgumentParser(prog=prog, description=summary.strip() + "\n" + details.rstrip(),
                                epilog=exit_text, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--version", action=_Version, help="print the version and exit")
    return p


def user_number(value):
    """A number as the user set it: the shortest decimal within one single-precision step of it.
    The time 0.20000000949949026 (400 steps of the single-precision 0.0005, added up) reads 0.2."""
    if not math.isfinite(value) or value == 0:
        return "%g" % value
    step = math.ldexp(1.0, math.frexp(value)[1] - 24)
    for digits in range(1, 17):
        text = "%.*g" % (digits, value)
        if abs(float(text) - value) <= step:
            return text
    return repr(value)


def single(value):
    """The single-precision value of a number (what tessola computes in for its constants)."""
    return struct.unpack("f", struct.pack("f", value))[0]


def elapsed_text(started):
    """Wall time since `started` (time.monotonic()) and the CPU time of the finished child
    processes (the builds and the runs), in minutes."""
    t = os.times()
    cpu = t.children_user + t.children_system
    return f"{(time.monotonic() - started) / 60:.1f} min of wall time, {cpu / 60:.1f} min of CPU time in builds and runs"


def pyplot(program):
    """matplotlib's pyplot with the Agg backend (no display needed); MissingPackage when
    matplotlib is not installed for this interpreter."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise MissingPackage(f"{program}: matplotlib is not installed for {sys.executable}; on Debian or Ubuntu: "
                             "apt-get install python3-matplotlib")
    return plt


def figure_format(path):
    """The format matplotlib writes for the name `path` (png, pdf, svg, ...); ValueError naming
    the formats it knows when it writes none for that name."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    known = FigureCanvasAgg(Figure()).get_supported_filetypes()
    extension = os.path.splitext(path)[1].lower().lstrip(".")
    if extension not in known:
        raise ValueError(f"{path}: matplotlib writes a figure as {', '.join('.' + k for k in sorted(known))}; "
                         f"the name says {'.' + extension if extension else 'none'}")
    return extension


def save_figure(fig, path, dpi):
    """Writes the figure whole: to a temporary file beside `path`, renamed over it once written."""
    fmt = figure_format(path)
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    temporary = os.path.join(directory, "." + os.path.basename(path) + ".tmp")
    try:
        fig.savefig(temporary, dpi=dpi, format=fmt)
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def read_summary(path):
    """The "name value" lines of a summary of sph_compare as a dict: numbers as floats, the rest
    (the configuration, the names of the waves) as text."""
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            try:
                values[key] = float(value)
            except ValueError:
                values[key] = value
    return values
