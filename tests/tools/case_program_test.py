"""tessola's command line and its case files, through the programs themselves.

--help and --version print and end with 0 and write nothing; a bad command line ends with 2;
a bad case file stops tessola (and tessola_config --case) with the same words as bralin stops
with for the same file, with 1, before anything is written; a short case runs to its output time
and the run ends there.
Usage: case_program_test.py TESSOLA TESSOLA_CONFIG BRALIN [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

TESSOLA = TESSOLA_CONFIG = BRALIN = None

VALUES = ["1.0", "0.5", "100", "1.4", "0.01", "1.0", "0.0", "1.0", "0.125", "0.0", "0.1", "1.0"]


def case_text(changes=None):
    values = list(VALUES)
    for line, value in (changes or {}).items():
        values[line - 1] = value
    return "".join(f"{v}   value {k}\n" for k, v in enumerate(values, start=1))


class RunTree:
    """work/ with data1/ and data2/ beside it, as tessola needs them."""

    def __init__(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = self.temp.name
        self.work = os.path.join(self.root, "work")
        for d in ("work", "data1", "data2"):
            os.makedirs(os.path.join(self.root, d))

    def files(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.root)
                      for d, _, fs in os.walk(self.root) for f in fs)

    def run(self, program, *args, typed=""):
        return subprocess.run([program, *args], cwd=self.work, input=typed, capture_output=True, text=True)


class CommandLine(unittest.TestCase):
    def test_help_and_version_print_and_write_nothing(self):
        for args, first in ((["--help"], "Usage: tessola [--case FILE]"), (["--version"], "tessola (shock-tube toolkit) "),
                            (["--case", "missing.ini", "--help"], "Usage: tessola [--case FILE]")):
            tree = RunTree()
            r = tree.run(TESSOLA, *args, typed="400\n0\n")
            self.assertEqual(r.returncode, 0, args)
            self.assertTrue(r.stdout.splitlines()[0].startswith(first), r.stdout)
            self.assertEqual(tree.files(), [], args)
        tree = RunTree()
        r = tree.run(TESSOLA_CONFIG, "--help")
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith("Usage: tessola_config [--case FILE]"))

    def test_a_bad_command_line_ends_with_2_and_writes_nothing(self):
        for args in (["--bogus"], ["--case"], ["case.ini"]):
            tree = RunTree()
            r = tree.run(TESSOLA, *args, typed="400\n0\n")
            self.assertEqual(r.returncode, 2, args)
            self.assertIn("Usage: tessola", r.stdout)
            self.assertEqual(tree.files(), [], args)


def bralin_message(stdout):
    """bralin's stop message: the line between *** marks that is not the stop itself."""
    for line in stdout.splitlines():
        if line.startswith("***") and line != "***Program stopped***":
            return line.strip("*")
    return None


def tessola_message(stdout):
    prefix = " >>> ERROR <<< : "
    lines = [line for line in stdout.splitlines() if line.startswith(prefix)]
    return lines[-1][len(prefix):] if lines else None


class CaseFiles(unittest.TestCase):
    def test_bad_case_files_stop_with_the_words_of_bralin(self):
        faults = [
            case_text({6: "0"}),            # a density that is not positive
            case_text({4: "0.9"}),          # gamma not above 1
            case_text({5: "-0"}),           # a negative output time
            case_text({12: "0"}),           # a pressure scale of zero
            case_text({3: "2.5"}),          # points that are no integer
            case_text({7: "Infinity"}),     # no number
            case_text({9: "1e40"}),         # beyond single precision
            case_text({11: "0"}),           # a pressure of zero
            case_text({8: "-1"}),           # a negative pressure
            case_text({3: "1000001"}),      # more points than the profile may hold
            "1.0\n0.5\n100\n",              # the file ends early
            "",                             # empty
        ]
        for text in faults:
            tree = RunTree()
            with open(os.path.join(tree.work, "bralin01.ini"), "w") as f:
                f.write(text)
            with open(os.path.join(tree.work, "pr.txt"), "w") as f:
                f.write("01\n")
            bralin = tree.run(BRALIN)
            tessola = tree.run(TESSOLA, "--case", "bralin01.ini", typed="1000\n")
            config = tree.run(TESSOLA_CONFIG, "--case", "bralin01.ini")
            self.assertEqual(bralin.returncode, 1, text)
            self.assertEqual(tessola.returncode, 1, text)
            self.assertEqual(config.returncode, 1, text)
            self.assertIsNotNone(bralin_message(bralin.stdout), bralin.stdout)
            self.assertEqual(tessola_message(tessola.stdout), bralin_message(bralin.stdout))
            self.assertEqual(tessola_message(config.stdout), bralin_message(bralin.stdout))
            self.assertEqual(tree.files(), ["work/bralin01.ini", "work/pr.txt"], text)

    def test_pressures_that_are_not_positive_are_refused(self):
        for value in ("0", "-1"):
            tree = RunTree()
            with open(os.path.join(tree.work, "c.ini"), "w") as f:
                f.write(case_text({11: value}))
            r = tree.run(TESSOLA, "--case", "c.ini", typed="1000\n")
            self.assertEqual(r.returncode, 1)
            self.assertEqual(tessola_message(r.stdout), "File c.ini, line 11: p_right (right pressure, value 11 of 12) "
                                                        f"must be positive, found \"{value}\"")
            self.assertEqual(tree.files(), ["work/c.ini"])

    def test_a_case_runs_to_its_output_time_and_the_run_ends(self):
        tree = RunTree()
        with open(os.path.join(tree.work, "sod.ini"), "w") as f:
            f.write(case_text())
        r = tree.run(TESSOLA, "--case", "sod.ini", typed="1000000\n")
        self.assertEqual(r.returncode, 0, r.stdout[-2000:])
        self.assertIn(" The end time 0.01 is reached after ", r.stdout)
        self.assertNotIn("Are you going to run more time steps", r.stdout)
        data = "data1" if os.path.exists(os.path.join(tree.root, "data1", "f_xv.txt")) else "data2"
        with open(os.path.join(tree.root, data, "f_xv.txt")) as f:
            head = f.readline().split()
        self.assertEqual(float(head[2]), 0.009999999776482582)  # 0.01 in single precision
        config = dict(line.split("=", 1) for line in
                      subprocess.run([TESSOLA_CONFIG, "--case", os.path.join(tree.work, "sod.ini")],
                                     capture_output=True, text=True, check=True).stdout.splitlines())
        self.assertEqual(int(head[0]), int(config["particles"]))
        begin, end = (float(v) for v in config["tube"].split(","))
        self.assertLess(begin, 0.0)
        self.assertGreater(end, 1.0)


if __name__ == "__main__":
    TESSOLA, TESSOLA_CONFIG, BRALIN = (os.path.abspath(p) for p in sys.argv[1:4])
    main(sys.argv[:1] + sys.argv[4:])
