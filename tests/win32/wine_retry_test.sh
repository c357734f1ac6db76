#!/usr/bin/env bash
# wine_retry_test.sh -- wine.sh's one retry, with a stand-in for Wine whose first start of a
# program ends as each case says: a start that Wine gave up (nothing written, or only Wine's
# own words for a client that lost its server) is taken once more, said on stderr and
# counted in the retry log; a program that ran and failed fails as it is, never run twice.
set -u
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
mkdir -p "$WORK/bin" "$WORK/prefix"
# The stand-in: its first start does what $FIRST says, every later one runs the program
# (writes "ran" and exits 0). wineserver -w returns at once.
cat >"$WORK/bin/wine" <<'STUB'
#!/usr/bin/env bash
# wine.sh's stand-by program for the session: says it is up, waits for its input to end.
[ "$1" = cmd ] && { echo up; cat >/dev/null; exit 0; }
starts=$WORK/starts; echo x >>"$starts"
if [ "$(wc -l <"$starts")" -eq 1 ]; then
    case $FIRST in
        silent) exit 1 ;;
        lost_server) echo 'wine client error:0: recvmsg: Connection reset by peer' >&2; exit 1 ;;
        program_failed) echo 'CHECK failed: 2 != 3' >&2; exit 1 ;;
        program_said_then_lost) echo '[ RUN      ] Case.One'; echo 'wine client error:0: recvmsg: Connection reset by peer' >&2; exit 1 ;;
    esac
fi
echo ran
STUB
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/wineserver"
chmod +x "$WORK/bin/wine" "$WORK/bin/wineserver"
export PATH=$WORK/bin:$PATH WORK

# case: first start, starts expected, exit code expected, retry expected (yes/no)
cases=(
    "silent 2 0 yes"
    "lost_server 2 0 yes"
    "program_failed 1 1 no"
    "program_said_then_lost 1 1 no"
)
for case in "${cases[@]}"; do
    read -r first starts status retried <<<"$case"
    rm -f "$WORK/starts"
    : >"$WORK/retries.log"
    FIRST=$first TALVORIN_RETRY_LOG=$WORK/retries.log TALVORIN_TEST_LIMIT=0 \
        bash "$(dirname "$0")/wine.sh" run "$WORK/prefix" program.exe >"$WORK/out" 2>"$WORK/err"
    got_status=$?
    got_starts=$(wc -l <"$WORK/starts")
    got_retried=no
    grep -q '^retry: wine.sh: Wine ended program.exe at once' "$WORK/err" && got_retried=yes
    logged=$(wc -l <"$WORK/retries.log")
    if [ "$got_starts" = "$starts" ] && [ "$got_status" = "$status" ] &&
        [ "$got_retried" = "$retried" ] && [ "$logged" = "$([ "$retried" = yes ] && echo 1 || echo 0)" ]; then
        echo "PASS $first: $starts start(s), exit $status, retry said: $retried"
    else
        echo "FAIL $first: expected $starts start(s), exit $status, retry said: $retried;" \
            "got $got_starts, exit $got_status, retry said: $got_retried, $logged line(s) logged;" \
            "stderr: $(head -c 300 "$WORK/err")"
        FAILURES=$((FAILURES + 1))
    fi
done
echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
