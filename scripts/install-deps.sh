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
  # TIFF oracles: tifffile with numpy writes the variants libtiff-tools cannot,
  # exiftool validates written files; sample files read where Debian installs them
  python3-tifffile python3-numpy libimage-exiftool-perl golang-golang-x-image-dev checkit-tiff
  # PSD oracle: psd-tools parses every section and block the PSD writer makes
  python3-psd-tools
  # PNG oracles: pngcheck checks the chunks and the image data's stream,
  # Pillow decodes the pixels
  pngcheck python3-pil
  # pngfix, libpng's own checker, tells compressed data past a stream's end
  libpng-tools
  # djpeg decodes JPEG strips without fancy upsampling, as the TIFF JPEG codec does
  libjpeg-turbo-progs
  # 3D lookup tables: OpenColorIO's ociobakelut reads the ".cube" and ".3dl"
  # files the writers make
  opencolorio-tools
  icc-profiles-free colord-data
  # ghostscript's press profiles (ps_cmyk.icc), whose darks the colour tests
  # convert into the working CMYK against Little CMS
  libgs-common
  # numerical, vector and geometry references (the lossy tile codec's
  # transform, layer transforms, path coverage, text on a path)
  python3-scipy python3-cairo python3-shapely
  # the faces the font-name tests look up
  fonts-dejavu-core fonts-dejavu-extra fonts-roboto-unhinted
  # camera raw: DNG fixtures written by tifffile (above), LibRaw's own tools
  # as the development reference, one real CR2 photograph (rawtran-doc);
  # valgrind shows that a refused raw file leaves no read of uninitialised
  # memory inside LibRaw
  libraw-bin rawtran-doc valgrind
  # SVG and PDF: poppler's and qpdf's readers of the PDFs we write, xmllint
  # for written SVG, rsvg-convert and librsvg's test suite (SVG 1.1
  # reference files with their PNGs, crash files)
  poppler-utils qpdf libxml2-utils librsvg2-bin librsvg2-tests
  # the user locales (de_DE.UTF-8, fr_FR.UTF-8) under which the writers must
  # still write their numbers with a decimal point
  locales-all
)
bench_packages=(
  libbenchmark-dev time bc
  # peer libraries the benchmarks run beside ours
  libopencv-dev libvips-dev libpixman-1-dev libgmic-dev libmagickwand-6.q16-dev
  # libtiff directly, beside the TIFF reader and writer; libpng beside the
  # PNG writer
  libtiff-dev libpng-dev
  libcairo2-dev librsvg2-dev libpango1.0-dev
  libxml2-dev
  # libmypaint's dab renderer beside the brush stamp
  libmypaint-dev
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

# A fresh Debian machine often runs its daily upgrade at boot, holding the
# package manager's locks for minutes: apt commands wait for them (up to
# PELOR_APT_LOCK_WAIT seconds, 15 minutes by default) and say so.
lock_wait="${PELOR_APT_LOCK_WAIT:-900}"
apt_waiting_for_lock() { # apt_waiting_for_lock <apt-get arguments...>
  local deadline=$(( $(date +%s) + lock_wait )) said=0 errors rc
  errors="$(mktemp)"
  while :; do
    rc=0
    $SUDO apt-get -o DPkg::Lock::Timeout=60 "$@" 2> "$errors" || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$errors"; then
      cat "$errors" >&2; rm -f "$errors"; return "$rc"
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$errors" >&2; rm -f "$errors"
      echo "install-deps: the package manager's lock is still held after ${lock_wait} s; try again when it has finished" >&2
      return "$rc"
    fi
    if [ "$said" -eq 0 ]; then
      echo "install-deps: another package manager holds the lock ($(grep -m1 -oE 'held by process [0-9]+( \([^)]*\))?' "$errors" || echo 'dpkg or apt')); waiting for it, up to ${lock_wait} s"
      said=1
    fi
    sleep 5
  done
}
apt_waiting_for_lock update -q
apt_waiting_for_lock install -y -q --no-install-recommends "${missing[@]}"
