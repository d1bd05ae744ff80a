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
#   orientation_sources.py build-odd OUT_DIR
#     writes <E>.jpg, <E>.tif, <E>.webp, <E>.psd and <E>.png (its eXIf
#     chunk) of the same picture for every entry E of ODD_ENTRIES, the
#     values that are none of 1 to 8 and the entries of another type or
#     count, and p<N>.png for every Orientation N of 1 to 8; and t<N>.jpg,
#     t<N>.webp and t<N>.psd for N of 3, 6 and 8: Orientation N in the first
#     directory, an EXIF thumbnail of the stored picture at 16 x 12 with its
#     own directory's Orientation N, and an XMP tiff:Orientation N, which
#     exiftool adds; and r<N>.dng, a 32 x 24 camera raw file (linear) of
#     TIFF Orientation N in IFD0 with a thumbnail, for N of 3, 6 and 8
#     (tests/fileformat/data/raw/make_dng.py).
#
#   orientation_sources.py judge WORK_DIR A B [A B ...]
#     for every pair of files prints one JSON line: how each shows in a
#     program that honours the Orientation field, and how far apart the two
#     are (the mean difference of their samples; none for two sizes). The
#     field is as exiftool reads it (Pillow reads none in a PSD); the stored
#     picture is Pillow's (tifffile's for a TIFF, which Pillow turns as it
#     loads it), turned by ImageOps.exif_transpose with that field (with
#     Pillow's own reading of it where Pillow reads it: the first value of
#     an entry of two). A PSB is decoded by psd-tools. Also
#     what Pillow itself reads of the field (none for a PSD), the
#     Orientation of a JPEG's or TIFF's thumbnail directory (IFD1) and, for
#     a JPEG or a TIFF, how far that showing is from ImageMagick's
#     -auto-orient of the file; the XMP tiff:Orientation; and how far the
#     EXIF thumbnail, turned by its own directory's Orientation, is from the
#     picture as it shows, brought to the thumbnail's size (none without a
#     thumbnail or for two shapes).

import io
import json
import os
import subprocess
import struct
import sys

import psd_tools
from PIL import Image, ImageOps
from psd_tools.psd.image_resources import ImageResource

from metadata_sources import LONG, SHORT, ascii_entry, jpeg_with, segment, tag_block, webp_with

BLOCK, COLUMNS, ROWS = 8, 4, 3
MAKE_DNG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fileformat", "data", "raw", "make_dng.py")


def stored():
    """Blocks of three colours, each a step of its column or row."""
    image = Image.new("RGB", (BLOCK * COLUMNS, BLOCK * ROWS))
    for j in range(ROWS):
        for i in range(COLUMNS):
            colour = (40 + 60 * i, 40 + 80 * j, 200 - 50 * i)
            image.paste(colour, (i * BLOCK, j * BLOCK, (i + 1) * BLOCK, (j + 1) * BLOCK))
    return image


# The Orientation entries that are none of 1 to 8 or not of the field's
# type and count: name, type, values.
ODD_ENTRIES = [("v0", SHORT, [0]), ("v9", SHORT, [9]), ("v65535", SHORT, [65535]), ("long6", LONG, [6]),
               ("count2", SHORT, [6, 6])]


def orientation_entry(order, kind=SHORT, values=None):
    return (274, kind, len(values), struct.pack(order + ("H" if kind == SHORT else "I") * len(values), *values))


def exif_block(orientation, order, kind=SHORT, values=None):
    values = values or [orientation]
    return tag_block([("ifd0", [ascii_entry(270, b"orientation %d" % values[0]),
                                orientation_entry(order, kind, values)])], order)


def tiff_of(image, orientation, kind=SHORT, values=None):
    """An uncompressed 8-bit RGB TIFF of one strip, little-endian."""
    values = values or [orientation]
    w, h = image.size
    page = [(256, w), (257, h), (259, 1), (262, 2), (277, 3), (278, h), (284, 1)]
    entries = [(tag, SHORT, 1, struct.pack("<H", v)) for tag, v in page]
    entries += [(258, SHORT, 3, struct.pack("<HHH", 8, 8, 8)), ascii_entry(270, b"orientation %d" % values[0]),
                orientation_entry("<", kind, values)]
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


def build_odd(out):
    image = stored()
    for name, kind, values in ODD_ENTRIES:
        with open("%s/%s.jpg" % (out, name), "wb") as f:
            f.write(jpeg_with(image, segment(0xE1, b"Exif\0\0" + exif_block(0, ">", kind, values))))
        with open("%s/%s.tif" % (out, name), "wb") as f:
            f.write(tiff_of(image, 0, kind, values))
        with open("%s/%s.webp" % (out, name), "wb") as f:
            f.write(webp_with(image, exif_block(0, "<", kind, values)))
        psd_of(image, exif_block(0, ">", kind, values), "%s/%s.psd" % (out, name))
        image.save("%s/%s.png" % (out, name), exif=exif_block(0, ">", kind, values))
    for n in range(1, 9):
        image.save("%s/p%d.png" % (out, n), exif=exif_block(n, ">"))
    thumbnail = "%s/thumbnail.jpg" % out
    image.resize((16, 12)).save(thumbnail, quality=95)
    for n in (3, 6, 8):
        with open("%s/t%d.jpg" % (out, n), "wb") as f:
            f.write(jpeg_with(image, segment(0xE1, b"Exif\0\0" + exif_block(n, ">"))))
        with open("%s/t%d.webp" % (out, n), "wb") as f:
            f.write(webp_with(image, exif_block(n, "<")))
        psd_of(image, exif_block(n, ">"), "%s/t%d.psd" % (out, n))
        files = ["%s/t%d.%s" % (out, n, e) for e in ("jpg", "webp", "psd")]
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-ThumbnailImage<=" + thumbnail,
                        "-IFD1:Orientation=%d" % n, "-XMP-tiff:Orientation=%d" % n] + files, check=True,
                       capture_output=True, timeout=120)
        description = "%s/r%d.json" % (out, n)
        with open(description, "w") as f:
            json.dump({"kind": "linear", "width": 32, "height": 24, "orientation": n, "thumbnail": [16, 12]}, f)
        subprocess.run([sys.executable, MAKE_DNG, description, "%s/r%d.dng" % (out, n)], check=True,
                       capture_output=True, timeout=120)


def exiftool(paths):
    run = subprocess.run(["exiftool", "-json", "-n", "-G1", "-a", "-Orientation", "-XMP-tiff:Orientation",
                          "-b", "-ThumbnailImage"] + paths, capture_output=True, timeout=120)
    return {r["SourceFile"]: r for r in json.loads(run.stdout or b"[]")}


def stored_picture(path):
    """The picture as the file stores it, not turned: Pillow turns a TIFF
    with an Orientation when it loads it, tifffile never does."""
    if path.endswith(".tif"):
        import tifffile
        samples = tifffile.imread(path, key=0)
        return Image.fromarray(samples[:, :, :3] if samples.ndim == 3 else samples).convert("RGB")
    if path.endswith(".psb"):
        return psd_tools.PSDImage.open(path).composite().convert("RGB")
    return Image.open(path).convert("RGB")


def pillow_field(path):
    """The Orientation as Pillow reads it (the first value of an entry of
    two, a value of no turn as it is); None where Pillow reads none (a PSD
    or a PSB)."""
    if path.endswith((".psd", ".psb")):
        return None
    value = Image.open(path).getexif().get(274, 1)
    return value[0] if isinstance(value, tuple) and value else value


def thumbnail_shown(reading, shown):
    """How far the EXIF thumbnail, turned by its directory's Orientation,
    is from the picture as it shows at the thumbnail's size."""
    data = reading.get("IFD1:ThumbnailImage")
    if isinstance(data, str) and data.startswith("base64:"):
        import base64
        thumb = Image.open(io.BytesIO(base64.b64decode(data[7:]))).convert("RGB")
    elif reading["SourceFile"].endswith(".tif") and "IFD1:Orientation" in reading:
        # A TIFF's thumbnail is its second page, as stored.
        import tifffile
        samples = tifffile.imread(reading["SourceFile"], key=1)
        thumb = Image.fromarray(samples[:, :, :3] if samples.ndim == 3 else samples).convert("RGB")
    else:
        return None
    thumb = turned(thumb, reading.get("IFD1:Orientation", 1))
    (w, h), (tw, th) = shown.size, thumb.size
    if (w > h) != (tw > th):
        return None
    return difference(shown.resize(thumb.size, Image.BILINEAR), thumb)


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
        # Of an entry of two values the first, as Pillow reads it.
        if isinstance(field, str) and field.split() and field.split()[0].isdigit():
            field = int(field.split()[0])
        own = pillow_field(path)
        picture = stored_picture(path)
        shown = turned(picture, own if own is not None else field)
        seen[path] = {"field": field, "pillow": own, "thumbnail": r.get("IFD1:Orientation"),
                      "xmp": r.get("XMP-tiff:Orientation"), "thumbnailDifference": thumbnail_shown(r, shown),
                      "size": list(shown.size), "stored": picture, "shown": shown,
                      "magick": difference(shown, magick[path]) if path in magick else None}
    for a, b in zip(paths[0::2], paths[1::2]):
        line = {"source": a, "save": b}
        for key, path in (("source", a), ("save", b)):
            for what in ("field", "pillow", "thumbnail", "xmp", "thumbnailDifference", "size", "magick"):
                line[key + what[0].upper() + what[1:]] = seen[path][what]
        line["difference"] = difference(seen[a]["shown"], seen[b]["shown"])
        # How the save shows against the source's stored picture, unturned.
        line["storedDifference"] = difference(seen[a]["stored"], seen[b]["shown"])
        print(json.dumps(line))


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2])
    elif sys.argv[1] == "build-odd":
        build_odd(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3:])
