#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job.
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure "$build_dir"
cmake --build "$build_dir" -j "$jobs" --target canvora

program="$build_dir/program/canvora"
"$program" --version
"$program" --locations
