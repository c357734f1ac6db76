#!/bin/sh
# version.sh -- prints the version of this tree: the newest <release> of the AppStream
# metadata, the one place it is written (cmake/talvorin_version.cmake reads it for the build).
#   tools/version.sh          the version, for example 0.2.0
#   tools/version.sh --date   that release's date, YYYY-MM-DD
set -eu
metainfo=$(cd "$(dirname "$0")/.." && pwd)/packaging/io.github.talvorin.Talvorin.metainfo.xml
case "${1:-}" in
  '') field=version ;;
  --date) field='date' ;;
  *) echo "usage: tools/version.sh [--date]" >&2; exit 2 ;;
esac
value=$(sed -n "s/.*<release .*$field=\"\([^\"]*\)\".*/\1/p" "$metainfo" | head -1)
[ -n "$value" ] || { echo "version.sh: no <release $field=\"...\"> in $metainfo" >&2; exit 1; }
echo "$value"
