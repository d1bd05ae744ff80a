#!/usr/bin/env python3
"""Makes the seed corpora of the TIFF fuzzers from the read cases of the
TIFF reader tests (tests/fileformat/data/tiff/make_tiff_cases.py, libtiff's
tools and tifffile), at 17 x 11 pixels so the seeds stay small.

    make_tiff_seeds.py            (writes corpus/fuzz_tiff_*)

fuzz_tiff_read and fuzz_tiff_directory take whole files; fuzz_tiff_codecs
takes the first strip of a file behind the six-byte head TiffCodecsFuzz.cpp
describes (decoder, width - 1, rows - 1, flags, a 16-bit length). The
whole-file corpora also hold the inputs of tests/data/faults that found
faults of the readers (FAULTS), and fuzz_tiff_codecs old-style JPEG with
its JPEGInterchangeFormat bytes (cjpeg makes one of those streams).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "fileformat", "data", "tiff"))
import make_tiff_cases  # noqa: E402

READ = ["gray-int1", "gray-int12", "gray-int24", "gray-int64", "rgb-float16", "rgb-float24", "gray-signed16",
        "miniswhite-int1", "lab8", "labf32", "palette4", "palette8a", "cmyk16", "rgb-two-extra",
        "gray12-planar-tiles", "rgb13-pred-tiles", "rgba16-pred", "rgb8-tiffcp-lzw2", "rgba16-tiffcp-zip2",
        "rgbaf32-tiffcp-lzw2", "rgb-float32-fp", "rgb8-tiffcp-packbits", "rgb8-tiffcp-separate",
        "rgba16-tiffcp-be", "bilevel-g3-2d", "bilevel-g4-lsb", "bilevel-g3-fill", "photo-jpeg-tiles",
        "grayphoto-jpeg", "ycbcr22", "ycbcr42", "sgilog-logl", "sgilog-luv32", "sgilog-luv24"]
DIRECTORY = ["gray-int12", "palette4", "rgb13-pred-tiles", "rgba16-tiffcp-be", "photo-jpeg-tiles", "ycbcr22",
             "sgilog-luv24"]
# Inputs that found faults: the floating-point predictor on 1-bit samples
# read past its row (and past the heap block on a row of 300,000 samples);
# entries of no type, or of one their field's values are not read from.
FAULTS = ["tiff_float_predictor_1bit_overread.tif", "tiff_float_predictor_1bit_300000x1_segv.tif",
          "tiff_yresolution_count2_past_end_refused.tif", "tiff_orientation_count_2p31_refused.tif",
          "tiff_last_entry_type99.tif", "tiff_artist_type0.tif"]
FAULTS_DIR = os.path.join(HERE, "..", "..", "data", "faults")
# name: (decoder, file, flags)
CODECS = {
    "none-rgb8": (0, "rgb8", 1 << 2),
    "rle-from-g3": (1, "bilevel-g3", 0),
    "t4-1d": (2, "bilevel-g3", 0),
    "t4-2d": (3, "bilevel-g3-2d", 0),
    "t6-lsb": (4, "bilevel-g4-lsb", 1),
    "lzw-rgb8": (5, "rgb8-tiffcp-lzw", 1 << 2),
    "jpeg-rgb": (6, "photo-jpeg", 1 << 2),
    "deflate-rgba16": (8, "rgba16-zip", 2 << 2 | 16),
    "packbits-rgb8": (10, "rgb8-tiffcp-packbits", 1 << 2),
    "sgilog-logl": (12, "sgilog-logl", 0),
    "sgilog-luv32": (13, "sgilog-luv32", 0),
    "sgilog-luv24": (14, "sgilog-luv24", 0),
    "ycbcr22": (15, "ycbcr22", 4 << 5),
    "ycbcr22-as-lzw": (16, "ycbcr22", 4 << 5),
}


def first_strip(path):
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        offset, count = page.dataoffsets[0], page.databytecounts[0]
        width = page.tilewidth if page.is_tiled else page.imagewidth
        rows = page.tilelength if page.is_tiled else min(page.rowsperstrip, page.imagelength)
        tables = page.tags["JPEGTables"].value if "JPEGTables" in page.tags else b""
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(count), width, rows, tables


def main():
    make_tiff_cases.W, make_tiff_cases.H = 17, 11
    with tempfile.TemporaryDirectory() as work:
        make_tiff_cases.make(work)
        for corpus, names in (("fuzz_tiff_read", READ), ("fuzz_tiff_directory", DIRECTORY)):
            target = os.path.join(HERE, "corpus", corpus)
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            for name in names:
                shutil.copy(os.path.join(work, name + ".tif"), os.path.join(target, name + ".tif"))
            for name in FAULTS:
                shutil.copy(os.path.join(FAULTS_DIR, name), os.path.join(target, name))
        target = os.path.join(HERE, "corpus", "fuzz_tiff_codecs")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        for name, (decoder, source, flags) in CODECS.items():
            data, width, rows, tables = first_strip(os.path.join(work, source + ".tif"))
            head = struct.pack(">BBBBH", decoder, min(width, 256) - 1, min(rows, 64) - 1, flags, len(tables))
            with open(os.path.join(target, name + ".seed"), "wb") as f:
                f.write(head + bytes(tables) + data)
        ojpeg_interchange_seeds(target, work)
        # ThunderScan: runs, 2- and 3-bit deltas and raw pixels by hand.
        with open(os.path.join(target, "thunderscan.seed"), "wb") as f:
            f.write(struct.pack(">BBBBH", 11, 15, 1, 0, 0) + bytes([0x03, 0x45, 0x4B, 0x9F, 0xC7, 0x02, 0x8C, 0x51]))


def ojpeg_interchange_seeds(target, work):
    """Old-style JPEG with its JPEGInterchangeFormat bytes (decoder 17): the
    faults' picture whose bytes hold the whole stream, and a cjpeg stream
    split after its scan header and before it (the strip then begins with
    the scan header)."""
    subsampled = 1 << 2 | 4 << 5  # three samples, 2 x 2
    def write(name, width, rows, interchange, data):
        head = struct.pack(">BBBBH", 17, width - 1, rows - 1, subsampled, len(interchange))
        with open(os.path.join(target, name + ".seed"), "wb") as f:
            f.write(head + interchange + data)
    path = os.path.join(FAULTS_DIR, "tiff_ojpeg_whole_stream_in_jif.tif")
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        jif = int(page.tags["JPEGInterchangeFormat"].value[0])
        jif_length = int(page.tags["JPEGInterchangeFormatLength"].value[0])
        offset, count = page.dataoffsets[0], page.databytecounts[0]
    with open(path, "rb") as f:
        data = f.read()
    write("ojpeg-whole-stream-in-jif", 160, 64, data[jif:jif + jif_length], data[offset:offset + count])
    ppm = os.path.join(work, "ojpeg.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n48 16\n255\n" + bytes((x * 5 + y * 11 + c * 80) & 255
                                               for y in range(16) for x in range(48) for c in range(3)))
    stream = subprocess.run(["cjpeg", "-sample", "2x2", ppm], check=True, capture_output=True).stdout
    sos = stream.index(b"\xff\xda")
    scan_end = sos + 2 + (stream[sos + 2] << 8 | stream[sos + 3])
    write("ojpeg-jif-header", 48, 16, stream[:scan_end], stream[scan_end:])
    write("ojpeg-jif-scan-in-strip", 48, 16, stream[:sos], stream[sos:])


if __name__ == "__main__":
    main()
