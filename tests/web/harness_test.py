#!/usr/bin/python3
# harness_test.py -- what CTest is told of a browser test program (harness/program.py): it
# passes when something ran and passed and nothing failed, counts as skipped only when
# every test (or every subtest) was skipped, and fails otherwise. A fault here would hide a
# whole group of browser tests as "skipped", or a failure as a skip. No browser; by hand:
#   /usr/bin/python3 tests/web/harness_test.py -v
import io
import unittest

from harness.program import SKIPPED, Runner, status


class Programs:
    """Test classes as a browser test program has them (in a class of their own, so that
    unittest does not run them here)."""

    class Passes(unittest.TestCase):
        def test(self):
            pass

    class Skips(unittest.TestCase):
        def test(self):
            self.skipTest('an engine that cannot')

    class Fails(unittest.TestCase):
        def test(self):
            self.fail('a fault')

    class SkippedWhileSettingUp(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            raise unittest.SkipTest('an engine that cannot')

        def test(self):
            pass

    class SubtestsSkipped(unittest.TestCase):
        def test(self):
            for case in range(2):
                with self.subTest(case=case):
                    self.skipTest('an engine that cannot')

    class OneSubtestSkipped(unittest.TestCase):
        def test(self):
            for case in range(2):
                with self.subTest(case=case):
                    if case == 0:
                        self.skipTest('an engine that cannot')


class ProgramStatusTest(unittest.TestCase):
    def test_passed_skipped_or_failed(self):
        for name, cases, expected in [
                ('a test passes', [Programs.Passes], 0),
                ('one passes, one is skipped', [Programs.Passes, Programs.Skips], 0),
                ('one subtest skipped, the other passes', [Programs.OneSubtestSkipped], 0),
                ('every test skipped', [Programs.Skips, Programs.Skips], SKIPPED),
                ('the class skipped in its set-up', [Programs.SkippedWhileSettingUp], SKIPPED),
                ('every subtest skipped', [Programs.SubtestsSkipped], SKIPPED),
                ('one skipped, one fails', [Programs.Skips, Programs.Fails], 1),
                ('one passes, one fails', [Programs.Passes, Programs.Fails], 1),
                ('no test at all', [], 1)]:
            with self.subTest(name):
                suite = unittest.TestSuite(
                    unittest.defaultTestLoader.loadTestsFromTestCase(case) for case in cases)
                result = Runner(stream=io.StringIO(), verbosity=0).run(suite)
                self.assertEqual(status(result), expected)


if __name__ == '__main__':
    unittest.main()
