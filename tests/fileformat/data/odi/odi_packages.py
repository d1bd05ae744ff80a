#!/usr/bin/env python3
"""OpenDocument-image packages for the round-trip and hostile-package tables,
made with Python's zipfile, and the judge of what the package writer wrote.

Standard input holds one line: "make DIR" writes the packages into DIR;
"judge DIR ROW..." reads, for each row, DIR/ROW.odi (the source),
DIR/ROW.first.odi (its save) and DIR/ROW.second.odi (the save of the first
read back) and prints "ROW ok" or "ROW <fault>" per row; "names DIR
FILE..." prints, for each DIR/FILE, zipfile's namelist as one line of JSON.

Round-trip rows (ROW.odi): the PNG member is written here byte by byte
(non-interlaced, filter 0), so that every colour type at 8 and 16 bits and
the iCCP, pHYs and tEXt chunks are what this script put there; pixel (x, y)
of channel c is (x * 37 + y * 91 + c * 53) * 4099 at 16 bits (its high byte
at 8), alpha never opaque. The judge decodes the saved PNG member itself
(zlib and PNG's five filters) and holds it against the source's samples,
profile bytes (an RGB source without a profile may come back with the
working profile) and pHYs values; the second save's members must be the first
save's, byte for byte; the mimetype member first and stored; content.xml
well formed by xmllint.

Member rows (members_*.odi): packages such as other programs write, with
members beside the three the reader takes (a thumbnail, META-INF/manifest.xml,
settings and styles, other pictures, a folder entry, twenty members, names
beyond ASCII); the image member may lie in a folder.

Hostile rows (hostile_*.odi): duplicate names, names with "../" or an
absolute path, sizes that differ from the data, members compressed by bzip2
or LZMA, a content.xml of exploding entities or cut short, and a member
named in code page 437.
"""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

MIME = b"application/vnd.oasis.opendocument.image"
W, H = 5, 3


def content(href):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document-content office:version="1.2"'
            ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
            ' xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"'
            ' xmlns:xlink="http://www.w3.org/1999/xlink"><office:body><office:image><draw:frame>'
            '<draw:image xlink:href="%s"/></draw:frame></office:image></office:body>'
            '</office:document-content>\n' % href).encode()


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def sample(x, y, c, depth, alpha_channel):
    v = ((x * 37 + y * 91 + c * 53) * 4099) & 0xFFFF
    if alpha_channel:
        v = min(v, 0xF000)  # never opaque, so that the alpha is kept
    return v if depth == 16 else v >> 8


def samples(color_type, depth):
    n = CHANNELS[color_type]
    has_alpha = color_type in (4, 6)
    return [[[sample(x, y, c, depth, has_alpha and c == n - 1) for c in range(n)] for x in range(W)]
            for y in range(H)]


def png(color_type, depth, icc=None, phys=None, text=None):
    rows = b""
    for row in samples(color_type, depth):
        rows += b"\x00" + b"".join(struct.pack(">H" if depth == 16 else "B", v) for px in row for v in px)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, color_type, 0, 0, 0))
    if icc is not None:
        out += chunk(b"iCCP", b"Profile\x00\x00" + zlib.compress(icc))
    if phys is not None:
        out += chunk(b"pHYs", struct.pack(">IIB", *phys))
    if text is not None:
        out += chunk(b"tEXt", text)
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def package(path, members):
    with zipfile.ZipFile(path, "w") as z:
        for name, data, method in members:
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)


def standard(path, image, name="Background.png", method=zipfile.ZIP_STORED):
    package(path, [("mimetype", MIME, zipfile.ZIP_STORED), ("content.xml", content(name), zipfile.ZIP_DEFLATED),
                   (name, image, method)])


def srgb():
    from PIL import ImageCms
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


# Round-trip rows: name -> (colour type, depth, profile, pHYs, tEXt).
def rows():
    return {
        "rgb8_srgb_300dpi": (2, 8, srgb(), (11811, 11811, 1), None),
        "rgba8_metre": (6, 8, None, (5000, 2500, 1), None),
        "rgb16_srgb": (2, 16, srgb(), (3937, 3937, 1), None),
        "rgba16_aspect": (6, 16, srgb(), (1, 2, 0), None),
        "grey8": (0, 8, None, (2835, 2835, 1), None),
        "grey16": (0, 16, None, (11811, 5906, 1), None),
        "greya8": (4, 8, None, (11811, 11811, 1), None),
        "greya16_text": (4, 16, None, (11811, 11811, 1), b"Comment\x00a text the PNG reader does not keep"),
    }


def patch_sizes(path, name, delta):
    """Adds delta to the declared uncompressed (and, stored, compressed) size
    of one member in its local header and its central directory entry."""
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
        end = data.rfind(b"PK\x05\x06")
        central = struct.unpack("<I", data[end + 16:end + 20])[0]
    stored = info.compress_type == zipfile.ZIP_STORED
    local = info.header_offset
    fields = [local + 22] + ([local + 18] if stored else [])
    at = central
    while data[at:at + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack("<HHH", data[at + 28:at + 34])
        if data[at + 46:at + 46 + n] == name.encode():
            fields += [at + 24] + ([at + 20] if stored else [])
        at += 46 + n + e + c
    for f in fields:
        struct.pack_into("<I", data, f, struct.unpack("<I", data[f:f + 4])[0] + delta)
    open(path, "wb").write(bytes(data))


def make(folder):
    for row, (ct, depth, icc, phys, text) in rows().items():
        standard(os.path.join(folder, row + ".odi"), png(ct, depth, icc, phys, text))
    image = png(2, 8)
    other = png(0, 8)
    h = lambda name: os.path.join(folder, "hostile_" + name + ".odi")
    S, D, B, L = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA
    import warnings
    warnings.simplefilter("ignore")  # zipfile warns of the duplicate names it is asked to write
    package(h("dup_image"), [("mimetype", MIME, S), ("content.xml", content("Background.png"), D),
                             ("Background.png", image, S), ("Background.png", other, S)])
    package(h("dup_case"), [("mimetype", MIME, S), ("content.xml", content("Background.png"), D),
                            ("Background.png", image, S), ("background.PNG", other, S)])
    package(h("dup_content"), [("mimetype", MIME, S), ("content.xml", content("Background.png"), D),
                               ("content.xml", content("Other.png"), D), ("Background.png", image, S),
                               ("Other.png", other, S)])
    package(h("dup_mimetype"), [("mimetype", MIME, S), ("mimetype", MIME, S),
                                ("content.xml", content("Background.png"), D), ("Background.png", image, S)])
    standard(h("dotdot"), image, "../Background.png")
    standard(h("absolute"), image, "/tmp/Background.png")
    # Names a file beside the package's folder, which no member holds.
    package(h("outside"), [("mimetype", MIME, S), ("content.xml", content("../outside.png"), D),
                           ("Background.png", image, S)])
    open(os.path.join(os.path.dirname(os.path.abspath(folder)), "outside.png"), "wb").write(image)
    for name, delta, method in (("larger_stored", 7, S), ("smaller_stored", -7, S),
                                ("larger_deflated", 7, D), ("smaller_deflated", -7, D)):
        standard(h(name), image, method=method)
        patch_sizes(h(name), "Background.png", delta)
    standard(h("bzip2"), image, method=B)
    standard(h("lzma"), image, method=L)
    package(h("bzip2_content"), [("mimetype", MIME, S), ("content.xml", content("Background.png"), B),
                                 ("Background.png", image, S)])
    package(h("bzip2_mimetype"), [("mimetype", MIME, B), ("content.xml", content("Background.png"), D),
                                  ("Background.png", image, S)])
    # content.xml of entities that expand a billion-fold, and one cut short
    # before its image element.
    entities = '<!ENTITY a0 "xxxxxxxxxx">' + "".join(
        '<!ENTITY a%d "%s">' % (i, ("&a%d;" % (i - 1)) * 10) for i in range(1, 10))
    laughs = content("Background.png").replace(b"<office:document-content",
                                               b"<!DOCTYPE office:document-content [" + entities.encode() +
                                               b"]><office:document-content", 1)
    laughs = laughs.replace(b"<draw:frame>", b"<draw:frame><draw:caption>&a9;</draw:caption>")
    package(h("laughs"), [("mimetype", MIME, S), ("content.xml", laughs, D), ("Background.png", image, S)])
    cut = content("Background.png")
    cut = cut[:cut.index(b"<draw:frame>")]
    package(h("cut_content"), [("mimetype", MIME, S), ("content.xml", cut, D), ("Background.png", image, S)])
    # xmllint refuses both as well.
    for xml in (laughs, cut):
        assert subprocess.run(["xmllint", "--noout", "-"], input=xml, capture_output=True).returncode != 0
    # A name in code page 437 (no UTF-8 flag): the byte 0x81 is u with
    # diaeresis, as content.xml names it.
    path = h("cp437")
    package(path, [("mimetype", MIME, S), ("content.xml", content("Bild_\u00fc.png"), D),
                   ("Bild_#.png", image, S)])
    data = open(path, "rb").read().replace(b"Bild_#.png", b"Bild_\x81.png")
    open(path, "wb").write(data)
    with zipfile.ZipFile(path) as z:
        assert z.namelist()[2] == "Bild_\u00fc.png" and not z.infolist()[2].flag_bits & 0x800


MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"'
            ' manifest:version="1.2">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
            '<manifest:file-entry manifest:full-path="Background.png" manifest:media-type="image/png"/>'
            '</manifest:manifest>\n' % MIME.decode()).encode()


# Member rows: name -> (image member, members beside the three, in archive
# order after mimetype; the image member and content.xml go where "*" and
# "@" stand, so that some other members come before them).
def member_rows():
    xml = b'<?xml version="1.0" encoding="UTF-8"?><office:document-settings/>'
    return {
        "none": ("Background.png", ["@", "*"]),
        "thumbnail": ("Background.png", ["@", "*", "Thumbnails/thumbnail.png"]),
        "manifest": ("Background.png", ["META-INF/manifest.xml", "@", "*"]),
        "several": ("Background.png", ["@", "settings.xml", "*", "styles.xml", "meta.xml", "Pictures/other.png"]),
        "folder": ("Pictures/Background.png", ["Pictures/", "@", "*"]),
        "nine": ("Background.png", ["@", "*"] + ["extra/%d.xml" % i for i in range(9)]),
        "many": ("Background.png", ["@", "*"] + ["extra/%02d.xml" % i for i in range(20)]),
        "unicode": ("Bild_\u00fc.png", ["@", "*", "Vorschau/\u00dcbersicht.png", "\u8a2d\u5b9a.xml",
                                       "caf\u00e9 \u2014 notes.txt"]),
    }, xml


def make_members(folder):
    rows, xml = member_rows()
    image = png(2, 8)
    for row, (name, members) in rows.items():
        entries = [("mimetype", MIME, zipfile.ZIP_STORED)]
        for member in members:
            if member == "@":
                entries.append(("content.xml", content(name), zipfile.ZIP_DEFLATED))
            elif member == "*":
                entries.append((name, image, zipfile.ZIP_STORED))
            elif member.endswith("/"):
                entries.append((member, b"", zipfile.ZIP_STORED))
            elif member.endswith(".png"):
                entries.append((member, png(0, 8), zipfile.ZIP_STORED))
            elif member == "META-INF/manifest.xml":
                entries.append((member, MANIFEST, zipfile.ZIP_DEFLATED))
            else:
                entries.append((member, xml, zipfile.ZIP_DEFLATED))
        path = os.path.join(folder, "members_" + row + ".odi")
        package(path, entries)
        with zipfile.ZipFile(path) as z:
            assert z.namelist() == [e[0] for e in entries], z.namelist()


def unfilter(raw, width, height, bpp):
    rowlen = width * bpp
    out, prev, at = [], bytearray(rowlen), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + rowlen])
        at += 1 + rowlen
        for i in range(rowlen):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(bytes(line))
        prev = line
    return out


def decode(data):
    """Header, chunks by kind and samples of a non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, {}
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        assert struct.unpack(">I", data[at + 8 + n:at + 12 + n])[0] == zlib.crc32(kind + body), kind
        chunks.setdefault(kind, []).append(body)
        at += 12 + n
    w, h, depth, ct, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][0])
    assert interlace == 0
    n = CHANNELS[ct]
    bpp = n * depth // 8
    lines = unfilter(zlib.decompress(b"".join(chunks[b"IDAT"])), w, h, bpp)
    step = 2 if depth == 16 else 1
    pixels = [[[int.from_bytes(line[(x * n + c) * step:(x * n + c + 1) * step], "big") for c in range(n)]
               for x in range(w)] for line in lines]
    return (w, h, depth, ct), chunks, pixels


def profile(chunks):
    if b"iCCP" not in chunks:
        return None
    body = chunks[b"iCCP"][0]
    zero = body.index(b"\x00")
    return zlib.decompress(body[zero + 2:])


def judge_row(folder, row):
    source = zipfile.ZipFile(os.path.join(folder, row + ".odi"))
    first = zipfile.ZipFile(os.path.join(folder, row + ".first.odi"))
    second = zipfile.ZipFile(os.path.join(folder, row + ".second.odi"))
    for z in (first, second):
        if z.testzip() is not None:
            return "a member's CRC is wrong"
        if z.namelist() != ["mimetype", "content.xml", "Background.png"]:
            return "members %s" % z.namelist()
        info = z.infolist()[0]
        if info.compress_type != zipfile.ZIP_STORED or info.extra or z.read("mimetype") != MIME:
            return "the mimetype member is not the stored type"
    for name in first.namelist():
        if first.read(name) != second.read(name):
            return "the second save's %s differs from the first's" % name
    lint = subprocess.run(["xmllint", "--noout", "-"], input=first.read("content.xml"), capture_output=True)
    if lint.returncode != 0:
        return "xmllint: " + lint.stderr.decode(errors="replace")
    header, chunks, pixels = decode(source.read("Background.png"))
    got_header, got_chunks, got_pixels = decode(first.read("Background.png"))
    if got_header != header:
        return "header %s, the source's %s" % (got_header, header)
    if got_pixels != pixels:
        return "the samples differ"
    # A source without a profile: a grey picture goes without one, an RGB
    # picture with the working profile its colours were taken in.
    if profile(chunks) is None and header[3] in (2, 6):
        if profile(got_chunks) is None:
            return "the RGB picture without a profile was saved without the working profile"
    elif profile(got_chunks) != profile(chunks):
        return "the profile's bytes differ (%s bytes, the source's %s)" % (
            len(profile(got_chunks) or b""), len(profile(chunks) or b""))
    if got_chunks.get(b"pHYs") != chunks.get(b"pHYs"):
        return "pHYs %s, the source's %s" % (
            [struct.unpack(">IIB", c) for c in got_chunks.get(b"pHYs", [])],
            [struct.unpack(">IIB", c) for c in chunks.get(b"pHYs", [])])
    return "ok"


def main():
    words = sys.stdin.read().split()
    if words[0] == "make":
        make(words[1])
        make_members(words[1])
    elif words[0] == "names":
        import json
        for name in words[2:]:
            with zipfile.ZipFile(os.path.join(words[1], name)) as z:
                print(json.dumps(z.namelist()))
    else:
        for row in (words[2:] or rows()):
            try:
                print(row, judge_row(words[1], row))
            except Exception as e:  # a file the judge cannot read is the row's fault
                print(row, "unreadable: %r" % e)


main()
