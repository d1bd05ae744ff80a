#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test through CTest:
#  1. the optimised build (g++) with every test, then the style gallery;
#  2. a clang build with AddressSanitizer and UndefinedBehaviorSanitizer
#     over the product's code, running the test
#     programs that read outside data (label "input": files, channels,
#     settings, profiles, parameter trees and the host's pictures through the
#     styles) and the concurrency tests, and the libFuzzer harnesses of the
#     parsers, each for a bounded time from its committed seeds; then a check
#     that every other source compiles on its own;
#  3. a clang build with ThreadSanitizer running the concurrency tests;
#  4. the README's first command, scripts/run.sh, on three photos.
# Each stage prints the time it took.
#
# With --quick only the optimised build and its tests run (day-to-day work):
# no check of the sources on their own, no sanitizer builds, no fuzzing, no
# thread-sanitizer run, no run of the README's first command.
set -euo pipefail
source "$(dirname "$0")/env.sh"
quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "test.sh: unknown argument $arg (--quick)" >&2; exit 2 ;;
  esac
done
t_all=$(date +%s)

stage_start "dependencies"
"$repo_root/scripts/install-deps.sh" all
stage_end

stage_start "library layers"
python3 "$repo_root/scripts/check-layers.py"
stage_end

stage_start "build (release)"
# The benchmarks are not part of the test run: scripts/bench.sh builds and
# runs them (a tenth of this build on two cores).
configure "$build_dir" -DPELOR_BUILD_TESTS=ON -DPELOR_BUILD_BENCHMARKS=OFF -DPELOR_UNITY_BUILD=ON
cmake --build "$build_dir" -j "$jobs"
stage_end

# OpenGL tests draw into a virtual X server.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
  display=":$(( 90 + RANDOM % 400 ))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
fi

# One test more than processors: a test that waits (the window's end-to-end
# test between its X events, the channel and decoder tests for the time
# limits they check) would otherwise hold a processor idle; on two
# processors the stage's tests kept them busy only five sixths of its time.
stage_start "tests (release)"
ctest --test-dir "$build_dir" -j "$(( jobs + 1 ))" --output-on-failure --timeout 600
stage_end

# The style gallery draws every control in every state under every style
# (scale 1, and the default style at scale 2) into $build_dir/gallery; it fails
# on a crash, a hang or an unwritable sheet, and lists the cells to review.
stage_start "style gallery"
rm -rf "$build_dir/gallery"
gallery="$build_dir/tools/stylegallery/pelor-stylegallery"
if ! { QT_QPA_PLATFORM=offscreen timeout 300 "$gallery" --out "$build_dir/gallery" --scale 1 &&
       QT_QPA_PLATFORM=offscreen timeout 300 "$gallery" --out "$build_dir/gallery" --style ModernDarkShadow --scale 2
     } > "$build_dir/gallery.log" 2>&1; then
  echo "-- style gallery FAILED:"; tail -n 40 "$build_dir/gallery.log"; exit 1
fi
grep -E '^[^ ].*cells to review' "$build_dir/gallery.log" | grep -v '^[0-9]* sheets'
stage_end

if [ "$quick" -eq 1 ]; then
  echo "== all stages (quick): $(( $(date +%s) - t_all )) s"
  exit 0
fi

# The sanitizer builds use clang; a build folder that another compiler
# configured (an older checkout's) is started afresh, as CMake keeps the
# compiler it first found.
clang_build_dir() {
  local dir="$1"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo_root/tests/common/tsan.supp"
# LibRaw's OpenMP threads run on LLVM's OpenMP runtime in the clang builds,
# which keeps an idle thread spinning after every parallel region, taking
# processor time from the test beside it on two cores. Idle threads sleep
# instead; the work is the same.
export OMP_WAIT_POLICY=passive

# Its libraries are shared: linked statically, each of its forty test
# programs and harnesses would carry its own 200 MB copy of them. It compiles
# in unity batches, as the optimised build does (in two thirds of the
# processor time of every file alone); the next stage checks that each
# source compiles alone. Batches and that check take about what compiling
# every source alone would (947 against 900 processor seconds side by side;
# 1,136 against 1,184 in full runs, the second under a higher load).
stage_start "build (address and undefined-behaviour sanitizers, fuzzers)"
clang_build_dir "$build_dir-asan"
(export CC=clang CXX=clang++
 configure "$build_dir-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
   -DPELOR_SANITIZE=address,undefined,fuzzer-no-link -DPELOR_BUILD_FUZZERS=ON \
   -DPELOR_BUILD_PROGRAM=OFF -DPELOR_TEST_LABEL_FILTER='input;concurrency' -DPELOR_UNITY_BUILD=ON \
   -DBUILD_SHARED_LIBS=ON)
cmake --build "$build_dir-asan" -j "$jobs" --target pelor_checks
stage_end

# The builds compile their sources in batches, where an earlier file of a
# batch may include what a later one lacks; a build without batches
# (scripts/run.sh sets one up) compiles each alone. Every source the
# sanitizer build defines (its libraries, its test programs, those its label
# filter leaves out without building them, and the fuzz harnesses) is compiled
# alone here with clang, syntax only, with its batch's own command and
# precompiled header (clang reads that header lazily: about a third of a
# compile of the file). The sources of the optimised build that the sanitizer
# build does not define (the tests of the program and of the tools) are
# compiled alone with their batch's flags and precompiled header, and so are
# the benchmarks (from the optimised build configured with them, which builds
# no benchmark here: scripts/bench.sh builds and runs them).
stage_start "sources compile on their own"
with_huge_pages python3 "$repo_root/scripts/check-standalone.py" "$build_dir-asan" --every -j "$jobs"
python3 "$repo_root/scripts/check-standalone.py" "$build_dir" --checked-in "$build_dir-asan" -j "$jobs"
configure "$build_dir" -DPELOR_BUILD_BENCHMARKS=ON
# The benchmarks' own generated sources (their meta-object code).
bench_generated=($(ninja -C "$build_dir" -t targets all | grep -oE '^bench_[a-z_]+_autogen' | sort -u))
[ ${#bench_generated[@]} -eq 0 ] || cmake --build "$build_dir" --target "${bench_generated[@]}"
python3 "$repo_root/scripts/check-standalone.py" "$build_dir" --under bench -j "$jobs"
stage_end

stage_start "tests (address and undefined-behaviour sanitizers)"
ctest --test-dir "$build_dir-asan" -j "$jobs" --output-on-failure --timeout 900
stage_end

stage_start "fuzzing"
# Every harness replays its committed seeds, then fuzzes for a share of one
# time budget (PELOR_FUZZ_BUDGET seconds of the stage, 180 by default, spread
# over the harnesses that run side by side) but at least 5 s; PELOR_FUZZ_SECONDS
# gives every harness a time of its own instead. The stage then stays within
# its budget as harnesses are added.
fuzzers=($(find "$build_dir-asan/tests/fuzz" -type f -executable -name 'fuzz_*' | sort))
# The harnesses whose seeds take longest to replay start first, so that
# none ends the stage alone: those whose seeds a generator writes (the deep
# trees, the round trip's corpora of the other harnesses), then by the size
# of their committed seeds. Started in the order of their paths, the round
# trip's harness, whose seeds take 40 s, ran last beside an idle processor.
seed_weight() { # seed_weight <harness>: a number, larger for longer seeds
  local name seeds size=0 generated=0
  name="$(basename "$1")"
  seeds="$(find "$repo_root/tests/fuzz" -type d -path "*/corpus/$name" | head -n 1)"
  [ -z "$seeds" ] || size="$(du -sb "$seeds" | cut -f1)"
  [ -z "$(find "$repo_root/tests/fuzz" -type f -path "*/seeds/$name.py" | head -n 1)" ] || generated=1
  echo $(( generated * 1000000000000 + size ))
}
fuzzers=($(for fuzzer in "${fuzzers[@]}"; do echo "$(seed_weight "$fuzzer") $fuzzer"; done |
           sort -k1,1nr -k2,2 | cut -d' ' -f2))
if [ -n "${PELOR_FUZZ_SECONDS:-}" ]; then
  fuzz_seconds="$PELOR_FUZZ_SECONDS"
else
  fuzz_seconds=$(( ${PELOR_FUZZ_BUDGET:-180} * jobs / (${#fuzzers[@]} > 0 ? ${#fuzzers[@]} : 1) ))
  [ "$fuzz_seconds" -ge 5 ] || fuzz_seconds=5
fi
echo "-- ${#fuzzers[@]} harnesses, ${fuzz_seconds} s each after their seeds"
artifacts="$build_dir-asan/fuzz-artifacts"
mkdir -p "$artifacts"
run_fuzzer() { # run_fuzzer <harness>: one bounded run from the committed seeds
  local fuzzer="$1" name seeds work generator
  name="$(basename "$fuzzer")"
  seeds="$(find "$repo_root/tests/fuzz" -type d -path "*/corpus/$name" | head -n 1)"
  work="$build_dir-asan/fuzz-corpus/$name"
  mkdir -p "$work"
  # Seeds too large to commit (deep trees) are written by a generator beside
  # the harness, tests/fuzz/<library>/seeds/<harness>.py.
  generator="$(find "$repo_root/tests/fuzz" -type f -path "*/seeds/$name.py" | head -n 1)"
  if [ -n "$generator" ]; then python3 "$generator" "$work"; fi
  # One input may take up to 30 s: the harnesses' own code and most
  # libraries run unoptimised in this build, two to five times slower than
  # at -O1; a hang still ends the run.
  if "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$name-" "$work" ${seeds:+"$seeds"} > "$work.log" 2>&1; then
    echo "-- $name: ${fuzz_seconds} s, $(grep -m1 'stat::number_of_executed_units' "$work.log" | awk '{print $2}') runs, no failure"
  else
    echo "-- $name FAILED:"; tail -n 40 "$work.log"; return 1
  fi
}
# A harness starts as soon as any running one ends (one whose seeds take
# longer than its share would otherwise hold a slot idle); only the
# harnesses are waited for, not the X server.
fuzz_failed=0
pids=()
wait_harness() {
  local ended
  wait -n -p ended "${pids[@]}" || fuzz_failed=1
  local left=()
  for pid in "${pids[@]}"; do [ "$pid" = "$ended" ] || left+=("$pid"); done
  pids=(${left[@]+"${left[@]}"})
}
for fuzzer in "${fuzzers[@]}"; do
  run_fuzzer "$fuzzer" & pids+=($!)
  [ "${#pids[@]}" -lt "$jobs" ] || wait_harness
done
while [ "${#pids[@]}" -gt 0 ]; do wait_harness; done
stage_end
[ "$fuzz_failed" -eq 0 ]

stage_start "build (thread sanitizer)"
clang_build_dir "$build_dir-tsan"
(export CC=clang CXX=clang++
 configure "$build_dir-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELOR_SANITIZE=thread \
   -DPELOR_BUILD_PROGRAM=OFF -DPELOR_TEST_LABEL_FILTER=concurrency -DPELOR_UNITY_BUILD=ON)
cmake --build "$build_dir-tsan" -j "$jobs" --target pelor_checks
stage_end

stage_start "tests (thread sanitizer)"
ctest --test-dir "$build_dir-tsan" -j "$jobs" --output-on-failure --timeout 900 -L concurrency
stage_end

# The README's first command as a newcomer runs it, on the build above: the
# bundled photo, a 16-bit LZW TIFF and a layered PSD that ImageMagick writes,
# each painted through the program by the host emulator; every painting must
# exist, have its photo's size and differ from the photo.
stage_start "the README's first command (scripts/run.sh)"
"$repo_root/scripts/check-run.sh"
stage_end

echo "== all stages: $(( $(date +%s) - t_all )) s"
