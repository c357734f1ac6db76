# shellcheck shell=bash
# hardening_check.sh -- sourced by hardening_test.sh and tests/install/deb_test.sh:
# hardening-check (devscripts) on one Linux program (amd64 or arm64). It must say yes to
# PIE, the stack protector, fortified functions, read-only relocations and immediate
# binding, and every other "no" it reports fails, except the lines no build of ours can
# change, each accepted in accepted_no for its reason. "unknown" lines pass: "Stack clash
# protection: unknown" means no stack frame is large enough to need a probe (the compile
# flags are checked by hardening_test.sh instead).

# compiler_for <triple>: the C compiler of this system that builds for that machine.
compiler_for() {
    local cc
    for cc in "$1-gcc" gcc; do
        command -v "$cc" >/dev/null 2>&1 && [[ "$("$cc" -dumpmachine 2>/dev/null)" == "$1"* ]] &&
            { echo "$cc"; return 0; }
    done
    return 1
}

# start_files_carry <triple> <feature>: every start file the linker puts into a program for
# that machine (the C library's Scrt1.o, crti.o and crtn.o, the compiler's crtbeginS.o and
# crtendS.o) carries the property note; the linker marks a program only when all its parts
# are. 1 when one lacks it, 2 when they cannot be found.
start_files_carry() {
    local cc file path
    cc=$(compiler_for "$1") || return 2
    for file in Scrt1.o crti.o crtn.o crtbeginS.o crtendS.o; do
        path=$("$cc" -print-file-name="$file")
        [ -f "$path" ] || return 2
        readelf -n "$path" 2>/dev/null | grep -q "feature: $2" || return 1
    done
}

# accepted_no <machine> <line name>: why that "no" cannot be helped, or false.
accepted_no() {
    case "$1:$2" in
        # hardening-check 2.25 (Debian 13) asks every program for both architectures'
        # branch protection: another architecture's feature is never in ours.
        X86-64:"Branch Protection") echo "an arm64 feature (BTI, PAC)" ;;
        AArch64:"Control flow integrity") echo "an x86 feature (IBT, SHSTK)" ;;
        # Our own architecture's, only where the start files lack it: the linker then leaves
        # it off every program, however its other parts were compiled (Debian 12's and 13's
        # glibc start files on amd64, Debian 12's on arm64). Where they have it, a "no"
        # means a part of ours or a library dropped it, and fails.
        X86-64:"Control flow integrity")
            start_files_carry x86_64-linux-gnu "IBT, SHSTK"
            [ $? -eq 1 ] && echo "the C library's start files have no IBT/SHSTK note" ;;
        AArch64:"Branch Protection")
            start_files_carry aarch64-linux-gnu "BTI, PAC"
            [ $? -eq 1 ] && echo "the C library's start files have no BTI/PAC note" ;;
        *) return 1 ;;
    esac
}

# hardening_check <elf>: true when the program passes; HARDENING_DETAIL says what was
# refused, or else what was accepted and why.
# shellcheck disable=SC2034  # read by the scripts that source this file
hardening_check() {
    local elf=$1 machine report line name reason refused="" accepted=""
    machine=$(readelf -h "$elf" 2>/dev/null | sed -n 's/^ *Machine: *//p')
    case "$machine" in
        *X86-64*) machine=X86-64 ;;
        *AArch64*) machine=AArch64 ;;
        *) HARDENING_DETAIL="not an amd64 or arm64 program: ${machine:-not ELF}"; return 1 ;;
    esac
    # Its stderr is objdump's, which cannot disassemble another architecture's code.
    report=$(LC_ALL=C hardening-check "$elf" 2>/dev/null)
    for name in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                "Read-only relocations" "Immediate binding"; do
        # A "no" among them is refused below with the others.
        line=$(grep -m1 "^ *$name: " <<<"$report")
        if [ -z "$line" ]; then
            refused+="$name: not reported|"
        elif [[ "$line" != *": yes"* && "$line" != *": no"* ]]; then
            refused+="$name: ${line#*: }|"
        fi
    done
    while IFS= read -r line; do
        name=${line%%: no*}
        name=${name#"${name%%[! ]*}"}
        if reason=$(accepted_no "$machine" "$name"); then
            accepted+="$name: no ($reason)|"
        else
            refused+="$name: no|"
        fi
    done < <(grep -E '^ +[^:]+: no' <<<"$report")
    if [ -n "$refused" ]; then
        HARDENING_DETAIL="refused: ${refused%|}"
        return 1
    fi
    HARDENING_DETAIL="accepted: ${accepted%|}"
    [ -n "$accepted" ] || HARDENING_DETAIL="nothing to accept"
}
