#!/usr/bin/env python3
"""Seeds of the registry's probe-chain harness, written into the folder
given: small files of the format fuzzers' corpora of every format the
product's registry holds (PNG, BMP, JPEG, TIFF, WebP, TGA), files of formats
it does not hold (PSD, Radiance, SVG), which fail every format in turn, and
DNG files of the camera raw harness's generator, which LibRaw opens last
(with the faults' two Ricoh files it copies: the maker note LibRaw 0.20
loops on and its contrast).

Each file goes behind the byte that chooses its name (FormatProbeFuzz.cpp):
once named with its own format's first extension, which brings that format
to the front of the chain (and lets TIFF's probe, which asks for its
extension, read it), and once with no extension, which meets every format
by its content."""
import os
import subprocess
import sys
import tempfile

# The product's registry in its order; a choice past them names no format.
REGISTRY = ["png", "bmp", "jpg", "tif", "webp", "tga", "raw"]
NO_EXTENSION = len(REGISTRY)
SEEDS = [
    ("fuzz_png_read", "t6-d8-plain.png", "png"), ("fuzz_png_read", "t3-d4-adam7.png", "png"),
    ("fuzz_png_read", "iccp-t0-d8.png", "png"), ("fuzz_png_read", "trns-t2-d16-bkgd.png", "png"),
    ("fuzz_bmp_read", "bmp4.bmp", "bmp"), ("fuzz_bmp_read", "rle4.bmp", "bmp"), ("fuzz_bmp_read", "argb32.bmp", "bmp"),
    ("fuzz_bmp_read", "flat.hdr", None),
    ("fuzz_jpeg_read", "gray-37x23.jpg", "jpg"), ("fuzz_jpeg_read", "cmyk-20x12.jpg", "jpg"),
    ("fuzz_jpeg_read", "orient-6.jpg", "jpg"), ("fuzz_jpeg_read", "truncated-70x66.jpg", "jpg"),
    ("fuzz_tiff_read", "palette4.tif", "tif"), ("fuzz_tiff_read", "gray-int12.tif", "tif"),
    ("fuzz_tiff_read", "ycbcr22.tif", "tif"), ("fuzz_tiff_read", "rgb-float32-fp.tif", "tif"),
    ("fuzz_tiff_read", "photo-jpeg-tiles.tif", "tif"),
    ("fuzz_webp_read", "lossless-alpha-21x13.webp", "webp"), ("fuzz_webp_read", "lossy-37x23.webp", "webp"),
    ("fuzz_tga_read", "tga24.tga", "tga"), ("fuzz_tga_read", "tga-mapped-rle.tga", "tga"),
    ("fuzz_tga_read", "damaged-rle.tga", "tga"),
    ("fuzz_psd_read", "rgb8-rle.psd", None), ("fuzz_svg_read", "shapes.svg", None),
]


def write(folder, name, data, format_extension):
    """The file once under its own format's extension (when the registry
    holds its format) and once without an extension."""
    choices = [NO_EXTENSION]
    if format_extension is not None:
        choices.insert(0, REGISTRY.index(format_extension))
    for choice in choices:
        suffix = REGISTRY[choice] if choice < NO_EXTENSION else "unnamed"
        with open(os.path.join(folder, "seed-%s-as-%s" % (name, suffix)), "wb") as seed:
            seed.write(bytes([choice]) + data)


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "..", "corpus")
for harness, name, extension in SEEDS:
    path = os.path.join(corpus, harness, name)
    if not os.path.isfile(path):
        continue
    with open(path, "rb") as source:
        write(folder, name, source.read(), extension)
# The camera raw harness's DNG files (written where tifffile is installed).
with tempfile.TemporaryDirectory() as work:
    subprocess.run([sys.executable, os.path.join(here, "fuzz_raw_file.py"), work], check=False)
    for name in sorted(os.listdir(work)):
        with open(os.path.join(work, name), "rb") as source:
            write(folder, name, source.read(), "raw")
