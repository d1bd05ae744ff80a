#pragma once

// The format library's deflate: one zlib stream (RFC 1950) made of pieces
// that deflate independently on the job pool. Every writer deflates through
// it: PNG image data, TIFF deflate strips, PSD zip channels, the native
// format's compressed blocks and embedded profiles.
//
// The input is cut into pieces of kPieceBytes (kRunsPieceBytes where they
// may take runs; the last one shorter). Each
// piece is deflated by zlib at the stream's level as raw deflate data, with
// the 32 KiB of input before it as its dictionary, and ends on a byte
// boundary with an empty stored block (a sync flush); the last one ends with
// the final block. Behind the two header bytes zlib writes for the level and
// followed by the Adler-32 of the whole input (combined from the pieces', or
// from the writes' where the caller gives them), the pieces are one zlib
// stream that any inflater reads. Where the pieces
// are cut depends on the input alone, so the bytes are the same whatever the
// worker count and however the caller splits its writes; a stream of one
// piece at the level is the stream zlib's deflate makes of the same bytes.
// Each further piece costs about 5 bytes, the block it starts and the
// matches that would have reached back across its start beyond the
// dictionary: about 0.1 % of the size where the input deflates to a tenth
// or more, but more where it deflates to far less (a small tile repeated,
// 100 times smaller: 1 to 1.5 % with pieces of 1 MiB, up to 16 % with
// pieces of 256 KiB at level 1, whose parse a cut throws off). So a piece of
// a stream that may take runs grows by another 1 MiB, up to 16 MiB, while
// the quick parse below prices the last 16 KiB of it (with the 32 KiB
// before them) at a thirtysecond of their bits or less: such input deflates
// fast, so the larger piece costs little of the workers' time. The probe
// reads the piece's bytes alone, so the cuts still depend on the input
// alone.
//
// A stream made with Matches::RunsWhereSmaller (the PNG writer's image
// data, whose filtered rows are mostly small residues) may deflate a piece
// with zlib's run-length strategy (matches of distance 1 only) or its
// Huffman-only coding instead, at the levels 1 to 9 (on a painting's or a
// photograph's rows the level's search costs five to eight times the
// run-length pass at 6, two to three times at 3 and 4, 1.1 to 1.8 times
// at 1 and 2, where the Huffman-only coding takes about half the level's
// time). A quick parse (with the window before it) finds at each place the
// longest of the match one byte back and those at the latest places of the
// next 4 and next 8 bytes (at 1 and 2, whose search takes the first match
// of a few places, of the next 4 alone), takes every match of 4 bytes or
// more, steps on faster where it finds none, and prices its symbols
// (literals, lengths, distances and their extra bits) at the lengths of
// the Huffman codes of their counts; zlib's run-length parse, priced the
// same way, comes within about 0.5 % of zlib's run-length stream, and
// prices the bytes as literals alone too. A piece over 64 KiB at 1 and 2,
// of 512 KiB or more at 3 to 9, is first parsed at samples: 4 KiB every
// 64 KiB of it (2 to 8), priced together, the first two alone where their
// matches come out a quarter or more under runs' and the literals' bits
// (the level plainly).
// At 1 and 2 the samples decide: where the matches come out the level's
// margin (2 %) over the fewer of runs' bits and the literals' bits, the
// piece takes literals alone where they cost no more than runs or the
// matches come out over them by a margin (-4 % at 1, 4 % at 2), else runs;
// a stream that comes out more than 12.5 % off the bits the samples
// foretold is deflated at the level too and the smaller kept. At 3 to 9
// samples that show the level send the piece to it; samples that plainly
// show runs (their matches 3 % over the level's margin below, or next to
// none beyond runs) leave the piece's matches unparsed where the whole
// piece's runs come within 1 % of the bits the samples' runs foretold; a
// piece they show taking runs otherwise (or a smaller piece) is parsed
// whole, 16 KiB, then
// 64 KiB at a time, taking the level as soon as the stretches so far show
// its matches 3 % under runs, or, after the first stretch, more than 2 %
// short of the level's margin below (the level never comes out over the
// level's);
// the piece takes runs where its matches come out the level's margin over
// runs' bits or more (2 % at 3 to 5, 4 % at 6, 7.5 % at 7, 18 % at 8 and
// 9: the parse misses the longer matches the level's chain finds, and each
// level finds more), or where they reach less than 1/32 of the piece
// beyond runs and cost at most 0.2 % fewer bits (noise of many values, a
// 16-bit photograph's grain), else the level; of a piece that takes runs,
// literals alone where they cost no more than with its runs (a
// photograph's grain, many of an oil painting's pieces), in about three
// quarters of the run-length pass's time. A piece
// that runs or literals bring to 1/32 of its input or less is deflated at
// the level too and the smaller kept. The choice depends on the piece's
// bytes and the window before it alone. Level 0 (stored) deflates every
// piece at the level.
//
// Full pieces deflate on the job pool while the caller goes on writing, up
// to four per worker of the worker bound (workerBound) on their way at a
// time (two of the larger pieces that may take runs), so that the workers
// keep busy while the oldest one is still being deflated; with a bound of
// one, and for the last piece, on the caller's thread. Their output goes to
// the sink in stream order, on the caller's thread, in writes of at most the
// block size given, during later writes and at Finish: a write returns
// before its bytes are all written, and Finish writes the rest. A whole
// stream given to Deflate with no stream open is deflated from the bytes
// given, where they lie (the same pieces, no copy of them), and written
// before the call returns.
//
// Failures: zlib's failure to start or to deflate throws FileFormatError
// with zlib's message, a want of memory std::bad_alloc; what the sink throws
// passes through. The stream is dropped then (pieces in flight are waited
// for) and the next write starts a new one.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class DeflateStream {
public:
    using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
    // How the pieces find their matches: at the level alone, or with runs
    // where the quick parse of the piece shows them smaller (see above).
    enum class Matches { AtLevel, RunsWhereSmaller };

    // Input bytes per piece: a 12-megapixel RGB picture makes some 140
    // pieces, a tile of the native format one. A stream whose pieces may
    // take runs cuts pieces of kRunsPieceBytes: the quick parse, the
    // dictionary and the block that each piece starts cost a quarter as
    // much, and a picture of a megabyte of rows or less is zlib's one
    // stream of them (a 12-megapixel RGB picture makes 35).
    static constexpr size_t kPieceBytes = size_t(256) << 10;
    static constexpr size_t kRunsPieceBytes = size_t(1) << 20;
    // The input bytes of each piece of this stream.
    size_t PieceBytes() const { return m_pieceBytes; }

    // level: zlib's -1 (its default, 6) to 9; other values count as -1.
    // block: the largest write to the sink (at least 1).
    DeflateStream(int level, Sink sink, size_t block, Matches matches = Matches::AtLevel);
    // Drops an open stream without writing (after waiting for its pieces).
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // Adds count bytes to the stream, opening it when none is open (also for
    // count 0). Returns the bytes written to the sink during the call.
    int64_t Write(const void* data, size_t count);
    // Write, given the Adler-32 of the count bytes (zlib's adler32 of them,
    // from 1), which the caller may have made cheaper than a pass over them
    // (rows that repeat, by adler32_combine). A stream opened so takes the
    // check values of its writes from the caller (a write without one then
    // has its bytes' worked out here) and its pieces take none of their
    // own; a stream opened without one ignores those given. The same
    // stream either way.
    int64_t Write(const void* data, size_t count, uLong adler);
    // Ends the open stream and writes what is left of it; returns the bytes
    // written during the call (0, writing nothing, when no stream is open).
    int64_t Finish();
    // One whole stream of the bytes: Write and Finish (the same stream);
    // the bytes written. With no stream open, the pieces deflate from the
    // bytes given without a copy of them.
    int64_t Deflate(const void* data, size_t count);
    // Deflate, given the Adler-32 of the bytes (as Write).
    int64_t Deflate(const void* data, size_t count, uLong adler);
    // Ends the open stream without writing what is left.
    void Drop();

    bool IsOpen() const { return m_open; }
    int Level() const { return m_level; }

private:
    struct Piece;

    // A spare piece (or a new one) with room for pieceBytes of input.
    std::unique_ptr<Piece> sparePiece(size_t pieceBytes);
    Piece& freshPiece();
    // Whether the full piece being filled takes more input (see above).
    bool growsOn(const Piece& piece) const;
    // Hands the filling piece to the pool (or deflates it here).
    void submit(bool last);
    // Waits while the pieces on their way are as many as the workers take.
    void waitForRoom(bool last);
    // Deflates the piece here or on the pool, queued in stream order.
    void handOn(std::unique_ptr<Piece> piece);
    // Writes the finished pieces at the front; with `wait`, waits for the
    // front one first. Returns the bytes written.
    int64_t drain(bool wait);
    int64_t writeOut(Piece& piece);
    void writeSink(const uint8_t* bytes, size_t count);
    void waitForAll() noexcept;
    // Opens a stream; with `given`, its writes' check values come from the
    // caller.
    void open(bool given);
    int64_t write(const uint8_t* bytes, size_t count);
    int64_t deflateWhole(const uint8_t* bytes, size_t count);

    int m_level;
    bool m_runs; // the pieces may take runs (Matches::RunsWhereSmaller at a level it serves)
    size_t m_pieceBytes;
    bool m_mayGrow; // a stream that may take runs, at a level that deflates
    Sink m_sink;
    size_t m_block;
    bool m_open = false;
    bool m_headerWritten = false;
    unsigned m_workers = 1;
    uLong m_adler = 1;
    // The open stream's check values are the caller's (m_adler their
    // combination), not the pieces'.
    bool m_givenChecks = false;
    int64_t m_written = 0;
    // The piece being filled, the pieces handed on (in stream order) and
    // those whose buffers and zlib state wait to be used again.
    std::unique_ptr<Piece> m_filling;
    std::deque<std::unique_ptr<Piece>> m_queue;
    std::vector<std::unique_ptr<Piece>> m_spare;
};

} // namespace Pelor::Document::FileFormat::Codecs
