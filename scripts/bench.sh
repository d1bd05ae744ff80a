#!/usr/bin/env bash
# Builds and runs every benchmark program. Extra arguments go to each program
# (for example --benchmark_filter=Gauss). With PELOR_BENCH_WHOLE_ONLY=1 only
# the whole-process runs at the end are made (the program and the host
# emulator are built for them).
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$repo_root/scripts/install-deps.sh" bench
configure "$build_dir" -DPELOR_BUILD_BENCHMARKS=ON
if [ "${PELOR_BENCH_WHOLE_ONLY:-0}" = 1 ]; then
  cmake --build "$build_dir" -j "$jobs" --target canvora canvora-hostemu
else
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
fi

# Peak memory and time of a 12-megapixel photo painted in each style through
# the real program (driven by the host emulator; the peak covers both
# processes), from a JPEG as a camera gives it, PNG result. The program paints at the "MaxMegaPixels" limit (6
# by default). Each style runs on eight processors of this one's and on one
# (`taskset`; on a machine of fewer, the first run takes them all), and the
# gain of the eight over the one is printed with whether both paintings have
# the same pixels (ImageMagick's compare). The astronaut goes through every
# style; pastel and oil also paint the other photos of the test data and,
# where Debian's python3-skimage package is installed or can be fetched
# with `apt-get download`, its close-ups of a coffee cup and of a motorcycle
# (fine detail), each photo scaled to 4000 x 3000. PELOR_BENCH_RUNS (3 by
# default) runs alternate the processor counts; the medians give the gain.
# PELOR_BENCH_STYLES (for example "pastel oil") chooses among the styles;
# PELOR_BENCH_PHOTOS (for example "astronaut chelsea rocket") paints every
# chosen style on those photos instead. PELOR_BENCH_WRITE=0 leaves out the
# result's write runs below.
echo "### 12-megapixel runs through the real program (8 processors against 1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
runs="${PELOR_BENCH_RUNS:-3}"
photos=(astronaut:"$repo_root/tests/data/astronaut.png" camera:"$repo_root/tests/data/camera.png"
  chelsea:"$repo_root/tests/data/chelsea.png" rocket:"$repo_root/tests/data/rocket.jpg")
skimage=/usr/lib/python3/dist-packages/skimage/data
if [ ! -f "$skimage/coffee.png" ] && (cd "$work" && apt-get download python3-skimage >/dev/null 2>&1); then
  dpkg-deb -x "$work"/python3-skimage_*.deb "$work/skimage" && skimage="$work/skimage$skimage"
fi
if [ -f "$skimage/coffee.png" ] && [ -f "$skimage/motorcycle_left.png" ]; then
  photos+=(coffee:"$skimage/coffee.png" motorcycle:"$skimage/motorcycle_left.png")
else
  echo "(the coffee and motorcycle close-ups are left out: python3-skimage is neither installed nor fetched)"
fi
for photo in "${photos[@]}"; do
  convert "${photo#*:}" -resize '4000x3000!' -quality 92 "$work/${photo%%:*}.jpg"
done
processors=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }'))
eight=$(IFS=,; echo "${processors[*]:0:8}")
cores=$(( ${#processors[@]} < 8 ? ${#processors[@]} : 8 ))
one="${processors[0]}"
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# paint <style> <photo> <processors>: the seconds of one whole run
paint() {
  local t0 seconds
  t0=$(date +%s.%N)
  taskset -c "$3" /usr/bin/time -f "%M" -o "$work/peak.txt" "$build_dir/tools/hostemu/canvora-hostemu" \
    --slave "$build_dir/program/canvora" --input "$work/$2.jpg" --output "$work/$1-$2-$3.png" \
    --style "$1" --work-dir "$work/logs-$1" --no-trace > "$work/$1.log" 2>&1 ||
    { echo "$1 on $2, processors $3: failed" >&2; tail -5 "$work/$1.log" >&2; return 1; }
  seconds=$(echo "$(date +%s.%N) - $t0" | bc)
  echo "$seconds $(( $(cat "$work/peak.txt") / 1024 ))"
}
echo "processors: $eight against $one; $runs runs each, alternated; load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
for style in ${PELOR_BENCH_STYLES:-oil comics pen linocut watercolour pastel gouache points stencil}; do
  if [ -n "${PELOR_BENCH_PHOTOS:-}" ]; then
    read -ra names <<< "$PELOR_BENCH_PHOTOS"
  else
    case "$style" in oil|pastel) names=("${photos[@]%%:*}") ;; *) names=(astronaut) ;; esac
  fi
  for name in "${names[@]}"; do
    many=() single=() peak=0 load="$(cut -d' ' -f1 /proc/loadavg)"
    for ((run = 0; run < runs; run++)); do
      for cpus in "$eight" "$one"; do
        result=$(paint "$style" "$name" "$cpus") || continue 3
        [ "$cpus" = "$eight" ] && many+=("${result% *}") || single+=("${result% *}")
        peak=$(( ${result#* } > peak ? ${result#* } : peak ))
      done
    done
    m=$(median "${many[@]}") s=$(median "${single[@]}")
    same=$(compare -metric AE "$work/$style-$name-$eight.png" "$work/$style-$name-$one.png" null: 2>&1 || true)
    printf '%-12s %-11s %d cores: %5.2f s (%s), 1 core: %5.2f s (%s), peak %5d MiB, load %s; gain %sx, pixels differing: %s\n' \
      "$style" "$name" "$cores" "$m" "${many[*]}" "$s" "${single[*]}" "$peak" "$load" \
      "$(awk -v s="$s" -v m="$m" 'BEGIN { printf "%.2f", s / m }')" "$same"
  done
done

# The result's write: an oil painting of the 12-megapixel photo and of the
# photo scaled to 100 megapixels (11547 x 8660) through the host emulator on
# eight processors, with a PNG result and with a TIFF result, five runs of
# each (PELOR_WRITE_RUNS), alternated; the medians, the PNG run's over the
# TIFF run's (the write of the PNG, deflated, against an uncompressed TIFF)
# against the 1.20 aimed at, the PNG's size, and whether the PNG has the
# same bytes (its tIME chunk left aside) on one processor.
[ "${PELOR_BENCH_WRITE:-1}" = 0 ] && exit 0
echo "### the result's write: PNG against TIFF through the host emulator (oil, $cores cores)"
convert "$repo_root/tests/data/astronaut.png" -resize '11547x8660!' -quality 92 "$work/photo100.jpg"
idat() { python3 -c 'import sys,struct
d=open(sys.argv[1],"rb").read(); p=8; o=b""
while p < len(d):
    n,=struct.unpack(">I",d[p:p+4]); t=d[p+4:p+8]; o+=b"" if t==b"tIME" else d[p:p+12+n]; p+=12+n
sys.stdout.buffer.write(o)' "$1" | md5sum; }
for photo in astronaut photo100; do
  png=(); tif=()
  echo "load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
  for run in $(seq "${PELOR_WRITE_RUNS:-5}"); do
    for ext in png tif; do
      t0=$(date +%s.%N)
      taskset -c "$eight" "$build_dir/tools/hostemu/canvora-hostemu" --slave "$build_dir/program/canvora" \
        --input "$work/$photo.jpg" --output "$work/write-$photo.$ext" --style oil --work-dir "$work/logs-write" \
        --no-trace > "$work/write.log" 2>&1 || { echo "$photo to $ext: failed"; tail -5 "$work/write.log"; continue 3; }
      seconds=$(printf '%.2f' "$(echo "$(date +%s.%N) - $t0" | bc)")
      [ "$ext" = png ] && png+=("$seconds") || tif+=("$seconds")
    done
  done
  taskset -c "$one" "$build_dir/tools/hostemu/canvora-hostemu" --slave "$build_dir/program/canvora" \
    --input "$work/$photo.jpg" --output "$work/write-$photo-one.png" --style oil --work-dir "$work/logs-write" \
    --no-trace > "$work/write.log" 2>&1 || { echo "$photo on one processor: failed"; tail -5 "$work/write.log"; continue; }
  same=$([ "$(idat "$work/write-$photo.png")" = "$(idat "$work/write-$photo-one.png")" ] && echo yes || echo NO)
  p=$(median "${png[@]}"); t=$(median "${tif[@]}")
  ratio=$(printf '%.2f' "$(echo "scale=3; $p / $t" | bc)")
  echo "$(printf '%-9s' "$photo") PNG ${png[*]} s, TIFF ${tif[*]} s; medians $p / $t = $ratio" \
    "($(echo "$ratio <= 1.20" | bc | sed 's/1/within/; s/0/over/') 1.20); the PNG $(stat -c %s "$work/write-$photo.png") bytes," \
    "the same on 1 processor: $same; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
