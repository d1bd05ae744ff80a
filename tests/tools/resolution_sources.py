# The sources of the resolution table (MetadataTableTest.cpp).
#
#   resolution_sources.py OUT_DIR
#     writes one small picture for each way its format holds a resolution:
#     TIFF tags of no unit (1 x 2 and square), per inch and per centimetre,
#     and the largest a RATIONAL holds (tifffile), PNG pHYs
#     of unit 0 (an aspect ratio) and per metre, JFIF densities of unit 0,
#     per inch and per centimetre, and a BMP's pixels per metre (Pillow; the
#     pHYs and JFIF fields set in the bytes, where Pillow writes no unit 0).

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
