#!/usr/bin/env python3
# The transparency a host picture gives and what comes back of it.
#
#   alpha_judge.py make PATH
#     writes a 200 x 120 RGBA PNG (Pillow) whose alpha holds what a host's
#     transparency can: fully transparent (the left third, a hard edge to
#     opaque), opaque, a partial value (90), a ramp 0..255 and one-pixel
#     steps between 0 and 255; a PATH ending in .tif is a 16-bit RGBA TIFF
#     (tifffile) of the same shapes, its ramp over every 16-bit step.
#
#   alpha_judge.py judge SOURCE OUTPUT LEFT TOP RIGHT BOTTOM [TOLERANCE]
#     prints one JSON line: the pixels of the box (the edges as shares of
#     the width and height) whose alpha in OUTPUT (tifffile for a TIFF, at its depth:
#     16 bits read as the 8-bit value they stand for, floating point within
#     1e-4 of it; Pillow for a PNG) is not SOURCE's, and the first of them.
#     A 16-bit SOURCE is judged in 16-bit units, within TOLERANCE of them.

import json
import sys

import numpy as np
from PIL import Image

W, H = 200, 120


def make(path):
    y, x = np.mgrid[0:H, 0:W]
    rgb = np.stack([(x * 7 + y) % 256, (x + y * 3) % 256, (x * y) % 256], -1).astype(np.uint8)
    a = np.full((H, W), 255, np.uint8)
    a[:, : W // 3] = 0
    a[60:90, 100:150] = 90
    a[30:45, 70:190] = ((x[30:45, 70:190] - 70) * 255 // 119).astype(np.uint8)
    a[95:100, 80:130] = np.where((x[95:100, 80:130] % 2) == 0, 0, 255).astype(np.uint8)
    if not path.endswith(".tif"):
        Image.fromarray(np.dstack([rgb, a]), "RGBA").save(path)
        return
    import tifffile
    deep = a.astype(np.uint32) * 257
    deep[30:90, 70:190] = (y[30:90, 70:190] - 30) * 120 + (x[30:90, 70:190] - 70)
    deep[30:90, 70:190] = deep[30:90, 70:190] * 65535 // (60 * 120 - 1)
    planes = np.dstack([rgb.astype(np.uint16) * 257, deep.astype(np.uint16)])
    tifffile.imwrite(path, planes, photometric="rgb", extrasamples=["unassalpha"])


def alpha_of(path, scale):
    if path.endswith(".tif"):
        import tifffile
        t = tifffile.imread(path)
        v = t[..., -1]
        if v.dtype == np.uint8:
            return v.astype(float) * scale / 255.0, 0.0
        if v.dtype == np.uint16:
            return v.astype(float) * scale / 65535.0, 0.5 * scale / 257.0
        return v.astype(float) * scale, 1e-4 * scale
    return np.array(Image.open(path).convert("RGBA"))[..., 3].astype(float) * scale / 255.0, 0.0


def judge(source, output, box, deep_tolerance):
    if source.endswith(".tif"):
        import tifffile
        a = tifffile.imread(source)[..., 3].astype(float)
        o, _ = alpha_of(output, 65535.0)
        tolerance = float(deep_tolerance)
    else:
        a = np.array(Image.open(source))[..., 3].astype(float)
        o, tolerance = alpha_of(output, 255.0)
    h, w = a.shape
    x0, y0, x1, y1 = (int(round(float(v) * n)) for v, n in zip(box, (w, h, w, h)))
    if o.shape != a.shape:
        print(json.dumps({"differ": -1, "first": "size %s, not %s" % (o.shape, a.shape)}))
        return
    bad = np.abs(o[y0:y1, x0:x1] - a[y0:y1, x0:x1]) > tolerance
    first = ""
    if bad.any():
        yy, xx = np.argwhere(bad)[0]
        first = "(%d, %d): %g, not %g" % (x0 + xx, y0 + yy, o[y0 + yy, x0 + xx], a[y0 + yy, x0 + xx])
    print(json.dumps({"differ": int(bad.sum()), "first": first}))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3], sys.argv[4:8], sys.argv[8] if len(sys.argv) > 8 else "0")
