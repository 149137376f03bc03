#!/usr/bin/python3
"""Convergence study of tessola against the exact solution of the shock tube.

    make convergence            # or: /usr/bin/python3 tools/convergence_study.py

Runs the one-dimensional tube at the resolutions k = 2, 4, 8, 16, 32 and the two-dimensional tube
at k = 2, 4, 8 (1x, 2x and 4x the delivered resolution per direction) to t = 0.2, each in the
delivered scheme and in the adaptive one (scheme=adaptive: smoothing lengths from the density,
switched viscosity, conductivity, the Courant step to t = 0.2), compares every run with the exact
solution through sph_compare, and prints a table: particles, spacing, time step, the L1 errors of
density, velocity, pressure and internal energy with the observed order of convergence from the
resolution before, first of the delivered scheme and then of the adaptive one, the position
errors of the contact and the shock, and the wall time of each run. It writes the table as
Markdown and a log-log figure of the L1 errors against the particle spacing with the fitted
slopes, the delivered scheme in solid lines and the adaptive one dashed. --schemes delivered
(or adaptive) runs one of them alone.

Each configuration is its own build of tessola (TESSOLA_PARAM): one build directory outside the
source tree is reconfigured for each, so only the program's own source recompiles, and the
program is copied out. tessola_config, built beside it with the same items, gives the particle
count, the spacing, the time step and the number of steps that reaches t = 0.2. Builds go one
after another; the runs go two at a time (--jobs), the largest first.

One method at every resolution. The time step and the capacities follow the resolution. The
two-dimensional tube is run with ghost_band=search_h at every resolution, the delivered one
included: the mirror walls reach as far as the pair search (the delivered resolution alone keeps
the particle's own band by default, so that the delivered run stays as it was). The
one-dimensional tube has free ends that expand into empty space; only the interior that their
rarefactions have not reached by t = 0.2 is compared (--x-window -0.5,0.5).

Output in --output (default out/convergence): convergence.md (the table), convergence.png (the
figure), summary_*.txt (every number of each comparison), and runs/ and bin/ with the runs and
the programs. The exit status is 1 when a build fails, a run does not reach t = 0.2 or the density
error fails to fall at a doubling of the resolution. It prints its wall time and the CPU time of its
builds and runs at the end.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import tool_common  # noqa: E402
END_TIME = 0.2
# The part of the one-dimensional tube that the rarefactions of its free ends have not reached at
# t = 0.2: their heads lie at x = -0.8 + 1.18 t = -0.563 and 0.8 - 1.00 t = 0.600, and the SPH
# profile departs from the exact one a few smoothing lengths inward of them.
WINDOW_1D = (-0.5, 0.5)
QUANTITIES = [("rho", "density"), ("vx", "velocity"), ("p", "pressure"), ("e", "energy")]
ONE_D = "tube_setup=one_d dim=1 ghost_particles=false"
SCHEMES = ("delivered", "adaptive")


def tubes():
    """(set-up, k, build items of the delivered scheme) of every tube, in the order of the table."""
    runs = [("1-D", k, f"{ONE_D} resolution={k}") for k in (2, 4, 8, 16, 32)]
    runs += [("2-D", k, f"resolution={k} ghost_band=search_h") for k in (2, 4, 8)]
    return runs


def series(schemes=SCHEMES):
    """(set-up, k, scheme, build items) of every run."""
    return [(setup, k, scheme, items + (" scheme=adaptive" if scheme == "adaptive" else ""))
            for setup, k, items in tubes() for scheme in schemes]


def cost(setup, k, scheme="delivered"):
    """Particles times steps: 400 k x 40 k in one dimension, 800 k^2 x 200 k in two; the adaptive
    scheme's Courant steps and pair terms about ten times that in one dimension, three in two."""
    base = 16000 * k * k if setup == "1-D" else 160000 * k ** 3
    return base * (1 if scheme == "delivered" else 10 if setup == "1-D" else 3)


def run_command(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{r.stdout[-3000:]}{r.stderr[-3000:]}")
    return r.stdout


def configure(build, items):
    run_command(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DTESSOLA_BUILD_TESTS=OFF",
                 "-DTESSOLA_BUILD_BENCH=OFF", "-DTESSOLA_SANITIZE=OFF", f"-DTESSOLA_PARAM={items}"])


def build_variant(build, items, dest):
    """tessola and tessola_config of one configuration, copied to dest; returns the report."""
    configure(build, items)
    run_command(["cmake", "--build", build, "-j2", "--target", "tessola", "tessola_config"])
    os.makedirs(dest, exist_ok=True)
    for name in ("tessola", "tessola_config"):
        shutil.copy2(os.path.join(build, "solver", name), os.path.join(dest, name))
    report = run_command([os.path.join(dest, "tessola_config")])
    return dict(line.split("=", 1) for line in report.splitlines() if "=" in line)


def run_variant(bin_dir, cfg, run_dir):
    """Runs the configuration's steps in run_dir/work; returns the exit status and wall time."""
    shutil.rmtree(run_dir, ignore_errors=True)
    for d in ("work", "data1", "data2"):
        os.makedirs(os.path.join(run_dir, d))
    start = time.monotonic()
    with open(os.path.join(run_dir, "tessola.log"), "w") as log:
        r = subprocess.run([os.path.join(bin_dir, "tessola")], input=f"{cfg['steps']}\n0\n", text=True,
                           stdout=log, stderr=subprocess.STDOUT, cwd=os.path.join(run_dir, "work"))
    return r.returncode, time.monotonic() - start


def compare(sph_compare, data_dir, setup, items, summary):
    """The numbers of sph_compare's summary as a dict; None when it fails."""
    cmd = [sph_compare, data_dir, "--summary", summary, "--configuration", items]
    if setup == "1-D":
        cmd += ["--x-window", f"{WINDOW_1D[0]},{WINDOW_1D[1]}"]
    if subprocess.run(cmd, capture_output=True, text=True).returncode != 0:
        return None
    return tool_common.read_summary(summary)


def observed_order(coarse, fine):
    """log(e_coarse / e_fine) / log(h_coarse / h_fine) of the key between two results."""
    return lambda key: (math.log(coarse["l1"][key] / fine["l1"][key]) / math.log(coarse["h"] / fine["h"])
                        if coarse["l1"].get(key) and fine["l1"].get(key) else None)


def fitted_slope(hs, values):
    """Least-squares slope of log(value) against log(h)."""
    pts = [(math.log(h), math.log(v)) for h, v in zip(hs, values) if v]
    if len(pts) < 2:
        return None
    mx = sum(p[0] for p in pts) / len(pts)
    my = sum(p[1] for p in pts) / len(pts)
    return sum((p[0] - mx) * (p[1] - my) for p in pts) / sum((p[0] - mx) ** 2 for p in pts)


def number(x):
    return "-" if x is None or (isinstance(x, float) and math.isnan(x)) else f"{x:.3e}"


def table(rows_by_tube, schemes=SCHEMES):
    """One row per tube: its set-up, then for each scheme the L1 errors with their orders, the
    contact and shock errors and the wall time. rows_by_tube: {scheme: result} per tube."""
    head = ["set-up", "k", "particles", "spacing", "dt", "steps"]
    for scheme in schemes:
        tag = "" if scheme == "delivered" else f"{scheme} "
        head += [f"{tag}L1 {label} (order)" for _, label in QUANTITIES]
        head += [f"{tag}contact error", f"{tag}shock error", f"{tag}wall time s"]
    rows, previous = [], {}
    for by_scheme in rows_by_tube:
        first = by_scheme[schemes[0]]
        cfg = first["cfg"]
        cells = [first["setup"], str(first["k"]), cfg["particles"], f"{float(cfg['spacing']):.5g}",
                 f"{float(cfg['dt']):.4g}", cfg["steps"]]
        for scheme in schemes:
            r = by_scheme[scheme]
            key_before = (r["setup"], scheme)
            order = observed_order(previous[key_before], r) if key_before in previous and r["l1"] else None
            for key, _ in QUANTITIES:
                text = number(r["l1"].get(key))
                p = order(key) if order else None
                cells.append(text + (f" ({p:.2f})" if p is not None else ""))
            cells += [number(r["contact_error"]), number(r["shock_error"]), f"{r['wall']:.1f}"]
            if r["l1"]:
                previous[key_before] = r
        rows.append(cells)
    return head, rows


def slopes(results, schemes=SCHEMES):
    out = {}
    for scheme in schemes:
        for setup in ("1-D", "2-D"):
            rs = [r for r in results if r["setup"] == setup and r["scheme"] == scheme and r["l1"]]
            out[(setup, scheme)] = {key: fitted_slope([r["h"] for r in rs], [r["l1"][key] for r in rs])
                                    for key, _ in QUANTITIES}
    return out


def slope_text(fits):
    return "; ".join(f"{setup} {scheme} " + ", ".join(f"{label} {fits[(setup, scheme)][key]:.2f}"
                                                      for key, label in QUANTITIES
                                                      if fits[(setup, scheme)][key] is not None)
                     for setup, scheme in fits)


def markdown(head, rows, fits):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(row) + " |" for row in rows]
    out += ["", f"Fitted slopes of log L1 against log spacing: {slope_text(fits)}."]
    return "\n".join(out) + "\n"


def plain(head, rows):
    widths = [max(len(head[c]), *(len(row[c]) for row in rows)) for c in range(len(head))]
    lines = ["  ".join(h.rjust(w) for h, w in zip(head, widths))]
    lines += ["  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in rows]
    return "\n".join(lines) + "\n"


def plot(plt, results, fits, path):
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.6), constrained_layout=True)
    schemes = sorted({r["scheme"] for r in results}, key=SCHEMES.index)
    for ax, setup in zip(axes, ("1-D", "2-D")):
        ks = ""
        for scheme, line in zip(schemes, ("-", "--")):
            rs = [r for r in results if r["setup"] == setup and r["scheme"] == scheme and r["l1"]]
            hs = [r["h"] for r in rs]
            tag = "" if scheme == "delivered" else f"{scheme} "
            for (key, label), marker, colour in zip(QUANTITIES, "osD^", ("C0", "C1", "C2", "C3")):
                s = fits[(setup, scheme)][key]
                ax.loglog(hs, [r["l1"][key] for r in rs], marker + line, color=colour,
                          mfc="none" if scheme != "delivered" else colour,
                          label=f"{tag}{label}: slope {s:.2f}" if s is not None else f"{tag}{label}")
            if hs and scheme == schemes[0]:
                h0, e0 = hs[0], rs[0]["l1"]["rho"]
                ax.loglog([hs[0], hs[-1]], [e0, e0 * hs[-1] / h0], "k:", lw=1, label="first order")
            ks = ks or ", ".join(str(r["k"]) for r in rs)
        if setup == "1-D":
            ax.set_title(f"1-D tube, k = {ks}: x in [{WINDOW_1D[0]}, {WINDOW_1D[1]}] at t = 0.2")
            ax.set_xlabel("particle spacing of the right gas (the left gas: a quarter of it)")
        else:
            ax.set_title(f"2-D tube, k = {ks}: the whole tube at t = 0.2")
            ax.set_xlabel("particle spacing")
        ax.set_ylabel("L1 error")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, ncol=2 if len(schemes) > 1 else 1)
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    ap = tool_common.parser("convergence_study.py", __doc__)
    ap.add_argument("--output", default=os.path.join(ROOT, "out", "convergence"),
                    help="directory of the table, the figure, the runs and the programs (default out/convergence)")
    ap.add_argument("--build-dir", default=os.path.join(tempfile.gettempdir(), "tessola-convergence-build"),
                    help="the build directory, reconfigured for every configuration (default in the system's "
                         "temporary directory, outside the source tree)")
    ap.add_argument("--jobs", type=int, default=2, help="runs at a time (default 2)")
    ap.add_argument("--schemes", default=",".join(SCHEMES),
                    help="the schemes to run, separated by commas (default delivered,adaptive)")
    args = ap.parse_args()
    schemes = tuple(x for x in SCHEMES if x in args.schemes.split(","))
    if not schemes:
        ap.error(f"--schemes: none of {', '.join(SCHEMES)}")

    # The figure needs matplotlib: known before the runs, not after them.
    try:
        plt = tool_common.pyplot("convergence_study.py")
    except tool_common.MissingPackage as e:
        print(e, file=sys.stderr)
        return tool_common.EXIT_MISSING

    out = os.path.abspath(args.output)
    build = os.path.abspath(args.build_dir)
    os.makedirs(os.path.join(out, "bin"), exist_ok=True)
    started = time.monotonic()

    # sph_compare does not depend on the configuration: built once.
    print(f"== building sph_compare in {build}", flush=True)
    configure(build, "")
    run_command(["cmake", "--build", build, "-j2", "--target", "sph_compare"])
    sph_compare = os.path.join(out, "bin", "sph_compare")
    shutil.copy2(os.path.join(build, "tools", "sph_compare"), sph_compare)

    results = {}
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        started_runs = []
        for setup, k, scheme, items in sorted(series(schemes), key=lambda s: -cost(s[0], s[1], s[2])):
            name = f"{setup[0]}d_k{k}" + ("" if scheme == "delivered" else f"_{scheme}")
            print(f"== {setup} k = {k}: building with {items}", flush=True)
            bin_dir = os.path.join(out, "bin", name)
            cfg = build_variant(build, items, bin_dir)
            run_dir = os.path.join(out, "runs", name)
            print(f"   running {cfg['particles']} particles, {cfg['steps']} steps of {float(cfg['dt']):.4g}", flush=True)
            started_runs.append((setup, k, scheme, items, name, cfg, run_dir,
                                 pool.submit(run_variant, bin_dir, cfg, run_dir)))
        for setup, k, scheme, items, name, cfg, run_dir, done in started_runs:
            status, wall = done.result()
            data = os.path.join(run_dir, cfg["data_dir"].strip("./"))
            values = compare(sph_compare, data, setup, items, os.path.join(out, f"summary_{name}.txt")) \
                if status == 0 else None
            r = {"setup": setup, "k": k, "scheme": scheme, "cfg": cfg, "h": float(cfg["spacing"]), "wall": wall, "status": status,
                 "l1": {}, "time": None, "contact_error": None, "shock_error": None}
            if values:
                r["time"] = values.get("time")
                r["l1"] = {key: values.get(f"{key}.L1") for key, _ in QUANTITIES}
                for wave in ("contact", "right_shock"):
                    if isinstance(values.get(f"sph.{wave}"), float):
                        r["contact_error" if wave == "contact" else "shock_error"] = \
                            abs(values[f"sph.{wave}"] - values[f"exact.{wave}"])
            results[(setup, k, scheme)] = r
            print(f"   {setup} k = {k} {scheme}: exit status {status}, {wall:.1f} s", flush=True)

    ordered = [results[(setup, k, scheme)] for setup, k, scheme, _ in series(schemes)]
    head, rows = table([{scheme: results[(setup, k, scheme)] for scheme in schemes} for setup, k, _ in tubes()],
                       schemes)
    fits = slopes(ordered, schemes)
    print()
    print(plain(head, rows))
    print(f"Fitted slopes of log L1 against log spacing: {slope_text(fits)}.")
    print(f"Runs two at a time; wall times on a shared machine vary with its load. "
          f"Whole study: {tool_common.elapsed_text(started)}.")
    with open(os.path.join(out, "convergence.md"), "w") as f:
        f.write(markdown(head, rows, fits))
    plot(plt, ordered, fits, os.path.join(out, "convergence.png"))
    print(f"table: {os.path.join(out, 'convergence.md')}\nfigure: {os.path.join(out, 'convergence.png')}")

    failed = False
    for r in ordered:
        if r["status"] != 0 or r["time"] is None or abs(r["time"] - END_TIME) > 1e-6:
            print(f"{r['setup']} k = {r['k']} {r['scheme']}: the run did not reach t = {END_TIME} "
                  f"(exit status {r['status']}, "
                  f"see {os.path.join(out, 'runs')})")
            failed = True
    for setup in ("1-D", "2-D"):
        for scheme in schemes:
            rs = [r for r in ordered if r["setup"] == setup and r["scheme"] == scheme and r["l1"]]
            for a, b in zip(rs, rs[1:]):
                if not b["l1"]["rho"] < a["l1"]["rho"]:
                    print(f"{setup} {scheme}: the density error does not fall from k = {a['k']} to k = {b['k']}")
                    failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
