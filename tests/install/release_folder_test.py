#!/usr/bin/python3
"""release_folder_test.py -- tools/release_folder.py makes a release's folder: on small fixtures,
every download under its name with a SHA256SUMS that sha256sum -c accepts, the web site as an
archive that is the same bytes whatever the files' times and the umask, and every fault
named with nothing written; then the folder of what this build made (its .deb, packed here,
the suite's Windows downloads and web site where the build was given them, and git archive
of HEAD), its names, version and checksums, and the source archive's own time.

  release_folder_test.py --root REPO_ROOT --build BUILD [--windows-dist DIR] [--site DIR]
"""

import argparse
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

parser = argparse.ArgumentParser()
parser.add_argument("--root")
parser.add_argument("--build")
parser.add_argument("--windows-dist")
parser.add_argument("--site")
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest
TOOLS = os.path.join(os.path.abspath(ARGS.root or os.path.join(os.path.dirname(__file__), "..", "..")), "tools")
FOLDER = os.path.join(TOOLS, "release_folder.py")
EPOCH = 1798761600  # 2027-01-01 00:00 UTC
VERSION = "0.2.0"

METAINFO = """<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <releases>
    <release version="{0}" date="2027-01-05"><description><p>Sooner.</p></description></release>
  </releases>
</component>
"""
NEWS = "# History\n\n## {0} (2027-01-05)\n\n- Sooner.\n"


def version_resource(version):
    """Bytes as a Windows program's version resource holds its ProductVersion."""
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    return b"MZ..." + b"\0" * 6 + key + b"\0" * ((-(11 + len(key))) % 4) + version.encode("utf-16-le") + b"\0\0"


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


class Fixtures(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="talvorin-folder-")
        self.addCleanup(shutil.rmtree, self.top)
        self.root = self.folder("root")
        os.makedirs(os.path.join(self.root, "packaging"))
        self.write(os.path.join(self.root, "packaging", "io.github.talvorin.Talvorin.metainfo.xml"),
                   METAINFO.format(VERSION))
        self.write(os.path.join(self.root, "NEWS.md"), NEWS.format(VERSION))

    def folder(self, name):
        path = os.path.join(self.top, name)
        os.makedirs(path, exist_ok=True)
        return path

    @staticmethod
    def write(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def deb(self, architecture="amd64", version=VERSION, package="talvorin"):
        tree = self.folder(f"deb-{package}-{version}-{architecture}")
        self.write(os.path.join(tree, "DEBIAN", "control"),
                   f"Package: {package}\nVersion: {version}\nArchitecture: {architecture}\n"
                   "Maintainer: T <t@example.org>\nDescription: a fixture\n")
        self.write(os.path.join(tree, "usr", "share", "doc", package, "copyright"), "zlib\n")
        path = tree + ".deb"
        result = run(["dpkg-deb", "--root-owner-group", "--build", tree, path])
        self.assertEqual(result.returncode, 0, result.stderr)
        return path

    def windows(self, version=VERSION):
        dist = self.folder(f"windows-{version}")
        self.write(os.path.join(dist, f"talvorin-{version}-setup.exe"), version_resource(version))
        with zipfile.ZipFile(os.path.join(dist, f"talvorin-{version}-windows-x64.zip"), "w") as archive:
            archive.writestr(f"talvorin-{version}/talvorin.exe", version_resource(version))
        return dist

    def site(self, name="site"):
        site = self.folder(name)
        for path, text in (("index.html", "<html>"), ("sw.js", "//"), ("img/b.png", "b"), ("img/a.png", "a"),
                           ("icons/icon-192.png", "i")):
            self.write(os.path.join(site, path), text)
        return site

    def source(self, version=VERSION, stamp="time 1798761600", stray=None):
        handle, path = tempfile.mkstemp(suffix=".tar.gz", dir=self.top)
        os.close(handle)
        with tarfile.open(path, "w:gz") as archive:
            for name, text in ((f"talvorin-{version}/packaging/io.github.talvorin.Talvorin.metainfo.xml",
                                METAINFO.format(version)),
                               (f"talvorin-{version}/tools/source_archive_commit", f"# the commit\n{stamp}\n"),
                               (stray, "x")):
                if name:
                    info = tarfile.TarInfo(name)
                    info.size = len(text)
                    archive.addfile(info, io.BytesIO(text.encode()))
        return path

    def whole(self):
        return ["--deb", self.deb("amd64"), "--deb", self.deb("arm64"), "--windows-dist", self.windows(),
                "--site", self.site(), "--source", self.source()]

    def make(self, out, arguments, umask=0o022):
        before = os.umask(umask)
        try:
            return run([sys.executable, FOLDER, out, "--root", self.root] + arguments,
                       env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)))
        finally:
            os.umask(before)

    def test_a_whole_release(self):
        out = os.path.join(self.top, "out")
        result = self.make(out, self.whole())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        names = [f"talvorin-{VERSION}-setup.exe", f"talvorin-{VERSION}-web.tar.gz",
                 f"talvorin-{VERSION}-windows-x64.zip", f"talvorin-{VERSION}.tar.gz",
                 f"talvorin_{VERSION}_amd64.deb", f"talvorin_{VERSION}_arm64.deb"]
        self.assertEqual(sorted(os.listdir(out)), sorted(names + ["SHA256SUMS"]))
        checked = run(["sha256sum", "-c", "SHA256SUMS"], cwd=out, env=dict(os.environ, LC_ALL="C"))
        self.assertEqual((checked.returncode, checked.stdout), (0, "".join(f"{n}: OK\n" for n in names)))
        self.assertEqual([line.split()[-1] for line in result.stdout.splitlines()], names + ["SHA256SUMS"])

        with tarfile.open(os.path.join(out, f"talvorin-{VERSION}-web.tar.gz")) as archive:
            members = archive.getmembers()
            self.assertEqual(archive.extractfile(f"talvorin-{VERSION}-web/img/a.png").read(), b"a")
        top = f"talvorin-{VERSION}-web"
        self.assertEqual([m.name for m in members],
                         [top, f"{top}/icons", f"{top}/icons/icon-192.png", f"{top}/img", f"{top}/img/a.png",
                          f"{top}/img/b.png", f"{top}/index.html", f"{top}/sw.js"])
        self.assertEqual({(m.uid, m.gid, m.uname, m.gname, m.mtime) for m in members}, {(0, 0, "", "", EPOCH)})
        self.assertEqual({(m.isdir(), m.mode) for m in members}, {(True, 0o755), (False, 0o644)})

    def test_the_site_archive_is_the_same_bytes_from_another_copy(self):
        first, second = os.path.join(self.top, "first"), os.path.join(self.top, "second")
        self.assertEqual(self.make(first, ["--site", self.site(), "--partial"]).returncode, 0)
        other = self.site("another-site")
        for folder, _, files in os.walk(other):
            for name in files:
                os.utime(os.path.join(folder, name), (1, 1))
        result = self.make(second, ["--site", other, "--partial"], umask=0o077)
        self.assertEqual(result.returncode, 0, result.stdout)
        name = f"talvorin-{VERSION}-web.tar.gz"
        with open(os.path.join(first, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_faults_are_named_and_nothing_is_written(self):
        full = self.whole()

        def swap(option, value):
            arguments = list(full)
            arguments[arguments.index(option) + 1] = value
            return arguments

        not_a_deb = os.path.join(self.top, "not.deb")
        self.write(not_a_deb, "text")
        linked = self.site("linked-site")
        os.symlink("/etc/passwd", os.path.join(linked, "img", "c.png"))
        unlisted = self.site("no-page")
        os.remove(os.path.join(unlisted, "index.html"))
        cases = [
            ("a .deb of another version", swap("--deb", self.deb(version="0.1.0")),
             f"is talvorin 0.1.0 for amd64, not talvorin {VERSION}"),
            ("a .deb of another architecture", swap("--deb", self.deb("i386")), "for i386, not talvorin"),
            ("another package", swap("--deb", self.deb(package="talvorin-data")), "is talvorin-data"),
            ("two .debs for one architecture", swap("--deb", self.deb("arm64")), "a second .deb for arm64"),
            ("no .deb at all", swap("--deb", not_a_deb), "not a .deb that dpkg-deb reads"),
            ("Windows downloads of another version", swap("--windows-dist", self.windows("0.1.0")),
             "holds talvorin-0.1.0-setup.exe"),
            ("a site with a link in it", swap("--site", linked), "neither a plain file nor a folder"),
            ("a folder that is no site", swap("--site", unlisted), "no index.html"),
            ("a source archive of another version", swap("--source", self.source("0.1.0")),
             "no source archive with talvorin-0.2.0/'s metainfo"),
            ("a source archive git did not write the time into",
             swap("--source", self.source(stamp="time $Format:%ct$")), "has no commit time in it"),
            ("a source archive with a file outside its folder",
             swap("--source", self.source(stray="../outside")), "../outside is outside its top folder"),
            ("a release without the arm64 .deb", full[:2] + full[4:], f"a release has talvorin_{VERSION}_arm64.deb too"),
        ]
        for name, arguments, expected in cases:
            with self.subTest(name):
                out = os.path.join(self.top, "out-" + name.replace(" ", "-"))
                result = self.make(out, arguments)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                self.assertFalse(os.path.exists(os.path.join(out, "SHA256SUMS")))

        out = self.folder("used")
        self.write(os.path.join(out, "old.deb"), "old")
        result = self.make(out, full)
        self.assertEqual((result.returncode, os.listdir(out)), (1, ["old.deb"]))
        self.assertIn("holds files already", result.stdout)

    def test_partial_says_what_it_left_out(self):
        out = os.path.join(self.top, "out")
        result = self.make(out, ["--deb", self.deb(), "--partial"])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(f"left out (not given): talvorin_{VERSION}_arm64.deb, talvorin-{VERSION}-windows-x64.zip",
                      result.stdout)
        self.assertEqual(sorted(os.listdir(out)), ["SHA256SUMS", f"talvorin_{VERSION}_amd64.deb"])


@unittest.skipUnless(ARGS.build, "needs a configured and built build folder (--build)")
class ThisBuild(unittest.TestCase):
    """The folder of what the suite built, with a .deb packed from this build."""

    def test_this_builds_release_folder(self):
        top = tempfile.mkdtemp(prefix="talvorin-folder-")
        self.addCleanup(shutil.rmtree, top)
        version = run([os.path.join(TOOLS, "version.sh")]).stdout.strip()
        packed = run(["cpack", "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"), "-B",
                      os.path.join(top, "deb")])
        self.assertEqual(packed.returncode, 0, packed.stdout[-2000:] + packed.stderr)
        debs = [os.path.join(top, "deb", name) for name in os.listdir(os.path.join(top, "deb"))
                if name.endswith(".deb")]
        arguments = ["--partial"] + [a for deb in debs for a in ("--deb", deb)]
        if ARGS.windows_dist:
            arguments += ["--windows-dist", ARGS.windows_dist]
        if ARGS.site:
            arguments += ["--site", ARGS.site]
        root = os.path.dirname(TOOLS)
        in_git = run(["git", "-C", root, "rev-parse", "--show-toplevel"]).stdout.strip() == os.path.realpath(root)
        if in_git:
            source = os.path.join(top, "source.tar.gz")
            with open(source, "wb") as out:
                made = subprocess.run(f"git -C '{root}' archive --format=tar --prefix=talvorin-{version}/ HEAD"
                                      " | gzip -9n", shell=True, stdout=out, timeout=120)
            self.assertEqual(made.returncode, 0)
            arguments += ["--source", source]
        out = os.path.join(top, "release")
        result = run([sys.executable, FOLDER, out] + arguments)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        print(result.stdout, end="")
        checked = run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=out, env=dict(os.environ, LC_ALL="C"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        listed = sorted(line.split(": ")[0] for line in checked.stdout.splitlines())
        self.assertEqual(listed, sorted(set(os.listdir(out)) - {"SHA256SUMS"}))
        self.assertTrue(all(version in name for name in listed), listed)

        if in_git:
            # Unpacked where no repository is, the source archive gives its builds the commit's time.
            unpacked = os.path.join(top, "unpacked")
            with tarfile.open(os.path.join(out, f"talvorin-{version}.tar.gz")) as archive:
                archive.extractall(unpacked, filter="data") if hasattr(tarfile, "data_filter") else \
                    archive.extractall(unpacked)
            tree = os.path.join(unpacked, f"talvorin-{version}")
            environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
            environment["GIT_CEILING_DIRECTORIES"] = top
            stamped = run(["sh", os.path.join(tree, "tools", "source_date_epoch.sh")], env=environment)
            commit_time = run(["git", "-C", root, "log", "-1", "--format=%ct"]).stdout.strip()
            self.assertEqual((stamped.returncode, stamped.stdout.strip()), (0, commit_time), stamped.stderr)
            self.assertEqual(run(["sh", os.path.join(tree, "tools", "version.sh")]).stdout.strip(), version)


if __name__ == "__main__":
    unittest.main(verbosity=2)
