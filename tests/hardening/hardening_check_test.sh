#!/usr/bin/env bash
# hardening_check_test.sh -- hardening_check.sh on small programs built here with and without
# the flags: the fully hardened one passes with only the lines no build can change accepted,
# and one that lacks a flag the build controls is refused by that line's name.
set -u
source "$(dirname "$0")/hardening_check.sh"
for tool in hardening-check readelf gcc; do
    command -v "$tool" >/dev/null || { echo "FAIL setup: $tool missing" >&2; exit 2; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
cat >"$WORK/program.c" <<'EOF'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
    char name[64];
    strcpy(name, argv[0]);
    printf("%s %d\n", name, argc);
    return 0;
}
EOF
HARDENED="-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE -pie -Wl,-z,relro -Wl,-z,now"

# case: compiler | flags | "passes" or "refused: <words>"
cases=("gcc|$HARDENED -fcf-protection|passes"
       "gcc|${HARDENED/-Wl,-z,now/} -fcf-protection|refused: Immediate binding: no"
       "gcc|${HARDENED/-fPIE -pie/-fno-PIE -no-pie} -fcf-protection|refused: Position Independent Executable: no")
if start_files_carry x86_64-linux-gnu "IBT, SHSTK"; then
    cases+=("gcc|$HARDENED -fcf-protection=none|refused: Control flow integrity: no")
fi
if compiler_for aarch64-linux-gnu >/dev/null; then
    cases+=("aarch64-linux-gnu-gcc|$HARDENED -mbranch-protection=standard|passes")
    # Only a hardening-check that asks for branch protection (devscripts 2.25) can refuse it,
    # and only where the start files have it can a build get it.
    if start_files_carry aarch64-linux-gnu "BTI, PAC" && grep -q 'Branch Protection' "$(command -v hardening-check)"; then
        cases+=("aarch64-linux-gnu-gcc|$HARDENED -mbranch-protection=none|refused: Branch Protection: no")
    fi
else
    echo "     (no aarch64-linux-gnu-gcc: the arm64 cases are left out)"
fi

i=0
for case in "${cases[@]}"; do
    IFS='|' read -r cc flags expected <<<"$case"
    i=$((i + 1))
    # shellcheck disable=SC2086
    if ! "$cc" $flags -o "$WORK/program.$i" "$WORK/program.c" 2>"$WORK/cc.err"; then
        echo "FAIL $cc $flags: builds ($(head -1 "$WORK/cc.err"))"
        FAILURES=$((FAILURES + 1))
        continue
    fi
    hardening_check "$WORK/program.$i" && got=passes || got=$HARDENING_DETAIL
    if [[ "$got" == "$expected"* ]]; then
        echo "PASS $cc $flags: $expected ($HARDENING_DETAIL)"
    else
        echo "FAIL $cc $flags: $expected (got: $got)"
        FAILURES=$((FAILURES + 1))
    fi
done

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
