#!/usr/bin/python3
"""The scaling study of tessola: the two-dimensional tube at 1x, 2x, 4x and 8x the delivered
resolution per direction (resolution k = 2, 4, 8, 16: 3,200 to 204,800 real particles), each run
on 1 and 2 threads for a number of steps by build/bench/tessola_scaling, repeated, the runs of one
repetition side by side. It prints the medians as a table: wall and CPU time per step and per
particle-step (particles = real + boundary), the peak resident set and the bytes per particle,
then the ratios that matter: cost per particle-step at each size against 2x, and the speed-up of
two threads over one, beside the most that two threads can give on the machine: two one-thread
runs started together, each slowed by what the two cores share. The machine's load average is
printed at the start and the end: timings taken while other work runs are noisy and make a
second thread look worse than it is.

    make build   # or: cmake --build build --target tessola_scaling
    /usr/bin/python3 tools/scaling_study.py [--steps 20] [--repeats 5] [--sizes 2,4,8,16] [--threads 1,2]

--reference OLD NEW also times the delivered program run of two tessola executables side by side
(each typed STEPS then 0, in a scratch run directory): for example the build of another branch
against this one, both with one thread.

--program EXE times the program run of a tessola built with threads=0 (every thread that
OMP_NUM_THREADS allows) on each thread count, side by side, and prints the speed-up:

    cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=Release -DTESSOLA_PARAM="threads=0"
    cmake --build build-threads --target tessola
    /usr/bin/python3 tools/scaling_study.py --program build-threads/solver/tessola
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import tool_common  # noqa: E402
LABEL = {2: "1x", 4: "2x", 8: "4x", 16: "8x"}


def run_case(exe, k, threads, steps):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    out = subprocess.run([exe, str(k), str(steps)], env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"tessola_scaling {k} {steps} on {threads} threads failed:\n{out.stdout}{out.stderr}")
    items = dict(item.split("=", 1) for item in out.stdout.split())
    return {key: float(value) for key, value in items.items()}


def run_pair(exe, k, steps):
    """Two one-thread runs started together: what each core gives when both work, the most that
    two threads of one run can get on this machine. The wall times of the two runs."""
    env = dict(os.environ, OMP_NUM_THREADS="1")
    both = [subprocess.Popen([exe, str(k), str(steps)], env=env, stdout=subprocess.PIPE, text=True) for _ in range(2)]
    walls = []
    for proc in both:
        out, _ = proc.communicate()
        if proc.returncode != 0:
            sys.exit(f"tessola_scaling {k} {steps} (two at once) failed:\n{out}")
        walls.append(float(dict(item.split("=", 1) for item in out.split())["wall"]))
    return walls


def run_program(exe, steps, threads=1):
    root = tempfile.mkdtemp(prefix="tessola-study-")
    try:
        for d in ("work", "data1", "data2"):
            os.makedirs(os.path.join(root, d))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        out = subprocess.run([exe], input=f"{steps}\n0\n", cwd=os.path.join(root, "work"), capture_output=True,
                             text=True, env=dict(os.environ, OMP_NUM_THREADS=str(threads)))
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if out.returncode != 0:
            sys.exit(f"{exe} failed:\n{out.stdout[-2000:]}")
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return wall, cpu
    finally:
        shutil.rmtree(root, ignore_errors=True)


def load():
    return "load average %.2f %.2f %.2f (1, 5, 15 minutes), %d cores" % (os.getloadavg() + (os.cpu_count(),))


def arguments():
    p = tool_common.parser("scaling_study.py", __doc__)
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory (default build/)")
    p.add_argument("--steps", type=int, default=40, help="time steps of every run (default 40)")
    p.add_argument("--repeats", type=int, default=5, help="repetitions; the medians are printed (default 5)")
    p.add_argument("--sizes", default="2,4,8,16", help="resolutions k (default 2,4,8,16)")
    p.add_argument("--threads", default="1,2", help="thread counts (default 1,2)")
    p.add_argument("--reference", nargs=2, metavar=("OLD", "NEW"), help="also time two tessola programs side by side")
    p.add_argument("--program", metavar="EXE", help="also time a tessola built with threads=0 on each thread count")
    p.add_argument("--program-steps", type=int, default=400,
                   help="steps of the --reference and --program runs (default 400)")
    return p.parse_args()


def measure(a, exe, sizes, thread_counts, cases):
    """Every run of every repetition: the scaling runs, two one-thread runs at once, the programs."""
    results = {case: [] for case in cases}
    pairs = {k: [] for k in sizes}
    programs = {}
    threaded = {t: [] for t in thread_counts}
    for r in range(a.repeats):
        for k, t in cases:
            results[(k, t)].append(run_case(exe, k, t, a.steps))
        if 1 in thread_counts and max(thread_counts) > 1:
            for k in sizes:
                pairs[k] += run_pair(exe, k, a.steps)
        if a.reference:
            for name in a.reference:
                programs.setdefault(name, []).append(run_program(os.path.abspath(name), a.program_steps))
        if a.program:
            for t in thread_counts:
                threaded[t].append(run_program(os.path.abspath(a.program), a.program_steps, t))
        print(f"  repetition {r + 1} of {a.repeats} done", file=sys.stderr, flush=True)
    return results, pairs, programs, threaded


def medians(results):
    """The median wall and CPU time and peak memory of every case, with its particle counts."""
    med = {}
    for case, runs in results.items():
        first = runs[0]
        m = {key: statistics.median(run[key] for run in runs) for key in ("wall", "cpu", "maxrss_kib")}
        m.update(real=first["real"], boundary=first["boundary"], pairs=first["pairs"], steps=first["steps"])
        m["particles"] = m["real"] + m["boundary"]
        med[case] = m
    return med


def print_table(a, cases, med):
    print(f"Medians of {a.repeats} runs of {a.steps} steps; particles = real + boundary; cost per particle-step in "
          "microseconds; peak resident set of the whole process.\n")
    print("| resolution | real | boundary | pairs | threads | wall/step ms | CPU/step ms | wall/particle-step us "
          "| CPU/particle-step us | peak RSS MiB | bytes/particle |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for k, t in cases:
        m = med[(k, t)]
        steps = m["steps"]
        per = steps * m["particles"]
        print(f"| {LABEL.get(k, 'k=%d' % k)} (k={k}) | {m['real']:.0f} | {m['boundary']:.0f} | {m['pairs']:.0f} | {t} "
              f"| {1e3 * m['wall'] / steps:.2f} | {1e3 * m['cpu'] / steps:.2f} | {1e6 * m['wall'] / per:.3f} "
              f"| {1e6 * m['cpu'] / per:.3f} | {m['maxrss_kib'] / 1024:.1f} | {1024 * m['maxrss_kib'] / m['particles']:.0f} |")


def print_ratios(sizes, thread_counts, results, pairs, med):
    """Cost per particle-step against the 2x tube, speed-ups of the threads, and what two cores allow."""
    def per_particle(case, key):
        m = med[case]
        return m[key] / (m["steps"] * m["particles"])

    print()
    if 4 in sizes:
        for t in thread_counts:
            for k in sizes:
                if k == 4:
                    continue
                print(f"cost per particle-step, {LABEL.get(k)} / 2x, {t} thread(s): wall "
                      f"{per_particle((k, t), 'wall') / per_particle((4, t), 'wall'):.3f}, CPU "
                      f"{per_particle((k, t), 'cpu') / per_particle((4, t), 'cpu'):.3f}")
    if 1 not in thread_counts:
        return
    for t in thread_counts:
        if t == 1:
            continue
        for k in sizes:
            best_one = min(run["wall"] for run in results[(k, 1)])
            best = min(run["wall"] for run in results[(k, t)])
            print(f"speed-up of {t} threads over 1 at {LABEL.get(k)} (wall time): "
                  f"{med[(k, 1)]['wall'] / med[(k, t)]['wall']:.2f} (medians), {best_one / best:.2f} (best runs)")
    # Two one-thread runs at once: each slows down by what the cores share (caches, memory, the
    # host's scheduling); two threads of one run can at best do the same.
    for k in sizes:
        if pairs[k]:
            alone = med[(k, 1)]["wall"]
            together = statistics.median(pairs[k])
            print(f"two one-thread runs at once at {LABEL.get(k)}: each takes {together / alone:.2f} of its time "
                  f"alone, so two threads can be at most {2 * alone / together:.2f} times as fast here")


def print_programs(a, thread_counts, programs, threaded):
    """The whole programs of --reference and --program."""
    if a.reference:
        print(f"\nThe program, delivered configuration, {a.program_steps} steps, medians of {a.repeats}:")
        base = None
        for name in a.reference:
            wall = statistics.median(w for w, _ in programs[name])
            cpu = statistics.median(c for _, c in programs[name])
            line = f"  {name}: wall {wall:.3f} s, CPU {cpu:.3f} s"
            if base:
                line += f"  (ratio to the first: wall {wall / base[0]:.3f}, CPU {cpu / base[1]:.3f})"
            else:
                base = (wall, cpu)
            print(line)
    if a.program:
        print(f"\nThe program {a.program}, delivered run, {a.program_steps} steps, medians of {a.repeats}:")
        one = statistics.median(w for w, _ in threaded[thread_counts[0]])
        for t in thread_counts:
            wall = statistics.median(w for w, _ in threaded[t])
            cpu = statistics.median(c for _, c in threaded[t])
            best = min(w for w, _ in threaded[t]) / min(w for w, _ in threaded[thread_counts[0]])
            print(f"  {t} thread(s): wall {wall:.3f} s, CPU {cpu:.3f} s; speed-up over {thread_counts[0]}: "
                  f"{one / wall:.2f} (medians), {1 / best:.2f} (best runs)")


def main():
    a = arguments()
    exe = os.path.join(a.build, "bench", "tessola_scaling")
    if not os.access(exe, os.X_OK):
        sys.exit(f"{exe} not found: build it first (cmake --build {a.build} --target tessola_scaling)")
    sizes = [int(k) for k in a.sizes.split(",")]
    thread_counts = [int(t) for t in a.threads.split(",")]
    cases = [(k, t) for k in sizes for t in thread_counts]

    policy = os.environ.get("OMP_WAIT_POLICY", "unset (OpenMP's default)")
    print(f"start: {load()}; OMP_WAIT_POLICY {policy}", flush=True)
    results, pairs, programs, threaded = measure(a, exe, sizes, thread_counts, cases)
    print(f"end:   {load()}\n")
    med = medians(results)
    print_table(a, cases, med)
    print_ratios(sizes, thread_counts, results, pairs, med)
    print_programs(a, thread_counts, programs, threaded)


if __name__ == "__main__":
    main()
