#!/usr/bin/env bash
# test.sh -- installs what is missing, builds everything and runs every test:
#   1. the browser version, built with emscripten into build-web/site (code that emscripten
#      or its older libc++ cannot build fails here), and the Windows version with its tests,
#      cross-built with mingw-w64 in build-windows/ (run under Wine by the suite);
#   2. the desktop suite in build-test/: unit and whole-frame tests on the headless backend,
#      regression replays, the real window under Xvfb, installing, benchmarks run briefly,
#      and that browser version in Debian's Chromium, Firefox ESR and WebKitGTK; then the
#      arm64 version, cross-built in build-arm64/ with Debian's aarch64 toolchain: its
#      headless suite, its regression replays and frame pictures (against amd64's), its
#      hardening and its .deb, the programs run under qemu-aarch64;
#   3. the same suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
#      (LeakSanitizer on, every report fatal) in build-sanitize/, with the picture fuzzer
#      run for a bounded time. It is built, and its tests that do not run in real time are
#      run, beside step 2 at the lowest priority: the suite's browser, window and Wine tests
#      spend most of their time waiting, and keep the machine whenever they want it. Its
#      real-time tests (the window under Xvfb, installing) and the fuzzer, whose minute must
#      be the machine's, run last. (Beside step 1 it would only slow the compilers down, by
#      a fifth on two cores: they keep both cores busy, and share their caches.)
# A step a test took twice because of a fault outside the game (Wine's start-up, say) says
# so on stderr as it happens, and the run ends with how many there were.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
# The suite's npm packages, each folder from its lock file, installed again when the lock file
# has changed: puppeteer-core for the browser tests in Firefox (it downloads no browser: the
# tests drive Debian's firefox-esr) and ESLint for js_check. node trusts the certificates it
# was built with, not the system's: npm is given the system's (where a proxy or a local
# registry has its own authority, the machine installs it there).
[ -n "${NODE_EXTRA_CA_CERTS:-}" ] || [ ! -f /etc/ssl/certs/ca-certificates.crt ] ||
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
for npm_folder in tests/web/puppeteer tests/lint/eslint; do
  if [ ! -e "$npm_folder/node_modules/.package-lock.json" ] ||
     [ "$npm_folder/package-lock.json" -nt "$npm_folder/node_modules/.package-lock.json" ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$npm_folder" --ignore-scripts --no-audit \
        --no-fund >/dev/null
  fi
done
jobs=$(nproc)

mkdir -p build-test build-sanitize
export TALVORIN_RETRY_LOG=$PWD/build-test/retries.log
: >"$TALVORIN_RETRY_LOG"
retries() {
  echo "Steps taken twice in this run: $(wc -l <"$TALVORIN_RETRY_LOG")"
  sed 's/^/  /' "$TALVORIN_RETRY_LOG"
}
beside=
finish() {
  local status=$?
  [ -z "$beside" ] || kill -- "-$beside" 2>/dev/null || true
  [ "$status" -eq 0 ] || retries
  exit "$status"
}
trap finish EXIT

# Every sanitizer report is fatal, and leaks are reported. Left out of the sanitizer run:
# the benchmarks, whose figures mean nothing under the sanitizers, and the checks that run
# none of the game's code (formatting, pictures, packaging). Of the rest, those that run in
# real time (labelled sdl) and the fuzzer wait for the end (see above).
sanitized_ctest=(env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
                 "LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
                 ctest --test-dir build-sanitize --output-on-failure -j"$jobs")

tools/web.sh build build-web/site
TALVORIN_WINDOWS_TESTS=ON tools/windows.sh build build-windows/dist
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORIN_TESTS=ON \
    -DTALVORIN_WEB_SITE="$PWD/build-web/site" -DTALVORIN_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-test -j"$jobs"
arm64_toolchain=()  # a configured build keeps its compiler
[ -f build-arm64/CMakeCache.txt ] || arm64_toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
cmake -S . -B build-arm64 "${arm64_toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVORIN_TESTS=ON -DTALVORIN_NATIVE_REPLAY="$PWD/build-test/tools/replay/talvorin-replay" >/dev/null
cmake --build build-arm64 -j"$jobs"

# Step 3's first half, in a session of its own so that a failed run stops all of it. Where
# the kernel shares the CPU between sessions first (autogroups), the session's own nice value
# is what makes it the lowest: a nice value given to its processes alone would count only
# among themselves.
# shellcheck disable=SC2016  # the $ are the inner shell's
setsid nice -n 19 bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null
  CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVORIN_TESTS=ON -DTALVORIN_SANITIZE=ON >/dev/null || exit
  cmake --build build-sanitize -j"$1" || { echo "the sanitizer build failed"; exit 1; }
  shift
  exec "$@"' - "$jobs" "${sanitized_ctest[@]}" -LE "bench|no_game_code|sdl|fuzz" \
  >build-sanitize/beside.log 2>&1 &
beside=$!

ctest --test-dir build-test --output-on-failure -j"$jobs"
# arm64 under qemu: what runs no window (no Xvfb, Wine or browser there), less the checks of
# the sources that build-test made already (the linters, pictures), and less the whole-frame
# tests that take over 10 s each under qemu (4 minutes for the three NoMapChips cases): the
# same code draws the frames that replay_frames_match_native compares with amd64's.
ctest --test-dir build-arm64 --output-on-failure -j"$jobs" -LE "sdl|bench|fuzz|web|lint" \
    -E "^(picture_compare_check|wine_retry_check|images_match_generator|news_changelog)$|NoMapChips|RectanglesScaleLikeTheWholeFrame/\((2560|1919|1555|1280),"
retries  # (the sanitizer run below has no Wine, where the retries are)

echo "Waiting for the sanitizer build and its tests (run beside the suite)"
# From now on at the usual priority, where the kernel lets a session have it back.
# (Gone when the sanitizer's part has already ended; then nothing to say.)
{ echo 0 >"/proc/$beside/autogroup"; } 2>/dev/null || true
status=0
wait "$beside" || status=$?
beside=
cat build-sanitize/beside.log
[ "$status" -eq 0 ] || { echo "the sanitizer build or its tests failed" >&2; exit 1; }
"${sanitized_ctest[@]}" -L "sdl|fuzz" -LE "bench|no_game_code"
