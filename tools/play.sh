#!/usr/bin/env bash
# play.sh -- installs what is missing, builds the game and starts it from the repo root.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF >/dev/null
cmake --build build --target talvorin -j"$(nproc)"
exec build/talvorin
