#!/usr/bin/python3
"""release_check_test.py -- tools/release_check.py accepts a history whose places agree and
names each disagreement: NEWS.md against the metainfo, the .deb's version and changelog,
the Windows downloads' names and the version inside them.

  release_check_test.py REPO_ROOT
"""

import gzip
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
CHECK = os.path.join(ROOT or ".", "tools", "release_check.py")

METAINFO = """<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <releases>
{releases}
  </releases>
</component>
"""
RELEASE = """    <release version="{0}" date="{1}">
      <description><p>{2}</p></description>
    </release>"""
GOOD_RELEASES = [("0.2.0", "2027-01-05", "Sooner."), ("0.1.0", "2026-12-15", "First.")]
GOOD_NEWS = """# History

## Unreleased

- Coming.

## 0.2.0 (2027-01-05)

- Sooner.

## 0.1.0 (2026-12-15)

- First.
"""


def version_resource(version):
    """Bytes as a Windows program's version resource holds its ProductVersion."""
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    return b"MZ..." + b"\0" * 6 + key + b"\0" * ((-(11 + len(key))) % 4) + \
        version.encode("utf-16-le") + b"\0\0"


class ReleaseCheck(unittest.TestCase):
    def tree(self, releases=GOOD_RELEASES, news=GOOD_NEWS, deb="0.2.0", changelog="0.2.0",
             windows="0.2.0", inside="0.2.0"):
        """A repository, build and Windows folder in a temporary folder; returns their paths."""
        top = tempfile.mkdtemp(prefix="talvorin-release-")
        self.addCleanup(subprocess.run, ["rm", "-rf", top])
        os.makedirs(os.path.join(top, "packaging"))
        with open(os.path.join(top, "packaging", "io.github.talvorin.Talvorin.metainfo.xml"), "w") as f:
            f.write(METAINFO.format(releases="\n".join(RELEASE.format(*r) for r in releases)))
        with open(os.path.join(top, "NEWS.md"), "w") as f:
            f.write(news)
        build = os.path.join(top, "build")
        os.makedirs(os.path.join(build, "packaging"))
        with open(os.path.join(build, "CPackConfig.cmake"), "w") as f:
            f.write(f'set(CPACK_PACKAGE_NAME "talvorin")\nset(CPACK_PACKAGE_VERSION "{deb}")\n')
        with gzip.open(os.path.join(build, "packaging", "changelog.gz"), "wt") as f:
            f.write(f"talvorin ({changelog}) unstable; urgency=medium\n")
        dist = os.path.join(top, "dist")
        os.makedirs(dist)
        with open(os.path.join(dist, f"talvorin-{windows}-setup.exe"), "wb") as f:
            f.write(version_resource(inside))
        with zipfile.ZipFile(os.path.join(dist, f"talvorin-{windows}-windows-x64.zip"), "w") as archive:
            archive.writestr(f"talvorin-{windows}/talvorin.exe", version_resource(inside))
        return top, build, dist

    def check(self, top, build=None, dist=None):
        command = [sys.executable, CHECK, "--root", top]
        command += ["--build", build] if build else []
        command += ["--windows-dist", dist] if dist else []
        return subprocess.run(command, capture_output=True, text=True, timeout=60)

    def test_places_that_agree_pass(self):
        top, build, dist = self.tree()
        result = self.check(top, build, dist)
        self.assertEqual((result.returncode, result.stdout), (0, "versions agree: 0.2.0\n"), result.stderr)

    def test_each_disagreement_is_named(self):
        cases = [
            ("a dated NEWS release above the metainfo's",
             dict(news=GOOD_NEWS.replace("## Unreleased", "## 0.3.0 (2027-02-01)")),
             "NEWS.md names release 0.3.0, which the metainfo has no <release> for"),
            ("a release in the metainfo that NEWS lacks",
             dict(news=GOOD_NEWS.replace("## 0.2.0 (2027-01-05)\n\n- Sooner.\n\n", "")),
             "the metainfo has release 0.2.0, which NEWS.md has no"),
            ("the dates differ",
             dict(news=GOOD_NEWS.replace("(2027-01-05)", "(2027-01-04)")),
             "0.2.0: NEWS.md dates it 2027-01-04, the metainfo 2027-01-05"),
            ("Unreleased below a release",
             dict(news=GOOD_NEWS.replace("## Unreleased\n\n- Coming.\n\n", "") + "\n## Unreleased\n"),
             "\"## Unreleased\" below a release"),
            ("a heading of another form",
             dict(news=GOOD_NEWS.replace("## Unreleased", "## Next")),
             "\"## Next\" is neither"),
            ("a release without notes",
             dict(releases=[("0.2.0", "2027-01-05", ""), GOOD_RELEASES[1]]),
             "<release version=\"0.2.0\"> has no notes"),
            ("releases out of order",
             dict(releases=list(reversed(GOOD_RELEASES)),
                  news=GOOD_NEWS.replace("## 0.1.0 (2026-12-15)\n\n- First.\n", "")
                  .replace("## 0.2.0", "## 0.1.0 (2026-12-15)\n\n- First.\n\n## 0.2.0")),
             "is listed above"),
            ("the .deb's version", dict(deb="0.1.0"), "the .deb's version is 0.1.0, not 0.2.0"),
            ("the changelog's newest entry", dict(changelog="0.1.0"),
             "the package's changelog begins \"talvorin (0.1.0)"),
            ("the Windows files' names", dict(windows="0.1.0"),
             "holds talvorin-0.1.0-setup.exe, talvorin-0.1.0-windows-x64.zip, not"),
            ("the version inside the installer and the exe", dict(inside="0.1.0"),
             "talvorin-0.2.0-setup.exe's ProductVersion is 0.1.0, not 0.2.0"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                top, build, dist = self.tree(**change)
                result = self.check(top, build, dist)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)

    @unittest.skipUnless(ROOT, "needs the repository root")
    def test_this_repository_agrees(self):
        result = self.check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
