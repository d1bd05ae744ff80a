#!/usr/bin/env python3
"""Seeds of the registry's probe-chain harness, written into the folder
given: small files of the format fuzzers' corpora of every format the
product's registry holds (PNG, BMP, JPEG, TIFF, WebP, TGA), files of formats
it does not hold (PSD, Radiance, SVG), which fail every format in turn, and
DNG files of the camera raw harness's generator, which LibRaw opens last.
Each is copied as it is: the harness gives it a name that names no
format."""
import os
import subprocess
import sys

SEEDS = [
    ("fuzz_png_read", "t6-d8-plain.png"), ("fuzz_png_read", "t3-d4-adam7.png"),
    ("fuzz_png_read", "iccp-t0-d8.png"), ("fuzz_png_read", "trns-t2-d16-bkgd.png"),
    ("fuzz_bmp_read", "bmp4.bmp"), ("fuzz_bmp_read", "rle4.bmp"), ("fuzz_bmp_read", "argb32.bmp"),
    ("fuzz_bmp_read", "flat.hdr"),
    ("fuzz_jpeg_read", "gray-37x23.jpg"), ("fuzz_jpeg_read", "cmyk-20x12.jpg"),
    ("fuzz_jpeg_read", "orient-6.jpg"), ("fuzz_jpeg_read", "truncated-70x66.jpg"),
    ("fuzz_tiff_read", "palette4.tif"), ("fuzz_tiff_read", "gray-int12.tif"), ("fuzz_tiff_read", "ycbcr22.tif"),
    ("fuzz_webp_read", "lossless-alpha-21x13.webp"), ("fuzz_webp_read", "lossy-37x23.webp"),
    ("fuzz_tga_read", "tga24.tga"), ("fuzz_tga_read", "tga-mapped-rle.tga"), ("fuzz_tga_read", "damaged-rle.tga"),
    ("fuzz_psd_read", "rgb8-rle.psd"), ("fuzz_svg_read", "shapes.svg"),
]

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "..", "corpus")
for harness, name in SEEDS:
    path = os.path.join(corpus, harness, name)
    if not os.path.isfile(path):
        continue
    with open(path, "rb") as source, open(os.path.join(folder, "seed-" + name), "wb") as seed:
        seed.write(source.read())
# The camera raw harness's DNG files (written where tifffile is installed).
subprocess.run([sys.executable, os.path.join(here, "fuzz_raw_file.py"), folder], check=False)
