#!/usr/bin/env python3
"""Writes the OpenDocument-image test packages with Python's zipfile.

Every image member is an 8-bit RGBA PNG of W x H pixels whose pixel (x, y) is
  (40*x + 10, 50*y + 20, 30*x*y + 5, 255 - 60*y)
(the test computes the same values). Run from this folder.
"""
import struct
import zipfile
import zlib

MIME = b"application/vnd.oasis.opendocument.image"
W, H = 3, 2

def png(w, h):
    rows = b""
    for y in range(h):
        rows += b"\x00" + bytes(
            v for x in range(w) for v in (40 * x + 10, 50 * y + 20, 30 * x * y + 5, 255 - 60 * y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def content(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document-content office:version="1.2"'
            ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
            ' xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"'
            ' xmlns:xlink="http://www.w3.org/1999/xlink">' + body + '</office:document-content>\n').encode()

STANDARD = ('<office:body><office:image><draw:frame><draw:image xlink:href="Background.png"/>'
            '</draw:frame></office:image></office:body>')
# The member chain with extra elements around and between its steps, and a
# draw:image outside the chain that must not be taken.
DECORATED = ('<office:meta><draw:image xlink:href="Wrong.png"/></office:meta>'
             '<office:body><office:text/><office:image><draw:caption>x</draw:caption>'
             '<draw:frame><draw:other/><draw:image xlink:href="Pictures/photo.png"/></draw:frame>'
             '</office:image></office:body>')
# office:image ends before a frame starts.
NO_FRAME = ('<office:body><office:image></office:image><draw:frame>'
            '<draw:image xlink:href="Background.png"/></draw:frame></office:body>')
NO_HREF = ('<office:body><office:image><draw:frame><draw:image/>'
           '</draw:frame></office:image></office:body>')
MISSING = ('<office:body><office:image><draw:frame><draw:image xlink:href="Gone.png"/>'
           '</draw:frame></office:image></office:body>')

def package(name, members):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        for member, data in members:
            z.writestr(member, data)

image = png(W, H)
package("standard.odi", [("mimetype", MIME), ("content.xml", content(STANDARD)), ("Background.png", image)])
package("decorated.odi", [("mimetype", MIME), ("content.xml", content(DECORATED)), ("Wrong.png", b"junk"),
                          ("Pictures/photo.png", image)])
package("noframe.odi", [("mimetype", MIME), ("content.xml", content(NO_FRAME)), ("Background.png", image)])
package("nohref.odi", [("mimetype", MIME), ("content.xml", content(NO_HREF)), ("Background.png", image)])
package("missing.odi", [("mimetype", MIME), ("content.xml", content(MISSING)), ("Background.png", image)])
# No content.xml at all.
package("nocontent.odi", [("mimetype", MIME), ("Background.png", image)])
package("mime39.odi", [("mimetype", MIME[:39]), ("content.xml", content(STANDARD)), ("Background.png", image)])
package("mime41.odi", [("mimetype", MIME + b"\n"), ("content.xml", content(STANDARD)),
                       ("Background.png", image)])
package("upper.odi", [("MIMETYPE", MIME), ("content.xml", content(STANDARD)), ("Background.png", image)])
# The image member is not a PNG: the PNG format's error reaches the caller.
package("notpng.odi", [("mimetype", MIME), ("content.xml", content(STANDARD)), ("Background.png", b"GIF89a...")])
