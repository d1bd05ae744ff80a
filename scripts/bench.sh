#!/usr/bin/env bash
# Builds and runs every benchmark program. Extra arguments go to each program
# (for example --benchmark_filter=Gauss).
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh" bench
configure "$build_dir" -DPELOR_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"
for b in $(find "$build_dir/bench" -maxdepth 2 -type f -executable -name 'bench_*' | sort); do
  echo "### $(basename "$b")"
  "$b" "$@"
done
# The resampling benchmark once more on one thread (the run above uses the
# job pool's default thread count).
echo "### bench_datastorage_resample (PELOR_OVERRIDE_THREADS=1)"
PELOR_OVERRIDE_THREADS=1 "$build_dir/bench/datastorage/bench_datastorage_resample" "$@"
