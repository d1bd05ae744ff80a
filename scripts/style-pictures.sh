#!/usr/bin/env bash
# Makes the before/after pictures of the README and docs/running.md: a
# sample photo goes through the real program (scripts/run.sh) once per
# style, and the photo and the painting are set side by side, shown at half
# size, in docs/styles/<style>.png.
set -euo pipefail
source "$(dirname "$0")/env.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="$repo_root/docs/styles"
mkdir -p "$out"
cp "$repo_root/tests/data/astronaut.png" "$work/before.png"
for style in oil comics pen linocut watercolour pastel gouache points stencil; do
  # The emulated host keeps the options of the last run there; each picture
  # starts from none, so every style paints its Default preset.
  rm -f "$build_dir/run/parameters.info"
  "$repo_root/scripts/run.sh" --style "$style" "$work/before.png" "$work/$style.png" > "$work/$style.log" 2>&1 ||
    { tail -20 "$work/$style.log"; exit 1; }
  convert "$work/before.png" "$work/$style.png" +append -resize 50% -strip "$out/$style.png"
  echo "$out/$style.png"
done
