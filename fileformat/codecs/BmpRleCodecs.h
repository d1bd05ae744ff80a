#pragma once

// The run-length codecs of BMP pixel arrays. RLE8 decodes and encodes rows
// of 8-bit pixels; RLE4 decodes rows of 4-bit pixels packed two per byte,
// the first pixel in the high nibble.
//
// Codes: a non-zero count byte repeats the value byte (RLE4: alternating
// its high and low nibble, high first); 0,0 ends a line; 0,1 ends the
// bitmap; 0,2,dx,dy skips dx + dy x row pixels; 0,n (n >= 3) is an
// absolute run of n pixels padded to a 16-bit word.
//
// Edge rules: nothing is ever written past the row: runs, literals and
// skips are clamped to the room left and the rest of a run is dropped
// (the rest of a literal is read and discarded); runs and literals that
// start after a full row, before its end of line, are read and dropped as
// well, never carried into the next row. A run or literal that passes the
// row's end or starts at it, or puts a pixel other than 0 past the row's
// width into its padding (`rowPixels`: writers pad with zeros), says more
// pixels than the row holds: the first one is noted as damage on the
// structure (the load is one read with damage). A skip that passes the row's end carries its
// zeros into the following rows. An end of line at the start of a row is
// the previous row's and is skipped. After the end of the bitmap every row
// decodes as zeros; the bytes of the row in which it was met that follow it
// are left as the caller's buffer held them, except that RLE4 completes the
// byte a pixel at an odd position began (its pixel in the high nibble). A
// file that ends inside a row throws "Read error!" naming the byte.

#include "fileformat/codecs/BaseCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class RLE8 : public BaseCodec {
public:
    explicit RLE8(BaseReadWrite* file) : BaseCodec(file) {}

    // count is the row length in pixels (bytes); returns count.
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    // One row and its end-of-line code; returns the bytes written.
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

    // Zero pixels a skip still owes to the following rows.
    int32_t pendingSkip = 0;
    // Set once the end-of-bitmap code has been read.
    bool ended = false;
    // The row's width in pixels, when it is less than count (the rest is
    // padding); 0: count.
    int32_t rowPixels = 0;
    // Set once a run past a row's width has been noted.
    bool overrunNoted = false;
};

class RLE4 : public BaseCodec {
public:
    explicit RLE4(BaseReadWrite* file) : BaseCodec(file) {}

    // count is the row length in bytes (2 x count pixels); returns count.
    int64_t DecodeBytes(void* buffer, int32_t count) override;

    // Zero pixels (nibbles) a skip still owes to the following rows.
    int32_t pendingSkip = 0;
    bool ended = false;
    // The row's width in pixels, when it is less than 2 x count; 0: 2 x count.
    int32_t rowPixels = 0;
    bool overrunNoted = false;
};

} // namespace Pelor::Document::FileFormat::Codecs
