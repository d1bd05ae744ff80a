// One zlib stream per TIFF strip or tile; whole units inflated at once.

#include "fileformat/codecs/TiffZipCodec.h"

#include "app/CountWords.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Pelor::Document::FileFormat::Codecs {

namespace {
constexpr uint64_t kLargestWholeUnit = 16u << 20;
}

TiffZipCodec::TiffZipCodec(TiffFileStruct* file, int level) : TiffCodec(file), m_zlib(level)
{
    ReverseInputByFillOrder();
}

void TiffZipCodec::Reset()
{
    m_zlib.End();
    DropInput();
    m_whole = Whole::Untried;
    m_unitSize = 0;
    m_unitAt = 0;
}

bool TiffZipCodec::inflateWhole()
{
    // The unit that the reader opened last (it counts on after opening).
    const uint32_t unit = tiff->chunkIndex - 1;
    if (tiff->chunkIndex == 0 || unit >= tiff->stripByteCounts.size() || rowBytes == 0)
        return false;
    const uint64_t packed = tiff->stripByteCounts[unit];
    const uint64_t decoded = storedBytes(rowsPerBlock);
    const int64_t start = file->Pos();
    if (packed == 0 || packed > kLargestWholeUnit || decoded == 0 || decoded > kLargestWholeUnit ||
        start < 0 || int64_t(packed) > file->Size() - start)
        return false;
    m_packed.resize(size_t(packed));
    m_unit.resize(size_t(decoded));
    const bool read = file->ReadBytes(m_packed.data(), int64_t(packed)) == int64_t(packed);
    if (read && reverseInput)
        for (uint8_t& b : m_packed)
            b = bitOrderTable[b];
    if (read && inflateUnit()) {
        m_unitAt = 0;
        return true;
    }
    if (!file->Seek(start))
        ThrowReadError();
    return false;
}

bool TiffZipCodec::inflateUnit()
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = m_packed.data();
    stream.avail_in = uInt(m_packed.size());
    stream.next_out = m_unit.data();
    stream.avail_out = uInt(m_unit.size());
    // One call inflates the whole stream, as far as the unit's rows go.
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const size_t produced = m_unit.size() - stream.avail_out;
    const size_t rows = size_t(storedBytes(rowsOfUnit()));
    InflateEnd end;
    bool whole = result == Z_STREAM_END;
    if (!whole && stream.avail_out == 0 && result == Z_OK) {
        // Every row is out: the stream must end there.
        end = inflateToEnd(stream, [] { return false; });
        whole = true;
    } else if (!whole && (result == Z_DATA_ERROR || result == Z_NEED_DICT) && produced >= rows) {
        // The unit's rows are out before zlib fails: the stream's end fails
        // (its check value, most often).
        end = InflateEnd::brokenBy(stream, result);
        whole = true;
    } else if (!whole && (result == Z_OK || result == Z_BUF_ERROR) && stream.avail_in == 0 && produced >= rows) {
        // A last strip of fewer rows than the segment's: its rows are out
        // and its bytes end before its stream does.
        end = InflateEnd{InflateEnd::Cut, {}};
        whole = true;
    }
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (!whole)
        return false;
    m_unitSize = produced;
    noteEnd(end);
    return true;
}

void TiffZipCodec::noteEnd(const InflateEnd& end)
{
    if (end.sound())
        return;
    // A stream may hold a whole segment's rows for a last strip of fewer:
    // it goes on only past the segment's.
    const QString unit = formatText(tiff->isTiled ? "tile" : "strip");
    const uint32_t rows = end.kind == InflateEnd::GoesOn ? rowsPerBlock : rowsOfUnit();
    file->NoteDamage(formatText("%1 %2: %3; its rows are read as inflated")
                         .arg(unit)
                         .arg(std::max<uint32_t>(tiff->chunkIndex, 1))
                         .arg(end.Text(formatText("the %1 of the %2").arg(countOf(rows, "row", "rows")).arg(unit))));
}

int64_t TiffZipCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (m_whole == Whole::Untried && count > 0)
        m_whole = inflateWhole() ? Whole::Inflated : Whole::Streamed;
    if (m_whole != Whole::Inflated) {
        const int64_t got = m_zlib.Inflate(m_input, buffer, count);
        // A unit whose rows are all out of the stream: it must end there.
        m_unitAt += size_t(std::max<int64_t>(got, 0));
        const size_t unitBytes = size_t(storedBytes(rowsOfUnit()));
        const size_t segmentBytes = size_t(storedBytes(rowsPerBlock));
        if (got > 0 && m_unitAt == segmentBytes)
            noteEnd(m_zlib.InflateToEnd(m_input));
        else if (got > 0 && m_unitAt == unitBytes && unitBytes < segmentBytes)
            checkShortUnitEnd(segmentBytes - unitBytes);
        return got;
    }
    if (count <= 0)
        return 0;
    const size_t take = std::min(size_t(count), m_unitSize - m_unitAt);
    std::memcpy(buffer, m_unit.data() + m_unitAt, take);
    m_unitAt += take;
    return int64_t(take);
}

void TiffZipCodec::checkShortUnitEnd(size_t segmentRest)
{
    // The rows of the segment past the unit's, which a writer may have
    // deflated too, are passed over; the stream must end with them or
    // before.
    uint8_t scratch[4096];
    try {
        while (segmentRest > 0) {
            const int64_t got = m_zlib.Inflate(m_input, scratch, int32_t(std::min(segmentRest, sizeof scratch)));
            if (got <= 0)
                break;
            segmentRest -= size_t(got);
        }
    } catch (const FileFormatError& e) {
        noteEnd(InflateEnd{InflateEnd::Broken, e.m_message});
        return;
    }
    noteEnd(m_zlib.InflateToEnd(m_input));
}

int64_t TiffZipCodec::EncodeBytes(const void* buffer, int32_t count) { return m_zlib.Deflate(file, buffer, count); }

int32_t TiffZipCodec::Finish() { return int32_t(m_zlib.Finish(file, m_input)); }

} // namespace Pelor::Document::FileFormat::Codecs
