#!/bin/sh
# source_date_epoch.sh -- prints the time that every download is stamped with, in seconds
# since 1970 (the SOURCE_DATE_EPOCH of Debian's reproducible builds): SOURCE_DATE_EPOCH
# itself when it is set; else the time of the commit checked out; else, outside a git
# checkout, the newest release's date in the AppStream metadata (00:00 UTC). The same
# sources so give the same time on any machine, whenever they are built.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif ! epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || [ -z "$epoch" ]; then
  date=$("$root/tools/version.sh" --date)
  epoch=$(TZ=UTC date -d "$date" +%s)
fi
case $epoch in
  '' | *[!0-9]*) echo "source_date_epoch.sh: not a number of seconds: '$epoch'" >&2; exit 1 ;;
esac
echo "$epoch"
