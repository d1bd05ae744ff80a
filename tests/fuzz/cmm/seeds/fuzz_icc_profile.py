#!/usr/bin/env python3
"""Seeds of the ICC profile harness too large to commit, written into the
folder given: the table profiles the colour fixtures embed (a naive CMYK
table profile, sRGB as lut16 tables, Adobe RGB as version 4 lutAtoB and
lutBtoA tables), whose tables into the device the harness's conversions
with black-point compensation search for their black. Each is taken out of
its TIFF's InterColorProfile tag (34675)."""
import os
import struct
import sys

FIXTURES = ["cmyk8-naive.tif", "rgb8-srgb-lut16.tif", "rgb8-rgb_mAB_v4_small-reds.tif"]


def embedded_profile(tiff):
    order = {b"II": "<", b"MM": ">"}[tiff[:2]]
    (first,) = struct.unpack(order + "I", tiff[4:8])
    (count,) = struct.unpack(order + "H", tiff[first:first + 2])
    for i in range(count):
        entry = tiff[first + 2 + 12 * i:first + 14 + 12 * i]
        tag, kind, n, value = struct.unpack(order + "HHII", entry)
        if tag == 34675 and kind in (1, 7):
            return tiff[value:value + n] if n > 4 else entry[8:8 + n]
    return None


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "colour")
    for name in FIXTURES:
        with open(os.path.join(data, name), "rb") as f:
            profile = embedded_profile(f.read())
        if profile:
            with open(os.path.join(folder, os.path.splitext(name)[0] + ".icc"), "wb") as out:
                out.write(profile)


main()
