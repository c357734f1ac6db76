#!/usr/bin/env bash
# check_images.sh REPO -- the committed pictures (img/) and application icons
# (packaging/icons/) are exactly what the generator draws, with nothing missing or extra:
# PNG files decode to the same pixels (the committed ones may have been squeezed by
# make_images.py --recompress), every other file is the same bytes.
set -euo pipefail
repo=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$repo/tools/make_images.py" "$out/img" --icons "$out/icons" --quick >/dev/null
status=0

# same_file <drawn> <kept>: the same pixels for PNG files, else the same bytes.
same_file() {
    case $1 in
        *.png) [ -f "$2" ] && /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys
from PIL import Image
def pixels(path):
    with Image.open(path) as picture:
        return picture.size, picture.convert('RGBA').tobytes()
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
EOF
        ;;
        *) cmp -s "$1" "$2" ;;
    esac
}

# same_tree <freshly drawn folder> <folder in the repo, relative to it>
same_tree() {
    local made_dir=$1 kept_dir=$2 made kept name
    while IFS= read -r -d '' made; do
        name=${made#"$made_dir"/}
        if ! same_file "$made" "$repo/$kept_dir/$name"; then
            echo "$kept_dir/$name differs from what tools/make_images.py draws"
            status=1
        fi
    done < <(find "$made_dir" -type f -print0)
    while IFS= read -r -d '' kept; do
        name=${kept#"$repo/$kept_dir/"}
        [ -f "$made_dir/$name" ] || { echo "$kept_dir/$name is not made by tools/make_images.py"; status=1; }
    done < <(find "$repo/$kept_dir" -type f -print0)
}
same_tree "$out/img" img
same_tree "$out/icons" packaging/icons
[ $status -eq 0 ] && echo "all pictures and icons match their generator"
exit $status
