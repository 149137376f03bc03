"""The plot of the conservation log: a log of the two-dimensional tube (and one of the
one-dimensional tube, without momentum_y) becomes a figure in the format its name gives, with the
final changes of energy and mass in the title; a malformed log stops it with the file and line,
writing nothing."""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "plot_conservation.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import plot_conservation  # noqa: E402

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False

HEADER_2D = ("step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,momentum_y,"
             "relative_energy_change,wall_seconds_per_step\n")
LOG_2D = HEADER_2D + ("0,0,0.0125,0,0.0295,0.0295,0,0,0,\n"
                      "20,0.010000000474974513,0.0125,5.2e-05,0.02941,0.029462,0.0002,1.2e-07,1.3e-06,0.0032\n"
                      "400,0.20000000949949026,0.0125,0.00121,0.02825,0.029463,0.0041,-1e-08,2.47e-05,0.0031\n")
LOG_1D = ("step,time,mass,kinetic_energy,internal_energy,total_energy,momentum_x,relative_energy_change,"
          "wall_seconds_per_step\n0,0,1,0,2.359,2.359,0,0,\n80,0.19999999552965164,1,0.2087,2.1503,2.358985,0,"
          "-6.2e-06,0.0004\n")


def run_plot(*args, cwd=None):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, cwd=cwd)


class ConservationPlot(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_the_columns_and_the_title(self):
        path, columns = plot_conservation.read_log(self.write("conservation.csv", LOG_2D))
        self.assertEqual(columns["time"][-1], 0.20000000949949026)
        self.assertTrue(columns["wall_seconds_per_step"][0] != columns["wall_seconds_per_step"][0])  # empty: NaN
        self.assertEqual(plot_conservation.describe(path, columns, "delivered"),
                         f"Conservation log {path}: 3 rows, t = 0 to 0.2; total energy +2.47e-05, mass "
                         "+0.00e+00 relative\nconfiguration: delivered")

    def test_a_malformed_log_is_named_with_its_line(self):
        cases = [
            ("empty", "", "the file is empty"),
            ("no energy column", "step,time,mass\n0,0,1\n", ":1: no column kinetic_energy"),
            ("a short row", HEADER_2D + "0,0,0.0125\n", ":2: 3 values where the header names 10"),
            ("not a number", HEADER_2D + "0,zero,0.0125,0,0.0295,0.0295,0,0,0,\n", ":2: time is not a number: \"zero\""),
            ("no rows", HEADER_2D, "no rows after the header line"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                log = self.write("conservation.csv", text)
                r = run_plot(log, "-o", os.path.join(self.tmp.name, "c.png"))
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp.name)), ["conservation.csv"])
        r = run_plot(os.path.join(self.tmp.name, "missing"), "-o", os.path.join(self.tmp.name, "c.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("missing: cannot read the file", r.stderr)

    @unittest.skipUnless(HAVE_MATPLOTLIB, "matplotlib is not installed for %s (Debian package python3-matplotlib)"
                         % sys.executable)
    def test_each_log_becomes_a_figure_in_the_format_of_its_name(self):
        os.mkdir(os.path.join(self.tmp.name, "data2"))
        self.write(os.path.join("data2", "conservation.csv"), LOG_2D)
        self.write("conservation_1d.csv", LOG_1D)
        for log, name, magic in (("data2", "conservation.png", b"\x89PNG"), ("conservation_1d.csv", "c.pdf", b"%PDF")):
            with self.subTest(name):
                r = run_plot(log, "-o", name, "--configuration", "delivered", cwd=self.tmp.name)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, name + "\n")
                with open(os.path.join(self.tmp.name, name), "rb") as f:
                    self.assertEqual(f.read(len(magic)), magic)


if __name__ == "__main__":
    main()
