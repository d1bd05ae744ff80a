#!/usr/bin/env bash
# The program as a user sees it: the host emulator asks for the dialog, the
# painting window opens on the X server of the test run, and real X input
# (xdotool) drives it.
#
#   1. After the first preview: pen and ink, line thickness 7, OK. The
#      result is 0, the returned image has the photo's size and equals,
#      pixel for pixel, a run without the window of the parameters written
#      back, which name pen and ink with kLTh 7.
#   2. Started with an option on the command line, an option changed, then
#      the Quit item of the first menu: -128, no image, the stored
#      parameters unchanged (not even by the command line's option).
#   3. The About box: it shows, Return closes it, the result is 0.
#   4. Points, the factory preset "Raindrops + Canvas" picked from the
#      preset list, OK: the parameters carry its canvas, and the picture
#      equals a run without the window of those parameters.
#   5. An option edited, the edit saved as a user preset, Quit; the next
#      window finds the preset in the list: picked and OK, the parameters
#      carry the edited value.
#   6. A damaged preset file chosen in the import dialog: the reader's
#      error shows with its line (the unit tests check that nothing changes).
#   7. Pen and ink painted with the After button, a drag of the colour brush
#      (the style's ink) across the view, Ctrl+Z and Ctrl+Y, the signature
#      added on the Decoration tab and Run (the painting is the retouched
#      one, kept), OK: the picture is the run without the window of the
#      signed parameters but for the stroke, which only darkens.
#   8. On a flat picture, pen and ink with the signature and each of the
#      five frames switched on in the Decoration tab at their defaults, OK:
#      the parameters carry both, the picture equals a run without the
#      window of those parameters, and the signature's pixels are in sight:
#      as many change between the picture and the frame alone as between
#      the signed and the bare painting.
#   9. A walk in a window of 1200 x 950 with a 400-pixel preview rectangle:
#      every style chosen from the style list, its Painting tab hovered and
#      its hint read from the hint pane (the style's name and words, no
#      key), the pane four lines high and in sight (the options scroll
#      inside their page where they are taller); then a preset of pen and
#      ink, Run, a colour-brush stroke, back to Before, the preview tool
#      and a double click outside the preview rectangle: the rectangle
#      moves there and the preview is painted there; Quit from the first
#      menu, the unapplied painting not applied: -128.
#  10. Oil and pastel: a direction line drawn with the mouse in the Before
#      view, Run, OK: the painting differs from the run without the window
#      (which knows no lines); the line drawn again and undone with Ctrl+Z,
#      OK: the painting is the run without the window.
#  11. A canvas whose picture is missing, on a desktop without a browser: the
#      first preview tells the step and its cause in a box, with no black
#      shadow window about it; F1 tells where the help page is; Quit.
#  12. Twenty choices of the style list in a row, given while the program
#      stands still (stopped, so that the keys wait for it together, however
#      fast it is): one switch is made, to the last choice, whose panel and
#      preview show; Quit.
#  13. Oil on a photo of 5.8 megapixels: Run, a smudge stroke, Stroke Density
#      60 -> 75, Run, "Paint anew", Cancel on the progress strip, and Yes
#      once the thread has ended its painting: each later Run asks again
#      (the painting is out of date with the options) rather than keep the
#      retouched painting. Then Density 90, Run, "Paint anew", and the
#      window closed (Ctrl+Q) during the run: Yes to the interruption, and
#      once the run has stopped the close goes on by itself, asking about
#      the retouched painting: "Don't apply", -128.
#  14. Pen and ink: Run, a colour-brush stroke in After, Thickness 7, Ctrl+Q:
#      the window asks whether to apply, and Cancel keeps it; the style list
#      switched to comics, Ctrl+Q, Apply, and "Keep strokes" at the question
#      that names both styles: 0, the parameters name pen and ink, and the
#      picture is the run without the window of the options the stroke was
#      painted on, but for the stroke, which only darkens.
#  15. Oil on a photo of 5.8 megapixels: Run, and Escape during the run asks
#      whether to interrupt it; Yes stops it, Quit: -128, no image.
#  16. A fresh window (pen and ink, no Run, no stroke): Decoration, Canvas,
#      "Use Canvas" ticked: no failure is told, the preview shows the canvas
#      (the view changes); OK: the parameters carry the canvas, the picture
#      is the run without the window of those parameters and has the canvas.
#  17. Pen and ink: Run, a colour-brush stroke, Thickness 7, Ctrl+Q, Apply
#      and "Keep strokes": 0, the stored options are those of the painting
#      written (not thickness 7): the run without the window of them is the
#      picture but for the stroke, which only darkens.
#  18. An option edited, the preset list's name typed and Return: the preset
#      is stored under that name (in the settings), without the save button.
#  19. Pen and ink with a canvas that cannot be opened (told in a box), left
#      without applying: the settings keep nothing of it. A new window on
#      comics shows its Default preset unedited (Save off); the pointer over
#      the tabs, from an option, shows each tab's hint without a click (the
#      Painting tab the style's, the Decoration tab and its Canvas tab
#      theirs); switched to pen and ink, it shows pen and ink's Default
#      unedited, with no failure.
#
# WINDOW_E2E_STEPS="12 13 14 15 16 17 18 19" runs only those steps (they need
# no other step, and have settings of their own), for work on them.
#
# The window's trace lines (PELOR_LOG_RULES=default=warning) mark its states;
# where a click must land on a widget, the window writes its widgets' screen
# rectangles (and the hint panes' texts) to the file PELOR_WIDGET_RECTS
# names. Screenshots of the steps go to the shots folder (emptied first), so
# that a failing step can be seen; the last one is taken when a step fails.
#
#   WindowEndToEndTest.sh <hostemu> <program> <photo> [<shots folder>]
set -euo pipefail
hostemu="$1"
program="$2"
photo="$3"
shots="${4:-$PWD/WindowEndToEnd-shots}"
data="$(dirname "$photo")"
rm -rf "$shots"
mkdir -p "$shots"

work="$(mktemp -d)"
emulator=""
own_x=""
cleanup() {
  if [ -n "$emulator" ]; then
    # The emulator's slave first: a slave whose master went away waits for
    # the user to close its alert.
    pkill -P "$emulator" 2>/dev/null || true
    kill "$emulator" 2>/dev/null || true
  fi
  [ -n "$own_x" ] && kill "$own_x" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of its own when Xvfb is there: the input xdotool sends goes to
# the focused window, and other tests of the run open windows on the shared
# display (one taking the focus left a click of this test unanswered).
if command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null; then
  for _ in $(seq 1 20); do
    n=$(( 500 + RANDOM % 400 ))
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    own_x=$!
    for _ in $(seq 1 100); do
      xdpyinfo -display ":$n" >/dev/null 2>&1 && break
      kill -0 "$own_x" 2>/dev/null || break
      sleep 0.1
    done
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then
      export DISPLAY=":$n"
      break
    fi
    kill "$own_x" 2>/dev/null || true
    own_x=""
  done
fi

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "no X display or no xdotool: the window cannot be driven"
  exit 1
fi
# A command that ends the test names itself.
set -E
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND"; shot failed; echo "screenshots: $shots"' ERR
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PELOR_LOG_RULES="default=warning"
unset PELOR_HEADLESS QT_QPA_PLATFORM

# shot <name>: a screenshot of the screen into the shots folder.
shot_count=0
shot() {
  shot_count=$((shot_count + 1))
  import -window root "$shots/$(printf '%02d' "$shot_count")-$1.png" 2>/dev/null || true
}

fail() {
  echo "FAILED: $*"
  shot failed
  echo "screenshots: $shots"
  for f in "$work"/*/logs/PELOR.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
  done
  exit 1
}

# wait_for <what> <command...>: until the command succeeds, at most 120 s.
wait_for() {
  local what="$1"; shift
  for _ in $(seq 1 1200); do
    if "$@" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "waiting for $what"
}

count() { grep -c -F "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }

# The centre of a widget by the end of its name path, from the rectangles file
# (nothing while the window has not written the file or the widget).
centre() {
  [ -f "$1" ] || return 0
  awk -v name="$2" '{ n = split($1, p, "/"); if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
      printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit } }' "$1"
}
has_centre() { [ -n "$(centre "$1" "$2")" ]; }

# pointer_to: scripts/x-pointer.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x-pointer.sh"

click() { # click <rects file> <widget>, once the window has written its rectangle
  local xy
  wait_for "the rectangle of $2" has_centre "$1" "$2"
  xy="$(centre "$1" "$2")"
  # shellcheck disable=SC2086
  pointer_to $xy click 1
}

# in_page <rects file> <widget> <page>: the page's options scroll inside it
# where the window is short (at the first size a page shows two or three):
# the wheel over the page's scroll bar, at its right edge, brings the widget
# wholly into the page, as a user would scroll to it.
in_page() {
  local x y w h px py pw ph wheel
  wait_for "the rectangle of $2" has_centre "$1" "$2"
  for _ in $(seq 1 40); do
    read -r x y w h <<< "$(awk -v name="$2" '{ if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
        print $2, $3, $4, $5; exit } }' "$1")"
    read -r px py pw ph <<< "$(awk -v name="$3" '{ if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
        print $2, $3, $4, $5; exit } }' "$1")"
    [ -n "$py" ] || fail "no page $3"
    if [ "$y" -ge "$py" ] && [ $((y + h)) -le $((py + ph)) ]; then return 0; fi
    if [ $((y + h)) -gt $((py + ph)) ]; then wheel=5; else wheel=4; fi
    pointer_to $((px + pw - 3)) $((py + ph / 2)) click "$wheel"
    sleep 0.3
  done
  fail "$2 does not scroll into its page $3"
}

# click_tab <rects file> <tab bar> <index> <count>: the tab of that index
# of a bar of tabs of about equal widths.
click_tab() {
  local x y w h
  wait_for "the rectangle of $2" has_centre "$1" "$2"
  read -r x y w h <<< "$(awk -v name="$2" '{ if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
      print $2, $3, $4, $5; exit } }' "$1")"
  pointer_to $((x + w * (2 * $3 + 1) / (2 * $4))) $((y + h / 2)) click 1
}

# open_popup <what> <rects file> <widget>: clicks a combo box until its list
# shows. On a machine with two cores a window busy painting may miss the
# click: it is clicked again, up to three times, half a minute apart.
open_popup() {
  local shown
  for _ in 1 2 3; do
    shown="$(windows_shown)"
    click "$2" "$3"
    for _ in $(seq 1 300); do
      if more_windows_than "$shown"; then return 0; fi
      sleep 0.1
    done
  done
  fail "waiting for $1"
}

# search_windows <xdotool search arguments...>: the windows found. Other tests
# open and close windows on the same X server, and a window that goes away
# while xdotool looks at it fails the search: it is asked again.
search_windows() {
  local found
  for _ in 1 2 3 4 5; do
    if found="$(xdotool search "$@" 2>/dev/null)"; then
      printf '%s\n' "$found"
      return 0
    fi
    sleep 0.05
  done
  return 0
}
window_of() { search_windows --onlyvisible --name "$1" | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
# The program's visible windows (popups included) and the wait for one more:
# one that was not shown before. A tooltip of the widget under the pointer
# that the click hides would leave the number as it was while the popup
# shows (the list was then clicked again and closed: a minute and a half
# lost, now and then).
windows_shown() { search_windows --onlyvisible --class canvora | sort -u; }
more_windows_than() { [ -n "$(comm -13 <(printf '%s\n' "$1") <(windows_shown))" ]; }

# The emulator's environment beyond the test's (variables for env(1)).
emulator_env=()
start() { # start <run folder> <emulator arguments...>
  local run="$1"; shift
  mkdir -p "$run"
  env ${emulator_env[@]+"${emulator_env[@]}"} PELOR_WIDGET_RECTS="$run/rects.txt" \
    "$hostemu" --slave "$program" --dialog --work-dir "$run/logs" "$@" > "$run/out.txt" 2>&1 &
  emulator=$!
}

finish() { # finish <run folder>: waits for the emulator, at most 300 s; its result in $result
  local w
  for _ in $(seq 1 3000); do
    kill -0 "$emulator" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$emulator" 2>/dev/null; then
    echo "--- windows still shown:"
    for w in $(search_windows --onlyvisible --class canvora); do xdotool getwindowname "$w" 2>/dev/null || true; done
    fail "the program did not end within 300 s"
  fi
  wait "$emulator" || true
  emulator=""
  result="$(sed -n 's/^result: //p' "$1/out.txt")"
}

focus() {
  local w
  wait_for "the window \"$1\"" has_window "$1"
  w="$(window_of "$1")"
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
}

# Opens the first menu (Preferences, Quit) of the focused painting window. A
# window busy painting thumbnails or a preview may miss the key: it is
# pressed again, up to three times, each after refocusing the window.
open_first_menu() {
  local shown tries
  for tries in 1 2 3; do
    focus "Canvora v"
    shown="$(windows_shown)"
    xdotool key alt+f
    for _ in $(seq 1 300); do
      if more_windows_than "$shown"; then return 0; fi
      sleep 0.1
    done
  done
  fail "waiting for the first menu"
}

params="$work/params.info"
no_box() { ! has_window "^Canvora$"; }
# The program the emulator started (its slave).
program_pid() { pgrep -P "$emulator" | head -n 1; }
# paint_by <rects file> <log> <button>: the button's run, to its end.
paint_by() {
  local runs
  runs="$(count "$2" "PUI.R.12")"
  click "$1" "$3"
  wait_for "the painting" more_than "$2" "PUI.R.12" "$runs"
}

# brush_stroke <rects file> <log> <brush button> <half length> <run per rise>:
# the brush dragged across the view's middle, rising one pixel in every
# <run per rise>, to the stroke its history records.
brush_stroke() {
  local cx cy dx strokes
  strokes="$(count "$2" "BrushUndoRedo::pushStroke()")"
  click "$1" "$3"
  read -r cx cy <<< "$(centre "$1" "mainView")"
  pointer_to $((cx - $4)) "$cy" mousedown 1
  for dx in $(seq $((10 - $4)) 10 "$4"); do pointer_to $((cx + dx)) $((cy + dx / $5)); done
  xdotool mouseup 1
  wait_for "the stroke of $3" more_than "$2" "BrushUndoRedo::pushStroke()" "$strokes"
}

# large_photo: the photo at 5.8 megapixels (made once; a fast zlib level, as
# it is written only to be read back), whose oil painting runs long enough
# to be interrupted.
large_photo() {
  [ -s "$work/large.png" ] ||
    convert "$photo" -resize 2900x2000 -define png:compression-level=1 "$work/large.png"
}

# ---- 12. Twenty quick choices of the style list ------------------------------
step_12() {
  local run="$work/twelve" log rects shown slave switches previews keys made
  # Settings of its own: the window opens on oil, with nothing edited.
  XDG_CONFIG_HOME="$run/config" start "$run" --input "$photo" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  # The list opened and closed again: the keys go to the closed list.
  shown="$(windows_shown)"
  open_popup "the list of styles" "$rects" "modeCombo"
  xdotool key Escape
  popup_closed() { [ -z "$(comm -13 <(printf '%s\n' "$shown") <(windows_shown))" ]; }
  wait_for "the list to close" popup_closed
  switches="$(count "$log" "mCa.1 - ")"
  previews="$(count "$log" "previewFinishEvent() down")"
  # From oil, the first style, six down to stencil, then linocut and stencil
  # in turn: twenty choices, each another style.
  keys=(Down Down Down Down Down Down)
  for _ in 1 2 3 4 5 6 7; do keys+=(Up Down); done
  slave="$(program_pid)"
  [ -n "$slave" ] || fail "no program runs"
  kill -STOP "$slave"
  xdotool key "${keys[@]}"
  kill -CONT "$slave"
  stencil_shown() { grep -q "/panelStencil/" "$rects" && ! grep -q "/panelLinotype/" "$rects"; }
  wait_for "the stencil panel" stencil_shown
  wait_for "the stencil preview" more_than "$log" "previewFinishEvent() down" "$previews"
  shot "after-twenty-style-choices"
  made=$(( $(count "$log" "mCa.1 - ") - switches ))
  [ "$made" -ge 1 ] && [ "$made" -le 2 ] || fail "twenty quick choices made $made switches"
  grep -F "mCa.1 - " "$log" | tail -n 1 | grep -q "mCa.1 - 8$" ||
    fail "the last switch is not to stencil: $(grep -F "mCa.1 - " "$log" | tail -n 1)"
  open_first_menu
  xdotool key Up Return
  finish "$run"
  [ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
  echo "12: twenty quick choices of the style list made $made switch(es), to the last, whose panel and preview show"
}

# ---- 13. A Run after a cancelled repaint; closing during a Run ---------------
step_13() {
  local run="$work/thirteen" large="$work/large.png" log rects runs previews exits kept strips
  large_photo
  XDG_CONFIG_HOME="$run/config" start "$run" --style oil --input "$large" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  paint_by "$rects" "$log" btnRun
  brush_stroke "$rects" "$log" btnSmudge 100 3
  # edit_density <value>: typed into Stroke Density; the Before view previews it.
  edit_density() {
    previews="$(count "$log" "previewFinishEvent() down")"
    in_page "$rects" "oilDensityStroke/ParamBox" "panelOilstrScroll"
    click "$rects" "oilDensityStroke/ParamBox"
    xdotool key ctrl+a
    xdotool type "$1"
    xdotool key Return
    wait_for "the preview of density $1" more_than "$log" "previewFinishEvent() down" "$previews"
  }
  # paint_anew: Run, "Paint anew", and the progress strip of the new run.
  paint_anew() {
    strips="$(count "$log" "PUI.R.loop+")"
    click "$rects" "btnRun"
    focus "Attention"
    xdotool key alt+p
    wait_for "the new run" more_than "$log" "PUI.R.loop+" "$strips"
    wait_for "the progress strip" grep -q "/buttonCancel " "$rects"
  }
  edit_density 75
  exits="$(count "$log" "thread::run(): exit")"
  runs="$(count "$log" "PUI.R.12")"
  paint_anew
  click "$rects" "buttonCancel"
  focus "Warning"
  # Yes once the thread has painted to the end.
  wait_for "the end of the painting" more_than "$log" "thread::run(): exit" "$exits"
  xdotool key alt+y
  wait_for "the end of the run" more_than "$log" "PUI.R.12" "$runs"
  grep -q "PUI.R: the style did not finish" "$log" && fail "the cancelled run was told as failed"
  # Run, and again: each asks, the retouched painting being out of date.
  asked_or_kept() { has_window "Attention" || more_than "$log" "kept with its strokes" "$kept"; }
  no_question() { ! has_window "Attention"; }
  for attempt in 1 2; do
    kept="$(count "$log" "kept with its strokes")"
    focus "Canvora v"
    click "$rects" "btnRun"
    wait_for "the question before a new painting" asked_or_kept
    more_than "$log" "kept with its strokes" "$kept" &&
      fail "Run $attempt after the cancelled repaint kept the painting of density 60 without asking"
    shot "asked-after-cancelled-repaint-$attempt"
    focus "Attention"
    xdotool key Escape
    wait_for "the question to close" no_question
  done
  focus "Canvora v"
  edit_density 90
  paint_anew
  # Ctrl+Q, Quit of the first menu, closes the window: once the run has
  # stopped, the close asks about the retouched painting, not applied.
  focus "Canvora v"
  xdotool key ctrl+q
  focus "Warning"
  xdotool key alt+y
  focus "Attention"
  xdotool key alt+d
  program_gone() { ! kill -0 "$emulator" 2>/dev/null; }
  wait_for "the window to close once the run stopped" program_gone
  finish "$run"
  [ "$result" = "-128" ] || fail "closing during the run gave the result '$result'"
  [ ! -e "$run/result.png" ] || fail "an image came back"
  echo "13: a Run after a repaint cancelled once it was painted asks again, twice;" \
    "closed during a run, the window asks, stops the run and closes"
}

# ---- 14. Closing with a retouched painting out of date -----------------------
step_14() {
  local run="$work/fourteen" painted="$work/fourteen-painted.png" log rects previews differing lighter
  local options="$work/fourteen.info"
  # The options the window opens on, and the painting they make without it.
  XDG_CONFIG_HOME="$run/config" start "$run-plain" --style pen --input "$photo" --params "$options" \
    --output "$run-plain/result.png"
  wait_for "the first preview" more_than "$run-plain/logs/PELOR.log" "previewFinishEvent() down" 0
  focus "Canvora v"
  xdotool key ctrl+s
  finish "$run-plain"
  [ "$result" = "0" ] || fail "OK gave the result '$result'"
  cp "$options" "$work/fourteen-windowless.info"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
    --params "$work/fourteen-windowless.info" --output "$painted" --work-dir "$work/fourteen-windowless" \
    --no-trace > /dev/null
  # Run, a colour-brush stroke in After, Thickness 7.
  XDG_CONFIG_HOME="$run/config" start "$run" --input "$photo" --params "$options" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  paint_by "$rects" "$log" btnRun
  brush_stroke "$rects" "$log" btnColorFore 120 4
  previews="$(count "$log" "previewFinishEvent() down")"
  in_page "$rects" "outlineThickness/ParamBox" "panelOutlineScroll"
  click "$rects" "outlineThickness/ParamBox"
  xdotool key ctrl+a 7 Return
  wait_for "the preview of thickness 7" more_than "$log" "previewFinishEvent() down" "$previews"
  # Ctrl+Q asks whether to apply; Cancel keeps the window.
  no_question() { ! has_window "Attention"; }
  focus "Canvora v"
  xdotool key ctrl+q
  focus "Attention"
  shot "asked-on-close-after-an-edit"
  xdotool key Escape
  wait_for "the question to close" no_question
  has_window "Canvora v" || fail "Cancel closed the window"
  # The style list switched to comics, then Ctrl+Q: Apply, and Keep strokes at
  # the question that follows (the strokes are on the pen-and-ink painting).
  focus "Canvora v"
  open_popup "the list of styles" "$rects" "modeCombo"
  xdotool type --delay 40 "Com"
  xdotool key Return
  wait_for "the comics panel" grep -q "/panelPoster/" "$rects"
  focus "Canvora v"
  xdotool key ctrl+q
  focus "Attention"
  shot "asked-on-close-after-a-switch"
  xdotool key alt+a
  wait_for "the question before a new painting" grep -q "PUI.K: the brush strokes are on the painting of style 2" "$log"
  focus "Attention"
  shot "keep-the-strokes-on-close"
  xdotool key alt+k
  finish "$run"
  [ "$result" = "0" ] || fail "Apply on close gave the result '$result'"
  grep -q "PUI.K: back to the retouched painting of style 2" "$log" || fail "the window did not go back to pen and ink"
  grep -q "Pen & Ink" "$options" || fail "the parameters do not name pen and ink: $(cat "$options")"
  # The picture is the painting the stroke was made on, but for the stroke,
  # which only darkens.
  differing="$(compare -metric AE "$run/result.png" "$painted" null: 2>&1 || true)"
  [ "$differing" -gt 200 ] 2>/dev/null || fail "the stroke changed $differing pixels"
  convert "$run/result.png" "$painted" -compose lighten -composite "$work/fourteen-lighter.png"
  lighter="$(compare -metric AE "$work/fourteen-lighter.png" "$painted" null: 2>&1 || true)"
  [ "$lighter" = "0" ] || fail "$lighter pixels are lighter than the painting the stroke was made on"
  echo "14: closed with a retouched painting after an option edit and after a style switch, the window asks;" \
    "Cancel keeps it, Apply with Keep strokes writes the retouched painting"
}

# ---- 15. Escape during a Run --------------------------------------------------
step_15() {
  local run="$work/fifteen" large="$work/large.png" log rects runs
  large_photo
  XDG_CONFIG_HOME="$run/config" start "$run" --style oil --input "$large" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  runs="$(count "$log" "PUI.R.12")"
  click "$rects" "btnRun"
  wait_for "the progress strip" grep -q "/buttonCancel " "$rects"
  xdotool key Escape
  focus "Warning"
  shot "escape-during-a-run"
  xdotool key alt+y
  wait_for "the end of the run" more_than "$log" "PUI.R.12" "$runs"
  grep -q "PUI.R: the style did not finish" "$log" && fail "the interrupted run was told as failed"
  open_first_menu
  xdotool key Up Return
  finish "$run"
  [ "$result" = "-128" ] || fail "leaving after the interrupted run gave the result '$result'"
  [ ! -e "$run/result.png" ] || fail "an image came back"
  echo "15: Escape during a run asks whether to interrupt it; Yes stops the run"
}

# ---- 16. The canvas ticked on a fresh window --------------------------------
step_16() {
  local run="$work/sixteen" small="$work/small16.png" log rects previews x y w h changed differing
  convert "$photo" -resize 600x400! "$small"
  XDG_CONFIG_HOME="$run/config" start "$run" --style pen --input "$small" --params "$run.info" \
    --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  click_tab "$rects" "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2
  wait_for "the Decoration tab" grep -q "signPanel/signIsApply" "$rects"
  click_tab "$rects" "tabPostArt/qt_tabwidget_tabbar" 1 3
  wait_for "the canvas page" grep -q "/faceIsApply " "$rects"
  read -r x y w h <<< "$(awk '$1 == "mainView" || $1 ~ /\/mainView$/ { print $2, $3, $4, $5; exit }' "$rects")"
  xdotool mousemove 0 0
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/sixteen-bare.png"
  previews="$(count "$log" "previewFinishEvent() down")"
  # The check box is as wide as its page: its box is at its left end.
  read -r x y w h <<< "$(awk '$1 ~ /\/faceIsApply$/ { print $2, $3, $4, $5; exit }' "$rects")"
  pointer_to $((x + 8)) $((y + h / 2)) click 1
  read -r x y w h <<< "$(awk '$1 == "mainView" || $1 ~ /\/mainView$/ { print $2, $3, $4, $5; exit }' "$rects")"
  wait_for "the canvas's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  xdotool mousemove 0 0
  shot "canvas-ticked"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/sixteen-canvas.png"
  no_box || fail "a box shows after the canvas was ticked"
  grep -q "Post-processing failed" "$log" && fail "the canvas failed: $(grep "Post-processing failed" "$log" | tail -n 1)"
  changed="$(compare -metric AE "$work/sixteen-bare.png" "$work/sixteen-canvas.png" null: 2>&1 || true)"
  [ "$changed" -gt 1000 ] 2>/dev/null || fail "the preview shows no canvas ($changed pixels changed)"
  focus "Canvora v"
  xdotool key ctrl+s
  finish "$run"
  [ "$result" = "0" ] || fail "OK gave the result '$result'"
  # "kFap" (use the canvas) is 0x6B466170.
  grep -B1 'n 0x6B466170' "$run.info" | grep -Eq '^ *v (1|true)$' || fail "the parameters carry no canvas: $(cat "$run.info")"
  cp "$run.info" "$run-windowless.info"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$small" \
    --params "$run-windowless.info" --output "$run/windowless.png" --work-dir "$run/windowless" --no-trace > /dev/null
  differing="$(compare -metric AE "$run/result.png" "$run/windowless.png" null: 2>&1 || true)"
  [ "$differing" = "0" ] || fail "$differing pixels differ from the run without the window"
  cp "$run.info" "$run-bare.info"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$small" \
    --params "$run-bare.info" --output "$run/bare.png" --work-dir "$run/bare" --no-trace --option kFap=false > /dev/null
  differing="$(compare -metric AE "$run/result.png" "$run/bare.png" null: 2>&1 || true)"
  [ "$differing" -gt 10000 ] 2>/dev/null || fail "the picture has no canvas ($differing pixels off the bare painting)"
  echo "16: the canvas ticked on a fresh window is previewed without a failure and written with OK"
}

# ---- 17. Keep strokes after an option edit ------------------------------------
step_17() {
  local run="$work/seventeen" log rects previews differing lighter
  XDG_CONFIG_HOME="$run/config" start "$run" --style pen --input "$photo" --params "$run.info" \
    --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  paint_by "$rects" "$log" btnRun
  brush_stroke "$rects" "$log" btnColorFore 120 4
  previews="$(count "$log" "previewFinishEvent() down")"
  in_page "$rects" "outlineThickness/ParamBox" "panelOutlineScroll"
  click "$rects" "outlineThickness/ParamBox"
  xdotool key ctrl+a 7 Return
  wait_for "the preview of thickness 7" more_than "$log" "previewFinishEvent() down" "$previews"
  focus "Canvora v"
  xdotool key ctrl+q
  focus "Attention"
  xdotool key alt+a
  # Apply would paint the options shown anew: asked (once the answered box
  # has gone and the run is asked for), the strokes kept.
  wait_for "the run Apply asks for" grep -q "PUI.K2" "$log"
  focus "Attention"
  shot "keep-the-strokes-after-an-edit"
  xdotool key alt+k
  finish "$run"
  [ "$result" = "0" ] || fail "Apply with Keep strokes gave the result '$result'"
  # "kLTh" (the line thickness) is 0x6B4C5468: not the 7 typed after the run.
  grep -B1 'n 0x6B4C5468' "$run.info" | grep -q '^ *v 7$' &&
    fail "the parameters hold the thickness typed after the painting: $(cat "$run.info")"
  cp "$run.info" "$run-windowless.info"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
    --params "$run-windowless.info" --output "$run/windowless.png" --work-dir "$run/windowless" --no-trace > /dev/null
  differing="$(compare -metric AE "$run/result.png" "$run/windowless.png" null: 2>&1 || true)"
  [ "$differing" -gt 200 ] 2>/dev/null || fail "the stroke changed $differing pixels"
  convert "$run/result.png" "$run/windowless.png" -compose lighten -composite "$run/lighter.png"
  lighter="$(compare -metric AE "$run/lighter.png" "$run/windowless.png" null: 2>&1 || true)"
  [ "$lighter" = "0" ] || fail "$lighter pixels are lighter than the run without the window of the stored options"
  echo "17: Keep strokes after an option edit stores the options of the painting written"
}

# ---- 18. Return in the preset list's name -------------------------------------
step_18() {
  local run="$work/eighteen" log rects previews saves ini
  XDG_CONFIG_HOME="$run/config" start "$run" --style pen --input "$photo" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  previews="$(count "$log" "previewFinishEvent() down")"
  click "$rects" "outlineDetail/ParamBox"
  xdotool key ctrl+a 6 5 Return
  wait_for "the option's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  # A click on the edit's name opens the list; Escape closes it and leaves
  # the name to type in.
  saves="$(count "$log" "sPr.0")"
  open_popup "the list of presets" "$rects" "comboPresets"
  xdotool key Escape
  focus "Canvora v"
  xdotool key ctrl+a
  xdotool type --delay 30 "Stored by Return"
  xdotool key Return
  wait_for "the preset stored" more_than "$log" "sPr.0" "$saves"
  ini="$run/config/PELOR/Canvora.ini"
  wait_for "the settings written" grep -q "Stored by Return" "$ini"
  open_first_menu
  xdotool key Up Return
  finish "$run"
  [ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
  echo "18: Return in the preset list's name stores the preset"
}

# ---- 19. What the host hands a window stays in that window ------------------
step_19() {
  local run="$work/nineteen" small="$work/small19.png" log rects ini previews
  convert "$photo" -resize 600x400! "$small"
  ini="$run/config/PELOR/Canvora.ini"
  XDG_CONFIG_HOME="$run/config" start "$run-host" --style pen --input "$small" --output "$run-host/result.png" \
    --canvas osfile:///nonexistent/a.jpg
  log="$run-host/logs/PELOR.log"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "^Canvora$"
  grep -q "PU: Post-processing failed.*Canvas: cannot open /nonexistent/a.jpg" "$log" ||
    fail "the host's canvas is not told: $(grep -i "post-processing" "$log" | tail -n 3)"
  xdotool key Return
  wait_for "the box to close" no_box
  open_first_menu
  xdotool key Up Return
  finish "$run-host"
  [ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
  if grep -q "nonexistent" "$ini"; then fail "the settings keep the host's canvas: $(grep nonexistent "$ini")"; fi

  XDG_CONFIG_HOME="$run/config" start "$run" --style comics --input "$small" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  rects="$run/rects.txt"
  preset_is() { grep -q "^#text [^ ]*comboPresets $1\$" "$rects"; }
  preset_shown() { sed -n 's/^#text [^ ]*comboPresets //p' "$rects" | head -n 1; }
  save_off() { grep -q "^#disabled [^ ]*savePreset\$" "$rects"; }
  hint_of_pane() { sed -n 's/^#text [^ ]*frameHints\/PLtextInfo //p' "$rects" | head -n 1; }
  hint_starts() { case "$(hint_of_pane)" in "$1 "*) return 0 ;; esac; return 1; }
  # over_tab <tab bar> <index> <count> <hint>: the pointer from an option
  # onto the tab, no click: the tab's hint.
  over_tab() {
    local x y w h
    pointer_to $(centre "$rects" "$5")
    read -r x y w h <<< "$(awk -v name="$1" '{ if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
        print $2, $3, $4, $5; exit } }' "$rects")"
    pointer_to $((x + w * (2 * $2 + 1) / (2 * $3))) $((y + h / 2))
    wait_for "the hint of tab $2 of $1" hint_starts "$4"
  }
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  wait_for "comics' Default preset" preset_is "Default"
  save_off || fail "Save is live in a fresh window on comics"
  over_tab "pageParams/tabWidget/qt_tabwidget_tabbar" 0 2 "Comics" "comboPresets"
  over_tab "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2 "Decoration" "comboPresets"
  click_tab "$rects" "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2
  wait_for "the Decoration tab" grep -q "signPanel/signIsApply" "$rects"
  over_tab "tabPostArt/qt_tabwidget_tabbar" 1 3 "Use Canvas" "signPanel/signIsApply"
  shot "hint-over-the-canvas-tab"
  click_tab "$rects" "pageParams/tabWidget/qt_tabwidget_tabbar" 0 2
  previews="$(count "$log" "previewFinishEvent() down")"
  open_popup "the list of styles" "$rects" "modeCombo"
  xdotool type --delay 40 "Pen"
  xdotool key Return
  wait_for "the pen-and-ink panel" grep -q "/panelOutline/" "$rects"
  wait_for "the pen-and-ink preview" more_than "$log" "previewFinishEvent() down" "$previews"
  shot "pen-after-the-hosts-canvas"
  preset_is "Default" || fail "pen and ink shows \"$(preset_shown)\", not its Default"
  save_off || fail "Save is live on pen and ink"
  no_box || fail "a box shows after the switch to pen and ink"
  if grep -q "Post-processing failed" "$log"; then fail "a step failed: $(grep "Post-processing failed" "$log" | tail -n 1)"; fi
  open_first_menu
  xdotool key Up Return
  finish "$run"
  [ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
  if grep -q "nonexistent" "$ini"; then fail "the settings keep the host's canvas: $(grep nonexistent "$ini")"; fi
  echo "19: the host's canvas stays in its window; a fresh window and a switch show their Default unedited;" \
    "the pointer over a tab shows its hint"
}

if [ -n "${WINDOW_E2E_STEPS:-}" ]; then
  for step in $WINDOW_E2E_STEPS; do "step_$step"; done
  exit 0
fi

# ---- 1. Pen and ink, thickness 7, OK ---------------------------------------
run="$work/one"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
previews="$(count "$log" "previewFinishEvent() down")"
open_popup "the list of styles" "$run/rects.txt" "modeCombo"
xdotool key p Return
wait_for "the pen-and-ink preview" more_than "$log" "previewFinishEvent() down" "$previews"
wait_for "the pen-and-ink panel" grep -q "panelOutline/outlineThickness/ParamBox" "$run/rects.txt"
in_page "$run/rects.txt" "outlineThickness/ParamBox" "panelOutlineScroll"
click "$run/rects.txt" "outlineThickness/ParamBox"
xdotool key ctrl+a 7 Return
wait_for "the option's preview" more_than "$log" "previewFinishEvent() down" "$((previews + 1))"
xdotool key ctrl+s
finish "$run"
[ "$result" = "0" ] || fail "OK gave the result '$result'"
[ -s "$run/result.png" ] || fail "no image came back"
grep -q "Pen & Ink" "$params" || fail "the parameters do not name pen and ink: $(cat "$params")"
# Items carry their code as a number: "kLTh" is 0x6B4C5468, its value the line before.
grep -B1 'n 0x6B4C5468' "$params" | grep -q '^ *v 7$' || fail "the parameters do not hold kLTh 7: $(cat "$params")"
[ "$(identify -format '%wx%h' "$run/result.png")" = "$(identify -format '%wx%h' "$photo")" ] ||
  fail "the result has another size than the photo"
# The same parameters without the window give the same picture.
QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
  --params "$params" --output "$work/windowless.png" --work-dir "$work/windowless" --no-trace > /dev/null
differing="$(compare -metric AE "$run/result.png" "$work/windowless.png" null: 2>&1 || true)"
[ "$differing" = "0" ] || fail "$differing pixels differ from the run without the window"
echo "1: pen and ink with thickness 7 written back, the picture of the run without the window"

# ---- 2. An edit, then Quit -------------------------------------------------
# The command line's option goes into the tree handed over, not into the
# stored one: left without OK, the file keeps kLTh 7.
cp "$params" "$work/params-before.info"
run="$work/two"
start "$run" --input "$photo" --params "$params" --output "$run/result.png" --option kLTh=9
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
previews="$(count "$log" "previewFinishEvent() down")"
click "$run/rects.txt" "outlineDetail/ParamBox"
xdotool key ctrl+a 7 0 Return
wait_for "the option's preview" more_than "$log" "previewFinishEvent() down" "$previews"
open_first_menu
# Quit is the menu's last item, below Preferences.
xdotool key Up Return
finish "$run"
[ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
[ ! -e "$run/result.png" ] || fail "an image came back"
cmp -s "$params" "$work/params-before.info" || fail "the stored parameters changed"
echo "2: an edit and Quit leave -128, no image and the parameters as they were"

# ---- 3. The About box ------------------------------------------------------
run="$work/three"
start "$run" --about
focus "About PELOR"
xdotool key Return
finish "$run"
[ "$result" = "0" ] || fail "the About box gave the result '$result'"
echo "3: the About box showed and Return closed it"

# ---- 4. Points, "Raindrops + Canvas", OK ------------------------------------
pick_style_and_preset() { # <run> <style prefix> <preset name>
  local run="$1" log="$1/logs/PELOR.log" previews shown
  previews="$(count "$log" "previewFinishEvent() down")"
  open_popup "the list of styles" "$run/rects.txt" "modeCombo"
  xdotool type --delay 40 "$2"
  xdotool key Return
  wait_for "the style's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  pick_preset "$run" "$3"
}
pick_preset() { # <run> <preset name>
  local run="$1" log="$1/logs/PELOR.log" previews shown
  previews="$(count "$log" "previewFinishEvent() down")"
  open_popup "the list of presets" "$run/rects.txt" "comboPresets"
  xdotool type --delay 40 "$2"
  xdotool key Return
  wait_for "the preset's preview" more_than "$log" "previewFinishEvent() down" "$previews"
}
run="$work/four"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
wait_for "the first preview" more_than "$run/logs/PELOR.log" "previewFinishEvent() down" 0
focus "Canvora v"
pick_style_and_preset "$run" "po" "Raindrops"
xdotool key ctrl+s
finish "$run"
[ "$result" = "0" ] || fail "OK gave the result '$result'"
grep -q "Points" "$params" || fail "the parameters do not name points: $(cat "$params")"
# "kFap" (use the canvas) is 0x6B466170.
grep -B1 'n 0x6B466170' "$params" | grep -Eq '^ *v (1|true)$' || fail "the parameters carry no canvas: $(cat "$params")"
QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
  --params "$params" --output "$work/windowless4.png" --work-dir "$work/windowless4" --no-trace > /dev/null
differing="$(compare -metric AE "$run/result.png" "$work/windowless4.png" null: 2>&1 || true)"
[ "$differing" = "0" ] || fail "$differing pixels differ from the run without the window"
echo "4: Raindrops + Canvas written back with its canvas, the picture of the run without the window"

# ---- 5. A user preset saved, found in the next window ------------------------
run="$work/five"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
previews="$(count "$log" "previewFinishEvent() down")"
in_page "$run/rects.txt" "pointSaturation/ParamBox" "panelPointsScroll"
click "$run/rects.txt" "pointSaturation/ParamBox"
xdotool key ctrl+a 7 3 Return
wait_for "the option's preview" more_than "$log" "previewFinishEvent() down" "$previews"
# The edited preset's name is offered in the list's line edit: saved as it is.
click "$run/rects.txt" "savePreset"
wait_for "the saved preset" grep -q "sPr.8" "$log"
open_first_menu
xdotool key Up Return
finish "$run"
[ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
run="$work/five-again"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
wait_for "the first preview" more_than "$run/logs/PELOR.log" "previewFinishEvent() down" 0
focus "Canvora v"
# The window opens on points, the style of the stored parameters.
pick_preset "$run" "Raindrops + Canvas (1)"
xdotool key ctrl+s
finish "$run"
[ "$result" = "0" ] || fail "OK gave the result '$result'"
# "k0Sa" (saturation) is 0x6B305361.
grep -B1 'n 0x6B305361' "$params" | grep -q '^ *v 73$' || fail "the saved preset did not come back: $(cat "$params")"
echo "5: the saved preset is in the next window's list and brings its edit"

# ---- 6. A damaged preset file ----------------------------------------------
damaged="$work/damaged.canvora"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE preset_list>\n<preset_list version="1.0" useStyle="Points">\n    <preset name="X">\n        <points_option id="8">\n            <option id="k0NP"' > "$damaged"
run="$work/six"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
click "$run/rects.txt" "btnLoadPresets"
focus "Import presets"
xdotool type --delay 20 "$damaged"
xdotool key Return
focus "^Canvora$"
xdotool key Return
wait_for "the error box to close" no_box
focus "Canvora v"
open_first_menu
xdotool key Up Return
finish "$run"
grep -q "Parse error in file $damaged at line 6" "$log" || fail "the reader's error did not show: $(grep -i error "$log" | tail -n 5)"
grep -q "lPr.99" "$log" || fail "the window did not read its presets"
echo "6: a damaged preset file shows the reader's error"

# ---- 7. A colour-brush stroke on the painting, undone and redone, OK --------
# The pen-and-ink parameters of the first run, whose picture is windowless.png.
cp "$work/params-before.info" "$params"
run="$work/seven"
start "$run" --input "$photo" --params "$params" --output "$run/result.png"
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
paint_by "$run/rects.txt" "$log" btnAfter
click "$run/rects.txt" "btnColorFore"
wait_for "the rectangle of the view" has_centre "$run/rects.txt" "mainView"
read -r cx cy <<< "$(centre "$run/rects.txt" "mainView")"
strokes="$(count "$log" "BrushUndoRedo::pushStroke()")"
pointer_to $((cx - 120)) "$cy" mousedown 1
for dx in $(seq -110 10 120); do
  pointer_to $((cx + dx)) $((cy + dx / 4))
done
xdotool mouseup 1
# Each step once the one before is done, as the window logs it.
wait_for "the stroke's end" more_than "$log" "BrushUndoRedo::pushStroke()" "$strokes"
xdotool key ctrl+z
wait_for "the stroke undone" more_than "$log" "BrushUndoRedo::undo()" 0
xdotool key ctrl+y
wait_for "the stroke redone" more_than "$log" "BrushUndoRedo::redo()" 0
# The signature added on the Decoration tab, then Run: the painting of these
# options is the one retouched, kept with its stroke.
click_tab "$run/rects.txt" "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2
wait_for "the Decoration tab" grep -q "signPanel/signIsApply" "$run/rects.txt"
click "$run/rects.txt" "signPanel/signIsApply"
click "$run/rects.txt" "btnRun"
wait_for "the retouched painting kept" grep -q "PUI.R: the painting is the one retouched" "$log"
shot "stroke-kept-by-run"
xdotool key ctrl+s
finish "$run"
[ "$result" = "0" ] || fail "OK after the stroke gave the result '$result'"
grep -B1 'n 0x6B536170' "$params" | grep -Eq '^ *v (1|true)$' || fail "the parameters carry no signature: $(cat "$params")"
QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
  --params "$params" --output "$work/windowless7.png" --work-dir "$work/windowless7" --no-trace > /dev/null
differing="$(compare -metric AE "$run/result.png" "$work/windowless7.png" null: 2>&1 || true)"
[ "$differing" -gt 200 ] 2>/dev/null || fail "the stroke changed $differing pixels"
# The ink only darkens: lighter of the two pictures is the windowless one.
convert "$run/result.png" "$work/windowless7.png" -compose lighten -composite "$work/lighter.png"
lighter="$(compare -metric AE "$work/lighter.png" "$work/windowless7.png" null: 2>&1 || true)"
[ "$lighter" = "0" ] || fail "$lighter pixels are lighter than the painting without the window"
echo "7: a colour-brush stroke, undone and redone, kept by a run after the signature, is in the picture OK wrote, the rest as without the window"

# ---- 8. The signature with each frame kind, OK ------------------------------
# A flat picture: its pen-and-ink painting is plain (light blue paper, on
# which the white frames show too), so that the signature changes as many
# pixels wherever it lies.
flat="$work/flat.png"
convert -size 720x480 xc:'rgb(128,128,128)' "$flat"
# windowless <parameters> <output> [emulator options...]: the same run
# without the window, of a copy of the parameters (options replace items).
windowless() {
  local p="$1" out="$2"; shift 2
  cp "$p" "$out.info"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$flat" \
    --params "$out.info" --output "$out" --work-dir "$out.logs" --no-trace "$@" > /dev/null
}
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# The Decoration tab's pages: "Text", "Canvas", "Frame"; the frame kinds in
# the frame list: Classic, Pattern, Strokes, Vignette, Passe-Partout.
kind=0
for frame in classic pattern strokes vignette passe-partout; do
  kind=$((kind + 1))
  cp "$work/params-before.info" "$params"
  run="$work/eight-$frame"
  start "$run" --input "$flat" --params "$params" --output "$run/result.png" --option "kLBa=RGB(0.8/0.85/1)"
  log="$run/logs/PELOR.log"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  click_tab "$run/rects.txt" "pageParams/tabWidget/qt_tabwidget_tabbar" 1 2
  wait_for "the Decoration tab" grep -q "signPanel/signIsApply" "$run/rects.txt"
  previews="$(count "$log" "previewFinishEvent() down")"
  click "$run/rects.txt" "signPanel/signIsApply"
  wait_for "the signature's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  click_tab "$run/rects.txt" "tabPostArt/qt_tabwidget_tabbar" 2 3
  wait_for "the frame panel" grep -q "framePanel/frameIsApply" "$run/rects.txt"
  previews="$(count "$log" "previewFinishEvent() down")"
  click "$run/rects.txt" "framePanel/frameIsApply"
  wait_for "the frame's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  if [ "$kind" -gt 1 ]; then
    previews="$(count "$log" "previewFinishEvent() down")"
    open_popup "the frame kinds" "$run/rects.txt" "framePanel/comboFrame"
    xdotool key Home
    for _ in $(seq 2 "$kind"); do xdotool key Down; done
    xdotool key Return
    wait_for "the $frame frame's preview" more_than "$log" "previewFinishEvent() down" "$previews"
  fi
  shot "signature-and-$frame-frame"
  xdotool key ctrl+s
  finish "$run"
  [ "$result" = "0" ] || fail "OK gave the result '$result'"
  # "kSap" (use the signature) is 0x6B536170, "fPap" (use the frame) 0x66506170,
  # "fPty" (the frame's kind) 0x66507479.
  grep -B1 'n 0x6B536170' "$params" | grep -Eq '^ *v (1|true)$' || fail "the parameters carry no signature: $(cat "$params")"
  grep -B1 'n 0x66506170' "$params" | grep -Eq '^ *v (1|true)$' || fail "the parameters carry no frame: $(cat "$params")"
  grep -B1 'n 0x66507479' "$params" | grep -q "^ *v $kind\$" || fail "the frame is not the $frame frame: $(cat "$params")"
  windowless "$params" "$run/windowless.png"
  differing="$(differing_pixels "$run/result.png" "$run/windowless.png")"
  [ "$differing" = "0" ] || fail "$differing pixels differ from the run without the window"
  # The signature on the bare painting: the pixels it changes.
  windowless "$params" "$run/signed.png" --option fPap=false
  windowless "$params" "$run/bare.png" --option fPap=false --option kSap=false
  signed="$(differing_pixels "$run/signed.png" "$run/bare.png")"
  [ "$signed" -gt 300 ] 2>/dev/null || fail "the signature changes $signed pixels of the bare painting"
  windowless "$params" "$run/frame-only.png" --option kSap=false
  framed="$(differing_pixels "$run/frame-only.png" "$run/bare.png")"
  [ "$framed" -gt 1000 ] 2>/dev/null || fail "the $frame frame changes $framed pixels of the bare painting"
  in_sight="$(differing_pixels "$run/result.png" "$run/frame-only.png")"
  [ "$((in_sight * 100))" -ge "$((signed * 97))" ] 2>/dev/null ||
    fail "the $frame frame leaves $in_sight of the signature's $signed pixels in sight"
  echo "8: the signature and the $frame frame are in the parameters and the picture, the signature in sight ($in_sight of $signed pixels)"
done

# ---- 9. A walk through the styles, a preset, a run, a stroke, the preview --
big="$data/astronaut.png"
run="$work/walk"
# Its own settings: a 400-pixel preview rectangle, which leaves the photo's
# edges outside it.
mkdir -p "$run/config/PELOR"
printf '[General]\nPreviewRectSize=400\n' > "$run/config/PELOR/Canvora.ini"
XDG_CONFIG_HOME="$run/config" start "$run" --style oil --input "$big" --output "$run/result.png"
log="$run/logs/PELOR.log"
rects="$run/rects.txt"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "Canvora v"
xdotool windowsize --sync "$(window_of "Canvora v")" 1200 950
wide() { awk '$1 == "centralwidget" && $4 >= 1200 { found = 1 } END { exit !found }' "$rects"; }
wait_for "the window's new size" wide
# The photo at 100 %: a double click on the magnifier.
pointer_to $(centre "$rects" "btnZoomTool") click --repeat 2 --delay 80 1
# rect_of <name>: "x y width height" of a widget by the end of its name path.
rect_of() {
  awk -v name="$1" '{ if ($1 == name || substr($1, length($1) - length(name)) == "/" name) {
      print $2, $3, $4, $5; exit } }' "$rects"
}
# The text the right hint pane shows, on one line.
hint_shown() { sed -n 's/^#text [^ ]*frameHints\/PLtextInfo //p' "$rects" | head -n 1; }
hint_begins() { case "$(hint_shown)" in "$1 "*) return 0 ;; esac; return 1; }
# The Painting tab's hint: the mouse comes from the view onto the tab bar.
read_tab_hint() { # <style's name as the hint names it>
  local cx cy px py pw ph sx sy sw sh
  read -r cx cy <<< "$(centre "$rects" "mainView")"
  pointer_to "$cx" "$cy"
  click_tab "$rects" "pageParams/tabWidget/qt_tabwidget_tabbar" 0 2
  wait_for "the hint of $1" hint_begins "$1"
  shot "hint-$1"
  case "$(hint_shown)" in *_HINT*|*"TEXT hint"*) fail "the hint of $1 is a key: $(hint_shown)" ;; esac
  read -r px py pw ph <<< "$(rect_of "frameHints/PLtextInfo")"
  # Four lines of the pane's font (14 pixels apart) and its margins.
  [ "$ph" -ge 56 ] || fail "the hint pane of $1 is $ph pixels high"
  read -r sx sy sw sh <<< "$(rect_of "frameRight/scrollArea")"
  [ $((py + ph)) -le $((sy + sh)) ] || fail "the hint pane of $1 ends at $((py + ph)), below the column's $((sy + sh))"
}
choose_style() { # <what to type in the style list> [preview: a painted preview follows]
  local switches previews
  switches="$(count "$log" "mCa.4")"
  previews="$(count "$log" "previewFinishEvent() down")"
  open_popup "the list of styles" "$rects" "modeCombo"
  xdotool type --delay 40 "$1"
  xdotool key Return
  wait_for "the style $1" more_than "$log" "mCa.4" "$switches"
  [ "${2:-}" != preview ] || wait_for "the preview of $1" more_than "$log" "previewFinishEvent() down" "$previews"
}
# Comics and stencil, whose options are the tallest, scroll them inside
# their page of a 950-pixel window: the pane stays in sight all the same.
read_tab_hint "Oil"
for style in "Comics:Comics" "Water:Watercolor" "Gouache:Gouache" "Lino:Linocut" \
             "Stencil:Stencil" "Pastel:Pastel" "Points:Points" "Pen:Pen & Ink"; do
  IFS=: read -r typed name <<< "$style"
  if [ "$typed" = Lino ]; then choose_style "$typed"; else choose_style "$typed" preview; fi
  read_tab_hint "$name"
done
echo "9: every style's Painting tab shows its hint in a pane of four lines or more, in sight"

pick_preset "$run" "Photocopy"
paint_by "$rects" "$log" btnRun
click "$rects" "btnColorFore"
read -r cx cy <<< "$(centre "$rects" "mainView")"
pointer_to $((cx - 100)) $((cy + 40)) mousedown 1
for dx in $(seq -90 10 100); do pointer_to $((cx + dx)) $((cy + 40)); done
xdotool mouseup 1
shot "stroke"
click "$rects" "btnBefore"
previews="$(count "$log" "previewFinishEvent() down")"
click "$rects" "btnMoveTool"
wait_for "the preview tool's preview" more_than "$log" "previewFinishEvent() down" "$previews"
# The photo (512 x 512) shows at 100 % about the view's centre, its preview
# rectangle (400 x 400) in the middle; a point 30 pixels inside the photo's
# corner lies outside the rectangle.
xdotool mousemove 0 0
sleep 0.5
shot "before-double-click"
px=$((cx - 226)) py=$((cy - 226))
import -window root -crop 24x24+$((px - 12))+$((py - 12)) +repage "$work/outside-before.png"
moves="$(count "$log" "my_effectRectChanged() exec")"
previews="$(count "$log" "previewFinishEvent() down")"
pointer_to "$px" "$py" click --repeat 2 --delay 80 1
wait_for "the moved rectangle" more_than "$log" "my_effectRectChanged() exec" "$moves"
wait_for "the moved rectangle's preview" more_than "$log" "previewFinishEvent() down" "$previews"
xdotool mousemove 0 0
sleep 0.5
shot "after-double-click"
import -window root -crop 24x24+$((px - 12))+$((py - 12)) +repage "$work/outside-after.png"
repainted="$(compare -metric AE -fuzz 10% "$work/outside-before.png" "$work/outside-after.png" null: 2>&1 || true)"
[ "$repainted" -gt 100 ] 2>/dev/null || fail "where the double click was, $repainted of 576 pixels show the painting"
open_first_menu
xdotool key Up Return
# The painting was not applied: the window asks, and it is not applied.
focus "Attention"
xdotool key alt+d
finish "$run"
[ "$result" = "-128" ] || fail "leaving without applying gave the result '$result'"
[ ! -e "$run/result.png" ] || fail "an image came back"
echo "9: a preset, Run, a stroke, and a double click outside the preview rectangle paints the preview there; Quit"

# ---- 10. Direction lines in oil and pastel ------------------------------------
# draw_line <run>: a line across the view with the line tool, by the mouse.
draw_line() {
  local lines cx cy dx
  lines="$(count "$1/logs/PELOR.log" "sS")"
  click "$1/rects.txt" "btnLinePen"
  read -r cx cy <<< "$(centre "$1/rects.txt" "mainView")"
  pointer_to $((cx - 80)) $((cy - 50)) mousedown 1
  for dx in $(seq -70 10 80); do pointer_to $((cx + dx)) $((cy + dx * 5 / 8)); done
  xdotool mouseup 1
  wait_for "the line" more_than "$1/logs/PELOR.log" "sS" "$lines"
}
for style in oil pastel; do
  rm -f "$params"
  run="$work/ten-$style"
  start "$run" --style "$style" --input "$photo" --params "$params" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  draw_line "$run"
  shot "$style-line"
  paint_by "$run/rects.txt" "$log" btnRun
  shot "$style-painted-along-the-line"
  xdotool key ctrl+s
  finish "$run"
  [ "$result" = "0" ] || fail "OK gave the result '$result'"
  QT_QPA_PLATFORM=offscreen PELOR_HEADLESS=1 "$hostemu" --slave "$program" --input "$photo" \
    --params "$params" --output "$run/windowless.png" --work-dir "$run/windowless" --no-trace > /dev/null
  differing="$(compare -metric AE "$run/result.png" "$run/windowless.png" null: 2>&1 || true)"
  [ "$differing" -gt 500 ] 2>/dev/null || fail "the $style line changed $differing pixels of the painting"

  run="$work/ten-$style-undone"
  start "$run" --input "$photo" --params "$params" --output "$run/result.png"
  log="$run/logs/PELOR.log"
  wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
  focus "Canvora v"
  draw_line "$run"
  lines="$(count "$log" "sS")"
  xdotool key ctrl+z
  wait_for "the undone line" more_than "$log" "sS" "$lines"
  xdotool key ctrl+s
  finish "$run"
  [ "$result" = "0" ] || fail "OK gave the result '$result'"
  differing="$(compare -metric AE "$run/result.png" "$work/ten-$style/windowless.png" null: 2>&1 || true)"
  [ "$differing" = "0" ] || fail "with the $style line undone, $differing pixels differ from the run without the window"
  echo "10: a direction line drawn in $style changes its painting, and undone it leaves none"
done

# ---- 11. A missing canvas picture, and Help without a browser ---------------
run="$work/eleven"
# No launcher and no browser can be found on this path.
emulator_env=(-u BROWSER PATH=/nonexistent)
start "$run" --style comics --input "$photo" --output "$run/result.png" --canvas osfile:///missing.jpg
emulator_env=()
log="$run/logs/PELOR.log"
wait_for "the first preview" more_than "$log" "previewFinishEvent() down" 0
focus "^Canvora$"
grep -q "PU: Post-processing failed.*Canvas: cannot open /missing.jpg: no such file" "$log" ||
  fail "the failed step is not told: $(grep -i "post-processing" "$log" | tail -n 3)"
# The box's drop shadow is a translucent window: without a compositing
# manager (as here) it would show as a black box, so none is shown.
for w in $(search_windows --onlyvisible --class canvora); do
  if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q UTILITY; then fail "a shadow window shows"; fi
done
shot "missing-canvas-told"
xdotool key Return
wait_for "the box to close" no_box
focus "Canvora v"
xdotool key F1
focus "^Canvora$"
grep -Eq "No browser opened .*(help/index[^ ]*\.html|howwork/index\.php)" "$log" ||
  fail "Help did not say where the page is: $(grep -i browser "$log" | tail -n 3)"
shot "help-without-a-browser"
xdotool key Return
wait_for "the box to close" no_box
open_first_menu
xdotool key Up Return
finish "$run"
[ "$result" = "-128" ] || fail "leaving without OK gave the result '$result'"
echo "11: a missing canvas picture is told with its step and cause, and Help says where its page is"

step_12
step_13
step_14
step_15
step_16
step_17
step_18
step_19
