#!/usr/bin/env bash
# piuparts.sh -- Debian's piuparts on the amd64 .deb, as the archive tests every package: in
# a fresh Debian 12 root (debootstrap from a Debian mirror) it installs the package and
# purges it, nothing may be left behind; then it installs the previous build through apt,
# upgrades it to this one, and purges it again.
#   tools/piuparts.sh [PREVIOUS]
# PREVIOUS is the git revision whose package is the previous build (default: HEAD~1, the
# commit before; after a release, its tag). Both are built from fresh clones (uncommitted
# changes play no part), Release, as the README builds the .deb. When both carry the same
# version, the previous one is repacked as VERSION~previous, so that going to this one is an
# upgrade for dpkg and not a reinstall. Needs root and the mirror (TALVORIN_DEBIAN_MIRROR,
# default http://deb.debian.org/debian); it takes about 2 minutes, so it is no part of
# tools/test.sh. Exits non-zero when piuparts finds a fault; its log is printed on failure
# and kept in build-piuparts/piuparts.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
previous=${1:-HEAD~1}
mirror=${TALVORIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "piuparts.sh: piuparts needs root (it makes a chroot)" >&2; exit 1; }

tools/deps.sh piuparts
commit=$(git rev-parse HEAD)
previous_commit=$(git rev-parse --verify "$previous^{commit}")
out=$root/build-piuparts
rm -rf "$out"
mkdir -p "$out/repo"
work=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-piuparts.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# package <commit> <folder>: the .deb of <commit>, built in a clone in <folder>; its path in DEB.
DEB=
package() {
  git clone -q --no-checkout "$root" "$2"
  git -C "$2" checkout -q --detach "$1"
  (cd "$2" && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF &&
     cmake --build build -j"$(nproc)" && cd build && cpack -G DEB) >"$2.log" 2>&1 ||
    { tail -20 "$2.log" >&2; echo "piuparts.sh: building the package of $1 failed" >&2; exit 1; }
  DEB=$(ls "$2"/build/talvorin_*.deb)
}
echo "Packing $commit, and $previous_commit as the previous build"
package "$commit" "$work/current"
current=$DEB
package "$previous_commit" "$work/previous"
old=$DEB

version=$(dpkg-deb -f "$current" Version)
if [ "$(dpkg-deb -f "$old" Version)" = "$version" ]; then
  dpkg-deb -R "$old" "$work/repack"
  sed -i "s/^Version: .*/Version: $version~previous/" "$work/repack/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz -b "$work/repack" "$out/repo/" >/dev/null
else
  cp "$old" "$out/repo/"
fi
cp "$current" "$out/"
# The previous build as a one-package apt repository the chroot sees at the same path.
(cd "$out/repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
echo "Previous build: $(ls "$out/repo"/*.deb | xargs -n1 basename); this build: ${current##*/}"

status=0
piuparts -d bookworm -m "$mirror" --bindmount "$out/repo" \
  --extra-repo "deb [trusted=yes] file://$out/repo ./" \
  -l "$out/piuparts.log" "$out/${current##*/}" >/dev/null 2>&1 || status=$?
elapsed=$(($(date +%s) - started))
grep -E 'INFO: (PASS|FAIL)|ERROR|Installation of|Upgrade' "$out/piuparts.log" | sed 's/^ *[0-9.]*m[0-9.]*s //'
if [ "$status" -ne 0 ]; then
  tail -60 "$out/piuparts.log"
  echo "piuparts found a fault (${elapsed} s; log in $out/piuparts.log)" >&2
  exit 1
fi
echo "piuparts passed in $((elapsed / 60)) min $((elapsed % 60)) s ($commit, previous $previous_commit)"
