#!/usr/bin/env python3
"""Makes the typed-value files the binary reading and writing tests read.

Run from anywhere: python3 make_typed_io.py [output folder]. Each file holds
the same record, packed by Python's struct in one byte order:
  u8 0xA5, u16 0x1234, u24 0x0A0B0C (three bytes), u32 0xDEADBEEF,
  u64 0x0123456789ABCDEF, float -1.5e-3, double 3.141592653589793,
  s16 -2, u16 array [1, 0x0203, 0xFFFE], u32 array [7, 0x80000001],
  the text "Pelor" with its terminating zero.
typed-io-le.bin is little-endian ("II"), typed-io-be.bin big-endian ("MM").
Beside them, the seeds of the typed-read fuzzer: an order byte, an operation
count, eight operations and the record (tests/fuzz/fileformat/corpus).
"""

import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def record(order):
    u24 = struct.pack(order + "I", 0x0A0B0C)
    u24 = u24[:3] if order == "<" else u24[1:]
    return (struct.pack(order + "BH", 0xA5, 0x1234) + u24 +
            struct.pack(order + "IQfdh", 0xDEADBEEF, 0x0123456789ABCDEF, -1.5e-3, 3.141592653589793, -2) +
            struct.pack(order + "3H", 1, 0x0203, 0xFFFE) +
            struct.pack(order + "2I", 7, 0x80000001) +
            b"Pelor\0")


for name, order in (("typed-io-le.bin", "<"), ("typed-io-be.bin", ">")):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(record(order))

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "fileformat", "corpus",
                     "fuzz_typed_read")
OPS = bytes([0x00, 0x01, 0x52, 0x1B, 0x24, 0x05, 0x0E, 0x17])
if os.path.isdir(SEEDS):
    for name, order, mark in (("typed-io-le.seed", "<", 0), ("typed-io-be.seed", ">", 1)):
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(bytes([mark, len(OPS)]) + OPS + record(order))
