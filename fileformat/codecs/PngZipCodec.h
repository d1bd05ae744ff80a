#pragma once

// The deflate codec of PNG image data, over zlib. Reading inflates the
// joined IDAT data into filtered rows (the reader undoes the filters);
// writing chooses a row filter per row by the smallest byte entropy, applies
// it and deflates the filtered row through the format library's deflate
// (DeflateStream.h: pieces deflated side by side on the job pool, the same
// bytes on any worker count; at the levels 1 to 9 a piece takes zlib's
// run-length matching, or literals alone where no run pays, where a quick
// parse of samples of it (at 1 and 2) or of it (to its end, or until it
// plainly shows the level) shows that smaller by the level's margin, as it
// does for most photographs and paintings, and is deflated once, one way,
// but where its stream comes out far from what the samples foretold),
// whose output goes to the structure in writes of at most 4096 bytes.
//
// Filter choice: candidates None, Sub, Up, Average, Paeth (Up, Average and
// Paeth only with a previous row); H = sum over byte values of count k > 0
// of -(k/(n+1)) ln(k/(n+1)) in single precision over the n filtered bytes;
// the smallest H wins, on equal H the lower filter type. The filter distance
// is samplesPerPixel bytes for 8-bit rows and twice that for 16-bit rows.
// The filters run sixteen bytes at a time where the SIMD gate lets SSE2 run
// (thirty-two where the processor has AVX2), with the bytes of the scalar
// loops. A row that repeats along itself with
// a period of pixels (a tiled pattern, alike pixels), after a row that
// repeats with it too or as a first row, has its counts from the first two
// periods and a pixel, with the full rule's numbers (see ChooseFilter); only
// the winner is then written out, the other candidates left empty. A row
// whose byte columns repeat the column a sample before them, in it and in
// the row above (a grey picture stored as RGB), has the counts of one
// column of each run of alike ones stand for the run's, the same numbers.
// Among rows given many at a time (EncodeRows), a candidate that holds
// only the few values (six or fewer) of the row before's candidate of its
// filter is counted by compares sixteen bytes at a time (thirty-two with
// AVX2): the same counts.
//
// Edge rules:
//  - DecodeBytes returns the bytes delivered; 0 when the input ends before
//    the row is complete (the stream is closed then) or when there is no
//    data at all. Data that do not inflate are "Damaged file!" with zlib's
//    message as the cause; other zlib failures throw zlib's message.
//    StreamEnded says whether the inflated stream has reached its end, and
//    InputPastEnd how many bytes read past it were not inflated.
//    Once the reader holds every row, StreamEnd inflates the rest of the
//    stream and tells whether it ends there (InflateEnd.h), so that zlib
//    compares its check value; a failure zlib gives once a call's bytes are
//    all out is that end failing, told by StreamEnd, not thrown.
//  - An encode call writes the pieces of the stream that are done when it
//    returns, and returns their bytes; Finish writes the rest.
//  - Finish ends a deflate stream (zlib trailer) or an inflate stream and
//    returns the bytes written; a second Finish does nothing. The
//    destructor releases an open stream without writing: it may run while
//    an exception unwinds, and the structure it writes to may be gone.
//  - Reset drops the previous row only (the next row filters as a first
//    row); the stream goes on.

#include "app/UninitialisedAllocator.h"
#include "fileformat/codecs/BaseCodec.h"
#include "fileformat/codecs/DeflateStream.h"
#include "fileformat/codecs/InflateEnd.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class PngZipCodec : public BaseCodec {
public:
    // level: zlib level -1 (default) to 9; values outside become -1.
    PngZipCodec(BaseReadWrite* file, int32_t samplesPerPixel, int32_t rawDeflate, int32_t level);
    ~PngZipCodec() override;

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    bool StreamEnded() const { return streamEnded; }
    InflateEnd StreamEnd();
    // After the stream's end: the bytes its reader had read past it (the
    // input not yet read comes after them).
    uint64_t InputPastEnd() const { return inputPastEnd; }
    // One 8-bit row of `count` bytes without a filter byte.
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    // One 16-bit row of `count` samples, written big-endian.
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    // `count` rows side by side in `rows`, each of `values` 8-bit values or,
    // when `sixteen`, 16-bit values in the host's order: the same stream as
    // one EncodeBytes or EncodeU16 call a row. The rows' filters are chosen
    // on the job pool while the previous call's rows are deflated, so the
    // rows of a call reach the stream with the next call (or Finish, Reset,
    // or a one-row encode). Returns the bytes written.
    int64_t EncodeRows(const uint8_t* rows, int32_t count, int32_t values, bool sixteen);
    // The same in two steps, without copying the rows: room for them in the
    // next batch (null for no rows), which the caller fills with the rows as
    // EncodeRows takes them before it calls EncodeRoom, and no other call of
    // the codec's between. EncodeRoom returns the bytes written by both.
    uint8_t* RowsRoom(int32_t count, int32_t values, bool sixteen);
    int64_t EncodeRoom();

    // The filter type that the entropy rule picks for a row after the
    // previous one (empty: first row); the filtered bytes follow the type.
    static const std::vector<uint8_t>& ChooseFilter(const uint8_t* row, int32_t n, const std::vector<uint8_t>& previous,
                                                    int distance, std::array<std::vector<uint8_t>, 5>& candidates);
    // The same with the previous row's n bytes, or null for a first row.
    static const std::vector<uint8_t>& ChooseFilter(const uint8_t* row, int32_t n, const uint8_t* previous,
                                                    int distance, std::array<std::vector<uint8_t>, 5>& candidates);

    int32_t samplesPerPixel;
    int32_t rawDeflate;
    int32_t level;

private:
    enum State { Inflating0 = 0, Inflating = 1, DeflateOpened = 2, Deflating = 3, Idle = 4 };

    int64_t encodeRow(const uint8_t* row, int32_t n, int distance);
    // 16-bit values as the file orders their bytes.
    void fileOrder(const uint16_t* values, int32_t count, uint8_t* out) const;
    // The n bytes, whose Adler-32 is `adler`, into the stream; with `last`,
    // the stream ends with them.
    int64_t deflateBytes(const uint8_t* data, size_t n, uLong adler, bool last = false);
    [[noreturn]] void fail(int code);
    void closeStream();

    z_stream stream{};
    DeflateStream deflater;
    std::vector<uint8_t> ioBuffer;
    std::vector<uint8_t> byteRow;
    std::vector<uint8_t> previousRow;
    // The rows of an EncodeRows call in the file's order (after the row
    // before them, when there is one) and their filtered bytes; two, so that
    // one call's filters are chosen while the other's bytes are deflated.
    // Each of them written whole before it is read (the rows by the
    // caller, the rest by the filter choice), so not cleared when made: the
    // clearing was a pass more over the picture's rows, twice.
    struct RowBatch {
        UninitialisedVector<uint8_t> rows;
        UninitialisedVector<uint8_t> filtered;
        // The Adler-32 of each filtered row (its type byte and bytes).
        UninitialisedVector<uLong> adlers;
        size_t rowBytes = 0;
        int32_t count = 0;
        int group = -1; // the job pool's group choosing its filters
    };
    // Deflates the waiting batch's filtered rows (after its filters are
    // chosen) and keeps its last row as the previous one; the bytes written.
    int64_t flushBatch(bool last = false);
    // Waits for the waiting batch's filters without deflating them.
    void dropBatch() noexcept;
    RowBatch batches[2];
    // The rows RowsRoom made room for, and the bytes it wrote.
    struct Room {
        int32_t count = 0;
        int32_t values = 0;
        bool sixteen = false;
        bool hasBefore = false;
        int64_t written = 0;
    };
    Room room;
    int waitingBatch = -1;
    std::array<std::vector<uint8_t>, 5> candidates;
    int streamState = Idle;
    bool streamEnded = false;
    uint64_t inputPastEnd = 0;
    InflateEnd endFault;
};

} // namespace Pelor::Document::FileFormat::Codecs
