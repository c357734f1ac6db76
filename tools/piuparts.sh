#!/usr/bin/env bash
# piuparts.sh -- Debian's piuparts on the amd64 .deb, as the archive tests every package: in
# a fresh root of a Debian release (debootstrap from a Debian mirror) it installs the package
# and purges it, nothing may be left behind; then it installs the previous release's package
# through apt, upgrades it to this one, and purges it again.
#   tools/piuparts.sh [--release CODENAME]... [PREVIOUS]
# --release: the Debian release of the root (bookworm, trixie, ...), given once for each to
# test in; default the release this runs on. The downloads are built on Debian 12, the oldest
# supported, and their .deb must install on 12 and 13: on Debian 12, --release bookworm
# --release trixie tests the one package in both.
# PREVIOUS: the previous release, a version of the AppStream metadata (0.1.0) or any git
# revision; default the newest release whose commit is not HEAD's own (tools/release_commit.py:
# the commit that added its <release>). Both packages are built from fresh clones (uncommitted
# changes play no part) as tools/downloads.sh builds the .deb. When both carry the same
# version (work not released yet, after a release), the previous one is repacked as
# VERSION~previous, so that going to this one is an upgrade for dpkg and not a reinstall.
# Needs root and the mirror (TALVORIN_DEBIAN_MIRROR, default http://deb.debian.org/debian);
# it takes about a minute a release, so it is no part of tools/test.sh. Exits non-zero when
# piuparts finds a fault; its log is printed on failure and kept in
# build-piuparts/piuparts-CODENAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. tools/downloads.sh
say() { echo "piuparts.sh: $*" >&2; }
usage() { echo "usage: tools/piuparts.sh [--release CODENAME]... [PREVIOUS]" >&2; exit 2; }

releases=()
while [ $# -gt 0 ]; do
  case $1 in
    --release) [ $# -ge 2 ] || usage; releases+=("$2"); shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || usage
previous=${1:-}
for release in "${releases[@]}"; do
  case $release in *[!a-z]* | '') say "not a Debian code name: '$release'"; exit 2 ;; esac
done
if [ ${#releases[@]} -eq 0 ]; then
  # shellcheck source=/dev/null  # the machine's own, not one of ours
  releases=("$(. /etc/os-release && echo "${VERSION_CODENAME:-}")")
  [ -n "${releases[0]}" ] || { say "this system names no Debian release; give one with --release"; exit 2; }
fi
mirror=${TALVORIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { say "piuparts needs root (it makes a chroot)"; exit 1; }

tools/deps.sh piuparts
commit=$(git rev-parse HEAD)
if [ -z "$previous" ]; then
  read -r previous_version previous_commit < <(tools/release_commit.py --previous) ||
    { say "no previous release to upgrade from (above); name one"; exit 1; }
  label="$previous_version's release commit"
elif [[ $previous =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  read -r previous_version previous_commit < <(tools/release_commit.py "$previous") || exit 1
  label="$previous_version's release commit"
else
  previous_commit=$(git rev-parse --verify --quiet "$previous^{commit}") ||
    { say "'$previous' is neither a release of the metainfo nor a git revision"; exit 1; }
  label=$previous
fi
out=$root/build-piuparts
rm -rf "$out"
mkdir -p "$out/repo"
work=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-piuparts.XXXXXX")
trap 'rm -rf "$work"' EXIT

# package <commit> <folder>: the .deb of <commit>, built in a clone in <folder>; its path in DEB.
DEB=
package() {
  git clone -q --no-checkout "$root" "$2"
  git -C "$2" checkout -q --detach "$1"
  (cd "$2" && build_deb build) >"$2.log" 2>&1 ||
    { tail -20 "$2.log" >&2; say "building the package of $1 failed"; exit 1; }
  DEB=$(ls "$2"/build/talvorin_*.deb)
}
echo "Packing $commit, and $previous_commit ($label) as the previous release"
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
# The previous release as a one-package apt repository the chroot sees at the same path.
(cd "$out/repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
previous_debs=("$out/repo"/*.deb)
echo "Previous: ${previous_debs[*]##*/}; this build: ${current##*/}"

failed=()
for release in "${releases[@]}"; do
  log=$out/piuparts-$release.log
  started=$(date +%s)
  echo "Debian $release:"
  status=0
  # A merged /usr, as Debian 12 and 13 install; debconf's folder for preconfiguring, which
  # Debian 13's debconf leaves and Debian 12's piuparts (1.1.7) does not know yet (13's does).
  piuparts -d "$release" -m "$mirror" --merged-usr --ignore=/var/cache/debconf/tmp.ci/ --bindmount "$out/repo" \
    --extra-repo "deb [trusted=yes] file://$out/repo ./" \
    -l "$log" "$out/${current##*/}" >/dev/null 2>&1 || status=$?
  elapsed=$(($(date +%s) - started))
  grep -E 'INFO: (PASS|FAIL)|ERROR|Installation of|Unpacking talvorin .* over' "$log" | sed 's/^ *[0-9.]*m[0-9.]*s /  /'
  if [ "$status" -ne 0 ]; then
    tail -60 "$log"
    say "piuparts found a fault in Debian $release (${elapsed} s; log in $log)"
    failed+=("$release")
  else
    echo "  piuparts passed in Debian $release in $((elapsed / 60)) min $((elapsed % 60)) s"
  fi
done
[ ${#failed[@]} -eq 0 ] || exit 1
echo "piuparts passed: $commit, previous $previous_commit, in ${releases[*]}"
