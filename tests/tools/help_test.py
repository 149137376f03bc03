"""--help and --version of every tool: the usage with what it reads and writes and its exit
statuses, on standard output with status 0, and nothing read or written (run in an empty directory,
which stays empty); an unknown option is status 2 with a message. Usage: help_test.py SPH_COMPARE
TESSOLA_CONFIG"""

import os
import subprocess
import sys
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
PYTHON_TOOLS = ("plot_shock_tube.py", "plot_conservation.py", "animate_shock_tube.py", "export_particles.py",
                "convergence_study.py", "study_alternatives.py", "scaling_study.py", "case_suite.py")
PROGRAMS = []


def commands():
    """(name, command) of every tool."""
    found = [(os.path.basename(p), [p]) for p in PROGRAMS]
    found += [(name, [sys.executable, os.path.join(TOOLS, name)]) for name in PYTHON_TOOLS]
    return found


class HelpAndVersion(unittest.TestCase):
    def run_in_empty_directory(self, command):
        with tempfile.TemporaryDirectory() as empty:
            r = subprocess.run(command, capture_output=True, text=True, cwd=empty, stdin=subprocess.DEVNULL)
            self.assertEqual(os.listdir(empty), [], "the tool wrote into its directory")
        return r

    def test_help_says_what_the_tool_reads_writes_and_returns(self):
        for name, command in commands():
            with self.subTest(name):
                r = self.run_in_empty_directory(command + ["--help"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                self.assertRegex(r.stdout, r"^[Uu]sage: ")
                self.assertIn(name, r.stdout.splitlines()[0])
                self.assertIn("Exit status", r.stdout)
                self.assertIn("--version", r.stdout)
                self.assertRegex(r.stdout, r"[Rr]eads|[Ww]rites|[Pp]rints")

    def test_version(self):
        with open(os.path.join(HERE, "..", "..", "VERSION")) as f:
            version = f.readline().strip()
        for name, command in commands():
            with self.subTest(name):
                r = self.run_in_empty_directory(command + ["--version"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, f"{name} (shock-tube toolkit) {version}\n")

    def test_an_unknown_option_is_status_two(self):
        for name, command in commands():
            with self.subTest(name):
                # With a name after it, as a tool that takes one sees it: the option is what is wrong.
                r = self.run_in_empty_directory(command + ["--no-such-option", "name"])
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("--no-such-option", r.stderr)
                self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    PROGRAMS[:] = [os.path.abspath(p) for p in sys.argv[1:3]]
    main(sys.argv[:1] + sys.argv[3:])
