#!/usr/bin/env bash
# deps.sh -- installs the Debian packages that are missing for playing or for testing.
#   tools/deps.sh game   what building and running the game needs
#   tools/deps.sh test   that, plus what the test suite needs (GoogleTest, Xvfb, ..., and
#                        what the browser and Windows versions it tests are built with)
#   tools/deps.sh web    what building the browser version needs (emscripten, brotli, Pillow
#                        for the title's preview)
#   tools/deps.sh windows  what cross-building the Windows version and its installer needs
#   tools/deps.sh arm64  what cross-building the arm64 version and running its tests under
#                        qemu needs (Debian's aarch64 toolchain, arm64 libraries through
#                        multiarch: this adds arm64 to dpkg's architectures)
#   tools/deps.sh piuparts  what tools/piuparts.sh needs to test the .deb in a fresh Debian root
#   tools/deps.sh reproducible  all of the downloads, git, and diffoscope to compare them
#   tools/deps.sh roots  what tools/debian_root.sh needs to make a root of another release
#   tools/deps.sh images  what tools/make_images.py needs to draw the pictures and, with
#                        --recompress, squeeze them (zopfli)
set -euo pipefail

game_packages=(g++ make cmake pkg-config libsdl2-dev libstb-dev)
test_packages=(libgtest-dev xvfb openbox xdotool wmctrl x11-utils imagemagick
               python3 python3-pil fonts-dejavu-core libbenchmark-dev
               # the source checks (tests/lint): C++, shell and Python; ESLint is npm's
               clang-format shellcheck flake8
               nlohmann-json3-dev clang libclang-rt-dev
               desktop-file-utils appstream appstream-util dpkg-dev file groff-base lintian devscripts
               chromium chromium-driver python3-selenium
               firefox-esr webkit2gtk-driver nodejs npm
               libxtst-dev libxdamage-dev
               # the Wayland window test: a headless sway, keys by wtype, screenshots by
               # grim; Mesa's EGL and CPU renderer, through which SDL draws on Wayland
               sway wtype grim libegl-mesa0 libgl1-mesa-dri)
web_packages=(cmake make libstb-dev emscripten brotli python3-pil)
windows_packages=(cmake make git libstb-dev g++-mingw-w64-x86-64-posix googletest nsis zip)
# tools/reproducible.sh: every download twice (the .deb needs dpkg-shlibdeps and file).
reproducible_packages=(git dpkg-dev file diffoscope-minimal)
# The Windows version's tests: Wine runs it, in Xvfb with openbox (test_packages).
wine_packages=(wine wine64)
# tools/piuparts.sh: the package built, then tested in a debootstrap'd Debian 12 root.
piuparts_packages=(git dpkg-dev file piuparts debootstrap)
# tools/debian_root.sh: a root of another Debian release.
roots_packages=(debootstrap git)
# tools/make_images.py, and zopflipng for its --recompress.
images_packages=(python3 python3-pil fonts-dejavu-core zopfli)
# The arm64 version (cmake/aarch64-linux-gnu.cmake), and its tests under qemu-aarch64.
arm64_packages=(g++-aarch64-linux-gnu libsdl2-dev:arm64 libgtest-dev:arm64
                libbenchmark-dev:arm64 qemu-user)

case "${1:-}" in
  game) wanted=("${game_packages[@]}") ;;
  test) wanted=("${game_packages[@]}" "${test_packages[@]}" "${wine_packages[@]}"
                "${web_packages[@]}" "${windows_packages[@]}" "${arm64_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  arm64) wanted=("${game_packages[@]}" "${arm64_packages[@]}") ;;
  roots) wanted=("${roots_packages[@]}") ;;
  images) wanted=("${images_packages[@]}") ;;
  piuparts) wanted=("${game_packages[@]}" "${piuparts_packages[@]}") ;;
  reproducible) wanted=("${game_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}"
                        "${arm64_packages[@]}" "${reproducible_packages[@]}") ;;
  *) echo "usage: tools/deps.sh game|test|web|windows|arm64|piuparts|reproducible|roots|images" >&2; exit 2 ;;
esac

# Commands another package of the same name may give (nodejs from elsewhere brings its npm).
declare -A command_of=([npm]=npm)
missing=()
for package in "${wanted[@]}"; do
  [ -n "${command_of[$package]:-}" ] && command -v "${command_of[$package]}" >/dev/null && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing from Debian: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps.sh: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
# Packages of another architecture (name:arch) need it among dpkg's before apt can see them.
for package in "${missing[@]}"; do
  arch=${package#*:}
  if [ "$arch" != "$package" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${as_root[@]}" dpkg --add-architecture "$arch"
  fi
done
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
