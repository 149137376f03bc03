#!/usr/bin/python3
"""The verification suite: Toro's five Riemann problems in tessola against the exact solution.

    make suite            # or: /usr/bin/python3 tools/case_suite.py

Runs the five case files of examples/toro (tessola --case) in one dimension at the resolutions
k = 2, 4 and 8, and test 1 (Sod's problem) in the two-dimensional strip at k = 2 and 4, each to
its output time with the Courant time step; compares every run with the exact solution over the
case's domain through sph_compare; prints and writes the table of the L1 errors of density,
velocity, pressure and internal energy with the observed orders, and draws a figure per test:
the particles of the finest run on the exact solution at the output time.

One method for every run: the configuration items of `ONE_D` and `TWO_D` below, the smoothing
lengths fixed (h_update=none; docs/method.md, "Cases", says why and what the delivered rule does at
strong shocks). Each configuration is a build of tessola of its own, kept between runs of the
suite in the build directory (only the program's source recompiles when the sources change);
the runs go two at a time (--jobs), the largest first.

Output in --output (default out/suite): suite.md (the table), suite.csv, test1.png ... test5.png
and test1_2d.png (the figures), runs/ (every run's files and console) and summary_*.txt (every
number of each comparison). Exit status 1 when a run does not reach its output time, a value is
not finite, the density error of tests 1, 3, 4 or 5 does not fall at each doubling in one
dimension, or that of test 2 is not smaller at k = 8 than at k = 2.
"""
import csv
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import tool_common  # noqa: E402
ONE_D = "tube_setup=one_d dim=1 ghost_particles=false h_update=none"
TWO_D = "h_update=none ghost_band=search_h"
TESTS = [(n, os.path.join(ROOT, "examples", "toro", f"test{n}", f"bralin0{n}.ini")) for n in range(1, 6)]
NAMES = {1: "Sod", 2: "123 problem", 3: "left blast wave", 4: "right blast wave", 5: "colliding shocks"}
QUANTITIES = [("rho", "density"), ("vx", "velocity"), ("p", "pressure"), ("e", "energy")]
# Tests whose density error must fall at each doubling in one dimension; test 2 (near vacuum) must
# fall from the coarsest to the finest.
MONOTONE = (1, 3, 4, 5)


def series():
    """(set-up, test, k, build items) of every run, in the order of the table."""
    runs = [("1-D", n, k, f"{ONE_D} resolution={k}") for n, _ in TESTS for k in (2, 4, 8)]
    runs += [("2-D", 1, k, f"{TWO_D} resolution={k}") for k in (2, 4)]
    return runs


def run_command(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{r.stdout[-3000:]}{r.stderr[-3000:]}")
    return r.stdout


def build(build_dir, items, targets):
    """Configures build_dir with the items and builds the targets."""
    run_command(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DTESSOLA_BUILD_TESTS=OFF",
                 "-DTESSOLA_BUILD_BENCH=OFF", "-DTESSOLA_SANITIZE=OFF", f"-DTESSOLA_PARAM={items}"])
    run_command(["cmake", "--build", build_dir, "-j2", "--target", *targets])


def report(tessola_config, case_file):
    text = run_command([tessola_config, "--case", case_file])
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def run_case(tessola, case_file, run_dir):
    """Runs tessola --case in run_dir/work; returns the exit status, the steps, wall and CPU seconds."""
    shutil.rmtree(run_dir, ignore_errors=True)
    for d in ("work", "data1", "data2"):
        os.makedirs(os.path.join(run_dir, d))
    start = time.monotonic()
    log_path = os.path.join(run_dir, "tessola.log")
    with open(log_path, "w") as log:
        p = subprocess.Popen([tessola, "--case", case_file], stdin=subprocess.PIPE, stdout=log,
                             stderr=subprocess.STDOUT, cwd=os.path.join(run_dir, "work"), text=True)
        try:
            p.stdin.write("100000000\n")
            p.stdin.close()
        except BrokenPipeError:
            pass
        # The process's own CPU time: runs go side by side, so the suite's total cannot tell them apart.
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    cpu = usage.ru_utime + usage.ru_stime
    steps = None
    for line in open(log_path, errors="replace"):
        if "is reached after" in line:
            steps = int(line.split("after")[1].split()[0])
    return p.returncode, steps, wall, cpu


def compare(sph_compare, cfg, data_dir, summary, data, profile):
    """The numbers of sph_compare's summary over the case's domain; None when it fails."""
    cmd = [sph_compare, data_dir, "--left", cfg["left"], "--right", cfg["right"], "--gamma", cfg["gamma"],
           "--diaphragm", cfg["diaphragm"], "--x-window", cfg["domain"], "--summary", summary, "--data", data,
           "--profile", profile, "--configuration", cfg["changes"]]
    if subprocess.run(cmd, capture_output=True, text=True).returncode != 0:
        return None
    return tool_common.read_summary(summary)


def number(x):
    return "-" if x is None or (isinstance(x, float) and not math.isfinite(x)) else f"{x:.3e}"


def table(results):
    head = ["test", "set-up", "k", "particles", "steps"]
    head += [f"L1 {label} (order)" for _, label in QUANTITIES]
    head += ["wall s", "CPU s"]
    rows, previous = [], {}
    for r in results:
        cells = [f"{r['test']} {NAMES[r['test']]}", r["setup"], str(r["k"]), r["cfg"].get("particles", "-"),
                 str(r["steps"]) if r["steps"] else "-"]
        key0 = (r["setup"], r["test"])
        before = previous.get(key0)
        for key, _ in QUANTITIES:
            value = r["l1"].get(key)
            text = number(value)
            if before and value and before["l1"].get(key):
                text += f" ({math.log(before['l1'][key] / value) / math.log(r['k'] / before['k']):.2f})"
            cells.append(text)
        cells += [f"{r['wall']:.1f}", f"{r['cpu']:.1f}" if r["cpu"] is not None else "-"]
        rows.append(cells)
        if r["l1"]:
            previous[key0] = r
    return head, rows


def markdown(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(out) + "\n"


def plain(head, rows):
    widths = [max(len(head[c]), *(len(row[c]) for row in rows)) for c in range(len(head))]
    lines = ["  ".join(h.rjust(w) for h, w in zip(head, widths))]
    lines += ["  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in rows]
    return "\n".join(lines) + "\n"


def check(results):
    """The failures of the suite's targets, as lines."""
    failures = []
    for r in results:
        if r["status"] != 0 or r["time"] is None or abs(r["time"] - float(r["cfg"]["end_time"])) > 1e-6 * max(
                1.0, float(r["cfg"]["end_time"])):
            failures.append(f"test {r['test']} {r['setup']} k = {r['k']}: the run did not reach its output time "
                            f"(exit status {r['status']}; see {r['run_dir']})")
        elif not all(math.isfinite(r["l1"].get(key) or math.nan) for key, _ in QUANTITIES):
            failures.append(f"test {r['test']} {r['setup']} k = {r['k']}: a value is not finite")
    for n, _ in TESTS:
        rs = [r for r in results if r["setup"] == "1-D" and r["test"] == n and r["l1"].get("rho")]
        if n in MONOTONE:
            for a, b in zip(rs, rs[1:]):
                if not b["l1"]["rho"] < a["l1"]["rho"]:
                    failures.append(f"test {n}: the density error does not fall from k = {a['k']} to k = {b['k']}")
        elif len(rs) >= 2 and not rs[-1]["l1"]["rho"] < rs[0]["l1"]["rho"]:
            failures.append(f"test {n}: the density error does not fall from k = {rs[0]['k']} to k = {rs[-1]['k']}")
    return failures


def figure(python, r, path):
    """The particles of run r on the exact solution, titled with the case and its states."""
    cfg = r["cfg"]
    title = (f"Toro's test {r['test']} ({NAMES[r['test']]}), {r['setup']}, k = {r['k']}: left ({cfg['left']}), "
             f"right ({cfg['right']}), gamma {cfg['gamma']}").replace(",", ", ").replace(",  ", ", ")
    cmd = [python, os.path.join(ROOT, "tools", "plot_shock_tube.py"), r["data"], "--profile", r["profile"],
           "--title", title, "-o", path]
    return subprocess.run(cmd, capture_output=True, text=True).returncode == 0


def main():
    ap = tool_common.parser("case_suite.py", __doc__)
    ap.add_argument("--output", default=os.path.join(ROOT, "out", "suite"),
                    help="directory of the table, the figures and the runs (default out/suite)")
    ap.add_argument("--build-dir", default=os.path.join(tempfile.gettempdir(), "tessola-suite-build"),
                    help="the builds, one directory per configuration, kept between runs of the suite (default in "
                         "the system's temporary directory, outside the source tree)")
    ap.add_argument("--jobs", type=int, default=2, help="runs at a time (default 2)")
    ap.add_argument("--python", default=sys.executable, help="the Python that draws the figures (needs matplotlib)")
    args = ap.parse_args()

    out = os.path.abspath(args.output)
    builds = os.path.abspath(args.build_dir)
    os.makedirs(out, exist_ok=True)
    started = time.monotonic()
    cpu_start = resource.getrusage(resource.RUSAGE_CHILDREN)

    print(f"== building sph_compare in {builds}", flush=True)
    build(os.path.join(builds, "tools"), "", ["sph_compare"])
    sph_compare = os.path.join(builds, "tools", "tools", "sph_compare")

    configurations = sorted({(setup, k, items) for setup, _, k, items in series()})
    programs = {}
    for setup, k, items in configurations:
        name = f"{setup[0]}d_k{k}"
        print(f"== {setup} k = {k}: building tessola with {items}", flush=True)
        build(os.path.join(builds, name), items, ["tessola", "tessola_config"])
        programs[(setup, k)] = (os.path.join(builds, name, "solver", "tessola"),
                                os.path.join(builds, name, "solver", "tessola_config"))

    runs = []
    for setup, n, k, items in series():
        case_file = dict(TESTS)[n]
        tessola, tessola_config = programs[(setup, k)]
        cfg = report(tessola_config, case_file)
        run_dir = os.path.join(out, "runs", f"test{n}_{setup[0]}d_k{k}")
        runs.append({"setup": setup, "test": n, "k": k, "cfg": cfg, "run_dir": run_dir, "tessola": tessola,
                     "case": case_file})
    print(f"== running {len(runs)} cases, {args.jobs} at a time", flush=True)
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        order = sorted(runs, key=lambda r: -int(r["cfg"]["particles"]) * (r["k"] if r["setup"] == "1-D" else 4 * r["k"]))
        futures = {id(r): pool.submit(run_case, r["tessola"], r["case"], r["run_dir"]) for r in order}
        for r in order:
            r["status"], r["steps"], r["wall"], r["cpu"] = futures[id(r)].result()
            print(f"   test {r['test']} {r['setup']} k = {r['k']}: exit status {r['status']}, {r['steps']} steps, "
                  f"{r['wall']:.1f} s", flush=True)

    for r in runs:
        name = f"test{r['test']}_{r['setup'][0]}d_k{r['k']}"
        r["data"] = os.path.join(r["run_dir"], "particles.txt")
        r["profile"] = os.path.join(r["run_dir"], "profile.txt")
        data_dir = os.path.join(r["run_dir"], r["cfg"]["data_dir"].strip("./"))
        values = compare(sph_compare, r["cfg"], data_dir, os.path.join(out, f"summary_{name}.txt"), r["data"],
                         r["profile"]) if r["status"] == 0 else None
        r["l1"] = {key: values.get(f"{key}.L1") for key, _ in QUANTITIES} if values else {}
        r["time"] = values.get("time") if values else None

    head, rows = table(runs)
    print()
    print(plain(head, rows))
    with open(os.path.join(out, "suite.md"), "w") as f:
        f.write(markdown(head, rows))
    with open(os.path.join(out, "suite.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["test", "setup", "k", "particles", "steps"] + [f"l1_{key}" for key, _ in QUANTITIES] +
                   ["wall_s", "cpu_s"])
        for r in runs:
            w.writerow([r["test"], r["setup"], r["k"], r["cfg"].get("particles"), r["steps"]] +
                       [r["l1"].get(key) for key, _ in QUANTITIES] + [f"{r['wall']:.2f}", r["cpu"]])

    figures = []
    for n, _ in TESTS:
        finest = [r for r in runs if r["test"] == n and r["setup"] == "1-D" and r["l1"]]
        if finest and figure(args.python, finest[-1], os.path.join(out, f"test{n}.png")):
            figures.append(os.path.join(out, f"test{n}.png"))
    two_d = [r for r in runs if r["setup"] == "2-D" and r["l1"]]
    if two_d and figure(args.python, two_d[-1], os.path.join(out, "test1_2d.png")):
        figures.append(os.path.join(out, "test1_2d.png"))

    cpu_end = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (cpu_end.ru_utime - cpu_start.ru_utime) + (cpu_end.ru_stime - cpu_start.ru_stime)
    wall = time.monotonic() - started
    print(f"Whole suite: {wall:.0f} s wall, {cpu:.0f} s CPU (builds, runs, comparisons and figures; the runs go "
          f"{args.jobs} at a time, and a shared machine stretches the wall time).")
    print(f"table: {os.path.join(out, 'suite.md')}")
    if figures:
        print("figures: " + ", ".join(figures))
    else:
        print("no figures: matplotlib is missing for " + args.python)
    failures = check(runs)
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
