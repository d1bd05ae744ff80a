#!/usr/bin/env python3
"""Seeds of the converter's whole-path harness, written into the folder
given: files of the format fuzzers' corpora for the layered formats (PSD and
PSB with layers, adjustments, effects and text; native documents with every
layer kind, effects and adjustments; SVG; the OpenDocument image) and a few
flat ones, among them TIFF files of the readers' rarer paths (YCbCr
converted to RGB, old-style JPEG from a JPEGInterchangeFormat stream and
from a raw strip with its tables in the tags, the floating-point
predictor), each behind the two bytes that choose its input format and, in
turn, an output format. The set is kept small: every seed runs the whole
path, about half a second each in the fuzzer build."""
import os
import sys

INPUTS = ["psd", "psb", "pelor", "svg", "odi", "tif", "png", "bmp", "tga", "hdr", "jpg", "webp"]
OUTPUTS = ["png", "tif", "psd", "psb", "pelor", "svg", "bmp", "jpg", "webp", "tga", "hdr", "odi", "pdf"]
# Files of the shared fault fixtures (tests/data/faults, with their licences).
FAULTS = "faults"
SEEDS = [
    ("fuzz_psd_read", "layers-magick.psd"), ("fuzz_psd_read", "layers-ours.psd"),
    ("fuzz_psd_read", "adjustments.psd"), ("fuzz_psd_read", "effects-ours.psd"),
    ("fuzz_psd_read", "text-layer.psd"), ("fuzz_psd_read", "flat.psb"), ("fuzz_psd_read", "layers-ours.psb"),
    ("fuzz_psd_read", "indexed.psd"), ("fuzz_psd_read", "cmyk8.psd"),
    ("fuzz_native_read", "kinds-type3.pelor"), ("fuzz_native_read", "doc-codec1-type1.pelor"),
    ("fuzz_native_read", "effects-every-class.pelor"), ("fuzz_native_read", "kinds-old-text.pelor"),
    ("fuzz_svg_read", "shapes.svg"), ("fuzz_svg_read", "full.svg"), ("fuzz_svg_read", "image.svg"),
    ("fuzz_svg_read", "misc.svg"), ("fuzz_odi_read", "standard.odi"), ("fuzz_tiff_read", "palette4.tif"),
    ("fuzz_png_read", "t6-d8-plain.png"),
    ("fuzz_tiff_read", "ycbcr22.tif"), ("fuzz_tiff_read", "rgb-float32-fp.tif"),
    (FAULTS, "tiff_ojpeg_whole_stream_in_jif.tif"), (FAULTS, "ojpeg_raw_strip_q75.tif"),
]

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
for turn, (harness, name) in enumerate(SEEDS):
    if harness == FAULTS:
        path = os.path.join(tests, "data", "faults", name)
    else:
        path = os.path.join(tests, "fuzz", "fileformat", "corpus", harness, name)
    if not os.path.isfile(path):
        continue
    with open(path, "rb") as source:
        data = source.read()
    output = OUTPUTS[turn % len(OUTPUTS)]
    header = bytes([INPUTS.index(name.rsplit(".", 1)[-1]), OUTPUTS.index(output)])
    with open(os.path.join(folder, "seed-%s-to-%s" % (name, output)), "wb") as seed:
        seed.write(header + data)
