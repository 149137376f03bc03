"""The particle-file reader and the exporter: every form of the real field, a round trip of a
small state through VTU, NPZ and CSV (read back with meshio and numpy), a snapshot series whose
steps do not sort as text, and bad input named by file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
SCRIPT = os.path.join(TOOLS, "export_particles.py")
sys.path.insert(0, HERE)
sys.path.insert(0, TOOLS)
from particle_fixture import particle, write_triple  # noqa: E402

try:
    import numpy as np
    import particle_files
    HAVE_NUMPY = True
except ImportError:
    HAVE_NUMPY = False
try:
    import meshio
    HAVE_MESHIO = True
except ImportError:
    HAVE_MESHIO = False

FIELDS = ("mass", "density", "pressure", "internal_energy", "type", "smoothing_length")


def field_value(v):
    """The value that the 14-character field of v stands for: v to eight significant digits."""
    return float("%.7e" % v)


def small_state(dim):
    """Five particles whose fields hold every form: negative values, three-digit exponents (both
    signs), a boundary-like type, values that are not round in eight digits."""
    def vector(*values):
        return values[:dim]
    return [
        particle(vector(-0.39875, -0.01125, 0.5), vector(0.0, 1.0e-3, -2.0), mass=6.2446183e-6),
        particle(vector(-1.25e-3, 0.0125, -0.5), vector(-0.12345678, 0.98765432, 3.0), density=0.54666305,
                 pressure=1.0e-101, type=2),
        particle(vector(0.13462057, -0.0112, 0.25), vector(0.67310280, -1.0e-120, 0.0), internal_energy=2.3467e+105,
                 smoothing_length=0.0031234567),
        particle(vector(0.29694861, 0.001, 1.0), vector(-9.9999999e+99, 0.0, 1.0), density=0.25, type=-1),
        particle(vector(0.39875, 0.01125, -1.0), vector(0.0, 0.0, 0.0), mass=1.5611546e-6, pressure=0.1795),
    ]


def run_export(*args, cwd=None):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, cwd=cwd)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def assert_state(self, particles, get, dim, padded=False):
        """`get(name)` returns the exported array of a field; compared with the files' values exactly."""
        for name in ("position", "velocity"):
            expected = np.array([[field_value(v) for v in q[name]] for q in particles])
            if padded:
                expected = np.hstack([expected, np.zeros((len(particles), 3 - dim))])
            np.testing.assert_array_equal(get(name), expected, err_msg=name)
        for name in FIELDS:
            expected = [q[name] if name == "type" else field_value(q[name]) for q in particles]
            np.testing.assert_array_equal(get(name), expected, err_msg=name)


@unittest.skipUnless(HAVE_NUMPY, "numpy is not installed (Debian package python3-numpy)")
class Reader(Scratch):
    def test_every_form_of_the_real_field(self):
        cases = [("0.25000000E+00", 0.25), ("-.12500000E-02", -0.00125), ("0.10000000-100", 1e-101),
                 ("-.99999999+100", -9.9999999e99), ("0.15611546E-05", 1.5611546e-6), ("0.20000000949949026",
                 0.20000000949949026), ("1.0e-05", 1e-5), ("0.1D+02", 10.0), ("-Infinity", float("-inf")),
                 ("Infinity", float("inf")), ("0.10000000-400", 0.0), ("1.2.3", None), ("1_0", None),
                 ("E5", None), ("-", None), ("", None), ("0.5E", None), ("0x10", None)]
        for text, value in cases:
            with self.subTest(text):
                self.assertEqual(particle_files.parse_real(text), value)
        self.assertNotEqual(particle_files.parse_real("NaN"), particle_files.parse_real("NaN"))

    def test_bad_files_are_named_by_file_and_line(self):
        good = write_triple(self.dir, "f_", small_state(2), "0.2")
        with open(good[0]) as f:
            xv = f.read().split("\n")
        with open(good[1]) as f:
            state = f.read().split("\n")

        def xv_with(k, line):
            lines = list(xv)
            lines[k] = line
            return "\n".join(lines)

        cases = [
            ("count line of two values", "xv", xv_with(0, " 5 2"), "f_xv.txt:1: 2 values where the count line"),
            ("a time that is not a number", "xv", xv_with(0, " 5 2 t"), "f_xv.txt:1: the time is not a number"),
            ("a count larger than the lines", "xv", xv_with(0, " 6 2 0.2"),
             "f_xv.txt:7: the file ends before particle 6"),
            ("a count smaller than the lines", "xv", xv_with(0, " 4 2 0.2"),
             "f_xv.txt:6: more particle lines than the 4 particles"),
            ("an index out of order", "xv", xv_with(3, xv[3].replace("     3", "     4", 1)),
             "f_xv.txt:4: particle index 4 where 3 is expected"),
            ("a value that is not a number", "xv", xv_with(2, xv[2][:-14] + "0.1234567X+00"),
             "f_xv.txt:3: a velocity is not a number: \"0.1234567X+00\""),
            ("a state line of four values", "state", "\n".join([state[0][:-16]] + state[1:]),
             "f_state.txt:1: 4 values where 5 are expected (index, mass, rho, p, u)"),
            ("an empty position file", "xv", "", "f_xv.txt:1: the file is empty"),
        ]
        for what, which, text, message in cases:
            with self.subTest(what):
                write_triple(self.dir, "f_", small_state(2), "0.2")
                with open(self.path("f_" + which + ".txt"), "w") as f:
                    f.write(text)
                with self.assertRaises(particle_files.ParticleFileError) as caught:
                    particle_files.read_state(particle_files.result_files_in(self.dir))
                self.assertIn(message, str(caught.exception))
        # The exporter stops with the reader's message (here the last case's) and writes nothing.
        r = run_export(self.dir, "-o", self.path("out"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("f_xv.txt:1: the file is empty", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["f_other.txt", "f_state.txt", "f_xv.txt"])
        os.remove(self.path("f_state.txt"))
        with self.assertRaisesRegex(particle_files.ParticleFileError, "f_state.txt: cannot read the file"):
            particle_files.read_state(particle_files.result_files_in(self.dir))


@unittest.skipUnless(HAVE_NUMPY and HAVE_MESHIO, "numpy or meshio is not installed (Debian package python3-meshio)")
class Export(Scratch):
    def test_a_state_round_trips_through_each_format(self):
        for dim in (1, 2, 3):
            with self.subTest(dim=dim):
                particles = small_state(dim)
                write_triple(self.dir, "ini_", particles, "0.20000000949949026")
                base = self.path(f"state{dim}")
                r = run_export(self.path("ini_xv.txt"), "--format", "vtu,npz,csv", "-o", base)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.split(), [base + ".vtu", base + ".npz", base + ".csv"])

                mesh = meshio.read(base + ".vtu")
                self.assertEqual(len(mesh.cells), 1)
                self.assertEqual(mesh.cells[0].type, "vertex")
                np.testing.assert_array_equal(mesh.cells[0].data.ravel(), np.arange(5))
                data = dict(mesh.point_data, position=mesh.points)
                self.assert_state(particles, data.__getitem__, dim, padded=True)

                with np.load(base + ".npz") as saved:
                    self.assertEqual(float(saved["time"]), 0.20000000949949026)
                    self.assert_state(particles, saved.__getitem__, dim)

                table = np.genfromtxt(base + ".csv", delimiter=",", names=True)
                axes = "xyz"[:dim]
                self.assertEqual(table.dtype.names, tuple(axes) + tuple("v" + a for a in axes) + FIELDS + ("time",))
                columns = {"position": np.column_stack([table[a] for a in axes]),
                           "velocity": np.column_stack([table["v" + a] for a in axes])}
                self.assert_state(particles, lambda n: columns[n] if n in columns else table[n], dim)
                np.testing.assert_array_equal(table["time"], 0.20000000949949026)

    def test_a_series_in_the_order_of_its_steps(self):
        # Step 1000000 has seven digits: as text it would sort before 999999.
        data = self.path("data1")
        os.mkdir(data)
        first, second = small_state(1), small_state(1)
        for q in second:
            q["density"] *= 2.0
        write_triple(data, "snap1000000_", second, "0.5")
        write_triple(data, "snap999999_", first, "0.49999950000000002")
        write_triple(data, "f_", first, "0.5")  # the result files are not part of the series
        r = run_export(data, "--series", "--format", "vtu,npz", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split(), ["series_999999.vtu", "series_1000000.vtu", "series.pvd", "series.npz"])

        # The collection: one dataset per snapshot at its time, each file a state of the series.
        datasets = ET.parse(self.path("series.pvd")).getroot().find("Collection").findall("DataSet")
        self.assertEqual([(float(d.get("timestep")), d.get("file")) for d in datasets],
                         [(0.49999950000000002, "series_999999.vtu"), (0.5, "series_1000000.vtu")])
        for d, particles in zip(datasets, (first, second)):
            mesh = meshio.read(self.path(d.get("file")))
            self.assert_state(particles, dict(mesh.point_data, position=mesh.points).__getitem__, 1, padded=True)

        with np.load(self.path("series.npz")) as saved:
            np.testing.assert_array_equal(saved["step"], [999999, 1000000])
            np.testing.assert_array_equal(saved["time"], [0.49999950000000002, 0.5])
            self.assertEqual(saved["position"].shape, (2, 5, 1))
            for k, particles in enumerate((first, second)):
                self.assert_state(particles, lambda n: saved[n][k], 1)

    def test_inputs_that_are_not_a_state_or_series(self):
        data, uneven = self.path("data2"), self.path("uneven")
        os.mkdir(data)
        os.mkdir(uneven)
        write_triple(data, "snap000100_", small_state(2), "0.05")
        write_triple(uneven, "snap000100_", small_state(2), "0.05")
        write_triple(uneven, "snap000200_", small_state(2)[:4], "0.1")
        cases = [
            ([data], 1, "no result files f_xv.txt ...; --series exports the snapshots"),
            ([self.dir, "--series"], 1, "no snapshots (snap<step>_xv.txt)"),
            ([os.path.join(data, "snap000100_state.txt")], 1, "the name of a position file ends in xv.txt"),
            ([data, data], 1, "not 2 names"),
            ([data, "--series", "--format", "vtk"], 2, "--format takes vtu, npz and csv"),
            ([uneven, "--series", "-o", self.path("out", "uneven")], 1,
             "the snapshots differ in their particle count or dimension, so the NPZ of the series cannot stack them: "
             "step 100: 5 particles, dim 2, step 200: 4 particles, dim 2"),
        ]
        for args, status, message in cases:
            with self.subTest(message):
                r = run_export(*args, cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stdout)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")
        self.assertEqual(sorted(os.listdir(self.dir)), ["data2", "uneven"])  # nothing written


if __name__ == "__main__":
    main()
