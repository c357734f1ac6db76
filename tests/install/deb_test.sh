#!/usr/bin/env bash
# deb_test.sh -- cpack -G DEB makes a talvorin package that installs under /usr only, laid
# out as Debian policy has a game (its program in /usr/games, its manual in section 6, a
# changelog), that lintian passes with no error and no warning and whose program is hardened,
# and whose dependencies were computed from the libraries the program links; packed again
# with another umask and time zone it is the same bytes, every time in it the commit's.
# The architecture is the build's: an arm64 cross-build gives the arm64 package.
#
# Usage: deb_test.sh <build dir> <repo root>
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
set -u

BUILD=${1:?usage: deb_test.sh <build dir> <repo root>}
ROOT=${2:?usage: deb_test.sh <build dir> <repo root>}
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file ar lintian hardening-check; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL setup: $tool missing (Debian packages: cmake dpkg-dev file binutils lintian devscripts)" >&2; exit 2; }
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
packed() {  # packed <folder> <umask> <TZ>: one .deb from cpack in <folder>, its path in DEB
    mkdir -p "$1"
    (umask "$2" && TZ=$3 cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$1") \
        >"$1.log" 2>&1 ||
        { DETAIL=$(tail -5 "$1.log" | tr '\n' '|'); return 1; }
    local debs=("$1"/*.deb)
    DETAIL="${debs[*]##*/}"
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] && DEB=${debs[0]}
}
check "cpack -G DEB makes one .deb" packed "$WORK/first" 022 UTC || exit 1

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
for path in ./usr/games/talvorin ./usr/share/talvorin/img/GameTitle.png \
            ./usr/share/talvorin/img/Map/mapChip.png ./usr/share/man/man6/talvorin.6.gz \
            ./usr/share/doc/talvorin/copyright ./usr/share/doc/talvorin/changelog.gz; do
    check "holds $path" holds "$path"
done
# A game's program in /usr/games and nowhere else (Debian policy 11.11).
no_other_programs() {
    DETAIL=$(grep -E '^\./usr/(s?bin|local)/.' "$WORK/paths" | head -3 | tr '\n' ' ')
    [ -z "$DETAIL" ]
}
check "no program outside /usr/games" no_other_programs

# The changelog: Debian's format, its newest entry the package's version.
changelog_version() {
    dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/talvorin/changelog.gz |
        gzip -dc >"$WORK/changelog" || { DETAIL="cannot read it"; return 1; }
    DETAIL="newest entry $(dpkg-parsechangelog -l "$WORK/changelog" -SVersion 2>&1), package $(field Version)"
    [ "$(dpkg-parsechangelog -l "$WORK/changelog" -SVersion 2>/dev/null)" = "$(field Version)" ]
}
check "changelog.gz parses as a Debian changelog, newest entry the package's version" changelog_version

# lintian as the archive runs it, and more (-I --pedantic): any error or warning fails.
lintian_clean() {
    lintian -I --pedantic --no-tag-display-limit "$DEB" >"$WORK/lintian.out" 2>"$WORK/lintian.err"
    local status=$?
    DETAIL=$(grep -E '^[EW]: ' "$WORK/lintian.out" | head -5 | tr '\n' '|')
    [ -z "$DETAIL" ] || return 1
    DETAIL="$(grep -c . "$WORK/lintian.out") info/pedantic tag(s)"
    [ "$status" -eq 0 ] || DETAIL="lintian exit $status: $(head -3 "$WORK/lintian.err" | tr '\n' '|')"
    [ "$status" -eq 0 ]
}
check "lintian -I --pedantic: no error, no warning" lintian_clean
source "$(dirname "$0")/../hardening/hardening_check.sh"
hardened() {  # every "no" refused but those no build can change (hardening_check.sh)
    dpkg-deb -x "$DEB" "$WORK/tree" || return 1
    hardening_check "$WORK/tree/usr/games/talvorin"
    local status=$?
    DETAIL=$HARDENING_DETAIL
    return "$status"
}
check "hardening-check: the packed program has PIE, stack protector, fortify, RELRO, BIND_NOW" hardened

# The same bytes from the same build whoever packs it, and when: the times are the commit's
# (SOURCE_DATE_EPOCH when set), owners root, folders rwxr-xr-x whatever the umask.
FIRST=$DEB
same_again() {
    packed "$WORK/second" 077 KIR-14 || return 1
    DETAIL=$(cmp "$FIRST" "$DEB" 2>&1)
    [ -z "$DETAIL" ]
}
check "packed again with umask 077 in UTC+14: the same bytes" same_again
DEB=$FIRST
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null)}
if [ -n "$epoch" ]; then
    stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    ar_stamp=$(TZ=UTC LC_ALL=C date -d "@$epoch" '+%b %e %H:%M %Y')
    # Lines of ar's and tar's listings that are not root's, at that time, with the usual modes.
    odd_members() {
        TZ=UTC LC_ALL=C ar tv "$DEB" | grep -v "^rw-r--r-- 0/0 *[0-9]* $ar_stamp "
        for part in --ctrl-tarfile --fsys-tarfile; do
            dpkg-deb "$part" "$DEB" | TZ=UTC tar -tv --full-time --numeric-owner |
                grep -v -E "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) 0/0 +[0-9]+ $stamp "
        done
    }
    stamped() { DETAIL=$(odd_members | head -3 | tr '\n' '|'); [ -z "$DETAIL" ]; }
    check "every member, file and folder: root's, at the commit's time ($stamp UTC), 644 or 755" stamped
else
    echo "SKIP the times: $ROOT is no git checkout and SOURCE_DATE_EPOCH is not set"
fi

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
