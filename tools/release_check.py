#!/usr/bin/python3
"""release_check.py -- every place that names the version agrees with the AppStream metadata.

The newest <release> of packaging/io.github.talvorin.Talvorin.metainfo.xml is the version.
NEWS.md's newest dated heading must be that release (the same date), every dated NEWS
release must have its <release> with notes for players and the other way round, and work
not released yet stands under "## Unreleased" at the top. Given a build, the .deb's
configured version and its changelog's newest entry; given the Windows downloads' folder,
their names and the version inside the installer and the exe.

  tools/release_check.py [--root DIR] [--build DIR] [--windows-dist DIR] [--version]

--version prints the version and checks nothing else. Prints one line per disagreement and
exits 1 when there is one, else prints "versions agree: VERSION" and exits 0.
"""

import argparse
import gzip
import os
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

METAINFO = "packaging/io.github.talvorin.Talvorin.metainfo.xml"
DATED = re.compile(r"^## +(\d+\.\d+\.\d+) +\((\d{4}-\d{2}-\d{2})\) *$")
UNRELEASED = re.compile(r"^## +Unreleased *$")


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def metainfo_releases(path, problems):
    """[(version, date, notes)] newest first, as the metainfo lists them."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        problems.append(f"{path}: cannot be read ({error})")
        return []
    releases = []
    for release in root.findall("./releases/release"):
        version, date = release.get("version", ""), release.get("date", "")
        notes = " ".join(" ".join("".join(element.itertext()).split())
                         for element in release.findall("./description/*")
                         if element.tag in ("p", "ul", "ol"))
        releases.append((version, date, notes))
    if not releases:
        problems.append(f"{path}: no <release> in <releases>")
    return releases


def news_releases(path, problems):
    """[(version, date)] of NEWS.md's dated headings, newest first."""
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        problems.append(f"{path}: cannot be read ({error})")
        return []
    releases = []
    for number, line in enumerate(lines, 1):
        if not line.startswith("## "):
            continue
        if UNRELEASED.match(line):
            if releases:
                problems.append(f"{path}:{number}: \"## Unreleased\" below a release; it goes at the top")
            continue
        match = DATED.match(line)
        if not match:
            problems.append(f"{path}:{number}: \"{line}\" is neither \"## Unreleased\" nor \"## X.Y.Z (YYYY-MM-DD)\"")
            continue
        releases.append((match.group(1), match.group(2)))
    return releases


def check_order(name, releases, problems):
    for newer, older in zip(releases, releases[1:]):
        if version_key(newer[0]) <= version_key(older[0]) or newer[1] < older[1]:
            problems.append(f"{name}: {newer[0]} ({newer[1]}) is listed above {older[0]} ({older[1]}); newest first")


def check_sources(root, problems):
    """The version, once the metainfo and NEWS.md agree; None when they cannot tell one."""
    metainfo = metainfo_releases(os.path.join(root, METAINFO), problems)
    news = news_releases(os.path.join(root, "NEWS.md"), problems)
    for version, date, notes in metainfo:
        if not re.fullmatch(r"\d+\.\d+\.\d+", version) or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
            problems.append(f"metainfo: <release version=\"{version}\" date=\"{date}\"> is not X.Y.Z and YYYY-MM-DD")
            return None
        if not notes:
            problems.append(f"metainfo: <release version=\"{version}\"> has no notes (<description> with a <p> or a list)")
    check_order("metainfo", [(v, d) for v, d, _ in metainfo], problems)
    check_order("NEWS.md", news, problems)
    in_metainfo = {version: date for version, date, _ in metainfo}
    in_news = dict(news)
    for version, date in news:
        if version not in in_metainfo:
            problems.append(f"NEWS.md names release {version}, which the metainfo has no <release> for")
        elif in_metainfo[version] != date:
            problems.append(f"{version}: NEWS.md dates it {date}, the metainfo {in_metainfo[version]}")
    for version in in_metainfo:
        if version not in in_news:
            problems.append(f"the metainfo has release {version}, which NEWS.md has no \"## {version} (DATE)\" for")
    if not metainfo:
        return None
    if news and news[0][0] != metainfo[0][0]:
        problems.append(f"NEWS.md's newest release is {news[0][0]}, the metainfo's {metainfo[0][0]}")
    return metainfo[0][0]


def check_build(build, version, problems):
    config = os.path.join(build, "CPackConfig.cmake")
    try:
        text = open(config, encoding="utf-8").read()
    except OSError as error:
        problems.append(f"{config}: cannot be read ({error})")
        return
    match = re.search(r'^set\(CPACK_PACKAGE_VERSION "([^"]*)"\)', text, re.M)
    if not match or match.group(1) != version:
        problems.append(f"the .deb's version is {match.group(1) if match else 'not set'}, not {version}")
    changelog = os.path.join(build, "packaging", "changelog.gz")
    try:
        first = gzip.open(changelog, "rt", encoding="utf-8").readline().strip()
    except (OSError, EOFError, UnicodeDecodeError) as error:
        problems.append(f"{changelog}: cannot be read ({error})")
        return
    if not first.startswith(f"talvorin ({version}) "):
        problems.append(f"the package's changelog begins \"{first}\", not with talvorin ({version})")


def product_version(data):
    """The ProductVersion string of a Windows program's version resource, or None."""
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    at = data.find(key)
    if at < 0:
        return None
    at += len(key)
    at += (-at) % 4  # the value starts on a 32-bit boundary of the resource
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le", "replace")


def check_windows(dist, version, problems):
    try:
        names = sorted(name for name in os.listdir(dist) if name.startswith("talvorin-"))
    except OSError as error:
        problems.append(f"{dist}: cannot be read ({error})")
        return
    expected = [f"talvorin-{version}-setup.exe", f"talvorin-{version}-windows-x64.zip"]
    if names != expected:
        problems.append(f"{dist} holds {', '.join(names) or 'nothing'}, not {' and '.join(expected)}")
        return
    with open(os.path.join(dist, expected[0]), "rb") as installer:
        found = product_version(installer.read())
    if found != version:
        problems.append(f"{expected[0]}'s ProductVersion is {found}, not {version}")
    try:
        with zipfile.ZipFile(os.path.join(dist, expected[1])) as archive:
            found = product_version(archive.read(f"talvorin-{version}/talvorin.exe"))
    except (OSError, KeyError, zipfile.BadZipFile) as error:
        problems.append(f"{expected[1]}: no talvorin-{version}/talvorin.exe in it ({error})")
        return
    if found != version:
        problems.append(f"talvorin.exe's ProductVersion is {found}, not {version}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--build", help="a configured and built Linux build folder")
    parser.add_argument("--windows-dist", help="the folder tools/windows.sh wrote")
    parser.add_argument("--version", action="store_true", help="print the version only")
    args = parser.parse_args()
    problems = []
    if args.version:
        releases = metainfo_releases(os.path.join(args.root, METAINFO), problems)
        if not releases:
            print("\n".join(problems), file=sys.stderr)
            return 1
        print(releases[0][0])
        return 0
    version = check_sources(args.root, problems)
    if version is not None:
        if args.build:
            check_build(args.build, version, problems)
        if args.windows_dist:
            check_windows(args.windows_dist, version, problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"versions agree: {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
