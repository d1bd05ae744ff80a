#!/usr/bin/env bash
# Installs the build into a fresh prefix and takes a photo through the
# installed program with the installed host emulator, from a folder with no
# build tree, checking that the program finds its data folder in the prefix.
set -euo pipefail
build_dir="$1"
photo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/canvora bin/canvora-hostemu; do
  [ -x "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -d "$prefix/share/canvora" ] || { echo "no data folder share/canvora"; exit 1; }

cd "$work"
export QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY PELOR_RESOURCES_DIR
mkdir -p "$HOME"
locations="$("$prefix/bin/canvora" --locations)"
grep -q "$prefix/share/canvora" <<<"$locations" || { echo "InstalledData is not in the prefix:"; echo "$locations"; exit 1; }

"$prefix/bin/canvora-hostemu" --slave "$prefix/bin/canvora" --input "$photo" --output "$work/out.png" \
  --work-dir "$work/logs" --no-trace
[ -s "$work/out.png" ] || { echo "no result image"; exit 1; }
echo "installed program ran from $prefix"
