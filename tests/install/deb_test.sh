#!/usr/bin/env bash
# deb_test.sh -- cpack -G DEB makes a talvorin package that installs under /usr only, and
# whose dependencies were computed from the libraries the program links.
#
# Usage: deb_test.sh <build dir>
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
set -u

BUILD=${1:?usage: deb_test.sh <build dir>}
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL setup: $tool missing (Debian packages: cmake dpkg-dev file)" >&2; exit 2; }
done
[ -f "$BUILD/CPackConfig.cmake" ] || { echo "FAIL setup: no CPackConfig.cmake in $BUILD" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-deb.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
pass() { echo "PASS $1${2:+ ($2)}"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }
check() {  # check <name> <command...>, with $DETAIL as the detail
    local name=$1
    shift
    DETAIL=
    if "$@"; then pass "$name" "$DETAIL"; else fail "$name" "$DETAIL"; fi
}

DEB=
packed() {
    cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1 ||
        { DETAIL=$(tail -5 "$WORK/cpack.log" | tr '\n' '|'); return 1; }
    local debs=("$WORK"/*.deb)
    DETAIL="${debs[*]##*/}"
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] && DEB=${debs[0]}
}
check "cpack -G DEB makes one .deb" packed || exit 1

field() { dpkg-deb -f "$DEB" "$1"; }
field_is() { DETAIL="$1: $(field "$1")"; [ "$(field "$1")" = "$2" ]; }
check "package name is talvorin" field_is Package talvorin
check "section is games" field_is Section games
has_maintainer() { DETAIL=$(field Maintainer); [[ $DETAIL == *?\<*@*\> ]]; }
check "maintainer is a name with an address" has_maintainer
has_description() { DETAIL=$(field Description | head -1); [ "$(field Description | wc -l)" -ge 2 ]; }
check "description has a summary and a long text" has_description
depends_on_sdl() { DETAIL=$(field Depends); grep -q 'libsdl2' <<<"$DETAIL"; }
check "Depends, computed by dpkg-shlibdeps, names libsdl2" depends_on_sdl

dpkg-deb -c "$DEB" | awk '{ print $6 }' >"$WORK/paths"
only_usr() {
    DETAIL=$(grep -v -e '^\./$' -e '^\./usr/' "$WORK/paths" | head -3 | tr '\n' ' ')
    [ -s "$WORK/paths" ] && [ -z "$DETAIL" ]
}
check "every path is under ./usr/" only_usr
holds() { grep -qx "$1" "$WORK/paths"; }
for path in ./usr/bin/talvorin ./usr/share/talvorin/img/GameTitle.png \
            ./usr/share/talvorin/img/Map/mapChip.png; do
    check "holds $path" holds "$path"
done

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
