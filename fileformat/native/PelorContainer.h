#pragma once

// The container of the native layered format: a little-endian file that
// begins with the 8-byte magic "Pelor\r\n\0" and a uint16 active-document
// index, holds nested blocks and ends with the top-level block directory.
// A block is a byte range with a 24-bit id (meaningful only within its
// owner) and a size; a block with sub-blocks ends with a directory:
//
//   entries   per sub-block, in order: uint32 id word, then the size as
//             uint32, or as uint64 when bit 31 of the id word is set
//   checksum  uint32 CRC-32 of the entry bytes as stored (0 when none)
//   length    uint32 L = entry bytes + 4
//
// Sub-blocks lie back to back from the owner's content base (the end of the
// owner's own header fields); their offsets are running sums of the sizes.
//
// Readers open every block through a bounded view (BlockFileStruct): typed
// and raw reads past the view's end throw "Read beyond of file!"; a view on
// an entry of size 0 is "Invalid block size!"; a view whose offset lies at
// or past its parent's end (a parent of size 0 included) is "Damaged
// file!"; a size that reaches past the parent is cut at the parent's end.
// Directory checksums that do not match are "CRC error!", lengths that do
// not hold whole entries "Damaged file!".
//
// Every refusal names its cause after the format's words, with the block
// and the file offsets at fault: "Read beyond of file! (a 4-byte value at
// byte 1,330 passes the end of block 25 at byte 1,332)". The readers add
// where they were (ReadingPart): "Damaged file! (document 1 of 1 at byte
// 10: layer 2 of 3, a raster record at byte 400: ...)".
//
// Writers follow one convention: a block writer writes at the current
// position and returns the bytes it wrote, 0 meaning no block and no
// directory entry; the owner collects (id, size) pairs in write order and
// ends with WriteBlockDirectory.

#include "cmm/values/ColorExchange.h"
#include "datastorage/channels/DataChannel.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QIODevice;

namespace Pelor::Document::FileFormat {

inline constexpr char kPelorMagic[8] = {'P', 'e', 'l', 'o', 'r', '\r', '\n', '\0'};

// Block ids, by the owner whose directory lists them.
namespace BlockId {
enum : uint32_t {
    // Top level.
    Preview = 0x800013,
    JpegPreview = 0x800003, // read only
    Composite = 0x800001,
    FileMetaData = 0x80000f,
    Document = 0x800017,
    DocumentOld = 0x80000d, // read only
    TilePool = 30,
    TilePoolOld = 13, // read only, records of codec kind 2
    // Document block.
    DocumentMetaData = 0x800004,
    Profile = 3,
    AlphaChannel = 0x80000e,
    SavedPath = 39,
    WorkPath = 40,
    // Metadata trees.
    MetaSection = 0x800005,
    MetaValue = 4,
    // Layer records, listed in their group's directory.
    GroupLayer = 0x800006,
    RasterLayer = 0x800007,
    CachedRasterLayer = 0x80000c, // read only
    AdjustmentLayer = 0x80000a,
    ShapesLayer = 0x80000b,
    TextLayer = 0x800018,
    TextLayerV2 = 0x800011, // read only
    TextLayerV1 = 0x800009, // read only
    TextOnPathLayer = 0x800016,
    TextOnPathLayerV2 = 0x800015, // read only
    TextOnPathLayerV1 = 0x800014, // read only
    SmartObjectLayer = 0x800019,
    // Inside layer records.
    LayerPlane = 0x800002,
    LayerMask = 26,
    LayerMaskOld = 5, // read only
    VectorMask = 41,
    LayerEffects = 0x800010,
    // Inside smart-object records (their displayed plane is LayerPlane).
    SmartSourcePlane = 0x800020,
    SmartTransformedPlane = 0x800021,
    SmartFilters = 0x800022,
    SmartFilter = 0x800023,
    // Inside adjustment records.
    AdjustmentParams = 34,
    // Inside text, text-on-path and shapes records.
    TextFont = 8,
    TextHtml = 7,
    TextWarp = 42,
    PathText = 6,
    TextPath = 39,
    GradientStops = 31,
    GradientGeometry = 32,
    ShapesGeometry = 38,
    ShapesGeometryV3 = 37, // read only, vector paths of form 3
    ShapesGeometryV2 = 36, // read only, form 2
    ShapesGeometryV1 = 33, // read only, form 1
    // Plane blocks and alpha-channel records.
    Channel = 25,
    ChannelOld = 2, // read only
    // The older raster record with cached post-processing data.
    CacheSourcePlane = 9,
    CacheChannelA = 27,
    CacheChannelAOld = 10,
    CacheChannelB = 28,
    CacheChannelBOld = 11,
    CacheTexture = 29,
    CacheTextureOld = 12,
    CacheAbsent = 35,
};
} // namespace BlockId

// Deflate cannot expand one byte into more than 1032: the cap of what a
// stream in the rest of a block can inflate to.
inline constexpr int64_t kMaxInflateRatio = 1032;

// The codecs one number names.
enum CodecKind : int { RawCodec = 0, ZipCodec = 1, ZipPredCodec = 2, LossyCodec = 3 };

// One directory entry as a reader holds it; the offset counts from the
// owner's content base.
struct BlockEntry {
    uint32_t id = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};
using BlockDirectory = std::vector<BlockEntry>;

// The file structure over the whole device: byte order "II", positioned at
// 0, with a PelorZipPredCodec installed. While a document is written it
// queues the tiles that channel blocks refer to (PelorChannels.h).
class PelorFileStruct : public BaseReadWrite {
public:
    explicit PelorFileStruct(QIODevice* device);

    // A tile waiting to be written to a tile pool: a one-tile channel that
    // shares it (keeping it alive and unchanged) and the codec kind it was
    // registered with.
    struct PendingTile {
        DataStorage::DataChannel::shared_ptr_t holder;
        int kind = ZipPredCodec;
    };
    std::vector<PendingTile> m_pendingTiles;
    // Registered tiles by identity: the shared tile object to its pool
    // number.
    std::unordered_map<const DataStorage::DataChannel::Tile*, uint32_t> m_registeredTiles;
    // Registered tiles of one value, by the codec kind, the element type and
    // the value's bytes: one record each.
    struct UniformTileKey {
        int kind = 0;
        int elementType = 0;
        std::array<uint8_t, 8> value{};
        friend bool operator<(const UniformTileKey& a, const UniformTileKey& b)
        {
            return std::tie(a.kind, a.elementType, a.value) < std::tie(b.kind, b.elementType, b.value);
        }
    };
    std::map<UniformTileKey, uint32_t> m_uniformTiles;

    // Colours in the document's own space (PelorColorRecords.h). While a
    // document is written: its stored profile, and every colour record
    // written converted whose colour has that profile (where the record
    // begins in the file, the colour as the document holds it). While one is
    // read: the document's profile where colour records hold their values
    // in it (BeginRecordColours), those colours by where their records
    // begin, with the document's profile, where records took them, and how
    // many met a record of another kind.
    CMM::cProfile::ptr_t m_documentProfile;
    std::vector<std::pair<int64_t, DataStorage::ColorExchange>> m_convertedColours;
    std::unordered_map<int64_t, DataStorage::ColorExchange> m_ownSpaceColours;
    std::unordered_set<int64_t> m_ownSpaceTaken;
    int m_ownSpaceMismatches = 0;
};

// The file structure a structure or view belongs to (the view's root), or
// null.
PelorFileStruct* RootFileStruct(BaseReadWrite& structure);

// A stored count or size in a refusal's words, as countText writes them
// ("1,099,511,627,775"), for unsigned 64-bit values.
inline QString StoredCountText(uint64_t value)
{
    return QLocale(QLocale::English).toString(qulonglong(value));
}

// The id of a view that is no directory entry (the file's top level).
inline constexpr uint32_t kNoBlockId = 0xFFFFFFFFu;

// A block id in the words of a refusal: "block 25", "block 0x800007" (the
// ids from 0x7F0000 on, the private ones among them, in hexadecimal, as the
// id tables list them), "the top level" for kNoBlockId.
QString BlockName(uint32_t id);

// A bounded view of one block of a parent structure (the file structure or
// another view), sharing the parent's device, byte order and, from its
// construction on, the parent's current codec object. Positions are the
// view's own; the parent's position is not restored when a view dies.
class BlockFileStruct : public BaseReadWrite {
public:
    // Opens the block at offset (the parent's own position) of the given
    // size and stands at its first byte; see the header for the errors. The
    // id (the directory entry's) names the block in refusals.
    BlockFileStruct(BaseReadWrite* parent, uint64_t offset, uint64_t size, uint32_t id = kNoBlockId);
    BlockFileStruct(const BlockFileStruct&) = delete;

    int64_t Size() override;
    int64_t Pos() override;
    // False, position unchanged, at or past the view's end.
    bool Seek(int64_t position) override;
    uint8_t ReadU8() override;
    uint16_t ReadU16() override;
    uint32_t ReadU32() override;
    uint64_t ReadU64() override;
    float ReadFloat() override;
    double ReadDouble() override;
    // Raw and array reads take at most what is left in the view (whole
    // elements); 0 at its end.
    int64_t ReadBytes(void* buffer, int64_t count) override;
    int64_t ReadU16Array(uint16_t* buffer, int64_t count) override;
    int64_t ReadU24Array(uint8_t* buffer, int64_t count) override;
    int64_t ReadU32Array(uint32_t* buffer, int64_t count) override;
    int64_t ReadU64Array(uint64_t* buffer, int64_t count) override;
    int64_t ReadS16Array(int16_t* buffer, int64_t count) override;
    int64_t ReadS24Array(uint8_t* buffer, int64_t count) override;
    int64_t ReadFloatArray(float* buffer, int64_t count) override;
    int64_t ReadDoubleArray(double* buffer, int64_t count) override;

    // The bytes from the position to the view's end.
    int64_t Remaining();
    // Where the view starts in its parent.
    uint64_t Start() const { return m_start; }
    BaseReadWrite* Parent() const { return m_parent; }

    // Offsets in the file, as refusals give them: where the view starts,
    // where it stands and where it ends.
    int64_t FileStart() const { return m_fileStart; }
    int64_t FilePos() { return m_fileStart + Pos(); }
    int64_t FileEnd() const { return m_fileStart + int64_t(m_length); }
    uint32_t Id() const { return m_id; }
    // "block 25 at byte 1,234"; "the top level at byte 8".
    QString Described() const;
    // Why `width` bytes at the position do not fit: "a 4-byte value at byte
    // 1,330 passes the end of block 25 at byte 1,332", with the size its
    // owner cut the block from.
    QString BeyondEnd(int64_t width);
    // Why `count` entries of `width` bytes from the position do not fit:
    // "7 path points of 17 bytes each from byte 120 need 119 bytes; block 39
    // at byte 100 has 40 left" ("of at least 16 bytes each" for entries of
    // that size or more).
    QString CountBeyondEnd(uint64_t count, int64_t width, const QString& what, bool atLeast = false);

private:
    // Throws "Read beyond of file!" when `width` bytes do not fit.
    void need(int64_t width);
    // The whole elements of `width` bytes left in the view, at most count.
    int64_t fitting(int64_t count, int width);
    // The end of the view in words: "the end of block 25 at byte 1,332".
    QString endText() const;

    BaseReadWrite* m_parent;
    uint64_t m_start;
    uint64_t m_length;
    // The size the directory gave (more than m_length when the owner cut
    // the block at its end).
    uint64_t m_declared;
    int64_t m_fileStart = 0;
    uint32_t m_id;
};

// The file offset a structure stands at: a view's FilePos, the position of
// any other structure.
int64_t FilePosition(BaseReadWrite& structure);

// Runs one part of a read: a refusal inside it gets the part's place, made
// only then, before its cause (atPlace): "Damaged file! (channel 2 of 4 at
// byte 500: ...)".
template <class Place, class Body>
auto ReadingPart(Place&& place, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const FileFormatError& e) {
        throw FileFormatError(atPlace(e.m_message, place()));
    }
}

// What every block reader of one read operation shares.
struct BlockReadContext {
    // One tile record of the tile pools: where its uint16 length stands in
    // the top-level view and the codec kind of its pool.
    struct PoolRecord {
        int64_t position = 0;
        int kind = ZipPredCodec;
    };

    // The codec kind installed on the top-level view; none (-1) at first,
    // so that the first decoded record installs its own pool's codec.
    int currentKind = -1;
    BlockFileStruct* topView = nullptr;
    std::vector<PoolRecord> poolRecords;
    // Decoded shared tiles by pool number and element size: a one-tile
    // channel holding the tile that the channels referring to it share.
    std::map<std::pair<uint32_t, int>, DataStorage::DataChannel::shared_ptr_t> decodedTiles;
    // What could not be read and was left out (a profile that cannot be
    // used): the file is read with damage.
    QStringList damage;
    // What was passed over that is no damage (a block of an id this reader
    // does not know, a later version's): the file is read whole.
    QStringList notes;
};

// Seeks to 0 and tells whether the first 8 bytes are the magic.
bool CheckMagic(BaseReadWrite& structure);

// Writes the directory of the entries; returns entry bytes + 8.
int64_t WriteBlockDirectory(BaseReadWrite& structure, const std::vector<std::pair<uint32_t, uint64_t>>& entries);

// An owner's sub-blocks as they are written: each writer's result is added
// under its id (a result of 0 makes no entry), and Finish ends the owner
// with its directory.
struct SubBlockList {
    std::vector<std::pair<uint32_t, uint64_t>> entries;
    int64_t bytes = 0;

    void Add(uint32_t id, int64_t size)
    {
        if (size > 0)
            entries.emplace_back(id, uint64_t(size));
        bytes += size;
    }
    // Listed even when the writer wrote nothing.
    void AddAlways(uint32_t id, int64_t size)
    {
        entries.emplace_back(id, uint64_t(std::max<int64_t>(size, 0)));
        bytes += std::max<int64_t>(size, 0);
    }
    // The bytes of the sub-blocks and the directory.
    int64_t Finish(BaseReadWrite& structure) { return bytes + WriteBlockDirectory(structure, entries); }
};
// The directory at the end of the view, in directory order.
BlockDirectory ReadBlockDirectory(BlockFileStruct& view);

// Why the sub-blocks of the directory do not lie back to back from the
// content base up to the directory, as the container lays them out: a size
// in it that was changed moves every block after it. Empty when they do.
QString SubBlocksFitTrouble(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase);

// The first entry with the id, or null.
const BlockEntry* FindBlock(const BlockDirectory& directory, uint32_t id);
// A view on an entry of a directory whose owner's content base is given.
BlockFileStruct OpenBlock(BlockFileStruct& owner, uint64_t contentBase, const BlockEntry& entry);

// Numbers the tile records of every tile pool (ids 30 and 13, in directory
// order) into the context.
void IndexTilePools(BlockFileStruct& topView, uint64_t contentBase, const BlockDirectory& directory,
                    BlockReadContext& context);

// Installs a new codec of the kind (0..3) on the structure; other kinds
// leave the codec as it is.
void SelectCodec(BaseReadWrite& structure, int kind);
// The kind of the structure's codec: 2, 3, 1 or 0.
int CodecKindOf(const BaseReadWrite& structure);

// Unsigned LEB128 (7 bits a byte, least significant group first).
int64_t WriteLeb128(BaseReadWrite& structure, uint32_t value);
// At most five bytes; a longer or larger number is "Damaged file!".
uint32_t ReadLeb128(BaseReadWrite& structure);

// Strings: UTF-16 code units or 8-bit characters ended by a zero. The
// writers leave out zero units inside the text, which would end it early;
// they return the bytes written.
int64_t WriteUtf16String(BaseReadWrite& structure, const QString& text);
QString ReadUtf16String(BaseReadWrite& structure);
int64_t WriteByteString(BaseReadWrite& structure, const QByteArray& text);
QByteArray ReadByteString(BaseReadWrite& structure);

// A value from a file, or the fallback when it is not finite.
inline double FiniteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A picture size from a file: at most 300000 a side and 2^30 pixels, zero
// allowed; anything else is "Damaged file!", naming the view it was read
// from.
void CheckStoredSize(uint64_t width, uint64_t height, const BlockFileStruct& view);

} // namespace Pelor::Document::FileFormat
