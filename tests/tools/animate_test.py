"""The animation script: a series of three snapshots, made here from a small tube, becomes a GIF
of three frames with the real sph_compare, with and without the x-y strip; missing snapshots, a
missing or failing sph_compare, one-dimensional snapshots for the strip and a wrong file type stop
it with a message. Usage: animate_test.py SPH_COMPARE"""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "animate_shock_tube.py")
sys.path.insert(0, HERE)
from particle_fixture import tube, write_triple  # noqa: E402

SPH_COMPARE = None

try:
    import matplotlib  # noqa: F401
    from PIL import Image
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False


@unittest.skipUnless(HAVE_MATPLOTLIB, "matplotlib (with Pillow) is not installed (Debian package python3-matplotlib)")
class AnimateScript(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.data = os.path.join(self.tmp.name, "data2")
        os.mkdir(self.data)

    def animate(self, *args):
        return subprocess.run([sys.executable, SCRIPT, self.data, "--dpi", "40", *args],
                              capture_output=True, text=True)

    def write_series(self, rows=2):
        for step in (100, 200, 300):
            time = step * 0.0005
            write_triple(self.data, "snap%06d_" % step, tube(columns=40, rows=rows, time=time), repr(time))

    def test_the_x_y_strip_shows_the_particles_coloured_by_density(self):
        self.write_series()
        gif = os.path.join(self.tmp.name, "tube.gif")
        r = self.animate("-o", gif, "--sph-compare", SPH_COMPARE, "--xy", "--panels", "rho",
                         "--compare-args", "--tube -0.4,0.4")
        self.assertEqual(r.returncode, 0, r.stderr)
        with Image.open(gif) as image:
            self.assertEqual(image.n_frames, 3)
            image.seek(2)
            frame = image.convert("RGB")
        # The strip's colours: the dense gas (yellow end of the colour map) and the light one
        # (its violet end) both appear.
        colours = frame.getcolors(1 << 20)
        self.assertTrue(any(r > 180 and g > 180 and b < 100 for _, (r, g, b) in colours), "no yellow")
        self.assertTrue(any(r > 40 and g < 30 and b > 60 for _, (r, g, b) in colours), "no violet")

    def test_a_series_becomes_one_frame_per_snapshot(self):
        self.write_series()
        gif = os.path.join(self.tmp.name, "tube.gif")
        r = self.animate("-o", gif, "--sph-compare", SPH_COMPARE, "--kernel", "Gaussian", "--dt", "0.0005",
                         "--configuration", "kernel_type=1", "--compare-args", "--x-window -0.3,0.3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), gif)
        with Image.open(gif) as image:
            self.assertEqual(image.format, "GIF")
            self.assertEqual(image.n_frames, 3)

    def test_what_stops_the_animation(self):
        gif = os.path.join(self.tmp.name, "tube.gif")
        missing = os.path.join(self.tmp.name, "no_sph_compare")
        cases = [
            ("no snapshots", 0, ["--sph-compare", SPH_COMPARE], 1, "no snapshots (snap<step>_xv.txt)"),
            ("sph_compare is missing", 2, ["--sph-compare", missing], 3, missing + ": cannot run sph_compare"),
            ("sph_compare fails", 2, ["--sph-compare", SPH_COMPARE, "--compare-args", "--gamma abc"], 1,
             "--gamma needs a number, not \"abc\""),
            ("the strip of one-dimensional snapshots", 1, ["--sph-compare", SPH_COMPARE, "--xy"], 1,
             "--xy needs two-dimensional snapshots"),
            ("not a GIF or MP4", 2, ["-o", os.path.join(self.tmp.name, "tube.png")], 2, "ends in .gif or .mp4"),
            ("an unknown panel", 2, ["--panels", "rho,q"], 2, "no panel \"q\""),
        ]
        for what, rows, args, status, message in cases:
            with self.subTest(what):
                if rows:
                    self.write_series(rows)
                r = self.animate("-o", gif, *args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp.name)), ["data2"])


if __name__ == "__main__":
    SPH_COMPARE = os.path.abspath(sys.argv[1])
    main(argv=sys.argv[:1] + sys.argv[2:])
