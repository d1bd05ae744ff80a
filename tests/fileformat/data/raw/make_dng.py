#!/usr/bin/env python3
"""Writes a small DNG file with tifffile from a JSON description.

    make_dng.py <description.json> <output.dng>

The description (every key optional except "width" and "height"):
  kind          "bayer" (CFA, one sample per site), "linear" (LinearRaw,
                three samples per pixel) or "mono" (LinearRaw, one sample)
  width, height size of the stored raw image
  cfa           four colour codes of the 2 x 2 pattern, row by row
                (0 red, 1 green, 2 blue), default RGGB
  level         the value of every sample (default 1000), or
  raw           a file of little-endian uint16 samples, row by row
                (height x width x samples)
  black, white  BlackLevel and WhiteLevel (defaults 0 and 4095)
  colorMatrix1, colorMatrix2   nine numbers (XYZ to camera)
  illuminant1, illuminant2     calibration illuminants (default 17 and 21)
  asShotNeutral three numbers
  orientation   the TIFF orientation of IFD0 (default 1)
  cropOrigin, cropSize         DefaultCropOrigin and DefaultCropSize
  thumbnail     [width, height] of an RGB thumbnail in IFD0 (the raw image
                then moves to a SubIFD)
  make, model   texts (defaults "Canvora", "Synthetic")
"""
import json
import sys

import numpy
import tifffile


def srational(values):
    out = []
    for v in values:
        out += [int(round(v * 10000)), 10000]
    return out


def rational(values):
    out = []
    for v in values:
        out += [int(round(v * 1000000)), 1000000]
    return out


def main():
    desc = json.load(open(sys.argv[1]))
    out = sys.argv[2]
    kind = desc.get("kind", "bayer")
    width, height = int(desc["width"]), int(desc["height"])
    samples = 3 if kind == "linear" else 1
    shape = (height, width, samples) if samples > 1 else (height, width)
    if "raw" in desc:
        data = numpy.fromfile(desc["raw"], dtype="<u2").reshape(shape)
    else:
        data = numpy.full(shape, int(desc.get("level", 1000)), dtype=numpy.uint16)

    make = desc.get("make", "Canvora")
    model = desc.get("model", "Synthetic")
    dng_tags = [
        (50706, "B", 4, (1, 4, 0, 0), True),  # DNGVersion
        (50707, "B", 4, (1, 1, 0, 0), True),  # DNGBackwardVersion
        (50708, "s", 0, make + " " + model, True),  # UniqueCameraModel
    ]
    if "colorMatrix1" in desc:
        dng_tags.append((50721, "2i", 9, srational(desc["colorMatrix1"]), True))
        dng_tags.append((50778, "H", 1, int(desc.get("illuminant1", 17)), True))
    if "colorMatrix2" in desc:
        dng_tags.append((50722, "2i", 9, srational(desc["colorMatrix2"]), True))
        dng_tags.append((50779, "H", 1, int(desc.get("illuminant2", 21)), True))
    if "asShotNeutral" in desc:
        dng_tags.append((50728, "2I", 3, rational(desc["asShotNeutral"]), True))

    raw_tags = [
        (50714, "I", 1, int(desc.get("black", 0)), True),  # BlackLevel
        (50717, "I", 1, int(desc.get("white", 4095)), True),  # WhiteLevel
    ]
    if "cropOrigin" in desc:
        raw_tags.append((50719, "I", 2, tuple(int(v) for v in desc["cropOrigin"]), True))
    if "cropSize" in desc:
        raw_tags.append((50720, "I", 2, tuple(int(v) for v in desc["cropSize"]), True))
    if kind == "bayer":
        photometric = 32803
        raw_tags += [
            (33421, "H", 2, (2, 2), True),  # CFARepeatPatternDim
            (33422, "B", 4, tuple(desc.get("cfa", [0, 1, 1, 2])), True),  # CFAPattern
            (50710, "B", 3, (0, 1, 2), True),  # CFAPlaneColor
            (50711, "H", 1, 1, True),  # CFALayout
        ]
    elif kind == "linear":
        photometric = 34892
    else:
        # tifffile writes LinearRaw with three samples only: the monochrome
        # image is written as BlackIsZero and its photometric tag is turned
        # into LinearRaw afterwards.
        photometric = 1

    orientation = int(desc.get("orientation", 1))
    common = dict(metadata=None, software=False)
    with tifffile.TiffWriter(out, bigtiff=False) as tif:
        if "thumbnail" in desc:
            tw, th = desc["thumbnail"]
            yy, xx = numpy.mgrid[0:th, 0:tw]
            thumb = numpy.stack([(xx * 255 // max(tw - 1, 1)), (yy * 255 // max(th - 1, 1)),
                                 numpy.full_like(xx, 128)], axis=-1).astype(numpy.uint8)
            tif.write(thumb, photometric="rgb", subfiletype=1, subifds=1,
                      extratags=dng_tags + [(271, "s", 0, make, True), (272, "s", 0, model, True),
                                            (274, "H", 1, orientation, True)], **common)
            tif.write(data, photometric=photometric, subfiletype=0, extratags=raw_tags, **common)
        else:
            tif.write(data, photometric=photometric, subfiletype=0,
                      extratags=dng_tags + raw_tags + [(271, "s", 0, make, True), (272, "s", 0, model, True),
                                                       (274, "H", 1, orientation, True)], **common)


def mark_linear_raw(path):
    with tifffile.TiffFile(path) as tif:
        pages = [tif.pages[0]] + list(tif.pages[0].pages or [])
        offsets = [page.tags["PhotometricInterpretation"].valueoffset for page in pages
                   if page.tags["PhotometricInterpretation"].value == 1]
    with open(path, "r+b") as f:
        for offset in offsets:
            f.seek(offset)
            f.write((34892).to_bytes(2, "little"))


if __name__ == "__main__":
    main()
    if json.load(open(sys.argv[1])).get("kind") == "mono":
        mark_linear_raw(sys.argv[2])
