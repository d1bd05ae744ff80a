#!/usr/bin/env python3
"""Makes the TIFF read cases of the TIFF reader tests in a folder.

    make_tiff_cases.py OUT

Every case is a TIFF file and the plane a reader must give for it, written
as raw little-endian samples (colour channels then alpha, row by row). The
files come from a small writer below (any depth from 1 to 64 bits, signed,
floating point, palettes, CIELab, extra samples, strips or tiles, chunky or
planar, both byte orders, predictors 2 and 3, subsampled YCbCr in strips
and tiles) and from libtiff's tiffcp applied to them (LZW, deflate,
PackBits, JPEG, CCITT, predictors 2 and 3, tiles, separate planes, byte
order, fill order, pictures long enough for LZW's table to fill), CCITT
modified Huffman (compression 2) from libtiff's encoder, and SGILog files
written by libtiff's own encoder through ctypes (LogL, 32-bit and 24-bit
LogLuv). The
expected planes are computed here with numpy from the stored samples: 1 to
8 bits widened to floor(v*255/(2^b-1)), 9 to 16 bits to
floor(v*65535/(2^b-1)), wider integers and floats to 0..1 floats, IEEE half
floats exact, signed samples with the sign bit flipped, min-is-white
inverted, palettes through the colour map, CIELab a and b from signed to
offset form (16-bit: onto the plane's steps of 1/257). JPEG cases take the decode of
libjpeg (djpeg, the chroma upsampled as libjpeg and so libtiff do by default)
as the expected plane, SGILog cases
libtiff's decode to floating-point XYZ (or Y) turned into display samples
(linear RGB through the readers' matrix, square root times 65535,
truncated); both with a tolerance.

OUT/manifest.txt lists one case per line:
    name file expected type width height channels tolerance
type is -1 (8-bit), -2 (16-bit) or -3 (float); channels counts alpha.
"""
import ctypes
import ctypes.util
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import tifffile

W, H = 37, 23
RNG = np.random.default_rng(1234)


# --------------------------------------------------------------- writer ---

def pack_row(words, bps, little):
    """Samples of one row as bytes: packed MSB first, or whole elements."""
    words = np.asarray(words, dtype=np.uint64).reshape(-1)
    if bps % 8 == 0 and bps > 8:
        n = bps // 8
        out = np.zeros((words.size, n), dtype=np.uint8)
        for b in range(n):
            shift = 8 * b if little else 8 * (n - 1 - b)
            out[:, b] = ((words >> np.uint64(shift)) & np.uint64(255)).astype(np.uint8)
        return out.tobytes()
    bits = ((words[:, None] >> np.arange(bps - 1, -1, -1, dtype=np.uint64)) & np.uint64(1)).astype(np.uint8)
    return np.packbits(bits.reshape(-1)).tobytes()


def difference(words, stride, bps):
    """Horizontal differencing along the last axis groups (per row)."""
    w = words.astype(np.uint64)
    d = w.copy()
    d[..., stride:] = w[..., stride:] - w[..., :-stride]
    if bps < 64:
        d &= np.uint64((1 << bps) - 1)
    return d


def write_tiff(path, words, bps, photometric, *, little=True, planar=1, tile=None, rows=None, sample_format=1,
               extra=(), colormap=None, predictor=1, compress=False, subsampling=None, extra_tags=(),
               raw_units=None, spp=None):
    """words: stored samples (h, w, spp) as integers. raw_units replaces the
    unit bytes (YCbCr data units)."""
    h, w = words.shape[0], words.shape[1]
    spp = spp or words.shape[2]
    units = []
    if raw_units is not None:
        units = raw_units
    elif tile:
        tw, tl = tile
        planes = [words] if planar == 1 else [words[:, :, p:p + 1] for p in range(spp)]
        for plane in planes:
            for ty in range(0, h, tl):
                for tx in range(0, w, tw):
                    block = np.zeros((tl, tw, plane.shape[2]), dtype=np.uint64)
                    part = plane[ty:ty + tl, tx:tx + tw]
                    block[:part.shape[0], :part.shape[1]] = part
                    data = b""
                    for r in range(tl):
                        row = block[r].reshape(-1)
                        if predictor == 2:
                            row = difference(row, plane.shape[2], bps)
                        data += pack_row(row, bps, little)
                    units.append(data)
    else:
        rows = rows or h
        planes = [words] if planar == 1 else [words[:, :, p:p + 1] for p in range(spp)]
        for plane in planes:
            for y0 in range(0, h, rows):
                data = b""
                for y in range(y0, min(h, y0 + rows)):
                    row = plane[y].reshape(-1)
                    if predictor == 2:
                        row = difference(row, plane.shape[2], bps)
                    data += pack_row(row, bps, little)
                units.append(data)
    if compress:
        units = [zlib.compress(u) for u in units]

    e = "<" if little else ">"
    tags = {
        256: (4, [w]), 257: (4, [h]), 258: (3, [bps] * spp), 259: (3, [8 if compress else 1]),
        262: (3, [photometric]), 277: (3, [spp]), 284: (3, [planar]),
    }
    if sample_format != 1:
        tags[339] = (3, [sample_format] * spp)
    if extra:
        tags[338] = (3, list(extra))
    if colormap is not None:
        tags[320] = (3, list(colormap[:, 0]) + list(colormap[:, 1]) + list(colormap[:, 2]))
    if predictor != 1:
        tags[317] = (3, [predictor])
    if subsampling:
        tags[530] = (3, list(subsampling))
    if tile:
        tags[322] = (4, [tile[0]])
        tags[323] = (4, [tile[1]])
    else:
        tags[278] = (4, [rows or h])
    for tag, kind, values in extra_tags:
        tags[tag] = (kind, values)
    offsets_tag, counts_tag = (324, 325) if tile else (273, 279)
    tags[offsets_tag] = (4, [0] * len(units))
    tags[counts_tag] = (4, [len(u) for u in units])

    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 11: 4}
    order = sorted(tags)
    ifd_size = 2 + 12 * len(order) + 4
    values_at = 8 + ifd_size
    value_blob = b""
    entries = []
    data_start = None
    # Value data after the directory, image data after the values.
    blobs = {}
    for tag in order:
        kind, values = tags[tag]
        size = sizes[kind] * len(values)
        if size > 4:
            blobs[tag] = len(value_blob)
            value_blob += b"\0" * (size + (size & 1))
    data_start = values_at + len(value_blob)
    offsets = []
    at = data_start
    for u in units:
        offsets.append(at)
        at += len(u)
    tags[offsets_tag] = (4, offsets)
    value_blob = bytearray(value_blob)
    fmt = {1: "B", 2: "B", 3: "H", 4: "I", 7: "B", 11: "f"}
    for tag in order:
        kind, values = tags[tag]
        packed = struct.pack(e + fmt[kind] * len(values), *values)
        if tag in blobs:
            value_blob[blobs[tag]:blobs[tag] + len(packed)] = packed
            field = struct.pack(e + "I", values_at + blobs[tag])
        else:
            field = packed + b"\0" * (4 - len(packed))
        entries.append(struct.pack(e + "HHI", tag, kind, len(values)) + field)
    out = (b"II*\0" if little else b"MM\0*") + struct.pack(e + "I", 8)
    out += struct.pack(e + "H", len(order)) + b"".join(entries) + struct.pack(e + "I", 0)
    out += bytes(value_blob) + b"".join(units)
    with open(path, "wb") as f:
        f.write(out)


# ------------------------------------------------------------ expected ---

def widen(words, bps):
    v = words.astype(np.uint64)
    if bps <= 8:
        return (v * 255 // ((1 << bps) - 1)).astype(np.uint8)
    return (v * 65535 // ((1 << bps) - 1)).astype(np.uint16)


def clamp(values):
    v = np.asarray(values, dtype=np.float64)
    out = np.where(v < 0, 0.0, np.where(v > 1, 1.0, v))
    return out.astype(np.float32) + np.float32(0)


def half_exact(words):
    return clamp(words.astype(np.uint16).view(np.float16).astype(np.float32))


def float24(words):
    w = words.astype(np.uint32)
    sign = (w >> 23) & 1
    exponent = ((w >> 16) & 0x7F).astype(np.int64)
    fraction = (w & 0xFFFF).astype(np.float64)
    g = np.where(sign == 1, -1.0, 1.0) * np.ldexp(1.0 + fraction / 65536.0, exponent - 63)
    out = np.where(sign == 1, 0.0, np.minimum(g, 1.0) - 2.0 ** -63)
    return out.astype(np.float32)


def convert(words, bps, kind):
    """Stored words to plane values: kind 'int' or 'float'."""
    if kind == "int":
        if bps <= 16:
            return widen(words, bps)
        if bps == 24:
            return (words.astype(np.float32) / np.float32(16777215))
        if bps == 32:
            return (words.astype(np.float64) / 4294967295.0).astype(np.float32)
        return (words.astype(np.float64) * 2.0 ** -64).astype(np.float32)
    if bps == 16:
        return half_exact(words)
    if bps == 24:
        return float24(words)
    if bps == 32:
        return clamp(words.astype(np.uint32).view(np.float32))
    return clamp(words.astype(np.uint64).view(np.float64))


def plane_max(dtype):
    return {np.uint8: 255, np.uint16: 65535, np.float32: 1.0}[dtype]


def type_code(dtype):
    return {np.uint8: -1, np.uint16: -2, np.float32: -3}[dtype]


class Cases:
    def __init__(self, out):
        self.out = out
        self.lines = []

    def add(self, name, path, plane, tolerance=0):
        if any(line.split()[0] == name for line in self.lines):
            raise RuntimeError("two cases named " + name)
        expected = os.path.join(self.out, name + ".raw")
        with open(expected, "wb") as f:
            f.write(np.ascontiguousarray(plane).astype(plane.dtype.newbyteorder("<")).tobytes())
        kind = plane.dtype.type
        self.lines.append("%s %s %s %d %d %d %d %g" % (name, os.path.basename(path), os.path.basename(expected),
                                                       type_code(kind), plane.shape[1], plane.shape[0],
                                                       plane.shape[2], tolerance))

    def path(self, name):
        return os.path.join(self.out, name + ".tif")

    def write_manifest(self):
        with open(os.path.join(self.out, "manifest.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def with_alpha(colour, alpha):
    return np.concatenate([colour, alpha], axis=2)


def straight(premultiplied):
    """Colours premultiplied by the last channel divided by it in double
    precision: integers rounded half up and held to the top, floats held to
    1; 0 where alpha is 0."""
    v = premultiplied
    top = plane_max(v.dtype.type)
    a = v[:, :, -1:].astype(np.float64)
    c = v[:, :, :-1].astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        if v.dtype == np.float32:
            s = np.where(a > 0, np.minimum(1.0, (c.astype(np.float32) / a.astype(np.float32)).astype(np.float64)), 0.0)
        else:
            s = np.where(a > 0, np.minimum(top, np.floor(c * top / a + 0.5)), 0)
    return np.concatenate([s.astype(v.dtype), v[:, :, -1:]], axis=2)


def rgb8_alpha_words(rgb):
    """An 8-bit alpha sample after the colours, of the pattern of x and y."""
    y, x = np.mgrid[0:rgb.shape[0], 0:rgb.shape[1]]
    alpha = ((x * 7 + y * 13) % 256).astype(np.uint64)[:, :, None]
    return np.concatenate([rgb.astype(np.uint64), alpha], axis=2)


def opaque(colour):
    top = plane_max(colour.dtype.type)
    return with_alpha(colour, np.full(colour.shape[:2] + (1,), top, dtype=colour.dtype))


def random_words(shape, bps):
    if bps == 64:
        return RNG.integers(0, 2 ** 63, size=shape, dtype=np.uint64) * np.uint64(2) + RNG.integers(0, 2, size=shape,
                                                                                                dtype=np.uint64)
    return RNG.integers(0, 1 << bps, size=shape, dtype=np.uint64)


def float_words(shape, bps):
    """Floats around 0..1 with some outside, as stored words."""
    v = RNG.uniform(-0.2, 1.2, size=shape)
    if bps == 16:
        return v.astype(np.float16).view(np.uint16).astype(np.uint64)
    if bps == 32:
        return v.astype(np.float32).view(np.uint32).astype(np.uint64)
    if bps == 64:
        return v.astype(np.float64).view(np.uint64)
    # 24-bit: sign, exponent + 63, 16 fraction bits.
    f = np.abs(v)
    m, e = np.frexp(np.where(f == 0, 1.0, f))
    code = ((e - 1 + 63).astype(np.uint64) << np.uint64(16)) | ((m * 2 - 1) * 65536).astype(np.uint64)
    code = np.where(f == 0, 0, code).astype(np.uint64)
    return np.where(v < 0, code | np.uint64(0x800000), code).astype(np.uint64)


def tiffcp(args, source, target):
    subprocess.run(["tiffcp"] + args + [source, target], check=True, capture_output=True)


# --------------------------------------------------------------- cases ---

def make(out):
    c = Cases(out)

    # Gray at every integer depth, min-is-black, strips of 5 rows.
    for bps in list(range(1, 17)) + [24, 32, 64]:
        words = random_words((H, W, 1), bps)
        name = "gray-int%d" % bps
        write_tiff(c.path(name), words, bps, 1, rows=5)
        c.add(name, c.path(name), opaque(convert(words, bps, "int")))

    # Floating point of every width, with values outside 0..1.
    float_rgb = {}
    for bps in (16, 24, 32, 64):
        words = float_words((H, W, 3), bps)
        float_rgb[bps] = words
        name = "rgb-float%d" % bps
        write_tiff(c.path(name), words, bps, 2, sample_format=3)
        c.add(name, c.path(name), opaque(convert(words, bps, "float")))

    # Signed integers: the sign bit flipped.
    for bps in (8, 12, 16, 32):
        words = random_words((H, W, 1), bps)
        name = "gray-signed%d" % bps
        write_tiff(c.path(name), words, bps, 1, sample_format=2)
        sign = np.uint64(1 << (bps - 1))
        c.add(name, c.path(name), opaque(convert(words ^ sign, bps, "int")))

    # Min-is-white.
    for bps, kind in ((1, "int"), (8, "int"), (16, "int"), (32, "float")):
        words = float_words((H, W, 1), bps) if kind == "float" else random_words((H, W, 1), bps)
        name = "miniswhite-%s%d" % (kind, bps)
        write_tiff(c.path(name), words, bps, 0, sample_format=3 if kind == "float" else 1)
        v = convert(words, bps, kind)
        top = plane_max(v.dtype.type)
        inverted = (top - v).astype(v.dtype) if kind == "int" else (np.float32(1) - v)
        c.add(name, c.path(name), opaque(inverted))

    # RGB and RGBA, CMYK, CIELab at 8 and 16 bits and float.
    rgb8 = random_words((H, W, 3), 8)
    write_tiff(c.path("rgb8"), rgb8, 8, 2, rows=4)
    c.add("rgb8", c.path("rgb8"), opaque(convert(rgb8, 8, "int")))
    rgba16 = random_words((H, W, 4), 16)
    write_tiff(c.path("rgba16"), rgba16, 16, 2, extra=[2], rows=7)
    c.add("rgba16", c.path("rgba16"), convert(rgba16, 16, "int"))
    rgbaf = float_words((H, W, 4), 32)
    write_tiff(c.path("rgbaf32"), rgbaf, 32, 2, extra=[1], sample_format=3)
    c.add("rgbaf32", c.path("rgbaf32"), straight(convert(rgbaf, 32, "float")))
    # Associated alpha (ExtraSamples 1) divided out at 8 and 16 bits, chunky
    # and planar.
    for bps, words in ((8, rgb8_alpha_words(rgb8)), (16, rgba16)):
        for variant, options in (("", {}), ("-planar", dict(planar=2, rows=5))):
            name = "rgba%d-associated%s" % (bps, variant)
            write_tiff(c.path(name), words, bps, 2, extra=[1], **options)
            c.add(name, c.path(name), straight(convert(words, bps, "int")))
    # Five samples with two extra: the fifth is dropped.
    rgba5 = random_words((H, W, 5), 8)
    write_tiff(c.path("rgb-two-extra"), rgba5, 8, 2, extra=[2, 0])
    c.add("rgb-two-extra", c.path("rgb-two-extra"), convert(rgba5[:, :, :4], 8, "int"))
    for bps in (8, 16):
        cmyk = random_words((H, W, 4), bps)
        name = "cmyk%d" % bps
        write_tiff(c.path(name), cmyk, bps, 5)
        c.add(name, c.path(name), opaque(convert(cmyk, bps, "int")))
    for bps in (8, 16):
        lab = random_words((H, W, 3), bps)
        name = "lab%d" % bps
        write_tiff(c.path(name), lab, bps, 8)
        v = convert(lab, bps, "int")
        v[:, :, 1:] ^= np.array(1 << (bps - 1), dtype=v.dtype)
        if bps == 16:
            # The plane holds (a + 128) x 257 where the file holds a x 256
            # signed: the offset word times 257/256, nearest, at most 65535
            # (a stored 0 becomes 32896, the plane's neutral).
            ab = np.floor(v[:, :, 1:].astype(np.float64) * 257.0 / 256.0 + 0.5)
            v[:, :, 1:] = np.minimum(ab, 65535).astype(np.uint16)
        c.add(name, c.path(name), opaque(v))
    labf = float_words((H, W, 3), 32)
    write_tiff(c.path("labf32"), labf, 32, 8, sample_format=3)
    raw = labf.astype(np.uint32).view(np.float32).astype(np.float64)
    v = clamp(raw)
    v[:, :, 1:] = clamp(raw[:, :, 1:] + 0.5)
    c.add("labf32", c.path("labf32"), opaque(v))

    # Palettes at 1, 4, 8 and 16 bits, one with alpha, whose indexes use
    # only the first entries of the map; the map holds the depth's 2^bits
    # entries all the same (any other count is refused: the TIFF format
    # test's faults), the unused ones black.
    for bps, entries, alpha in ((1, 2, False), (4, 12, False), (8, 256, True), (16, 300, False)):
        words = random_words((H, W, 1), bps) % np.uint64(entries)
        used = RNG.integers(0, 65536, size=(entries, 3), dtype=np.uint64)
        cmap = np.zeros((1 << bps, 3), dtype=np.uint64)
        cmap[:entries] = used
        name = "palette%d%s" % (bps, "a" if alpha else "")
        samples = words
        if alpha:
            alpha_words = random_words((H, W, 1), bps)
            samples = np.concatenate([words, alpha_words], axis=2)
        write_tiff(c.path(name), samples, bps, 3, colormap=cmap, extra=[2] if alpha else ())
        dtype = np.uint8 if bps <= 8 else np.uint16
        colours = cmap[words[:, :, 0].astype(np.int64)]
        colours = (colours >> np.uint64(8)).astype(dtype) if dtype == np.uint8 else colours.astype(dtype)
        plane = with_alpha(colours, convert(samples[:, :, 1:2], bps, "int")) if alpha else opaque(colours)
        c.add(name, c.path(name), plane)

    # Layouts: the same pictures in tiles, separate planes, big-endian,
    # with predictor 2 from our writer (any depth) and from libtiff.
    gray12 = random_words((H, W, 1), 12)
    rgb13 = random_words((H, W, 3), 13)
    write_tiff(c.path("gray12"), gray12, 12, 1, rows=6)
    c.add("gray12", c.path("gray12"), opaque(convert(gray12, 12, "int")))
    for name, words, bps, photometric, expected, extra in (
            ("gray12", gray12, 12, 1, opaque(convert(gray12, 12, "int")), ()),
            ("rgb13", rgb13, 13, 2, opaque(convert(rgb13, 13, "int")), ()),
            ("rgba16", rgba16, 16, 2, convert(rgba16, 16, "int"), (2,)),
            ("rgb8", rgb8, 8, 2, opaque(convert(rgb8, 8, "int")), ())):
        for variant, options in (("tiles", dict(tile=(16, 32))), ("planar", dict(planar=2, rows=6)),
                                 ("planar-tiles", dict(planar=2, tile=(32, 16))), ("mm", dict(little=False)),
                                 ("pred", dict(predictor=2, rows=3)), ("pred-tiles", dict(predictor=2, tile=(16, 16))),
                                 ("zip", dict(compress=True, rows=8))):
            case = "%s-%s" % (name, variant)
            write_tiff(c.path(case), words, bps, photometric, extra=extra, **options)
            c.add(case, c.path(case), expected)
    # Float with predictor 2 (integer sums of the stored words).
    write_tiff(c.path("rgbaf32-pred"), rgbaf, 32, 2, extra=[1], sample_format=3, predictor=2)
    c.add("rgbaf32-pred", c.path("rgbaf32-pred"), straight(convert(rgbaf, 32, "float")))
    half = float_words((H, W, 1), 16)
    write_tiff(c.path("gray-float16-pred-mm"), half, 16, 1, sample_format=3, predictor=2, little=False)
    c.add("gray-float16-pred-mm", c.path("gray-float16-pred-mm"), opaque(convert(half, 16, "float")))

    # libtiff's compressions and layouts over some of these files.
    for source, expected_of in (("rgb8", opaque(convert(rgb8, 8, "int"))),
                                ("rgba16", convert(rgba16, 16, "int")),
                                ("gray12", opaque(convert(gray12, 12, "int"))),
                                ("rgbaf32", straight(convert(rgbaf, 32, "float")))):
        for variant, args in (("lzw", ["-c", "lzw"]), ("lzw2", ["-c", "lzw:2"]), ("zip2", ["-c", "zip:2"]),
                              ("packbits", ["-c", "packbits"]), ("tiled", ["-t", "-w", "16", "-l", "16", "-c", "lzw"]),
                              ("separate", ["-p", "separate", "-c", "zip"]), ("be", ["-B", "-c", "lzw"]),
                              ("strips", ["-r", "3", "-c", "packbits"])):
            if source == "gray12" and variant in ("lzw2", "zip2"):
                continue  # libtiff's predictor takes only 8, 16, 32 and 64 bits
            if source != "rgb8" and variant == "separate":
                continue  # tiffcp separates 8-bit samples only
            case = "%s-tiffcp-%s" % (source, variant)
            tiffcp(args, c.path(source), c.path(case))
            c.add(case, c.path(case), expected_of)
    for bps in (16, 32, 64):
        case = "rgb-float%d-fp" % bps
        tiffcp(["-c", "zip:3"], c.path("rgb-float%d" % bps), c.path(case))
        c.add(case, c.path(case), opaque(convert(float_rgb[bps], bps, "float")))

    # Bilevel: CCITT through libtiff, and fill order 2.
    bilevel = (RNG.random((61, 75)) < 0.3).astype(np.uint64)
    bilevel[10:30, 5:60] = 1
    write_tiff(c.path("bilevel"), bilevel[:, :, None], 1, 0)
    white_is_zero = opaque((255 - bilevel * 255).astype(np.uint8)[:, :, None])
    c.add("bilevel", c.path("bilevel"), white_is_zero)
    for variant, args in (("g3", ["-c", "g3"]), ("g3-2d", ["-c", "g3:2d"]), ("g3-fill", ["-c", "g3:2d:fill"]),
                          ("g4", ["-c", "g4"]), ("g4-lsb", ["-c", "g4", "-f", "lsb2msb"]),
                          ("none-lsb", ["-c", "none", "-f", "lsb2msb"]), ("g4-strips", ["-c", "g4", "-r", "7"]),
                          ("packbits", ["-c", "packbits"])):
        case = "bilevel-%s" % variant
        tiffcp(args, c.path("bilevel"), c.path(case))
        c.add(case, c.path(case), white_is_zero)

    # JPEG through libtiff: the expected plane is libtiff's own RGBA decode.
    photo = smooth_rgb(64, 48)
    write_tiff(c.path("photo"), photo, 8, 2)
    for variant, args in (("jpeg", ["-c", "jpeg", "-r", "48"]), ("jpeg-rgb", ["-c", "jpeg:r", "-r", "32"]),
                          ("jpeg-tiles", ["-c", "jpeg", "-t", "-w", "32", "-l", "16"]),
                          ("jpeg-strips", ["-c", "jpeg", "-r", "16"])):
        case = "photo-%s" % variant
        tiffcp(args, c.path("photo"), c.path(case))
        c.add(case, c.path(case), opaque(djpeg_of(c.path(case), out)[:, :, :3]), tolerance=2)
    gray = smooth_rgb(40, 24)[:, :, :1]
    write_tiff(c.path("grayphoto"), gray, 8, 1)
    tiffcp(["-c", "jpeg", "-r", "16"], c.path("grayphoto"), c.path("grayphoto-jpeg"))
    c.add("grayphoto-jpeg", c.path("grayphoto-jpeg"), opaque(djpeg_of(c.path("grayphoto-jpeg"), out)[:, :, :1]),
          tolerance=2)

    # Subsampled YCbCr (uncompressed; tiffcp does not convert subsampled
    # data): the conversion of the readers.
    for h_sub, v_sub in ((2, 2), (2, 1), (4, 2), (1, 1)):
        ycc = smooth_rgb(W, H)
        units, expected = ycbcr_units(ycc, h_sub, v_sub)
        name = "ycbcr%d%d" % (h_sub, v_sub)
        write_tiff(c.path(name), ycc, 8, 6, raw_units=[units], subsampling=(h_sub, v_sub))
        c.add(name, c.path(name), opaque(expected))

    # SGILog from libtiff's encoder: the expected plane from libtiff's decode.
    luv = sgilog_values(W, H)
    for name, compression, photometric, values in (("sgilog-logl", 34676, 32844, luv[:, :, 1:2]),
                                                   ("sgilog-luv32", 34676, 32845, luv),
                                                   ("sgilog-luv24", 34677, 32845, luv)):
        write_sgilog(c.path(name), values, compression, photometric)
        c.add(name, c.path(name), opaque(sgilog_display(read_sgilog(c.path(name), values.shape))), tolerance=2)

    more_members(c)
    c.write_manifest()


# ------------------------------------------------------- more members ---

def more_members(c):
    """The members of the matrix the cases above leave out."""
    # 24 and 64-bit integers through libtiff's predictor and byte order, and
    # 24-bit floats under its floating-point predictor.
    u64 = random_words((H, W, 1), 64)
    i64 = random_words((H, W, 1), 64)
    u24 = random_words((H, W, 3), 24)
    f24 = float_words((H, W, 1), 24)
    write_tiff(c.path("gray-uint64"), u64, 64, 1)
    write_tiff(c.path("gray-signed64"), i64, 64, 1, sample_format=2)
    write_tiff(c.path("rgb-int24"), u24, 24, 2)
    write_tiff(c.path("gray-float24"), f24, 24, 1, sample_format=3)
    for source, expected, variants in (
            ("gray-uint64", opaque(convert(u64, 64, "int")),
             (("lzw2", ["-c", "lzw:2"]), ("be-zip2", ["-B", "-c", "zip:2"]))),
            ("gray-signed64", opaque(convert(i64 ^ np.uint64(1 << 63), 64, "int")),
             (("lzw2", ["-c", "lzw:2"]), ("be-zip2", ["-B", "-c", "zip:2"]))),
            ("rgb-int24", opaque(convert(u24, 24, "int")),
             (("lzw", ["-c", "lzw"]), ("be", ["-B", "-c", "none"]), ("tiled", ["-t", "-w", "16", "-l", "16"]))),
            ("gray-float24", opaque(convert(f24, 24, "float")), (("fp", ["-c", "zip:3"]), ("lzw", ["-c", "lzw"])))):
        for variant, args in variants:
            case = "%s-tiffcp-%s" % (source, variant)
            tiffcp(args, c.path(source), c.path(case))
            c.add(case, c.path(case), expected)

    # The floating-point predictor of big-endian files (and little-endian
    # ones), written here: its byte planes stand most significant first in
    # either byte order, and libtiff decodes these files to the words they
    # were made of. (Debian 12's libtiff 4.5 writes the planes of its own
    # big-endian files least significant first, which it then cannot read
    # back either: tiffcp -B -c zip:3 makes no such case.)
    for bps in (16, 24, 32, 64):
        for spp in (1, 3):
            words = float_words((H, W, spp), bps)
            for little in (True, False):
                for tile in (None, (16, 16)):
                    name = "fp%d-%d%s%s" % (bps, spp, "" if little else "-mm", "-tiles" if tile else "")
                    write_tiff(c.path(name), words, bps, 1 if spp == 1 else 2, little=little, sample_format=3,
                               predictor=3, rows=5, tile=tile, compress=True,
                               raw_units=float_predictor_units(words, bps, 5, tile))
                    if bps != 24:
                        check_libtiff_words(c.path(name), words, bps)
                    c.add(name, c.path(name), opaque(convert(words, bps, "float")))

    # CCITT modified Huffman (compression 2) from libtiff's own encoder:
    # white is zero and black is zero, either fill order, one strip and
    # strips of 7 rows.
    bilevel = (RNG.random((61, 75)) < 0.3).astype(np.uint8)
    bilevel[10:30, 5:60] = 1
    for photometric in (0, 1):
        for fill in (1, 2):
            for rows in (61, 7):
                name = "bilevel-rle-ph%d-fill%d-rows%d" % (photometric, fill, rows)
                write_modified_huffman(c.path(name), bilevel, photometric, fill, rows)
                shown = bilevel * 255 if photometric == 1 else 255 - bilevel * 255
                c.add(name, c.path(name), opaque(shown.astype(np.uint8)[:, :, None]))

    # Palettes with alpha, chunky, planar and in planar tiles; CIELab with
    # alpha; signed RGBA and signed min-is-white.
    for bps in (2, 4, 8, 16):
        index = random_words((H, W, 1), bps)
        alpha = random_words((H, W, 1), bps)
        cmap = RNG.integers(0, 65536, size=(1 << bps, 3), dtype=np.uint64)
        colours = cmap[index[:, :, 0].astype(np.int64)]
        colours = (colours >> np.uint64(8)).astype(np.uint8) if bps <= 8 else colours.astype(np.uint16)
        expected = with_alpha(colours, convert(alpha, bps, "int"))
        last = ("-pred", dict(predictor=2)) if bps >= 8 else ("-mm", dict(little=False))
        for variant, options in (("", {}), ("-planar", dict(planar=2)),
                                 ("-planar-tiles", dict(planar=2, tile=(16, 16))), last):
            name = "palette%d-alpha%s" % (bps, variant)
            write_tiff(c.path(name), np.concatenate([index, alpha], axis=2), bps, 3, colormap=cmap, extra=[2],
                       **options)
            c.add(name, c.path(name), expected)
    for bps in (8, 16):
        lab = random_words((H, W, 4), bps)
        v = convert(lab, bps, "int")
        v[:, :, 1:3] ^= np.array(1 << (bps - 1), dtype=v.dtype)
        if bps == 16:
            ab = np.floor(v[:, :, 1:3].astype(np.float64) * 257.0 / 256.0 + 0.5)
            v[:, :, 1:3] = np.minimum(ab, 65535).astype(np.uint16)
        for variant, options in (("", {}), ("-planar", dict(planar=2)),
                                 ("-planar-tiles-pred", dict(planar=2, tile=(16, 16), predictor=2)),
                                 ("-mm-pred", dict(little=False, predictor=2))):
            name = "laba%d%s" % (bps, variant)
            write_tiff(c.path(name), lab, bps, 8, extra=[2], **options)
            c.add(name, c.path(name), v)
        signed = random_words((H, W, 4), bps)
        flipped = convert(signed ^ np.uint64(1 << (bps - 1)), bps, "int")
        for variant, options in (("", {}), ("-planar-pred", dict(planar=2, predictor=2))):
            name = "rgba-signed%d%s" % (bps, variant)
            write_tiff(c.path(name), signed, bps, 2, extra=[2], sample_format=2, **options)
            c.add(name, c.path(name), flipped)
        gray = random_words((H, W, 1), bps)
        g = convert(gray ^ np.uint64(1 << (bps - 1)), bps, "int")
        name = "miniswhite-signed%d" % bps
        write_tiff(c.path(name), gray, bps, 0, sample_format=2)
        c.add(name, c.path(name), opaque((plane_max(g.dtype.type) - g).astype(g.dtype)))

    # Several samples of fewer than 8 bits: RGB, RGBA, grey with alpha,
    # CMYK and min-is-white with alpha, chunky, planar, tiled, planar tiles
    # and in strips of 5 rows.
    for bps in (1, 2, 4, 6):
        for label, photometric, spp, extra in (("rgb", 2, 3, ()), ("rgba", 2, 4, (2,)), ("graya", 1, 2, (2,)),
                                               ("cmyk", 5, 4, ()), ("miniswhitea", 0, 2, (2,))):
            words = random_words((H, W, spp), bps)
            v = convert(words, bps, "int")
            if photometric == 0:
                v[:, :, 0] = 255 - v[:, :, 0]
            expected = v if extra else opaque(v)
            for variant, options in (("", {}), ("-planar", dict(planar=2)), ("-tiles", dict(tile=(16, 16))),
                                     ("-planar-tiles", dict(planar=2, tile=(16, 16))), ("-strips", dict(rows=5))):
                name = "%s%d%s" % (label, bps, variant)
                write_tiff(c.path(name), words, bps, photometric, extra=extra, **options)
                c.add(name, c.path(name), expected)

    # Subsampled YCbCr in strips of several rows (the last one short) and in
    # tiles (the right and bottom ones partial), uncompressed.
    ycc = smooth_rgb(W, H)
    for h_sub, v_sub in ((2, 2), (2, 1), (4, 2), (4, 4), (1, 2), (4, 1)):
        _, expected = ycbcr_units(ycc, h_sub, v_sub)
        for rows in (4, 8):
            units = [ycbcr_units(ycc[y0:y0 + rows], h_sub, v_sub)[0] for y0 in range(0, H, rows)]
            name = "ycbcr%d%d-strips%d" % (h_sub, v_sub, rows)
            write_tiff(c.path(name), ycc, 8, 6, raw_units=units, subsampling=(h_sub, v_sub), rows=rows)
            c.add(name, c.path(name), opaque(expected))
        units = []
        for ty in range(0, H, 16):
            for tx in range(0, W, 16):
                block = np.zeros((16, 16, 3), dtype=np.uint64)
                part = ycc[ty:ty + 16, tx:tx + 16]
                block[:part.shape[0], :part.shape[1]] = part
                units.append(ycbcr_units(block, h_sub, v_sub)[0])
        name = "ycbcr%d%d-tiles" % (h_sub, v_sub)
        write_tiff(c.path(name), ycc, 8, 6, raw_units=units, subsampling=(h_sub, v_sub), tile=(16, 16))
        # Each tile's chroma is its own: the expected plane tile by tile.
        tiled = np.zeros((H, W, 3), dtype=np.uint8)
        for ty in range(0, H, 16):
            for tx in range(0, W, 16):
                block = np.zeros((16, 16, 3), dtype=np.uint64)
                part = ycc[ty:ty + 16, tx:tx + 16]
                block[:part.shape[0], :part.shape[1]] = part
                drawn = ycbcr_units(block, h_sub, v_sub)[1]
                tiled[ty:ty + 16, tx:tx + 16] = drawn[:part.shape[0], :part.shape[1]]
        c.add(name, c.path(name), opaque(tiled))

    # Pictures long enough for LZW's codes to pass 4,094 and start again,
    # and for deflate and PackBits runs of every kind, through libtiff.
    noise = RNG.integers(0, 256, size=(120, 160, 3), dtype=np.uint64)
    write_tiff(c.path("noise"), noise, 8, 2)
    for variant, args in (("lzw", ["-c", "lzw"]), ("lzw2", ["-c", "lzw:2"]), ("zip", ["-c", "zip:p9"]),
                          ("packbits", ["-c", "packbits"]), ("lzw-tiles", ["-c", "lzw", "-t", "-w", "128", "-l", "64"]),
                          ("lzw-one-strip", ["-c", "lzw", "-r", "120"])):
        case = "noise-tiffcp-%s" % variant
        tiffcp(args, c.path("noise"), c.path(case))
        c.add(case, c.path(case), opaque(convert(noise, 8, "int")))


def float_predictor_units(words, bps, rows, tile):
    """Units of the floating-point predictor: each row's samples as byte
    planes, most significant first, differenced byte by byte with the
    pixel's sample count as stride."""
    h, w, spp = words.shape
    n = bps // 8

    def row_bytes(row):
        planes = np.zeros((n, row.size), dtype=np.uint8)
        for k in range(n):
            planes[k] = ((row >> np.uint64(8 * (n - 1 - k))) & np.uint64(255)).astype(np.uint8)
        flat = planes.reshape(-1).astype(np.int64)
        flat[spp:] = (flat[spp:] - flat[:-spp].copy()) & 255
        return flat.astype(np.uint8).tobytes()

    units = []
    if tile:
        tw, tl = tile
        for ty in range(0, h, tl):
            for tx in range(0, w, tw):
                block = np.zeros((tl, tw, spp), dtype=np.uint64)
                part = words[ty:ty + tl, tx:tx + tw]
                block[:part.shape[0], :part.shape[1]] = part
                units.append(b"".join(row_bytes(block[r].reshape(-1)) for r in range(tl)))
    else:
        for y0 in range(0, h, rows):
            units.append(b"".join(row_bytes(words[y].reshape(-1)) for y in range(y0, min(h, y0 + rows))))
    return units


def check_libtiff_words(path, words, bps):
    """libtiff's decode of the file (tiffcp -c none) holds the words."""
    target = path + ".none.tiff"
    subprocess.run(["tiffcp", "-c", "none", path, target], check=True, capture_output=True)
    back = tifffile.imread(target)
    kind = {16: np.uint16, 32: np.uint32, 64: np.uint64}[bps]
    got = np.ascontiguousarray(back).view(kind).reshape(words.shape).astype(np.uint64)
    if not np.array_equal(got, words):
        raise RuntimeError("libtiff decodes %s otherwise" % path)


def write_modified_huffman(path, bilevel, photometric, fill, rows):
    """A bilevel page in compression 2 by libtiff's encoder; the bits given
    are 1 where the picture has a set bit."""
    lib = libtiff()
    h, w = bilevel.shape
    tif = lib.TIFFOpen(path.encode(), b"w")
    for tag, value in ((256, w), (257, h), (277, 1), (258, 1), (259, 2), (262, photometric), (284, 1),
                       (278, rows), (266, fill)):
        lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(tag), ctypes.c_int(value))
    for y in range(h):
        if lib.TIFFWriteScanline(tif, np.packbits(bilevel[y]).tobytes(), y, 0) != 1:
            raise RuntimeError("libtiff could not write " + path)
    lib.TIFFClose(tif)
    target = path + ".none.tiff"
    subprocess.run(["tiffcp", "-c", "none", path, target], check=True, capture_output=True)
    if not np.array_equal(tifffile.imread(target).astype(bool), bilevel.astype(bool)):
        raise RuntimeError("libtiff decodes %s otherwise" % path)


# ---------------------------------------------------- SGILog by libtiff ---

TIFFTAG_SGILOGDATAFMT = 65560
SGILOGDATAFMT_FLOAT = 0


def libtiff():
    lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    for f in (lib.TIFFWriteScanline, lib.TIFFReadScanline):
        f.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
    return lib


def sgilog_values(w, h):
    """Linear XYZ over several decades, some of it dark, some bright."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    lum = np.exp((x / w) * 8.0 - 6.0) * (1.0 + 0.5 * np.sin(y / 3.0))
    cx = 0.25 + 0.2 * (x / w)
    cy = 0.25 + 0.15 * (y / h)
    big_x = cx / cy * lum
    big_z = (1.0 - cx - cy) / cy * lum
    return np.stack([big_x, lum, big_z], axis=2).astype(np.float32)


def write_sgilog(path, values, compression, photometric):
    lib = libtiff()
    h, w, n = values.shape
    tif = lib.TIFFOpen(path.encode(), b"w")
    for tag, value in ((256, w), (257, h), (277, n), (258, 32), (339, 3), (259, compression),
                       (262, photometric), (284, 1), (278, 8)):
        lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(tag), ctypes.c_int(value))
    lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(TIFFTAG_SGILOGDATAFMT), ctypes.c_int(SGILOGDATAFMT_FLOAT))
    for row in range(h):
        data = np.ascontiguousarray(values[row]).tobytes()
        if lib.TIFFWriteScanline(tif, data, row, 0) != 1:
            raise RuntimeError("libtiff could not write " + path)
    lib.TIFFClose(tif)


def read_sgilog(path, shape):
    lib = libtiff()
    h, w, n = shape
    tif = lib.TIFFOpen(path.encode(), b"r")
    lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(TIFFTAG_SGILOGDATAFMT), ctypes.c_int(SGILOGDATAFMT_FLOAT))
    buf = ctypes.create_string_buffer(w * n * 4)
    rows = []
    for row in range(h):
        if lib.TIFFReadScanline(tif, buf, row, 0) != 1:
            raise RuntimeError("libtiff could not read " + path)
        rows.append(np.frombuffer(buf.raw, np.float32).reshape(w, n).copy())
    lib.TIFFClose(tif)
    return np.stack(rows).astype(np.float64)


def sgilog_display(values):
    """Y as gray, or XYZ as linear RGB; then square root times 65535, truncated."""
    if values.shape[2] == 3:
        x, y, z = values[:, :, 0], values[:, :, 1], values[:, :, 2]
        values = np.stack([2.69 * x - 1.276 * y - 0.414 * z, -1.022 * x + 1.978 * y + 0.044 * z,
                           0.061 * x - 0.224 * y + 1.163 * z], axis=2)
    s = np.sqrt(np.maximum(values, 0.0)) * 65535.0
    return np.where(s >= 1.0, np.minimum(s, 65535.0), 0.0).astype(np.uint16)


def smooth_rgb(w, h):
    y, x = np.mgrid[0:h, 0:w]
    r = 128 + 100 * np.sin(x / 7.0) * np.cos(y / 5.0)
    g = 60 + 2.5 * x + 1.5 * y
    b = 200 - 3.0 * y + 20 * np.sin((x + y) / 3.0)
    return np.clip(np.stack([r, g, b], axis=2), 0, 255).astype(np.uint64)


def djpeg_of(path, out):
    """The page decoded strip by strip (or tile by tile) with libjpeg's djpeg,
    the chroma upsampled as libjpeg does by default (interpolated, as libtiff
    has libjpeg decode it): each abbreviated stream joined with the JPEGTables
    into one stream."""
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        tables = bytes(page.jpegtables) if page.jpegtables is not None else b""
        width, height = page.imagewidth, page.imagelength
        tiled = page.is_tiled
        tw, tl = (page.tilewidth, page.tilelength) if tiled else (width, page.rowsperstrip)
        samples = page.samplesperpixel
        segments = []
        with open(path, "rb") as f:
            data = f.read()
        for offset, count in zip(page.dataoffsets, page.databytecounts):
            segments.append(data[offset:offset + count])
    picture = np.zeros((height, width, samples), dtype=np.uint8)
    across = (width + tw - 1) // tw
    for i, segment in enumerate(segments):
        stream = b"\xff\xd8" + tables[2:-2] + segment[2:] if tables else segment
        source = os.path.join(out, "segment.jpg")
        with open(source, "wb") as f:
            f.write(stream)
        result = subprocess.run(["djpeg", "-dct", "float", "-pnm", source], check=True,
                                capture_output=True).stdout
        # PNM header: magic, width, height, maximum, then the samples.
        fields = result.split(maxsplit=4)
        w, h = int(fields[1]), int(fields[2])
        pixels = np.frombuffer(fields[4], dtype=np.uint8).reshape(h, w, -1)
        y0, x0 = (i // across) * tl, (i % across) * tw
        hh, ww = min(h, height - y0), min(w, width - x0)
        picture[y0:y0 + hh, x0:x0 + ww] = pixels[:hh, :ww, :samples]
    return picture


def rgba_of(path, out):
    """libtiff's own RGBA decode (tiff2rgba), top row first."""
    target = os.path.join(out, "rgba-" + os.path.basename(path))
    subprocess.run(["tiff2rgba", "-c", "none", path, target], check=True, capture_output=True)
    return tifffile.imread(target)


def ycbcr_units(rgb, h_sub, v_sub):
    """Data units of a picture (its R as Y, G as Cb, B as Cr by block), and the
    RGB the readers make of them."""
    h, w = rgb.shape[:2]
    units_across = (w + h_sub - 1) // h_sub
    units_down = (h + v_sub - 1) // v_sub
    y_plane = np.zeros((units_down * v_sub, units_across * h_sub), dtype=np.uint64)
    y_plane[:h, :w] = rgb[:, :, 0]
    data = bytearray()
    cb = np.zeros((units_down, units_across))
    cr = np.zeros((units_down, units_across))
    for uy in range(units_down):
        for ux in range(units_across):
            block = y_plane[uy * v_sub:(uy + 1) * v_sub, ux * h_sub:(ux + 1) * h_sub]
            cb[uy, ux] = rgb[min(uy * v_sub, h - 1), min(ux * h_sub, w - 1), 1]
            cr[uy, ux] = rgb[min(uy * v_sub, h - 1), min(ux * h_sub, w - 1), 2]
            data += bytes(block.reshape(-1).astype(np.uint8))
            data += bytes([int(cb[uy, ux]), int(cr[uy, ux])])
    yy = y_plane[:h, :w].astype(np.float32)
    cbb = np.repeat(np.repeat(cb, v_sub, axis=0), h_sub, axis=1)[:h, :w].astype(np.float32) - np.float32(128)
    crr = np.repeat(np.repeat(cr, v_sub, axis=0), h_sub, axis=1)[:h, :w].astype(np.float32) - np.float32(128)

    def sample(v):
        v = v + np.float32(0.5)
        return np.where(v > 0, np.minimum(v, np.float32(255)), 0).astype(np.int64).astype(np.uint8)

    r = sample(yy + np.float32(1.402) * crr)
    g = sample((yy + np.float32(-0.34414) * cbb) + np.float32(-0.71414) * crr)
    b = sample(yy + np.float32(1.772) * cbb)
    return bytes(data), np.stack([r, g, b], axis=2)


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    make(sys.argv[1])
