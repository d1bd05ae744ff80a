#!/usr/bin/env python3
"""Writes the u'v' cell table of 24-bit LogLuv (fileformat/codecs/LogLuvCells.h).

A LogLuv24 pixel holds a 14-bit chromaticity code: an index into cells of
0.0035 x 0.0035 in the CIE 1976 u'v' diagram, counted row by row from
v' = 0.016940, each row from its first cell inside the gamut. The table
gives per row its first u', its cell count and the codes before it.

The values are measured, not copied: a TIFF of every code at one luminance
is decoded by libtiff (the peer library the tests compare against) to XYZ,
and each code's u' and v' give its row and place. Run with --check to
compare the committed header with a fresh measurement (exit 1 on a
difference); without arguments the header is printed.
"""
import ctypes
import ctypes.util
import os
import struct
import sys
import tempfile

CELL = 0.0035
V_START = 0.016940
CODES = 16289  # codes above this are the neutral point


def tiff_of_every_code(path):
    width = 16384
    entries = [(256, 4, 1, width), (257, 4, 1, 1), (258, 3, 1, 16), (259, 3, 1, 34677), (262, 3, 1, 32845),
               (273, 4, 1, 0), (277, 3, 1, 3), (278, 4, 1, 1), (279, 4, 1, 3 * width), (284, 3, 1, 1)]
    data = 8 + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data
        out += struct.pack("<HHIHH", tag, kind, count, value, 0) if kind == 3 else struct.pack("<HHII", tag, kind,
                                                                                                count, value)
    out += struct.pack("<I", 0)
    for c in range(width):
        p = (512 << 14) | c
        out += bytes([(p >> 16) & 255, (p >> 8) & 255, p & 255])
    with open(path, "wb") as f:
        f.write(out)
    return width


def measure():
    name = ctypes.util.find_library("tiff") or "libtiff.so.6"
    lib = ctypes.CDLL(name)
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFSetField.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
    lib.TIFFReadScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "codes.tif")
        width = tiff_of_every_code(path)
        tif = lib.TIFFOpen(path.encode(), b"r")
        lib.TIFFSetField(tif, 65560, 0)  # SGILOGDATAFMT_FLOAT: XYZ
        xyz = (ctypes.c_float * (3 * width))()
        if lib.TIFFReadScanline(tif, xyz, 0, 0) != 1:
            raise SystemExit("libtiff did not decode the codes")
        lib.TIFFClose(tif)
    rows = []
    for c in range(CODES):
        x, y, z = xyz[3 * c], xyz[3 * c + 1], xyz[3 * c + 2]
        s = x + 15 * y + 3 * z
        u, v = 4 * x / s, 9 * y / s
        row = round((v - V_START) / CELL - 0.5)
        if not rows or rows[-1][0] != row:
            rows.append([row, u - 0.5 * CELL, 0, c])
        rows[-1][2] += 1
    return [(round(start, 6), count, first) for _, start, count, first in rows]


def header(rows):
    lines = ["#pragma once", "",
             "// The u'v' cells of 24-bit LogLuv, one row per v' step of 0.0035 from 0.016940:",
             "// the row's first u', its cell count and the codes of the rows before it.",
             "// Made by tools/tiff/make_logluv_cells.py; do not edit.", "",
             "#include <cstdint>", "",
             "namespace Pelor::Document::FileFormat::Codecs {", "",
             "struct LogLuvRow {", "    float firstU;", "    int16_t cells;", "    int16_t codesBefore;", "};", "",
             "inline constexpr LogLuvRow kLogLuvRows[%d] = {" % len(rows)]
    for start, count, first in rows:
        lines.append("    {%.6ff, %d, %d}," % (start, count, first))
    lines += ["};", "", "} // namespace Pelor::Document::FileFormat::Codecs", ""]
    return "\n".join(lines)


def main():
    text = header(measure())
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        target = os.path.join(os.path.dirname(__file__), "..", "..", "fileformat", "codecs", "LogLuvCells.h")
        with open(target) as f:
            if f.read() != text:
                print("LogLuvCells.h differs from a fresh measurement")
                return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
