#!/usr/bin/env bash
# windows.sh -- the Windows version, cross-built on Debian with mingw-w64.
#   tools/windows.sh build DIR   builds talvorin.exe in build-windows/ and writes into DIR:
#                                  talvorin-<version>-windows-x64.zip  (the game, its img\
#                                     folder, a read-me and the licence, in one top folder)
#                                  talvorin-<version>-setup.exe        (the installer)
# With TALVORIN_WINDOWS_TESTS=ON the headless suite is cross-built too (tools/test.sh runs
# it under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: tools/windows.sh build DIR" >&2; exit 2; }
[ $# -eq 2 ] && [ "$1" = build ] && [ -n "$2" ] || usage
out=$2

tools/deps.sh windows
build=build-windows
toolchain=()  # a configured build keeps its compiler
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS="${TALVORIN_WINDOWS_TESTS:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"

version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
    packaging/io.github.talvorin.Talvorin.metainfo.xml | head -1)
name=talvorin-$version
stage=$PWD/$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage" "$out"
out=$(cd "$out" && pwd)
x86_64-w64-mingw32-strip -o "$stage/talvorin.exe" "$build/talvorin.exe"
cp -r img "$stage/img"
# Windows' own line ends, for Notepad of any age.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

# The same bytes for the same sources: fixed times, no extra attributes, sorted names.
find "$stage" -exec touch -h -d "@$(git log -1 --format=%ct 2>/dev/null || echo 0)" {} +
rm -f "$out/$name-windows-x64.zip"
(cd "$build/stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -D "$out/$name-windows-x64.zip" -@)

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$PWD/packaging/icons/windows/talvorin.ico" \
    -DOUTFILE="$out/$name-setup.exe" packaging/windows/talvorin.nsi
echo "The Windows version is in $out: $name-windows-x64.zip and $name-setup.exe"
