#!/usr/bin/env python3
"""Makes the JPEG and WebP test fixtures and their reference decodes.

JPEG files are written by ImageMagick `convert` (built on libjpeg-turbo, the
library the format calls, so its decodes are exact references); WebP files
by `cwebp` and decoded by `dwebp`. Exif orientation blocks, truncated and
foreign files are built here with struct. Run from this folder:
    python3 make_jpeg_fixtures.py
Writes *.jpg/*.webp, reference decodes (*.rgb, *.gray, *.cmyk, *.rgba: raw
8-bit interleaved samples) and manifest.txt (name width height kind).
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(list(args), check=True, cwd=HERE)


def pattern_ppm(name, w, h, alpha=False):
    """A picture with edges, ramps and a corner mark so that turns show."""
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            r = (x * 255) // max(w - 1, 1)
            g = (y * 255) // max(h - 1, 1)
            b = 255 if (x // 4 + y // 4) % 2 == 0 else 40
            if x < 3 and y < 3:
                r, g, b = 250, 10, 10
            pixels += bytes((r, g, b))
            if alpha:
                pixels += bytes(((x * 37 + y * 11) % 256,))
    if alpha:
        header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
    else:
        header = b"P6\n%d %d\n255\n" % (w, h)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + pixels)


def exif_orientation_block(value, little):
    """APP1 Exif segment: TIFF header, IFD0 with one SHORT "Orientation"."""
    e = "<" if little else ">"
    tiff = (b"II" if little else b"MM") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 274, 3, 1, value, 0) + struct.pack(e + "I", 0)
    payload = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def insert_after_soi(data, segment):
    assert data[:2] == b"\xff\xd8"
    return data[:2] + segment + data[2:]


manifest = []


def jpeg(name, w, h, kind, *convert_args, source=None):
    src = source or "pattern-%dx%d.ppm" % (w, h)
    if source is None:
        pattern_ppm(src, w, h)
    run("convert", src, *convert_args, name + ".jpg")
    raw = {"rgb": "rgb", "gray": "gray", "cmyk": "cmyk"}[kind]
    run("convert", name + ".jpg", "-depth", "8", "%s:%s.%s" % (raw, name, kind))
    manifest.append("%s.jpg %d %d %s" % (name, w, h, kind))
    if source is None:
        os.remove(os.path.join(HERE, src))


jpeg("rgb-37x23", 37, 23, "rgb", "-quality", "90")
jpeg("rgb444-37x23", 37, 23, "rgb", "-quality", "95", "-sampling-factor", "1x1")
jpeg("progressive-37x23", 37, 23, "rgb", "-quality", "85", "-interlace", "JPEG")
jpeg("gray-37x23", 37, 23, "gray", "-colorspace", "Gray", "-quality", "90")
jpeg("cmyk-20x12", 20, 12, "cmyk", "-colorspace", "CMYK", "-quality", "95")
for (w, h) in ((1, 1), (1, 9), (9, 1), (70, 66)):
    jpeg("size-%dx%d" % (w, h), w, h, "rgb", "-quality", "92")

# The eight orientations over the same stream (Motorola and Intel order).
with open(os.path.join(HERE, "rgb-37x23.jpg"), "rb") as f:
    base = f.read()
for value in range(1, 9):
    little = value % 2 == 0
    with open(os.path.join(HERE, "orient-%d.jpg" % value), "wb") as f:
        f.write(insert_after_soi(base, exif_orientation_block(value, little)))

# A stream cut in the middle of its scan data, and bytes that are no JPEG.
with open(os.path.join(HERE, "size-70x66.jpg"), "rb") as f:
    whole = f.read()
with open(os.path.join(HERE, "truncated-70x66.jpg"), "wb") as f:
    f.write(whole[: len(whole) * 2 // 3])
with open(os.path.join(HERE, "not-a-jpeg.jpg"), "wb") as f:
    f.write(b"GIF89a" + bytes(range(64)))

# WebP: lossy RGB and lossless RGBA, decoded by dwebp as PAM (RGBA).
def webp(name, w, h, alpha, *cwebp_args):
    src = "pattern-%s.pam" % name
    pattern_ppm(src, w, h, alpha)
    png = "pattern-%s.png" % name
    run("convert", src, png)
    run("cwebp", "-quiet", *cwebp_args, png, "-o", name + ".webp")
    run("dwebp", "-quiet", name + ".webp", "-pam", "-o", name + ".pam")
    with open(os.path.join(HERE, name + ".pam"), "rb") as f:
        pam = f.read()
    body = pam[pam.index(b"ENDHDR\n") + 7:]
    assert len(body) == w * h * 4
    with open(os.path.join(HERE, name + ".rgba"), "wb") as f:
        f.write(body)
    for tmp in (src, png, name + ".pam"):
        os.remove(os.path.join(HERE, tmp))
    manifest.append("%s.webp %d %d rgba" % (name, w, h))


webp("lossy-37x23", 37, 23, False, "-q", "80")
webp("lossless-alpha-21x13", 21, 13, True, "-lossless", "-exact")
webp("lossy-1x1", 1, 1, False, "-q", "80")
# An animation whose first frame (the lossless 21 x 13) is smaller than its
# canvas; and the lossy file with an "ICCP" chunk that is no profile.
run("webpmux", "-frame", "lossless-alpha-21x13.webp", "+100+0+0", "-frame", "lossy-37x23.webp", "+100+20+10",
    "-loop", "0", "-o", "animated-first-21x13.webp")
with open(os.path.join(HERE, "not-a-profile.icc"), "wb") as f:
    f.write(b"this is not an ICC profile" * 4)
run("webpmux", "-set", "icc", "not-a-profile.icc", "lossy-37x23.webp", "-o", "bad-iccp-37x23.webp")
os.remove(os.path.join(HERE, "not-a-profile.icc"))
with open(os.path.join(HERE, "riff-not-webp.webp"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 12) + b"WAVEfmt " + bytes(8))

with open(os.path.join(HERE, "manifest.txt"), "w") as f:
    f.write("\n".join(manifest) + "\n")
