#!/usr/bin/env bash
# reproducible.sh -- builds every download twice from the commit checked out and compares
# them byte for byte: the web site (tools/web.sh build), the Windows zip and installer
# (tools/windows.sh build) and the amd64 and arm64 .debs (the cmake and cpack commands of
# docs/packaging.md; arm64 cross-built with cmake/aarch64-linux-gnu.cmake).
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

tools/deps.sh reproducible
commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# build <label> <folder> <umask> <TZ> <LC_ALL or empty>: clones HEAD into <folder> and builds
# every download into <folder>.out/, its log in <folder>.log.
build() {
  local label=$1 dir=$2 mask=$3 zone=$4 locale=$5
  local out=$dir.out log=$dir.log
  echo "$label: $dir (umask $mask, TZ=$zone, LC_ALL=${locale:-unset})"
  mkdir -p "$(dirname "$dir")" "$out"
  git clone -q --no-checkout "$root" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  local environment=(env -u LANG -u LANGUAGE -u LC_ALL TZ="$zone")
  [ -z "$locale" ] || environment+=(LC_ALL="$locale")
  # One chain, so that the first step to fail ends it (set -e does not act in a condition).
  (
    cd "$dir" && umask "$mask" &&
      "${environment[@]}" tools/web.sh build "$out/site" &&
      "${environment[@]}" tools/windows.sh build "$out" &&
      "${environment[@]}" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF &&
      "${environment[@]}" cmake --build build -j2 &&
      (cd build && "${environment[@]}" cpack -G DEB) &&
      cp build/*.deb "$out/" &&
      "${environment[@]}" cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
          -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF &&
      "${environment[@]}" cmake --build build-arm64 -j2 &&
      (cd build-arm64 && "${environment[@]}" cpack -G DEB) &&
      cp build-arm64/*.deb "$out/"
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
files() { (cd "$1" && find . -type f | LC_ALL=C sort); }
files "$a" >"$work/a.files"
files "$b" >"$work/b.files"
differ=0
if ! cmp -s "$work/a.files" "$work/b.files"; then
  echo "DIFFERS: the builds wrote other files"
  diff "$work/a.files" "$work/b.files" | sed -n 's/^\([<>]\) \.\//  \1 /p'
  differ=1
fi
compared=0
while read -r name; do
  [ -f "$b/$name" ] || continue
  compared=$((compared + 1))
  if cmp -s "$a/$name" "$b/$name"; then
    echo "same     ${name#./}"
  else
    echo "DIFFERS  ${name#./}"
    differ=1
    # diffoscope exits 1 when it finds a difference, which is expected here.
    diffoscope --no-progress --text - "$a/$name" "$b/$name" 2>&1 | head -80 | sed 's/^/    /' || true
  fi
done <"$work/a.files"

elapsed=$(($(date +%s) - started))
summary="$compared file(s) compared in $((elapsed / 60)) min $((elapsed % 60)) s"
if [ "$differ" -eq 0 ]; then
  echo "All identical: $summary ($commit)"
else
  echo "Not reproducible: $summary ($commit)" >&2
  exit 1
fi
