#!/usr/bin/python3
"""Study the alternatives of tessola's configuration against the exact solution.

Builds tessola once per alternative of the configuration record (one build directory,
reconfigured with TESSOLA_PARAM; only the main program recompiles), runs each to the time 0.2
(or to where it stops, with the reason), compares each state with the exact solution by
sph_compare, and writes:

    OUT/alternatives.md    the table: configuration, density, velocity, pressure and energy L1
                           errors, contact and shock position errors, energy change from the
                           conservation log, wall time and status
    OUT/alternatives.csv   the same numbers, for a spreadsheet or numpy
    OUT/alternatives.png   the density profiles of every alternative on the exact one, in groups,
                           over the whole tube and on the contact and the shock

OUT is out/study by default; the runs are kept in OUT/runs/NAME/ (conservation.csv, the result
files, tessola.log, sph_compare's report). Two runs go at a time (--jobs). The one-dimensional
tube is compared over the interior that its free ends have not disturbed, as tools/run_shock_tube.sh
does.

It prints its wall time and the CPU time of its builds and runs at the end.

Exit status: 0 when every alternative ran and was compared (a run that stops early or turns
unphysical is a result, reported in the table), also for --help, --version and --list; 1 when a
build, a comparison or the figure failed or --only names no alternative; 2 a bad command line;
3 when a program or library is missing.
"""

import concurrent.futures
import csv
import math
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import tool_common  # noqa: E402
PROGRAM = "study_alternatives.py"

TARGET_TIME = 0.2
ONE_D = "tube_setup=one_d dim=1 ghost_particles=false"

# name, configuration items (as for PARAM), group of the figure, label.
ALTERNATIVES = [
    ("delivered", "", "", "delivered (Gaussian kernel)"),
    ("cubic_spline", "kernel_type=cubic_spline", "Kernel", "cubic spline kernel"),
    ("quintic_spline", "kernel_type=quintic_spline", "Kernel", "quintic spline kernel"),
    ("summation", "density_by_summation=true h_update=none", "Density",
     "summation density, fixed h"),
    ("summation_normalised", "density_by_summation=true density_normalisation=true h_update=none", "Density",
     "normalised summation density, fixed h"),
    ("force_form_1", "force_form=density_product", "Force and smoothing length",
     "force form 1, (p_i + p_j)/(rho_i rho_j)"),
    ("h_none", "h_update=none", "Force and smoothing length", "fixed h"),
    ("h_volume", "h_update=volume", "Force and smoothing length", "h from the volume"),
    ("h_two_state", "h_update=two_state", "Force and smoothing length", "h from the two states"),
    ("direct_search", "pair_search=direct_find", "Search and walls", "direct search, pair-mean h"),
    ("ghost_band_search_h", "ghost_band=search_h", "Search and walls", "ghost band as wide as the search"),
    ("virtual_particles", "virtual_particles=true ghost_particles=false", "Search and walls",
     "virtual wall particles"),
    ("no_slip_ghosts", "ghost_reverse_vx=true", "Search and walls", "ghosts with reversed x-velocity"),
    ("wall_repulsion", "external_forces=true wall_repulsion=true", "Search and walls", "ghosts and wall repulsion"),
    ("artificial_heat", "artificial_heat=true", "Dissipation", "artificial heat"),
    ("velocity_averaging", "velocity_averaging=true", "Dissipation", "average-velocity correction"),
    ("no_artificial_viscosity", "artificial_viscosity=false", "Dissipation", "no artificial viscosity"),
    ("one_d", ONE_D, "One-dimensional tube", "1-D tube, 800 particles"),
    # The adaptive scheme (scheme=adaptive) and the share of each of its parts: the scheme with
    # the part switched off or put back to the delivered one, and parts added to the delivered scheme.
    ("adaptive", "scheme=adaptive", "Adaptive scheme", "adaptive scheme"),
    ("adaptive_h_divergence", "scheme=adaptive h_update=divergence", "Adaptive scheme",
     "adaptive, h from the divergence"),
    ("adaptive_continuity", "scheme=adaptive density_by_summation=false ghost_density_mirror=false",
     "Adaptive scheme", "adaptive, continuity density"),
    ("adaptive_no_mirror", "scheme=adaptive ghost_density_mirror=false", "Adaptive scheme",
     "adaptive, ghosts' own summed density"),
    ("adaptive_own_band", "scheme=adaptive ghost_band=own_h", "Adaptive scheme", "adaptive, ghost band own_h"),
    ("adaptive_no_switch", "scheme=adaptive viscosity_switch=false", "Adaptive scheme",
     "adaptive, viscosity alpha 1 everywhere"),
    ("adaptive_mu_viscosity", "scheme=adaptive viscosity_switch=false viscosity_form=mu_term", "Adaptive scheme",
     "adaptive, the delivered viscosity"),
    ("adaptive_no_conductivity", "scheme=adaptive conductivity=0", "Adaptive scheme", "adaptive, no conductivity"),
    ("adaptive_isothermal_c", "scheme=adaptive adiabatic_sound_speed=false", "Adaptive scheme",
     "adaptive, c = sqrt(p / rho)"),
    ("adaptive_fixed_step", "scheme=adaptive time_step_control=fixed", "Adaptive scheme",
     "adaptive, the delivered fixed step"),
    ("adaptive_gaussian", "scheme=adaptive kernel_type=gaussian h_factor=1.3", "Adaptive scheme",
     "adaptive, Gaussian kernel, eta 1.3"),
    ("delivered_conductivity", "conductivity=0.25", "Adaptive scheme", "delivered with the conductivity"),
    ("delivered_switch", "viscosity_form=signal_velocity viscosity_switch=true adiabatic_sound_speed=true",
     "Adaptive scheme", "delivered with the switched viscosity"),
    ("adaptive_one_d", ONE_D + " scheme=adaptive", "Adaptive scheme", "adaptive 1-D tube, 800 particles"),
]


class StudyError(Exception):
    pass


class Missing(Exception):
    pass


def read_config(program):
    """The report of tessola_config built with the same items as the program (beside it as
    PROGRAM.config): set-up, time step, the steps that reach the time 0.2, and more."""
    try:
        out = subprocess.run([program + ".config"], capture_output=True, text=True)
    except OSError as e:
        raise StudyError(f"{program}.config: {e.strerror}")
    if out.returncode != 0:
        raise StudyError(f"{program}.config failed (exit status {out.returncode})")
    config = dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line)
    missing = [key for key in ("setup", "dt", "steps") if key not in config]
    if missing:
        raise StudyError(f"{program}.config did not report {', '.join(missing)}")
    return config


def interior_window(t):
    """The interior of the one-dimensional tube that its free ends (x = -0.8, 0.8) have not disturbed
    at time t: their rarefactions run inward at the sound speeds sqrt(1.4 p / rho) of the two gases,
    and the particles feel them ahead of the exact front (margin 0.03 + 0.15 t). The same window as
    in tools/run_shock_tube.sh, which gives the measurements behind the margin."""
    margin = 0.03 + 0.15 * t
    low = -0.8 + math.sqrt(1.4) * t + margin
    high = 0.8 - math.sqrt(1.4 * 0.1795 / 0.25) * t - margin
    return (round(low, 3), round(high, 3)) if low < high else None


def build(build_dir, name, param, bin_dir, first):
    """Builds tessola and tessola_config with the configuration items `param` and copies them to
    bin_dir/name and bin_dir/name.config."""
    log = os.path.join(bin_dir, name + ".build.log")
    configure = ["cmake", "-S", TOP, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DTESSOLA_BUILD_TESTS=OFF",
                 "-DTESSOLA_BUILD_BENCH=OFF", "-DTESSOLA_SANITIZE=OFF", "-DTESSOLA_PARAM=" + param]
    targets = ["tessola", "tessola_config", "sph_compare"] if first else ["tessola", "tessola_config"]
    with open(log, "w") as f:
        for command in (configure, ["cmake", "--build", build_dir, "-j", "2", "--target", *targets]):
            if subprocess.run(command, stdout=f, stderr=subprocess.STDOUT).returncode != 0:
                raise StudyError(f"{name}: the build failed; see {log}")
    program = os.path.join(bin_dir, name)
    shutil.copy2(os.path.join(build_dir, "solver", "tessola"), program)
    shutil.copy2(os.path.join(build_dir, "solver", "tessola_config"), program + ".config")
    return program


def read_log(path):
    """The rows of a conservation log as dictionaries of numbers (an empty field is None)."""
    rows = []
    try:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                rows.append({k: (float(v) if v not in ("", None) else None) for k, v in row.items()})
    except OSError:
        pass
    return rows


def run_alternative(program, name, param, config, runs, timeout):
    """Runs one alternative to the target time in runs/name, with the time step and steps that
    its configuration report `config` gives; what happened."""
    dt = float(config["dt"])
    steps = int(config["steps"])
    one_d = config["setup"] == "one_d"
    home = os.path.join(runs, name)
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("work", "data1", "data2"):
        os.makedirs(os.path.join(home, sub))
    data = os.path.join(home, "data1" if one_d else "data2")
    start = time.monotonic()
    status = None
    try:
        with open(os.path.join(home, "tessola.log"), "w") as console:
            exit_status = subprocess.run([program], input=f"{steps}\n0\n", text=True, stdout=console,
                                         stderr=subprocess.STDOUT, cwd=os.path.join(home, "work"),
                                         timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        exit_status = None
        status = f"stopped: no end after {timeout:.0f} s"
    seconds = time.monotonic() - start

    log = read_log(os.path.join(data, "conservation.csv"))
    last = log[-1] if log else None
    if status is None and exit_status != 0:
        # The program's error message: its first line and the line after it, which names the
        # particle or the file.
        with open(os.path.join(home, "tessola.log"), errors="replace") as f:
            lines = [" ".join(line.split()) for line in f if line.strip()]
        first = next((k for k in range(len(lines)) if lines[k].startswith(">>>")), None)
        if first is None:
            reason = lines[-1] if lines else "no output"
        else:
            reason = lines[first].split(":", 1)[-1].strip()
            if first + 1 < len(lines):
                reason += "; " + lines[first + 1]
        reason = reason.replace("|", "/")
        # The log has a row every 20 steps: the run stopped in the 20 steps after its last row.
        after = int(last["step"]) if last else 0
        status = f"stopped in steps {after + 1}-{after + 20} (exit status {exit_status}): {reason}"
    # A state that is no longer a number: the first logged step where the totals are not finite.
    unphysical = next((row for row in log if not all(math.isfinite(v) for k, v in row.items()
                                                     if v is not None and k != "wall_seconds_per_step")), None)
    if unphysical is not None:
        status = (status + "; " if status else "") + f"not finite from step {int(unphysical['step'])}"
    drift = None
    finite_rows = [row for row in log if row is not unphysical and math.isfinite(row["relative_energy_change"])]
    if finite_rows:
        drift = finite_rows[-1]["relative_energy_change"]
    return {"name": name, "param": param, "one_d": one_d, "steps": steps, "dt": dt, "data": data, "seconds": seconds,
            "status": status or "done", "energy_change": drift,
            "last_step": int(last["step"]) if last else 0}


def read_summary(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            values[key] = value
    return values


def compare(sph_compare, result):
    """Compares the last result files of a run with the exact solution (the data and the summary
    beside them); adds the numbers to the result."""
    data = result["data"]
    xv = os.path.join(data, "f_xv.txt")
    if not os.path.exists(xv):
        result["compared"] = False
        return result
    with open(xv) as f:
        state_time = float(f.readline().split()[2])
    command = [sph_compare, "--data", os.path.join(data, "particles.txt"),
               "--profile", os.path.join(data, "profile.txt"), "--summary", os.path.join(data, "summary.txt")]
    command += ["--configuration", result["param"] or "delivered"]
    if result["one_d"]:
        window = interior_window(state_time)
        if window:
            command += ["--x-window", "%g,%g" % window]
    command.append(data)
    with open(os.path.join(data, "report.txt"), "w") as report:
        status = subprocess.run(command, stdout=report, stderr=subprocess.PIPE, text=True)
    if status.returncode != 0:
        raise StudyError(f"{result['name']}: sph_compare failed: {status.stderr.strip()}")
    summary = read_summary(os.path.join(data, "summary.txt"))
    result["compared"] = True
    result["time"] = state_time
    for key in ("rho.L1", "vx.L1", "p.L1", "e.L1"):
        result[key] = float(summary[key])
    for wave in ("contact", "right_shock"):
        exact, sph = float(summary["exact." + wave]), float(summary.get("sph." + wave, "nan"))
        result[wave] = sph - exact
    result["particles"] = int(summary["compared_particles"])
    return result


def number(value, form="%.2e"):
    if value is None:
        return "-"
    if isinstance(value, float) and not math.isfinite(value):
        return "not finite"
    return form % value


def write_table(results, out):
    """The table in Markdown and in CSV."""
    delivered = next((r for r in results if r["name"] == "delivered" and r.get("compared")), None)
    header = ["configuration", "density L1", "vs delivered", "velocity L1", "pressure L1", "energy L1",
              "contact", "shock", "energy change", "wall time", "status"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    rows = []
    for r in results:
        compared = r.get("compared")
        ratio = (r["rho.L1"] / delivered["rho.L1"]) if compared and delivered else None
        status = r["status"]
        if compared and r["time"] < TARGET_TIME - 1e-6:
            status += f" (compared at t = {r['time']:.3g})"
        if compared and r["one_d"]:
            status += f" (compared over {r['particles']} particles of the interior)"
        cells = [f"`{r['param']}`" if r["param"] else "delivered",
                 number(r.get("rho.L1")) if compared else "-",
                 number(ratio, "%.2f") if ratio is not None else "-",
                 number(r.get("vx.L1")) if compared else "-",
                 number(r.get("p.L1")) if compared else "-",
                 number(r.get("e.L1")) if compared else "-",
                 number(r.get("contact"), "%+.4f") if compared else "-",
                 number(r.get("right_shock"), "%+.4f") if compared else "-",
                 number(r["energy_change"], "%+.1e"),
                 "%.1f s" % r["seconds"],
                 status]
        lines.append("| " + " | ".join(cells) + " |")
        rows.append([r["name"], r["param"], r.get("rho.L1"), r.get("vx.L1"), r.get("p.L1"), r.get("e.L1"),
                     r.get("contact"), r.get("right_shock"), r["energy_change"], round(r["seconds"], 2),
                     r["last_step"], r.get("time"), r["status"]])
    with open(os.path.join(out, "alternatives.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out, "alternatives.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name", "configuration", "density_L1", "velocity_L1", "pressure_L1", "energy_L1",
                    "contact_error", "shock_error", "relative_energy_change", "wall_seconds", "last_step",
                    "time", "status"])
        w.writerows(rows)
    return "\n".join(lines)


def density_line(path, one_d):
    """x and the SPH density of a compared state (sph_compare --data): for the two-dimensional
    tube the mean over the particles of each column of width 0.0025, for the one-dimensional tube
    the particles themselves, in increasing x."""
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            rows.append((float(fields[0]), float(fields[1])))
    rows = [r for r in rows if math.isfinite(r[0]) and math.isfinite(r[1])]
    rows.sort()
    if one_d:
        return [r[0] for r in rows], [r[1] for r in rows]
    columns = {}
    for x, rho in rows:
        columns.setdefault(math.floor(x / 0.0025), []).append((x, rho))
    xs, ys = [], []
    for key in sorted(columns):
        members = columns[key]
        xs.append(sum(m[0] for m in members) / len(members))
        ys.append(sum(m[1] for m in members) / len(members))
    return xs, ys


def exact_line(path):
    xs, ys = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            xs.append(float(fields[0]))
            ys.append(float(fields[1]))
    return xs, ys


def draw_figure(results, path):
    """One row per group: the whole tube, the rarefaction's head, and the contact and the shock;
    the exact density in black, the delivered run in grey, the group's alternatives in colour."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    by_name = {r["name"]: r for r in results}
    delivered = by_name.get("delivered")
    groups = []
    for _, _, group, _ in ALTERNATIVES:
        if group and group not in groups:
            groups.append(group)
    labels = {name: label for name, _, _, label in ALTERNATIVES}
    views = [("whole tube", (-0.4, 0.4), (0.1, 1.1)), ("rarefaction head", (-0.30, -0.12), (0.6, 1.05)),
             ("contact and shock", (0.06, 0.34), (0.15, 0.7))]
    # The views, and a last column for the legend of each row.
    fig, axes = plt.subplots(len(groups), len(views) + 1, figsize=(17, 3.0 * len(groups)),
                             gridspec_kw={"width_ratios": [1.6, 1, 1.3, 0.95]})
    colours = ["tab:blue", "tab:red", "tab:green", "tab:purple", "tab:orange"]
    for row, group in enumerate(groups):
        members = [r for r in results if next(g for n, _, g, _ in ALTERNATIVES if n == r["name"]) == group]
        one_d = group == "One-dimensional tube"
        reference = next((m for m in members if m.get("compared")), None) if one_d else delivered
        for col, (title, xlim, ylim) in enumerate(views):
            ax = axes[row][col]
            if reference and reference.get("compared"):
                ex, ey = exact_line(os.path.join(reference["data"], "profile.txt"))
                ax.plot(ex, ey, "-", color="black", linewidth=1.6, label="exact", zorder=5)
            if delivered and delivered.get("compared") and not one_d:
                dx, dy = density_line(os.path.join(delivered["data"], "particles.txt"), False)
                ax.plot(dx, dy, "-", color="0.6", linewidth=2.2, label=labels["delivered"], zorder=1)
            for k, r in enumerate(members):
                label = labels[r["name"]]
                if r["status"] != "done":
                    label += "\n(" + r["status"].split(" (")[0].split(":")[0]
                    label += f", drawn at t = {r['time']:.3g})" if r.get("compared") else ")"
                if not r.get("compared"):  # stopped before it saved a state: in the legend only
                    ax.plot([], [], " ", label=label + ", no state")
                    continue
                x, y = density_line(os.path.join(r["data"], "particles.txt"), r["one_d"])
                ax.plot(x, y, ".-" if r["one_d"] else "-", color=colours[k % len(colours)],
                        linewidth=1.0, markersize=2, label=label, zorder=3,
                        alpha=1.0 if r["status"] == "done" else 0.55)
            ax.set_xlim(*xlim)
            ax.set_ylim(*ylim)
            ax.grid(True, linewidth=0.3, alpha=0.5)
            if row == 0:
                ax.set_title(title, fontsize=11)
            if col == 0:
                ax.set_ylabel(group + "\ndensity", fontsize=10)
            if row == len(groups) - 1:
                ax.set_xlabel("x")
        handles, texts = axes[row][0].get_legend_handles_labels()
        axes[row][-1].axis("off")
        axes[row][-1].legend(handles, texts, loc="center left", fontsize=9, frameon=False)
        if one_d and reference:
            window = interior_window(reference["time"])
            axes[row][0].set_xlim(window if window else (-0.8, 0.8))
    fig.suptitle("Shock tube at t = 0.2: density of each alternative against the exact solution "
                 "(two-dimensional runs: the mean of each column of particles)", fontsize=12)
    fig.tight_layout(rect=(0, 0, 1, 0.98))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main(argv):
    parser = tool_common.parser(PROGRAM, __doc__, exit_text="")
    parser.add_argument("--out", default=os.path.join(TOP, "out", "study"), help="directory of the study (default out/study)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default 2)")
    parser.add_argument("--only", nargs="+", metavar="NAME", help="only these alternatives (delivered is always run)")
    parser.add_argument("--list", action="store_true", help="list the alternatives and stop")
    parser.add_argument("--skip-build", action="store_true", help="use the programs of an earlier study in OUT/bin")
    parser.add_argument("--timeout", type=float, default=900, help="seconds a run may take (default 900)")
    args = parser.parse_args(argv)

    if args.list:
        for name, param, _, label in ALTERNATIVES:
            print(f"{name:24s} {label:42s} {param}")
        return 0
    chosen = [a for a in ALTERNATIVES if not args.only or a[0] in args.only or a[0] == "delivered"]
    unknown = set(args.only or []) - {a[0] for a in ALTERNATIVES}
    if unknown:
        print(f"{PROGRAM}: no alternative named {', '.join(sorted(unknown))} (--list names them)", file=sys.stderr)
        return 1
    for tool in ("cmake",):
        if shutil.which(tool) is None:
            print(f"{PROGRAM}: {tool} is not installed", file=sys.stderr)
            return tool_common.EXIT_MISSING

    out = os.path.abspath(args.out)
    build_dir, bin_dir, runs = (os.path.join(out, sub) for sub in ("build", "bin", "runs"))
    for d in (bin_dir, runs):
        os.makedirs(d, exist_ok=True)
    sph_compare = os.path.join(build_dir, "tools", "sph_compare")
    started = time.monotonic()
    failures = []

    # The builds, one after the other in one build directory; then the runs, --jobs at a time.
    programs = {}
    for k, (name, param, _, _) in enumerate(chosen):
        program = os.path.join(bin_dir, name)
        if args.skip_build:
            if not os.path.exists(program):
                print(f"{PROGRAM}: {program} is missing: run without --skip-build", file=sys.stderr)
                return tool_common.EXIT_MISSING
            programs[name] = program
            continue
        print(f"== build {k + 1}/{len(chosen)}: {name} {param}", flush=True)
        try:
            programs[name] = build(build_dir, name, param, bin_dir, first=k == 0)
        except StudyError as e:
            print(f"   {e}", flush=True)
            failures.append(str(e))
    if not os.path.exists(sph_compare):
        print(f"{PROGRAM}: {sph_compare} is missing", file=sys.stderr)
        return tool_common.EXIT_MISSING
    configs = {}
    for name, program in programs.items():
        try:
            configs[name] = read_config(program)
        except StudyError as e:
            print(f"   {e}", flush=True)
            failures.append(str(e))

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(run_alternative, programs[name], name, param, configs[name], runs, args.timeout): name
                   for name, param, _, _ in chosen if name in configs}
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            try:
                compare(sph_compare, r)
            except StudyError as e:
                failures.append(str(e))
                r["compared"] = False
            print(f"== run {r['name']}: {r['status']}, {r['seconds']:.1f} s"
                  + (f", density L1 {r['rho.L1']:.3e}" if r.get("compared") else ""), flush=True)
            results.append(r)
    order = [a[0] for a in ALTERNATIVES]
    results.sort(key=lambda r: order.index(r["name"]))

    table = write_table(results, out)
    figure = os.path.join(out, "alternatives.png")
    try:
        draw_figure(results, figure)
    except ImportError:
        print(f"{PROGRAM}: matplotlib is not installed for {sys.executable}: no figure", file=sys.stderr)
        failures.append("no figure")
        figure = None
    print()
    print(table)
    print()
    print(f"== table: {os.path.join(out, 'alternatives.md')} (and alternatives.csv)")
    if figure:
        print(f"== figure: {figure}")
    print(f"== the study took {tool_common.elapsed_text(started)}")
    for failure in failures:
        print(f"{PROGRAM}: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
