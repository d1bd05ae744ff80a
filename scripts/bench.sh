#!/usr/bin/env bash
# Builds and runs every benchmark program. Extra arguments go to each program
# (for example --benchmark_filter=Gauss).
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh" bench
configure "$build_dir" -DPELOR_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"
# Every program's report is kept, so that the ratio tables the shared
# benchmark main prints after each program are gathered again at the end.
reports="$(mktemp)"
for b in $(find "$build_dir/bench" -maxdepth 2 -type f -executable -name 'bench_*' | sort); do
  echo "### $(basename "$b")" | tee -a "$reports"
  "$b" "$@" | tee -a "$reports"
done
# The resampling benchmark once more on one thread (the run above uses the
# job pool's default thread count).
echo "### bench_datastorage_resample (PELOR_OVERRIDE_THREADS=1)" | tee -a "$reports"
PELOR_OVERRIDE_THREADS=1 "$build_dir/bench/datastorage/bench_datastorage_resample" "$@" | tee -a "$reports"

# Every ratio of a peer's time to ours (above 1: ours is faster), per program.
echo "### every ratio (peer time / our time)"
awk '/^### /{program=$0; table=0; next}
     /peer time \/ our time/{table=1; print program; next}
     /^$/{table=0}
     table' "$reports"
rm -f "$reports"

# Peak memory and time of a 12-megapixel photo painted in each style through
# the real program (driven by the host emulator; the peak covers both
# processes). The program paints at the "MaxMegaPixels" limit (6 by default).
echo "### 12-megapixel runs through the real program"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert "$repo_root/tests/data/astronaut.png" -resize '4000x3000!' "$work/photo.png"
for style in oil comics pen linocut watercolour pastel gouache points stencil; do
  t0=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/peak.txt" "$build_dir/tools/hostemu/canvora-hostemu" \
    --slave "$build_dir/program/canvora" --input "$work/photo.png" --output "$work/$style.png" \
    --style "$style" --work-dir "$work/logs-$style" --no-trace > "$work/$style.log" 2>&1 ||
    { echo "$style: failed"; tail -5 "$work/$style.log"; continue; }
  printf '%-8s peak %6d MiB, %5.1f s\n' "$style" $(( $(cat "$work/peak.txt") / 1024 )) \
    "$(echo "$(date +%s.%N) - $t0" | bc)"
done
