#!/usr/bin/env bash
# windows.sh -- the Windows version, cross-built on Debian with mingw-w64.
#   tools/windows.sh build DIR   builds talvorin.exe in build-windows/ and writes into DIR:
#                                  talvorin-<version>-windows-x64.zip  (the game, its img\
#                                     folder, a read-me and the licence, in one top folder)
#                                  talvorin-<version>-setup.exe        (the installer)
# Both come out byte for byte the same from the same commit (tools/reproducible.sh checks);
# their times are the commit's (tools/source_date_epoch.sh). With TALVORIN_WINDOWS_TESTS=ON
# the headless suite is cross-built too (tools/test.sh runs it under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: tools/windows.sh build DIR" >&2; exit 2; }
{ [ $# -eq 2 ] && [ "$1" = build ] && [ -n "$2" ]; } || usage
out=$2

tools/deps.sh windows
# The one time stamped into the downloads.
SOURCE_DATE_EPOCH=$(tools/source_date_epoch.sh)
export SOURCE_DATE_EPOCH
build='build-windows'
toolchain=()  # a configured build keeps its compiler
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS="${TALVORIN_WINDOWS_TESTS:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"

version=$(tools/version.sh)
name=talvorin-$version
stage=$PWD/$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage" "$out"
out=$(cd "$out" && pwd)
# strip writes the time it is run into the exe's header unless SOURCE_DATE_EPOCH names one;
# 0 is what the linker writes there (--no-insert-timestamp): the exe carries no time at all.
SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$stage/talvorin.exe" "$build/talvorin.exe"
cp -r img "$stage/img"
# Windows' own line ends, for Notepad of any age.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

# Every file at the source's time with the same permissions whatever the umask; the zip
# with no extra attributes and sorted names; the installer keeps those times as well.
chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$out/$name-windows-x64.zip"
(cd "$build/stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -D "$out/$name-windows-x64.zip" -@)

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$PWD/packaging/icons/windows/talvorin.ico" \
    -DOUTFILE="$out/$name-setup.exe" packaging/windows/talvorin.nsi
echo "The Windows version is in $out: $name-windows-x64.zip and $name-setup.exe"
