"""The run script from the solver's run to the picture, with stand-ins for tessola and tessola_config.

The stand-in of tessola records its working directory and standard input and writes the initial
tube (left and right states, not yet moved) as its result at the time of the requested steps; that
of tessola_config reports the configuration the test gives it (set-up, kernel, time step, steps,
changed items), as the real one reports the build's. The real bralin and sph_compare do the rest. The picture is drawn with this test's interpreter
(RunScriptPicture, skipped without matplotlib); the other tests give the script an interpreter
that sees no installed package, so that they see the same run on every machine.
Usage: run_script_test.py SPH_COMPARE BRALIN [unittest arguments, e.g. RunScript]
"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "run_shock_tube.sh")
SPH_COMPARE = BRALIN = None

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False

STAND_IN = r'''#!{python}
import os, sys
steps = int(sys.stdin.readline())
answer = sys.stdin.readline().strip()
with open(os.path.join({record!r}), "w") as f:
    f.write(os.getcwd() + "\n" + str(steps) + "\n" + answer + "\n")
if {fail}:
    sys.exit("stand-in of tessola: failing as asked")
dt = float({dt!r})

def field(v):
    if v == 0:
        return "0.00000000E+00"
    s = "%.7E" % abs(v)
    return ("-." if v < 0 else "0.") + s[0] + s[2:9] + "E%+03d" % (int(s[10:]) + 1)

for data in ("data1", "data2"):
    d = os.path.join("..", data)
    if not os.path.isdir(d):
        sys.exit("no " + d)
    xv = [" 320 2 %r" % (steps * dt)]
    state, other = [], []
    for k in range(1, 321):
        x = -0.4 + (k - 0.5) * 0.0025
        rho, p, u = (1.0, 1.0, 2.5) if x <= 0 else (0.25, 0.1795, 1.795)
        xv.append(" %6d  %s  %s  %s  %s" % (k, field(x), field(0.0), field(0.0), field(0.0)))
        state.append(" %6d  %s  %s  %s  %s" % (k, field(6.2e-6), field(rho), field(p), field(u)))
        other.append(" %6d  %4d  %s" % (k, 1, field(0.0025)))
    for name, lines in (("f_xv.txt", xv), ("f_state.txt", state), ("f_other.txt", other)):
        with open(os.path.join(d, name), "w") as f:
            f.write("\n".join(lines) + "\n")
    if {conservation}:
        with open(os.path.join(d, "conservation.csv"), "w") as f:
            f.write("step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,momentum_y,"
                    "relative_energy_change,wall_seconds_per_step\n")
            for step in range(0, steps + 1, 20):
                f.write("%d,%r,0.0125,%r,%r,0.0295,%r,0,%r,\n" % (step, step * dt, 1e-3 * step * dt,
                        0.0295 - 1e-3 * step * dt, 0.02 * step * dt, 1e-4 * step * dt))
    # The snapshots of the given steps: copies of the result files at their times.
    for step in {snapshots!r}:
        xv[0] = " 320 2 %r" % (step * dt)
        for kind, lines in (("xv", xv), ("state", state), ("other", other)):
            with open(os.path.join(d, "snap%06d_%s.txt" % (step, kind)), "w") as f:
                f.write("\n".join(lines) + "\n")
print(" stand-in of tessola: %d steps" % steps)
'''


class RunScriptCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.build = os.path.join(self.tmp.name, "build")
        self.run_dir = os.path.join(self.tmp.name, "run")
        self.record = os.path.join(self.tmp.name, "stand_in.txt")
        for sub in ("solver", "riemann", "tools"):
            os.makedirs(os.path.join(self.build, sub))
        os.symlink(BRALIN, os.path.join(self.build, "riemann", "bralin"))
        os.symlink(SPH_COMPARE, os.path.join(self.build, "tools", "sph_compare"))
        # An interpreter without matplotlib: isolated from the environment and the site packages.
        self.bare_python = self.executable("bare_python3", "#!/bin/sh\nexec %s -I -S \"$@\"\n" % sys.executable)

    def executable(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def stand_in(self, fail=False, dt=0.0005, snapshots=(), changes="", kernel_type="gaussian", steps=None,
                 conservation=False):
        """Stand-ins of tessola and of tessola_config for a build of the time step dt (0.0025: the
        one-dimensional set-up) and the changed items `changes`; with `conservation` tessola
        writes a conservation log."""
        path = os.path.join(self.build, "solver", "tessola")
        with open(path, "w") as f:
            f.write(STAND_IN.format(python=sys.executable, record=self.record, fail=fail, dt=dt,
                                    snapshots=list(snapshots), conservation=conservation))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        one_d = dt == 0.0025
        report = {"setup": "one_d" if one_d else "two_d", "kernel_type": kernel_type, "dt": repr(dt),
                  "end_time": "0.2", "steps": str(steps if steps is not None else round(0.2 / dt)),
                  "tube": "-0.8,0.8" if one_d else "-0.4,0.4",
                  "data_dir": "../data1/" if one_d else "../data2/", "changes": changes}
        self.executable(os.path.join("build", "solver", "tessola_config"),
                        "#!/bin/sh\ncat <<'EOF'\n%sEOF\n" % "".join("%s=%s\n" % item for item in report.items()))

    def bralin_stand_in(self, status):
        """A bralin that writes its files as the real one does and then exits with `status`."""
        path = os.path.join(self.build, "riemann", "bralin")
        os.remove(path)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n%s >/dev/null\necho 'Divergence in Newton-Raphson iteration'\nexit %d\n"
                    % (BRALIN, status))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def steps_run(self):
        """The step count that the stand-in of tessola read."""
        with open(self.record) as f:
            return int(f.read().split("\n")[1])

    def run_script(self, python=None, **env):
        environment = dict(os.environ, BUILD=self.build, RUN_DIR=self.run_dir, SKIP_BUILD="1",
                           PYTHON=python or self.bare_python)
        environment.update(env)
        return subprocess.run(["bash", SCRIPT], capture_output=True, text=True, env=environment,
                              stdin=subprocess.DEVNULL)

    def report(self):
        with open(os.path.join(self.run_dir, "compare", "report.txt")) as f:
            return f.read()


class RunScript(RunScriptCase):
    def test_the_stages_a_line_each_then_the_table_and_how_to_draw_the_picture(self):
        self.stand_in()
        r = self.run_script(STEPS="400")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stderr, "")
        # Five stage lines, the report of the comparison, and the command that draws the picture.
        lines = r.stdout.split("\n")
        self.assertEqual([line[:8] for line in lines[:5]], ["== [%d/5]" % n for n in range(1, 6)])
        self.assertEqual(lines[5], "")
        report = self.report()
        self.assertIn("Error norms over the real particles", report)
        self.assertIn("right shock", report)
        self.assertTrue(r.stdout.startswith("\n".join(lines[:6]) + "\n" + report + "\n"), r.stdout)
        tail = r.stdout[len("\n".join(lines[:6]) + "\n" + report + "\n"):].splitlines()
        self.assertEqual(tail[0], "No picture: matplotlib is not installed for %s." % self.bare_python)
        plot = os.path.realpath(os.path.join(HERE, "..", "..", "tools", "plot_shock_tube.py"))
        self.assertEqual(tail[-1].split()[:2], [self.bare_python, plot])
        self.assertEqual(len(tail), 3, r.stdout)
        # tessola ran in run/work with the answers on its standard input; what it printed is kept.
        with open(self.record) as f:
            self.assertEqual(f.read().split("\n")[:3], [os.path.join(self.run_dir, "work"), "400", "0"])
        with open(os.path.join(self.run_dir, "tessola.log")) as f:
            self.assertEqual(f.read(), " stand-in of tessola: 400 steps\n")
        # bralin solved the tube at the time of the state.
        with open(os.path.join(self.run_dir, "tessola_tube", "bralin02.ini")) as f:
            ini = f.read().split("\n")
        self.assertEqual(ini[0].split()[0], "0.8")
        self.assertEqual(float(ini[4].split()[0]), 400 * 0.0005)
        self.assertTrue(os.path.exists(os.path.join(self.run_dir, "tessola_tube", "bralin02.out")))
        with open(os.path.join(self.run_dir, "tessola_tube", "bralin.log")) as f:
            self.assertIn("0.429346", f.read())
        for name in ("particles.txt", "profile.txt", "summary.txt"):
            self.assertTrue(os.path.exists(os.path.join(self.run_dir, "compare", name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.run_dir, "shock_tube.png")))

    def test_without_matplotlib_the_run_ends_with_the_commands_of_its_figures(self):
        self.stand_in(conservation=True)
        r = self.run_script(STEPS="400")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        tail = r.stdout.splitlines()[-3:]
        self.assertEqual(tail[1], "the plot of the conservation log with:")
        conservation = os.path.realpath(os.path.join(HERE, "..", "..", "tools", "plot_conservation.py"))
        self.assertEqual(tail[2].split()[:3], [self.bare_python, conservation,
                                               os.path.join(self.run_dir, "data2", "conservation.csv")])

    def test_a_failed_check_is_the_exit_status_after_the_picture(self):
        self.stand_in()
        r = self.run_script(STEPS="400", COMPARE_ARGS="--check-density-l1 0.001")
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("check: density L1 error", r.stdout)
        self.assertIn("== [5/5]", r.stdout)

    def test_the_one_dimensional_set_up_reads_its_own_directory(self):
        self.stand_in(dt=0.0025, changes="tube_setup=one_d dim=1 ghost_particles=false")
        r = self.run_script(STEPS="40")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("40 time steps of 0.0025", r.stdout)
        self.assertIn(os.path.join(self.run_dir, "data1", "f_xv.txt"), r.stdout)
        with open(os.path.join(self.run_dir, "tessola_tube", "bralin02.ini")) as f:
            self.assertEqual(f.read().split("\n")[0].split()[0], "1.6")

    def test_a_failing_stage_stops_the_run_and_shows_the_end_of_its_log(self):
        # A build directory made for other sources: cmake refuses it at once.
        self.stand_in()
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            f.write("CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % self.tmp.name)
        r = self.run_script(STEPS="400", SKIP_BUILD="0")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["== [1/5] build: tessola, tessola_config, bralin and sph_compare in %s "
                                                 "(compiler output: %s/build.log)" % (self.build, self.build)])
        self.assertIn("the build failed; the last lines of %s/build.log:" % self.build, r.stderr)
        self.assertIn("does not match the source", r.stderr)

        self.stand_in(fail=True)
        r = self.run_script(STEPS="400")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("tessola failed (exit status 1); the last lines of %s/tessola.log:" % self.run_dir, r.stderr)
        self.assertIn("stand-in", r.stderr)
        self.assertNotIn("== [3/5]", r.stdout)

    def test_the_step_count_is_the_one_of_the_build(self):
        # To the time 0.2 as tessola_config reports it: 400 steps of 0.0005 in two dimensions, 80 of
        # 0.0025 in one, 800 of 0.00025 at twice the resolution; STEPS wins.
        cases = [("", None, 400, 0.0005),
                 ("tube_setup=one_d dim=1 ghost_particles=false", None, 80, 0.0025),
                 ("resolution=4", None, 800, 0.00025),
                 ("kernel_type=quintic_spline", "7", 7, 0.0005)]
        for changes, steps, expected, dt in cases:
            with self.subTest(changes=changes, steps=steps):
                self.stand_in(dt=dt, changes=changes)
                env = {"PARAM": "ignored=1"}  # the programs are built: their configuration holds
                if steps:
                    env["STEPS"] = steps
                r = self.run_script(**env)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(self.steps_run(), expected)
                self.assertIn("== [2/5] tessola: %d time steps of %s" % (expected, dt), r.stdout)

    def test_the_one_dimensional_tube_is_compared_over_its_interior(self):
        # At t = 0.2 the free ends' rarefactions have reached -0.563 and 0.599.
        self.stand_in(dt=0.0025, changes="tube_setup=one_d dim=1 ghost_particles=false")
        r = self.run_script()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(" in -0.503 <= x <= 0.539 against the exact solution", r.stdout)
        self.assertIn("window      x from -0.503 to 0.539", self.report())
        # The exact line of the picture is sph_compare's, over the window.
        self.assertIn("--profile " + os.path.join(self.run_dir, "compare", "profile.txt"), r.stdout)

    def test_the_report_and_the_title_name_the_configuration(self):
        # The items of the build, without the threads, which change no result.
        for changes in ("kernel_type=cubic_spline h_update=none", "threads=0 kernel_type=cubic_spline h_update=none"):
            with self.subTest(changes=changes):
                self.stand_in(changes=changes, kernel_type="cubic_spline")
                r = self.run_script()
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                named = "kernel_type=cubic_spline h_update=none"
                self.assertIn("  config      %s\n" % named, self.report())
                draw = r.stdout.splitlines()[-1]
                self.assertIn("--kernel cubic\\ spline", draw)
                self.assertIn("--configuration " + named.replace(" ", "\\ "), draw)
        self.stand_in()
        self.run_script()
        self.assertIn("  config      delivered\n", self.report())

    def test_the_checks_of_make_run(self):
        # CHECKS=delivered checks the delivered physics at t = 0.2 only; the stand-in's state (the
        # tube as it started) fails them, and the run's exit status says so after the table.
        cases = [({}, "", 2, "checks: density L1 <= 0.025, shocks within 0.02"),
                 ({}, "threads=0 snapshot_interval=50 conservation_log=false", 2,
                  "checks: density L1 <= 0.025, shocks within 0.02"),
                 ({}, "kernel_type=cubic_spline", 0, "no checks: the bounds are those of the delivered configuration"),
                 ({"STEPS": "200"}, "", 0, "no checks at 200 steps: the bounds are those of the delivered run at "
                                           "t = 0.2 (400 steps)"),
                 ({"CHECKS": "none"}, "", 0, "no checks asked for"),
                 # The bounds of COMPARE_ARGS are named, and replace the delivered ones.
                 ({"CHECKS": "none", "COMPARE_ARGS": "--check-shock 0.001"}, "", 2,
                  "checks of COMPARE_ARGS: shocks within 0.001"),
                 ({"COMPARE_ARGS": "--check-density-l1=0.9"}, "kernel_type=cubic_spline", 0,
                  "checks of COMPARE_ARGS: density L1 <= 0.9"),
                 ({"COMPARE_ARGS": "--check-shock 0.5"}, "", 2, "checks: density L1 <= 0.025, shocks within 0.5")]
        for env, changes, status, note in cases:
            with self.subTest(env=env, changes=changes):
                self.stand_in(dt=0.0005 if "STEPS" not in env else 0.001, changes=changes,
                              steps=400 if "STEPS" in env else None)
                r = self.run_script(**dict({"CHECKS": "delivered"}, **env))
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                stage = [line for line in r.stdout.splitlines() if line.startswith("== [4/5]")]
                self.assertIn(", " + note + " (report and data in", stage[0])
                self.assertEqual("check: " in r.stdout, not note.startswith("no checks"))
                # The table with the check lines, then how to draw the picture.
                tail = r.stdout[r.stdout.index(self.report()) + len(self.report()):].splitlines()
                self.assertEqual(len(tail), 4, r.stdout)
                self.assertTrue(tail[1].startswith("No picture"), tail)

    def test_a_diverged_exact_solver_leaves_the_picture_to_sph_compare(self):
        self.stand_in()
        self.bralin_stand_in(3)
        r = self.run_script()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("   bralin's Newton-Raphson iteration did not converge (exit status 3", r.stdout)
        self.assertIn("Error norms over the real particles", r.stdout)
        self.assertIn("--profile " + os.path.join(self.run_dir, "compare", "profile.txt"), r.stdout.splitlines()[-1])
        # Any other failure of bralin stops the run with its log.
        self.bralin_stand_in(1)
        r = self.run_script()
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("bralin failed (exit status 1); the last lines of", r.stderr)
        self.assertNotIn("== [4/5]", r.stdout)

    def test_snapshots_are_animated_and_old_ones_removed(self):
        self.stand_in(snapshots=(0, 200, 400), changes="snapshot_interval=200")
        os.makedirs(os.path.join(self.run_dir, "data2"))
        with open(os.path.join(self.run_dir, "data2", "snap009999_xv.txt"), "w") as f:
            f.write("from an earlier run\n")
        r = self.run_script()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.run_dir, "data2", "snap009999_xv.txt")))
        self.assertIn("and the animation of the 3 snapshots: %s" % os.path.join(self.run_dir, "shock_tube.gif"),
                      r.stdout)
        self.assertEqual(r.stdout.splitlines()[-2], "and the animation with:")
        animate = os.path.realpath(os.path.join(HERE, "..", "..", "tools", "animate_shock_tube.py"))
        self.assertEqual(r.stdout.splitlines()[-1].split()[:3], [self.bare_python, animate,
                                                                os.path.join(self.run_dir, "data2")])
        # The two-dimensional tube's animation shows the particles in the x-y plane; the
        # one-dimensional one has no y.
        self.assertIn(" --xy ", r.stdout.splitlines()[-1])
        self.stand_in(dt=0.0025, snapshots=(0, 40), changes="tube_setup=one_d dim=1 ghost_particles=false")
        r = self.run_script(STEPS="40")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[-2], "and the animation with:")
        self.assertNotIn("--xy", r.stdout.splitlines()[-1])

    def test_a_missing_program_or_configuration_is_named(self):
        r = self.run_script(STEPS="400")  # no stand-in written
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(os.path.join(self.build, "solver", "tessola") + " is missing", r.stderr)
        config = os.path.join(self.build, "solver", "tessola_config")
        for text, message in (("exit 4", config + " failed (exit status 4)"),
                              ("echo setup=two_d", config + " did not report kernel_type")):
            with self.subTest(message=message):
                self.stand_in()
                self.executable(os.path.join("build", "solver", "tessola_config"), "#!/bin/sh\n%s\n" % text)
                r = self.run_script()
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertNotIn("== [2/5]", r.stdout)


@unittest.skipUnless(HAVE_MATPLOTLIB, "matplotlib is not installed for %s (Debian package python3-matplotlib)"
                     % sys.executable)
class RunScriptPicture(RunScriptCase):
    def test_the_run_ends_with_the_table_and_the_picture(self):
        self.stand_in()
        r = self.run_script(python=sys.executable, STEPS="400")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        png = os.path.join(self.run_dir, "shock_tube.png")
        self.assertTrue(r.stdout.endswith("\n" + self.report() + "\n== picture: " + png + "\n"), r.stdout[-300:])
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_the_conservation_log_is_drawn_beside_the_picture(self):
        self.stand_in(conservation=True)
        r = self.run_script(python=sys.executable, STEPS="400")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        figure = os.path.join(self.run_dir, "conservation.png")
        png = os.path.join(self.run_dir, "shock_tube.png")
        self.assertIn("== [5/5] plot: %s, the conservation log: %s\n" % (png, figure), r.stdout)
        self.assertTrue(r.stdout.endswith("\n== conservation log: " + figure + "\n== picture: " + png + "\n"),
                        r.stdout[-300:])
        with open(figure, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_snapshots_end_with_the_animation_and_the_picture(self):
        self.stand_in(snapshots=(0, 400), changes="snapshot_interval=400")
        r = self.run_script(python=sys.executable)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        gif = os.path.join(self.run_dir, "shock_tube.gif")
        png = os.path.join(self.run_dir, "shock_tube.png")
        self.assertTrue(r.stdout.endswith("\n" + self.report() + "\n== animation: " + gif + "\n== picture: " + png + "\n"),
                        r.stdout[-300:])
        with open(gif, "rb") as f:
            self.assertEqual(f.read(6), b"GIF89a")


if __name__ == "__main__":
    SPH_COMPARE, BRALIN = (os.path.abspath(p) for p in sys.argv[1:3])
    main(sys.argv[:1] + sys.argv[3:])
