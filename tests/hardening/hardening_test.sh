#!/usr/bin/env bash
# hardening_test.sh -- the programs people install carry the hardening a Debian package has:
#   elf FILE...  Linux programs (amd64 or arm64): hardening-check (devscripts) finds PIE, the
#                stack protector, fortified functions, read-only relocations and immediate
#                binding, and reports no other "no" but those no build can change
#                (hardening_check.sh); and every compile unit of ours in them (their debug
#                information names each one's flags) was built with the stack protector,
#                stack clash protection and the architecture's control-flow protection.
#   exe FILE...  Windows programs (mingw-w64): ASLR (high-entropy), DEP, the stack protector
#                and fortified functions.
# The flags looked for are written here, not taken from the build: a flag the build drops
# fails this test.
#
# (hardening-check's control-flow line says "no" for every amd64 program linked on Debian 12
# or 13: glibc's start files there carry no IBT/SHSTK note, so the linker leaves it off the
# program however its own objects were compiled. The compile units' flags are checked.)
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
set -u

usage() { echo "usage: hardening_test.sh elf|exe FILE..." >&2; exit 2; }
[ $# -ge 2 ] || usage
MODE=$1
shift

FAILURES=0
source "$(dirname "$0")/hardening_check.sh"
pass() { echo "PASS $1${2:+ ($2)}"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }
need() {
    command -v "$1" >/dev/null 2>&1 || { echo "FAIL setup: $1 missing (Debian package: $2)" >&2; exit 2; }
}

# ours_without <elf> <flag...>: the compile units from our tree (names relative to it, as
# -ffile-prefix-map writes them) whose producer lacks one of the flags, one per line.
ours_without() {
    local elf=$1
    shift
    readelf --debug-dump=info "$elf" 2>/dev/null | awk -v flags="$*" '
        /DW_TAG_compile_unit/ { producer = ""; name = "" }
        /DW_AT_producer/ { producer = $0 " " }
        /DW_AT_name/ && name == "" && producer != "" {
            name = $NF
            if (name ~ /^\// || name !~ /\.(cpp|cc|c)$/) next
            n = split(flags, wanted, " ")
            for (i = 1; i <= n; i++) {
                if (index(producer, " " wanted[i] " ") == 0) { print name ": no " wanted[i] }
            }
        }'
}

check_elf() {
    local elf=$1 name=${1##*/} machine flags units missing
    [ -f "$elf" ] || { fail "$name: exists" "$elf"; return; }
    if hardening_check "$elf"; then
        pass "$name: hardening-check finds PIE, stack protector, fortify, RELRO, BIND_NOW" \
            "$HARDENING_DETAIL"
    else
        fail "$name: hardening-check" "$HARDENING_DETAIL"
    fi
    machine=$(readelf -h "$elf" | sed -n 's/^ *Machine: *//p')
    case "$machine" in
        *X86-64*) flags="-fstack-protector-strong -fstack-clash-protection -fcf-protection=full" ;;
        *AArch64*) flags="-fstack-protector-strong -fstack-clash-protection -mbranch-protection=standard" ;;
        *) fail "$name: a known architecture" "$machine"; return ;;
    esac
    units=$(readelf --debug-dump=info "$elf" 2>/dev/null | grep -c DW_TAG_compile_unit)
    if [ "$units" -eq 0 ]; then
        fail "$name: has debug information naming its compile flags" "build it RelWithDebInfo"
        return
    fi
    missing=$(ours_without "$elf" "$flags")
    if [ -z "$missing" ]; then
        pass "$name: every compile unit of ours has $flags" "$units units in all"
    else
        fail "$name: compile units without a hardening flag" "$(head -3 <<<"$missing" | tr '\n' '|')"
    fi
}

check_exe() {
    local exe=$1 name=${1##*/} header symbols absent=""
    [ -f "$exe" ] || { fail "$name: exists" "$exe"; return; }
    header=$(x86_64-w64-mingw32-objdump -p "$exe")
    for bit in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -qw "$bit" <<<"$header" || absent+=" $bit"
    done
    if [ -z "$absent" ]; then
        pass "$name: ASLR (high-entropy) and DEP in its header"
    else
        fail "$name: ASLR and DEP in its header" "missing:$absent"
    fi
    # The guard is linked in only when code refers to it; __memcpy_chk and friends only when
    # a fortified call needs them.
    symbols=$(x86_64-w64-mingw32-nm "$exe" 2>&1)
    if grep -q 'refptr\.__stack_chk_guard$' <<<"$symbols"; then
        pass "$name: code checks the stack guard"
    else
        fail "$name: stack protector" "no reference to __stack_chk_guard (stripped, or no -fstack-protector)"
    fi
    if grep -Eq ' T __(memcpy|memmove|memset|strcpy|strcat|strncpy)_chk$' <<<"$symbols"; then
        pass "$name: fortified functions linked"
    else
        fail "$name: fortify source" "no __*_chk function in it"
    fi
}

case "$MODE" in
    elf)
        need hardening-check devscripts
        need readelf binutils
        for file in "$@"; do check_elf "$file"; done
        ;;
    exe)
        need x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
        for file in "$@"; do check_exe "$file"; done
        ;;
    *) usage ;;
esac

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
