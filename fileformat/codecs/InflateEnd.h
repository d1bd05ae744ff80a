#pragma once

// The end of a zlib stream after its reader holds every byte it wants of it.
// zlib compares a stream's Adler-32 only when it inflates the stream to its
// end: a reader that stops once its output is full leaves a damaged tail
// unchecked unless the trailer happened to be in its input already. Every
// inflating reader that stops at a known size therefore inflates on into a
// small scratch buffer and asks for the stream's end with no more output.
//
//  - Sound: the stream ends there (its check value compared).
//  - GoesOn: more bytes inflate past what the reader wanted.
//  - Broken: zlib fails on the rest (zlib's words, "incorrect data check").
//  - Cut: the input ends before the stream does (no check value to compare).
//
// Text words the fault after what the reader holds ("the channel's rows"):
// "the deflated data go on past the channel's rows", "the deflated data fail
// after the channel's rows: incorrect data check", "the deflated data end
// after the channel's rows, before their stream's end and its check value".

#include <QString>

#include <zlib.h>

#include <functional>

namespace Pelor::Document::FileFormat::Codecs {

struct InflateEnd {
    enum Kind { Sound, GoesOn, Broken, Cut };
    Kind kind = Sound;
    QString zlibWords; // Broken: zlib's message

    bool sound() const { return kind == Sound; }
    QString Text(const QString& held) const;
    // A failure zlib gave while the reader's output was already full.
    static InflateEnd brokenBy(const z_stream& stream, int result);
};

// Inflates the rest of the stream, whose output the reader has, into a
// scratch buffer until the stream ends. `refill` gives the next input
// (next_in, avail_in) and returns false when there is none; the input left
// unused stays in the stream for the caller to give back. A want of memory
// throws std::bad_alloc.
InflateEnd inflateToEnd(z_stream& stream, const std::function<bool()>& refill);

} // namespace Pelor::Document::FileFormat::Codecs
