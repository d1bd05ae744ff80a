# The source files of the metadata table (MetadataTableTest.cpp), one set
# for each kind of bytes a file's text may hold: a JPEG, a TIFF, a WebP and
# a PNG built here byte by byte (Pillow codes the pictures), and PSDs
# edited with psd-tools from files of tests/data. Every text field of a
# file holds the kind's bytes. What the fields read as by each rule is
# worked out here with Python's own codecs, the oracle of the test:
#   exif     UTF-8 where the bytes are UTF-8, else Windows-1252 (its five
#            bytes without a character as the C1 controls of their numbers,
#            as exiftool and the web read them)
#   cp1252   Windows-1252 alone (IPTC without its UTF-8 mark)
#   xmp      UTF-8, each sequence that is no UTF-8 as U+FFFD
#   macroman Mac Roman (a PSD's Pascal names)
# Usage: metadata_sources.py OUT_DIR TESTS_DATA_DIR; prints the kinds and
# their readings as JSON. exif_sources.py builds on its pieces.

import io
import json
import struct
import sys
import zlib

import psd_tools
from PIL import Image
from psd_tools.constants import Resource
from psd_tools.psd.image_resources import AlphaNamesPascal, ImageResource

# The folders of the run (main sets them).
OUT = DATA = None

KINDS = [
    ("ascii", b"plain text"),
    ("utf8", "caf\u00e9 \u2013 \u201cq\u201d \u20ac \u0160".encode("utf-8")),
    ("cp1252", b"caf\xe9 \x96 \x93q\x94 \x80 \x8a \x81\x8d\x8f\x90\x9d"),
    ("latin1c1", b"J\xfcrgen \x85\x9b\xa0x"),
    ("brokenutf8", b"J\xc3(gen M\xc3\xbcller"),
    ("surrogates", b"a\xed\xa0\x80b\xed\xb0\x80c"),
]

UNDEFINED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


def cp1252(b):
    return "".join(chr(c) if c in UNDEFINED_1252 else bytes([c]).decode("cp1252") for c in b)


def exif_rule(b):
    try:
        return b.decode("utf-8")
    except UnicodeDecodeError:
        return cp1252(b)


# --- Tag directories -------------------------------------------------------

ASCII, SHORT, LONG, RATIONAL, UNDEFINED, BYTE = 2, 3, 4, 5, 7, 1


POINTERS = {34665: "exif", 34853: "gps", 330: "sub"}


def tag_block(directories, order=">", image=b"", image_tags=(), tiles=False):
    """A TIFF structure: directories is a list of (name, entries), the first
    the main one; entries are (tag, type, count, bytes). Pointer entries
    34665 (EXIF), 34853 (GPS) and 330 (SubIFDs) to the directories named so
    are added to the main one. image: the strip's bytes, pointed at by
    273/279 (by 324/325, one tile, with tiles); a 273 or 324 entry of a
    directory given with no bytes points at them too."""
    names = [n for n, _ in directories]
    dirs = [list(e) for _, e in directories]
    for tag, name in POINTERS.items():
        if name in names:
            dirs[0].append((tag, LONG, 1, None))
    if image:
        first, counts = (324, 325) if tiles else (273, 279)
        dirs[0] += [(first, LONG, 1, None), (counts, LONG, 1, struct.pack(order + "I", len(image)))]
    dirs = [sorted(d, key=lambda e: e[0]) for d in dirs]
    # Places: each directory, then its data, in order; the image last.
    at = 8
    places = []
    for d in dirs:
        places.append(at)
        at += 2 + 12 * len(d) + 4
        for _, _, _, v in d:
            if v is not None and len(v) > 4:
                at += len(v) + (len(v) & 1)
    image_at = at
    out = (b"MM" if order == ">" else b"II") + struct.pack(order + "HI", 42, 8)
    for k, d in enumerate(dirs):
        data_at = places[k] + 2 + 12 * len(d) + 4
        head, data = struct.pack(order + "H", len(d)), b""
        for tag, typ, count, v in d:
            if tag in POINTERS and v is None:
                v = struct.pack(order + "I", places[names.index(POINTERS[tag])])
            elif tag in (273, 324) and v is None:
                v = struct.pack(order + "I", image_at)
            if len(v) > 4:
                field = struct.pack(order + "I", data_at + len(data))
                data += v + b"\0" * (len(v) & 1)
            else:
                field = v + b"\0" * (4 - len(v))
            head += struct.pack(order + "HHI", tag, typ, count) + field
        out += head + struct.pack(order + "I", 0) + data
    return out + image


def ascii_entry(tag, text):
    return (tag, ASCII, len(text) + 1, text + b"\0")


def exif_directories(text, order=">", first_extra=()):
    ifd0 = [ascii_entry(t, text) for t in (270, 271, 272, 315, 33432, 269, 316, 285, 337)] + list(first_extra)
    comment = b"ASCII\0\0\0" + text
    exif = [ascii_entry(42036, text), ascii_entry(42032, text), (37510, UNDEFINED, len(comment), comment)]
    gps = [(0, BYTE, 4, b"\x02\x03\x00\x00"), ascii_entry(18, text)]
    return [("ifd0", ifd0), ("exif", exif), ("gps", gps)]


def iptc_block(text, marked):
    def dataset(record, number, data):
        return struct.pack(">BBBH", 0x1C, record, number, len(data)) + data

    block = dataset(1, 90, b"\x1b%G") if marked else b""
    block += dataset(2, 0, b"\x00\x04")
    if marked:
        return block + dataset(2, 120, text) + dataset(2, 5, text)
    return block + dataset(2, 120, text) + dataset(2, 80, text)


def xmp_packet(text):
    return (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
        b"<dc:creator><rdf:Seq><rdf:li>" + text + b"</rdf:li></rdf:Seq></dc:creator>"
        b'<dc:rights><rdf:Alt><rdf:li xml:lang="x-default">' + text + b"</rdf:li></rdf:Alt></dc:rights>"
        b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'
    )


def picture():
    image = Image.new("RGB", (16, 12))
    image.putdata([(16 * x, 20 * y, 128) for y in range(12) for x in range(16)])
    return image


def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg_with(image, segments):
    """A JPEG of the picture (Pillow's, quality 90) whose segments before
    its tables are the given bytes in place of the APPn segments Pillow
    writes."""
    coded = io.BytesIO()
    image.save(coded, "JPEG", quality=90)
    stream = coded.getvalue()
    # Past SOI and the APPn segments Pillow writes: the tables and the scan.
    at = 2
    while stream[at + 1] in range(0xE0, 0xF0):
        at += 2 + struct.unpack(">H", stream[at + 2 : at + 4])[0]
    return b"\xff\xd8" + segments + stream[at:]


def webp_with(image, exif_block, **options):
    """A lossless WebP of the picture (Pillow's) with the EXIF block."""
    coded = io.BytesIO()
    image.save(coded, "WEBP", lossless=True, exif=exif_block, **options)
    return coded.getvalue()


def jpeg(text):
    iptc = iptc_block(text, False)
    photoshop = b"Photoshop 3.0\0" + b"8BIM\x04\x04\0\0" + struct.pack(">I", len(iptc)) + iptc + b"\0" * (len(iptc) & 1)
    return jpeg_with(
        picture(),
        segment(0xE1, b"Exif\0\0" + tag_block(exif_directories(text)))
        + segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + xmp_packet(text))
        + segment(0xED, photoshop)
        + segment(0xFE, text),
    )


def tiff(text):
    image = picture().tobytes()
    layout = [
        (256, SHORT, 1, struct.pack("<H", 16)),
        (257, SHORT, 1, struct.pack("<H", 12)),
        (258, SHORT, 3, struct.pack("<HHH", 8, 8, 8)),
        (259, SHORT, 1, struct.pack("<H", 1)),
        (262, SHORT, 1, struct.pack("<H", 2)),
        (277, SHORT, 1, struct.pack("<H", 3)),
        (278, SHORT, 1, struct.pack("<H", 12)),
        (700, BYTE, len(xmp_packet(text)), xmp_packet(text)),
        (33723, UNDEFINED, len(iptc_block(text, True)), iptc_block(text, True)),
    ]
    return tag_block(exif_directories(text, "<", layout), "<", image)


def webp(text):
    ifd0 = [ascii_entry(t, text) for t in (270, 271, 272, 315, 33432, 269, 316, 285, 337)]
    exif = [ascii_entry(42036, text), ascii_entry(42032, text)]
    gps = [(0, BYTE, 4, b"\x02\x03\x00\x00"), ascii_entry(18, text)]
    return webp_with(picture(), tag_block([("ifd0", ifd0), ("exif", exif), ("gps", gps)], "<"), xmp=xmp_packet(text))


def png(text):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(range(y, y + 48)) for y in range(12))
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 12, 8, 2, 0, 0, 0))
        + chunk(b"tEXt", b"Author\0" + text)
        + chunk(b"zTXt", b"Comment\0\0" + zlib.compress(text))
        + chunk(b"iTXt", b"Description\0\0\0en\0\0" + text)
        + chunk(b"IDAT", zlib.compress(rows))
        + chunk(b"IEND", b"")
    )


def psd_main(text, path):
    psd = psd_tools.PSDImage.open(DATA + "/faults/pascal_latin1.psd")
    psd._record.layer_and_mask_information.layer_info.layer_records[0].name = text.decode("mac_roman")
    resources = psd._record.image_resources
    resources[1058] = ImageResource(key=1058, name="", data=tag_block(exif_directories(text)))
    resources[1028] = ImageResource(key=1028, name="", data=iptc_block(text, False))
    resources[1060] = ImageResource(key=1060, name="", data=xmp_packet(text))
    psd.save(path)


def psd_path(text, path):
    psd = psd_tools.PSDImage.open(DATA + "/psd-editor/unicode_pathname.psd")
    psd._record.image_resources[2000].name = text.decode("mac_roman")
    psd.save(path)


def psd_channel(text, path):
    psd = psd_tools.PSDImage.open(DATA + "/psd-editor/opacity-fill.psd")
    resources = psd._record.image_resources
    resources[Resource.ALPHA_NAMES_PASCAL].data = AlphaNamesPascal([text.decode("mac_roman")])
    del resources[Resource.ALPHA_NAMES_UNICODE]
    psd.save(path)


def main():
    global OUT, DATA
    OUT, DATA = sys.argv[1], sys.argv[2]
    readings = []
    for name, text in KINDS:
        for suffix, make in (("jpg", jpeg), ("tif", tiff), ("webp", webp), ("png", png)):
            with open("%s/%s.%s" % (OUT, name, suffix), "wb") as f:
                f.write(make(text))
        psd_main(text, "%s/%s.psd" % (OUT, name))
        psd_path(text, "%s/%s-path.psd" % (OUT, name))
        psd_channel(text, "%s/%s-channel.psd" % (OUT, name))
        readings.append({
            "kind": name,
            "hex": text.hex(),
            "exif": exif_rule(text),
            "cp1252": cp1252(text),
            "xmp": text.decode("utf-8", "replace"),
            "macroman": text.decode("mac_roman"),
        })
    print(json.dumps(readings))


if __name__ == "__main__":
    main()
