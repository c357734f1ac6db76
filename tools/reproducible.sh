#!/usr/bin/env bash
# reproducible.sh -- builds every download twice from the commit checked out and compares
# them byte for byte: the web site (tools/web.sh build), the Windows zip and installer
# (tools/windows.sh build) and the amd64 and arm64 .debs (the cmake and cpack commands of
# docs/packaging.md; arm64 cross-built with cmake/aarch64-linux-gnu.cmake), each built as
# tools/downloads.sh says, which tools/release.sh builds a release with.
#   tools/reproducible.sh
# Each build is a fresh clone of HEAD (uncommitted changes play no part), in its own
# folder, the second one a path of another length, started after the first has ended, with
# another umask (022, 077), time zone (UTC, UTC+14) and locale (LC_ALL=C.UTF-8, none set).
# SOURCE_DATE_EPOCH, when set, goes to both; otherwise both take the commit's time.
# Prints each file with "same" or "DIFFERS"; for one that differs, diffoscope names what.
# Exits 1 when any file differs or is missing from either build. Both clones are removed
# at the end. It builds everything twice, so it is no part of tools/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. tools/downloads.sh

tools/deps.sh reproducible
commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# build <label> <folder> <umask> <TZ> <LC_ALL or empty>: clones HEAD into <folder> and builds
# every download into <folder>.out/ (build_downloads of tools/downloads.sh), its log in
# <folder>.log.
build() {
  local label=$1 dir=$2 mask=$3 zone=$4 locale=$5
  local out=$dir.out log=$dir.log
  echo "$label: $dir (umask $mask, TZ=$zone, LC_ALL=${locale:-unset})"
  mkdir -p "$(dirname "$dir")" "$out"
  git clone -q --no-checkout "$root" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  # One chain, so that the first step to fail ends it (set -e does not act in a condition).
  (
    cd "$dir" && umask "$mask" && unset LANG LANGUAGE LC_ALL && export TZ="$zone" &&
      { [ -z "$locale" ] || export LC_ALL="$locale"; } && build_downloads "$out"
  ) >"$log" 2>&1 || {
    tail -20 "$log" >&2
    echo "reproducible.sh: the $label build failed (log above)" >&2
    exit 1
  }
}

echo "Building $commit twice"
build first "$work/a/talvorin" 022 UTC C.UTF-8
build second "$work/second-build/another/talvorin-$commit" 077 KIR-14 ""

a=$work/a/talvorin.out
b=$work/second-build/another/talvorin-$commit.out
differ=0
compare_downloads "$a" "$b" || differ=1
compared=$COMPARED

elapsed=$(($(date +%s) - started))
summary="$compared file(s) compared in $((elapsed / 60)) min $((elapsed % 60)) s"
if [ "$differ" -eq 0 ]; then
  echo "All identical: $summary ($commit)"
else
  echo "Not reproducible: $summary ($commit)" >&2
  exit 1
fi
