#!/usr/bin/env bash
# Makes the pictures of the painting window in docs/window.md: a sample
# photo opens in the window through the real program and the host emulator, on a
# virtual X server of its own, once per style, with the style's painted
# preview and, in the hint pane, the style's hint showing (linocut, which
# paints no preview, after Run), saved as docs/window/<style>.png; then the points presets' list open with the
# highlighted preset's thumbnail (presets.png), the preferences
# (preferences.png) and the Decoration tab with a signature and a classic
# frame on its frame page (decoration.png). The window is 1200 x 950: the
# hint pane shows below every page of options (the tallest scroll inside
# their page).
set -euo pipefail
source "$(dirname "$0")/env.sh"
source "$(dirname "$0")/x-pointer.sh"

"$repo_root/scripts/install-deps.sh" test
if [ -f "$build_dir/CMakeCache.txt" ]; then
  configure "$build_dir"
else
  configure "$build_dir" -DPELOR_BUILD_TESTS=OFF -DPELOR_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build_dir" -j "$jobs" --target canvora canvora-hostemu texture_library

work="$(mktemp -d)"
xvfb=""
emulator=""
cleanup() {
  if [ -n "$emulator" ]; then
    pkill -P "$emulator" 2>/dev/null || true
    kill "$emulator" 2>/dev/null || true
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

width=1200 height=950
export DISPLAY=":$(( 500 + RANDOM % 400 ))"
Xvfb "$DISPLAY" -screen 0 "${width}x$((height + 50))x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PELOR_LOG_RULES="default=warning"
unset PELOR_HEADLESS QT_QPA_PLATFORM

out="$repo_root/docs/window"
mkdir -p "$out"
photo="$repo_root/tests/data/astronaut.png"

wait_for() { # wait_for <what> <command...>
  local what="$1"; shift
  for _ in $(seq 1 1200); do
    if "$@" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "window-pictures: waiting for $what" >&2
  exit 1
}
logged() { grep -q -F "$2" "$1" 2>/dev/null; }
more_than() { [ "$(grep -c -F "$2" "$1" 2>/dev/null || true)" -gt "$3" ]; }
has_window() { [ -n "$(xdotool search --onlyvisible --name "Canvora v" 2>/dev/null | head -n 1)" ]; }
centre() { awk -v name="$2" '$1 == name || substr($1, length($1) - length(name)) == "/" name {
  printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit }' "$1"; }
# Quits the window through the first menu's Quit item (its last, below
# Preferences); a window busy painting may miss the keys, which are then
# pressed again, up to three times.
leave() {
  local shown
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    shown="$(xdotool search --onlyvisible --class canvora | wc -l)"
    xdotool key alt+f
    for _ in $(seq 1 50); do [ "$(xdotool search --onlyvisible --class canvora | wc -l)" -gt "$shown" ] && break; sleep 0.1; done
    xdotool key Up Return
    for _ in $(seq 1 100); do kill -0 "$emulator" 2>/dev/null || { wait "$emulator" || true; return 0; }; sleep 0.1; done
  done
  echo "window-pictures: the window does not quit" >&2
  exit 1
}
# shellcheck disable=SC2046
click_once() { pointer_to $(centre "$1" "$2") click 1; }
# shellcheck disable=SC2046
click_twice() { pointer_to $(centre "$1" "$2") click --repeat 2 --delay 80 1; }

for style in oil comics pen linocut watercolour pastel gouache points stencil; do
  run="$work/$style"
  mkdir -p "$run"
  PELOR_WIDGET_RECTS="$run/rects.txt" "$build_dir/tools/hostemu/canvora-hostemu" \
    --slave "$build_dir/program/canvora" --dialog --style "$style" --input "$photo" \
    --work-dir "$run/logs" > "$run/out.txt" 2>&1 &
  emulator=$!
  log="$run/logs/PELOR.log"
  wait_for "the window" has_window
  window="$(xdotool search --onlyvisible --name "Canvora v" | head -n 1)"
  xdotool windowsize --sync "$window" "$width" "$height"
  xdotool windowmove --sync "$window" 0 0
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  wait_for "the image" logged "$log" "PU.16"
  [ "$style" = linocut ] || wait_for "the preview" more_than "$log" "previewFinishEvent() down" 0
  # The photo at its own size in the larger view: a double click on the
  # hand tool fits the view.
  click_twice "$run/rects.txt" btnHandTool
  if [ "$style" = linocut ]; then
    # The Run menu's item.
    shown="$(xdotool search --onlyvisible --class canvora | wc -l)"
    xdotool key alt+r
    for _ in $(seq 1 50); do [ "$(xdotool search --onlyvisible --class canvora | wc -l)" -gt "$shown" ] && break; sleep 0.1; done
    xdotool key Return
    wait_for "the painting" logged "$log" "PUI.R.12"
  else
    # Back to the preview tool, which shows its preview again.
    previews="$(grep -c -F "previewFinishEvent() down" "$log")"
    click_once "$run/rects.txt" btnMoveTool
    wait_for "the preview" more_than "$log" "previewFinishEvent() down" "$previews"
  fi
  # The Painting tab's hint: the mouse comes onto the tab bar from the view,
  # then leaves the window (a hint stays until another one comes).
  pointer_to $(centre "$run/rects.txt" mainView)
  read -r tx ty tw th <<< "$(awk '$1 ~ /pageParams\/tabWidget\/qt_tabwidget_tabbar$/ { print $2, $3, $4, $5; exit }' "$run/rects.txt")"
  pointer_to $((tx + tw / 4)) $((ty + th / 2))
  sleep 0.5
  xdotool mousemove 0 "$height"
  # The view takes a moment to draw the last picture.
  sleep 2
  import -window "$window" -strip "$out/$style.png"
  echo "$out/$style.png"
  if [ "$style" = linocut ]; then
    # A painting is ready: OK hands it over (leaving would ask about it).
    xdotool key ctrl+s
  else
    leave
  fi
  wait "$emulator" || true
  emulator=""
done

# ---- The preset list with a thumbnail, and the preferences ------------------
run="$work/presets"
mkdir -p "$run"
PELOR_WIDGET_RECTS="$run/rects.txt" "$build_dir/tools/hostemu/canvora-hostemu" \
  --slave "$build_dir/program/canvora" --dialog --style points --input "$photo" \
  --work-dir "$run/logs" > "$run/out.txt" 2>&1 &
emulator=$!
log="$run/logs/PELOR.log"
wait_for "the window" has_window
window="$(xdotool search --onlyvisible --name "Canvora v" | head -n 1)"
xdotool windowsize --sync "$window" "$width" "$height"
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_for "the image" logged "$log" "PU.16"
wait_for "the preview" more_than "$log" "previewFinishEvent() down" 0
wait_for "the thumbnails" logged "$log" "Preview Render finished"
click_once "$run/rects.txt" comboPresets
sleep 1
# Down to "Raindrops + Canvas", whose thumbnail the popup shows.
for _ in $(seq 1 17); do xdotool key Down; sleep 0.05; done
sleep 2
import -window root -crop "${width}x${height}+0+0" -strip "$out/presets.png"
echo "$out/presets.png"
xdotool key Escape
sleep 0.5
click_once "$run/rects.txt" btnOption
wait_for "the preferences" bash -c 'xdotool search --onlyvisible --name "^Preferences$" | grep -q .'
sleep 1
import -window "$(xdotool search --onlyvisible --name "^Preferences$" | head -n 1)" -strip "$out/preferences.png"
echo "$out/preferences.png"
xdotool key Escape
sleep 0.5
leave
emulator=""

# ---- The Decoration tab: a signature and a classic frame --------------------
# click_tab <rects> <tab bar> <index> <count>: a tab of a bar of tabs of
# about equal widths.
click_tab() {
  local x y w h
  read -r x y w h <<< "$(awk -v name="$2" '$1 == name || substr($1, length($1) - length(name)) == "/" name {
    print $2, $3, $4, $5; exit }' "$1")"
  pointer_to $((x + w * (2 * $3 + 1) / (2 * $4))) $((y + h / 2)) click 1
}
run="$work/decoration"
mkdir -p "$run"
PELOR_WIDGET_RECTS="$run/rects.txt" "$build_dir/tools/hostemu/canvora-hostemu" \
  --slave "$build_dir/program/canvora" --dialog --style pen --input "$photo" \
  --work-dir "$run/logs" > "$run/out.txt" 2>&1 &
emulator=$!
log="$run/logs/PELOR.log"
wait_for "the window" has_window
window="$(xdotool search --onlyvisible --name "Canvora v" | head -n 1)"
xdotool windowsize --sync "$window" "$width" "$height"
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_for "the image" logged "$log" "PU.16"
wait_for "the preview" more_than "$log" "previewFinishEvent() down" 0
click_tab "$run/rects.txt" "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2
wait_for "the Decoration tab" grep -q "signPanel/signIsApply" "$run/rects.txt"
previews="$(grep -c -F "previewFinishEvent() down" "$log")"
click_once "$run/rects.txt" "signPanel/signIsApply"
wait_for "the signature's preview" more_than "$log" "previewFinishEvent() down" "$previews"
# A signature that fits inside the frame on this photo.
previews="$(grep -c -F "previewFinishEvent() down" "$log")"
click_once "$run/rects.txt" "signTextEdit"
xdotool key ctrl+a
xdotool type --delay 40 "A. Painter"
xdotool key Return
wait_for "the text's preview" more_than "$log" "previewFinishEvent() down" "$previews"
click_tab "$run/rects.txt" "tabPostArt/qt_tabwidget_tabbar" 2 3
wait_for "the frame panel" grep -q "framePanel/frameIsApply" "$run/rects.txt"
previews="$(grep -c -F "previewFinishEvent() down" "$log")"
click_once "$run/rects.txt" "framePanel/frameIsApply"
wait_for "the frame's preview" more_than "$log" "previewFinishEvent() down" "$previews"
xdotool mousemove 0 "$height"
sleep 2
import -window "$window" -strip "$out/decoration.png"
echo "$out/decoration.png"
leave
emulator=""
