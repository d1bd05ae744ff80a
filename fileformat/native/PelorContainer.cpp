// The native container: the file structure, bounded block views, block
// directories with their CRC-32, the tile-pool index and the small value
// forms every native record uses.

#include "fileformat/native/PelorContainer.h"

#include "fileformat/codecs/PelorLossyCodec.h"
#include "fileformat/codecs/PelorZipCodecs.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace {

// Appends a value in the structure's byte order.
template <class T>
void appendValue(std::vector<uint8_t>& bytes, T value, bool littleEndian)
{
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t shift = littleEndian ? i : sizeof(T) - 1 - i;
        bytes.push_back(uint8_t(uint64_t(value) >> (8 * shift)));
    }
}


} // namespace

PelorFileStruct::PelorFileStruct(QIODevice* device) : BaseReadWrite(device, kLittleEndian)
{
    Seek(0);
    SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(this));
}

BlockFileStruct::BlockFileStruct(BaseReadWrite* parent, uint64_t offset, uint64_t size)
    : BaseReadWrite(parent->m_device, parent->m_byteOrder), m_parent(parent), m_start(0), m_length(0)
{
    if (size == 0)
        throwFormatError("Invalid block size!");
    const int64_t parentSize = parent->Size();
    if (parentSize <= 0 || offset >= uint64_t(parentSize))
        damaged();
    m_start = offset;
    m_length = std::min<uint64_t>(uint64_t(parentSize) - offset, size);
    m_codec = parent->Codec();
    if (!parent->Seek(int64_t(m_start)))
        throwFormatError("Seek error!");
}

int64_t BlockFileStruct::Size() { return int64_t(m_length); }

int64_t BlockFileStruct::Pos() { return m_parent->Pos() - int64_t(m_start); }

bool BlockFileStruct::Seek(int64_t position)
{
    if (position < 0 || uint64_t(position) >= m_length)
        return false;
    return m_parent->Seek(int64_t(m_start) + position);
}

int64_t BlockFileStruct::Remaining() { return std::max<int64_t>(int64_t(m_length) - Pos(), 0); }

void BlockFileStruct::need(int64_t width)
{
    const int64_t pos = Pos();
    if (pos < 0 || pos + width > int64_t(m_length))
        throwFormatError("Read beyond of file!");
}

uint8_t BlockFileStruct::ReadU8()
{
    need(1);
    return BaseReadWrite::ReadU8();
}

uint16_t BlockFileStruct::ReadU16()
{
    need(2);
    return BaseReadWrite::ReadU16();
}

uint32_t BlockFileStruct::ReadU32()
{
    need(4);
    return BaseReadWrite::ReadU32();
}

uint64_t BlockFileStruct::ReadU64()
{
    need(8);
    return BaseReadWrite::ReadU64();
}

float BlockFileStruct::ReadFloat()
{
    need(4);
    return BaseReadWrite::ReadFloat();
}

double BlockFileStruct::ReadDouble()
{
    need(8);
    return BaseReadWrite::ReadDouble();
}

int64_t BlockFileStruct::ReadBytes(void* buffer, int64_t count)
{
    const int64_t n = std::min(count, Remaining());
    if (n <= 0)
        return 0;
    return BaseReadWrite::ReadBytes(buffer, n);
}

int64_t BlockFileStruct::fitting(int64_t count, int width) { return std::min(count, Remaining() / width); }

int64_t BlockFileStruct::ReadU16Array(uint16_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadU16Array(buffer, fitting(count, 2));
}
int64_t BlockFileStruct::ReadU24Array(uint8_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadU24Array(buffer, fitting(count, 3));
}
int64_t BlockFileStruct::ReadU32Array(uint32_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadU32Array(buffer, fitting(count, 4));
}
int64_t BlockFileStruct::ReadU64Array(uint64_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadU64Array(buffer, fitting(count, 8));
}
int64_t BlockFileStruct::ReadS16Array(int16_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadS16Array(buffer, fitting(count, 2));
}
int64_t BlockFileStruct::ReadS24Array(uint8_t* buffer, int64_t count)
{
    return BaseReadWrite::ReadS24Array(buffer, fitting(count, 3));
}
int64_t BlockFileStruct::ReadFloatArray(float* buffer, int64_t count)
{
    return BaseReadWrite::ReadFloatArray(buffer, fitting(count, 4));
}
int64_t BlockFileStruct::ReadDoubleArray(double* buffer, int64_t count)
{
    return BaseReadWrite::ReadDoubleArray(buffer, fitting(count, 8));
}

bool CheckMagic(BaseReadWrite& structure)
{
    structure.Seek(0);
    char magic[8] = {};
    return structure.ReadBytes(magic, 8) == 8 && std::memcmp(magic, kPelorMagic, 8) == 0;
}

int64_t WriteBlockDirectory(BaseReadWrite& structure, const std::vector<std::pair<uint32_t, uint64_t>>& entries)
{
    const bool le = structure.IsLittleEndian();
    std::vector<uint8_t> bytes;
    bytes.reserve(entries.size() * 12 + 8);
    for (const auto& [id, size] : entries) {
        if (size >> 32) {
            appendValue<uint32_t>(bytes, (id & 0xFFFFFFu) | 0x80000000u, le);
            appendValue<uint64_t>(bytes, size, le);
        } else {
            appendValue<uint32_t>(bytes, id & 0xFFFFFFu, le);
            appendValue<uint32_t>(bytes, uint32_t(size), le);
        }
    }
    const size_t entryBytes = bytes.size();
    const uint32_t crc = entryBytes ? uint32_t(crc32(0, bytes.data(), uInt(entryBytes))) : 0;
    appendValue<uint32_t>(bytes, crc, le);
    appendValue<uint32_t>(bytes, uint32_t(entryBytes + 4), le);
    structure.WriteBytes(bytes.data(), int64_t(bytes.size()));
    return int64_t(bytes.size());
}

BlockDirectory ReadBlockDirectory(BlockFileStruct& view)
{
    const int64_t size = view.Size();
    if (size < 8)
        damaged();
    view.Seek(size - 4);
    const uint32_t length = view.ReadU32();
    if (length < 4)
        damaged();
    if (int64_t(length) > size - 4)
        throwFormatError("Read beyond of file!");
    view.Seek(size - int64_t(length) - 4);

    const bool le = view.IsLittleEndian();
    BlockDirectory entries;
    std::vector<uint8_t> stored;
    uint64_t offset = 0;
    uint32_t left = length;
    while (left > 4) {
        const uint32_t word = view.ReadU32();
        const bool wide = (word & 0x80000000u) != 0;
        const uint32_t width = wide ? 12 : 8;
        if (left - 4 < width)
            damaged();
        const uint64_t entrySize = wide ? view.ReadU64() : view.ReadU32();
        appendValue<uint32_t>(stored, word, le);
        if (wide)
            appendValue<uint64_t>(stored, entrySize, le);
        else
            appendValue<uint32_t>(stored, uint32_t(entrySize), le);
        entries.push_back(BlockEntry{word & 0xFFFFFFu, offset, entrySize});
        if (entrySize > std::numeric_limits<uint64_t>::max() - offset)
            damaged();
        offset += entrySize;
        left -= width;
    }
    const uint32_t crc = stored.empty() ? 0 : uint32_t(crc32(0, stored.data(), uInt(stored.size())));
    if (view.ReadU32() != crc)
        throwFormatError("CRC error!");
    return entries;
}

const BlockEntry* FindBlock(const BlockDirectory& directory, uint32_t id)
{
    for (const BlockEntry& entry : directory)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

BlockFileStruct OpenBlock(BlockFileStruct& owner, uint64_t contentBase, const BlockEntry& entry)
{
    if (entry.offset > std::numeric_limits<uint64_t>::max() - contentBase)
        damaged();
    return BlockFileStruct(&owner, contentBase + entry.offset, entry.size);
}

void IndexTilePools(BlockFileStruct& topView, uint64_t contentBase, const BlockDirectory& directory,
                    BlockReadContext& context)
{
    for (const BlockEntry& entry : directory) {
        if ((entry.id != BlockId::TilePool && entry.id != BlockId::TilePoolOld) || entry.size == 0)
            continue;
        BlockFileStruct pool = OpenBlock(topView, contentBase, entry);
        const int kind = entry.id == BlockId::TilePool ? int(pool.ReadU8()) : int(ZipPredCodec);
        for (;;) {
            context.poolRecords.push_back({int64_t(pool.Start()) + pool.Pos(), kind});
            const uint16_t n = pool.ReadU16();
            if (!pool.Seek(pool.Pos() + n))
                break;
        }
    }
}

void SelectCodec(BaseReadWrite& structure, int kind)
{
    switch (kind) {
    case RawCodec: structure.SetCodec(std::make_shared<Codecs::BaseCodec>(&structure)); break;
    case ZipCodec: structure.SetCodec(std::make_shared<Codecs::PelorZipCodec>(&structure)); break;
    case ZipPredCodec: structure.SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(&structure)); break;
    case LossyCodec: structure.SetCodec(std::make_shared<Codecs::PelorLossyCodec>(&structure)); break;
    default: break;
    }
}

int CodecKindOf(const BaseReadWrite& structure)
{
    const Codecs::BaseCodec* codec = structure.Codec().get();
    // Both other kinds derive from the deflate codec: the order matters.
    if (dynamic_cast<const Codecs::PelorZipPredCodec*>(codec))
        return ZipPredCodec;
    if (dynamic_cast<const Codecs::PelorLossyCodec*>(codec))
        return LossyCodec;
    if (dynamic_cast<const Codecs::PelorZipCodec*>(codec))
        return ZipCodec;
    return RawCodec;
}

int64_t WriteLeb128(BaseReadWrite& structure, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    do {
        uint8_t group = value & 0x7Fu;
        value >>= 7;
        if (value)
            group |= 0x80u;
        bytes[n++] = group;
    } while (value);
    return structure.WriteBytes(bytes, n);
}

uint32_t ReadLeb128(BaseReadWrite& structure)
{
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t byte = structure.ReadU8();
        if (i == 4 && byte > 0x0F)
            damaged();
        value |= uint32_t(byte & 0x7Fu) << (7 * i);
        if (!(byte & 0x80u))
            return value;
    }
    damaged();
}

int64_t WriteUtf16String(BaseReadWrite& structure, const QString& text)
{
    std::vector<uint16_t> units;
    units.reserve(size_t(text.size()) + 1);
    for (QChar c : text)
        if (c.unicode() != 0)
            units.push_back(c.unicode());
    units.push_back(0);
    return structure.WriteU16Array(units.data(), int64_t(units.size()));
}

QString ReadUtf16String(BaseReadWrite& structure)
{
    QString text;
    for (;;) {
        const uint16_t unit = structure.ReadU16();
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
}

int64_t WriteByteString(BaseReadWrite& structure, const QByteArray& text)
{
    QByteArray bytes = text;
    bytes.replace('\0', QByteArray());
    bytes.append('\0');
    return structure.WriteBytes(bytes.constData(), bytes.size());
}

QByteArray ReadByteString(BaseReadWrite& structure)
{
    QByteArray text;
    for (;;) {
        const uint8_t byte = structure.ReadU8();
        if (byte == 0)
            return text;
        text.append(char(byte));
    }
}

void CheckStoredSize(uint64_t width, uint64_t height)
{
    if (width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide) ||
        width * height > uint64_t(kMaxImagePixels))
        damaged();
}

} // namespace Pelor::Document::FileFormat
