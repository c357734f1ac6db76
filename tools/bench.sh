#!/usr/bin/env bash
# bench.sh -- builds the game for speed and prints its benchmarks: the cost of composing a
# frame (Google Benchmark, headless), and the game in a real window under Xvfb next to a
# plain SDL2 loop of the same scene (CPU per frame with the X server, start-up time, peak
# memory), and key press to picture beside its anchor. Figures for people to read; nothing
# passes or fails.
#   tools/bench.sh [SECONDS]   how long each window scene is measured (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target talvorin frame_bench sdl_anchor present_probe \
    key_latency key_anchor key_read_probe
# What the hardening costs a frame: the same benchmark built without it, run just before.
cmake -S . -B build-bench-unhardened -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=ON \
    -DTALVORIN_HARDEN=OFF >/dev/null
cmake --build build-bench-unhardened -j"$(nproc)" --target talvorin frame_bench
echo "== frame_bench without hardening (-DTALVORIN_HARDEN=OFF)"
build-bench-unhardened/tests/bench/frame_bench
echo "== frame_bench as built for players (hardened)"
build-bench/tests/bench/frame_bench
bash tests/bench/window_bench.sh build-bench/talvorin build-bench/tests/bench/sdl_anchor \
    build-bench/tests/bench/libpresent_probe.so . "${1:-5}"
# Key press to picture for the SDL build beside its anchor; latency_bench.sh says how to add
# the Windows exe under Wine and the browser.
bash tests/bench/latency_bench.sh build-bench/talvorin build-bench/tests/bench/key_anchor \
    build-bench/tests/bench/key_latency build-bench/tests/bench/libkey_read_probe.so . 24
