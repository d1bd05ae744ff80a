#!/usr/bin/env bash
# Builds and runs every benchmark program. Extra arguments go to each program
# (for example --benchmark_filter=Gauss).
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh"
configure "$build_dir"
cmake --build "$build_dir" -j "$jobs"
for b in $(find "$build_dir/bench" -maxdepth 2 -type f -executable -name 'bench_*' | sort); do
  echo "### $(basename "$b")"
  "$b" "$@"
done
