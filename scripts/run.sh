#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job: a
# bundled sample photo goes through the real program as the host's plug-in
# module would drive it (the host emulator), and the result is written to
# build/run/result.png.
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure "$build_dir"
cmake --build "$build_dir" -j "$jobs" --target canvora canvora-hostemu

program="$build_dir/program/canvora"
"$program" --version
"$program" --locations

out="$build_dir/run"
mkdir -p "$out"
"$build_dir/tools/hostemu/canvora-hostemu" \
  --slave "$program" \
  --input "$repo_root/tests/data/astronaut.png" \
  --output "$out/result.png" \
  --params "$out/parameters.info" \
  --work-dir "$out/logs"
echo "result: $out/result.png"
