#!/usr/bin/env bash
# install_test.sh -- installs the game into a prefix, moves the installed tree elsewhere and
# checks what a desktop and a player get from it: the program starts from / and shows its
# title picture pixel for pixel (found next to the program, not through any path built in),
# End quits with 0, and the desktop entry, AppStream metadata, icons and manual are valid.
#
# Usage: install_test.sh <built talvorin binary> <build dir> <repo root>
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
# Nothing waits a fixed time for the game: every wait polls a condition with a deadline.
#
# A check's detail is in single quotes: check expands it once its step has run.
# shellcheck disable=SC2016
set -u

BIN=${1:?usage: install_test.sh <talvorin binary> <build dir> <repo root>}
BUILD=${2:?usage: install_test.sh <talvorin binary> <build dir> <repo root>}
ROOT=${3:?usage: install_test.sh <talvorin binary> <build dir> <repo root>}
APP_ID=io.github.talvorin.Talvorin
ICON_SIZES="16 32 48 64 128 256"

# command -> Debian 12 package
declare -A TOOL_PACKAGE=(
    [Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
    [import]=imagemagick [python3:PIL]=python3-pil
    [desktop-file-validate]=desktop-file-utils [appstreamcli]=appstream [appstream-util]=appstream-util
    [groff]=groff-base
)
source "$(dirname "$0")/../support/x_session.sh"

[ -x "$BIN" ] || { echo "FAIL setup: no built game at $BIN" >&2; exit 2; }
[ -f "$BUILD/cmake_install.cmake" ] ||
    { echo "FAIL setup: $BUILD is not a configured build" >&2; exit 2; }
[ -f "$ROOT/img/GameTitle.png" ] || { echo "FAIL setup: no img/GameTitle.png under $ROOT" >&2; exit 2; }

# The checks below that have something to show put it in DETAIL, set afresh on every path.
DETAIL=
one_line() { head -c 300 "$1" | tr '\n' '|'; }

# ---------------------------------------------------------------- install, then move -----
A=$WORK/a B=$WORK/b
installed() {
    DETAIL=
    cmake --install "$BUILD" --prefix "$A" >"$WORK/install.log" 2>&1 ||
        { DETAIL=$(tail -3 "$WORK/install.log" | tr '\n' '|'); return 1; }
    mv "$A" "$B"
}
check "cmake --install into a prefix, tree then moved to another" '$DETAIL' installed || exit 1

# ---------------------------------------------------------------- files ------------------
same_pictures() { DETAIL=$(diff -r "$ROOT/img" "$B/share/talvorin/img" 2>&1 | head -3); [ -z "$DETAIL" ]; }
check "bin/talvorin is an executable" '' test -x "$B/bin/talvorin"
check "share/talvorin/img/ holds exactly the game's img/ tree" '$DETAIL' same_pictures

DESKTOP=$B/share/applications/$APP_ID.desktop
METAINFO=$B/share/metainfo/$APP_ID.metainfo.xml
# Lines that are errors or warnings, from a validator's output in $WORK/validator.out.
complaints() { grep -E '(^|[[:space:]])(E|W):|error|warning' "$WORK/validator.out"; }
desktop_valid() {
    desktop-file-validate "$1" >"$WORK/validator.out" 2>&1
    local status=$?
    DETAIL=$(one_line "$WORK/validator.out")
    [ "$status" -eq 0 ] && ! complaints >/dev/null
}
# What appstreamcli --pedantic still says of the metainfo, each on purpose:
#   cid-contains-uppercase-letter: io.github.talvorin.Talvorin also names the desktop entry,
#     the icons and the launchers users have kept; another id would break those and upgrades;
#   developer-name-tag-deprecated, developer-info-missing (AppStream 1.0, Debian 13): it asks for
#     <developer>, which appstream-util (Debian 12 and 13) and Debian 12's appstreamcli reject.
ACCEPTED_HINTS='cid-contains-uppercase-letter|developer-name-tag-deprecated|developer-info-missing'
metainfo_valid() {
    # validate-tree also checks that the launchable desktop entry is installed beside it;
    # appstream-util's strict check asks for more than appstreamcli (a copyright line, an
    # update contact, translations). Neither may use the network: what only it can check (the
    # addresses) is left out.
    { appstreamcli validate --pedantic --no-net "$METAINFO" &&
        appstreamcli validate-tree --pedantic --no-net "$B" &&
        appstream-util validate-strict --nonet "$METAINFO"; } >"$WORK/validator.out" 2>&1
    local status=$?
    DETAIL=$({ grep -E '^ *[EWIP]: ' "$WORK/validator.out" | grep -Ev "^ *[IP]: [^ ]+: ($ACCEPTED_HINTS)( |$)"
               grep -E '^• |FAILED' "$WORK/validator.out"; } | one_line /dev/stdin)
    [ "$status" -eq 0 ] && [ -z "$DETAIL" ]
}
# The screenshots' addresses name docs/screenshots/ files of the size the metainfo gives them.
screenshots_named() {
    local url width height file bad=""
    while read -r width height url; do
        file=$ROOT/docs/screenshots/${url##*/}
        [ "$(pictures describe "$file" 2>/dev/null | cut -d' ' -f2)" = "${width}x$height" ] ||
            bad+=" ${url##*/}"
    done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(https://raw.githubusercontent.com/talvorin/talvorin/main/docs/screenshots/[^<]*\)</image>.*|\1 \2 \3|p' "$METAINFO")
    DETAIL="$(grep -c '<image ' "$METAINFO") image(s)${bad:+; not in docs/screenshots at that size:$bad}"
    [ -z "$bad" ] && [ "$(grep -c '<image ' "$METAINFO")" -eq "$(grep -c 'raw.githubusercontent.com/talvorin/talvorin/main/docs/screenshots/' "$METAINFO")" ]
}
# Exec= and Icon= name what was installed.
desktop_names_installed() {
    local exec icon size absent=""
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$DESKTOP")
    icon=$(sed -n 's/^Icon=//p' "$DESKTOP")
    DETAIL="Exec=$exec Icon=$icon"
    [ -x "$B/bin/$exec" ] || absent+=" bin/$exec"
    for size in $ICON_SIZES; do
        [ -f "$B/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || absent+=" ${size}px icon"
    done
    DETAIL+="${absent:+; missing$absent}"
    [ -z "$absent" ]
}
check "desktop entry passes desktop-file-validate" '$DETAIL' desktop_valid "$DESKTOP"
check "desktop entry runs the installed program and names the installed icon" '$DETAIL' \
    desktop_names_installed
check "AppStream metadata passes appstreamcli validate --pedantic, validate-tree and appstream-util validate-strict" \
    '$DETAIL' metainfo_valid
check "AppStream screenshots are docs/screenshots/ files of their stated size" '$DETAIL' screenshots_named

icons_sized() {
    local size got bad=""
    for size in $ICON_SIZES; do
        got=$(pictures describe "$B/share/icons/hicolor/${size}x$size/apps/$APP_ID.png")
        [ "$got" = "PNG ${size}x$size RGBA" ] || bad+=" ${size}:${got:-missing}"
    done
    DETAIL=${bad:+wrong:$bad}
    [ -z "$bad" ]
}
check "icons: a PNG with alpha of the right size at $ICON_SIZES" '$DETAIL' icons_sized

MANUAL=$B/share/man/man6/talvorin.6.gz
manual_reproducible() {  # exactly what gzip -9n makes of its text: no name, no time stamp
    gzip -dc "$MANUAL" >"$WORK/talvorin.6" 2>/dev/null && gzip -9nc "$WORK/talvorin.6" | cmp -s - "$MANUAL"
}
manual_renders() {
    DETAIL=
    groff -t -man -Tutf8 -ww -P -cbou "$WORK/talvorin.6" >"$WORK/manual.txt" 2>"$WORK/manual.err" ||
        return 1
    DETAIL="$(grep -A1 '^NAME' "$WORK/manual.txt" | tail -1 | sed 's/^ *//')"
    [ -s "$WORK/manual.err" ] && DETAIL+="; groff: $(one_line "$WORK/manual.err")"
    [ ! -s "$WORK/manual.err" ] && grep -A1 '^NAME' "$WORK/manual.txt" | grep -Eq '^ *talvorin (-|−) '
}
check "manual talvorin(6) installed as gzip -9n output" '' manual_reproducible
check "manual renders without warnings, with its NAME line" '$DETAIL' manual_renders

# ---------------------------------------------------------------- the moved game ---------
start_display 2560x1440

# The installed program, from /, where there is no img/ folder.
GAME_COMMAND=("$B/bin/talvorin") GAME_DIR=/
# start_moved <name>: true once its window is up and has the keyboard focus.
start_moved() {
    start_game "$1" || return 1
    pass "$1: window appears and has the focus" "window $WID"
}
# shows <picture>: a screenshot of the window's client area equals the picture exactly.
shows() {
    local differing status
    DETAIL=
    shoot || return 1
    differing=$(changed_pixels "$SHOT" "$1")
    status=$?
    rm -f "$SHOT"  # polled: no need to keep every full-size screenshot
    DETAIL="${differing} pixels differ; stderr: $(one_line "$GAME_ERR")"
    [ "$status" -eq 0 ] && [ "$differing" = 0 ]
}

if start_moved "moved game started from /"; then
    check "moved game: window shows img/GameTitle.png pixel for pixel" '$DETAIL' \
        poll 10 shows "$ROOT/img/GameTitle.png"
    tap End
    wait_game_exit 5
    check "title, End: quits with exit code 0" 'exit $EXIT_CODE after ${EXIT_AFTER}s' \
        test "$EXIT_CODE" = 0
fi
end_game

# The pictures come from the tree the program runs from: a changed title picture there is
# what the window shows.
pictures write "$ROOT/img/GameTitle.png" "$WORK/negated.png" --negate
cp "$WORK/negated.png" "$B/share/talvorin/img/GameTitle.png"
if start_moved "moved game, changed title picture"; then
    check "moved game: window shows the installed tree's own (changed) title picture" '$DETAIL' \
        poll 10 shows "$WORK/negated.png"
fi
end_game

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
