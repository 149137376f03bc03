"""Runs the tests of a Python test file under CTest.

Exit status 0 when the tests passed, 1 when one failed, and 77 (CTest's SKIP_RETURN_CODE of
these tests) when every test that was asked for was skipped, after printing the reasons: a test
whose packages are missing shows as skipped, not as passed.
"""

import sys
import unittest


def main(argv=None):
    result = unittest.main(module="__main__", argv=argv, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        for reason in sorted({reason for _, reason in result.skipped}):
            print("SKIPPED:", reason)
        sys.exit(77)
    sys.exit(0)
