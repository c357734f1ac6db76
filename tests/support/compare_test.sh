#!/usr/bin/env bash
# compare_test.sh -- the picture comparisons of the window tests (x_session.sh) on small
# fixtures: equal pictures read 0, different ones their count, and pictures that cannot be
# compared (another size, another kind, a file that is not a picture or is not there) fail
# with the reason instead of reading as equal.
set -u
declare -A TOOL_PACKAGE=([convert]=imagemagick [compare]=imagemagick [identify]=imagemagick)
source "$(dirname "$0")/x_session.sh"

cd "$WORK"
convert -size 1920x1080 xc:'#203040' window.ppm
convert -size 1920x1080 xc:'#203040' -fill white -draw 'point 5,7' one_pixel_off.ppm
convert -size 1920x1081 xc:'#203040' one_row_too_big.ppm
convert -size 1920x1080 xc:'#20304080' with_alpha.png
printf 'P6\n1920 1080\n255\n' >cut_short.ppm
echo 'not a picture' >words.ppm

# case: a b expected result of changed_pixels ("N" pixels, or "fails: <words in the reason>")
cases=(
    "window.ppm window.ppm 0"
    "window.ppm one_pixel_off.ppm 1"
    "window.ppm one_row_too_big.ppm fails: not comparable: 1920x1080 srgb against 1920x1081 srgb"
    "window.ppm with_alpha.png fails: not comparable: 1920x1080 srgb against 1920x1080 srgba"
    "window.ppm cut_short.ppm fails: cannot read cut_short.ppm"
    "window.ppm words.ppm fails: cannot read words.ppm"
    "window.ppm missing.ppm fails: cannot read missing.ppm"
)
for case in "${cases[@]}"; do
    read -r a b expected <<<"$case"
    got=$(changed_pixels "$a" "$b") && result=$got || result="fails: $got"
    check "changed_pixels $a $b: $expected" 'got: $result' eval '[[ "$result" == "$expected"* ]]'
    # rmse reads the same pictures and must refuse the same ones.
    got=$(rmse "$a" "$b") && result=ok || result="fails: $got"
    case $expected in
        fails:*) check "rmse $a $b: $expected" 'got: $result' eval '[[ "$result" == "$expected"* ]]' ;;
        *) check "rmse $a $b: a number" 'got: $got' eval '[ "$result" = ok ] && [[ "$got" =~ ^[0-9.e+-]+$ ]]' ;;
    esac
done

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
