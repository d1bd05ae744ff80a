// The deflate filter: zlib's deflate between a writer and its device.

#include "fileformat/pdf/FlateEncode.h"

#include "fileformat/core/FileFormatError.h"

#include <limits>

namespace Pelor::Document::FileFormat::Filters {

// Compresses what is written to it with zlib and passes the result on through one fixed buffer.
// writeData and endStream both give deflate the whole buffer, run it and let flushBuffer hand the
// produced bytes to the target, so the buffer is free again before the next call. m_state tells
// whether a compressor is live; m_failed, once set, stays set and stops further output. Finish or,
// failing that, the destructor releases the compressor.
FlateEncode::FlateEncode(QIODevice* target) : m_target(target)
{
    open(QIODevice::WriteOnly);
    m_stream.zalloc = Z_NULL;
    m_stream.zfree = Z_NULL;
    m_stream.opaque = Z_NULL;
    if (deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw FileFormatError(m_stream.msg ? m_stream.msg : "");
    m_state = Started;
}

FlateEncode::~FlateEncode()
{
    if (m_state != NotStarted)
        endStream();
}

qint64 FlateEncode::readData(char*, qint64) { return -1; }

bool FlateEncode::flushBuffer(int produced)
{
    if (produced <= 0)
        return true;
    if (!m_target || m_target->write(reinterpret_cast<const char*>(m_buffer), produced) != produced) {
        m_failed = true;
        return false;
    }
    return true;
}

qint64 FlateEncode::writeData(const char* data, qint64 length)
{
    if (m_state == NotStarted || m_failed)
        return -1;
    qint64 taken = 0;
    // zlib counts its input in unsigned ints: long writes go in pieces.
    while (taken < length) {
        const qint64 piece = std::min<qint64>(length - taken, std::numeric_limits<uInt>::max());
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + taken));
        m_stream.avail_in = uInt(piece);
        // A full buffer means deflate may hold more output, so it runs again even with the input
        // used up; space left over means the whole piece has been taken.
        do {
            m_stream.next_out = m_buffer;
            m_stream.avail_out = kBufferSize;
            if (deflate(&m_stream, Z_NO_FLUSH) != Z_OK) {
                m_failed = true;
                return -1;
            }
            if (!flushBuffer(kBufferSize - int(m_stream.avail_out)))
                return -1;
        } while (m_stream.avail_out == 0);
        taken += piece;
    }
    m_state = Written;
    return length;
}

bool FlateEncode::endStream()
{
    // After an earlier failure the loop is skipped: nothing more goes to the target, yet
    // deflateEnd below still frees the compressor.
    bool ok = !m_failed;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    while (ok) {
        m_stream.next_out = m_buffer;
        m_stream.avail_out = kBufferSize;
        const int rc = deflate(&m_stream, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            m_failed = true;
            ok = false;
            break;
        }
        ok = flushBuffer(kBufferSize - int(m_stream.avail_out));
        if (rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&m_stream);
    m_state = NotStarted;
    return ok;
}

void FlateEncode::Finish()
{
    if (m_state == NotStarted)
        return;
    if (!endStream())
        throwFormatError("Write error!");
}

} // namespace Pelor::Document::FileFormat::Filters
