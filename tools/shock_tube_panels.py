"""The four panels of a shock-tube state against the exact solution, shared by the plot and the
animation scripts: reading sph_compare's data and profile files, the title, and the drawing.

The particle data file of `sph_compare --data` holds header lines "# name values" (time, gamma,
the states, the waves, particles, dim, configuration), then per compared real particle: x,
SPH rho, u, p, e, exact rho, u, p, e. The profile of `sph_compare --profile` holds x, rho, u, p,
e per line; bralin's profile file the same columns with its own x.
"""

import math
import textwrap

# Panel name and column of the data and profile rows.
PANELS = (("density", 1), ("x-velocity", 2), ("pressure", 3), ("internal energy", 4))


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


def header_text(header, name):
    """The words of the first "# name ..." line, joined; None when there is none."""
    try:
        return " ".join(header[name][0]) or None
    except (KeyError, IndexError):
        return None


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


def exact_line(data_rows, profile=None, bralin=None, bralin_shift=0.0):
    """x and the four exact quantities along a line, increasing in x, and the line's label. The
    line comes from a bralin profile (its x shifted by bralin_shift), a profile of sph_compare,
    or the exact columns of the data rows, in this order of preference."""
    if bralin:
        _, rows = read_table(bralin, 5)
        rows = [[r[0] + bralin_shift] + r[1:] for r in rows]
        source = "exact (bralin)"
    elif profile:
        _, rows = read_table(profile, 5)
        source = "exact"
    else:
        rows = [[r[0]] + r[5:9] for r in data_rows]
        source = "exact"
    rows.sort(key=lambda r: r[0])
    return [[r[k] for r in rows] for k in range(5)], source


def describe(header, particles, kernel=None, dt=None, steps=None, configuration=None, width=100):
    """The title: time, particles (and the x-window they were compared in), kernel, time step and
    steps on the first line; then the configuration (what differs from the delivered one), from the argument or else from the data
    file's "# configuration" line, wrapped to `width` characters."""
    time = header_number(header, "time")
    dim = header_number(header, "dim")
    parts = []
    if time is not None:
        parts.append(f"t = {time:.4g}")
    text = f"{particles} SPH particles"
    if dim:
        text += f" ({int(dim)}-D)"
    try:
        low, high = (float(v) for v in header.get("window", [[]])[0])
        text += f" in {low:g} <= x <= {high:g}"
    except ValueError:  # no window, or not two numbers
        pass
    parts.append(text)
    if kernel:
        parts.append(f"{kernel} kernel")
    if dt:
        parts.append(f"dt = {dt}")
    if steps:
        parts.append(f"{steps} steps")
    lines = ["Shock tube, " + ", ".join(parts)]
    configuration = configuration or header_text(header, "configuration")
    if configuration:
        lines += textwrap.wrap("configuration: " + configuration, width)
    return "\n".join(lines)


def draw_panels(axes, rows, line, source, waves=(), limits=None):
    """The four panels on a 2 x 2 array of axes: the particles of `rows` as dots, the exact
    `line` (from exact_line), a thin vertical line at every wave position. `limits` maps a panel
    name to its (bottom, top), to hold the axes still over the frames of an animation."""
    x = [r[0] for r in rows]
    for ax, (name, column) in zip(axes.flat, PANELS):
        for position in waves:
            ax.axvline(position, color="0.85", linewidth=0.8, zorder=0)
        ax.plot(x, [r[column] for r in rows], ".", markersize=2.5, color="tab:blue", label="SPH particles")
        ax.plot(line[0], line[column], "-", linewidth=1.3, color="black", label=source)
        ax.set_ylabel(name)
        ax.grid(True, linewidth=0.3, alpha=0.5)
        if limits and name in limits:
            ax.set_ylim(*limits[name])
    for ax in axes[1]:
        ax.set_xlabel("x")
    axes[0][0].legend(loc="best", fontsize=9)


def value_limits(tables, margin=0.05):
    """Per panel name, and for "x", the (low, high) that holds every finite value of the given
    (rows, line) pairs, widened by `margin` of the range on both sides. `tables` may be a
    generator: one pair is held at a time."""
    low, high = {}, {}
    for rows, line in tables:
        for name, column in (("x", 0),) + PANELS:
            values = [v for v in [r[column] for r in rows] + list(line[column]) if math.isfinite(v)]
            if values:
                low[name] = min(low.get(name, math.inf), min(values))
                high[name] = max(high.get(name, -math.inf), max(values))
    limits = {}
    for name in low:
        pad = margin * (high[name] - low[name]) if high[name] > low[name] else max(abs(high[name]), 1.0) * margin
        limits[name] = (low[name] - pad, high[name] + pad)
    return limits
