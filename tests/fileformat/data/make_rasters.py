#!/usr/bin/env python3
"""Writes the BMP, TGA and Radiance fixtures of the raster format tests into
raster/: files written by ImageMagick's convert from one small picture, and
files built here with struct (top-down rows, 4-bit run-length data, 16-bit
pixels, gray tables, damaged and truncated copies). Beside every picture the
decode the tests compare with goes into <name>.rgba: 8-bit red, green, blue,
alpha, top row first, as ImageMagick decodes the file (convert x rgba:-), or
as the struct layout defines it where ImageMagick cannot write the file,
or as convert decodes a repaired copy where it refuses a file our reader
repairs (a pixel data offset inside the colour table, a table shorter than
its bit count without a count of its own). ImageMagick decodes a few of
the hand-built cases its own way (BMP runs that pass the row's width wrap
on into the next row, TGA's right-to-left bit and 16-bit gray with alpha
are ignored); their references follow the rules of our readers, which the
tests name.

Run from this folder: python3 make_rasters.py (needs ImageMagick 6)."""

import os
import struct
import subprocess

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "raster")
W, H = 13, 7


def source():
    """A 13 x 7 picture with varied colours and a few translucent pixels."""
    b = bytearray()
    for y in range(H):
        for x in range(W):
            a = 255 if (x + y) % 3 else (x * 20) % 256
            b += bytes([(x * 19 + y * 7) % 256, (x * 5 + y * 31) % 256, (x * x + y * 11) % 256, a])
    return bytes(b)


def run(args, data=None):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def magick(name, options, prefix):
    """A file written by convert, and convert's own decode of it."""
    path = os.path.join(OUT, name)
    run(["convert", "-size", f"{W}x{H}", "-depth", "8", "rgba:-"] + options + [f"{prefix}:{path}"], source())
    reference(name)


def reference(name):
    # convert keeps a TGA file's row order as an orientation tag; turned
    # upright, its decode is the picture as the file shows it.
    path = os.path.join(OUT, name)
    write(name + ".rgba", run(["convert", path, "-auto-orient", "-depth", "8", "rgba:-"]))


def bmp(width, height, bpp, rows, palette=b"", compression=0, header=40, extra=b"", colors_used=0):
    """A BMP file: rows are the stored rows in file order, already padded."""
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bpp, compression, len(rows), 2835, 2835,
                       colors_used, 0)
    info += extra
    info += b"\0" * (header - len(info))
    offset = 14 + len(info) + len(palette)
    return struct.pack("<HIHHI", 0x4D42, offset + len(rows), 0, 0, offset) + info + palette + rows


def reference_bmp(name, data, decoded=None):
    """A hand-built file and convert's decode of it, or of `decoded`: the same
    picture in a file convert takes."""
    write(name, data)
    if decoded is None:
        reference(name)
        return
    write("decoded.tmp.bmp", decoded)
    path = os.path.join(OUT, "decoded.tmp.bmp")
    write(name + ".rgba", run(["convert", path, "-depth", "8", "rgba:-"]))
    os.remove(path)


def rgba(pixels):
    return b"".join(bytes(p) for p in pixels)


def bmp_fixtures():
    magick("bmp1.bmp", ["-alpha", "off", "-monochrome"], "BMP3")
    magick("bmp4.bmp", ["-alpha", "off", "-colors", "16", "-type", "Palette"], "BMP3")
    magick("bmp8.bmp", ["-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "None"], "BMP3")
    magick("rle8.bmp", ["-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "RLE"], "BMP3")
    magick("rle8-few.bmp", ["-alpha", "off", "-colors", "3", "-type", "Palette", "-compress", "RLE"], "BMP3")
    magick("rgb24.bmp", ["-alpha", "off"], "BMP3")
    magick("argb32.bmp", ["-type", "TrueColorAlpha"], "BMP")
    magick("rgb565.bmp", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], "BMP")
    magick("rgb555.bmp", ["-alpha", "off", "-define", "bmp:subtype=RGB555"], "BMP")
    magick("argb1555.bmp", ["-define", "bmp:subtype=ARGB1555"], "BMP")
    # convert reads the one alpha bit as 128; a one-bit channel is 0 or 255.
    ref = bytearray(open(os.path.join(OUT, "argb1555.bmp.rgba"), "rb").read())
    for i in range(3, len(ref), 4):
        ref[i] = 255 if ref[i] else 0
    write("argb1555.bmp.rgba", bytes(ref))

    # Top-down copies of the 24-bit and 8-bit files: negative height, rows reversed.
    for name in ("rgb24", "bmp8"):
        data = open(os.path.join(OUT, name + ".bmp"), "rb").read()
        offset = struct.unpack_from("<I", data, 10)[0]
        width, height, bpp = struct.unpack_from("<i", data, 18)[0], struct.unpack_from("<i", data, 22)[0], \
            struct.unpack_from("<H", data, 28)[0]
        row = ((bpp * width + 7) // 8 + 3) & ~3
        rows = [data[offset + i * row: offset + (i + 1) * row] for i in range(height)]
        flipped = bytearray(data[:offset] + b"".join(reversed(rows)))
        struct.pack_into("<i", flipped, 22, -height)
        write(name + "-topdown.bmp", bytes(flipped))
        write(name + "-topdown.bmp.rgba", open(os.path.join(OUT, name + ".bmp.rgba"), "rb").read())

    # 8-bit gray: a 256-entry gray ramp loads as a gray plane; a ramp with
    # one entry off gray, or of 255 entries, as RGB.
    width, height = 5, 3
    indices = [[(x * 50 + y * 7) % 256 for x in range(width)] for y in range(height)]
    rows = b"".join(bytes(r) + b"\0" * 3 for r in reversed(indices))
    ramp = b"".join(bytes([i, i, i, 0]) for i in range(256))
    write("gray8.bmp", bmp(width, height, 8, rows, ramp))
    expected = rgba([(v, v, v, 255) for r in indices for v in r])
    write("gray8.bmp.rgba", expected)
    off = bytearray(ramp)
    off[4 * 9] = 8  # entry 9: blue differs from red
    write("gray8-offgray.bmp", bmp(width, height, 8, rows, bytes(off)))
    write("gray8-offgray.bmp.rgba", rgba([(v, v, 8 if v == 9 else v, 255) for r in indices for v in r]))

    # 4-bit run-length data (ImageMagick writes none): runs alternating
    # nibbles, an absolute run of 5 with its pad byte, a delta, end of line
    # and end of bitmap. 8 x 4 pixels, bottom-up.
    palette = b"".join(bytes([i * 16, 255 - i * 16, i * 8, 0]) for i in range(16))
    codes = bytes([
        5, 0x12, 3, 0x34, 0, 0,                    # row 0: 1 2 1 2 1, 3 4 3; its end of line
        0, 5, 0x56, 0x78, 0x90, 0, 0, 0,           # row 1: absolute 5 6 7 8 9, pad byte, end of line
        8, 0xAB, 0, 0,                             # row 2: A B A B A B A B
        2, 0xCC, 0, 2, 3, 0, 1, 0xDD, 0, 1,        # row 3: C C, skip 3, D, then end of bitmap
    ])
    # Decoded rows in file order (bottom-up): the plane shows them reversed.
    stored = [
        [1, 2, 1, 2, 1, 3, 4, 3],
        [5, 6, 7, 8, 9, 0, 0, 0],
        [0xA, 0xB] * 4,
        [0xC, 0xC, 0, 0, 0, 0xD, 0, 0],
    ]
    write("rle4.bmp", bmp(8, 4, 4, codes, palette, compression=2, colors_used=16))
    entry = lambda i: (palette[4 * i + 2], palette[4 * i + 1], palette[4 * i], 255)
    write("rle4.bmp.rgba", rgba([entry(i) for r in reversed(stored) for i in r]))

    # 8-bit run-length edge cases in one 8 x 3 picture: a run longer than
    # the row, a delta across the row end, end of bitmap.
    palette8 = b"".join(bytes([i, 2 * i % 256, 255 - i, 0]) for i in range(256))
    codes8 = bytes([
        20, 7,                      # row 0: run of 20 cut to 8
        0, 0,                       # its end of line (skipped at the next row's start)
        3, 9, 0, 3, 1, 2, 3, 0,     # row 1: 9 9 9 1 2 3 (odd absolute run padded)
        0, 2, 3, 1,                 # delta 3 right, 1 down: 2 zeros here, 9 owed
        2, 4, 0, 1,                 # row 2 gets 8 zeros from the owed skip... then row 3
    ])
    stored8 = [[7] * 8, [9, 9, 9, 1, 2, 3, 0, 0], [0] * 8]
    write("rle8-edges.bmp", bmp(8, 3, 8, codes8, palette8, compression=1, colors_used=256))
    entry8 = lambda i: (palette8[4 * i + 2], palette8[4 * i + 1], palette8[4 * i], 255)
    write("rle8-edges.bmp.rgba", rgba([entry8(i) for r in reversed(stored8) for i in r]))

    # A 1-bit file whose colours-used field gives a single entry: index 1
    # lies past the table and has no colour (refused, as convert refuses it).
    bits = bytes([0b10100000, 0, 0, 0])
    write("bmp1-short-table.bmp", bmp(3, 1, 1, bits, bytes([10, 20, 30, 0]), colors_used=1))

    # The same for 8-bit indexes: a table of 2 entries, an index of 3.
    write("bmp8-index-past-table.bmp", bmp(2, 1, 8, bytes([1, 3, 0, 0]), bytes([0, 0, 255, 0, 0, 255, 1, 0]),
                                           colors_used=2))

    # An absolute RLE4 run of 3 pixels (1, 2, 3) ended by the end of the
    # bitmap, as bmpsuite's pal4rle.bmp ends: convert reads red, green, blue.
    table = bytes([0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
    reference_bmp("rle4-odd-run-eob.bmp", bmp(3, 1, 4, bytes([0, 3, 0x12, 0x30, 0, 1]), table, compression=2,
                                              colors_used=4))

    # An RLE4 row whose absolute run of 9 pixels passes the width of 7 (and
    # its padding pixel): the row keeps its 7, and the load is one with
    # damage. convert carries the rest into the next row.
    codes = bytes([0, 9, 0x12, 0x31, 0x23, 0x12, 0x30, 0, 0, 0, 0, 1])
    write("rle4-past-width.bmp", bmp(7, 2, 4, codes, table, compression=2, colors_used=4))
    entry4 = lambda i: (table[4 * i + 2], table[4 * i + 1], table[4 * i], 255)
    write("rle4-past-width.bmp.rgba", rgba([entry4(0)] * 7 + [entry4(i) for i in (1, 2, 3, 1, 2, 3, 1)]))

    # An RLE8 run of 4 pixels in a row of 2 (the rest of the row's padded 4
    # bytes is no room for pixels): the row keeps 2, read with damage.
    write("rle8-past-width.bmp", bmp(2, 2, 8, bytes([4, 1, 0, 1]), table, compression=1, colors_used=4))
    write("rle8-past-width.bmp.rgba", rgba([(0, 0, 0, 255)] * 2 + [entry4(1)] * 2))

    # A pixel data offset that points into the colour table (54, the table's
    # start): the pixels follow the table, read with damage; convert reads
    # the copy whose offset says so.
    data8 = open(os.path.join(OUT, "bmp8.bmp"), "rb").read()
    moved = bytearray(data8)
    struct.pack_into("<I", moved, 10, 54)
    reference_bmp("bmp8-offset-in-table.bmp", bytes(moved), data8)
    # An 8-bit table of 20 entries without a colours-used count, the pixels
    # right after it: the table ends where the pixels begin (convert takes
    # 256 entries; it reads the copy that counts 20).
    short = b"".join(bytes([10 * i, 200 - 5 * i, 7 * i, 0]) for i in range(20))
    pixels = b"".join(bytes([(x + 3 * y) % 20 for x in range(5)]) + b"\0" * 3 for y in range(3))
    reference_bmp("bmp8-implied-short-table.bmp", bmp(5, 3, 8, pixels, short),
                  bmp(5, 3, 8, pixels, short, colors_used=20))

    # The 24-bit file without the last padding byte of its last row: whole.
    write("rgb24-no-last-pad.bmp", open(os.path.join(OUT, "rgb24.bmp"), "rb").read()[:-1])

    # An OS/2 bitmap (12-byte header), as convert writes it.
    run(["convert", "-size", f"{W}x{H}", "-depth", "8", "rgba:-", "-alpha", "off",
         "BMP2:" + os.path.join(OUT, "os2-header.bmp")], source())

    # 32-bit without masks: alpha all zero loads opaque; one non-zero keeps it.
    px = [(10, 20, 30, 0), (40, 50, 60, 0)]
    write("bgra-zero-alpha.bmp", bmp(2, 1, 32, rgba([(b, g, r, a) for r, g, b, a in px])))
    write("bgra-zero-alpha.bmp.rgba", rgba([(r, g, b, 255) for r, g, b, a in px]))
    px = [(10, 20, 30, 0), (40, 50, 60, 7)]
    write("bgra-alpha.bmp", bmp(2, 1, 32, rgba([(b, g, r, a) for r, g, b, a in px])))
    write("bgra-alpha.bmp.rgba", rgba(px))

    # Damaged copies: cut inside the last row (loads, the rest zero), cut
    # two rows short, a huge size claimed by a tiny file, a colour table
    # past the end, a run-length code with a bit count it does not fit.
    data = open(os.path.join(OUT, "rgb24.bmp"), "rb").read()
    write("damaged-last-row.bmp", data[:-20])
    write("damaged-rows.bmp", data[:-2 * 40 - 5])
    huge = bytearray(data)
    struct.pack_into("<ii", huge, 18, 200000, 200000)
    write("damaged-huge.bmp", bytes(huge))
    data8 = open(os.path.join(OUT, "bmp8.bmp"), "rb").read()
    table = bytearray(data8[:200])
    write("damaged-table.bmp", bytes(table))
    bad = bytearray(data)
    struct.pack_into("<I", bad, 30, 1)  # RLE8 with 24 bits per pixel
    write("damaged-rle24.bmp", bytes(bad))
    negative = bytearray(data)
    struct.pack_into("<i", negative, 22, -2147483648)
    write("damaged-minheight.bmp", bytes(negative))


def tga(width, height, image_type, depth, descriptor, pixels, cmap=b"", cmap_len=0, entry=0, ident=b""):
    header = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if cmap_len else 0, image_type, 0, cmap_len, entry,
                         0, 0, width, height, depth, descriptor)
    return header + ident + cmap + pixels


def tga_fixtures():
    magick("tga24.tga", ["-alpha", "off"], "TGA")
    magick("tga24-topleft.tga", ["-alpha", "off", "-orient", "TopLeft"], "TGA")
    magick("tga32.tga", [], "TGA")
    magick("tga32-rle.tga", ["-compress", "RLE"], "TGA")
    magick("tga24-rle.tga", ["-alpha", "off", "-compress", "RLE"], "TGA")
    magick("tga-gray.tga", ["-alpha", "off", "-colorspace", "Gray", "-type", "Grayscale"], "TGA")
    magick("tga-gray-rle.tga", ["-alpha", "off", "-colorspace", "Gray", "-type", "Grayscale", "-compress", "RLE"],
           "TGA")
    magick("tga-mapped.tga", ["-alpha", "off", "-colors", "20", "-type", "Palette"], "TGA")
    magick("tga-mapped-rle.tga", ["-alpha", "off", "-colors", "20", "-type", "Palette", "-compress", "RLE"], "TGA")

    # 16-bit pixels, right-to-left, top-down: 3 x 2.
    values = [[0x7FFF, 0x8000, 0x0421], [0x7C00, 0x03E0, 0x001F]]
    widen = lambda v: (v << 3) | (v >> 2)
    color = lambda v: (widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31), 255)
    stored = b"".join(struct.pack("<HHH", *reversed(r)) for r in values)
    write("tga16-rtl-top.tga", tga(3, 2, 2, 16, 0x30, stored))
    write("tga16-rtl-top.tga.rgba", rgba([color(v) for r in values for v in r]))

    # Gray with alpha (16 bits) run-length, bottom-up: 4 x 2.
    rows = [[(10, 255), (10, 255), (10, 255), (20, 128)], [(0, 0), (1, 2), (3, 4), (5, 6)]]
    packets = bytes([0x82, 10, 255, 0x00, 20, 128]) + bytes([0x03, 0, 0, 1, 2, 3, 4, 5, 6])
    write("tga-gray16-rle.tga", tga(4, 2, 11, 16, 0x08, packets))
    write("tga-gray16-rle.tga.rgba", rgba([(g, g, g, a) for r in reversed(rows) for g, a in r]))

    # Colour-mapped with 16-bit and 32-bit entries, one index past the map.
    cmap16 = struct.pack("<HH", 0x7C00, 0x03E0)
    write("tga-map16.tga", tga(3, 1, 1, 8, 0x20, bytes([0, 1, 2]), cmap16, 2, 16))
    write("tga-map16.tga.rgba", rgba([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 0, 0)]))
    cmap32 = bytes([1, 2, 3, 4, 5, 6, 7, 8])
    write("tga-map32.tga", tga(2, 1, 1, 8, 0x20, bytes([1, 0]), cmap32, 2, 32))
    write("tga-map32.tga.rgba", rgba([(7, 6, 5, 8), (3, 2, 1, 4)]))

    # A true-colour file that carries a map (skipped), with an image ID.
    write("tga24-with-map.tga", tga(1, 1, 2, 24, 0, bytes([30, 20, 10]), bytes(9), 3, 24, b"id!"))
    write("tga24-with-map.tga.rgba", rgba([(10, 20, 30, 255)]))

    # 32-bit pixels with all alpha bytes zero stay transparent.
    write("tga32-zero-alpha.tga", tga(2, 1, 2, 32, 0, bytes([1, 2, 3, 0, 4, 5, 6, 0])))
    write("tga32-zero-alpha.tga.rgba", rgba([(3, 2, 1, 0), (6, 5, 4, 0)]))

    # Damaged: last row cut (loads, rest zero), two rows cut, run-length
    # data cut inside a raw packet of the last row, a header the probe refuses.
    data = open(os.path.join(OUT, "tga24-topleft.tga"), "rb").read()
    body = data[:18 + W * H * 3]
    write("damaged-last-row.tga", body[:-6])
    write("damaged-rows.tga", body[:-2 * W * 3 - 1])
    write("damaged-rle.tga", tga(4, 2, 10, 24, 0x20, bytes([0x03]) + bytes(12) + bytes([0x03, 1, 2, 3, 4, 5])))

    # Packets that cross the end of a row: a gray raw packet of 3 pixels in
    # rows of 2 (as Pillow's cross_scan_line.tga), and 24-bit runs and raw
    # packets spanning rows of 3. convert carries them on.
    write("tga-gray-rle-crossing.tga", tga(2, 2, 11, 8, 0, bytes([0x02, 0, 255, 255, 0x00, 0])))
    reference("tga-gray-rle-crossing.tga")
    packets = bytes([0x84, 1, 2, 3, 0x02, 9, 9, 9, 4, 5, 6, 7, 8, 9, 0x80, 10, 20, 30])
    write("tga24-rle-crossing.tga", tga(3, 3, 10, 24, 0x20, packets))
    reference("tga24-rle-crossing.tga")
    write("not-a-tga.tga", b"GIF89a" + bytes(40))


def hdr_fixtures():
    # Flat RGBE data of a 5 x 3 picture, and ImageMagick's copy. All values
    # stay below 1, which convert keeps without its high-dynamic-range build.
    rgbe = bytearray()
    for y in range(3):
        for x in range(5):
            rgbe += bytes([(x * 40 + 10) % 256, (y * 60 + 20) % 256, (x * y * 30 + 5) % 256, 124 + x])
    head = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=0.5\nEXPOSURE=2.0\n\n-Y 3 +X 5\n"
    write("flat.hdr", head + bytes(rgbe))
    write("flat.hdr.rgbe", bytes(rgbe))
    run(["convert", os.path.join(OUT, "flat.hdr"), os.path.join(OUT, "magick-rle.hdr")])
    # A wider picture ImageMagick encodes with runs (8 <= width <= 32767).
    rgbe = bytearray()
    for y in range(4):
        for x in range(40):
            rgbe += bytes([100 if x < 20 else 200, (x * 7) % 256, 50, 127 + (y & 1)])
    write("wide-flat.hdr", b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 40\n" + bytes(rgbe))
    write("wide-flat.hdr.rgbe", bytes(rgbe))
    run(["convert", os.path.join(OUT, "wide-flat.hdr"), os.path.join(OUT, "wide-magick-rle.hdr")])
    write("damaged.hdr", open(os.path.join(OUT, "wide-magick-rle.hdr"), "rb").read()[:-30])


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    bmp_fixtures()
    tga_fixtures()
    hdr_fixtures()
