#!/usr/bin/env python3
"""Seeds of the whole camera raw file harness, written into the folder
given: small DNG files of every kind tests/fileformat/data/raw/make_dng.py
writes (Bayer with its patterns, a thumbnail, orientation and crop, linear
and monochrome LinearRaw), and a pattern the probe refuses, also with
another number after its byte order (LibRaw parses such a file as TIFF
too), and a pattern entry of 36 values past the file's end with no 6 x 6
repeat before it (LibRaw takes it for X-Trans and writes over its own
state; the fuzzer found it from bayer-rggb), also in a JPEG's Exif
segment (LibRaw reads TIFF data there too); made by the first python3 that
has tifffile and numpy (nothing of these is written without one). And the
faults' two Ricoh files, copied as they are: the maker note LibRaw 0.20
loops on and its contrast, from which a few changed bytes reach the loop
(the harness's read budget refuses it)."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
here = os.path.dirname(os.path.abspath(__file__))
faults = os.path.join(here, "..", "..", "..", "data", "faults")
for name in ("raw_ricoh_gxr_makernote_loop.dng", "raw_ricoh_gxr_makernote_0x2c.dng"):
    shutil.copyfile(os.path.join(faults, name), os.path.join(folder, name))
writer = os.path.join(here, "..", "..", "..", "fileformat", "data", "raw", "make_dng.py")
python = None
for candidate in (sys.executable, "/usr/bin/python3"):
    if candidate and subprocess.run([candidate, "-c", "import tifffile, numpy"], capture_output=True).returncode == 0:
        python = candidate
        break
if python is None:
    sys.exit(0)
matrix = [0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6]
descriptions = {
    "bayer-rggb": {"kind": "bayer", "width": 32, "height": 24, "colorMatrix1": matrix, "asShotNeutral": [0.5, 1, 0.7]},
    "bayer-bggr": {"kind": "bayer", "width": 32, "height": 24, "cfa": [2, 1, 1, 0], "black": 64,
                   "colorMatrix1": matrix, "colorMatrix2": matrix},
    "bayer-thumbnail": {"kind": "bayer", "width": 32, "height": 24, "thumbnail": [16, 12], "orientation": 6,
                        "colorMatrix1": matrix},
    "bayer-crop": {"kind": "bayer", "width": 36, "height": 28, "cropOrigin": [2, 2], "cropSize": [32, 24],
                   "colorMatrix1": matrix},
    "linear": {"kind": "linear", "width": 24, "height": 24, "colorMatrix1": matrix},
    "mono": {"kind": "mono", "width": 24, "height": 24},
    "bayer-unnumbered-colours": {"kind": "bayer", "width": 32, "height": 32, "cfa": [9, 200, 3, 255]},
}
with tempfile.TemporaryDirectory() as work:
    for name, description in descriptions.items():
        path = os.path.join(work, name + ".json")
        with open(path, "w") as out:
            json.dump(description, out)
        subprocess.run([python, writer, path, os.path.join(folder, name + ".dng")], check=False)
renumbered = os.path.join(folder, "bayer-unnumbered-colours.dng")
if os.path.exists(renumbered):
    with open(renumbered, "rb") as source:
        data = bytearray(source.read())
    data[2] ^= 1
    with open(os.path.join(folder, "bayer-unnumbered-colours-renumbered.dng"), "wb") as out:
        out.write(data)

rggb = os.path.join(folder, "bayer-rggb.dng")
if os.path.exists(rggb):
    with open(rggb, "rb") as source:
        data = bytearray(source.read())
    order = "<" if data[:2] == b"II" else ">"
    directory = struct.unpack_from(order + "I", data, 4)[0]
    for e in range(struct.unpack_from(order + "H", data, directory)[0]):
        entry = directory + 2 + 12 * e
        if struct.unpack_from(order + "H", data, entry)[0] == 33422:  # CFAPattern
            struct.pack_into(order + "I", data, entry + 4, 36)
            struct.pack_into(order + "I", data, entry + 8, len(data) + 4096)
            with open(os.path.join(folder, "bayer-xtrans-count-past-the-end.dng"), "wb") as out:
                out.write(data)
            # The same TIFF data in a JPEG's Exif segment, where LibRaw
            # reads them too (the fuzzer found it by a crossover).
            segment = b"Exif\0\0" + bytes(data)
            with open(os.path.join(folder, "bayer-xtrans-in-an-exif-segment.jpg"), "wb") as out:
                out.write(b"\xff\xd8\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + b"\xff\xd9")
