"""The plot script: a figure from a particle data file with each source of the exact line, in the
formats matplotlib writes; the chosen panels and limits, limits that a stray particle does not
stretch, the labelled waves and one legend wording; a title that names the whole configuration;
and clear failures for missing or malformed input and a bad command line."""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "plot_shock_tube.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from shock_tube_panels import EXACT_LABEL, OUTSIDE_LABEL, SPH_LABEL, choose_panels, describe  # noqa: E402

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False

HEADER = """# SPH particles and the exact solution at their positions
# time 0.20000000949949026
# gamma 1.4
# wave left_rarefaction_head -0.23664
# wave left_rarefaction_tail -0.07510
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
            ("too few columns", HEADER + "0.1 1 0 1 2.5 1 0 1\n", "particles.txt:11: 8 values where 9 are expected"),
            ("not a number", HEADER + "0.1 1 0 1 2.5 1 0 one 2.5\n", "particles.txt:11: a value is not a number"),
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
            ("a wave has reached the wall", dict(run, tube=[["-0.4", "0.4"]], holds=[["-0.4", "0.34433"]]), {},
             "Shock tube, t = 0.2, 3200 SPH particles (2-D) in -0.4 <= x <= 0.3443"),
            ("and a window", dict(windowed, tube=[["-0.8", "0.8"]], holds=[["-0.8", "0.5"]]), {},
             "Shock tube, t = 0.2, 3200 SPH particles (2-D) in -0.55 <= x <= 0.5"),
            ("no wave has reached an end", dict(run, tube=[["-0.4", "0.4"]], holds=[["-0.4", "0.4"]]), {},
             "Shock tube, t = 0.2, 3200 SPH particles (2-D)"),
            ("a long configuration wraps", run, dict(options, configuration=long),
             first + "\nconfiguration: " + long[:cut] + "\n" + long[cut + 1:]),
        ]
        for what, header, arguments, title in cases:
            with self.subTest(what):
                self.assertEqual(describe(header, 3200, **arguments), title)

    def test_a_bad_command_line_is_status_two_and_writes_nothing(self):
        data = self.write("particles.txt", HEADER + ROWS)
        cases = [
            (["--panels", "rho,t"], "no panel \"t\""),
            (["--panels", "rho,density"], "named twice"),
            (["--ylim", "rho=1,0"], "the bottom must lie below the top"),
            (["--ylim", "rho:0,1"], "--ylim takes PANEL=BOTTOM,TOP"),
            (["--dpi", "0"], "--dpi needs a positive number"),
            (["--frobnicate"], "unrecognized arguments: --frobnicate"),
        ]
        if HAVE_MATPLOTLIB:
            cases.append((["-o", self.path("x.xyz")], "matplotlib writes a figure as"))
        for args, message in cases:
            with self.subTest(message):
                r = run_plot(data, "-o", self.path("x.png"), *args) if args[0] != "-o" else run_plot(data, *args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["particles.txt"])

    def test_panels_by_name_and_order(self):
        self.assertEqual([p[0] for p in choose_panels("p, RHO,energy")], ["pressure", "density", "internal energy"])
        self.assertEqual([p[0] for p in choose_panels("u")], ["x-velocity"])

    def test_a_missing_profile_fails(self):
        data = self.write("particles.txt", HEADER + ROWS)
        r = run_plot(data, "--profile", self.path("none.txt"), "-o", self.path("x.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("none.txt: cannot read the file", r.stderr)


@unittest.skipUnless(HAVE_MATPLOTLIB, "matplotlib is not installed for %s (Debian package python3-matplotlib)"
                     % sys.executable)
class PlotPicture(PlotCase):
    def draw(self, rows_text, panels="rho,u,p,e", fixed=None):
        """The panels of a data text as the script draws them: the axes and the figure."""
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from shock_tube_panels import choose_limits, draw_state, exact_line, make_figure, read_table
        header, rows = read_table(self.write("particles.txt", HEADER + rows_text), 9)
        chosen = choose_panels(panels)
        fig, axes, _ = make_figure(plt, len(chosen))
        self.addCleanup(plt.close, fig)
        draw_state(axes, chosen, rows, exact_line(rows), header, fixed=choose_limits(fixed))
        return axes

    def test_one_stray_particle_is_marked_at_the_edge_instead_of_stretching_the_panel(self):
        # 200 particles on the exact energy 1.8 ... 2.5 and one at 24.
        rows = "".join("%r 1 0 1 %r 1 0 1 %r\n" % (-0.4 + 0.004 * k, 1.8 + 0.0035 * k, 1.8 + 0.0035 * k)
                       for k in range(200))
        rows += "0.1 1 0 1 24 1 0 1 2.2\n"
        axes = self.draw(rows)
        bottom, top = axes[3].get_ylim()
        self.assertLess(top, 2.6)
        self.assertGreater(bottom, 1.7)
        markers = [line for line in axes[3].get_lines() if line.get_label() == OUTSIDE_LABEL]
        self.assertEqual(len(markers), 1)
        self.assertEqual(list(markers[0].get_ydata()), [top])
        self.assertIn(OUTSIDE_LABEL, [t.get_text() for t in axes[0].get_legend().get_texts()])

    def test_chosen_panels_limits_wave_labels_and_legend(self):
        axes = self.draw(ROWS, panels="p,rho", fixed=["rho=0,1.2"])
        self.assertEqual([ax.get_ylabel() for ax in axes], ["pressure", "density"])
        self.assertEqual(axes[1].get_ylim(), (0.0, 1.2))
        self.assertEqual([t.get_text() for t in axes[0].get_legend().get_texts()], [SPH_LABEL, EXACT_LABEL])
        for ax in axes:
            self.assertEqual([t.get_text() for t in ax.texts], ["head", "tail", "contact", "shock"])

    def test_writes_each_format_matplotlib_writes(self):
        data = self.write("particles.txt", HEADER + ROWS)
        for name, magic in (("slide.pdf", b"%PDF"), ("slide.svg", b"<?xml"), ("slide.png", b"\x89PNG")):
            with self.subTest(name):
                path = self.path(name)
                r = run_plot(data, "-o", path, "--panels", "rho,p", "--font-size", "14", "--dpi", "200")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.strip(), path)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(len(magic)), magic)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["particles.txt", "slide.pdf", "slide.png", "slide.svg"])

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
