#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job: a photo
# goes through the real program as the host's plug-in module would drive it
# (the host emulator), painted in a style, and the result is written.
#
#   scripts/run.sh [--dialog] [--opaque] [--style NAME] [--option CODE=VALUE]... [--adjust MODE:AMOUNT]
#                  [--signature TEXT] [--canvas LOCATION] [--frame KIND[:LOCATION]]
#                  [INPUT [OUTPUT]]
#
# --dialog opens the painting window on the X display (DISPLAY): the style
# and options given are what the host stored, OK writes OUTPUT, leaving the
# window another way writes nothing.
#
# NAME: oil, comics, pen (pen-and-ink), linocut, watercolour (watercolor),
# pastel, gouache, points, stencil; comics when none is given. Options are
# items of the host's parameter tree by their four-character codes, e.g.
# --option kPDD=10. The post-processing steps: --adjust blends the photo
# over the painting (MODE a blend-mode id or name such as Multiply, AMOUNT
# 0..100), --signature signs it, --canvas lays a canvas texture
# ("zipframe://3-Surface/001.jpg" from the texture library or
# "osfile:///path/picture.jpg"), --frame frames it (classic, objects,
# strokes, vignette, passe-partout). INPUT (read as canvora-convert reads
# it: a layered PSD composited from its layers, a 16-bit TIFF kept deep;
# else by Qt) defaults to a bundled sample photo, OUTPUT to
# build/run/result.png. A picture with transparent pixels goes to the
# program as a document with transparency, and its painting keeps them
# (write OUTPUT in a format with alpha, such as PNG); --opaque lays the
# picture on white first.
set -euo pipefail
source "$(dirname "$0")/env.sh"

style="comics"
dialog=()
options=()
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dialog) dialog=(--dialog); shift ;;
    --opaque) options+=(--opaque); shift ;;
    --style) style="${2:?--style needs a name}"; shift 2 ;;
    --style=*) style="${1#--style=}"; shift ;;
    --option) options+=(--option "${2:?--option needs CODE=VALUE}"); shift 2 ;;
    --option=*) options+=(--option "${1#--option=}"); shift ;;
    --adjust|--signature|--canvas|--frame) options+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -le 2 ] || { echo "run.sh: at most an input and an output" >&2; exit 2; }
input="${positional[0]:-$repo_root/tests/data/astronaut.png}"
out="$build_dir/run"
output="${positional[1]:-$out/result.png}"

"$repo_root/scripts/install-deps.sh" run
# A fresh build folder is set up for the program alone; one that the test
# command set up keeps its tests and benchmarks.
if [ -f "$build_dir/CMakeCache.txt" ]; then
  configure "$build_dir"
else
  configure "$build_dir" -DPELOR_BUILD_TESTS=OFF -DPELOR_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build_dir" -j "$jobs" --target canvora canvora-hostemu texture_library

program="$build_dir/program/canvora"
"$program" --version
"$program" --locations

if [ ${#dialog[@]} -gt 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: --dialog needs a display (DISPLAY)" >&2
  exit 2
fi

# The run's own folder (the default output, the logs, the stored
# parameters); the emulator checks that OUTPUT's place takes the file before
# the painting ("cannot write nodir/out.png: No such file or directory").
mkdir -p "$out"
"$build_dir/tools/hostemu/canvora-hostemu" \
  --slave "$program" \
  --input "$input" \
  --output "$output" \
  --style "$style" "${options[@]}" "${dialog[@]}" \
  --params "$out/parameters.info" \
  --work-dir "$out/logs"
# The output's name as the program shows a name: its bytes as given, the
# controls among them in a visible form (\n, \r, \x1b), so that a name does
# not act on the terminal.
visible() (
  LC_ALL=C
  local s="$1" shown="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    case "$c" in
      $'\t') ;;
      $'\n') c='\n' ;;
      $'\r') c='\r' ;;
      [[:cntrl:]]) printf -v c '\\x%02x' "'$c" ;;
    esac
    shown+="$c"
  done
  printf '%s' "$shown"
)
echo "result: $(visible "$output")"
