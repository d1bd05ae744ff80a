// A zlib stream over a codec's input and its structure.

#include "fileformat/codecs/ZlibStream.h"

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"

namespace Pelor::Document::FileFormat::Codecs {

namespace {
// Runs one zlib stream at a time, inflating from a CodecInput or deflating into a file, with
// m_state deciding what a call may do. Inflate opens its stream on first use, and InflateToEnd
// checks how that stream finishes after the wanted bytes are out. Changing direction ends the open
// stream first, and End returns every state to Idle.
constexpr size_t kOutputBlock = 65536;
}

void ZlibStream::End()
{
    switch (m_state) {
    case State::InflateOpen:
    case State::Inflating:
    case State::InflateDone:
        inflateEnd(&m_stream);
        break;
    case State::DeflateOpen:
    case State::Deflating:
        if (m_deflater)
            m_deflater->Drop();
        break;
    case State::Idle:
        break;
    }
    m_state = State::Idle;
    m_end = InflateEnd();
}

void ZlibStream::fail()
{
    // Copied before End closes the stream that the message belongs to.
    const QString text = QString::fromLatin1(m_stream.msg ? m_stream.msg : "");
    End();
    throw FileFormatError(text);
}

int64_t ZlibStream::Inflate(CodecInput& input, void* buffer, int32_t count)
{
    if (count <= 0 || m_state == State::InflateDone)
        return 0;
    if (m_state == State::DeflateOpen || m_state == State::Deflating)
        End();
    if (m_state == State::Idle) {
        m_stream = z_stream{};
        if (inflateInit(&m_stream) != Z_OK)
            fail();
        m_state = State::InflateOpen;
    }
    m_stream.next_out = static_cast<Bytef*>(buffer);
    m_stream.avail_out = uInt(count);
    int rc = Z_OK;
    do {
        if (input.Left() == 0) {
            // Gives 0 even if earlier passes of this loop wrote to buffer.
            if (!input.More())
                return 0;
            m_state = State::Inflating;
        }
        m_stream.next_in = const_cast<Bytef*>(input.Next());
        m_stream.avail_in = uInt(input.Left());
        rc = inflate(&m_stream, Z_SYNC_FLUSH);
        input.Take(input.Left() - m_stream.avail_in);
        // The request was filled before zlib failed, so the bytes are delivered and the failure is
        // kept in m_end for InflateToEnd to report.
        if ((rc == Z_NEED_DICT || rc == Z_DATA_ERROR) && m_stream.avail_out == 0) {
            m_end = InflateEnd::brokenBy(m_stream, rc);
            m_state = State::InflateDone;
            return count;
        }
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            fail();
        // No progress despite input at hand; another pass would loop forever.
        if (rc == Z_BUF_ERROR && input.Left() > 0)
            return 0;
    } while (rc != Z_STREAM_END && m_stream.avail_out != 0);
    if (rc == Z_STREAM_END) {
        m_state = State::InflateDone;
        input.GiveBack();
    }
    return int64_t(count) - int64_t(m_stream.avail_out);
}

InflateEnd ZlibStream::InflateToEnd(CodecInput& input)
{
    if (m_state == State::InflateDone)
        return m_end;
    if (m_state != State::InflateOpen && m_state != State::Inflating)
        return InflateEnd();
    const auto takeUsed = [&] { input.Take(input.Left() - m_stream.avail_in); };
    m_stream.next_in = const_cast<Bytef*>(input.Next());
    m_stream.avail_in = uInt(input.Left());
    const InflateEnd end = inflateToEnd(m_stream, [&] {
        // Used bytes are taken off before More is asked, so Next and Left then describe unread
        // input only.
        takeUsed();
        if (!input.More())
            return false;
        m_stream.next_in = const_cast<Bytef*>(input.Next());
        m_stream.avail_in = uInt(input.Left());
        return true;
    });
    // Accounts for the final pass, which the callback does not see.
    takeUsed();
    m_state = State::InflateDone;
    m_end = end;
    if (end.sound())
        input.GiveBack();
    return end;
}

int64_t ZlibStream::Deflate(BaseReadWrite* file, const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (m_state != State::DeflateOpen && m_state != State::Deflating)
        End();
    // The write callback captures file, so a different file needs a new DeflateStream; otherwise
    // the old one serves again.
    if (!m_deflater || m_deflateFile != file) {
        m_deflater = std::make_unique<DeflateStream>(
            m_level, [file](const uint8_t* bytes, size_t n) { file->WriteBytes(bytes, int64_t(n)); }, kOutputBlock);
        m_deflateFile = file;
    }
    m_state = State::Deflating;
    return m_deflater->Write(buffer, size_t(count));
}

int64_t ZlibStream::Finish(BaseReadWrite* file, CodecInput& input)
{
    int64_t written = 0;
    if (m_state == State::DeflateOpen || m_state == State::Deflating) {
        // Must run before End, which drops whatever the deflater still holds.
        if (m_deflater && m_deflateFile == file)
            written = m_deflater->Finish();
    } else if (m_state != State::Idle) {
        input.GiveBack();
    }
    End();
    return written;
}

} // namespace Pelor::Document::FileFormat::Codecs
