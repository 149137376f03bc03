"""The study of the alternatives, on stand-ins of tessola: what a run that stops, or turns into
non-numbers, puts in the table's status, and the one-dimensional window it shares with the run
script. The study itself (17 builds and runs) is a command, make study, not a test."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path.insert(0, TOOLS)
import study_alternatives as study  # noqa: E402

# A stand-in of tessola: writes a conservation log of the given rows into ../data2 and prints the
# given console text, then exits with the given status.
STAND_IN = r'''#!{python}
import sys
sys.stdin.read()
with open("../data2/conservation.csv", "w") as f:
    f.write("step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,momentum_y,"
            "relative_energy_change,wall_seconds_per_step\n")
    for row in {rows!r}:
        f.write(row + "\n")
sys.stdout.write({console!r})
sys.exit({status})
'''


class StoppedRuns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def stand_in(self, rows, console, status):
        path = os.path.join(self.tmp.name, "tessola")
        with open(path, "w") as f:
            f.write(STAND_IN.format(python=sys.executable, rows=rows, console=console, status=status))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def test_the_status_names_where_and_why_a_run_stopped(self):
        start = "0,0,1,0,2,2,0,0,0,"
        cases = [
            ("done", [start, "20,0.01,1,0.1,1.9,2,0,0,1e-5,0.01"], " fine\n", 0, "done", 1e-5),
            ("an error message and the line after it",
             [start, "20,0.01,1,0.1,1.9,2,0,0,1e-5,0.01", "40,0.02,1,0.1,1.9,2,0,0,3e-5,0.01"],
             " >>> ERROR <<< : Particle out of range\n    Particle position: x( 7 1) = -21.5\n    Range: ...\n", 1,
             "stopped in steps 41-60 (exit status 1): Particle out of range; Particle position: x( 7 1) = -21.5",
             3e-5),
            ("no message", [start], "", 134, "stopped in steps 1-20 (exit status 134): no output", 0.0),
            ("not finite", [start, "20,0.01,1,0.1,1.9,2,0,0,2e-5,0.01", "40,0.02,1,nan,nan,nan,0,0,nan,0.01"],
             " fine\n", 0, "not finite from step 40", 2e-5),
        ]
        for what, rows, console, status, expected, change in cases:
            with self.subTest(what):
                program = self.stand_in(rows, console, status)
                result = study.run_alternative(program, "x", "", os.path.join(self.tmp.name, "runs"), timeout=60)
                self.assertEqual(result["status"], expected)
                self.assertEqual(result["energy_change"], change)
                self.assertEqual(result["steps"], 400)


class Window(unittest.TestCase):
    def test_the_run_script_and_the_study_compare_the_same_interior(self):
        # The run script computes the window with awk; both must give the same bounds.
        script = os.path.join(TOOLS, "run_shock_tube.sh")
        with open(script) as f:
            text = f.read()
        start = text.index("bounds=$(awk")
        awk = text[text.index("'", start) + 1:text.index("')", start)]
        for t in (0.02, 0.1, 0.2, 0.28):
            with self.subTest(t=t):
                out = subprocess.run(["awk", "-v", "t=%r" % t, awk], capture_output=True, text=True).stdout
                self.assertEqual(out, "%.3f,%.3f" % study.interior_window(t))
        self.assertEqual(study.interior_window(0.2), (-0.503, 0.539))
        self.assertIsNone(study.interior_window(0.7))  # the free ends' fronts have met


if __name__ == "__main__":
    main()
