#!/usr/bin/env bash
# release.sh -- a release's downloads in one command, with their checksums, from the commit
# checked out (the version is its AppStream metadata's newest <release>):
#   tools/release.sh [--snapshot] OUT
# OUT (made, or empty) gets, tools/release_folder.py says in detail: the .deb for amd64 and
# arm64, the Windows zip and installer, the web site as talvorin-VERSION-web.tar.gz, the source
# as git archive makes it (talvorin-VERSION.tar.gz), and SHA256SUMS beside them.
#
# It refuses uncommitted changes (naming them), a Debian other than 12 (bookworm), the oldest
# Debian supported (so that one .deb installs on 12 and 13; it says how to run it in a Debian 12
# root), a commit that is not its version's release commit (tools/release_commit.py: the
# commit that added the <release>; --snapshot builds one anyway, for trying, never to publish)
# and versions that disagree (tools/release_check.py). Then it builds every download from a
# fresh clone of the commit, and builds them all again from the unpacked source archive, with
# no git and (as root) no network, in a folder of another length, with another umask, time
# zone and locale: every file must come out the same bytes (tools/downloads.sh builds both).
# SOURCE_DATE_EPOCH is not used: a release's times are its commit's. Takes about as long as
# tools/reproducible.sh; it is no part of tools/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. tools/downloads.sh
say() { echo "release.sh: $*" >&2; }

snapshot=0 flag=
[ "${1:-}" = --snapshot ] && { snapshot=1; flag="--snapshot "; shift; }
{ [ $# -eq 1 ] && [ -n "$1" ]; } || { echo "usage: tools/release.sh [--snapshot] OUT" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
if [ -n "$(ls -A "$out")" ]; then
  say "$out holds files already; a release's folder starts empty"
  exit 1
fi

# shellcheck source=/dev/null  # the machine's own, not one of ours
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ "$release" != bookworm ]; then
  say "the downloads are built on Debian 12 (bookworm), the oldest Debian supported, so that the" \
    ".deb installs on Debian 12 and 13; this is Debian ${release:-of no known release}. In a Debian 12" \
    "root, as root, from a clone of this commit (/tmp is seen in the root):"
  say "  git clone -q --no-checkout $root /tmp/talvorin-release &&" \
    "git -C /tmp/talvorin-release checkout -q $(git rev-parse HEAD) &&" \
    "TALVORIN_ROOT_BINDS=$out $root/tools/debian_root.sh run bookworm reproducible --" \
    "sh -c 'cd /tmp/talvorin-release && tools/release.sh $flag$out'"
  exit 1
fi

changes=$(git status --porcelain)
if [ -n "$changes" ]; then
  say "uncommitted changes; a release is made from a commit alone:"
  head -10 <<<"$changes" | sed 's/^/  /' >&2
  [ "$(wc -l <<<"$changes")" -le 10 ] || say "  ... and $(($(wc -l <<<"$changes") - 10)) more"
  exit 1
fi
tools/deps.sh reproducible
tools/release_check.py >&2 || { say "the versions disagree (above)"; exit 1; }
version=$(tools/version.sh)
commit=$(git rev-parse HEAD)
own=$(tools/release_commit.py "$version" | cut -d' ' -f2)
if [ "$own" != "$commit" ]; then
  if [ "$snapshot" -eq 0 ]; then
    say "$commit is not $version's release commit ($own, the commit that added its <release>):"
    say "  downloads named $version would hold other contents. Make the release first (docs/packaging.md)," \
      "or build a snapshot to try with --snapshot."
    exit 1
  fi
  echo "A snapshot, not to publish: $commit, $(git rev-list --count "$own..$commit") commit(s) after $version's ($own)"
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "SOURCE_DATE_EPOCH ignored: a release's times are its commit's"
  unset SOURCE_DATE_EPOCH
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
source_archive=$work/talvorin-$version.tar.gz
git archive --format=tar --prefix="talvorin-$version/" "$commit" | gzip -9n >"$source_archive"

# build <label> <log> <folder> <out> <umask> <TZ> <LC_ALL or empty> [COMMAND...]: every download
# of the checkout in <folder> into <out>, in that environment, run through COMMAND if given.
build() {
  local label=$1 log=$2 dir=$3 target=$4 mask=$5 zone=$6 locale=$7
  shift 7
  echo "Building $label in $dir (umask $mask, TZ=$zone, LC_ALL=${locale:-unset})"
  # shellcheck disable=SC2016  # the $ are the inner shell's
  "$@" bash -c '. "$1" && cd "$2" && umask "$3" && unset LANG LANGUAGE LC_ALL && export TZ="$4" &&
      { [ -z "$5" ] || export LC_ALL="$5"; } && build_downloads "$6"' - \
    "$root/tools/downloads.sh" "$dir" "$mask" "$zone" "$locale" "$target" >"$log" 2>&1 || {
    tail -20 "$log" >&2
    say "building $label failed (log above)"
    exit 1
  }
}

git clone -q --no-checkout "$root" "$work/git/talvorin"
git -C "$work/git/talvorin" checkout -q --detach "$commit"
build "from git" "$work/git.log" "$work/git/talvorin" "$work/git.out" 022 UTC C.UTF-8
# What the builds say of the version: each .deb's version and changelog, the Windows files.
for folder in build build-arm64; do
  tools/release_check.py --build "$work/git/talvorin/$folder" --windows-dist "$work/git.out" >&2 ||
    { say "the downloads built disagree on the version (above)"; exit 1; }
done

# The source archive as a user unpacks it: no repository around it (git looks no further up
# than $work), no network where this can take it away (root: a network namespace of its own).
unpacked=$work/from-the-source-archive/another/place
mkdir -p "$unpacked"
tar -xzf "$source_archive" -C "$unpacked"
offline=(env GIT_CEILING_DIRECTORIES="$work")
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  offline+=(unshare --net)
else
  echo "(not as root: the build from the source archive has the network)"
fi
build "from the source archive" "$work/source.log" "$unpacked/talvorin-$version" "$work/source.out" \
  077 KIR-14 "" "${offline[@]}"

echo "Comparing the two builds"
compare_downloads "$work/git.out" "$work/source.out" >"$work/compare.log" || {
  grep -v '^same ' "$work/compare.log" >&2
  say "the build from the source archive differs from the build from git (above)"
  exit 1
}
echo "Both builds: the same $COMPARED files"

debs=(--deb "$work/git.out/talvorin_${version}_amd64.deb" --deb "$work/git.out/talvorin_${version}_arm64.deb")
tools/release_folder.py "$out" "${debs[@]}" --windows-dist "$work/git.out" --site "$work/git.out/site" \
  --source "$source_archive" >"$work/folder.log" || {
  cat "$work/folder.log" >&2
  rm -rf "${out:?}"/*
  say "the downloads are not what a release of $version holds (above)"
  exit 1
}
# The folder itself from the other build: its site's archive, and so SHA256SUMS, the same too.
{ tools/release_folder.py "$work/source.release" "${debs[@]//git.out/source.out}" \
    --windows-dist "$work/source.out" --site "$work/source.out/site" --source "$source_archive" >/dev/null &&
    compare_downloads "$out" "$work/source.release" >"$work/compare-folder.log"; } || {
  grep -v '^same ' "$work/compare-folder.log" >&2 || true
  rm -rf "${out:?}"/*
  say "the release folder made from the build from the source archive differs (above)"
  exit 1
}

elapsed=$(($(date +%s) - started))
echo
echo "TALVORIN $version, commit $commit, in $out ($((elapsed / 60)) min $((elapsed % 60)) s):"
cat "$work/folder.log"
echo
cat "$out/SHA256SUMS"
echo
echo "To check the downloads: sha256sum -c SHA256SUMS in the folder that holds them. To check that"
echo "they are what the commit builds: on Debian 12, in a clone at $commit,"
echo "tools/release.sh ${flag}ANOTHER_FOLDER writes the same SHA256SUMS."
