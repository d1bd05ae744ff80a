#!/usr/bin/env bash
# Installs, from Debian's packages only, everything that building, testing and
# benchmarking need. Returns at once when every package is already present;
# runs "apt-get update" only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5opengl5-dev qttools5-dev qttools5-dev-tools
  qttranslations5-l10n
  # Boost (headers, date_time) and the imaging libraries
  libboost-dev libboost-date-time-dev libraw-dev libwebp-dev libjpeg62-turbo-dev
  zlib1g-dev libminizip-dev libfmt-dev libcpuinfo-dev
  # X11 screen profiles (_ICC_PROFILE atoms)
  libxcb1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # headless display for OpenGL tests
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  # reference tools and peer libraries that tests and benchmarks compare against
  imagemagick liblcms2-dev liblcms2-utils libtiff-tools webp
  libopencv-dev libvips-dev libpixman-1-dev libgmic-dev icc-profiles-free colord-data
  fonts-roboto fonts-liberation
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
