// A zlib stream inflated on past its reader's output to its end.

#include "fileformat/codecs/InflateEnd.h"

#include "fileformat/core/FileFormatError.h"

#include <new>

namespace Pelor::Document::FileFormat::Codecs {

QString InflateEnd::Text(const QString& held) const
{
    switch (kind) {
    case GoesOn: return formatText("the deflated data go on past %1").arg(held);
    case Broken: return formatText("the deflated data fail after %1: %2").arg(held, zlibWords);
    case Cut: return formatText("the deflated data end after %1, before their stream's end and its check value").arg(held);
    case Sound: break;
    }
    return QString();
}

InflateEnd InflateEnd::brokenBy(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    const char* words = stream.msg ? stream.msg : zError(result);
    return InflateEnd{Broken, QString::fromLatin1(words ? words : "")};
}

InflateEnd inflateToEnd(z_stream& stream, const std::function<bool()>& refill)
{
    // Any byte that still inflates is one too many: a few bytes of room
    // tell it.
    Bytef scratch[64];
    for (;;) {
        if (stream.avail_in == 0 && !refill())
            return InflateEnd{InflateEnd::Cut, {}};
        const uInt before = stream.avail_in;
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (stream.avail_out != sizeof scratch)
            return InflateEnd{InflateEnd::GoesOn, {}};
        if (result == Z_STREAM_END)
            return InflateEnd{};
        if (result != Z_OK && result != Z_BUF_ERROR)
            return InflateEnd::brokenBy(stream, result);
        // With room for output and input at hand zlib always moves on; a
        // stream that does not is broken (and looping on it would not end).
        if (stream.avail_in == before && before > 0)
            return InflateEnd::brokenBy(stream, Z_STREAM_ERROR);
    }
}

} // namespace Pelor::Document::FileFormat::Codecs
