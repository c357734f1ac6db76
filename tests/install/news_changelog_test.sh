#!/usr/bin/env bash
# news_changelog_test.sh -- packaging/news_to_changelog.sh turns a release history in
# NEWS.md's format into a Debian changelog that dpkg-parsechangelog reads whole: releases
# not out yet ("## Unreleased") left out, groups and items kept (semicolons and brackets
# too), long items wrapped within 80 columns, each entry dated its day; and it refuses a
# history without the package's version, or with a dated release above it.
#
# Usage: news_changelog_test.sh <repo root>
set -u
ROOT=${1:?usage: news_changelog_test.sh <repo root>}
SCRIPT=$ROOT/packaging/news_to_changelog.sh
command -v dpkg-parsechangelog >/dev/null 2>&1 ||
    { echo "FAIL setup: dpkg-parsechangelog missing (Debian package: dpkg-dev)" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-news.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }

cat >"$WORK/NEWS.md" <<'NEWS'
# TALVORIN release history

Some words that are no release.

## Unreleased

- Not out yet.

## 0.2.0 (2027-02-29x)

## 0.2.0 (2027-03-01)

### Players

- A long item that has to be wrapped because it goes on and on; it names [a link](https://example.org/a/very/long/path/that/is/long)
  and goes on in the next line.
* A short one.

## 0.1.0 (2026-12-15)

- First release.
NEWS
cat >"$WORK/expected" <<'EXPECTED'
talvorin (0.2.0) unstable; urgency=medium

  [ Players ]
  * A long item that has to be wrapped because it goes on and on; it names [a
    link](https://example.org/a/very/long/path/that/is/long) and goes on in
    the next line.
  * A short one.

 -- A Packager <a@example.org>  Mon, 01 Mar 2027 00:00:00 +0000

talvorin (0.1.0) unstable; urgency=medium

  * First release.

 -- A Packager <a@example.org>  Tue, 15 Dec 2026 00:00:00 +0000
EXPECTED

if sh "$SCRIPT" "$WORK/NEWS.md" 0.2.0 "A Packager <a@example.org>" "$WORK/changelog" 2>"$WORK/err" &&
    cmp -s "$WORK/expected" "$WORK/changelog"; then
    pass "NEWS.md to Debian changelog: the expected text"
else
    fail "NEWS.md to Debian changelog" "$(diff "$WORK/expected" "$WORK/changelog" 2>&1 | head -6 | tr '\n' '|')$(head -2 "$WORK/err")"
fi
versions=$(dpkg-parsechangelog -l "$WORK/changelog" --format rfc822 --all 2>&1 |
           sed -n 's/^Version: //p' | tr '\n' ' ')
if [ "$versions" = "0.2.0 0.1.0 " ]; then
    pass "dpkg-parsechangelog reads every entry"
else
    fail "dpkg-parsechangelog reads every entry" "$versions"
fi
wide=$(awk 'length > 80' "$WORK/changelog")
if [ -z "$wide" ]; then
    pass "no line over 80 columns"
else
    fail "no line over 80 columns" "$wide"
fi
if sh "$SCRIPT" "$WORK/NEWS.md" 0.4.0 "A <a@b>" "$WORK/none" 2>"$WORK/err"; then
    fail "a version NEWS.md does not have: refused" "exit 0"
elif [ -e "$WORK/none" ] || ! grep -q '"## 0.4.0 (YYYY-MM-DD)"' "$WORK/err"; then
    fail "a version NEWS.md does not have: refused, nothing written" "$(head -2 "$WORK/err")"
else
    pass "a version NEWS.md does not have: refused by name, nothing written"
fi

sed 's/^## Unreleased$/## 0.3.0 (2027-06-01)/' "$WORK/NEWS.md" >"$WORK/NEWS-newer.md"
if sh "$SCRIPT" "$WORK/NEWS-newer.md" 0.2.0 "A <a@b>" "$WORK/none" 2>"$WORK/err"; then
    fail "a dated release above the package's version: refused" "exit 0"
elif [ -e "$WORK/none" ] || ! grep -q 'names release 0.3.0 above 0.2.0' "$WORK/err"; then
    fail "a dated release above the package's version: refused by name, nothing written" "$(head -2 "$WORK/err")"
else
    pass "a dated release above the package's version: refused by name, nothing written"
fi

echo "$FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
