#!/usr/bin/env python3
"""Writes the EXIF block fixtures with struct and, beside each, the values a
reader must find (manifest.txt), taken from the values written here.

Each fixture is an APP1-style payload: "Exif\\0\\0", then a TIFF structure
(II or MM, 42, first directory at 8) with a main directory, an EXIF
directory, an Interoperability directory and a GPS directory. Values longer
than 4 bytes go to a data area after the directories.

Manifest lines: fixture, container path, node name, kind, value, separated
by tabs. Kinds: int, uint, double, text, hex (bytes), ints, doubles (comma
lists).

Run: python3 make_exif_fixtures.py (writes into its own folder).
With --read FILE it parses a little-endian block (no prefix) and prints
"tag<TAB>type<TAB>count<TAB>values" for the main and EXIF directories; the
tests use this to check the blocks the writer makes.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT, DOUBLE = range(1, 13)
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SBYTE: 1, UNDEFINED: 1, SSHORT: 2, SLONG: 4,
         SRATIONAL: 8, FLOAT: 4, DOUBLE: 8}
FMT = {BYTE: "B", ASCII: "B", SHORT: "H", LONG: "I", SBYTE: "b", UNDEFINED: "B", SSHORT: "h", SLONG: "i",
       FLOAT: "f", DOUBLE: "d"}


def pack_values(bo, typ, values):
    if typ in (ASCII, UNDEFINED, BYTE, SBYTE) and isinstance(values, bytes):
        return values
    if typ in (RATIONAL, SRATIONAL):
        f = "I" if typ == RATIONAL else "i"
        return b"".join(struct.pack(bo + f + f, n, d) for n, d in values)
    return b"".join(struct.pack(bo + FMT[typ], v) for v in values)


class Block:
    """A TIFF structure laid out directory by directory; pointers patched."""

    def __init__(self, bo):
        self.bo = bo
        self.dirs = []  # (name, entries); entry = (tag, type, count, payload or ("ptr", dirname))

    def add_dir(self, name, entries):
        self.dirs.append((name, entries))

    def build(self):
        bo = self.bo
        # Directory positions first, then the data area after all of them.
        pos = 8
        where = {}
        for name, entries in self.dirs:
            where[name] = pos
            pos += 2 + 12 * len(entries) + 4
        data_pos = pos
        out = bytearray((b"II" if bo == "<" else b"MM") + struct.pack(bo + "HI", 42, 8))
        data = bytearray()
        for name, entries in self.dirs:
            assert len(out) == where[name]
            out += struct.pack(bo + "H", len(entries))
            for tag, typ, count, payload in entries:
                if isinstance(payload, tuple):
                    payload = struct.pack(bo + "I", where[payload[1]])
                if len(payload) <= 4:
                    field = payload + b"\0" * (4 - len(payload))
                else:
                    field = struct.pack(bo + "I", data_pos + len(data))
                    data += payload
                    if len(data) % 2:
                        data += b"\0"
                out += struct.pack(bo + "HHI", tag, typ, count) + field
            out += struct.pack(bo + "I", 0)
        return bytes(out + data)


def entry(bo, tag, typ, values):
    payload = pack_values(bo, typ, values)
    count = len(payload) // SIZES[typ]
    return (tag, typ, count, payload)


def fixture(bo):
    e = lambda tag, typ, values: entry(bo, tag, typ, values)
    main = [
        e(256, LONG, [640]),
        e(271, ASCII, b"Canon\0"),
        e(272, ASCII, b"X1\0"),
        e(274, SHORT, [6]),
        e(282, RATIONAL, [(72, 1)]),
        e(5, SHORT, [7]),
        e(315, ASCII, b"Ann\0"),
        (34665, LONG, 1, ("ptr", "exif")),
        (34853, LONG, 1, ("ptr", "gps")),
        e(0xC4A5, LONG, [123456]),
    ]
    exif = [
        e(33434, RATIONAL, [(1, 250)]),
        e(33437, RATIONAL, [(28, 10)]),
        e(34855, SHORT, [200, 400]),
        e(36867, ASCII, b"2021:03:04 05:06:07\0"),
        e(37377, SRATIONAL, [(-1, 2)]),
        e(37385, SHORT, [0x19]),
        e(37396, SHORT, [10, 20, 30]),
        e(37510, UNDEFINED, b"ASCII\0\0\0hello"),
        e(41988, RATIONAL, [(0, 0)]),
        e(42240, RATIONAL, [(5, 0)]),
        (40965, LONG, 1, ("ptr", "interop")),
        e(0x9999, DOUBLE, [2.5]),
        e(0x999A, SSHORT, [-3]),
    ]
    interop = [e(1, ASCII, b"R98\0"), e(2, UNDEFINED, b"0100")]
    gps = [
        e(0, BYTE, [2, 3, 0, 0]),
        e(1, ASCII, b"N\0"),
        e(2, RATIONAL, [(51, 1), (30, 1), (1234, 100)]),
        e(40, SHORT, [1]),
    ]
    b = Block(bo)
    b.add_dir("main", main)
    b.add_dir("exif", exif)
    b.add_dir("interop", interop)
    b.add_dir("gps", gps)
    return b.build()


EXPECTED = [
    ("/EXIF", "ImageWidth", "uint", "640"),
    ("/EXIF", "Make", "text", "Canon"),
    ("/EXIF", "Model", "text", "X1"),
    ("/EXIF", "Orientation", "int", "6"),
    ("/EXIF", "XResolution", "double", "72"),
    ("/EXIF", "tag:0005", "int", "7"),
    ("/EXIF", "Artist", "text", "Ann"),
    ("/EXIF", "tag:c4a5", "uint", "123456"),
    ("/EXIF", "ExposureTime", "double", "0.004"),
    ("/EXIF", "FNumber", "double", "2.8"),
    ("/EXIF", "DateTimeOriginal", "text", "2021:03:04 05:06:07"),
    ("/EXIF", "ShutterSpeedValue", "double", "-0.5"),
    ("/EXIF", "SubjectArea", "ints", "10,20,30"),
    ("/EXIF", "UserComment", "hex", b"ASCII\0\0\0hello".hex()),
    ("/EXIF", "DigitalZoomRatio", "double", "nan"),
    ("/EXIF", "Gamma", "double", "inf"),
    ("/EXIF", "tag:9999", "double", "2.5"),
    ("/EXIF", "tag:999a", "int", "-3"),
    ("/EXIF/PhotographicSensitivity", "ISO Speed", "int", "200"),
    ("/EXIF/PhotographicSensitivity", "ISO Latitude", "int", "400"),
    ("/EXIF/Flash", "Fired: ", "text", "True"),
    ("/EXIF/Flash", "Return: ", "text", "0"),
    ("/EXIF/Flash", "Mode: ", "text", "Auto"),
    ("/EXIF/Flash", "Function: ", "text", "False"),
    ("/EXIF/Flash", "RedEyeMode: ", "text", "False"),
    ("/EXIF/Interoperability", "InteroperabilityIndex", "text", "R98"),
    ("/EXIF/Interoperability", "InteroperabilityVersion", "hex", b"0100".hex()),
    ("/EXIF/GPS", "GPSVersionID", "ints", "2,3,0,0"),
    ("/EXIF/GPS", "GPSLatitudeRef", "text", "N"),
    ("/EXIF/GPS", "GPSLatitude", "doubles", "51,30,12.34"),
    ("/EXIF/GPS", "tag:0028", "int", "1"),
    ("/STD", "Make", "text", "Canon"),
    ("/STD", "Model", "text", "X1"),
    ("/STD", "XResolution", "double", "72"),
    ("/STD", "Author", "text", "Ann"),
    ("/STD", "CreationDate", "text", "2021:03:04 05:06:07"),
    ("/STD", "Comment", "hex", b"ASCII\0\0\0hello".hex()),
]


def read_block(path):
    """Prints the main and EXIF directories of a little-endian block."""
    data = open(path, "rb").read()
    assert data[:4] == b"II*\0", "not a little-endian TIFF header"
    (first,) = struct.unpack_from("<I", data, 4)
    lines = []

    def walk(pos, follow):
        (n,) = struct.unpack_from("<H", data, pos)
        for i in range(n):
            tag, typ, count, field = struct.unpack_from("<HHI4s", data, pos + 2 + 12 * i)
            size = SIZES[typ] * count
            if size <= 4:
                raw = field[:size]
            else:
                (off,) = struct.unpack_from("<I", data, pos + 2 + 12 * i + 8)
                assert off % 2 == 0, "odd value offset"
                raw = data[off:off + size]
                assert len(raw) == size, "value past the end"
            if typ in (ASCII, UNDEFINED):
                text = raw.hex()
            elif typ in (RATIONAL, SRATIONAL):
                f = "<II" if typ == RATIONAL else "<ii"
                text = ",".join("%d/%d" % struct.unpack_from(f, raw, 8 * k) for k in range(count))
            else:
                text = ",".join(repr(v) for v in struct.unpack("<%d%s" % (count, FMT[typ]), raw))
            lines.append("%d\t%d\t%d\t%s" % (tag, typ, count, text))
            if tag == 34665 and follow:
                walk(struct.unpack("<I", field)[0], False)
        (nxt,) = struct.unpack_from("<I", data, pos + 2 + 12 * n)
        assert nxt == 0

    walk(first, True)
    print("\n".join(lines))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        read_block(sys.argv[2])
        return
    manifest = []
    for name, bo in (("exif-le.bin", "<"), ("exif-be.bin", ">")):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(b"Exif\0\0" + fixture(bo))
        manifest += ["\t".join((name,) + row) for row in EXPECTED]
    with open(os.path.join(HERE, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
