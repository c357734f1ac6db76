#!/usr/bin/env bash
# wine_session_test.sh PREFIX -- Wine's own processes (its services, the device host) write
# on the standard error of the program that started the session, so wine.sh starts each
# session with a stand-by program of its own: what a tested program writes is its own, and a
# crash of one of Wine's processes is not read as the program's. Checked in a new session,
# in a copy of PREFIX (its files hard-linked, its registry copied, so that it has a Wine
# server of its own), with Wine naming every library each process loads: the program's
# stderr has cmd.exe's, never services.exe's, and the session log has services.exe's.
set -u
PREFIX=$(cd "${1:?usage: wine_session_test.sh PREFIX}" && pwd) || exit 2
# Beside the prefix, so that its files can be hard-linked (the same file system).
WORK=$(mktemp -d "$PREFIX.session-test.XXXXXX") || exit 2
COPY=$WORK/prefix
cleanup() {
    WINEPREFIX=$COPY wineserver -k 2>/dev/null
    WINEPREFIX=$COPY wineserver -w 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
cp -al "$PREFIX" "$COPY" || exit 2
for registry in "$PREFIX"/*.reg; do
    cp --remove-destination "$registry" "$COPY/" || exit 2
done
rm -f "$COPY/session.log"

WINEDEBUG=+loaddll TALVORIN_TEST_LIMIT=0 bash "$(dirname "$0")/wine.sh" run "$COPY" \
    cmd /c "echo hello" >"$WORK/out" 2>"$WORK/err"
status=$?
FAILURES=0
check() {  # check <what> <test...>
    local what=$1
    shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; FAILURES=$((FAILURES + 1)); fi
}
check "the program ran (exit $status, output: $(head -c 100 "$WORK/out"))" \
    grep -q hello "$WORK/out"
check "its own words reach its stderr (cmd.exe's libraries)" grep -qi 'cmd\.exe' "$WORK/err"
check "no words of Wine's services on its stderr ($(grep -ci 'services\.exe' "$WORK/err") lines)" \
    bash -c "! grep -qi 'services\.exe' '$WORK/err'"
check "the services' words are in the session log" grep -qsi 'services\.exe' "$COPY/session.log"
echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
