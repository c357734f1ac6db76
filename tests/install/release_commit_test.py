#!/usr/bin/python3
"""release_commit_test.py -- tools/release_commit.py finds a release's commit in small
histories of their own: the commit that added the <release> (not a later edit of it, not the
first of two additions), a merge's when it came with one, the newest release that is not
HEAD's own; it names a version the metainfo lacks and a history cut short; and on this
repository it finds 0.2.0's and 0.1.0's commits.

  release_commit_test.py REPO_ROOT
"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
FINDER = os.path.join(ROOT or ".", "tools", "release_commit.py")
METAINFO = "packaging/io.github.talvorin.Talvorin.metainfo.xml"
# Fixed names and times, so that the fixtures do not depend on the machine's git settings.
GIT_ENVIRONMENT = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                       GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org", GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")


def metainfo(*releases):
    body = "".join(f'    <release version="{v}" date="{d}"><description><p>.</p></description></release>\n'
                   for v, d in releases)
    return f'<?xml version="1.0"?>\n<component>\n  <releases>\n{body}  </releases>\n</component>\n'


class History:
    """A repository in a temporary folder; commit() returns each new commit's id."""

    def __init__(self, test):
        self.top = tempfile.mkdtemp(prefix="talvorin-history-")
        test.addCleanup(subprocess.run, ["rm", "-rf", self.top])
        self.count = 0
        self.git("init", "-q", "-b", "main")

    def git(self, *arguments):
        # Each commit a minute after the one before: git lists commits by their times.
        stamp = f"2027-01-01T00:{self.count:02d}:00Z"
        return subprocess.run(["git", "-C", self.top, *arguments], check=True, capture_output=True, text=True,
                              env=dict(GIT_ENVIRONMENT, GIT_AUTHOR_DATE=stamp, GIT_COMMITTER_DATE=stamp)
                              ).stdout.strip()

    def commit(self, text=None):
        self.count += 1
        if text is not None:
            os.makedirs(os.path.join(self.top, "packaging"), exist_ok=True)
            with open(os.path.join(self.top, METAINFO), "w") as f:
                f.write(text)
        with open(os.path.join(self.top, f"work-{self.count}"), "w") as f:
            f.write("work")
        self.git("add", "-A")
        self.git("commit", "-q", "-m", f"commit {self.count}")
        return self.git("rev-parse", "HEAD")


def find(top, *arguments):
    result = subprocess.run([sys.executable, FINDER, "--root", top, *arguments], capture_output=True,
                            text=True, timeout=60)
    return result.returncode, result.stdout.strip(), result.stderr.strip()


class ReleaseCommit(unittest.TestCase):
    def test_the_commit_that_added_each_release(self):
        history = History(self)
        first = history.commit(metainfo(("0.1.0", "2027-01-01")))
        history.commit()
        history.commit(metainfo(("0.1.0", "2027-01-02")))  # its date corrected later
        second = history.commit(metainfo(("0.2.0", "2027-02-01"), ("0.1.0", "2027-01-02")))
        history.commit()
        self.assertEqual(find(history.top, "--list")[:2], (0, f"0.2.0 {second}\n0.1.0 {first}"))
        self.assertEqual(find(history.top)[:2], (0, f"0.2.0 {second}"))
        self.assertEqual(find(history.top, "0.1.0")[:2], (0, f"0.1.0 {first}"))
        # After a release, the previous one is that release; on its own commit, the one before.
        self.assertEqual(find(history.top, "--previous")[:2], (0, f"0.2.0 {second}"))
        history.git("checkout", "-q", second)
        self.assertEqual(find(history.top, "--previous")[:2], (0, f"0.1.0 {first}"))

    def test_histories_where_the_release_came_back_or_came_with_a_merge(self):
        history = History(self)
        history.commit(metainfo(("0.1.0", "2027-01-01")))
        history.commit(metainfo())  # taken out again
        history.commit("<component><releases>")  # a metainfo that does not parse names none
        again = history.commit(metainfo(("0.1.0", "2027-01-01")))
        self.assertEqual(find(history.top, "0.1.0")[:2], (0, f"0.1.0 {again}"))

        # The branch's commit is the newer one, so that only HEAD's first parents lead past it.
        history.git("checkout", "-q", "-b", "work")
        history.git("checkout", "-q", "main")
        history.commit()
        history.git("checkout", "-q", "work")
        history.commit(metainfo(("0.2.0", "2027-02-01"), ("0.1.0", "2027-01-01")))
        history.git("checkout", "-q", "main")
        history.git("merge", "-q", "--no-ff", "-m", "merge", "work")
        merge = history.git("rev-parse", "HEAD")
        self.assertEqual(find(history.top, "0.2.0")[:2], (0, f"0.2.0 {merge}"))

    def test_what_it_cannot_find_is_said(self):
        history = History(self)
        only = history.commit(metainfo(("0.1.0", "2027-01-01")))
        history.commit()
        status, _, words = find(history.top, "0.3.0")
        self.assertEqual(status, 1)
        self.assertIn("0.3.0 is no release of HEAD's metainfo (it has 0.1.0)", words)
        history.git("checkout", "-q", only)
        self.assertEqual(find(history.top, "--previous")[::2], (1, "release_commit.py: no release before HEAD's own"))
        history.git("checkout", "-q", "main")
        shallow = os.path.join(history.top, "shallow")
        history.git("clone", "-q", "--depth", "1", "file://" + history.top, shallow)
        status, _, words = find(shallow, "0.1.0")
        self.assertEqual(status, 1)
        self.assertIn("shallow clone", words)

    @unittest.skipUnless(ROOT and os.path.exists(os.path.join(ROOT, ".git")), "needs this repository's history")
    def test_this_repository(self):
        shallow = subprocess.run(["git", "-C", ROOT, "rev-parse", "--is-shallow-repository"],
                                 capture_output=True, text=True).stdout.strip()
        if shallow == "true":
            self.skipTest("a shallow clone")
        self.assertEqual(find(ROOT, "0.2.0")[:2], (0, "0.2.0 63bfbc89d7c6f654673cbc6995d21de354def929"))
        # The one release whose <release> came in early (the finder's EXCEPTIONS).
        self.assertEqual(find(ROOT, "0.1.0")[:2], (0, "0.1.0 ece7676bab1b729c92134dfa81ca811e05860b1d"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
