#!/usr/bin/env bash
# installer_test.sh -- the Windows downloads under Wine: the installer installs silently
# (/S) under Program Files with its shortcut and its Apps & features entry, the installed
# game started from another folder shows the title, and the uninstaller removes it all;
# the zip unpacked under a folder with non-ASCII letters finds its pictures too, and its exe
# has no link time in its header (tools/reproducible.sh compares whole builds).
#
# Usage: installer_test.sh <folder with the downloads> <repo root> <wine prefix> <talvorin-replay>
#
# A check's detail is in single quotes: check expands it once its step has run.
# shellcheck disable=SC2016
set -u

DIST=${1:?usage: installer_test.sh <folder with the downloads> <repo root> <wine prefix> <talvorin-replay>}
found=("$DIST"/talvorin-*-setup.exe)
SETUP=${found[0]}
found=("$DIST"/talvorin-*-windows-x64.zip)
ZIP=${found[0]}
ROOT=$(cd "${2:?}" && pwd)
WINEPREFIX=$(cd "${3:?}" && pwd) || exit 2
export WINEPREFIX
REPLAY=${4:?}

declare -A TOOL_PACKAGE=(
    [Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
    [import]=imagemagick [python3:PIL]=python3-pil [wine]=wine [unzip]=unzip
    [x86_64-w64-mingw32-objdump]=binutils-mingw-w64-x86-64
)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/wine_env.sh"

{ [ -f "$SETUP" ] && [ -f "$ZIP" ]; } || { echo "FAIL setup: no installer or zip in $DIST" >&2; exit 2; }
REF=$WORK/ref
mkdir -p "$REF"
printf '3\n' >"$REF/script.txt"
(cd "$ROOT" && "$REPLAY" --frames "$REF" --at 3 "$REF/script.txt" >/dev/null) ||
    { echo "FAIL setup: the replay tool drew no title frame" >&2; exit 2; }
made=$(pictures write "$REF/000003.png" "$REF/title.ppm") ||
    { echo "FAIL setup: reference picture: $made" >&2; exit 2; }

# The same commit gives the same exe: its header's time is 0, not the time it was linked.
LINK_TIME=-
no_link_time() {
    unzip -q -o "$ZIP" '*/talvorin.exe' -d "$WORK/zipped" &&
        LINK_TIME=$(TZ=UTC LC_ALL=C x86_64-w64-mingw32-objdump -p "$WORK"/zipped/*/talvorin.exe |
            sed -n 's|^Time/Date[[:space:]]*||p') &&
        [ "$LINK_TIME" = "Thu Jan  1 00:00:00 1970" ]
}
check "the zip's talvorin.exe: no link time in its header" '$LINK_TIME' no_link_time

DIFFER=-
shows_title() { shoot && DIFFER=$(changed_pixels "$SHOT" "$REF/title.ppm") && [ "$DIFFER" = 0 ]; }
# plays <label> <folder to start in> <exe>: the title, pixel for pixel; End quits with 0.
# Each game has a Wine session of its own, its desktop up before it (wine_game_session), so
# that its stderr, checked to be empty, holds only its own words.
WINDOW_TIMEOUT=30
plays() {
    GAME_DIR=$2 GAME_COMMAND=("${WINE_GAME[@]}" "$3")
    wine_game_session "$WORK/wine-session.log"
    if start_game "$1"; then
        check "$1: the title, pixel for pixel" '$DIFFER pixels differ' poll 20 shows_title
        tap End
    fi
    wait_game_exit 10
    end_game
    check "$1: End on the title, exit code 0, nothing on stderr" \
        'exit $EXIT_CODE; stderr: $(head -c 200 "$GAME_ERR")' test "$EXIT_CODE" = 0 -a ! -s "$GAME_ERR"
    wine_session_end
}
# Wine's processes end before the X server does.
trap 'end_game; wine_session_end; x_session_cleanup' EXIT

start_display 2560x1440
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/TALVORIN"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVORIN.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVORIN'

wine "$SETUP" /S >"$WORK/setup.out" 2>&1
status=$?
wineserver -w
check "setup.exe /S: exit code 0" 'exit $status' test "$status" = 0
absent=''
for file in talvorin.exe img/GameTitle.png img/Map/mapChip.png README.txt LICENSE.txt uninstall.exe; do
    [ -f "$installed/$file" ] || absent+=" $file"
done
check "installed under Program Files" 'missing:${absent:- none}' test -z "$absent"
check "a Start-menu shortcut" '' test -f "$shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
wineserver -w
entry_has() { grep -q "$1" <<<"$entry"; }
entry_complete() {
    entry_has "DisplayName.*TALVORIN" && entry_has "DisplayVersion.*[0-9]" &&
        entry_has "Publisher.*TALVORIN" && entry_has "DisplayIcon.*talvorin.exe" &&
        entry_has "EstimatedSize.*0x" && entry_has "UninstallString.*uninstall.exe"
}
check "listed in Apps & features: name, version, publisher, icon, size, uninstaller" \
    '$(echo "$entry" | grep -c REG_) values' entry_complete

elsewhere=$WORK/elsewhere
mkdir -p "$elsewhere"
plays "installed game started from another folder" "$elsewhere" "$installed/talvorin.exe"

# The uninstaller copies itself away and returns; Wine's server waits for it.
wine "$installed/uninstall.exe" /S >"$WORK/uninstall.out" 2>&1
wineserver -w
gone() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && ! wine reg query "$key" >/dev/null 2>&1; }
check "the uninstaller removes the folder, the shortcut and the entry" \
    'left: $(ls -A "$installed" 2>/dev/null | tr "\n" " ")' poll 20 gone

# The zip, unpacked where a player with another alphabet might put it.
unicode="$drive/Spiele/Tälvörin ÄÖÜ ñ"
rm -rf "$drive/Spiele"
mkdir -p "$unicode"
unzip -q -o "$ZIP" -d "$unicode"
plays "zip unpacked under a non-ASCII folder" "$elsewhere" "$(echo "$unicode"/talvorin-*/talvorin.exe)"
rm -rf "$drive/Spiele"

[ "$FAILURES" -eq 0 ] && echo "all checks passed" || echo "$FAILURES check(s) failed"
[ "$FAILURES" -eq 0 ]
