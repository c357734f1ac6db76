#!/usr/bin/env bash
# test.sh -- installs what is missing, builds everything and runs every test:
#   1. the browser version, built with emscripten into build-web/site (code that emscripten
#      or its older libc++ cannot build fails here), and the Windows version with its tests,
#      cross-built with mingw-w64 in build-windows/ (run under Wine by the suite);
#   2. the desktop suite in build-test/: unit and whole-frame tests on the headless backend,
#      regression replays, the real window under Xvfb, installing, benchmarks run briefly,
#      and that browser version in headless Chromium;
#   3. the same suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
#      (LeakSanitizer on, every report fatal) in build-sanitize/, with the picture fuzzer
#      run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
jobs=$(nproc)

tools/web.sh build build-web/site
TALVORIN_WINDOWS_TESTS=ON tools/windows.sh build build-windows/dist
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORIN_TESTS=ON \
    -DTALVORIN_WEB_SITE="$PWD/build-web/site" -DTALVORIN_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVORIN_TESTS=ON -DTALVORIN_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
# Benchmarks are left out here: their figures mean nothing under the sanitizers.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE bench
