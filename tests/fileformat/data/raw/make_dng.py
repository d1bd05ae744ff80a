#!/usr/bin/env python3
"""Writes a small DNG file with tifffile from a JSON description.

    make_dng.py <description.json> <output.dng>

The description (every key optional except "width" and "height"):
  kind          "bayer" (CFA, one sample per site), "linear" (LinearRaw,
                three samples per pixel) or "mono" (LinearRaw, one sample)
  width, height size of the stored raw image
  cfa           four colour codes of the 2 x 2 pattern, row by row
                (0 red, 1 green, 2 blue), default RGGB
  level         the value of every sample (default 1000), or
  raw           a file of little-endian uint16 samples, row by row
                (height x width x samples)
  black, white  BlackLevel and WhiteLevel (defaults 0 and 4095)
  colorMatrix1, colorMatrix2   nine numbers (XYZ to camera; another count
                is written as given)
  illuminant1, illuminant2     calibration illuminants (default 17 and 21)
  asShotNeutral three numbers
  orientation   the TIFF orientation of IFD0 (default 1)
  cropOrigin, cropSize         DefaultCropOrigin and DefaultCropSize
  defaultScale  [horizontal, vertical]: DefaultScale (the pixel aspect
                LibRaw reads is their ratio)
  thumbnail     [width, height] of an RGB thumbnail in IFD0 (the raw image
                then moves to a SubIFD)
  frames        with a thumbnail: further raw images of the same kind,
                each [width, height, level], in the SubIFDs after the first
                (every sample that level)
  make, model   texts (defaults "Canvora", "Synthetic")
  tile          [width, height]: the raw image in tiles of that size
  rowsPerStrip  the raw image in strips of that many rows (the last one
                holding the rows left)
  ljpeg         "coded": the raw image in compression 7, each strip or tile
                a lossless JPEG stream (one component, predictor 1) of its
                samples; "plain": compression 7 over the uncompressed
                samples (no JPEG stream at all); "short": each stream codes
                only the first half of its rows
  bits          the samples of the uncompressed raw image stored packed at
                this many bits a sample (1 to 15: each value's low bits,
                most significant bit first, every row of a strip or tile
                beginning on a byte; 16: as written) under BitsPerSample of
                that value
  bitsTag       the BitsPerSample written into the raw image's directory,
                whatever depth its samples are stored at
  tags          further fields of the first directory, each [tag, type,
                count, value] in tifffile's terms ("B", "H", "I", "s" a
                text, "2I" and "2i" a list of numerator and denominator
                pairs): Artist, ImageDescription and the like
  exif, gps     fields of an EXIF and a GPS directory the first one points
                at (ExposureTime, FNumber, ISO, DateTimeOriginal,
                FocalLength, LensModel...; GPSLatitude...), each [tag,
                type, count, value] as above
"""
import json
import sys

import numpy
import tifffile


def srational(values):
    out = []
    for v in values:
        out += [int(round(v * 10000)), 10000]
    return out


def rational(values):
    out = []
    for v in values:
        out += [int(round(v * 1000000)), 1000000]
    return out


def main():
    desc = json.load(open(sys.argv[1]))
    out = sys.argv[2]
    kind = desc.get("kind", "bayer")
    width, height = int(desc["width"]), int(desc["height"])
    samples = 3 if kind == "linear" else 1
    shape = (height, width, samples) if samples > 1 else (height, width)
    if "raw" in desc:
        data = numpy.fromfile(desc["raw"], dtype="<u2").reshape(shape)
    else:
        data = numpy.full(shape, int(desc.get("level", 1000)), dtype=numpy.uint16)

    make = desc.get("make", "Canvora")
    model = desc.get("model", "Synthetic")
    dng_tags = [
        (50706, "B", 4, (1, 4, 0, 0), True),  # DNGVersion
        (50707, "B", 4, (1, 1, 0, 0), True),  # DNGBackwardVersion
        (50708, "s", 0, make + " " + model, True),  # UniqueCameraModel
    ]
    if "colorMatrix1" in desc:
        dng_tags.append((50721, "2i", len(desc["colorMatrix1"]), srational(desc["colorMatrix1"]), True))
        dng_tags.append((50778, "H", 1, int(desc.get("illuminant1", 17)), True))
    if "colorMatrix2" in desc:
        dng_tags.append((50722, "2i", len(desc["colorMatrix2"]), srational(desc["colorMatrix2"]), True))
        dng_tags.append((50779, "H", 1, int(desc.get("illuminant2", 21)), True))
    if "asShotNeutral" in desc:
        dng_tags.append((50728, "2I", 3, rational(desc["asShotNeutral"]), True))

    raw_tags = [
        (50714, "I", 1, int(desc.get("black", 0)), True),  # BlackLevel
        (50717, "I", 1, int(desc.get("white", 4095)), True),  # WhiteLevel
    ]
    if "cropOrigin" in desc:
        raw_tags.append((50719, "I", 2, tuple(int(v) for v in desc["cropOrigin"]), True))
    if "cropSize" in desc:
        raw_tags.append((50720, "I", 2, tuple(int(v) for v in desc["cropSize"]), True))
    if "defaultScale" in desc:
        raw_tags.append((50718, "2I", 2, rational(desc["defaultScale"]), True))
    if kind == "bayer":
        photometric = 32803
        raw_tags += [
            (33421, "H", 2, (2, 2), True),  # CFARepeatPatternDim
            (33422, "B", 4, tuple(desc.get("cfa", [0, 1, 1, 2])), True),  # CFAPattern
            (50710, "B", 3, (0, 1, 2), True),  # CFAPlaneColor
            (50711, "H", 1, 1, True),  # CFALayout
        ]
    elif kind == "linear":
        photometric = 34892
    else:
        # tifffile writes LinearRaw with three samples only: the monochrome
        # image is written as BlackIsZero and its photometric tag is turned
        # into LinearRaw afterwards.
        photometric = 1

    orientation = int(desc.get("orientation", 1))
    dng_tags += [(int(t), k, int(n), tuple(v) if isinstance(v, list) else v, True)
                 for t, k, n, v in desc.get("tags", [])]
    # The EXIF and GPS pointers, written once their directories stand at
    # the file's end.
    for key, tag in (("exif", 34665), ("gps", 34853)):
        if key in desc:
            dng_tags.append((tag, "I", 1, 0, True))
    common = dict(metadata=None, software=False)
    if "tile" in desc:
        common["tile"] = (int(desc["tile"][1]), int(desc["tile"][0]))
    if "rowsPerStrip" in desc:
        common["rowsperstrip"] = int(desc["rowsPerStrip"])
    with tifffile.TiffWriter(out, bigtiff=False) as tif:
        if "thumbnail" in desc:
            tw, th = desc["thumbnail"]
            yy, xx = numpy.mgrid[0:th, 0:tw]
            thumb = numpy.stack([(xx * 255 // max(tw - 1, 1)), (yy * 255 // max(th - 1, 1)),
                                 numpy.full_like(xx, 128)], axis=-1).astype(numpy.uint8)
            frames = desc.get("frames", [])
            tif.write(thumb, photometric="rgb", subfiletype=1, subifds=1 + len(frames),
                      extratags=dng_tags + [(271, "s", 0, make, True), (272, "s", 0, model, True),
                                            (274, "H", 1, orientation, True)], **common)
            tif.write(data, photometric=photometric, subfiletype=0, extratags=raw_tags, **common)
            for fw, fh, level in frames:
                frame = numpy.full((int(fh), int(fw)) + shape[2:], int(level), dtype=numpy.uint16)
                tif.write(frame, photometric=photometric, subfiletype=0, extratags=raw_tags, **common)
        else:
            tif.write(data, photometric=photometric, subfiletype=0,
                      extratags=dng_tags + raw_tags + [(271, "s", 0, make, True), (272, "s", 0, model, True),
                                                       (274, "H", 1, orientation, True)], **common)


def lossless_jpeg(samples):
    """A lossless JPEG stream (SOF3, 16 bits, one component, predictor 1)
    of a 2-D array of uint16 samples. Column 0 is predicted from the sample
    above (the first from 32768), every other sample from its left
    neighbour; the one Huffman table gives every difference category a code
    of 5 bits."""
    high, wide = samples.shape
    bits = []

    def put(value, n):
        for i in range(n - 1, -1, -1):
            bits.append((value >> i) & 1)

    above = 32768
    for row in samples.tolist():
        left = None
        for col, x in enumerate(row):
            pred = above if col == 0 else left
            if col == 0:
                above = x
            left = x
            diff = (x - pred) % 65536
            if diff > 32768:
                diff -= 65536
            size = abs(diff).bit_length()
            put(size, 5)
            if 0 < size < 16:
                put(diff if diff > 0 else diff + (1 << size) - 1, size)
    while len(bits) % 8:
        bits.append(1)
    coded = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        coded.append(byte)
        if byte == 0xFF:
            coded.append(0)

    def segment(marker, payload):
        return bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload

    counts = [0] * 16
    counts[4] = 17
    out = b"\xff\xd8"
    out += segment(0xC3, bytes([16]) + high.to_bytes(2, "big") + wide.to_bytes(2, "big") + bytes([1, 1, 0x11, 0]))
    out += segment(0xC4, bytes([0]) + bytes(counts) + bytes(range(17)))
    out += segment(0xDA, bytes([1, 1, 0, 1, 0, 0]))
    return out + bytes(coded) + b"\xff\xd9"


def code_lossless(path, form):
    """Turns the uncompressed raw image (the page of NewSubfileType 0) into
    compression 7: "coded" puts a lossless JPEG stream of each strip's or
    tile's samples at the end of the file, "short" one of the first half of
    its rows, "plain" only changes the Compression tag."""
    with tifffile.TiffFile(path) as tif:
        pages = [tif.pages[0]] + list(tif.pages[0].pages or [])
        page = next(p for p in pages if p.tags["NewSubfileType"].value == 0)
        tags = page.tags
        tiled = "TileOffsets" in tags
        offsets_tag = tags["TileOffsets" if tiled else "StripOffsets"]
        counts_tag = tags["TileByteCounts" if tiled else "StripByteCounts"]
        height, width = page.imagelength, page.imagewidth
        seg_w = page.tilewidth if tiled else width
        seg_h = page.tilelength if tiled else page.rowsperstrip
        compression_at = tags["Compression"].valueoffset
        offsets = list(offsets_tag.value)
        byte_order = tif.byteorder
        image = page.asarray()
        entries = []
        for offsets_index in range(len(offsets)):
            entries.append((offsets_tag.valueoffset if len(offsets) == 1 else
                            offsets_tag.valueoffset + 4 * offsets_index,
                            counts_tag.valueoffset if len(offsets) == 1 else
                            counts_tag.valueoffset + 4 * offsets_index))
    endian = "little" if byte_order == "<" else "big"
    with open(path, "r+b") as f:
        f.seek(compression_at)
        f.write((7).to_bytes(2, endian))
        if form == "plain":
            return
        across = (width + seg_w - 1) // seg_w
        for i, (offset_at, count_at) in enumerate(entries):
            y, x = (i // across) * seg_h, (i % across) * seg_w
            block = numpy.zeros((seg_h, seg_w), dtype=numpy.uint16)
            part = image[y:y + seg_h, x:x + seg_w]
            block[:part.shape[0], :part.shape[1]] = part
            if not tiled:
                block = block[:part.shape[0]]
            if form == "short":
                block = block[:max(1, block.shape[0] // 2)]
            stream = lossless_jpeg(block)
            f.seek(0, 2)
            if f.tell() & 1:
                f.write(b"\0")
            at = f.tell()
            f.write(stream)
            f.seek(offset_at)
            f.write(at.to_bytes(4, endian))
            f.seek(count_at)
            f.write(len(stream).to_bytes(4, endian))


def raw_page_tags(tif):
    pages = [tif.pages[0]] + list(tif.pages[0].pages or [])
    return next(p for p in pages if p.tags["NewSubfileType"].value == 0)


def write_values(f, tag, values, endian):
    """Writes `values` over the values of a tag of type SHORT or LONG."""
    size = 2 if tag.dtype == 3 else 4
    f.seek(tag.valueoffset)
    for v in values:
        f.write(int(v).to_bytes(size, endian))


def pack_rows(block, bits):
    """The rows of a 2-D array of samples (a row's samples side by side)
    packed at `bits` a sample, most significant bit first, each row padded
    to a byte."""
    rows = []
    for row in block:
        values = row.astype(numpy.uint32) & ((1 << bits) - 1)
        shifts = numpy.arange(bits - 1, -1, -1, dtype=numpy.uint32)
        bitarray = ((values[:, None] >> shifts) & 1).astype(numpy.uint8).ravel()
        rows.append(numpy.packbits(bitarray).tobytes())
    return b"".join(rows)


def pack_samples(path, bits):
    """Stores the uncompressed raw image's strips or tiles packed at `bits`
    a sample, one after the other from where the first one was, and writes
    the depth into BitsPerSample. Samples of 16 bits stay as tifffile wrote
    them, in the file's byte order."""
    if bits == 16:
        return
    with tifffile.TiffFile(path) as tif:
        page = raw_page_tags(tif)
        tags = page.tags
        tiled = "TileOffsets" in tags
        offsets_tag = tags["TileOffsets" if tiled else "StripOffsets"]
        counts_tag = tags["TileByteCounts" if tiled else "StripByteCounts"]
        height, width = page.imagelength, page.imagewidth
        samples = page.samplesperpixel
        seg_w = page.tilewidth if tiled else width
        seg_h = page.tilelength if tiled else page.rowsperstrip
        offsets = list(offsets_tag.value) if isinstance(offsets_tag.value, tuple) else [offsets_tag.value]
        image = page.asarray().reshape(height, width, samples)
        endian = "little" if tif.byteorder == "<" else "big"
        bits_tag = tags["BitsPerSample"]
    across = (width + seg_w - 1) // seg_w
    counts, starts = [], []
    at = offsets[0]
    with open(path, "r+b") as f:
        for i in range(len(offsets)):
            y, x = (i // across) * seg_h, (i % across) * seg_w
            part = image[y:y + seg_h, x:x + seg_w]
            if tiled:
                block = numpy.zeros((seg_h, seg_w, samples), dtype=numpy.uint16)
                block[:part.shape[0], :part.shape[1]] = part
            else:
                block = part
            packed = pack_rows(block.reshape(block.shape[0], -1), bits)
            f.seek(at)
            f.write(packed)
            starts.append(at)
            counts.append(len(packed))
            at += len(packed)
        write_values(f, offsets_tag, starts, endian)
        write_values(f, counts_tag, counts, endian)
        write_values(f, bits_tag, [bits] * samples, endian)


def write_bits_tag(path, bits):
    with tifffile.TiffFile(path) as tif:
        page = raw_page_tags(tif)
        tag = page.tags["BitsPerSample"]
        samples = page.samplesperpixel
        endian = "little" if tif.byteorder == "<" else "big"
    with open(path, "r+b") as f:
        write_values(f, tag, [bits] * samples, endian)


def mark_linear_raw(path):
    with tifffile.TiffFile(path) as tif:
        pages = [tif.pages[0]] + list(tif.pages[0].pages or [])
        offsets = [page.tags["PhotometricInterpretation"].valueoffset for page in pages
                   if page.tags["PhotometricInterpretation"].value == 1]
    with open(path, "r+b") as f:
        for offset in offsets:
            f.seek(offset)
            f.write((34892).to_bytes(2, "little"))


def add_directory(path, pointer_tag, entries):
    """Writes a directory at the end of the file, its values after its
    entries, and points the first directory's entry `pointer_tag` at it."""
    sizes = {"B": 1, "s": 1, "H": 2, "I": 4, "2I": 8, "2i": 8}
    types = {"B": 1, "s": 2, "H": 3, "I": 4, "2I": 5, "2i": 10}
    with open(path, "rb") as f:
        head = f.read()
    endian = "little" if head[:2] == b"II" else "big"
    first = int.from_bytes(head[4:8], endian)
    count = int.from_bytes(head[first:first + 2], endian)
    pointer_at = next(first + 2 + 12 * i + 8 for i in range(count)
                      if int.from_bytes(head[first + 2 + 12 * i:first + 4 + 12 * i], endian) == pointer_tag)
    with open(path, "r+b") as f:
        f.seek(0, 2)
        if f.tell() & 1:
            f.write(b"\0")
        start = f.tell()
        entries = sorted(entries, key=lambda e: int(e[0]))
        data_at = start + 2 + 12 * len(entries) + 4
        table = len(entries).to_bytes(2, endian)
        data = b""
        for tag, kind, count, value in entries:
            if kind == "s":
                raw = value.encode("ascii") + b"\0"
                count = len(raw)
            else:
                values = value if isinstance(value, list) else [value]
                step = sizes[kind] // (2 if kind in ("2I", "2i") else 1)
                raw = b"".join(int(v).to_bytes(step, endian, signed=kind == "2i") for v in values)
            table += int(tag).to_bytes(2, endian) + types[kind].to_bytes(2, endian) + int(count).to_bytes(4, endian)
            if len(raw) <= 4:
                table += raw.ljust(4, b"\0")
            else:
                table += (data_at + len(data)).to_bytes(4, endian)
                data += raw + (b"\0" if len(raw) & 1 else b"")
        f.write(table + (0).to_bytes(4, endian) + data)
        f.seek(pointer_at)
        f.write(start.to_bytes(4, endian))


if __name__ == "__main__":
    main()
    description = json.load(open(sys.argv[1]))
    for key, tag in (("exif", 34665), ("gps", 34853)):
        if key in description:
            add_directory(sys.argv[2], tag, description[key])
    if description.get("kind") == "mono":
        mark_linear_raw(sys.argv[2])
    if "ljpeg" in description:
        code_lossless(sys.argv[2], description["ljpeg"])
    if "bits" in description:
        pack_samples(sys.argv[2], int(description["bits"]))
    if "bitsTag" in description:
        write_bits_tag(sys.argv[2], int(description["bitsTag"]))
