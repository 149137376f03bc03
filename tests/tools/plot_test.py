"""The plot script: a PNG from a particle data file with each source of the exact line, a title
that names the whole configuration, and clear failures for missing or malformed input."""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "plot_shock_tube.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from shock_tube_panels import describe  # noqa: E402

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False

HEADER = """# SPH particles and the exact solution at their positions
# time 0.20000000949949026
# gamma 1.4
# wave contact 0.13462
# wave right_shock 0.29695
# particles 4
# dim 2
# columns x rho u p e rho_exact u_exact p_exact e_exact
"""
ROWS = """-0.3 1 0 1 2.5 1 0 1 2.5
0.0 0.55 0.67 0.43 1.96 0.5467 0.6731 0.4293 1.963
0.2 0.46 0.67 0.43 2.34 0.4573 0.6731 0.4293 2.347
0.35 0.25 0 0.1795 1.795 0.25 0 0.1795 1.795
"""
PROFILE = """# The exact solution on a line
# columns x rho u p e
-0.4 1 0 1 2.5
0.29695 0.4573 0.6731 0.4293 2.347
0.29695 0.25 0 0.1795 1.795
0.4 0.25 0 0.1795 1.795
"""
BRALIN = """      0.000500        1.000000        0.000000        1.000000        2.500000  
      0.799500        0.250000        0.000000        0.179500        1.795000  
"""


def run_plot(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class PlotCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)


class PlotScript(PlotCase):
    def test_bad_input_fails_naming_the_file_and_line(self):
        cases = [
            ("missing data file", None, "cannot read the file"),
            ("too few columns", HEADER + "0.1 1 0 1 2.5 1 0 1\n", "particles.txt:9: 8 values where 9 are expected"),
            ("not a number", HEADER + "0.1 1 0 1 2.5 1 0 one 2.5\n", "particles.txt:9: a value is not a number"),
            ("no data", HEADER, "particles.txt: no data lines"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                data = self.path("particles.txt")
                if text is None:
                    if os.path.exists(data):
                        os.remove(data)
                else:
                    self.write("particles.txt", text)
                r = run_plot(data, "-o", self.path("x.png"))
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.path("x.png")))

    def test_the_title_names_the_whole_configuration(self):
        # The configuration comes from the option, else from the data file (sph_compare
        # --configuration writes it there); a window of the comparison is named with the particles.
        run = {"time": [["0.20000000949949026"]], "dim": [["2"]]}
        named = dict(run, configuration=[["delivered", "configuration"]])
        windowed = dict(run, window=[["-0.55000000000000004", "0.55000000000000004"]])
        options = {"kernel": "Gaussian", "dt": "0.0005", "steps": "400"}
        first = "Shock tube, t = 0.2, 3200 SPH particles (2-D), Gaussian kernel, dt = 0.0005, 400 steps"
        long = " ".join(f"member_{k}=1" for k in range(12))  # 154 characters: two lines
        cut = long.rindex(" ", 0, 100 - len("configuration: "))
        cases = [
            ("nothing known", run, {}, "Shock tube, t = 0.2, 3200 SPH particles (2-D)"),
            ("the option", run, dict(options, configuration="kernel_type=1 h_update=0"),
             first + "\nconfiguration: kernel_type=1 h_update=0"),
            ("the data file", named, options, first + "\nconfiguration: delivered configuration"),
            ("the option over the data file", named, dict(options, configuration="h_update=0"),
             first + "\nconfiguration: h_update=0"),
            ("a window", windowed, {}, "Shock tube, t = 0.2, 3200 SPH particles (2-D) in -0.55 <= x <= 0.55"),
            ("a long configuration wraps", run, dict(options, configuration=long),
             first + "\nconfiguration: " + long[:cut] + "\n" + long[cut + 1:]),
        ]
        for what, header, arguments, title in cases:
            with self.subTest(what):
                self.assertEqual(describe(header, 3200, **arguments), title)

    def test_a_missing_profile_fails(self):
        data = self.write("particles.txt", HEADER + ROWS)
        r = run_plot(data, "--profile", self.path("none.txt"), "-o", self.path("x.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("none.txt: cannot read the file", r.stderr)


@unittest.skipUnless(HAVE_MATPLOTLIB, "matplotlib is not installed for %s (Debian package python3-matplotlib)"
                     % sys.executable)
class PlotPicture(PlotCase):
    def test_writes_a_png_with_each_source_of_the_exact_line(self):
        data = self.write("particles.txt", HEADER + ROWS)
        profile = self.write("profile.txt", PROFILE)
        bralin = self.write("bralin02.out", BRALIN)
        for name, extra in [("columns", []), ("profile", ["--profile", profile, "--configuration", "h_update=0"]),
                            ("bralin", ["--bralin", bralin, "--bralin-shift", "-0.4"])]:
            with self.subTest(name):
                png = self.path(name + ".png")
                r = run_plot(data, "-o", png, "--kernel", "Gaussian", "--dt", "0.0005", "--steps", "400", *extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.strip(), png)
                with open(png, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    main()
