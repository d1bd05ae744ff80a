# The sources and the judge of the orientation table
# (MetadataTableTest.cpp).
#
#   orientation_sources.py build OUT_DIR TESTS_DATA_DIR
#     writes o<N>.jpg, o<N>.tif, o<N>.webp and o<N>.psd for every EXIF
#     Orientation N of 1 to 8: the same stored picture of 4 x 3 blocks of
#     8 x 8 pixels (32 x 24, no two blocks alike, so that every turn and
#     mirror of it differs), its EXIF (a TIFF's first directory) holding
#     Orientation N beside a description. Pillow codes the pictures;
#     metadata_sources.py builds the tag directories; psd-tools makes the
#     PSD and its EXIF resource (1058).
#
#   orientation_sources.py judge WORK_DIR A B [A B ...]
#     for every pair of files prints one JSON line: how each shows in a
#     program that honours the Orientation field, and how far apart the two
#     are (the mean difference of their samples; none for two sizes). The
#     field is as exiftool reads it (Pillow reads none in a PSD); the stored
#     picture is Pillow's (tifffile's for a TIFF, which Pillow turns as it
#     loads it), turned by ImageOps.exif_transpose with that field. Also
#     what Pillow itself reads of the field (none for a PSD), the
#     Orientation of a JPEG's or TIFF's thumbnail directory (IFD1) and, for
#     a JPEG or a TIFF, how far that showing is from ImageMagick's
#     -auto-orient of the file.

import json
import subprocess
import struct
import sys

import psd_tools
from PIL import Image, ImageOps
from psd_tools.psd.image_resources import ImageResource

from metadata_sources import SHORT, ascii_entry, jpeg_with, segment, tag_block, webp_with

BLOCK, COLUMNS, ROWS = 8, 4, 3


def stored():
    """Blocks of three colours, each a step of its column or row."""
    image = Image.new("RGB", (BLOCK * COLUMNS, BLOCK * ROWS))
    for j in range(ROWS):
        for i in range(COLUMNS):
            colour = (40 + 60 * i, 40 + 80 * j, 200 - 50 * i)
            image.paste(colour, (i * BLOCK, j * BLOCK, (i + 1) * BLOCK, (j + 1) * BLOCK))
    return image


def exif_block(orientation, order):
    return tag_block([("ifd0", [ascii_entry(270, b"orientation %d" % orientation),
                                (274, SHORT, 1, struct.pack(order + "H", orientation))])], order)


def tiff_of(image, orientation):
    """An uncompressed 8-bit RGB TIFF of one strip, little-endian."""
    w, h = image.size
    page = [(256, w), (257, h), (259, 1), (262, 2), (277, 3), (278, h), (284, 1), (274, orientation)]
    entries = [(tag, SHORT, 1, struct.pack("<H", v)) for tag, v in page]
    entries += [(258, SHORT, 3, struct.pack("<HHH", 8, 8, 8)), ascii_entry(270, b"orientation %d" % orientation)]
    return tag_block([("ifd0", entries)], "<", image.tobytes())


def psd_of(image, block, path):
    psd = psd_tools.PSDImage.frompil(image)
    psd._record.image_resources[1058] = ImageResource(key=1058, name="", data=block)
    psd.save(path)


def build(out):
    image = stored()
    for n in range(1, 9):
        with open("%s/o%d.jpg" % (out, n), "wb") as f:
            f.write(jpeg_with(image, segment(0xE1, b"Exif\0\0" + exif_block(n, ">"))))
        with open("%s/o%d.tif" % (out, n), "wb") as f:
            f.write(tiff_of(image, n))
        with open("%s/o%d.webp" % (out, n), "wb") as f:
            f.write(webp_with(image, exif_block(n, "<")))
        psd_of(image, exif_block(n, ">"), "%s/o%d.psd" % (out, n))


def exiftool(paths):
    run = subprocess.run(["exiftool", "-json", "-n", "-G1", "-a", "-Orientation"] + paths, capture_output=True,
                         timeout=120)
    return {r["SourceFile"]: r for r in json.loads(run.stdout or b"[]")}


def stored_picture(path):
    """The picture as the file stores it, not turned: Pillow turns a TIFF
    with an Orientation when it loads it, tifffile never does."""
    if path.endswith(".tif"):
        import tifffile
        samples = tifffile.imread(path, key=0)
        return Image.fromarray(samples[:, :, :3] if samples.ndim == 3 else samples).convert("RGB")
    return Image.open(path).convert("RGB")


def turned(picture, field):
    """The picture as a program that honours the field shows it: Pillow's
    ImageOps.exif_transpose with the field set."""
    picture = picture.copy()
    picture.getexif()[274] = field
    return ImageOps.exif_transpose(picture)


def magick_shown(paths, folder):
    """ImageMagick's -auto-orient of every file (the first page of each),
    in one run."""
    if not paths:
        return {}
    subprocess.run(["convert"] + [p + "[0]" for p in paths] +
                   ["-auto-orient", "+adjoin", "ppm:%s/magick-%%d.ppm" % folder], capture_output=True, timeout=120)
    shown = {}
    for k, path in enumerate(paths):
        try:
            shown[path] = Image.open("%s/magick-%d.ppm" % (folder, k)).convert("RGB")
        except OSError:
            shown[path] = None
    return shown


def difference(a, b):
    if a is None or b is None or a.size != b.size:
        return None
    pa, pb = a.tobytes(), b.tobytes()
    return sum(abs(x - y) for x, y in zip(pa, pb)) / len(pa)


def judge(folder, paths):
    files = sorted(set(paths))
    readings = exiftool(files)
    # ImageMagick honours the field in a JPEG and a TIFF (not in a WebP or
    # a PSD).
    magick = magick_shown([p for p in files if p.endswith((".jpg", ".tif"))], folder)
    seen = {}
    for path in files:
        r = readings.get(path, {})
        field = r.get("IFD0:Orientation", 1)
        image = Image.open(path)
        own = image.getexif().get(274, 1) if image.format != "PSD" else None
        picture = stored_picture(path)
        shown = turned(picture, field)
        seen[path] = {"field": field, "pillow": own, "thumbnail": r.get("IFD1:Orientation"),
                      "size": list(shown.size), "stored": picture, "shown": shown,
                      "magick": difference(shown, magick[path]) if path in magick else None}
    for a, b in zip(paths[0::2], paths[1::2]):
        line = {"source": a, "save": b}
        for key, path in (("source", a), ("save", b)):
            for what in ("field", "pillow", "thumbnail", "size", "magick"):
                line[key + what.capitalize()] = seen[path][what]
        line["difference"] = difference(seen[a]["shown"], seen[b]["shown"])
        # How the save shows against the source's stored picture, unturned.
        line["storedDifference"] = difference(seen[a]["stored"], seen[b]["shown"])
        print(json.dumps(line))


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3:])
