#!/usr/bin/python3
# Indexed pictures of every kind a reader takes, and the judge of the
# colours the writers made of them.
#
#   indexed_sources.py make DIR PSD...
#     writes into DIR (Pillow) PNG palette pictures of 1, 2, 4 and 8 bits, an
#     8-bit palette BMP, a colour-mapped TGA and a palette TIFF, each of a
#     palette of colours, an 8-bit PNG and BMP whose palette is the ramp of
#     256 greys, copies the gzip'd PSDs given (indexed and bitmap files of
#     another program) unpacked beside them, and prints each file's name,
#     its palette's colour count (0 for a bitmap) and 1 for a grey palette
#     (else 0), tab-separated, one a line.
#
#   indexed_sources.py judge SOURCE OUTPUT
#     prints "same" when Pillow reads the output's colours as the source's
#     (both as 8-bit RGB), else the first pixel that differs. A PSD source
#     is read by psd-tools (its merged image): Pillow 9 reads a bitmap
#     PSD's bits inverted (1 as white, where the format, psd-tools and
#     ImageMagick have it black).

import gzip
import os
import shutil
import sys

from PIL import Image


def picture(colours, grey=False):
    palette = []
    for k in range(colours):
        palette += [k] * 3 if grey else [(k * 97 + 13) % 256, (k * 53 + 200) % 256, (k * 29 + 71) % 256]
    im = Image.new("P", (13, 7))
    im.putpalette(palette)
    im.putdata([(x * 3 + y * 5) % colours for y in range(7) for x in range(13)])
    return im


def make(directory, psds):
    for bits in (1, 2, 4, 8):
        name = "palette%d.png" % bits
        picture(1 << bits).save(os.path.join(directory, name), bits=bits)
        print("%s\t%d\t0" % (name, 1 << bits))
    for name in ("palette8.bmp", "palette8.tga", "palette8.tif"):
        picture(256).save(os.path.join(directory, name))
        print("%s\t256\t0" % name)
    for name in ("greys.png", "greys.bmp"):
        picture(256, grey=True).save(os.path.join(directory, name))
        print("%s\t256\t1" % name)
    for path in psds:
        name = os.path.basename(path)[:-3]
        with gzip.open(path, "rb") as src, open(os.path.join(directory, name), "wb") as dst:
            shutil.copyfileobj(src, dst)
        with Image.open(os.path.join(directory, name)) as im:
            print("%s\t%d\t0" % (name, 0 if im.mode == "1" else len(im.getpalette()) // 3))


def judge(source, output):
    if source.endswith(".psd"):
        from psd_tools import PSDImage
        a = PSDImage.open(source).composite().convert("RGB")
    else:
        a = Image.open(source).convert("RGB")
    b = Image.open(output).convert("RGB")
    if a.size != b.size:
        print("size %s, the source's %s" % (b.size, a.size))
        return
    for i, (p, q) in enumerate(zip(a.getdata(), b.getdata())):
        if p != q:
            print("pixel %d is %s, the source's %s" % (i, q, p))
            return
    print("same")


if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3:])
else:
    judge(sys.argv[2], sys.argv[3])
