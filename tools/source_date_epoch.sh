#!/bin/sh
# source_date_epoch.sh -- prints the time that every download is stamped with, in seconds
# since 1970 (the SOURCE_DATE_EPOCH of Debian's reproducible builds): SOURCE_DATE_EPOCH
# itself when it is set; else, in a git checkout of this tree, the time of the commit checked
# out; else, in a source archive that git archive made, the time of its commit, which git
# wrote into tools/source_archive_commit; else the newest release's date in the AppStream
# metadata (00:00 UTC). The same sources so give the same time on any machine, whenever they
# are built, and a source archive builds the same bytes as its commit.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd -P)

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
# Only a checkout of this tree itself: a tree unpacked inside another repository's folder is
# no commit of that repository.
elif [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  epoch=$(git -C "$root" log -1 --format=%ct)
else
  epoch=$(sed -n 's/^time \([0-9][0-9]*\)$/\1/p' "$root/tools/source_archive_commit" 2>/dev/null || true)
  if [ -z "$epoch" ]; then
    date=$("$root/tools/version.sh" --date)
    epoch=$(TZ=UTC date -d "$date" +%s)
  fi
fi
case $epoch in
  '' | *[!0-9]*) echo "source_date_epoch.sh: not a number of seconds: '$epoch'" >&2; exit 1 ;;
esac
echo "$epoch"
