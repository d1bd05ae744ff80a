#!/usr/bin/env python3
"""Writes the PNG fixtures of the PNG format tests and their reference decodes.

The PNG files are built here byte by byte with zlib and struct (every colour
type and bit depth, plain and Adam7, every filter type in turn, tRNS, bKGD,
gAMA, iCCP, CgBI, broken copies). The reference of each readable file is
ImageMagick's decode ("convert f.png -depth 16 rgba:f.rgba"): 16-bit RGBA in
the machine's (little-endian) order, gray as equal red, green and blue.
manifest.txt lists name, width, height, colour type, depth, interlace, and
whether a reference exists.

Run from this folder: python3 make_png_fixtures.py
"""
import os
import struct
import subprocess
import zlib

SIG = b"\x89PNG\r\n\x1a\n"
ADAM7 = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(w, h, depth, ctype, interlace):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))


def sample(x, y, c, depth):
    if depth == 16:
        return (x * 7919 + y * 10477 + c * 31337 + x * y * 17) % 65536
    return (x * 7 + y * 13 + c * 29 + x * y) % (1 << depth)


def pack_row(values, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out = bytearray()
    acc = 0
    bits = 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc = 0
            bits = 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def image_data(pixels, w, h, depth, samples, interlace, first_filter=0):
    """pixels[y][x] is a list of samples; rows filtered with types cycling."""
    bpp = max(1, depth * samples // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    n = first_filter
    for (ry, rx, sy, sx) in passes:
        if ry >= h or rx >= w:
            continue
        prev = None
        for y in range(ry, h, sy):
            values = []
            for x in range(rx, w, sx):
                values.extend(pixels[y][x])
            row = pack_row(values, depth)
            raw += filter_row(n % 5, row, prev, bpp)
            n += 1
            prev = row
    return bytes(raw)


def make_pixels(w, h, ctype, depth, palette_size=None):
    s = SAMPLES[ctype]
    if ctype == 3:
        limit = palette_size if palette_size else (1 << depth)
        return [[[(x * 5 + y * 3) % limit] for x in range(w)] for y in range(h)]
    return [[[sample(x, y, c, depth) for c in range(s)] for x in range(w)] for y in range(h)]


def palette_bytes(n):
    return bytes(v for i in range(n) for v in ((i * 37) % 256, (i * 91 + 11) % 256, (i * 13 + 200) % 256))


def png(w, h, ctype, depth, interlace, extra_before=b"", extra_after=b"", pixels=None, level=9, raw=False):
    pixels = pixels or make_pixels(w, h, ctype, depth)
    data = image_data(pixels, w, h, depth, SAMPLES[ctype], interlace)
    comp = zlib.compress(data, level)
    if raw:
        comp = comp[2:-4]
    # Split the data over several IDAT chunks with a zero-length one between.
    third = max(1, len(comp) // 3)
    idats = chunk(b"IDAT", comp[:third]) + chunk(b"IDAT", b"") + chunk(b"IDAT", comp[third:2 * third]) + \
        chunk(b"IDAT", comp[2 * third:])
    return SIG + ihdr(w, h, depth, ctype, interlace) + extra_before + idats + extra_after + chunk(b"IEND", b"")


def write(name, data, manifest, w, h, ctype, depth, interlace, reference=True):
    with open(name + ".png", "wb") as f:
        f.write(data)
    if reference:
        subprocess.run(["convert", name + ".png", "-depth", "16", "rgba:" + name + ".rgba"], check=True)
    manifest.append("%s %d %d %d %d %d %d" % (name, w, h, ctype, depth, interlace, 1 if reference else 0))


def main():
    manifest = []
    combos = [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 1), (3, 2), (3, 4), (3, 8),
              (4, 8), (4, 16), (6, 8), (6, 16)]
    for ctype, depth in combos:
        for interlace in (0, 1):
            w, h = (13, 11) if interlace == 0 else (19, 17)
            plte = chunk(b"PLTE", palette_bytes(1 << depth)) if ctype == 3 else b""
            name = "t%d-d%d-%s" % (ctype, depth, "adam7" if interlace else "plain")
            write(name, png(w, h, ctype, depth, interlace, extra_before=plte), manifest, w, h, ctype, depth,
                  interlace)

    # Transparency: gray key at 2, 8, 16 bits, RGB keys, each also with bKGD
    # (the keyed pixels stay transparent).
    for ctype, depth, key in ((0, 2, struct.pack(">H", 3)), (0, 8, struct.pack(">H", sample(1, 1, 0, 8))),
                              (0, 16, struct.pack(">H", sample(0, 0, 0, 16))),
                              (2, 8, struct.pack(">HHH", *[sample(0, 0, c, 8) for c in range(3)])),
                              (2, 16, struct.pack(">HHH", *[sample(0, 0, c, 16) for c in range(3)]))):
        w, h = 13, 11
        for bkgd in (False, True):
            extra = chunk(b"tRNS", key)
            if bkgd:
                extra += chunk(b"bKGD", struct.pack(">H", 1) if ctype == 0 else struct.pack(">HHH", 1, 2, 3))
            name = "trns-t%d-d%d%s" % (ctype, depth, "-bkgd" if bkgd else "")
            write(name, png(w, h, ctype, depth, 0, extra_before=extra), manifest, w, h, ctype, depth, 0)

    # Palette with fewer alphas than entries, interlaced.
    plte = chunk(b"PLTE", palette_bytes(16)) + chunk(b"tRNS", bytes([0, 60, 120, 180, 240]))
    write("trns-t3-d4-adam7", png(19, 17, 3, 4, 1, extra_before=plte), manifest, 19, 17, 3, 4, 1)
    # A gray-ramp palette loads as gray.
    ramp = chunk(b"PLTE", bytes(v for k in range(4) for v in (k * 85,) * 3))
    write("ramp-t3-d2", png(13, 11, 3, 2, 0, extra_before=ramp), manifest, 13, 11, 3, 2, 0)
    # gAMA alone (no profile, pixels unchanged) and embedded profiles.
    write("gama-t2-d8", png(13, 11, 2, 8, 0, extra_before=chunk(b"gAMA", struct.pack(">I", 45455))), manifest,
          13, 11, 2, 8, 0)
    for name, path, ctype in (("iccp-t0-d8", "/usr/share/color/icc/Gray.icc", 0),
                              ("iccp-t2-d8", "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", 2)):
        with open(path, "rb") as f:
            icc = f.read()
        extra = chunk(b"iCCP", b"Embedded\0\0" + zlib.compress(icc))
        write(name, png(13, 11, ctype, 8, 0, extra_before=extra), manifest, 13, 11, ctype, 8, 0)
    # Sizes at the edges: 1x1, 1xN and Nx1, plain and interlaced.
    for w, h in ((1, 1), (1, 9), (9, 1), (5, 1)):
        for interlace in (0, 1):
            name = "size-%dx%d-%s" % (w, h, "adam7" if interlace else "plain")
            write(name, png(w, h, 6, 8, interlace), manifest, w, h, 6, 8, interlace)
    # A 1-bit image 1 pixel wide.
    write("size-1x5-t0-d1", png(1, 5, 0, 1, 0), manifest, 1, 5, 0, 1, 0)

    # Without references (ImageMagick refuses or is not the oracle):
    base = png(13, 11, 2, 8, 0)
    # CgBI: blue, green, red, alpha rows in a raw deflate stream.
    px = make_pixels(13, 11, 6, 8)
    bgra = [[[p[2], p[1], p[0], p[3]] for p in row] for row in px]
    cgbi = png(13, 11, 6, 8, 0, pixels=bgra, raw=True)
    cgbi = SIG + chunk(b"CgBI", b"\x50\x00\x20\x06") + cgbi[8:]
    write("cgbi-t6-d8", cgbi, manifest, 13, 11, 6, 8, 0, reference=False)
    # Palette indexes beyond PLTE (entries 0..3 of 16 used indexes).
    short_plte = chunk(b"PLTE", palette_bytes(4))
    write("short-plte-t3-d4", png(13, 11, 3, 4, 0, extra_before=short_plte), manifest, 13, 11, 3, 4, 0,
          reference=False)
    # Cut inside the IDAT data: IEND is missing.
    write("cut-file", base[: len(base) // 2], manifest, 13, 11, 2, 8, 0, reference=False)
    # Intact chunks around a deflate stream that ends after a few rows.
    data = image_data(make_pixels(13, 11, 2, 8), 13, 11, 8, 3, 0)
    comp = zlib.compressobj(9)
    part = comp.compress(data[: len(data) // 2]) + comp.flush(zlib.Z_SYNC_FLUSH)
    short = SIG + ihdr(13, 11, 8, 2, 0) + chunk(b"IDAT", part) + chunk(b"IEND", b"")
    write("short-data", short, manifest, 13, 11, 2, 8, 0, reference=False)
    # A damaged data byte (CRC mismatch in the second IDAT), a damaged IHDR CRC.
    damaged = bytearray(base)
    second = damaged.find(b"IDAT", damaged.find(b"IDAT", damaged.find(b"IDAT") + 4) + 4)
    damaged[second + 6] ^= 0x55
    write("crc-idat", bytes(damaged), manifest, 13, 11, 2, 8, 0, reference=False)
    bad_header = bytearray(base)
    bad_header[8 + 8 + 13] ^= 0xFF
    write("crc-ihdr", bytes(bad_header), manifest, 13, 11, 2, 8, 0, reference=False)
    # A header asking for 100000 x 100000 pixels over a few bytes.
    huge = SIG + ihdr(100000, 100000, 8, 6, 0) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")
    write("huge-header", huge, manifest, 100000, 100000, 6, 8, 0, reference=False)

    with open("manifest.txt", "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
