#!/usr/bin/env bash
# check_images.sh REPO -- the committed pictures are exactly what the generator draws.
set -euo pipefail
repo=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$repo/tools/make_images.py" "$out"
status=0
while IFS= read -r -d '' made; do
  name=${made#"$out"/}
  if ! cmp -s "$made" "$repo/img/$name"; then
    echo "img/$name differs from what tools/make_images.py draws"
    status=1
  fi
done < <(find "$out" -type f -print0)
while IFS= read -r -d '' kept; do
  name=${kept#"$repo/img/"}
  [ -f "$out/$name" ] || { echo "img/$name is not made by tools/make_images.py"; status=1; }
done < <(find "$repo/img" -type f -print0)
[ $status -eq 0 ] && echo "all pictures match their generator"
exit $status
