# The source files of the EXIF rows of the metadata table
# (MetadataTableTest.cpp), built byte by byte with metadata_sources.py's
# pieces (Pillow codes the pictures, psd-tools edits a PSD of tests/data):
#   structure.*  a TIFF (strips and a reduced picture in a SubIFD), a tiled
#                TIFF, a WebP and a PSD whose EXIF holds the fields of its
#                own picture (its size, strips or tiles, compression, colour
#                space, colorimetry...) beside a description, a lens and a
#                GPS directory; a JPEG stored turned (Orientation 6);
#   big.tif      a UserComment of 70,000 bytes beside a maker, an artist, a
#                lens and a GPS datum;
#   nearly.tif   a noisy picture and a UserComment of 60,000 bytes, which
#                one JPEG segment holds without a thumbnail of the picture;
#   xp.*         the XP fields and the ratings in a JPEG, a TIFF, a WebP
#                and a PSD;
#   baseline.tif a TIFF's picture, a description, a lens and a GPS datum;
#   flash*       a Flash and a PhotographicSensitivity (one value, or the
#                speed and the latitude) in WebPs of three flashes, a JPEG,
#                a TIFF and a PSD;
#   version.*    a WebP of ExifVersion 0220 beside a time offset, a JPEG of
#                0232 beside a lens.
# Usage: exif_sources.py OUT_DIR TESTS_DATA_DIR; prints the UserComment
# texts of big.tif and nearly.tif as JSON.

import json
import random
import struct
import sys

import psd_tools
from psd_tools.psd.image_resources import ImageResource

from metadata_sources import (ASCII, BYTE, LONG, RATIONAL, SHORT, UNDEFINED, ascii_entry, jpeg_with, picture, segment,
                              tag_block, webp_with)

OUT, DATA = sys.argv[1], sys.argv[2]


def short(tag, value, order):
    return (tag, SHORT, 1, struct.pack(order + "H", value))


def long_(tag, value, order):
    return (tag, LONG, 1, struct.pack(order + "I", value))


def rationals(tag, values, order):
    return (tag, RATIONAL, len(values), b"".join(struct.pack(order + "II", int(v * 1000), 1000) for v in values))


def layout(order, width=16, height=12, rows=12):
    """A page's fields of its picture: 8-bit RGB, uncompressed, chunky."""
    return [
        short(256, width, order), short(257, height, order), (258, SHORT, 3, struct.pack(order + "HHH", 8, 8, 8)),
        short(259, 1, order), short(262, 2, order), short(277, 3, order), short(278, rows, order),
        short(284, 1, order),
    ]


def picture_fields(order):
    """Another file's picture in an EXIF block: a size and strips that are
    not the saved picture's, LZW, colorimetry and YCbCr positioning."""
    return [
        long_(256, 999, order), long_(257, 777, order), (258, SHORT, 3, struct.pack(order + "HHH", 8, 8, 8)),
        short(259, 5, order), short(262, 2, order), long_(273, 5000, order), short(277, 3, order),
        long_(278, 777, order), long_(279, 123, order), short(284, 1, order), short(531, 1, order),
        rationals(318, (0.3127, 0.329), order), rationals(319, (0.64, 0.33, 0.3, 0.6, 0.15, 0.06), order),
    ]


def exif_fields(order):
    return [
        long_(40962, 999, order), long_(40963, 777, order), (37121, UNDEFINED, 4, b"\1\2\3\0"),
        (37122, RATIONAL, 1, struct.pack(order + "II", 4, 1)), short(40961, 1, order),
        ascii_entry(42036, b"structure lens"),
    ]


def gps_fields():
    return [(0, BYTE, 4, b"\2\3\0\0"), ascii_entry(18, b"WGS-84")]


def jpeg_of(image, exif_block):
    return jpeg_with(image, segment(0xE1, b"Exif\0\0" + exif_block))


def webp_of(exif_block):
    return webp_with(picture(), exif_block)


def psd_of(exif_block, path):
    psd = psd_tools.PSDImage.open(DATA + "/faults/pascal_latin1.psd")
    psd._record.image_resources[1058] = ImageResource(key=1058, name="", data=exif_block)
    psd.save(path)


def write(name, data):
    with open("%s/%s" % (OUT, name), "wb") as f:
        f.write(data)


def xp(tag, text):
    data = text.encode("utf-16-le") + b"\0\0"
    return (tag, BYTE, len(data), data)


def xp_fields(order):
    return [
        xp(40091, "a title"), xp(40092, "a comment"), xp(40093, "an author"), xp(40094, "one;two"),
        xp(40095, "a subject"), short(18246, 4, order), short(18249, 75, order),
    ]


def comment(size, seed):
    # Words of digits, so that a cut or a shifted byte shows; a stop ends
    # it (exiftool trims a last blank).
    words = ("%06d" % ((seed * 7919 + k * 104729) % 1000000) for k in range(size // 7 + 1))
    return " ".join(words)[: size - 1] + "."


# The fields of another file's picture, in every kind of source.
image = picture().tobytes()
sub = [long_(254, 1, "<")] + layout("<", 8, 6, 6) + [(273, LONG, 1, None), long_(279, 144, "<")]
write("structure.tif", tag_block(
    [("ifd0", layout("<") + [ascii_entry(270, b"structure"), short(531, 1, "<"),
                             rationals(318, (0.3127, 0.329), "<")]),
     ("exif", exif_fields("<")), ("gps", gps_fields()), ("sub", sub)], "<", image))
# The reduced picture's strip: the first 144 bytes of the page's.
tiled = [f for f in layout("<") if f[0] != 278] + [short(322, 16, "<"), short(323, 16, "<")]
write("tiled.tif", tag_block([("ifd0", tiled + [ascii_entry(270, b"tiled")]), ("exif", exif_fields("<"))], "<",
                             image + bytes(16 * 4 * 3), tiles=True))
write("structure.webp", webp_of(tag_block(
    [("ifd0", picture_fields("<") + [ascii_entry(270, b"structure")]), ("exif", exif_fields("<")),
     ("gps", gps_fields())], "<")))
psd_of(tag_block([("ifd0", picture_fields(">") + [ascii_entry(270, b"structure")]), ("exif", exif_fields(">")),
                  ("gps", gps_fields())]), OUT + "/structure.psd")
# Stored turned: the picture is 12 wide and 16 high upright.
write("rotated.jpg", jpeg_of(picture(), tag_block(
    [("ifd0", [ascii_entry(270, b"rotated"), short(274, 6, ">")]),
     ("exif", [long_(40962, 16, ">"), long_(40963, 12, ">")])])))
# What every save of a writer shows: a description, a lens and a GPS
# datum beside a TIFF's own picture.
write("baseline.tif", tag_block(
    [("ifd0", layout("<") + [ascii_entry(270, b"baseline")]), ("exif", [ascii_entry(42036, b"baseline lens")]),
     ("gps", gps_fields())], "<", image))

# EXIF blocks past one JPEG segment.
texts = {"big": comment(70000, 1), "nearly": comment(60000, 2)}
big = [ascii_entry(271, b"big make"), ascii_entry(315, b"big artist")]
code = b"ASCII\0\0\0" + texts["big"].encode("ascii")
write("big.tif", tag_block(
    [("ifd0", layout("<") + big),
     ("exif", [(37510, UNDEFINED, len(code), code), ascii_entry(42036, b"big lens")]), ("gps", gps_fields())],
    "<", image))
rng = random.Random(7)
noise = bytes(rng.getrandbits(8) for _ in range(256 * 256 * 3))
code = b"ASCII\0\0\0" + texts["nearly"].encode("ascii")
write("nearly.tif", tag_block(
    [("ifd0", layout("<", 256, 256, 256) + [ascii_entry(271, b"nearly make")]),
     ("exif", [(37510, UNDEFINED, len(code), code)])], "<", noise))

# The XP fields and the ratings.
write("xp.jpg", jpeg_of(picture(), tag_block([("ifd0", xp_fields(">") + [ascii_entry(270, b"xp")])])))
write("xp.tif", tag_block([("ifd0", layout("<") + xp_fields("<") + [ascii_entry(270, b"xp")])], "<", image))
write("xp.webp", webp_of(tag_block([("ifd0", xp_fields("<") + [ascii_entry(270, b"xp")])], "<")))
psd_of(tag_block([("ifd0", xp_fields(">") + [ascii_entry(270, b"xp")])]), OUT + "/xp.psd")

# The flash and the sensitivity, which the EXIF block reader (a WebP's)
# files as nodes of their parts.
def flash_fields(order, flash, isos):
    return [short(37385, flash, order), (34855, SHORT, len(isos), struct.pack(order + "H" * len(isos), *isos))]


for name, flash, isos in (("0", 0x00, (100,)), ("19", 0x19, (800,)), ("5f", 0x5F, (200, 400))):
    write("flash%s.webp" % name, webp_of(tag_block(
        [("ifd0", [ascii_entry(270, b"flash")]), ("exif", flash_fields("<", flash, isos))], "<")))
write("flash.jpg", jpeg_of(picture(), tag_block(
    [("ifd0", [ascii_entry(270, b"flash")]), ("exif", flash_fields(">", 0x41, (1600,)))])))
write("flash.tif", tag_block(
    [("ifd0", layout("<") + [ascii_entry(270, b"flash")]), ("exif", flash_fields("<", 0x19, (3200,)))], "<", image))
psd_of(tag_block([("ifd0", [ascii_entry(270, b"flash")]), ("exif", flash_fields(">", 0x5F, (100, 200)))]),
       OUT + "/flash.psd")

# The file's own EXIF version, which no writer keeps.
write("version.webp", webp_of(tag_block(
    [("ifd0", [ascii_entry(270, b"version")]),
     ("exif", [(36864, UNDEFINED, 4, b"0220"), ascii_entry(36881, b"+02:00")])], "<")))
write("version.jpg", jpeg_of(picture(), tag_block(
    [("ifd0", [ascii_entry(270, b"version")]),
     ("exif", [(36864, UNDEFINED, 4, b"0232"), ascii_entry(42036, b"version lens")])])))

print(json.dumps(texts))
