#!/usr/bin/env python3
"""Seeds of the host image harness (HostImageFuzz.cpp, whose comment gives
the layout), written into the folder given: a 24 x 16 document of every mode
the transfer takes, with gradient samples, in the 16-bit fields and in the
32-bit record, with transparency and mask planes, loaded with and without
the scale to the megapixel limit; with the system's grey and RGB profiles
embedded where they are installed, one whose size the record overstates,
and titles in UTF-8 and not."""
import os
import struct
import sys

MODES = 10  # the first ten of kModes: grey, RGB, CMYK, Lab at 8 and 16 bits, float RGB and grey
WIDTH, HEIGHT = 24, 16
BYTES = [1, 1, 1, 1, 2, 2, 2, 2, 4, 4]
PROFILES = {0: "Gray.icc", 4: "Gray.icc", 1: "sRGB.icc", 5: "compatibleWithAdobeRGB1998.icc"}

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)


def profile_bytes(name):
    path = os.path.join("/usr/share/color/icc", name)
    if not os.path.isfile(path):
        return b""
    with open(path, "rb") as source:
        return source.read()


def seed(mode, flags, profile=b"", record_size=None, title=b"", failing=0):
    out = bytes([mode, WIDTH - 1, HEIGHT - 1, flags, failing])
    out += struct.pack("<i", len(profile) if record_size is None else record_size)
    out += struct.pack("<H", len(profile)) + profile
    out += (bytes([len(title)]) + title) if title is not None else bytes([255])
    # Four planes of gradient samples, little-endian as the host serves them.
    width = BYTES[mode] if mode < MODES else 1
    for plane in range(4):
        for y in range(HEIGHT):
            for x in range(WIDTH):
                v = (x * 10 + y * 15 + plane * 60) % 256
                if width == 1:
                    out += bytes([v])
                elif width == 2:
                    out += struct.pack("<H", v * 32768 // 255)
                else:
                    out += struct.pack("<f", v / 255.0)
    return out


for mode in range(MODES):
    profile = profile_bytes(PROFILES[mode]) if mode in PROFILES else b""
    cases = {
        "plain": seed(mode, 0, title=None),
        "alpha-mask-titled": seed(mode, 4 | 8 | 16 | 32 | 64, profile, title="Bild – Ölfarbe".encode()),
        "big-record-scaled": seed(mode, 1 | 4 | 16 | 128, profile, title=b"\xff\xfe"),
        "refused-size": seed(mode, 1 | 2, title=b"huge"),
        "profile-overstated": seed(mode, 64, profile, record_size=len(profile) + 1000, title=b""),
        "host-refuses": seed(mode, 4, failing=3, title=None),
    }
    for name, data in cases.items():
        with open(os.path.join(folder, "mode%d-%s" % (mode, name)), "wb") as out:
            out.write(data)
# Modes the transfer does not take: bitmap and multichannel.
for mode in (10, 12):
    with open(os.path.join(folder, "mode%d-refused" % mode), "wb") as out:
        out.write(seed(mode, 0, title=None))
