// The native format's deflate codecs: one zlib stream per call, 256-byte
// chunks in and out, the whole-tile filter byte of the prediction form.

#include "fileformat/codecs/PelorZipCodecs.h"

#include "fileformat/codecs/InflateEnd.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/ByteSwap.h"
#include "fileformat/core/FileFormatError.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// A stream that zlib cannot start or deflate: its message; a want of
// memory is told as one.
[[noreturn]] void throwZlib(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    throw FileFormatError(stream.msg ? stream.msg : zError(result));
}

// Data that do not inflate are a damaged file, in zlib's words; the
// readers name where the stream lies.
[[noreturn]] void throwInflateFailure(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    const char* message = stream.msg ? stream.msg : zError(result);
    damaged(QStringLiteral("the deflated data do not inflate: %1").arg(QString::fromLatin1(message ? message : "")));
}

// A copy of `count` elements of `width` bytes with every element's bytes
// reversed, in the scratch vector of that width.
template <class T>
const void* swappedCopy(std::vector<T>& scratch, const void* data, int32_t count)
{
    scratch.resize(size_t(count));
    std::memcpy(scratch.data(), data, size_t(count) * sizeof(T));
    byteSwapArray(scratch.data(), count, int(sizeof(T)));
    return scratch.data();
}

} // namespace

PelorZipCodec::PelorZipCodec(BaseReadWrite* file)
    : BaseCodec(file),
      m_deflater(Z_DEFAULT_COMPRESSION,
                 [this](const uint8_t* bytes, size_t n) { this->file->WriteBytes(bytes, int64_t(n)); },
                 sizeof(m_buffer))
{
}

PelorZipCodec::~PelorZipCodec()
{
    if (m_inflating)
        inflateEnd(&m_inflate);
}

z_stream& PelorZipCodec::inflater()
{
    if (!m_inflating) {
        m_inflate = z_stream{};
        if (const int result = inflateInit(&m_inflate); result != Z_OK)
            throwZlib(m_inflate, result);
        m_inflating = true;
    } else if (const int result = inflateReset(&m_inflate); result != Z_OK) {
        throwZlib(m_inflate, result);
    }
    return m_inflate;
}

int64_t PelorZipCodec::deflateBytes(const void* data, int64_t count)
{
    return m_deflater.Deflate(data, size_t(count > 0 ? count : 0));
}

bool PelorZipCodec::readInput(z_stream& stream)
{
    const int64_t got = file->ReadBytes(m_buffer, sizeof(m_buffer));
    if (got < 0)
        throwFormatError("Read error!", QStringLiteral("the device fails to read the deflated data"));
    stream.next_in = m_buffer;
    stream.avail_in = uInt(got);
    return got > 0;
}

int64_t PelorZipCodec::inflateBytes(void* out, int64_t count)
{
    m_endFault.clear();
    z_stream& stream = inflater();
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = static_cast<Bytef*>(out);
    stream.avail_out = uInt(count > 0 ? count : 0);
    bool ended = false;
    InflateEnd end;
    do {
        if (stream.avail_in == 0 && !readInput(stream))
            return int64_t(stream.total_out);
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_NEED_DICT) {
            // A failure once every byte asked for is out is the stream's
            // end failing (its check value, most often).
            if (stream.avail_out == 0 && result != Z_MEM_ERROR) {
                end = InflateEnd::brokenBy(stream, result);
                break;
            }
            throwInflateFailure(stream, result);
        }
        // A stream that can make no progress with input at hand is broken;
        // looping on it would never end.
        if (result == Z_STREAM_ERROR ||
            (stream.avail_in == inBefore && stream.avail_out == outBefore && stream.avail_in > 0))
            throwInflateFailure(stream, result);
    } while (stream.avail_out > 0);
    // The output is full: the stream must end here, so that zlib compares
    // its check value (what inflates past it goes to a scratch buffer, not
    // counted as produced).
    const int64_t produced = int64_t(stream.total_out);
    if (!ended && end.sound())
        end = inflateToEnd(stream, [&] { return readInput(stream); });
    // Give back what was read ahead of the stream's end.
    if (stream.avail_in > 0 && !file->Seek(file->Pos() - int64_t(stream.avail_in)))
        throwFormatError("Seek error!", QStringLiteral("the %1 read past the deflated data cannot be given back")
                                            .arg(countOf(stream.avail_in, "byte", "bytes")));
    if (!end.sound())
        m_endFault = end.Text(QStringLiteral("the %1 read").arg(countOf(count, "byte", "bytes")));
    return produced;
}

int64_t PelorZipCodec::endChecked(int64_t result) const
{
    if (!m_endFault.isEmpty())
        damaged(m_endFault);
    return result;
}

int64_t PelorZipCodec::encodeElements(const void* data, int32_t count, int width)
{
    if (count <= 0)
        return deflateBytes(data, 0);
    if (!file->IsLittleEndian()) {
        if (width == 2)
            data = swappedCopy(m_scratch16, data, count);
        else if (width == 4)
            data = swappedCopy(m_scratch32, data, count);
        else
            data = swappedCopy(m_scratch64, data, count);
    }
    return deflateBytes(data, int64_t(count) * width);
}

int64_t PelorZipCodec::decodeElements(void* out, int32_t count, int width)
{
    const int64_t got = inflateBytes(out, count > 0 ? int64_t(count) * width : 0);
    if (got <= 0)
        return endChecked(got);
    const int64_t whole = got / width;
    if (!file->IsLittleEndian())
        byteSwapArray(out, whole, width);
    return endChecked(whole);
}

int64_t PelorZipCodec::DecodeBytes(void* buffer, int32_t count) { return endChecked(inflateBytes(buffer, count)); }
int64_t PelorZipCodec::DecodeU16(uint16_t* buffer, int32_t count) { return decodeElements(buffer, count, 2); }
int64_t PelorZipCodec::DecodeFloat(float* buffer, int32_t count) { return decodeElements(buffer, count, 4); }
int64_t PelorZipCodec::DecodeDouble(double* buffer, int32_t count) { return decodeElements(buffer, count, 8); }
int64_t PelorZipCodec::EncodeBytes(const void* buffer, int32_t count) { return deflateBytes(buffer, count); }
int64_t PelorZipCodec::EncodeU16(const uint16_t* buffer, int32_t count) { return encodeElements(buffer, count, 2); }
int64_t PelorZipCodec::EncodeFloat(const float* buffer, int32_t count) { return encodeElements(buffer, count, 4); }
int64_t PelorZipCodec::EncodeDouble(const double* buffer, int32_t count)
{
    return encodeElements(buffer, count, 8);
}

int64_t PelorZipPredCodec::encodeTile(const void* data, int width)
{
    const size_t bytes = size_t(kTileElements) * size_t(width);
    m_tile.resize(1 + bytes);
    m_tile[0] = 0;
    std::memcpy(m_tile.data() + 1, data, bytes);
    if (!file->IsLittleEndian())
        byteSwapArray(m_tile.data() + 1, kTileElements, width);
    return deflateBytes(m_tile.data(), int64_t(m_tile.size()));
}

int64_t PelorZipPredCodec::decodeTile(void* out, int width)
{
    const size_t bytes = size_t(kTileElements) * size_t(width);
    m_tile.resize(1 + bytes);
    const int64_t got = inflateBytes(m_tile.data(), int64_t(m_tile.size()));
    if (got <= 0)
        return endChecked(0);
    // The filter byte is skipped without looking at it.
    std::memcpy(out, m_tile.data() + 1, size_t(got - 1));
    if (!file->IsLittleEndian())
        byteSwapArray(out, (got - 1) / width, width);
    return endChecked((got - 1) / width);
}

int64_t PelorZipPredCodec::DecodeBytes(void* buffer, int32_t count)
{
    return count == kTileElements ? decodeTile(buffer, 1) : PelorZipCodec::DecodeBytes(buffer, count);
}
int64_t PelorZipPredCodec::DecodeU16(uint16_t* buffer, int32_t count)
{
    return count == kTileElements ? decodeTile(buffer, 2) : PelorZipCodec::DecodeU16(buffer, count);
}
int64_t PelorZipPredCodec::DecodeFloat(float* buffer, int32_t count)
{
    return count == kTileElements ? decodeTile(buffer, 4) : PelorZipCodec::DecodeFloat(buffer, count);
}
int64_t PelorZipPredCodec::DecodeDouble(double* buffer, int32_t count)
{
    return count == kTileElements ? decodeTile(buffer, 8) : PelorZipCodec::DecodeDouble(buffer, count);
}
int64_t PelorZipPredCodec::EncodeBytes(const void* buffer, int32_t count)
{
    return count == kTileElements ? encodeTile(buffer, 1) : PelorZipCodec::EncodeBytes(buffer, count);
}
int64_t PelorZipPredCodec::EncodeU16(const uint16_t* buffer, int32_t count)
{
    return count == kTileElements ? encodeTile(buffer, 2) : PelorZipCodec::EncodeU16(buffer, count);
}
int64_t PelorZipPredCodec::EncodeFloat(const float* buffer, int32_t count)
{
    return count == kTileElements ? encodeTile(buffer, 4) : PelorZipCodec::EncodeFloat(buffer, count);
}
int64_t PelorZipPredCodec::EncodeDouble(const double* buffer, int32_t count)
{
    return count == kTileElements ? encodeTile(buffer, 8) : PelorZipCodec::EncodeDouble(buffer, count);
}

} // namespace Pelor::Document::FileFormat::Codecs
