#!/usr/bin/env bash
# Installs, from Debian's packages only, what a command needs:
#   install-deps.sh run     building and running the program (and its host emulator)
#   install-deps.sh test    that, plus the tests' tools, reference data and peers
#   install-deps.sh bench   that, plus the benchmark library and the peer libraries
# Without an argument: everything. Returns at once when every package is
# already present; runs "apt-get update" only when something is missing.
set -euo pipefail

run_packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5opengl5-dev qttools5-dev qttools5-dev-tools
  qttranslations5-l10n
  # Boost (headers, date_time) and the imaging libraries
  libboost-dev libboost-date-time-dev libraw-dev libwebp-dev libjpeg62-turbo-dev
  zlib1g-dev libminizip-dev libfmt-dev libcpuinfo-dev
  # X11 screen profiles (_ICC_PROFILE atoms)
  libxcb1-dev
  # the host emulator's colour conversions
  liblcms2-dev
  fonts-roboto fonts-liberation
)
test_packages=(
  # sanitizer and fuzzer builds; lld links the many test programs faster
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev
  # headless display for OpenGL tests, and real X input for the window's
  # end-to-end test
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 xdotool
  # reference tools and peer libraries the tests compare against
  imagemagick liblcms2-utils libtiff-tools webp libopencv-dev libvips-dev libpixman-1-dev
  icc-profiles-free colord-data
)
bench_packages=(
  libbenchmark-dev time bc
  # peer libraries the benchmarks run beside ours
  libopencv-dev libvips-dev libpixman-1-dev libgmic-dev
)

packages=("${run_packages[@]}")
case "${1:-all}" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  bench) packages+=("${bench_packages[@]}") ;;
  all) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "install-deps: unknown group $1 (run, test, bench)" >&2; exit 2 ;;
esac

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
