#!/usr/bin/env python3
"""Writes the indexed (palette) pictures of the indexed-picture tests into this
folder, each beside <name>.rgba: the decode an outside reader gives, 8-bit
red, green, blue, alpha, top row first.

- PNG palette pictures at 1, 2, 4 and 8 bits (a full palette and a shorter
  one, without tRNS, with a tRNS shorter than the palette, with one for
  every entry, with one longer than the palette, which
  pngcheck calls invalid and libpng ignores; a 1-bit palette of 4 entries
  with a tRNS of 2 and of 3; palettes of the grey ramp of their depth,
  which are read as grey, with a tRNS), grey pictures with a tRNS
  key at 1, 2, 4, 8 and 16 bits and RGB ones at 8 and 16 bits (16-bit keys
  that differ from a sample in the low byte only, 2 and 8-bit keys past
  the depth's samples, which match no pixel): built here with struct
  and zlib, checked with pngcheck, decoded by ImageMagick (libpng).
- BMP colour tables of 1, 4 and 8 bits, biClrUsed 0 (2^n entries) and
  fewer entries, RLE8 of few colours: written by ImageMagick (bmp3:) and
  built here; decoded by ImageMagick.
- TGA colour maps of 15, 16, 24 and 32-bit entries, the map starting at
  index 0 and at 3, raw and run-length: built here; decoded by ImageMagick.
- TIFF palettes of 1, 2, 4 and 8 bits (ImageMagick) and tifffile's 8-bit
  palette with a ColorMap of 16-bit colours and one whose values all lie
  below 256 (8-bit colours, as some writers store them): decoded by
  libtiff's tiff2rgba (which reads the latter as 8-bit colours, "Assuming
  8-bit colormap"), read back by Pillow.
- PSD indexed pictures without resources, with the transparency index
  resource (1047) naming entry 40, naming 296 (no entry: 256 + 40) and
  0xFFFF (none), and the colour count resource (1046): built here; the
  colours are psd-tools' composite, the alpha 0 exactly at the pixels whose
  index the resource names (psd-tools does not read 1047); and indexed
  pictures of 16 and 1-bit samples, which ImageMagick refuses (no
  reference).

Run from anywhere with Debian's python3 (Pillow, numpy, tifffile,
psd-tools), ImageMagick 6, libtiff-tools and pngcheck:
  /usr/bin/python3 make_indexed.py"""

import os
import struct
import subprocess
import tempfile
import zlib

import numpy as np
import tifffile
from PIL import Image
from psd_tools import PSDImage

OUT = os.path.dirname(os.path.abspath(__file__))
W, H = 7, 5


def path(name):
    return os.path.join(OUT, name)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, check=True).stdout


def magick_rgba(name):
    # ImageMagick 6's own "-depth 8" rounds 16-bit samples down: its 16-bit
    # decode, each sample taken to the nearest 8-bit value.
    data = run(["convert", path(name), "-depth", "16", "-endian", "MSB", "rgba:-"])
    assert len(data) == W * H * 8, name
    return bytes((((data[i] << 8) | data[i + 1]) * 255 * 2 + 65535) // (2 * 65535) for i in range(0, len(data), 2))


def save_reference(name, rgba):
    with open(path(name + ".rgba"), "wb") as f:
        f.write(rgba)


def index_at(x, y, entries):
    return (x * 3 + y * 5) % entries


def colour(i):
    return ((i * 53 + 7) % 256, (i * 91 + 13) % 256, (i * 29 + 200) % 256, (i * 61 + 3) % 256)


def pack(values, depth):
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc, bits = (acc << depth) | v, bits + depth
        while bits >= 8:
            bits -= 8
            out.append((acc >> bits) & 255)
    if bits:
        out.append((acc << (8 - bits)) & 255)
    return bytes(out)


# PNG -----------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(name, depth, colour_type, rows, plte=None, trns=None, valid=True):
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 0))
    if plte is not None:
        data += chunk(b"PLTE", plte)
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows))) + chunk(b"IEND", b"")
    with open(path(name), "wb") as f:
        f.write(data)
    # pngcheck finds a tRNS longer than the palette invalid: libpng ignores it.
    assert (subprocess.run(["pngcheck", "-q", path(name)], stdout=subprocess.DEVNULL).returncode == 0) == valid, name
    save_reference(name, magick_rgba(name))


def make_png():
    for depth in (1, 2, 4, 8):
        full = 1 << depth
        for entries in (full, full // 2 + 1) if depth < 8 else (256, 5):
            plte = b"".join(bytes(colour(i)[:3]) for i in range(entries))
            rows = [pack([index_at(x, y, entries) for x in range(W)], depth) for y in range(H)]
            alphas = bytes(colour(i)[3] for i in range(entries))
            png(f"png-p{depth}-e{entries}.png", depth, 3, rows, plte)
            png(f"png-p{depth}-e{entries}-trns-short.png", depth, 3, rows, plte, alphas[: max(1, entries // 2)])
            png(f"png-p{depth}-e{entries}-trns-full.png", depth, 3, rows, plte, alphas)
            if entries < full:
                png(f"png-p{depth}-e{entries}-trns-long.png", depth, 3, rows, plte, alphas + b"\x10\x20", valid=False)
    # Palettes of the grey ramp of their depth (read as grey), the whole
    # ramp and at 8 bits its first 5 entries, with a short tRNS.
    for depth, entries in ((1, 2), (2, 4), (4, 16), (8, 256), (8, 5)):
        step = 255 // ((1 << depth) - 1)
        plte = b"".join(bytes([k * step] * 3) for k in range(entries))
        rows = [pack([index_at(x, y, entries) for x in range(W)], depth) for y in range(H)]
        alphas = bytes(colour(i)[3] for i in range(max(1, entries // 2)))
        png(f"png-p{depth}-e{entries}-grey-ramp-trns.png", depth, 3, rows, plte, alphas)
    # A palette of 4 entries at 1 bit, longer than its indexes reach: libpng
    # keeps the 2 they reach and judges the tRNS against them (pngcheck
    # calls the palette invalid).
    plte = b"".join(bytes(colour(i)[:3]) for i in range(4))
    rows = [pack([index_at(x, y, 2) for x in range(W)], 1) for y in range(H)]
    png("png-p1-e4-trns2.png", 1, 3, rows, plte, b"\x30\x90", valid=False)
    png("png-p1-e4-trns3.png", 1, 3, rows, plte, b"\x30\x90\x10", valid=False)
    for depth in (1, 2, 4, 8, 16):
        def grey(x, y):
            v = (x * 7 + y * 3) % 16
            return v % (1 << depth) if depth < 16 else v * 4099
        if depth < 16:
            rows = [pack([grey(x, y) for x in range(W)], depth) for y in range(H)]
        else:
            rows = [b"".join(struct.pack(">H", grey(x, y)) for x in range(W)) for y in range(H)]
        png(f"png-g{depth}-key.png", depth, 0, rows, trns=struct.pack(">H", grey(2, 1)))
        if depth == 16:
            png("png-g16-key-low-byte.png", 16, 0, rows, trns=struct.pack(">H", grey(2, 1) ^ 1))
        # A key past the depth's samples, whose low bits are a sample's:
        # libpng matches no pixel (and warns).
        if depth in (2, 8):
            png(f"png-g{depth}-key-past-range.png", depth, 0, rows, trns=struct.pack(">H", 0x100 + grey(2, 1)))

    def rgb(x, y):
        return ((x * 40) % 256, (y * 50) % 256, ((x + y) * 30) % 256)
    rows = [b"".join(bytes(rgb(x, y)) for x in range(W)) for y in range(H)]
    png("png-rgb8-key.png", 8, 2, rows, trns=struct.pack(">HHH", *rgb(2, 1)))
    r, g, b = rgb(2, 1)
    png("png-rgb8-key-past-range.png", 8, 2, rows, trns=struct.pack(">HHH", r, g + 0x100, b))
    # 16-bit samples whose low byte is the column's parity: the key of pixel
    # (2, 1) matches the even columns of its colour only.
    rows = [b"".join(struct.pack(">HHH", *(c * 257 + (x & 1) for c in rgb(x, y))) for x in range(W))
            for y in range(H)]
    png("png-rgb16-key.png", 16, 2, rows, trns=struct.pack(">HHH", *(c * 257 for c in rgb(2, 1))))
    png("png-rgb16-key-low-byte.png", 16, 2, rows, trns=struct.pack(">HHH", *(c * 257 + 1 for c in rgb(2, 1))))


# BMP -----------------------------------------------------------------------

def bmp(name, bits, clr_used, entries):
    table = b"".join(bytes([colour(i)[2], colour(i)[1], colour(i)[0], 0]) for i in range(entries))
    data = b""
    for y in range(H - 1, -1, -1):
        row = pack([index_at(x, y, entries) for x in range(W)], bits)
        data += row + b"\0" * (-len(row) % 4)
    offset = 14 + 40 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, W, H, 1, bits, 0, len(data), 2835, 2835, clr_used, 0)
    with open(path(name), "wb") as f:
        f.write(header + table + data)
    save_reference(name, magick_rgba(name))


def make_bmp():
    for bits in (1, 4, 8):
        bmp(f"bmp-{bits}-clrused0.bmp", bits, 0, 1 << bits)
    bmp("bmp-4-clrused5.bmp", 4, 5, 5)
    bmp("bmp-8-clrused6.bmp", 8, 6, 6)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.png")
        im = Image.new("RGB", (W, H))
        im.putdata([colour(index_at(x, y, 6))[:3] for y in range(H) for x in range(W)])
        im.save(source)
        for colours in (2, 16, 6):
            name = f"bmp-magick-c{colours}.bmp"
            run(["convert", source, "-colors", str(colours), "-type", "palette", "bmp3:" + path(name)])
            save_reference(name, magick_rgba(name))
        name = "bmp-magick-rle8.bmp"
        run(["convert", source, "-type", "palette", "-compress", "RLE", "bmp3:" + path(name)])
        save_reference(name, magick_rgba(name))


# TGA -----------------------------------------------------------------------

def tga_entry(bits, c):
    r, g, b, a = c
    if bits == 24:
        return bytes([b, g, r])
    if bits == 32:
        return bytes([b, g, r, a])
    v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
    return struct.pack("<H", v | (0x8000 if bits == 16 and a >= 128 else 0))


def make_tga():
    entries = 6
    for first in (0, 3):
        pixels = [first + index_at(x, y, entries) for y in range(H) for x in range(W)]
        for bits in (15, 16, 24, 32):
            for rle in (False, True):
                name = f"tga-map{bits}-first{first}{'-rle' if rle else ''}.tga"
                header = struct.pack("<BBBHHBHHHHBB", 0, 1, 9 if rle else 1, first, entries, bits, 0, 0, W, H, 8,
                                     0x20 | (8 if bits == 32 else 0))
                body = b"".join(bytes([0, p]) for p in pixels) if rle else bytes(pixels)
                with open(path(name), "wb") as f:
                    f.write(header + b"".join(tga_entry(bits, colour(i)) for i in range(entries)) + body)
                save_reference(name, magick_rgba(name))


# TIFF ----------------------------------------------------------------------

def libtiff_rgba(name):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rgba.tif")
        subprocess.run(["tiff2rgba", path(name), out], check=True, stderr=subprocess.DEVNULL)
        data = Image.open(out).convert("RGBA").tobytes()
    assert len(data) == W * H * 4, name
    return data


def make_tiff():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.png")
        im = Image.new("RGB", (W, H))
        im.putdata([colour(index_at(x, y, 16))[:3] for y in range(H) for x in range(W)])
        im.save(source)
        for colours in (2, 4, 16, 200):
            name = f"tiff-magick-c{colours}.tif"
            run(["convert", source, "-colors", str(colours), "-type", "palette", "tif:" + path(name)])
            save_reference(name, libtiff_rgba(name))
    index = np.array([[index_at(x, y, 6) for x in range(W)] for y in range(H)], dtype=np.uint8)
    eight = np.array([[colour(i)[c] for i in range(256)] for c in range(3)], dtype=np.uint16)
    tifffile.imwrite(path("tiff-colormap-16bit.tif"), index, photometric="palette", colormap=eight * 257)
    save_reference("tiff-colormap-16bit.tif", libtiff_rgba("tiff-colormap-16bit.tif"))
    tifffile.imwrite(path("tiff-colormap-8bit.tif"), index, photometric="palette", colormap=eight)
    save_reference("tiff-colormap-8bit.tif", libtiff_rgba("tiff-colormap-8bit.tif"))


# PSD -----------------------------------------------------------------------

def psd(name, transparency=None, count=None, depth=8):
    header = b"8BPS" + struct.pack(">H6xHIIHH", 1, 1, H, W, depth, 2)
    palette = bytes(colour(i)[c] for c in range(3) for i in range(256))
    blocks = b""
    for key, value in ((1046, count), (1047, transparency)):
        if value is not None:
            blocks += b"8BIM" + struct.pack(">HHI", key, 0, 2) + struct.pack(">H", value)
    indexes = [index_at(x, y, 7) * 40 for y in range(H) for x in range(W)]
    data = header + struct.pack(">I", 768) + palette + struct.pack(">I", len(blocks)) + blocks
    if depth == 16:
        samples = b"".join(struct.pack(">H", 257 * index) for index in indexes)
    elif depth == 1:
        samples = bytes([0xAA]) * H
    else:
        samples = bytes(indexes)
    data += struct.pack(">I", 0) + struct.pack(">H", 0) + samples
    with open(path(name), "wb") as f:
        f.write(data)
    if depth != 8:
        return  # refused, as ImageMagick refuses it; no reference
    rgb = PSDImage.open(path(name)).composite().convert("RGB").tobytes()
    rgba = bytearray()
    for i, index in enumerate(indexes):
        rgba += rgb[3 * i: 3 * i + 3] + bytes([0 if index == transparency else 255])
    save_reference(name, bytes(rgba))


def make_psd():
    psd("psd-indexed.psd")
    psd("psd-indexed-transparent40.psd", transparency=40, count=7)
    psd("psd-indexed-transparent296.psd", transparency=296, count=7)
    psd("psd-indexed-transparent-none.psd", transparency=0xFFFF, count=7)
    psd("psd-indexed-16bit.psd", depth=16)
    psd("psd-indexed-1bit.psd", depth=1)


if __name__ == "__main__":
    make_png()
    make_bmp()
    make_tga()
    make_tiff()
    make_psd()
