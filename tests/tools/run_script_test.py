"""The run script from the solver's run to the picture, with a stand-in for tessola.

The stand-in records its working directory and standard input and writes the initial tube
(left and right states, not yet moved) as its result at the time of the requested steps; the
real bralin and sph_compare do the rest. Usage: run_script_test.py SPH_COMPARE BRALIN
"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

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
    sys.exit(1)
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
print(" stand-in of tessola: %d steps" % steps)
'''


class RunScript(unittest.TestCase):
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

    def stand_in(self, fail=False, dt=0.0005):
        path = os.path.join(self.build, "solver", "tessola")
        with open(path, "w") as f:
            f.write(STAND_IN.format(python=sys.executable, record=self.record, fail=fail, dt=dt))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def run_script(self, **env):
        environment = dict(os.environ, BUILD=self.build, RUN_DIR=self.run_dir, SKIP_BUILD="1",
                           PYTHON=sys.executable, **env)
        return subprocess.run(["bash", SCRIPT], capture_output=True, text=True, env=environment,
                              stdin=subprocess.DEVNULL)

    def test_the_stages_from_the_run_to_the_picture(self):
        self.stand_in()
        r = self.run_script(STEPS="400")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for n in range(1, 6):
            self.assertIn("== [%d/5]" % n, r.stdout)
        # tessola ran in run/work with the answers on its standard input.
        with open(self.record) as f:
            self.assertEqual(f.read().split("\n")[:3], [os.path.join(self.run_dir, "work"), "400", "0"])
        # bralin solved the tube at the time of the state; the table is on the console.
        with open(os.path.join(self.run_dir, "tessola_tube", "bralin02.ini")) as f:
            ini = f.read().split("\n")
        self.assertEqual(ini[0].split()[0], "0.8")
        self.assertEqual(float(ini[4].split()[0]), 400 * 0.0005)
        self.assertTrue(os.path.exists(os.path.join(self.run_dir, "tessola_tube", "bralin02.out")))
        self.assertIn("Error norms over the real particles", r.stdout)
        self.assertIn("right shock", r.stdout)
        for name in ("particles.txt", "profile.txt", "summary.txt"):
            self.assertTrue(os.path.exists(os.path.join(self.run_dir, "compare", name)), name)
        png = os.path.join(self.run_dir, "shock_tube.png")
        if HAVE_MATPLOTLIB:
            self.assertTrue(r.stdout.rstrip().endswith("== picture: " + png), r.stdout[-300:])
            with open(png, "rb") as f:
                self.assertEqual(f.read(4), b"\x89PNG")
        else:
            self.assertIn("No picture: matplotlib is not installed", r.stdout)

    def test_a_failed_check_is_the_exit_status_after_the_picture(self):
        self.stand_in()
        r = self.run_script(STEPS="400", COMPARE_ARGS="--check-density-l1 0.001")
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("check: density L1 error", r.stdout)
        self.assertIn("== [5/5]", r.stdout)

    def test_the_one_dimensional_set_up_reads_its_own_directory(self):
        self.stand_in(dt=0.0025)
        r = self.run_script(STEPS="40", PARAM="tube_setup=one_d dim=1 ghost_particles=false")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("40 time steps of 0.0025", r.stdout)
        self.assertIn(os.path.join(self.run_dir, "data1", "f_xv.txt"), r.stdout)
        with open(os.path.join(self.run_dir, "tessola_tube", "bralin02.ini")) as f:
            self.assertEqual(f.read().split("\n")[0].split()[0], "1.6")

    def test_a_failing_solver_stops_the_run(self):
        self.stand_in(fail=True)
        r = self.run_script(STEPS="400")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("tessola failed", r.stderr)
        self.assertNotIn("== [3/5]", r.stdout)

    def test_a_missing_program_is_named(self):
        r = self.run_script(STEPS="400")  # no stand-in written
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(os.path.join(self.build, "solver", "tessola") + " is missing", r.stderr)


if __name__ == "__main__":
    SPH_COMPARE, BRALIN = (os.path.abspath(p) for p in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
