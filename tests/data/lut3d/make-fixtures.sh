#!/bin/bash
# Makes the ".cube" and ".3dl" fixtures beside this script and OpenColorIO's
# reading of each (Debian's opencolorio-tools 2.1.2). Run from this folder:
#   ./make-fixtures.sh
# base.cube is the one table typed by hand (a 2-point grid whose eight
# corners differ); every other ".cube" file is base.cube in another spelling
# of the grammar, and the ".3dl" files are written by ociobakelut from it.
# ocio-readings.txt holds, per file, "refuses" or "reads" and the colour
# OpenColorIO gives at the 27 points of a 3-point grid (red fastest), as
# `ociobakelut --lut FILE --format iridas_cube --cubesize 3` bakes them
# (tetrahedral between grid points).
set -e
rows=$(sed 1d base.cube)
w() { printf "$@"; }
w 'LUT_3D_SIZE 2\n%s\n' "$rows" > c-plain.cube
w 'TITLE "Film Look \xc3\xbc"\nLUT_3D_SIZE 2\n%s\n' "$rows" > c-title-quoted-utf8.cube
w 'TITLE Film Look\nLUT_3D_SIZE 2\n%s\n' "$rows" > c-title-unquoted.cube
w 'LUT_3D_SIZE 2\n%s\n' "$rows" | sed 's/$/\r/' > c-crlf.cube
w 'LUT_3D_SIZE 2\n%s\n' "$rows" | tr '\n' '\r' > c-cr.cube
w '  LUT_3D_SIZE\t2  \n%s\n' "$(echo "$rows" | sed 's/ /\t /g; s/^/\t /; s/$/  /')" > c-tabs-spaces.cube
w 'LUT_3D_SIZE 2\n1e-1 2.0E-1 +0.3\n.9 5e-2 0.15\n0.2 8.0e-01 2.5E-1\n7e-1 +6e-1 1E-1\n0.15 1.0e-1 9.5e-1\n8.5e-1 0.2 0.7\n0.3 0.75 0.65\n9.5e-1 0.9 8e-1\n' > c-exponents-signs.cube
w '\xef\xbb\xbfLUT_3D_SIZE 2\n%s\n' "$rows" > c-bom.cube
w '\xef\xbb\xbf# made on Windows\nLUT_3D_SIZE 2\n%s\n' "$rows" > c-bom-comment.cube
w 'lut_3d_size 2\n%s\n' "$rows" > c-lower-case.cube
w 'Title "x"\nLut_3d_Size 2\nDomain_Min 0 0 0\nDomain_max 1 1 2\n%s\n' "$rows" > c-mixed-case.cube
w '# head\nLUT_3D_SIZE 2\n# mid\n%s\n# tail\n' "$(echo "$rows" | sed '4a # between')" > c-comments.cube
w 'LUT_3D_SIZE 2\n%s\n' "$(echo "$rows" | sed 's/$/ # c/')" > c-comment-after-values.cube
w 'LUT_3D_SIZE 2 # size\n%s\n' "$rows" > c-comment-after-keyword.cube
w 'LUT_3D_SIZE 2\n\n%s\n\n' "$(echo "$rows" | sed '3a\\')" > c-blank-lines.cube
w 'DOMAIN_MIN 0 0.5 -1\nDOMAIN_MAX 2 1 1\nLUT_3D_SIZE 2\n%s\n' "$rows" > c-domain.cube
w 'LUT_3D_SIZE 2\nDOMAIN_MIN 0 0.5 -1\nDOMAIN_MAX 2 1 1\n%s\n' "$rows" > c-domain-after-size.cube
w 'LUT_1D_SIZE 3\n0 0.1 0.2\n0.5 0.4 0.6\n1 0.9 0.8\n' > c-1d.cube
w 'LUT_1D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0 0.1 0.2\n0.5 0.4 0.6\n1 0.9 0.8\n' > c-1d-domain.cube
w 'LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\n0 0.1 0.2\n0.5 0.4 0.6\n1 0.9 0.8\n%s\n' "$rows" > c-1d-3d-ranges.cube
w 'LUT_1D_SIZE 3\nLUT_3D_SIZE 2\n0 0.1 0.2\n0.5 0.4 0.6\n1 0.9 0.8\n%s\n' "$rows" > c-1d-3d.cube
w 'LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -0.5 1.5\n%s\n' "$rows" > c-3d-range.cube
w 'LUT_3D_SIZE 2\n%s\n' "$(echo "$rows" | sed '1s/.*/-0.25 1.5 0.3/')" > c-outside-unit.cube
w 'LUT_3D_SIZE 2\n%s\n' "$(echo "$rows" | sed '$d')" > c-row-missing.cube
w 'LUT_3D_SIZE 2\n%s\n0.5 0.5 0.5\n' "$rows" > c-row-extra.cube
w 'TITLE "x"\nLUT_3D_SIZE 2\nLUT_IN_VIDEO_RANGE\n%s\n' "$rows" > c-unknown-keyword.cube
w 'LUT_3D_SIZE 2.0\n%s\n' "$rows" > c-size-as-real.cube
w 'LUT_1D_SIZE 3e0\n0 0.1 0.2\n0.5 0.4 0.6\n1 0.9 0.8\n' > c-1d-size-as-exponent.cube
for n in 2 3 4 5; do
  ociobakelut --lut base.cube --format flame --cubesize $n d-flame$n.3dl
  ociobakelut --lut base.cube --format lustre --cubesize $n d-lustre$n.3dl
done
sed 's/$/\r/' d-lustre5.3dl > d-lustre5-crlf.3dl
(printf '\xef\xbb\xbf# Flame export\n#Copyright: X\n\n'; cat d-flame5.3dl; echo "# end") > d-bom-comments.3dl
sed '1s/^/  /; s/ /\t/g' d-flame5.3dl > d-tabs.3dl
# The table lines at 8, 10 and 16 bits (the flame files' are 12).
for bits in 8 10 16; do
  awk -v top=$(( (1 << bits) - 1 )) 'NR == 1 { print; next } NF == 3 {
      printf "%d %d %d\n", int($1 * top / 4095 + 0.5), int($2 * top / 4095 + 0.5), int($3 * top / 4095 + 0.5); next } { print }' \
    d-flame5.3dl > d-out$bits.3dl
done
# A shaper line that is no ramp (12 bits) before the 10-bit grid.
(echo "0 512 1024 2560 4095"; sed 1d d-out10.3dl) > d-shaper.3dl
: > ocio-readings.txt
for f in c-*.cube d-*.3dl; do
  if ociobakelut --lut "$f" --format iridas_cube --cubesize 3 /tmp/ocio-reading.cube > /dev/null 2>&1; then
    echo "$f reads $(grep -v '^LUT' /tmp/ocio-reading.cube | tr '\n' ' ')" >> ocio-readings.txt
  else
    echo "$f refuses" >> ocio-readings.txt
  fi
done
