"""The browser test programs' main: unittest's, with the process guard (processes.guard)
and an exit status CTest reads: 0 when something ran and passed and nothing failed;
SKIPPED (CTest's SKIP_RETURN_CODE) when nothing failed and nothing ran, every test having
been skipped (an engine that cannot do what they test); 1 otherwise, no test run included."""
import sys
import unittest

from harness.processes import guard

SKIPPED = 77


class CountingResult(unittest.TextTestResult):
    """unittest's result, counting the tests and subtests that passed."""

    passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.passed += 1


class Runner(unittest.TextTestRunner):
    resultclass = CountingResult


def status(result):
    if not result.wasSuccessful():
        return 1
    if result.passed:
        return 0
    return SKIPPED if result.skipped else 1


def main():
    guard()
    program = unittest.main(module='__main__', exit=False, testRunner=Runner)
    if not program.result.testsRun and not program.result.skipped:
        sys.stderr.write('no test ran\n')
    sys.exit(status(program.result))
