"""The panels of a shock-tube state against the exact solution, shared by the plot and the
animation scripts: reading sph_compare's data and profile files, the choice of panels and their
limits, the title, and the drawing of one state.

The particle data file of `sph_compare --data` holds header lines "# name values" (time, gamma,
the states, the waves, the window, the tube, particles, dim, configuration), then per compared
real particle: x, SPH rho, u, p, e, exact rho, u, p, e. The profile of `sph_compare --profile`
holds x, rho, u, p, e per line; bralin's profile file the same columns with its own x.

Every figure says the same: "SPH particles" for the dots, "exact solution" for the line, a grey
vertical line at each wave of the exact solution labelled head, tail, contact or shock, and
particles beyond a panel's y-limits drawn as triangles at its edge ("beyond the axis"). The
y-limits hold the exact line and all but the outermost 1 % of the particles on each side, so that
one stray particle does not flatten a panel.
"""

import math
import textwrap

# Panel name, column of the data and profile rows, and the short names --panels takes.
PANELS = (("density", 1, ("rho", "density")), ("x-velocity", 2, ("u", "velocity", "x-velocity", "vx")),
          ("pressure", 3, ("p", "pressure")), ("internal energy", 4, ("e", "energy", "internal-energy")))
PANEL_NAMES = "rho, u, p, e (or density, velocity, pressure, energy)"
SPH_LABEL = "SPH particles"
EXACT_LABEL = "exact solution"
OUTSIDE_LABEL = "beyond the axis"
WAVE_NAMES = (("contact", "contact"), ("shock", "shock"), ("head", "head"), ("tail", "tail"))
TRIM = 0.01     # the share of the particles on each side that may lie beyond a panel's limits
MARGIN = 0.06   # the space above and below the values, as a share of their range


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


def header_pair(header, name):
    """The two numbers of the first "# name a b" line; None when there is none."""
    try:
        low, high = (float(v) for v in header[name][0][:2])
        return low, high
    except (KeyError, IndexError, ValueError):
        return None


def header_text(header, name):
    """The words of the first "# name ..." line, joined; None when there is none."""
    try:
        return " ".join(header[name][0]) or None
    except (KeyError, IndexError):
        return None


def waves(header):
    """(x, label) of every "# wave name x" header line: label head, tail, contact or shock."""
    found = []
    for values in header.get("wave", []):
        try:
            position = float(values[1])
        except (IndexError, ValueError):
            continue
        if math.isfinite(position):
            label = next((text for part, text in WAVE_NAMES if part in values[0]), values[0])
            found.append((position, label))
    return found


def wave_positions(header):
    """The x of every "# wave name x" header line."""
    return [x for x, _ in waves(header)]


def exact_line(data_rows, profile=None, bralin=None, bralin_shift=0.0):
    """x and the four exact quantities along a line, increasing in x. The line comes from a
    bralin profile (its x shifted by bralin_shift), a profile of sph_compare, or the exact
    columns of the data rows, in this order of preference."""
    if bralin:
        _, rows = read_table(bralin, 5)
        rows = [[r[0] + bralin_shift] + r[1:] for r in rows]
    elif profile:
        _, rows = read_table(profile, 5)
    else:
        rows = [[r[0]] + r[5:9] for r in data_rows]
    rows.sort(key=lambda r: r[0])
    return [[r[k] for r in rows] for k in range(5)]


def choose_panels(text):
    """The panels named by a comma-separated list (--panels), in its order; ValueError for an
    unknown or repeated name."""
    chosen = []
    for word in (w.strip().lower() for w in text.split(",")):
        panel = next((p for p in PANELS if word == p[0] or word in p[2]), None)
        if panel is None:
            raise ValueError(f"no panel \"{word}\": the panels are {PANEL_NAMES}")
        if panel in chosen:
            raise ValueError(f"the panel \"{word}\" is named twice")
        chosen.append(panel)
    return chosen


def choose_limits(texts):
    """Per panel name, the (bottom, top) of --ylim PANEL=BOTTOM,TOP options; ValueError for a
    malformed one."""
    limits = {}
    for text in texts or ():
        name, _, values = text.partition("=")
        try:
            panel = choose_panels(name)[0]
            bottom, top = (float(v) for v in values.split(","))
        except ValueError as e:
            detail = f" ({e})" if "panel" in str(e) else ""
            raise ValueError(f"--ylim takes PANEL=BOTTOM,TOP, e.g. rho=0,1.1, not \"{text}\"{detail}")
        if not (math.isfinite(bottom) and math.isfinite(top) and bottom < top):
            raise ValueError(f"--ylim {text}: the bottom must lie below the top")
        limits[panel[0]] = (bottom, top)
    return limits


def _quantile(sorted_values, q):
    position = q * (len(sorted_values) - 1)
    below = int(math.floor(position))
    above = min(below + 1, len(sorted_values) - 1)
    return sorted_values[below] + (sorted_values[above] - sorted_values[below]) * (position - below)


def value_range(particle_values, exact_values):
    """(low, high) of a panel before its margin: the exact values and the particles without the
    outermost TRIM of them on each side; None when nothing is finite."""
    finite = sorted(v for v in particle_values if math.isfinite(v))
    exact = [v for v in exact_values if math.isfinite(v)]
    candidates = list(exact)
    if finite:
        candidates += [_quantile(finite, TRIM), _quantile(finite, 1.0 - TRIM)]
    if not candidates:
        return None
    return min(candidates), max(candidates)


def with_margin(low, high):
    pad = MARGIN * (high - low) if high > low else max(abs(high), 1.0) * MARGIN
    return low - pad, high + pad


def panel_limits(tables, panels=PANELS):
    """Per panel name, and for "x", the limits that hold the given (rows, line) pairs: the whole
    x range; for a quantity, the range of value_range over every pair, with a margin. `tables` may
    be a generator: one pair is held at a time."""
    low, high = {}, {}

    def widen(name, span):
        if span:
            low[name] = min(low.get(name, math.inf), span[0])
            high[name] = max(high.get(name, -math.inf), span[1])

    for rows, line in tables:
        xs = [v for v in [r[0] for r in rows] + list(line[0]) if math.isfinite(v)]
        widen("x", (min(xs), max(xs)) if xs else None)
        for name, column, _ in panels:
            widen(name, value_range([r[column] for r in rows], line[column]))
    limits = {name: with_margin(low[name], high[name]) for name in low if name != "x"}
    if "x" in low:
        pad = 0.02 * (high["x"] - low["x"]) if high["x"] > low["x"] else 0.5
        limits["x"] = (low["x"] - pad, high["x"] + pad)
    return limits


def describe(header, particles, kernel=None, dt=None, steps=None, configuration=None, width=100):
    """The title: time, particles (and the part of the tube they were compared in), kernel, time step and
    steps on the first line; then the configuration (the build's items), from the argument or else
    from the data file's "# configuration" line, wrapped to `width` characters."""
    time = header_number(header, "time")
    dim = header_number(header, "dim")
    parts = []
    if time is not None:
        parts.append(f"t = {time:.4g}")
    text = f"{particles} SPH particles"
    if dim:
        text += f" ({int(dim)}-D)"
    # The compared part: the window, and where the infinite-tube solution still holds.
    window = header_pair(header, "window")
    tube, holds = header_pair(header, "tube"), header_pair(header, "holds")
    if tube and holds and (holds[0] > tube[0] or holds[1] < tube[1]):
        window = (max(holds[0], window[0]), min(holds[1], window[1])) if window else holds
    if window:
        text += f" in {window[0]:.4g} <= x <= {window[1]:.4g}"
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


def make_figure(plt, count, xy=False, font_size=None):
    """A figure for `count` panels (one row of up to three, or two by two for four) and, with
    `xy`, a strip above them for the particles in the x-y plane; the panel axes in order, and the
    strip's axes (None without it). The axes share x."""
    if font_size:
        plt.rcParams.update({"font.size": font_size})
    columns = {1: 1, 2: 2, 3: 3, 4: 2}[count]
    rows = (count + columns - 1) // columns
    width = {1: 7.0, 2: 11.0, 3: 15.0}[columns]
    height = 3.9 * rows + (1.9 if xy else 0.0) + 0.5
    fig = plt.figure(figsize=(width, height))
    grid = fig.add_gridspec(rows + (1 if xy else 0), columns, height_ratios=([0.5] if xy else []) + [1.0] * rows)
    first = None
    axes = []
    strip = None
    if xy:
        strip = fig.add_subplot(grid[0, :])
        first = strip
    for k in range(count):
        r, c = divmod(k, columns)
        ax = fig.add_subplot(grid[r + (1 if xy else 0), c], sharex=first)
        first = first or ax
        axes.append(ax)
    return fig, axes, strip


def _mark_outside(ax, x, values, limits):
    """The particles beyond the limits as triangles at the edge; whether there were any."""
    bottom, top = limits
    above = [(xi, top) for xi, v in zip(x, values) if v > top]
    below = [(xi, bottom) for xi, v in zip(x, values) if v < bottom]
    for points, marker in ((above, "^"), (below, "v")):
        if points:
            ax.plot([p[0] for p in points], [p[1] for p in points], marker, color="tab:red", markersize=5,
                    clip_on=False, zorder=5, label=OUTSIDE_LABEL)
    return bool(above or below)


def _label_levels(ax, positions, apart=0.08):
    """The row of each wave label (0 on the axes, 1 above it): a label closer than `apart` of the
    x axis to the one before it on row 0 goes one row up, so that near waves (a contact just
    behind a shock) keep both labels readable."""
    low, high = ax.get_xlim()
    span = (high - low) or 1.0
    levels, last = [], None
    for position in positions:
        close = last is not None and (position - last) / span < apart
        levels.append(1 if close else 0)
        if not close:
            last = position
    return levels


def draw_state(axes, panels, rows, line, header, limits=None, fixed=None, labels_on=()):
    """The panels of one state on `axes`: the particles of `rows` as dots, the exact `line` (from
    exact_line), a labelled grey line at every wave, the part of the tube where the infinite-tube
    solution no longer holds shaded. `limits` maps a panel name (and "x") to its limits; missing
    ones are those of the state itself (panel_limits), and `fixed` (--ylim) wins over both. Wave
    labels go on the axes of `labels_on` (default: the first row)."""
    limits = dict(limits or {})
    own = panel_limits([(rows, line)], panels)
    x = [r[0] for r in rows]
    marks = waves(header)
    tube, holds = header_pair(header, "tube"), header_pair(header, "holds")
    labelled = labels_on or axes[:min(len(axes), 3 if len(axes) == 3 else 2 if len(axes) in (2, 4) else 1)]
    outside = False
    for ax, (name, column, _) in zip(axes, panels):
        for position, _ in marks:
            ax.axvline(position, color="0.8", linewidth=0.8, zorder=0)
        if tube and holds:
            for a, b in ((tube[0], holds[0]), (holds[1], tube[1])):
                if b > a:
                    ax.axvspan(a, b, color="0.93", zorder=0, linewidth=0)
        ax.plot(x, [r[column] for r in rows], ".", markersize=2.5, color="tab:blue", label=SPH_LABEL)
        ax.plot(line[0], line[column], "-", linewidth=1.3, color="black", label=EXACT_LABEL)
        bottom_top = (fixed or {}).get(name) or limits.get(name) or own.get(name)
        if bottom_top:
            ax.set_ylim(*bottom_top)
            outside = _mark_outside(ax, x, [r[column] for r in rows], bottom_top) or outside
        ax.set_ylabel(name)
        ax.grid(True, linewidth=0.3, alpha=0.5)
    x_limits = limits.get("x") or own.get("x")
    if x_limits:
        axes[0].set_xlim(*x_limits)
    for ax in labelled:
        shown = sorted((position, label) for position, label in marks
                       if not x_limits or x_limits[0] <= position <= x_limits[1])
        for (position, label), level in zip(shown, _label_levels(ax, [p for p, _ in shown])):
            ax.annotate(label, (position, 1.0), xycoords=("data", "axes fraction"), xytext=(0, 2 + 10 * level),
                        textcoords="offset points", ha="center", va="bottom", fontsize="small", color="0.35")
    columns = 3 if len(axes) == 3 else 2 if len(axes) in (2, 4) else 1
    for ax in axes[-columns:]:
        ax.set_xlabel("x")
    handles, names = axes[0].get_legend_handles_labels()
    if outside and OUTSIDE_LABEL not in names:
        handles.append(axes[0].plot([], [], "^", color="tab:red", markersize=5)[0])
        names.append(OUTSIDE_LABEL)
    keep = {}
    for handle, name in zip(handles, names):
        keep.setdefault(name, handle)
    axes[0].legend(list(keep.values()), list(keep.keys()), loc="best", fontsize="small")


def draw_xy(ax, positions, density, density_limits, header):
    """The particles in the x-y plane coloured by density (limits fixed by the caller, so that the
    colours mean the same in every frame), the ends of the tube as black lines. Returns the
    scatter, for the colour bar."""
    norm_low, norm_high = density_limits
    dots = ax.scatter([p[0] for p in positions], [p[1] for p in positions], c=density, s=3, cmap="viridis",
                      vmin=norm_low, vmax=norm_high, linewidths=0)
    tube = header_pair(header, "tube")
    if tube:
        for end in tube:
            ax.axvline(end, color="black", linewidth=1.2)
    ax.set_ylabel("y")
    ax.set_title("particles in the x-y plane, coloured by density", fontsize="small")
    return dots
