#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any further ones named as
# arguments (a benchmark's peer plug-in, say). Idempotent; needs root (or sudo) only when
# something is missing.
#
#   scripts/install-deps.sh [package ...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache dpkg-dev
  clang libclang-rt-14-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev libgl-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst6
  desktop-file-utils procps
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
