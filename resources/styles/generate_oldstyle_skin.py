#!/usr/bin/env python3
"""Writes the skin images of the first-generation style.

    generate_oldstyle_skin.py [output folder]

The output folder defaults to the folder of this script; the images go to
OldStyle/skin/. Each image is drawn from rows of colours below and written as
an 8-bit RGBA PNG.

The slider is 8 pixels thick: the groove's filled part (blue) and empty part
(grey) are one pixel wide and stretched along the groove, the end caps two
pixels wide, the handle three pixels long. The progress-bar pieces are 12
pixels high.
"""

import os
import struct
import sys
import zlib

BLUE_EDGE = (38, 86, 150, 255)
BLUE_FILL = (72, 132, 210, 255)
GREY_EDGE = (112, 112, 112, 255)
GREY_FILL = (192, 192, 192, 255)
HANDLE_EDGE = (60, 60, 60, 255)
HANDLE_FILL = (236, 236, 236, 255)
BAR_EDGE = (90, 90, 90, 255)
BAR_FILL = (72, 132, 210, 255)
TROUGH_FILL = (214, 214, 214, 255)


def column(edge, fill, height):
    """A one-pixel column: an edge pixel at each end, fill between."""
    return [edge] + [fill] * (height - 2) + [edge]


def image_from_columns(columns):
    height = len(columns[0])
    return [[c[y] for c in columns] for y in range(height)]


def slider_images():
    blue = column(BLUE_EDGE, BLUE_FILL, 8)
    grey = column(GREY_EDGE, GREY_FILL, 8)
    return {
        "slider_blue_brush.png": image_from_columns([blue]),
        "slider_grey_brush.png": image_from_columns([grey]),
        # The caps close the groove: an edge column outside, the fill inside.
        "slider_left_brush.png": image_from_columns([[BLUE_EDGE] * 8, blue]),
        "slider_right_brush.png": image_from_columns([grey, [GREY_EDGE] * 8]),
        "slider_brush.png": image_from_columns(
            [[HANDLE_EDGE] * 8, column(HANDLE_EDGE, HANDLE_FILL, 8), [HANDLE_EDGE] * 8]),
    }


def progress_images():
    bar = column(BAR_EDGE, BAR_FILL, 12)
    trough = column(BAR_EDGE, TROUGH_FILL, 12)
    return {
        "progress_bar_left.png": image_from_columns([[BAR_EDGE] * 12, trough, trough]),
        "progress_bar_right.png": image_from_columns([trough, trough, [BAR_EDGE] * 12]),
        "progress_bar_bar.png": image_from_columns([bar]),
        "progress_bar_no_bar.png": image_from_columns([trough]),
    }


def png_bytes(rows):
    height = len(rows)
    width = len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(out, "OldStyle", "skin")
    os.makedirs(folder, exist_ok=True)
    images = dict(slider_images())
    images.update(progress_images())
    for name, rows in sorted(images.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png_bytes(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
