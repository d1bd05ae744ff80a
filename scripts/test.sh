#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test through CTest:
# the optimised build with all tests, then the sanitizer builds (AddressSanitizer
# with UndefinedBehaviorSanitizer over the libraries that need no display;
# ThreadSanitizer over the concurrency tests), then the libFuzzer harnesses.
set -euo pipefail
source "$(dirname "$0")/env.sh"
t_all=$(date +%s)

stage_start "dependencies"
"$repo_root/scripts/install-deps.sh"
stage_end

stage_start "build (release)"
configure "$build_dir"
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

stage_start "tests (release)"
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600
stage_end

stage_start "build (address and undefined-behaviour sanitizers)"
configure "$build_dir-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELOR_SANITIZE=address,undefined \
  -DPELOR_BUILD_PROGRAM=OFF -DPELOR_TEST_LABEL_FILTER=nodisplay
cmake --build "$build_dir-asan" -j "$jobs"
stage_end

stage_start "tests (address and undefined-behaviour sanitizers)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build_dir-asan" -j "$jobs" --output-on-failure --timeout 900
stage_end

stage_start "build (thread sanitizer)"
configure "$build_dir-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELOR_SANITIZE=thread \
  -DPELOR_BUILD_PROGRAM=OFF -DPELOR_TEST_LABEL_FILTER=concurrency
cmake --build "$build_dir-tsan" -j "$jobs"
stage_end

stage_start "tests (thread sanitizer)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$build_dir-tsan" -j "$jobs" --output-on-failure --timeout 900 -L concurrency
stage_end

# libFuzzer harnesses of the parsers that read outside data, built with clang
# in their own folder (only the harnesses and what they link), each run for a
# bounded time from its committed seeds.
stage_start "build (fuzzers)"
(export CC=clang CXX=clang++
 configure "$build_dir-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
   -DPELOR_SANITIZE=address,undefined,fuzzer-no-link -DPELOR_BUILD_FUZZERS=ON \
   -DPELOR_BUILD_TESTS=OFF -DPELOR_BUILD_PROGRAM=OFF)
cmake --build "$build_dir-fuzz" -j "$jobs" --target pelor_fuzzers
stage_end

stage_start "fuzzing"
fuzz_seconds="${PELOR_FUZZ_SECONDS:-45}"
artifacts="$build_dir-fuzz/artifacts"
mkdir -p "$artifacts"
for fuzzer in $(find "$build_dir-fuzz/tests/fuzz" -type f -executable -name 'fuzz_*' | sort); do
  name="$(basename "$fuzzer")"
  seeds="$(find "$repo_root/tests/fuzz" -type d -path "*/corpus/$name" | head -n 1)"
  work="$build_dir-fuzz/corpus/$name"
  mkdir -p "$work"
  echo "-- $name: ${fuzz_seconds} s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work" ${seeds:+"$seeds"} 2>&1 | tail -n 8
done
stage_end

echo "== all stages: $(( $(date +%s) - t_all )) s"
