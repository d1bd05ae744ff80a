#!/usr/bin/env python3
"""Seeds of the layered formats' round-trip harness, written into the folder
given: the native documents and the PSD and PSB files of the format
harnesses' corpora and the PSD files of the editor and peer fixtures (the
packed ones unpacked), each
behind the byte that chooses its format, and the harness's own corpus
(inputs it stopped on once, their format byte in front already).
test_tools_resave runs every seed written here (--all); the harness takes
those of at most 64 KiB, whose round trips take a few tenths of a second in
the sanitizer build, so that its run mutates them instead of replaying
files of a megabyte."""
import gzip
import os
import sys

FORMATS = ["pelor", "psd", "psb"]
FOLDERS = [
    os.path.join("fuzz", "fileformat", "corpus", "fuzz_native_read"),
    os.path.join("fuzz", "fileformat", "corpus", "fuzz_psd_read"),
    os.path.join("data", "psd-editor"),
    os.path.join("data", "psd-peers"),
]
DIFFERING = set()  # files whose two saves differ, left out
OWN = os.path.join("fuzz", "tools", "corpus", "fuzz_resave")

args = [a for a in sys.argv[1:] if a != "--all"]
LIMIT = None if "--all" in sys.argv[1:] else 64 * 1024
folder = args[0]
os.makedirs(folder, exist_ok=True)
tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
for place in FOLDERS:
    source = os.path.join(tests, place)
    for name in sorted(os.listdir(source)):
        packed = name.endswith(".gz")
        plain = name[:-3] if packed else name
        extension = plain.rsplit(".", 1)[-1].lower()
        if extension not in FORMATS or plain in DIFFERING:
            continue
        with (gzip.open if packed else open)(os.path.join(source, name), "rb") as file:
            data = file.read()
        if LIMIT is not None and len(data) > LIMIT:
            continue
        with open(os.path.join(folder, "seed-" + plain), "wb") as seed:
            seed.write(bytes([FORMATS.index(extension)]) + data)
own = os.path.join(tests, OWN)
for name in sorted(os.listdir(own)):
    with open(os.path.join(own, name), "rb") as file:
        data = file.read()
    if LIMIT is not None and len(data) > LIMIT:
        continue
    with open(os.path.join(folder, "seed-" + name), "wb") as seed:
        seed.write(data)
