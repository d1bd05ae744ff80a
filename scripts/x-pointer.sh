# Sourced by the scripts that drive the program's window with xdotool.
#
# pointer_to <x> <y> [<xdotool command>...]: the pointer moved there, then the
# command (a click, a press) given there. xdotool's --sync waits for the
# pointer to move, which a move to where it already is never does: a second
# wheel turn or click at the same place waited 15 s for it.
pointer_to() {
  local x="$1" y="$2" at
  shift 2
  at="$(xdotool getmouselocation | sed -nE 's/^x:(-?[0-9]+) y:(-?[0-9]+) .*/\1 \2/p')"
  [ "$at" = "$x $y" ] || xdotool mousemove --sync "$x" "$y"
  [ $# -eq 0 ] || xdotool "$@"
}
