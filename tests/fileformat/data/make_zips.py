#!/usr/bin/env python3
"""Makes the zip archives the zip reader and library tests read.

Run from anywhere: python3 make_zips.py [output folder]. The pictures are
written by hand (PNG with zlib, JPEG as a baseline encoder of uniform 8x8
blocks), so that the tests can recompute every pixel from the formulas
below; the archives are written by Python's zipfile and, for the damaged
ones, patched afterwards.
"""

import io
import os
import struct
import sys
import warnings
import zipfile
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
DATE = (2021, 3, 4, 5, 6, 8)


# --- pictures -------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, pixel, pad_to=None, declared=None):
    """An 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a). pad_to makes the
    file exactly that long with a private ancillary chunk; declared writes
    another size into the header than the rows hold."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    w, h = declared or (width, height)
    body = png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    body += png_chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    end = png_chunk(b"IEND", b"")
    data = b"\x89PNG\r\n\x1a\n" + body
    if pad_to is not None:
        filler = pad_to - len(data) - len(end) - 12
        assert filler >= 0
        data += png_chunk(b"paDd", bytes(filler))
    data += end
    assert pad_to is None or len(data) == pad_to
    return data


def pattern_rgba(x, y):
    """The 12 x 8 library PNG and the top-level PNG."""
    return (x * 20, y * 30, (x + y) * 10, 255 - x * 10)


def flat(r, g, b):
    return lambda x, y: (r, g, b, 255)


DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))


def huffman_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def block_rgb(bx, by):
    """The colour of 8x8 block (bx, by) of the library JPEGs."""
    return (40 + 50 * bx, 200 - 60 * by, 90 + 20 * bx + 30 * by)


def jpeg(width, height, colour):
    """A baseline 4:4:4 JPEG whose 8x8 blocks are uniform: colour(bx, by)
    gives each block's (r, g, b). All quantisers are 1 and every block holds
    only its DC coefficient, so the decoder gives the colours back up to the
    YCbCr rounding."""
    assert width % 8 == 0 and height % 8 == 0
    out = bytearray(b"\xff\xd8")
    out += b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    out += b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, height, width, 3)
    for cid in (1, 2, 3):
        out += bytes([cid, 0x11, 0])
    dht_dc = bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALS)
    dht_ac = bytes([0x10]) + bytes([1] + [0] * 15) + bytes([0x00])  # only end-of-block, code "0"
    out += b"\xff\xc4" + struct.pack(">H", 2 + len(dht_dc) + len(dht_ac)) + dht_dc + dht_ac
    out += b"\xff\xda" + struct.pack(">HB", 12, 3)
    for cid in (1, 2, 3):
        out += bytes([cid, 0x00])
    out += bytes([0, 63, 0])

    dc = huffman_codes(DC_BITS, DC_VALS)
    bits = []

    def put(value, length):
        for i in range(length - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = colour(bx, by)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                   0.5 * r - 0.418688 * g - 0.081312 * b + 128)
            for c in range(3):
                value = int(round(8 * (ycc[c] - 128)))
                diff = value - previous[c]
                previous[c] = value
                size = abs(diff).bit_length()
                put(*dc[size])
                if size:
                    put(diff if diff >= 0 else diff + (1 << size) - 1, size)
                put(0, 1)  # end of block
    while len(bits) % 8:
        bits.append(1)
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    out += b"\xff\xd9"
    return bytes(out)


# --- archives -------------------------------------------------------------

def folder(name):
    info = zipfile.ZipInfo(name, DATE)
    info.external_attr = (0o40755 << 16) | 0x10
    return info, b""


def member(name, data, method=zipfile.ZIP_DEFLATED, date=DATE):
    info = zipfile.ZipInfo(name, date)
    info.external_attr = 0o644 << 16
    info.compress_type = method
    return info, data


def write_zip(path, members):
    with zipfile.ZipFile(path, "w") as z:
        for info, data in members:
            z.writestr(info, data)


def patch_member(path, name, **fields):
    """Rewrites header fields of one member in both its local and its
    central header: crc, compressed, uncompressed."""
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        info = z.getinfo(name)
        local = info.header_offset
    eocd = data.rfind(b"PK\x05\x06")
    central = struct.unpack_from("<I", data, eocd + 16)[0]
    pos = central
    while data[pos:pos + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack_from("<HHH", data, pos + 28)
        if data[pos + 46:pos + 46 + n] == name.encode():
            break
        pos += 46 + n + e + c
    else:
        raise SystemExit("member not found: " + name)
    offsets = {"crc": 0, "compressed": 4, "uncompressed": 8}
    for field, value in fields.items():
        struct.pack_into("<I", data, local + 14 + offsets[field], value)
        struct.pack_into("<I", data, pos + 16 + offsets[field], value)
    open(path, "wb").write(data)


def rewrite_name(path, placeholder, stored, flag_or=0):
    """Puts other name bytes of the same length in place of a member's
    placeholder name in its local and its central header, and sets
    general-purpose flag bits in both."""
    assert len(placeholder) == len(stored)
    data = bytearray(open(path, "rb").read())
    for signature, flags, name_at in ((b"PK\x03\x04", 6, 30), (b"PK\x01\x02", 8, 46)):
        pos = data.find(signature)
        while pos >= 0:
            if data[pos + name_at:pos + name_at + len(placeholder)] == placeholder:
                data[pos + name_at:pos + name_at + len(stored)] = stored
                struct.pack_into("<H", data, pos + flags, struct.unpack_from("<H", data, pos + flags)[0] | flag_or)
                break
            pos = data.find(signature, pos + 4)
        else:
            raise SystemExit("member not found: %r" % placeholder)
    open(path, "wb").write(data)


def unicode_path(text, stored):
    """The Info-ZIP Unicode Path extra field of a stored name."""
    body = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + text.encode("utf-8")
    return struct.pack("<HH", 0x7075, len(body)) + body


def zip64_sizes_zip(path, members):
    """An archive whose members keep their sizes only in the ZIP64 extended
    information field of both headers (the 32-bit fields hold 0xFFFFFFFF),
    as Info-ZIP's zip -fz and writers that always use ZIP64 leave them;
    offsets stay 32-bit. members: (name, data, method, crc or None)."""
    out, central = bytearray(), bytearray()
    for name, data, method, crc in members:
        packed = data if method == zipfile.ZIP_STORED else zlib.compress(data, 9)[2:-4]
        crc = zlib.crc32(data) if crc is None else crc
        extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x2164, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(name), len(extra)) + name + extra + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, 0, 0x2164, crc, 0xFFFFFFFF,
                               0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0o644 << 16, offset) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), len(out), 0)
    open(path, "wb").write(bytes(out + central + end))


def tiff_gray(width, height, pixels):
    """An uncompressed little-endian 8-bit grey TIFF of one strip: a sound
    picture the format manager's TIFF format reads."""
    entries = [(256, 3, width), (257, 3, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
               (273, 4, 8 + 2 + 12 * 8 + 4), (278, 3, height), (279, 4, len(pixels))]
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, value in entries:
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += struct.pack("<I", 0) + pixels
    return bytes(out)


def main():
    warnings.simplefilter("ignore")  # the duplicate name is meant
    os.makedirs(OUT, exist_ok=True)
    pattern_png = png(12, 8, pattern_rgba)
    surface_jpg = jpeg(32, 16, block_rgb)
    antique_jpg = jpeg(16, 8, lambda bx, by: (200, 120 + 40 * bx, 30))

    # The library: an explicit folder tree under 1-Classic, no folder entries
    # under 2-Pattern, an explicit and an empty folder under 3-Surface,
    # stored and deflated members, a member without "." and one at the top.
    library = os.path.join(OUT, "library.zip")
    write_zip(library, [
        folder("1-Classic/"),
        folder("1-Classic/1-Antique/"),
        member("1-Classic/1-Antique/011.jpg", antique_jpg, zipfile.ZIP_STORED),
        member("2-Pattern/5-Nature/005.png", pattern_png),
        member("2-Pattern/5-Nature/006.PNG", pattern_png, zipfile.ZIP_STORED),
        folder("3-Surface/"),
        member("3-Surface/001.jpg", surface_jpg),
        folder("3-Surface/Empty/"),
        member("3-Surface/notes", b"not a picture\n", zipfile.ZIP_STORED),
        member("top.png", pattern_png, zipfile.ZIP_STORED, (2020, 1, 2, 3, 4, 7)),
    ])

    # Thumbnails: sizes on both sides of the scaling and byte thresholds.
    write_zip(os.path.join(OUT, "thumbs.zip"), [
        member("400x300.png", png(400, 300, flat(200, 40, 40))),
        member("384x384.png", png(384, 384, flat(40, 200, 40))),
        member("at-limit.png", png(300, 300, flat(40, 40, 200), pad_to=460800)),
        member("over-limit.png", png(300, 300, flat(40, 40, 200), pad_to=460801)),
        member("noext", png(100, 50, flat(10, 20, 30))),
        member("surface.jpg", jpeg(64, 32, block_rgb)),
        member("broken.png", b"\x89PNG\r\n\x1a\nnothing more"),
    ])

    # Pictures the format manager cannot load: a JPEG whose stream holds no
    # image, a PNG cut after its signature; beside them a sound TIFF and a
    # sound JPEG.
    write_zip(os.path.join(OUT, "damaged-pictures.zip"), [
        member("3-Surface/cut.jpg", b"\xff\xd8\xff\xe0\x00\x02\xff\xd9"),
        member("3-Surface/cut.png", b"\x89PNG\r\n\x1a\nnothing more"),
        member("3-Surface/flat.tif", tiff_gray(2, 1, b"\x40\xc0")),
        member("3-Surface/001.jpg", surface_jpg),
    ])

    # Folders the reader adds, and names that are only names.
    write_zip(os.path.join(OUT, "nested.zip"), [
        member("a/b/c.png", pattern_png),
        member("a/b/d.png", pattern_png),
        folder("e/"),
        member("e/x.png", pattern_png),
        member("x.png", pattern_png),
        member("../evil.png", pattern_png),
        member("/abs/root.png", pattern_png),
        member("win\\file.png", pattern_png),
        member("dup.png", b"first"),
        member("dup.png", b"second"),
    ])

    # A member named "." is its own folder part; a name longer than the
    # reader's name buffer.
    write_zip(os.path.join(OUT, "odd-names.zip"), [
        folder("./"),
        member("a.png", pattern_png),
        member("./b.png", pattern_png),
        member("d/" + "n" * 1500 + ".png", pattern_png),
    ])

    # Folder entries without the MS-DOS folder attribute, as writers that
    # set no attributes leave them.
    plain = []
    for name in ("p/", "p/q/"):
        info, data = folder(name)
        info.external_attr = 0
        plain.append((info, data))
    plain.append(member("p/q/r.png", pattern_png))
    write_zip(os.path.join(OUT, "plain-folders.zip"), plain)

    # Damaged archives.
    good = os.path.join(OUT, "library.zip")
    whole = open(good, "rb").read()
    eocd = whole.rfind(b"PK\x05\x06")
    central = struct.unpack_from("<I", whole, eocd + 16)[0]
    damaged = bytearray(whole)
    damaged[central:central + 4] = b"XXXX"  # first central header's signature
    open(os.path.join(OUT, "damaged-directory.zip"), "wb").write(bytes(damaged))
    open(os.path.join(OUT, "truncated.zip"), "wb").write(whole[:central + 30])
    # A central directory that claims more entries than it holds.
    overcount = bytearray(whole)
    struct.pack_into("<HH", overcount, eocd + 8, 0xFFF0, 0xFFF0)
    open(os.path.join(OUT, "overcount.zip"), "wb").write(bytes(overcount))

    bad = os.path.join(OUT, "bad-members.zip")
    write_zip(bad, [
        member("bomb.png", pattern_png),
        member("short.png", pattern_png),
        member("crc.png", pattern_png),
        member("fine.png", pattern_png),
        member("huge.png", png(4, 4, flat(1, 2, 3), declared=(100000, 100000))),
    ])
    patch_member(bad, "bomb.png", uncompressed=300 << 20)
    patch_member(bad, "short.png", uncompressed=2 * len(pattern_png))
    patch_member(bad, "crc.png", crc=0x12345678)

    # Member names in every encoding, every compression method, an
    # encrypted member and two equal names, each member holding its own
    # bytes.
    kinds = os.path.join(OUT, "member-kinds.zip")
    # Names written later over placeholders of their length: code page 437
    # without the UTF-8 flag, and UTF-8 without the flag as macOS writes it.
    renamed = [("L\u00f6we.png", "cp437", b"cp437 oe"), ("Ma\u00dfe.png", "utf-8", b"utf-8 unflagged"),
               ("\u00c7a.png", "cp437", b"cp437 C cedilla"), ("\u00c9a.png", "cp437", b"cp437 E acute")]
    placeholders = []
    for i, (text, encoding, _) in enumerate(renamed):
        stored = text.encode(encoding)
        placeholders.append((("%d" % i).ljust(len(stored) - 4, "_").encode() + b".png", stored))
    upath = member("caf_.png", b"unicode path", zipfile.ZIP_STORED)
    upath[0].extra = unicode_path("caf\u00e9.png", b"caf_.png")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the equal names
        write_zip(kinds, [
            member(placeholders[0][0].decode(), renamed[0][2]),
            member("Stra\u00dfe/B\u00e4r.png", b"utf-8 flagged"),
            member(placeholders[1][0].decode(), renamed[1][2]),
            upath,
            member(placeholders[2][0].decode(), renamed[2][2]),
            member(placeholders[3][0].decode(), renamed[3][2]),
            member("stored.png", b"stored", zipfile.ZIP_STORED),
            member("bzip2.png", b"bzip2", zipfile.ZIP_BZIP2),
            member("lzma.png", b"lzma", zipfile.ZIP_LZMA),
            member("locked.png", b"locked", zipfile.ZIP_STORED),
            member("twice.png", b"first"),
            member("twice.png", b"second"),
        ])
    for placeholder, stored in placeholders:
        rewrite_name(kinds, placeholder, stored)
    rewrite_name(kinds, b"locked.png", b"locked.png", flag_or=1)
    with zipfile.ZipFile(kinds) as z:
        # Python reads a name without the UTF-8 flag as code page 437.
        assert [i.filename for i in z.infolist()][:6] == [
            "L\u00f6we.png", "Stra\u00dfe/B\u00e4r.png", "Ma\u251c\u0192e.png", "caf_.png", "\u00c7a.png",
            "\u00c9a.png"]

    # Local headers that disagree with the central directory: another name,
    # another method, another size (Python's reader refuses the first and
    # the third, unzip -t reads the first with a warning).
    disagreeing = os.path.join(OUT, "disagreeing.zip")
    write_zip(disagreeing, [
        member("name.png", pattern_png),
        member("method.png", pattern_png),
        member("size.png", pattern_png),
        member("fine.png", pattern_png),
    ])
    data = bytearray(open(disagreeing, "rb").read())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        name_at = z.getinfo("name.png").header_offset
        method_at = z.getinfo("method.png").header_offset
        size_at = z.getinfo("size.png").header_offset
    data[name_at + 30:name_at + 38] = b"NAME.png"
    struct.pack_into("<H", data, method_at + 8, 0)
    struct.pack_into("<I", data, size_at + 22, 1)
    open(disagreeing, "wb").write(bytes(data))

    zip64 = os.path.join(OUT, "zip64-sizes.zip")
    zip64_sizes_zip(zip64, [
        (b"deflated.png", b"deflated " * 20, zipfile.ZIP_DEFLATED, None),
        (b"stored.png", b"stored " * 20, zipfile.ZIP_STORED, None),
        (b"crc.png", b"wrong crc " * 20, zipfile.ZIP_DEFLATED, 0x12345678),
    ])
    with zipfile.ZipFile(zip64) as z:
        assert [(i.filename, i.file_size) for i in z.infolist()] == [
            ("deflated.png", 180), ("stored.png", 140), ("crc.png", 200)]
        assert z.read("deflated.png") == b"deflated " * 20 and z.read("stored.png") == b"stored " * 20

    # What Python's reader sees in the sound archives: name, size and CRC-32
    # of every member, one tab-separated line each.
    with open(os.path.join(OUT, "manifest.txt"), "w") as manifest:
        for archive in ("library.zip", "nested.zip", "thumbs.zip"):
            with zipfile.ZipFile(os.path.join(OUT, archive)) as z:
                for info in z.infolist():
                    manifest.write("%s\t%s\t%d\t%08x\n" % (archive, info.filename, info.file_size, info.CRC))


if __name__ == "__main__":
    main()
