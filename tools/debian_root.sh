#!/usr/bin/env bash
# debian_root.sh -- a Debian root of another release (debootstrap), with what the suite needs
# installed, made once and kept, and commands run in it.
#   tools/debian_root.sh path RELEASE [GROUP]   makes the root if it is not there yet, prints its path
#   tools/debian_root.sh run RELEASE [GROUP] -- COMMAND...
#                                               runs COMMAND in it as root, in namespaces of
#                                               its own (every process of it ends with it)
#   tools/debian_root.sh test RELEASE           a fresh clone of this checkout's commit in the
#                                               root, and the README's test command there
# RELEASE is a Debian code name (trixie, bookworm, forky, sid); GROUP a group of tools/deps.sh
# installed when the root is made (default test). The packages come from the machine's own
# Debian mirror (the URIs of its apt sources; TALVORIN_DEBIAN_MIRROR and
# TALVORIN_DEBIAN_SECURITY_MIRROR override them), and the root gets the machine's trust and
# registry settings (its local certificate authorities, npm's and pip's configuration, its
# own apt settings), so that apt and npm reach what they reach outside.
#
# A root is kept in TALVORIN_ROOT_CACHE (default /var/cache/talvorin/roots), named by the
# release and a key of what went into it: this script, tools/deps.sh (the package lists), the
# mirrors, and the dates of the release's Release files on the mirror. When the key changes
# (Debian published updates, a package was added) the next use makes it afresh, and roots of
# the same release with another key are removed. The .deb files apt fetched are kept beside
# the roots, so a root made again downloads only what changed. TALVORIN_ROOT_BINDS, folders
# separated by ':', are seen inside at the same paths (for working on a checkout in place).
# Several commands may use one root at once (each `test` in a folder of its own); making it
# waits for them, and they for it. Needs root: debootstrap and chroot do.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${TALVORIN_ROOT_CACHE:-/var/cache/talvorin/roots}

usage() {
  echo "usage: tools/debian_root.sh path RELEASE [GROUP] | run RELEASE [GROUP] -- COMMAND... | test RELEASE" >&2
  exit 2
}
say() { echo "debian_root.sh: $*" >&2; }
[ $# -ge 2 ] || usage
action=$1 release=$2
shift 2
group='test'
if [ $# -gt 0 ] && [ "$1" != -- ]; then group=$1; shift; fi
case $action in
  path | test) [ $# -eq 0 ] || usage ;;
  run) { [ "${1:-}" = -- ] && [ $# -ge 2 ]; } || usage; shift ;;
  *) usage ;;
esac
case $release in *[!a-z]* | '') say "not a Debian code name: '$release'"; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap and chroot do)"; exit 1; }
for tool in debootstrap unshare chroot flock sha256sum; do
  command -v "$tool" >/dev/null || { say "$tool missing (tools/deps.sh roots installs it)"; exit 1; }
done

# The machine's mirrors: the URIs of its apt sources for its own release and for security.
sources_uri() {  # sources_uri SUITE-PATTERN: the first URI whose entry has a suite matching it
  local pattern=$1
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v pattern="$pattern" '
        /^[ \t]*$/ { if (uri != "" && hit) { print uri; exit } uri = ""; hit = 0; next }
        tolower($1) == "uris:" { uri = $2 }
        tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i ~ pattern) hit = 1 }
        END { if (uri != "" && hit) print uri }' "$file" || true
    done
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v pattern="$pattern" '$1 == "deb" { u = ($2 ~ /^\[/) ? $3 : $2; s = ($2 ~ /^\[/) ? $4 : $3
                                               if (s ~ pattern) print u }' || true
  } | sed -n 1p
}
# shellcheck source=/dev/null  # the machine's own, not one of ours
own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=${TALVORIN_DEBIAN_MIRROR:-$(sources_uri "^${own:-none}$")}
security=${TALVORIN_DEBIAN_SECURITY_MIRROR:-$(sources_uri "^${own:-none}-security$")}
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}

# The suites a fresh install of the release has: a stable release with its updates and
# security suites, a moving one (testing, unstable) alone.
suites=("$release")
security_suites=()
case $release in
  forky | sid | testing | unstable) ;;
  *) suites+=("$release-updates"); security_suites=("$release-security") ;;
esac

release_date() {  # release_date MIRROR SUITE: the Date line of its Release file
  local file
  file=$(mktemp)
  if /usr/lib/apt/apt-helper download-file "$1/dists/$2/Release" "$file" >/dev/null 2>&1; then
    sed -n 's/^Date: //p' "$file"
  else
    echo "unreachable"
  fi
  rm -f "$file"
}
key_text() {
  sha256sum "$here/tools/debian_root.sh" "$here/tools/deps.sh" | cut -d' ' -f1
  echo "$group $mirror $security"
  for suite in "${suites[@]}"; do echo "$suite $(release_date "$mirror" "$suite")"; done
  for suite in "${security_suites[@]}"; do echo "$suite $(release_date "$security" "$suite")"; done
}
key_lines=$(key_text)
if grep -q ' unreachable$' <<<"$key_lines"; then
  say "the mirror has no $(grep ' unreachable$' <<<"$key_lines" | cut -d' ' -f1 | tr '\n' ' ')(mirror $mirror)"
  exit 1
fi
key=$(sha256sum <<<"$key_lines" | cut -c1-16)
root=$cache/$release-$group-$key
# The .deb files of a release, kept for making its root again; each release has its own
# folder, so that apt in two roots being made at once never waits for the other's lock.
debs=$cache/debs/$release
mkdir -p "$debs"

# In namespaces of its own (mounts, processes): the root's /proc, the machine's /dev with a
# /dev/shm of its own (a Wayland compositor hands keymaps over in shared memory), and the
# machine's /tmp, so that X servers, ports and temporary names of tests inside and outside
# see each other and never collide. Every process started in it ends when COMMAND ends.
in_root() {  # in_root ROOT COMMAND...
  local target=$1
  shift
  # shellcheck disable=SC2016  # the $ are the inner shell's
  unshare --mount --propagation private --pid --fork --kill-child -- \
    bash -c 'set -e
      target=$1; debs=$2; shift 2
      mount --rbind /dev "$target/dev"
      mount -t tmpfs -o mode=1777 tmpfs "$target/dev/shm"
      mount -t proc proc "$target/proc"
      mount -t sysfs sysfs "$target/sys" 2>/dev/null || true
      mount --rbind /tmp "$target/tmp"
      mount --bind "$debs" "$target/var/cache/apt/archives"
      IFS=: read -r -a binds <<<"${TALVORIN_ROOT_BINDS:-}"
      for bind in "${binds[@]}"; do
        [ -n "$bind" ] || continue
        mkdir -p "$target$bind"
        mount --rbind "$bind" "$target$bind"
      done
      cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true
      exec chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 CI="${CI:-}" TERM="${TERM:-dumb}" "$@"' - "$target" "$debs" "$@"
}

make_root() {
  local new=$root.new
  rm -rf "$new"
  say "making a Debian $release root in $root (mirror $mirror)"
  local script=()
  # Debian 12's debootstrap has no script for the releases after trixie: sid's serves.
  [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
  mkdir -p "$new/var/cache/apt/archives"
  debootstrap --variant=minbase --include=ca-certificates,git --cache-dir="$debs" \
    "$release" "$new" "$mirror" "${script[@]}" >"$new.log" 2>&1 ||
    { tail -20 "$new.log" >&2; say "debootstrap failed (log in $new.log)"; exit 1; }
  {
    echo "Types: deb"
    echo "URIs: $mirror"
    echo "Suites: ${suites[*]}"
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    if [ ${#security_suites[@]} -gt 0 ]; then
      echo
      echo "Types: deb"
      echo "URIs: $security"
      echo "Suites: ${security_suites[*]}"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    fi
  } >"$new/etc/apt/sources.list.d/debian.sources"
  rm -f "$new/etc/apt/sources.list"
  # A moving suite's copy on a mirror can be older than its Release file allows.
  echo 'Acquire::Check-Valid-Until "false";' >"$new/etc/apt/apt.conf.d/99talvorin-valid-until"
  # The machine's own apt settings (those no package installed) and its trust.
  for file in /etc/apt/apt.conf.d/* /etc/apt/auth.conf.d/*; do
    [ -f "$file" ] && ! dpkg -S "$file" >/dev/null 2>&1 && cp -p "$file" "$new$file"
  done
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$new/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$new/usr/local/share/ca-certificates/"
  fi
  for file in /etc/npmrc /etc/pip.conf; do
    [ -f "$file" ] && mkdir -p "$new$(dirname "$file")" && cp -p "$file" "$new$file"
  done
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$new/etc/hosts"
  echo "$release-root" >"$new/etc/hostname"
  # Services a package would start at once stay stopped: nothing runs in the root between uses.
  printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod 755 "$new/usr/sbin/policy-rc.d"
  cp "$here/tools/deps.sh" "$new/root/deps.sh"
  in_root "$new" /bin/sh -c "update-ca-certificates >/dev/null 2>&1; /root/deps.sh $group" \
    >>"$new.log" 2>&1 || { tail -20 "$new.log" >&2; say "installing the $group packages failed (log in $new.log)"; exit 1; }
  rm -f "$new/root/deps.sh"
  echo "$key_lines" >"$new/etc/talvorin-root-key"
  mv "$new" "$root"
  mv "$new.log" "$root.log"
  # Roots of the same release and group with another key, unless a command still uses one.
  for old in "$cache/$release-$group-"*.lock; do
    old=${old%.lock}
    [ "$old" = "$root" ] && continue
    # shellcheck disable=SC2094  # the lock is held, on fd 9, while its files are removed
    (flock -n 9 && rm -rf "$old" "$old.new" "$old.log" "$old.new.log" && rm -f "$old.lock") \
      9<"$old.lock" || true
  done
  say "the root is made ($(du -sh "$root" | cut -f1))"
}

# Made under an exclusive lock, used under a shared one.
exec {lock}>"$root.lock"
if [ ! -d "$root" ]; then
  flock "$lock"
  [ -d "$root" ] || make_root
fi
flock -s "$lock"
[ -d "$root" ] || { say "$root went away while waiting for it"; exit 1; }

case $action in
  path) echo "$root" ;;
  run) in_root "$root" "$@" ;;
  test)
    commit=$(git -C "$here" rev-parse HEAD)
    mkdir -p "$root/src"
    src=$(mktemp -d "$root/src/talvorin.XXXXXX")
    trap 'rm -rf "$src"' EXIT
    git clone -q --no-hardlinks "$here" "$src"
    git -C "$src" checkout -q --detach "$commit"
    say "the suite of $commit in Debian $release ($root)"
    in_root "$root" /bin/sh -c "cd '${src#"$root"}' && exec tools/test.sh"
    ;;
esac
