# The sources of the resolution table (MetadataTableTest.cpp).
#
#   resolution_sources.py OUT_DIR
#     writes one small picture for each way its format holds a resolution:
#     TIFF tags of no unit (1 x 2 and square), per inch, per centimetre and
#     without a unit (TIFF's default, per inch), the largest a RATIONAL
#     holds, and a millionth per inch (square, and across per centimetre
#     beside 20 down) (tifffile), PNG pHYs of unit 0 (an aspect ratio) and per metre,
#     JFIF densities of unit 0,
#     per inch and per centimetre, a PNG's eXIf resolution per inch and per
#     centimetre without a pHYs chunk and per inch beside one, and a BMP's
#     pixels per metre (Pillow; the
#     pHYs and JFIF fields set in the bytes, where Pillow writes no unit 0);
#     the resolution resource (1005) of a PSD and a PSB per inch and per
#     centimetre and of a JPEG's Photoshop segment beside a JFIF density of
#     no unit (bytes as the editor writes them: pixels per inch in 16.16,
#     the unit shown beside); a WebP's EXIF per centimetre (Pillow).

import struct
import sys
import zlib

import numpy as np
import tifffile
from PIL import Image

out = sys.argv[1]
pixels = np.random.RandomState(7).randint(0, 255, (6, 8, 3), dtype=np.uint8)
picture = Image.fromarray(pixels)

tifffile.imwrite(out + "/tif_none.tif", pixels, resolution=(1, 2), resolutionunit=1)
tifffile.imwrite(out + "/tif_square.tif", pixels, resolution=(1, 1), resolutionunit=1)
tifffile.imwrite(out + "/tif_largest.tif", pixels, resolution=((4294967295, 1), (4294967295, 1)), resolutionunit=2)
tifffile.imwrite(out + "/tif_tiny.tif", pixels, resolution=((1, 1000000), (1, 1000000)), resolutionunit=2)
tifffile.imwrite(out + "/tif_tiny_cm.tif", pixels, resolution=((1, 1000000), (20, 1)), resolutionunit=3)


def without_unit(name):
    # The first directory less its ResolutionUnit entry (TIFF's default,
    # per inch): the entries after it move up, the next-directory offset
    # with them.
    data = bytearray(open(out + "/" + name, "rb").read())
    assert data[:4] == b"II*\0"
    at = struct.unpack("<I", data[4:8])[0]
    count = struct.unpack("<H", data[at:at + 2])[0]
    entries = [bytes(data[at + 2 + 12 * k:at + 14 + 12 * k]) for k in range(count)]
    tail = bytes(data[at + 2 + 12 * count:at + 6 + 12 * count])
    kept = [e for e in entries if struct.unpack("<H", e[:2])[0] != 296]
    assert len(kept) == count - 1
    block = struct.pack("<H", len(kept)) + b"".join(kept) + tail + b"\0" * 12
    data[at:at + len(block)] = block
    open(out + "/" + name, "wb").write(data)


tifffile.imwrite(out + "/tif_default_unit.tif", pixels, resolution=(300, 150), resolutionunit=2)
without_unit("tif_default_unit.tif")
tifffile.imwrite(out + "/tif_inch.tif", pixels, resolution=(300, 150), resolutionunit=2)
tifffile.imwrite(out + "/tif_cm.tif", pixels, resolution=(47.5, 20), resolutionunit=3)


def png(name, x, y, unit):
    picture.save(out + "/" + name)
    data = open(out + "/" + name, "rb").read()
    body = b"pHYs" + struct.pack(">IIB", x, y, unit)
    chunk = struct.pack(">I", 9) + body + struct.pack(">I", zlib.crc32(body))
    at = 8 + 25  # after the signature and IHDR
    open(out + "/" + name, "wb").write(data[:at] + chunk + data[at:])


png("png_none.png", 1, 2, 0)
png("png_metre.png", 11811, 5906, 1)


def png_exif(name, x, y, unit, dpi=None):
    # A PNG's eXIf chunk of the resolution (Pillow writes a pHYs chunk only
    # where it is given a dpi).
    exif = Image.Exif()
    exif[282] = x
    exif[283] = y
    exif[296] = unit
    options = {"dpi": dpi} if dpi else {}
    picture.save(out + "/" + name, exif=exif.tobytes(), **options)


png_exif("png_exif_inch.png", 300.0, 150.0, 2)
png_exif("png_exif_cm.png", 47.5, 20.0, 3)
png_exif("png_exif_phys.png", 300.0, 150.0, 2, dpi=(200, 100))


def jpeg(name, unit, x, y):
    picture.save(out + "/" + name, quality=95)
    data = bytearray(open(out + "/" + name, "rb").read())
    assert data[6:11] == b"JFIF\0"
    data[13] = unit
    data[14:18] = struct.pack(">HH", x, y)
    open(out + "/" + name, "wb").write(data)


jpeg("jpg_none.jpg", 0, 1, 2)
jpeg("jpg_inch.jpg", 1, 300, 150)
jpeg("jpg_cm.jpg", 2, 118, 59)

picture.save(out + "/bmp_metre.bmp")
data = bytearray(open(out + "/bmp_metre.bmp", "rb").read())
data[38:46] = struct.pack("<ii", 3780, 1890)
open(out + "/bmp_metre.bmp", "wb").write(data)


def resolution_resource(x, y, unit):
    # ResolutionInfo: hRes 16.16 per inch, hResUnit, widthUnit, vRes,
    # vResUnit, heightUnit (1 per inch and inches, 2 per centimetre and cm).
    body = struct.pack(">IHHIHH", round(x * 65536), unit, unit, round(y * 65536), unit, unit)
    return b"8BIM" + struct.pack(">H", 1005) + b"\0\0" + struct.pack(">I", len(body)) + body


def psd(name, x, y, unit, version=1):
    header = b"8BPS" + struct.pack(">H", version) + b"\0" * 6 + struct.pack(">HIIHH", 3, 6, 8, 8, 3)
    resources = resolution_resource(x, y, unit)
    layers = struct.pack(">I" if version == 1 else ">Q", 0)
    merged = struct.pack(">H", 0) + np.transpose(pixels, (2, 0, 1)).tobytes()
    open(out + "/" + name, "wb").write(header + struct.pack(">I", 0) + struct.pack(">I", len(resources)) +
                                       resources + layers + merged)


psd("psd_inch.psd", 300, 150, 1)
psd("psd_cm.psd", 254, 127, 2)  # 100 x 50 per centimetre
psd("psb_inch.psb", 300, 150, 1, version=2)

# The resource alone gives the resolution: the JFIF density has no unit.
jpeg("jpg_1005.jpg", 0, 1, 1)
data = open(out + "/jpg_1005.jpg", "rb").read()
segment = b"Photoshop 3.0\0" + resolution_resource(300, 150, 1)
at = 4 + struct.unpack(">H", data[4:6])[0]  # after SOI and the JFIF segment
open(out + "/jpg_1005.jpg", "wb").write(data[:at] + b"\xff\xed" + struct.pack(">H", len(segment) + 2) + segment +
                                        data[at:])

exif = Image.Exif()
exif[282] = 47.5
exif[283] = 20.0
exif[296] = 3
picture.save(out + "/webp_cm.webp", lossless=True, exif=exif.tobytes())
