#!/usr/bin/env bash
# Installs every Debian 12 package the show needs to build, run and test.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libpng-dev                      # PNG frames, screenshots and wux
  zlib1g-dev                      # unpacking the console font; damaged PNGs in tests
  console-setup-linux             # the Terminus console fonts the 8x16 text font is made from
  libsdl2-dev                     # the window and its sound
  ffmpeg                          # --record
  libxmp-dev                      # the music module player
  libgtest-dev googletest libbenchmark-dev
  xvfb xauth                      # window tests on a virtual display
  clang-16 libclang-rt-16-dev     # fuzzing the picture readers
)
command -v node >/dev/null || packages+=(nodejs)  # the test of the page's server
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
