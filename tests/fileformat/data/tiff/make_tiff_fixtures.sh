#!/bin/sh
# Writes the tag-directory fixtures with ImageMagick: a 3x2 red picture at
# 300 pixels per inch with the description "Tiny red", uncompressed, once
# big-endian and once little-endian, 8 bits per sample. The tests expect the values given here
# (width 3, length 2, three 8-bit samples in one 18-byte strip at 8,
# resolution 300, unit 2).
set -e
cd "$(dirname "$0")"
for order in msb lsb; do
  convert -size 3x2 xc:red -depth 8 -density 300 -units PixelsPerInch -set comment "Tiny red" \
    -compress none -define tiff:endian=$order +set date:create +set date:modify "im-$order.tif"
done
