"""The animation script: a series of three snapshots, made here from a small tube, becomes a GIF
of three frames with the real sph_compare; missing snapshots, a missing or failing sph_compare
and a wrong file type stop it with a message. Usage: animate_test.py SPH_COMPARE"""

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

    def write_series(self):
        for step in (100, 200, 300):
            time = step * 0.0005
            write_triple(self.data, "snap%06d_" % step, tube(columns=40, rows=2, time=time), repr(time))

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
            ("no snapshots", False, ["--sph-compare", SPH_COMPARE], 1, "no snapshots (snap<step>_xv.txt)"),
            ("sph_compare is missing", True, ["--sph-compare", missing], 2, missing + ": cannot run sph_compare"),
            ("sph_compare fails", True, ["--sph-compare", SPH_COMPARE, "--compare-args", "--gamma abc"], 1,
             "--gamma needs a number, not \"abc\""),
            ("not a GIF or MP4", True, ["-o", os.path.join(self.tmp.name, "tube.png")], 1, "ends in .gif or .mp4"),
        ]
        for what, series, args, status, message in cases:
            with self.subTest(what):
                if series:
                    self.write_series()
                r = self.animate("-o", gif, *args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(gif))


if __name__ == "__main__":
    SPH_COMPARE = os.path.abspath(sys.argv[1])
    main(argv=sys.argv[:1] + sys.argv[2:])
