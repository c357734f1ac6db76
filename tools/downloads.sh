# shellcheck shell=bash
# downloads.sh -- how every download is built and how two builds of them are compared, written
# once for tools/release.sh, tools/reproducible.sh and tools/piuparts.sh, which source it (bash).
#   build_deb FOLDER [CMAKE ARGUMENTS...]  in the checkout that is the current folder: a
#                                          Release build in FOLDER, packed by cpack into
#                                          FOLDER/talvorin_VERSION_ARCH.deb, as docs/packaging.md
#                                          builds the .deb (an arm64 toolchain file makes arm64's)
#   build_downloads OUT                    in the current checkout: every download into OUT:
#                                          the web site (OUT/site), the Windows zip and
#                                          installer, the amd64 and arm64 .debs
#   compare_downloads A B                  every file of folder A against B with cmp: "same" or
#                                          "DIFFERS" a line (diffoscope says what differs);
#                                          false when a file differs or only one has it;
#                                          COMPARED is then how many files both had
# Each step's output goes where the caller sends it; the first to fail ends the chain.

build_deb() {
  local folder=$1
  shift
  cmake -S . -B "$folder" "$@" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_TESTS=OFF &&
    cmake --build "$folder" -j"$(nproc)" &&
    (cd "$folder" && cpack -G DEB)
}

build_downloads() {
  local out=$1
  mkdir -p "$out" &&
    tools/web.sh build "$out/site" &&
    tools/windows.sh build "$out" &&
    build_deb build &&
    cp build/talvorin_*.deb "$out/" &&
    build_deb build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake &&
    cp build-arm64/talvorin_*.deb "$out/"
}

compare_downloads() {
  local a=$1 b=$2 name differ=0 listing
  listing=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-compare.XXXXXX")
  (cd "$a" && find . -type f | LC_ALL=C sort) >"$listing/a"
  (cd "$b" && find . -type f | LC_ALL=C sort) >"$listing/b"
  if ! cmp -s "$listing/a" "$listing/b"; then
    echo "DIFFERS: the builds wrote other files"
    diff "$listing/a" "$listing/b" | sed -n 's/^\([<>]\) \.\//  \1 /p'
    differ=1
  fi
  COMPARED=0
  while read -r name; do
    [ -f "$b/$name" ] || continue
    COMPARED=$((COMPARED + 1))
    if cmp -s "$a/$name" "$b/$name"; then
      echo "same     ${name#./}"
    else
      echo "DIFFERS  ${name#./}"
      differ=1
      # diffoscope exits 1 when it finds a difference, which is expected here.
      diffoscope --no-progress --text - "$a/$name" "$b/$name" 2>&1 | head -80 | sed 's/^/    /' || true
    fi
  done <"$listing/a"
  rm -rf "$listing"
  [ "$differ" -eq 0 ]
}
