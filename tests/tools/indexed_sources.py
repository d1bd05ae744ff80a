#!/usr/bin/python3
# Indexed pictures of every kind a reader takes, pictures of every sample
# depth, and the judges of the colours the writers made of them.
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
#   indexed_sources.py make-depths DIR
#     writes into DIR grey PNGs of 1, 2, 4, 8 and 16 bits and an 8-bit grey
#     with alpha (Pillow; the 2 and 4-bit ones, which Pillow does not write,
#     packed by hand), bilevel TIFFs min-is-white and min-is-black,
#     uncompressed (tifffile), PackBits, CCITT group 3 and group 4 (tiffcp),
#     2 and 4-bit grey TIFFs (packed by hand), a TGA of 16-bit pixels (5
#     bits a colour sample, by hand), a 16-bit RGB and a 32-bit
#     floating-point RGB TIFF (tifffile), and prints each file's name and
#     its bits a sample, tab-separated, one a line ("32f" for the floats).
#
#   indexed_sources.py judge SOURCE OUTPUT
#     prints "same" when Pillow reads the output's colours as the source's
#     (both as 8-bit RGB; with alpha as RGBA where the source has alpha),
#     else the first pixel that differs (a PSD output with alpha read by
#     psd-tools, its one layer, as Pillow reads no grey with alpha). A PSD
#     source is read by psd-tools (its merged image): Pillow 9 reads a
#     bitmap PSD's bits inverted (1 as white, where the format, psd-tools
#     and ImageMagick have it black).
#     Pillow reads samples of fewer than 8 bits as libpng and libtiff widen
#     them: 1 bit as 0 and 255, 2 bits times 85, 4 bits times 17.
#
#   indexed_sources.py judge-wide SOURCE OUTPUT
#     prints "same" when Pillow's 8-bit RGB of the output is the nearest
#     8-bit value of each sample of the 16-bit or floating-point source
#     (tifffile's or Pillow's samples, in double precision), else the first
#     sample that differs.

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


def packed_rows(a, bits):
    import numpy
    return [numpy.packbits(numpy.unpackbits(row.astype(numpy.uint8)[:, None], axis=1)[:, 8 - bits:].ravel()).tobytes()
            for row in a]


def png_grey(path, a, bits):
    import struct, zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in packed_rows(a, bits))
    header = struct.pack(">IIBBBBB", a.shape[1], a.shape[0], bits, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
                chunk(b"IEND", b""))


def tiff_grey(path, a, bits):
    import struct
    data = b"".join(packed_rows(a, bits))
    h, w = a.shape
    tags = [(256, 3, w), (257, 3, h), (258, 3, bits), (259, 3, 1), (262, 3, 1), (273, 4, 8), (277, 3, 1),
            (278, 3, h), (279, 4, len(data))]
    pad = len(data) & 1
    out = b"II*\0" + struct.pack("<I", 8 + len(data) + pad) + data + b"\0" * pad + struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        out += struct.pack("<HHI", tag, kind, 1) + struct.pack("<HH" if kind == 3 else "<I", *((value, 0) if kind == 3
                                                                                          else (value,)))
    with open(path, "wb") as f:
        f.write(out + b"\0\0\0\0")


def make_depths(directory):
    import subprocess
    import numpy
    import tifffile
    w, h = 13, 7
    ramp = numpy.arange(w * h).reshape(h, w) * 7 + numpy.arange(h)[:, None]

    def at(name):
        return os.path.join(directory, name)
    Image.fromarray((ramp % 2 * 255).astype(numpy.uint8)).convert("1").save(at("grey1.png"))
    print("grey1.png\t1")
    for bits in (2, 4):
        png_grey(at("grey%d.png" % bits), ramp % (1 << bits), bits)
        tiff_grey(at("grey%d.tif" % bits), ramp % (1 << bits), bits)
        print("grey%d.png\t%d\ngrey%d.tif\t%d" % (bits, bits, bits, bits))
    Image.fromarray((ramp * 37 % 256).astype(numpy.uint8)).save(at("grey8.png"))
    print("grey8.png\t8")
    Image.fromarray((ramp * 9001 % 65536).astype(numpy.uint16)).save(at("grey16.png"))
    print("grey16.png\t16")
    Image.merge("LA", [Image.fromarray((ramp * 37 % 256).astype(numpy.uint8)),
                       Image.fromarray((255 - ramp * 3 % 128).astype(numpy.uint8))]).save(at("greya8.png"))
    print("greya8.png\t8")
    bits = ramp % 3 == 1
    for photometric in ("miniswhite", "minisblack"):
        plain = "bilevel-%s.tif" % photometric
        tifffile.imwrite(at(plain), bits, photometric=photometric)
        print("%s\t1" % plain)
        for compression in ("packbits", "g3", "g4"):
            name = "bilevel-%s-%s.tif" % (photometric, compression)
            subprocess.run(["tiffcp", "-c", compression, at(plain), at(name)], check=True)
            print("%s\t1" % name)
    import struct
    with open(at("rgb5.tga"), "wb") as f:
        f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 16, 0x20) +
                (ramp * 40503 % 32768).astype("<u2").tobytes())
    print("rgb5.tga\t5")
    rgb = numpy.stack([ramp * 9001 % 65536, 65535 - ramp * 611 % 65536, ramp * 40503 % 65536], axis=-1)
    tifffile.imwrite(at("rgb16.tif"), rgb.astype(numpy.uint16), photometric="rgb")
    print("rgb16.tif\t16")
    tifffile.imwrite(at("rgbfloat.tif"), (rgb / 65535.0).astype(numpy.float32), photometric="rgb")
    print("rgbfloat.tif\t32f")


def judge(source, output):
    from psd_tools import PSDImage
    if source.endswith(".psd"):
        a = PSDImage.open(source).composite().convert("RGB")
    else:
        a = Image.open(source)
        a = a.convert("RGBA" if "A" in a.mode else "RGB")
    # Pillow reads no PSD of grey with alpha: psd-tools' one layer of the
    # page's size (the merged image is the picture over white).
    b = PSDImage.open(output)[0].topil() if output.endswith(".psd") and a.mode == "RGBA" else Image.open(output)
    b = b.convert(a.mode)
    if a.size != b.size:
        print("size %s, the source's %s" % (b.size, a.size))
        return
    for i, (p, q) in enumerate(zip(a.getdata(), b.getdata())):
        if p != q:
            print("pixel %d is %s, the source's %s" % (i, q, p))
            return
    print("same")


def judge_wide(source, output):
    import numpy
    if source.endswith(".tif"):
        import tifffile
        a = tifffile.imread(source).astype(numpy.float64)
    else:
        a = numpy.asarray(Image.open(source)).astype(numpy.float64)
    a = a if source.endswith("float.tif") else a / 65535.0
    if a.ndim == 2:
        a = numpy.stack([a] * 3, axis=-1)
    want = numpy.floor(a * 255.0 + 0.5).astype(int)
    got = numpy.asarray(Image.open(output).convert("RGB")).astype(int)
    if want.shape != got.shape:
        print("shape %s, the source's %s" % (got.shape, want.shape))
        return
    wrong = numpy.argwhere(want != got)
    if len(wrong):
        y, x, c = wrong[0]
        print("pixel (%d, %d) channel %d is %d, the nearest %d" % (x, y, c, got[y, x, c], want[y, x, c]))
        return
    print("same")


if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3:])
elif sys.argv[1] == "make-depths":
    make_depths(sys.argv[2])
elif sys.argv[1] == "judge-wide":
    judge_wide(sys.argv[2], sys.argv[3])
else:
    judge(sys.argv[2], sys.argv[3])
