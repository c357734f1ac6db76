#!/bin/sh
# news_to_changelog.sh -- the package's changelog text from NEWS.md, in Debian's changelog
# format (what dpkg, apt and lintian read in a native package): an entry for the package's
# version and one for each older release, newest first.
#   sh news_to_changelog.sh NEWS.md VERSION "Name <address>" OUT
# NEWS.md: "## VERSION (YYYY-MM-DD)" starts a release, "### Group" names a group of its
# items, "- " or "* " starts an item and more indented lines go on with it; the rest (the
# title, paragraphs) is left out. Work not released yet is under "## Unreleased" at the top,
# which is left out. Each entry's time is its date at 00:00 UTC: the same NEWS.md gives the
# same bytes.
# Exits 1, saying why, when NEWS.md has no release heading for VERSION or names a release
# above it: the newest dated release must be VERSION, the metainfo's newest.
set -eu
[ $# -eq 4 ] || { echo "usage: news_to_changelog.sh NEWS.md VERSION MAINTAINER OUT" >&2; exit 2; }
out=$4
trap 'rm -f "$out.new"' EXIT
LC_ALL=C awk -v version="$2" -v maintainer="$3" -v news="$1" '
# 2026-12-15 -> "Tue, 15 Dec 2026 00:00:00 +0000" (Zeller: 0 is Saturday).
function stamp(date,    y, m, d, w) {
    y = substr(date, 1, 4) + 0; m = substr(date, 6, 2) + 0; d = substr(date, 9, 2) + 0
    if (m < 3) { m += 12; y -= 1 }
    w = (d + int(13 * (m + 1) / 5) + y + int(y / 4) - int(y / 100) + int(y / 400)) % 7
    return substr("SatSunMonTueWedThuFri", 3 * w + 1, 3) ", " substr(date, 9, 2) " " \
           substr("JanFebMarAprMayJunJulAugSepOctNovDec", 3 * (substr(date, 6, 2) - 1) + 1, 3) \
           " " substr(date, 1, 4) " 00:00:00 +0000"
}
# One item, its words wrapped at 78 columns.
function flush_item(    n, words, i, line) {
    if (item == "") return
    n = split(item, words, /[ \t]+/)
    line = "  *"
    for (i = 1; i <= n; i++) {
        if (words[i] == "") continue
        if (length(line) + 1 + length(words[i]) > 78 && line != "  *") { print line; line = "   " }
        line = line " " words[i]
    }
    print line
    item = ""
}
function flush_entry() {
    flush_item()
    if (release == "") return
    printf "\n -- %s  %s\n", maintainer, stamp(date)
    release = ""
}
BEGIN { found = 0; newer = ""; release = ""; item = ""; entries = 0 }
/^## +Unreleased *$/ { flush_entry(); skipping = 1; next }
/^## +[^ ]+ +\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\) *$/ {
    flush_entry()
    v = $2
    if (!found && v != version) { if (newer == "") newer = v; skipping = 1; next }
    found = 1; skipping = 0; release = v
    date = $3; gsub(/[()]/, "", date)
    if (entries++ > 0) print ""
    printf "talvorin (%s) unstable; urgency=medium\n", release
    grouped = 0
    next
}
skipping || release == "" { next }
/^### / {
    flush_item()
    group = $0; sub(/^### +/, "", group); sub(/ +$/, "", group)
    printf "\n  [ %s ]\n", group
    grouped = 1
    next
}
/^[-*] / {
    flush_item()
    if (!grouped) { print ""; grouped = 1 }
    item = $0; sub(/^[-*] +/, "", item)
    next
}
/^[ \t]+[^ \t]/ && item != "" { line = $0; sub(/^[ \t]+/, "", line); item = item " " line; next }
{ flush_item() }
END {
    flush_entry()
    if (!found) {
        printf "news_to_changelog.sh: %s has no \"## %s (YYYY-MM-DD)\" heading\n", news, version > "/dev/stderr"
        exit 1
    }
    if (newer != "") {
        printf "news_to_changelog.sh: %s names release %s above %s, the newest in the metainfo: add its <release> there, or put the work under \"## Unreleased\"\n", news, newer, version > "/dev/stderr"
        exit 1
    }
}' "$1" >"$out.new"
mv "$out.new" "$out"
