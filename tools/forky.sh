#!/usr/bin/env bash
# forky.sh -- the game on Debian's testing release (forky, the next Debian) from this
# checkout: a root of it made with tools/debian_root.sh (its game group), what the headless
# suite and the Wayland window test need added there, the game and its tests built in
# build-forky/, the headless suite and the Wayland test run, and a short summary.
#   tools/forky.sh
# Run by hand: testing changes every day, so its answer must not decide what lands (CI
# leaves it out). Needs root, as debian_root.sh does; the root is kept and made afresh when
# forky's packages change. TALVORIN_DEBIAN_ROOT names another debian_root.sh to use,
# TALVORIN_JOBS the jobs of the build and of CTest (default: every CPU).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root_tool=${TALVORIN_DEBIAN_ROOT:-$here/tools/debian_root.sh}
build='build-forky'
# The headless suite's and the Wayland test's packages, beside the game group's.
extra=(libgtest-dev libbenchmark-dev nlohmann-json3-dev python3 python3-pil
       sway wtype grim libegl-mesa0 libgl1-mesa-dri xvfb x11-utils)
jobs=${TALVORIN_JOBS:-$(nproc)}
log=$here/$build/forky.log

[ "$(id -u)" -eq 0 ] || { echo "forky.sh: needs root (debian_root.sh does)" >&2; exit 1; }
mkdir -p "$here/$build"
: >"$log"
started=$EPOCHREALTIME
root=$("$root_tool" path forky game)
echo "forky.sh: the root is $root; the log is $build/forky.log"

in_forky() {  # in_forky COMMAND: a shell command in the root, in the checkout
  TALVORIN_ROOT_BINDS=$here "$root_tool" run forky game -- bash -c "cd '$here' && $1"
}

# What went in: each step's status, the suite's counts, the failed tests' names.
summary=()
step() {  # step <name> <shell command>: runs it, its output into the log; notes how it went
  local status=0 begun=$EPOCHREALTIME
  echo "== $1" >>"$log"
  in_forky "$2" >>"$log" 2>&1 || status=$?
  summary+=("$(printf '%-34s %s (%.0f s)' "$1" "$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")" \
    "$(awk -v a="$begun" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")")
  return "$status"
}
failed=0
step "packages for the tests" \
  "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${extra[*]} >/dev/null ||
   { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${extra[*]}; }" ||
  failed=1
versions=$(in_forky "echo \"gcc \$(gcc -dumpfullversion), CMake \$(cmake --version | sed -n '1s/.* //p')\";
  dpkg-query -W -f='\${Package} \${Version}\n' libsdl2-2.0-0 libsdl3-0 sway libegl-mesa0 2>/dev/null" 2>/dev/null || true)
if [ "$failed" -eq 0 ]; then
  step "configure and build" \
    "cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORIN_TESTS=ON >/dev/null &&
     cmake --build $build -j$jobs" || failed=1
fi
if [ "$failed" -eq 0 ]; then
  # The headless suite: all but what needs a display, a browser, Wine, the packaging tools
  # or a quiet machine, and the source checks that do not run the game's code.
  step "headless suite" \
    "ctest --test-dir $build -j$jobs --output-on-failure -LE 'sdl|e2e|web|win32|bench|install|hardening|fuzz|no_game_code'" ||
    failed=1
  step "Wayland window test (sdl_wayland)" "ctest --test-dir $build -V -R '^sdl_wayland\$'" ||
    failed=1
fi

echo
echo "Debian forky, $(date -u +%Y-%m-%d), commit $(git -C "$here" rev-parse --short HEAD)$(git -C "$here" diff --quiet HEAD || echo ' (with changes)')"
# shellcheck disable=SC2001  # every line indented
sed 's/^/  /' <<<"$versions"
printf '  %s\n' "${summary[@]}"
grep -E '^[0-9]+% tests passed' "$log" | sed 's/^/  ctest: /' || true
grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|Timeout|Not Run|SEGFAULT|Subprocess aborted|Exception)' "$log" | sed 's/^[[:space:]]*/  failed: /' || true
# The Wayland test's own lines, as ctest -V shows them ("NNN: PASS ...").
grep -E '^[0-9]+: (PASS|FAIL) ' "$log" |
  awk '{ n[$2]++ } END { printf "  Wayland checks: %d passed, %d failed\n", n["PASS"], n["FAIL"] }'
grep -E '^[0-9]+: FAIL ' "$log" | sed 's/^[0-9]*: /  /' || true
printf '  took %.0f s\n' "$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')"
exit "$failed"
