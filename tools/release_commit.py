#!/usr/bin/python3
"""release_commit.py -- a release's commit, found from the history alone (tags need not travel
with a copy of the repository): the commit that added the release's <release> to
packaging/io.github.talvorin.Talvorin.metainfo.xml, where it has stayed up to HEAD.

  tools/release_commit.py [--root DIR] [VERSION]   VERSION's commit (default: the newest release)
  tools/release_commit.py [--root DIR] --previous  the newest release whose commit is not HEAD
  tools/release_commit.py [--root DIR] --list      every release of HEAD's metainfo, newest first

Each prints "VERSION COMMIT" lines. The history walked is HEAD's first parents: a <release>
that came in with a merge belongs to the merge, the commit where it reached that line of
work. Exits 1 with one line of words when the release is not in HEAD's metainfo, or when the
history stops before the commit that added it (a shallow clone).
"""

import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

METAINFO = "packaging/io.github.talvorin.Talvorin.metainfo.xml"
# A release whose <release> came in before its last commit: (version, the commit that added
# it) -> the release's commit. 0.1.0's <release> came with the packaging (2816bea); what
# NEWS.md's 0.1.0 describes is ece7676, the last commit before the 0.2.0 work began.
EXCEPTIONS = {
    ("0.1.0", "2816bea9ff3cea7ad42761144d7c10897e6eaa96"): "ece7676bab1b729c92134dfa81ca811e05860b1d",
}


class Failure(Exception):
    pass


def git(root, *arguments, stdin=None):
    result = subprocess.run(["git", "-C", root, *arguments], input=stdin, capture_output=True)
    if result.returncode != 0:
        words = result.stderr.decode("utf-8", "replace").strip().splitlines()
        raise Failure(f"git {arguments[0]} failed in {root}: {words[-1] if words else 'no words'}")
    return result.stdout


def versions(text):
    """The <release> versions of one metainfo, newest first; none when it does not parse (a
    commit whose metainfo cannot be read builds no release)."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError:
        return []
    return [release.get("version", "") for release in root.findall("./releases/release")]


def history(root):
    """[(commit, [versions])] along HEAD's first parents, newest first."""
    commits = git(root, "rev-list", "--first-parent", "HEAD").decode().split()
    # One cat-file for every commit's metainfo blob, then one for the distinct blobs.
    checks = git(root, "cat-file", "--batch-check=%(objectname)",
                 stdin="".join(f"{commit}:{METAINFO}\n" for commit in commits).encode())
    blobs = [line if not line.endswith(" missing") else None for line in checks.decode().splitlines()]
    distinct = sorted({blob for blob in blobs if blob})
    contents, data = {}, git(root, "cat-file", "--batch", stdin="".join(b + "\n" for b in distinct).encode())
    at = 0
    for blob in distinct:
        header_end = data.index(b"\n", at)
        size = int(data[at:header_end].split()[2])
        contents[blob] = versions(data[header_end + 1:header_end + 1 + size])
        at = header_end + 1 + size + 1
    return [(commit, contents[blob] if blob else []) for commit, blob in zip(commits, blobs)]


def release_commit(root, walk, version):
    """The commit of the run, back from HEAD, in which the metainfo names version, that is
    furthest back."""
    found = None
    for commit, named in walk:
        if version not in named:
            break
        found = commit
    else:
        if git(root, "rev-parse", "--is-shallow-repository").decode().strip() == "true":
            raise Failure(f"the history stops at {found[:12]} (a shallow clone), before the commit that "
                          f"added {version}'s <release>: fetch all of it (git fetch --unshallow)")
    return EXCEPTIONS.get((version, found), found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    which = parser.add_mutually_exclusive_group()
    which.add_argument("version", nargs="?", help="a release of the metainfo (default: the newest)")
    which.add_argument("--previous", action="store_true", help="the newest release that is not HEAD's own")
    which.add_argument("--list", action="store_true", help="every release")
    args = parser.parse_args()
    try:
        walk = history(args.root)
        releases = walk[0][1]
        if not releases:
            raise Failure(f"HEAD's {METAINFO} names no <release>")
        if args.version and args.version not in releases:
            raise Failure(f"{args.version} is no release of HEAD's metainfo (it has {', '.join(releases)})")
        head = walk[0][0]
        lines = []
        for version in releases if args.list or args.previous else [args.version or releases[0]]:
            commit = release_commit(args.root, walk, version)
            if args.previous and commit == head:
                continue
            lines.append(f"{version} {commit}")
            if args.previous:
                break
        if args.previous and not lines:
            raise Failure("no release before HEAD's own")
    except Failure as failure:
        print(f"release_commit.py: {failure}", file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
