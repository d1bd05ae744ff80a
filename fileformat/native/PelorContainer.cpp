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
    // The shift picks the byte to append: 0x01020304 as a uint32_t becomes 04 03 02 01 in
    // little-endian order and 01 02 03 04 in big-endian order.
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t shift = littleEndian ? i : sizeof(T) - 1 - i;
        bytes.push_back(uint8_t(uint64_t(value) >> (8 * shift)));
    }
}


} // namespace

PelorFileStruct::PelorFileStruct(QIODevice* device) : BaseReadWrite(device, kLittleEndian)
{
    Seek(0);
    // Views copy their parent's codec pointer when they are constructed, so this is the codec they
    // start with until another is set.
    SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(this));
}

// Names a block for error texts: id 25 gives "block 25", while ids from 0x7F0000 up are written in
// hexadecimal. The marker for no block is tested first, so it never appears as a number.
QString BlockName(uint32_t id)
{
    if (id == kNoBlockId)
        return QStringLiteral("the top level");
    if (id >= 0x7F0000u)
        return QStringLiteral("block 0x%1").arg(id, 0, 16);
    return QStringLiteral("block %1").arg(id);
}

// Climbs the parent links from view to view until it reaches something that is not a view. The
// result is null when that outermost structure is not a PelorFileStruct, so callers have to test
// it.
PelorFileStruct* RootFileStruct(BaseReadWrite& structure)
{
    BaseReadWrite* at = &structure;
    while (auto* view = dynamic_cast<BlockFileStruct*>(at))
        at = view->Parent();
    return dynamic_cast<PelorFileStruct*>(at);
}

// Gives a position counted from the start of the file, whether the structure is a view or the file
// itself. Colour records are keyed by this value, so the same record must give the same number
// through either.
int64_t FilePosition(BaseReadWrite& structure)
{
    if (auto* view = dynamic_cast<BlockFileStruct*>(&structure))
        return view->FilePos();
    return structure.Pos();
}

namespace {

// Where a parent of a view starts in the file, and its name.
int64_t fileStartOf(BaseReadWrite* parent)
{
    // A parent that is not a view already counts its positions from the file's first byte, hence
    // 0.
    const auto* view = dynamic_cast<const BlockFileStruct*>(parent);
    return view ? view->FileStart() : 0;
}

QString ownerName(BaseReadWrite* parent)
{
    const auto* view = dynamic_cast<const BlockFileStruct*>(parent);
    return view ? BlockName(view->Id()) : QStringLiteral("the file");
}

} // namespace

// Opens a window onto part of the parent, sharing its device, byte order and codec, and leaves the
// position on the window's first byte. The offset counts from the parent's start, not the file's.
// The parent is held by plain pointer and does all the seeking, so it must outlive the view. Size
// 0 and a start at or past the parent's end throw; a size that reaches too far is cut instead.
BlockFileStruct::BlockFileStruct(BaseReadWrite* parent, uint64_t offset, uint64_t size, uint32_t id)
    : BaseReadWrite(parent->m_device, parent->m_byteOrder), m_parent(parent), m_start(0), m_length(0),
      m_declared(size), m_id(id)
{
    const int64_t parentStart = fileStartOf(parent);
    // The offset may be any 64-bit number from a damaged file, so the sum is capped at the largest
    // int64_t instead of overflowing before the range check below can report it.
    const int64_t at = offset > uint64_t(std::numeric_limits<int64_t>::max() - parentStart)
                           ? std::numeric_limits<int64_t>::max()
                           : parentStart + int64_t(offset);
    if (size == 0)
        throwFormatError("Invalid block size!",
                         QStringLiteral("%1 at byte %2 has the size 0").arg(BlockName(id), countText(at)));
    const int64_t parentSize = parent->Size();
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one and let any offset through.
    if (parentSize <= 0 || offset >= uint64_t(parentSize))
        damaged(QStringLiteral("%1 would begin at byte %2, %3 %4")
                    .arg(BlockName(id), countText(at),
                         parentSize <= 0 ? QStringLiteral("in") : QStringLiteral("at or past the end of"),
                         parentSize <= 0 ? QStringLiteral("%1 at byte %2, which is empty")
                                               .arg(ownerName(parent), countText(parentStart))
                                         : QStringLiteral("%1 at byte %2")
                                               .arg(ownerName(parent), countText(parentStart + parentSize))));
    m_start = offset;
    m_fileStart = at;
    // With a parent of 500 bytes, offset 400 and size 200, the length becomes 100 while m_declared
    // keeps 200 for endText to report. The subtraction cannot wrap, because the offset was just
    // found to be below the parent's size.
    m_length = std::min<uint64_t>(uint64_t(parentSize) - offset, size);
    m_codec = parent->Codec();
    if (!parent->Seek(int64_t(m_start)))
        throwFormatError("Seek error!", QStringLiteral("%1 at byte %2 cannot be reached").arg(BlockName(id), countText(at)));
}

QString BlockFileStruct::Described() const
{
    return QStringLiteral("%1 at byte %2").arg(BlockName(m_id), countText(m_fileStart));
}

// Words for the place a read ran into. When the constructor cut the block, the text adds the size
// it was declared with, which shows that the size or the owner is wrong rather than the value
// being read.
QString BlockFileStruct::endText() const
{
    if (m_id == kNoBlockId)
        return QStringLiteral("the file's end at byte %1").arg(countText(FileEnd()));
    QString text = QStringLiteral("the end of %1 at byte %2").arg(BlockName(m_id), countText(FileEnd()));
    if (m_declared > m_length)
        text += QStringLiteral(", where its owner cuts its %1 from byte %2 short")
                    .arg(countOf(int64_t(std::min<uint64_t>(m_declared, uint64_t(std::numeric_limits<int64_t>::max()))),
                                 "byte", "bytes"),
                         countText(m_fileStart));
    return text;
}

QString BlockFileStruct::BeyondEnd(int64_t width)
{
    return QStringLiteral("%1 %2-byte value at byte %3 passes %4")
        .arg(width == 8 ? QStringLiteral("an") : QStringLiteral("a"))
        .arg(width)
        .arg(countText(FilePos()), endText());
}

// Builds the message for a stored count whose items cannot fit in the rest of the view; the caller
// makes the comparison and decides whether to throw. The byte total is capped rather than
// multiplied out when it would pass int64_t: 1,000 items of 14 bytes give 14,000, while a count
// near 2^64 gives the largest int64_t. A width of 0 is divided as 1.
QString BlockFileStruct::CountBeyondEnd(uint64_t count, int64_t width, const QString& what, bool atLeast)
{
    const uint64_t bytes = count > uint64_t(std::numeric_limits<int64_t>::max()) / uint64_t(std::max<int64_t>(width, 1))
                               ? uint64_t(std::numeric_limits<int64_t>::max())
                               : count * uint64_t(width);
    const QString least = atLeast ? QStringLiteral("at least ") : QString();
    const QString each = countOf(width, "byte", "bytes");
    return QStringLiteral("%1 %2 of %3%4 each from byte %5 need %6%7; %8 has %9 left")
        .arg(countText(int64_t(std::min<uint64_t>(count, uint64_t(std::numeric_limits<int64_t>::max())))), what, least,
             each, countText(FilePos()), least, countOf(int64_t(bytes), "byte", "bytes"), Described(),
             countText(Remaining()));
}

int64_t BlockFileStruct::Size() { return int64_t(m_length); }

// A view keeps no position of its own but derives it from the parent's, so nested views all move
// together. With the file at byte 1,150, an outer view starting at 1,000 stands at 150 and an
// inner one starting at 100 within it stands at 50. Reading through the parent or a sibling
// therefore moves this view too, even out of its range; seek again before going on.
int64_t BlockFileStruct::Pos() { return m_parent->Pos() - int64_t(m_start); }

// The end itself is refused, not only places past it: a view of 10 bytes accepts 0 to 9. Reading
// may still leave the position at 10. IndexTilePools relies on the refusal to stop.
bool BlockFileStruct::Seek(int64_t position)
{
    if (position < 0 || uint64_t(position) >= m_length)
        return false;
    return m_parent->Seek(int64_t(m_start) + position);
}

int64_t BlockFileStruct::Remaining() { return std::max<int64_t>(int64_t(m_length) - Pos(), 0); }

// Runs before each single-value read, so a value that crosses the end throws with nothing
// consumed. At position 8 of 10 bytes, a width of 2 passes and a width of 4 throws. The test for a
// negative position catches a parent moved to before this view.
void BlockFileStruct::need(int64_t width)
{
    const int64_t pos = Pos();
    if (pos < 0 || pos + width > int64_t(m_length))
        throwFormatError("Read beyond of file!", BeyondEnd(width));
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

// Unlike the single-value reads, a bulk read is shortened at the view's end and does not throw, so
// callers must compare the returned count with the one they asked for.
int64_t BlockFileStruct::ReadBytes(void* buffer, int64_t count)
{
    const int64_t n = std::min(count, Remaining());
    if (n <= 0)
        return 0;
    return BaseReadWrite::ReadBytes(buffer, n);
}

// Counts whole elements only: with 7 bytes left and a width of 2, at most 3 are read and the odd
// byte stays unread.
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
    // The count is compared first, so a file shorter than eight bytes fails whatever it holds. On
    // success the position is left just after the magic.
    return structure.ReadBytes(magic, 8) == 8 && std::memcmp(magic, kPelorMagic, 8) == 0;
}

// Writes the entries, their CRC-32 and the directory's length, in that order, so that a reader can
// find the directory from the end of its block. Offsets are not stored: ReadBlockDirectory adds up
// the sizes, so the entries must be listed in the order their blocks lie, without gaps. Two narrow
// entries take 16 bytes, the whole directory 24.
int64_t WriteBlockDirectory(BaseReadWrite& structure, const std::vector<std::pair<uint32_t, uint64_t>>& entries)
{
    const bool le = structure.IsLittleEndian();
    std::vector<uint8_t> bytes;
    bytes.reserve(entries.size() * 12 + 8);
    for (const auto& [id, size] : entries) {
        // A size of 2^32 or more needs the 12-byte entry, marked by the top bit of the id word;
        // the id itself keeps only 24 bits.
        if (size >> 32) {
            appendValue<uint32_t>(bytes, (id & 0xFFFFFFu) | 0x80000000u, le);
            appendValue<uint64_t>(bytes, size, le);
        } else {
            appendValue<uint32_t>(bytes, id & 0xFFFFFFu, le);
            appendValue<uint32_t>(bytes, uint32_t(size), le);
        }
    }
    // Taken before the checksum is appended, because the checksum covers the entries alone.
    const size_t entryBytes = bytes.size();
    const uint32_t crc = entryBytes ? uint32_t(crc32(0, bytes.data(), uInt(entryBytes))) : 0;
    appendValue<uint32_t>(bytes, crc, le);
    // The length counts the entries and the checksum but not its own four bytes: 16 bytes of
    // entries give 20.
    appendValue<uint32_t>(bytes, uint32_t(entryBytes + 4), le);
    structure.WriteBytes(bytes.data(), int64_t(bytes.size()));
    return int64_t(bytes.size());
}

namespace {

// "block 25's directory at byte 1,234" (where the directory starts).
QString directoryName(const BlockFileStruct& view, int64_t at)
{
    return QStringLiteral("%1's directory at byte %2").arg(BlockName(view.Id()), countText(at));
}

// "its 3 entries give", "its entry gives".
QString entriesGive(size_t count)
{
    return count == 1 ? QStringLiteral("its entry gives")
                      : QStringLiteral("its %1").arg(countOf(count, "entry gives", "entries give"));
}

QString hexWord(uint32_t value) { return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0')); }

} // namespace

// Works from the back: the last four bytes give the length, which leads to the first entry. In a
// view of 1,000 bytes with length 20, the entries begin at 976, the checksum at 992 and the length
// at 996. Each offset is the sum of the sizes before it, so one wrong size shifts all later
// blocks. Damage throws, and no partial directory is returned.
BlockDirectory ReadBlockDirectory(BlockFileStruct& view)
{
    const int64_t size = view.Size();
    if (size < 8)
        damaged(QStringLiteral("%1 holds %2, fewer than the 8 of an empty directory")
                    .arg(view.Described(), countOf(size, "byte", "bytes")));
    view.Seek(size - 4);
    const int64_t lengthAt = view.FilePos();
    const uint32_t length = view.ReadU32();
    if (length < 4)
        damaged(QStringLiteral("%1 gives the directory length %2 at byte %3, less than the 4 bytes of its checksum")
                    .arg(view.Described())
                    .arg(length)
                    .arg(countText(lengthAt)));
    // This also keeps the seek below from going negative.
    if (int64_t(length) > size - 4)
        throwFormatError(
            "Read beyond of file!",
            QStringLiteral("%1 gives the directory length %2 at byte %3, more than the %4 before it")
                .arg(view.Described(), countText(length), countText(lengthAt), countOf(size - 4, "byte", "bytes")));
    view.Seek(size - int64_t(length) - 4);
    const int64_t directoryAt = view.FilePos();

    const bool le = view.IsLittleEndian();
    BlockDirectory entries;
    std::vector<uint8_t> stored;
    uint64_t offset = 0;
    uint32_t left = length;
    // The bytes left include the checksum, so the loop ends at exactly 4. Length 20 with narrow
    // entries runs 20, 12, 4; length 14 runs 14, 6 and then throws, as only 2 bytes remain for an
    // entry. That check keeps the unsigned subtraction from wrapping.
    while (left > 4) {
        const int64_t entryAt = view.FilePos();
        const uint32_t word = view.ReadU32();
        const bool wide = (word & 0x80000000u) != 0;
        const uint32_t width = wide ? 12 : 8;
        if (left - 4 < width)
            damaged(QStringLiteral("%1 has the length %2, which ends inside its entry %3 of %4 at byte %5")
                        .arg(directoryName(view, directoryAt), countText(length))
                        .arg(entries.size() + 1)
                        .arg(countOf(width, "byte", "bytes"))
                        .arg(countText(entryAt)));
        const uint64_t entrySize = wide ? view.ReadU64() : view.ReadU32();
        // The word goes into the checksum as read, flag and spare bits included; only the entry's
        // id is masked. Masking first would make the checksum of a wide entry fail.
        appendValue<uint32_t>(stored, word, le);
        if (wide)
            appendValue<uint64_t>(stored, entrySize, le);
        else
            appendValue<uint32_t>(stored, uint32_t(entrySize), le);
        entries.push_back(BlockEntry{word & 0xFFFFFFu, offset, entrySize});
        if (entrySize > std::numeric_limits<uint64_t>::max() - offset)
            damaged(QStringLiteral("entry %1 of %2 gives the size %3, which takes the offsets of its blocks past "
                                   "2^64")
                        .arg(entries.size())
                        .arg(directoryName(view, directoryAt), StoredCountText(entrySize)));
        offset += entrySize;
        left -= width;
    }
    const uint32_t crc = stored.empty() ? 0 : uint32_t(crc32(0, stored.data(), uInt(stored.size())));
    const uint32_t checksum = view.ReadU32();
    if (checksum != crc)
        throwFormatError("CRC error!", QStringLiteral("the checksum of %1 is %2; %3 %4")
                                           .arg(directoryName(view, directoryAt), hexWord(checksum),
                                                entriesGive(entries.size()), hexWord(crc)));
    return entries;
}

// Checks that the listed blocks end exactly where the directory begins, which a matching checksum
// does not prove. It returns words instead of throwing, empty ones when all fits, so the caller
// chooses how serious a mismatch is.
QString SubBlocksFitTrouble(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase)
{
    const int64_t size = view.Size();
    const int64_t position = view.Pos();
    if (size < 8 || !view.Seek(size - 4))
        return QString();
    const uint32_t length = view.ReadU32();
    // Puts the caller's position back. Seek refuses the view's end, but the read above has just
    // stopped there, so a caller that stood at the end is still there.
    view.Seek(position);
    // The length is not checked again here, so the directory must be one that ReadBlockDirectory
    // accepted from this same view.
    const uint64_t directoryAt = uint64_t(size) - 4 - length;
    uint64_t end = contentBase;
    // The sum stops at the maximum, so that huge sizes cannot wrap round to a total that happens
    // to match.
    for (const BlockEntry& entry : directory)
        end = entry.size > std::numeric_limits<uint64_t>::max() - end ? std::numeric_limits<uint64_t>::max()
                                                                       : end + entry.size;
    if (end == directoryAt)
        return QString();
    const auto at = [&](uint64_t offset) {
        return StoredCountText(offset > uint64_t(std::numeric_limits<int64_t>::max() - view.FileStart())
                                   ? offset
                                   : uint64_t(view.FileStart()) + offset);
    };
    return QStringLiteral("the sub-blocks that the directory of %1 lists end at byte %2, where the directory begins "
                          "at byte %3: a size in it is not the block's, and the blocks after it are read from other "
                          "bytes")
        .arg(view.Described(), at(end), at(directoryAt));
}

// The first entry wins when an id is listed twice. The pointer leads into the directory and holds
// only while that vector is alive and unchanged; it is null when the id is absent.
const BlockEntry* FindBlock(const BlockDirectory& directory, uint32_t id)
{
    for (const BlockEntry& entry : directory)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Entry offsets count from the first block, so the base, where the owner's blocks begin, is added:
// base 8 and offset 100 open at byte 108 of the owner. The owner must outlive the returned view.
BlockFileStruct OpenBlock(BlockFileStruct& owner, uint64_t contentBase, const BlockEntry& entry)
{
    if (entry.offset > std::numeric_limits<uint64_t>::max() - contentBase)
        damaged(QStringLiteral("%1 lies at %2 after byte %3, past 2^64")
                    .arg(BlockName(entry.id), countOf(entry.offset, "byte", "bytes"), countText(owner.FileStart())));
    return BlockFileStruct(&owner, contentBase + entry.offset, entry.size, entry.id);
}

// Lists where each tile record begins and which codec its pool uses, in one running list over all
// pools in directory order. Only the length fields are read; the tile data is skipped.
void IndexTilePools(BlockFileStruct& topView, uint64_t contentBase, const BlockDirectory& directory,
                    BlockReadContext& context)
{
    for (const BlockEntry& entry : directory) {
        if ((entry.id != BlockId::TilePool && entry.id != BlockId::TilePoolOld) || entry.size == 0)
            continue;
        BlockFileStruct pool = OpenBlock(topView, contentBase, entry);
        // The newer pool begins with a byte for its codec kind; the older one has no such byte,
        // and its records start at once.
        const int kind = entry.id == BlockId::TilePool ? int(pool.ReadU8()) : int(ZipPredCodec);
        // Another kind would leave the tiles to whatever codec came before.
        if (kind > LossyCodec)
            damaged(QStringLiteral("the tile pool %1 gives the codec kind %2; kinds go from 0 to 3")
                        .arg(pool.Described())
                        .arg(kind));
        for (;;) {
            // Noted before the length is read, so the place is that of the record's length field
            // and not of its data.
            context.poolRecords.push_back({int64_t(pool.Start()) + pool.Pos(), kind});
            const uint16_t n = pool.ReadU16();
            // In a pool of 31 bytes, a record at 1 with 10 bytes of data leads to 13, and one
            // there with 16 leads to 31, which Seek refuses as the end. A last record whose length
            // passes the end stops the walk the same way and stays listed.
            if (!pool.Seek(pool.Pos() + n))
                break;
        }
    }
}

// Gives the structure a new codec object on each call, bound to that structure. An unknown kind
// silently keeps the current codec, so kinds read from a file have to be checked beforehand.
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
    // A structure with no codec at all ends here too, since the casts of a null pointer give null.
    return RawCodec;
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02. The test comes at the end of the loop so that 0 still writes one byte.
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
    const int64_t at = FilePosition(structure);
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t byte = structure.ReadU8();
        // Four bytes supply 28 bits, so the fifth may hold only the last four; a larger one, or
        // one with its top bit set, is damage.
        if (i == 4 && byte > 0x0F)
            damaged(QStringLiteral("the LEB128 number at byte %1 has more than 32 bits").arg(countText(at)));
        value |= uint32_t(byte & 0x7Fu) << (7 * i);
        if (!(byte & 0x80u))
            return value;
    }
    damaged(QStringLiteral("the LEB128 number at byte %1 runs past five bytes").arg(countText(at)));
}

int64_t WriteUtf16String(BaseReadWrite& structure, const QString& text)
{
    std::vector<uint16_t> units;
    units.reserve(size_t(text.size()) + 1);
    // Zero units are left out because ReadUtf16String stops at the first one; kept, they would cut
    // the text short and leave its rest to be read as the next field.
    for (QChar c : text)
        if (c.unicode() != 0)
            units.push_back(c.unicode());
    units.push_back(0);
    return structure.WriteU16Array(units.data(), int64_t(units.size()));
}

// No length is stored, so only a zero unit ends the text. In a block view, a missing one runs into
// the end and throws from ReadU16.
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
    // Dropped for the same reason as in WriteUtf16String: the reader takes the first zero byte as
    // the end.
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

void CheckStoredSize(uint64_t width, uint64_t height, const BlockFileStruct& view)
{
    // The sides are tested before the product, so the multiplication only happens with both within
    // the limit. A width or height of 0 passes.
    if (width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide) ||
        width * height > uint64_t(kMaxImagePixels))
        damaged(QStringLiteral("%1 gives the size %2 \u00d7 %3, past the limits of %4 a side and %5 in all")
                    .arg(view.Described(), countText(int64_t(width)), countText(int64_t(height)),
                         countOf(kMaxImageSide, "pixel", "pixels"), countText(kMaxImagePixels)));
}

} // namespace Pelor::Document::FileFormat
