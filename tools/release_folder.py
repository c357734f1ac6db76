#!/usr/bin/python3
"""release_folder.py -- a release's folder: its downloads under their names, checked against the
version, with SHA256SUMS beside them.

  tools/release_folder.py OUT --deb FILE [--deb FILE] --windows-dist DIR --site DIR
                          --source FILE [--partial] [--root DIR]

Into OUT (made, or empty) go, for VERSION the newest <release> of the AppStream metadata:
  talvorin_VERSION_amd64.deb, talvorin_VERSION_arm64.deb  the --deb files, each checked to be
                                    the package talvorin of that version and architecture
  talvorin-VERSION-windows-x64.zip, talvorin-VERSION-setup.exe
                                    from --windows-dist, their names and the version inside
                                    them checked as tools/release_check.py does
  talvorin-VERSION-web.tar.gz       the web site (--site, what tools/web.sh build wrote) in
                                    one top folder talvorin-VERSION-web/: names sorted, owner
                                    and group 0, folders 755 and files 644, every time the
                                    commit's (tools/source_date_epoch.sh), gzip without a name
                                    or time: the same site gives the same bytes
  talvorin-VERSION.tar.gz           the source archive (--source, as git archive makes it),
                                    checked to be one top folder talvorin-VERSION/ of that version
  SHA256SUMS                        every file above, as sha256sum -c reads it
A release has all of them; --partial makes a folder of what it is given (the suite's check)
and names what it left out. Prints the folder's listing, or one line per fault and exits 1.
"""

import argparse
import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from release_check import check_sources, check_windows  # noqa: E402

ARCHITECTURES = ("amd64", "arm64")


def deb_fields(path, problems):
    """Package, Version and Architecture of a .deb, or None."""
    result = subprocess.run(["dpkg-deb", "--show", "--showformat=${Package}\\n${Version}\\n${Architecture}\\n",
                             path], capture_output=True, text=True)
    fields = result.stdout.splitlines()
    if result.returncode != 0 or len(fields) != 3:
        words = (result.stderr.strip().splitlines() or ["no fields"])[-1]
        problems.append(f"{path}: not a .deb that dpkg-deb reads ({words})")
        return None
    return fields


def site_archive(site, top, epoch, target, problems):
    """The site as a tar.gz with everything the build may vary taken out."""
    if not os.path.isfile(os.path.join(site, "index.html")):
        problems.append(f"{site}: no index.html, so no site that tools/web.sh build wrote")
        return
    members = []
    for folder, subfolders, files in os.walk(site):
        subfolders.sort()
        for name in sorted(subfolders + files):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not (os.path.isfile(path) or os.path.isdir(path)):
                problems.append(f"{path}: neither a plain file nor a folder; a site holds only those")
                return
            members.append(os.path.relpath(path, site))
    members.sort(key=lambda name: name.split(os.sep))
    raw = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as packed:
        with tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as archive:
            for name in [""] + members:
                path = os.path.join(site, name)
                info = tarfile.TarInfo(f"{top}/{name}".rstrip("/"))
                info.mtime, info.uid, info.gid, info.uname, info.gname = epoch, 0, 0, "", ""
                if os.path.isdir(path):
                    info.type, info.mode = tarfile.DIRTYPE, 0o755
                    archive.addfile(info)
                else:
                    info.size, info.mode = os.path.getsize(path), 0o644
                    with open(path, "rb") as data:
                        archive.addfile(info, data)
    with open(target, "wb") as out:
        out.write(raw.getvalue())


def check_source(path, version, problems):
    """A source archive of this version, as git archive makes it: one top folder, and the
    commit's time written into it (what a build of it stamps its downloads with)."""
    top = f"talvorin-{version}"
    try:
        with tarfile.open(path, "r:gz") as archive:
            names = archive.getnames()
            metainfo = archive.extractfile(f"{top}/packaging/io.github.talvorin.Talvorin.metainfo.xml")
            stamp = archive.extractfile(f"{top}/tools/source_archive_commit")
            releases = ElementTree.fromstring(metainfo.read()).findall("./releases/release")
            stamped = stamp.read().decode("utf-8").splitlines()
    except (OSError, EOFError, KeyError, AttributeError, tarfile.TarError, ElementTree.ParseError,
            UnicodeDecodeError) as error:
        problems.append(f"{path}: no source archive with {top}/'s metainfo and commit in it ({error})")
        return
    strays = [name for name in names if name != top and not name.startswith(top + "/")]
    if strays:
        problems.append(f"{path}: {strays[0]} is outside its top folder {top}/")
    if not releases or releases[0].get("version") != version:
        problems.append(f"{path}: its metainfo's newest release is not {version}")
    if not any(line.startswith("time ") and line[5:].isdigit() for line in stamped):
        problems.append(f"{path}: tools/source_archive_commit has no commit time in it; "
                        "git archive writes it (export-subst in .gitattributes)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--deb", action="append", default=[])
    parser.add_argument("--windows-dist")
    parser.add_argument("--site")
    parser.add_argument("--source")
    parser.add_argument("--partial", action="store_true")
    parser.add_argument("--root", default=os.path.join(HERE, ".."))
    args = parser.parse_args()
    problems = []
    version = check_sources(args.root, problems)
    if version is None or problems:
        print("\n".join(problems))
        return 1
    if os.path.isdir(args.out) and os.listdir(args.out):
        print(f"{args.out} holds files already ({', '.join(sorted(os.listdir(args.out))[:3])}): "
              "a release's folder starts empty")
        return 1

    copies = {}  # name in OUT -> the file it is
    for path in args.deb:
        fields = deb_fields(path, problems)
        if fields is None:
            continue
        package, deb_version, architecture = fields
        name = f"talvorin_{version}_{architecture}.deb"
        if package != "talvorin" or deb_version != version or architecture not in ARCHITECTURES:
            problems.append(f"{path} is {package} {deb_version} for {architecture}, not talvorin {version} "
                            f"for {' or '.join(ARCHITECTURES)}")
        elif name in copies:
            problems.append(f"{path}: a second .deb for {architecture}")
        else:
            copies[name] = path
    if args.windows_dist:
        before = len(problems)
        check_windows(args.windows_dist, version, problems)
        if len(problems) == before:
            for name in (f"talvorin-{version}-windows-x64.zip", f"talvorin-{version}-setup.exe"):
                copies[name] = os.path.join(args.windows_dist, name)
    if args.source:
        before = len(problems)
        check_source(args.source, version, problems)
        if len(problems) == before:
            copies[f"talvorin-{version}.tar.gz"] = args.source
    web = f"talvorin-{version}-web.tar.gz"
    expected = [f"talvorin_{version}_{arch}.deb" for arch in ARCHITECTURES] + [
        f"talvorin-{version}-windows-x64.zip", f"talvorin-{version}-setup.exe", web, f"talvorin-{version}.tar.gz"]
    missing = [name for name in expected if name not in copies and not (name == web and args.site)]
    if missing and not args.partial and not problems:
        problems.append(f"a release has {', '.join(missing)} too; none was given")
    if problems:
        print("\n".join(problems))
        return 1

    os.makedirs(args.out, exist_ok=True)
    if args.site:
        epoch = subprocess.run(["sh", os.path.join(HERE, "source_date_epoch.sh")], capture_output=True,
                               text=True)
        if epoch.returncode != 0:
            print(f"no time for the site's archive: {epoch.stderr.strip()}")
            return 1
        site_archive(args.site, f"talvorin-{version}-web", int(epoch.stdout), os.path.join(args.out, web),
                     problems)
        if problems:
            print("\n".join(problems))
            return 1
    for name, path in copies.items():
        shutil.copyfile(path, os.path.join(args.out, name))
    names = sorted(os.listdir(args.out))
    with open(os.path.join(args.out, "SHA256SUMS"), "w", encoding="utf-8") as sums:
        for name in names:
            digest = hashlib.sha256()
            with open(os.path.join(args.out, name), "rb") as data:
                for block in iter(lambda: data.read(1 << 20), b""):
                    digest.update(block)
            sums.write(f"{digest.hexdigest()}  {name}\n")
    for name in names + ["SHA256SUMS"]:
        print(f"{os.path.getsize(os.path.join(args.out, name)):>10}  {name}")
    if missing:
        print(f"left out (not given): {', '.join(missing)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
