#!/usr/bin/env bash
# make_screenshots.sh -- the README's pictures, taken from the game's own frames: the
# regression replay scripts are played with talvorin-replay and chosen frames are saved
# at half size under docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF >/dev/null
cmake --build build --target talvorin-replay -j"$(nproc)" >/dev/null
replay=build/tools/replay/talvorin-replay
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

# half FRAME OUT: each pixel of OUT the mean of a 2 x 2 block of FRAME, no metadata (the
# same file with Debian 12's Pillow and 13's).
half() {
  /usr/bin/python3 -c 'import sys
from PIL import Image
with Image.open(sys.argv[1]) as frame:
    frame.convert("RGB").reduce(2).save(sys.argv[2], "PNG", optimize=False, compress_level=9)' "$1" "$2"
}

# shot NAME SCRIPT FRAME: frame FRAME of tests/replay/scripts/SCRIPT.txt as NAME.png
shot() {
  "$replay" --frames "$frames/$1" --at "$3" "tests/replay/scripts/$2.txt" >/dev/null
  half "$frames/$1/$(printf '%06d' "$3").png" "docs/screenshots/$1.png"
  echo "docs/screenshots/$1.png"
}

mkdir -p docs/screenshots
shot title win_by_shots 2
shot play win_by_shots 112     # the creature hit once, shots in flight
shot clear win_by_shots 128
shot over lose_by_own_shots 255
