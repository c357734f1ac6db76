#!/usr/bin/env bash
# lint_test.sh -- lint.sh on a small checkout of its own: a script without a suffix is found
# by its #! line (also in a dot folder) and its finding fails the check by file and code;
# another language's file, an ignored file and, outside git, the build folders are not
# checked; and a tool that is not there fails its check, saying what installs it, instead of
# the check passing on nothing.
#
# Usage: lint_test.sh <repo root>
#
# The fixtures' scripts are written in single quotes: their $ are theirs.
# shellcheck disable=SC2016
set -u
ROOT=$(cd "${1:?usage: lint_test.sh <repo root>}" && pwd)
LINT=$ROOT/tests/lint/lint.sh
for tool in git shellcheck node /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL setup: $tool missing (tools/deps.sh test installs it)" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-lint.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }

# expect <name> <status: 0 or fail> <words the output must have...> -- <command...>
expect() {
    local name=$1 want=$2 status=0 out word
    shift 2
    local words=()
    while [ "$1" != -- ]; do words+=("$1"); shift; done
    shift
    out=$("$@" 2>&1) || status=$?
    if [ "$want" = 0 ] && [ "$status" -ne 0 ]; then
        fail "$name" "exit $status: $(tr '\n' '|' <<<"$out")"
        return
    elif [ "$want" = fail ] && [ "$status" -eq 0 ]; then
        fail "$name" "passed: $(tr '\n' '|' <<<"$out")"
        return
    fi
    for word in "${words[@]}"; do
        if ! grep -qF -- "$word" <<<"$out"; then
            fail "$name" "no '$word' in: $(tr '\n' '|' <<<"$out")"
            return
        fi
    done
    pass "$name"
}
# not_named <name> <file> <command...>: the command's output does not name the file.
not_named() {
    local name=$1 file=$2 out
    shift 2
    out=$("$@" 2>&1)
    if grep -qF -- "$file" <<<"$out"; then fail "$name" "$file named: $(tr '\n' '|' <<<"$out")"; else pass "$name"; fi
}
# without <command> <command...>: runs the command with a PATH that has no such program.
without() {
    local hidden=$1 dir=$WORK/path-without-$1 folder entry
    shift
    if [ ! -d "$dir" ]; then
        mkdir "$dir"
        IFS=: read -r -a folders <<<"$PATH"
        for folder in "${folders[@]}"; do
            for entry in "$folder"/*; do
                [ "${entry##*/}" = "$hidden" ] || [ -e "$dir/${entry##*/}" ] || ln -s "$entry" "$dir/"
            done
        done
    fi
    PATH=$dir "$@"
}

# The checkout: a script without a suffix in a dot folder (with a finding: $1 unquoted), a
# clean sourced library, a text file that starts like a script, an ignored script, and a
# Python tool without a suffix that imports what it does not use.
CHECKOUT=$WORK/checkout
mkdir -p "$CHECKOUT/.ci" "$CHECKOUT/tools" "$CHECKOUT/build-x"
cp "$ROOT/.flake8" "$CHECKOUT/"
printf '#!/usr/bin/env bash\necho $1\n' >"$CHECKOUT/.ci/run"
printf '# shellcheck shell=bash\nsay() { echo "$1"; }\n' >"$CHECKOUT/tools/lib.sh"
printf '#!/bin/sh\necho $1\n' >"$CHECKOUT/notes.txt"
printf '#!/bin/sh\necho $1\n' >"$CHECKOUT/build-x/made.sh"
printf '/build*/\n' >"$CHECKOUT/.gitignore"
printf '#!/usr/bin/python3\nimport os\nprint(1)\n' >"$CHECKOUT/tools/report"
git -C "$CHECKOUT" init -q
git -C "$CHECKOUT" add .ci tools notes.txt .gitignore  # tools/report too; .flake8 left new

expect "shell: a finding in a script without a suffix, in a dot folder, fails by file and code" \
    fail .ci/run:2 SC2086 -- bash "$LINT" shell "$CHECKOUT"
not_named "shell: a .txt file is not a shell script" notes.txt bash "$LINT" shell "$CHECKOUT"
not_named "shell: an ignored file is not checked" build-x bash "$LINT" shell "$CHECKOUT"
expect "python: a script without a suffix, by its #! line" fail tools/report:2 F401 -- \
    bash "$LINT" python "$CHECKOUT"

printf '#!/usr/bin/env bash\necho "$1"\n' >"$CHECKOUT/.ci/run"
expect "shell: clean, both scripts checked" 0 "2 files clean" -- bash "$LINT" shell "$CHECKOUT"

# The same files unpacked from an archive: no git, and build folders are not the source.
rm -rf "$CHECKOUT/.git"
expect "outside git: the build folders left out, the rest found" 0 "2 files clean" -- \
    bash "$LINT" shell "$CHECKOUT"

expect "no shellcheck: fails naming its package" fail \
    "shellcheck is missing: the Debian package shellcheck" -- \
    without shellcheck bash "$LINT" shell "$CHECKOUT"
printf 'int main() { return 0; }\n' >"$CHECKOUT/tools/a.cpp"
expect "no clang-format: fails naming its package" fail \
    "clang-format is missing: the Debian package clang-format" -- \
    without clang-format bash "$LINT" format "$CHECKOUT"
printf 'var a = 1;\n' >"$CHECKOUT/tools/a.js"
expect "no ESLint installed: fails naming the npm step" fail \
    "ESLint is missing: npm ci --prefix tests/lint/eslint" -- bash "$LINT" js "$CHECKOUT"
expect "a check of no such language: usage" fail "usage: tests/lint/lint.sh" -- \
    bash "$LINT" perl "$CHECKOUT"

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
