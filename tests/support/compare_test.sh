#!/usr/bin/env bash
# compare_test.sh -- the picture checks of the window, install and Wine tests (pictures.py,
# through x_session.sh) on small fixtures: equal pictures read 0, different ones their exact
# count or difference, parts of a picture and regions measure only those pixels, and
# pictures that cannot be compared (another size, another kind, a file that is not a
# picture or is not there, a part outside the picture) fail with the reason instead of
# reading as equal.
set -u
declare -A TOOL_PACKAGE=([python3:PIL]=python3-pil)
source "$(dirname "$0")/x_session.sh"

cd "$WORK" || exit 2
/usr/bin/python3 - <<'EOF'
from PIL import Image
window = (0x20, 0x30, 0x40)
Image.new('RGB', (1920, 1080), window).save('window.ppm')
off = Image.new('RGB', (1920, 1080), window)
off.putpixel((5, 7), (255, 255, 255))
off.save('one_pixel_off.ppm')
blue = Image.new('RGB', (1920, 1080), window)
blue.putpixel((1919, 1079), (0x20, 0x30, 0x41))
blue.save('one_blue_off.ppm')
Image.new('RGB', (1920, 1080), (0, 0, 0)).save('black.ppm')
Image.new('RGB', (1920, 1081), window).save('one_row_too_big.ppm')
Image.new('RGB', (240, 135), window).save('small.ppm')
Image.new('RGBA', (1920, 1080), window + (0x80,)).save('with_alpha.png')
Image.new('RGB', (1920, 1080), window).save('window.png')
EOF
printf 'P6\n1920 1080\n255\n' >cut_short.ppm
{ printf 'P6\n# 16 bits a channel, as import writes without -depth 8\n2 1\n65535\n'; printf '\0\1%.0s' 1 2 3 4 5 6; } >deep.ppm
echo 'not a picture' >words.ppm

# Pictures written for reference: opaque, scaled by the mean of each area, negated, tiled,
# a sprite over a background (checked below like the fixtures).
pictures write with_alpha.png opaque.ppm
pictures write one_pixel_off.ppm half.png --scale 960x540
pictures write window.ppm negated.png --negate
pictures write small.ppm tiled.ppm --tile 500x300
pictures over with_alpha.png black.ppm over.ppm

not_comparable='not comparable: window.ppm 1920x1080 RGB against'
# case: "<pictures.py's arguments> -> <what it prints>", or "-> fails: <its reason>". One
# white pixel on #203040 adds 223² + 207² + 191² to the squares.
cases=(
    "changed window.ppm window.ppm -> 0"
    "changed window.ppm window.png -> 0"
    "changed window.ppm one_pixel_off.ppm -> 1"
    "changed window.ppm black.ppm -> 2073600"
    "changed window.ppm one_blue_off.ppm -> 1"
    "changed window.ppm[10x10+0+0] one_pixel_off.ppm[10x10+0+0] -> 1"
    "changed window.ppm[64x100+40+940] one_pixel_off.ppm[64x100+40+940] -> 0"
    "changed window.ppm one_row_too_big.ppm -> fails: $not_comparable one_row_too_big.ppm 1920x1081 RGB"
    "changed window.ppm with_alpha.png -> fails: $not_comparable with_alpha.png 1920x1080 RGBA"
    "changed window.ppm cut_short.ppm -> fails: cannot read cut_short.ppm: cut short"
    "changed window.ppm words.ppm -> fails: cannot read words.ppm: not a picture"
    "changed window.ppm missing.ppm -> fails: cannot read missing.ppm: not there"
    "changed deep.ppm deep.ppm -> fails: cannot read deep.ppm: more than 8 bits a channel (screenshots are taken with -depth 8)"
    "changed window.ppm[40x40+1900+0] small.ppm -> fails: window.ppm: 40x40+1900+0 is not inside its 1920x1080"
    "rmse window.ppm one_pixel_off.ppm -> 0.000565"
    "rmse window.ppm black.ppm -> 0.195082"
    "rmse window.ppm[10x10+0+0] one_pixel_off.ppm[10x10+0+0] -> 0.081338"
    "rmse window.ppm small.ppm -> fails: $not_comparable small.ppm 240x135 RGB"
    "rmse --fit black.ppm small.ppm -> 0.195082"
    "rmse --fit one_pixel_off.ppm small.ppm -> 0.000073"
    "rmse --fit window.ppm with_alpha.png -> fails: $not_comparable with_alpha.png 1920x1080 RGBA"
    "rmse window.ppm cut_short.ppm -> fails: cannot read cut_short.ppm: cut short"
    "brightest one_pixel_off.ppm 10x10+0+0 around:10x10+0+0 4x4+1916+1076 -> 255 64 64"
    "brightest one_pixel_off.ppm around:1920x1080+0+0 -> 0"
    "brightest one_pixel_off.ppm around:1920x1072+0+8 around:1914x1080+6+0 around:5x1080+0+0 around:1920x7+0+0 -> 255 255 255 255"
    "brightest one_pixel_off.ppm 2x2+1919+0 -> fails: one_pixel_off.ppm: 2x2+1919+0 is not inside its 1920x1080"
    "count one_pixel_off.ppm FFFFFF -> 1"
    "count one_pixel_off.ppm 203040 -> 2073599"
    "describe with_alpha.png -> PNG 1920x1080 RGBA"
    "describe words.ppm -> fails: cannot read words.ppm: not a picture"
    "describe opaque.ppm -> PPM 1920x1080 RGB"
    "count opaque.ppm 203040 -> 2073600"
    "brightest half.png 1x1+2+3 around:1x1+2+3 -> 112 64"
    "count negated.png DFCFBF -> 2073600"
    "describe tiled.ppm -> PPM 500x300 RGB"
    "count tiled.ppm 203040 -> 150000"
    "count over.ppm 101820 -> 2073600"
)
for case in "${cases[@]}"; do
    read -ra args <<<"${case%% -> *}"
    expected=${case#* -> }
    got=$(pictures "${args[@]}") && result=$got || result="fails: $got"
    # shellcheck disable=SC2016  # check expands its detail once the step has run
    check "${args[*]}: $expected" 'got: $result' test "$result" = "$expected"
done

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
