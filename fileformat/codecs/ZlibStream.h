#pragma once

// One zlib stream of a stream codec: inflated from the codec's read-ahead
// input or deflated to its structure (the TIFF and PSD deflate codecs).
//
// Inflating opens the stream on the first call and goes on until its end,
// after which calls return 0 until End; the input read ahead past the
// stream's end is given back to the device, so the device stands right
// after the stream. Input that ends before the stream does makes the call
// return what it produced (0 when nothing). zlib's failures throw
// FileFormatError with zlib's own message (untranslated), but for one that
// comes once the call's bytes are all out: that is the stream's end failing
// (its check value), which InflateToEnd reports. The reader that holds all
// the bytes it wants calls InflateToEnd, which inflates the rest of the
// stream and tells whether it ends there (InflateEnd.h).
//
// Deflating goes through the format library's deflate (DeflateStream.h: the
// stream's pieces deflated side by side on the job pool, the same bytes on
// any worker count) at the codec's level: a call writes the pieces done by
// then, Finish the rest of the stream. End releases the stream without
// writing.

#include "fileformat/codecs/DeflateStream.h"
#include "fileformat/codecs/InflateEnd.h"
#include "fileformat/codecs/StreamCodec.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class ZlibStream {
public:
    enum class State { Idle, InflateOpen, Inflating, InflateDone, DeflateOpen, Deflating };

    explicit ZlibStream(int level = Z_DEFAULT_COMPRESSION) : m_level(level) {}
    ~ZlibStream() { End(); }
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // Up to count bytes inflated into the buffer; the count produced.
    int64_t Inflate(CodecInput& input, void* buffer, int32_t count);
    // After the reader's last bytes: the rest of the stream to its end. A
    // stream at its end already is sound, and so is one never opened.
    InflateEnd InflateToEnd(CodecInput& input);
    // The count bytes deflated; the bytes written to the file.
    int64_t Deflate(BaseReadWrite* file, const void* buffer, int32_t count);
    // A deflate stream writes its last bytes; an inflate stream gives the
    // unused input back. Then End. Returns the bytes written.
    int64_t Finish(BaseReadWrite* file, CodecInput& input);
    void End();

    State state() const { return m_state; }

private:
    [[noreturn]] void fail();

    z_stream m_stream{};
    State m_state = State::Idle;
    // A failure zlib gave after a call's bytes were all out.
    InflateEnd m_end;
    int m_level;
    // Made at the first deflate, bound to the file it writes to.
    std::unique_ptr<DeflateStream> m_deflater;
    BaseReadWrite* m_deflateFile = nullptr;
};

} // namespace Pelor::Document::FileFormat::Codecs
