// Plane blocks, channel blocks, tile records and tile pools of the native
// format: writing with tile registration by identity, reading with shared
// decoded tiles.

#include "fileformat/native/PelorChannels.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/codecs/PelorZipCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Pelor::Document::FileFormat {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;

namespace {

constexpr uint8_t kUniformForm = 77; // "M"
// Equals the element count of one 64 × 64 tile, the size of the one-tile holder channels built in
// this code. Record decoding counts elements against it, not bytes, so a Float tile is 4096 × 4 =
// 16384 bytes.
constexpr int kTileElements = DataChannel::kTileElements;
// Bits 1 to 30. ReadPlaneBlock refuses a mask that has a bit outside it, which means bit 0 or bit
// 31.
constexpr uint32_t kStoredChannelIds = 0x7FFFFFFEu;


// Expects a standard type: the default branch takes whatever is not UInt8, UInt16 or Float for a
// Double and copies 8 bytes from value. WritePlaneBlock filters the types before its channels get
// here. The result is added to the callers' byte counts, which become block sizes.
int64_t writeValue(BaseReadWrite& structure, int type, const uint8_t* value)
{
    switch (type) {
    case DataStorage::ElementType::UInt8: return structure.WriteU8(value[0]);
    case DataStorage::ElementType::UInt16: {
        uint16_t v;
        // Copied instead of cast, because a byte pointer need not be aligned for a wider type.
        std::memcpy(&v, value, 2);
        return structure.WriteU16(v);
    }
    case DataStorage::ElementType::Float: {
        float v;
        std::memcpy(&v, value, 4);
        return structure.WriteFloat(v);
    }
    default: {
        double v;
        std::memcpy(&v, value, 8);
        return structure.WriteDouble(v);
    }
    }
}

// One element of the type from the view: typed for the standard types,
// raw bytes (reversed in big-endian files) for user types.
void readValue(BlockFileStruct& structure, int type, uint8_t* value)
{
    // Mirrors writeValue for the standard types, but sends user types to the default branch, so
    // Double needs its own case here. The buffer must hold one element of the type.
    switch (type) {
    case DataStorage::ElementType::UInt8: value[0] = structure.ReadU8(); return;
    case DataStorage::ElementType::UInt16: {
        const uint16_t v = structure.ReadU16();
        std::memcpy(value, &v, 2);
        return;
    }
    case DataStorage::ElementType::Float: {
        const float v = structure.ReadFloat();
        std::memcpy(value, &v, 4);
        return;
    }
    case DataStorage::ElementType::Double: {
        const double v = structure.ReadDouble();
        std::memcpy(value, &v, 8);
        return;
    }
    default: {
        // A user type's code is its element size, so the code itself serves as the byte count
        // here. The first test catches a block that is too short, the second a device that
        // delivers less than the block promises.
        if (structure.Remaining() < type)
            throwFormatError("Read error!", structure.BeyondEnd(type));
        if (structure.ReadBytes(value, type) < type)
            throwFormatError("Read error!", QStringLiteral("the device gives less than a %1-byte value at byte %2")
                                                .arg(type)
                                                .arg(countText(structure.FilePos())));
        // The typed reads above need no such step here; raw bytes come in file order and have to
        // be turned round as one value of this size.
        if (type > 1 && !structure.IsLittleEndian())
            std::reverse(value, value + type);
        return;
    }
    }
}

// The destination must have room for a whole tile, 4096 elements of elementSize bytes. With 4-byte
// elements, element i goes to byte 4i and the last one starts at 16380.
void fillElements(uint8_t* data, const uint8_t* value, int elementSize)
{
    // memset repeats a single byte, so it can only stand in for the loop when the element is one
    // byte wide.
    if (elementSize == 1) {
        std::memset(data, value[0], kTileElements);
        return;
    }
    for (int i = 0; i < kTileElements; ++i)
        std::memcpy(data + size_t(i) * size_t(elementSize), value, size_t(elementSize));
}

// Stands the top-level view at pool record m.
void seekPoolRecord(BlockReadContext& context, uint32_t record)
{
    // The record number is used as an index without a check; LoadPoolTile has compared it with the
    // number of pool records before control comes here. Positions count from the start of the
    // top-level view, which is why the message adds FileStart() to name a byte of the file.
    BlockFileStruct& view = *context.topView;
    if (!view.Seek(context.poolRecords[record].position))
        throwFormatError("Read beyond of file!",
                         QStringLiteral("it would begin at byte %1, at or past the file's end at byte %2")
                             .arg(countText(view.FileStart() + context.poolRecords[record].position),
                                  countText(view.FileEnd())));
}

// Decodes record m into the 4096 elements of a tile of a standard type.
// Returns the damage of a stream whose end fails after the tile's elements
// were all out of it (empty: none): they are kept, as inflated.
QString decodeTileRecord(BlockReadContext& context, void* data, uint32_t record, int type)
{
    // Works on the shared top-level view, so the position and codec of that view change with each
    // call. LoadPoolTile must have selected the codec of the record's pool first, since nothing
    // here looks at the kind.
    BlockFileStruct& view = *context.topView;
    seekPoolRecord(context, record);
    const int size = DataStorage::elementTypeSize(type);
    const uint16_t n = view.ReadU16();
    // The length word tells the two record forms apart: for a Float tile, n = 4 means that one raw
    // value follows and is spread over all 4096 elements without the codec.
    if (n == size) {
        uint8_t value[8];
        readValue(view, type, value);
        fillElements(static_cast<uint8_t*>(data), value, size);
        return QString();
    }
    int64_t got = 0;
    try {
        switch (type) {
        case DataStorage::ElementType::UInt8: got = view.DecodeBytes(data, kTileElements); break;
        case DataStorage::ElementType::UInt16: got = view.DecodeU16(static_cast<uint16_t*>(data), kTileElements); break;
        case DataStorage::ElementType::Float: got = view.DecodeFloat(static_cast<float*>(data), kTileElements); break;
        default: got = view.DecodeDouble(static_cast<double*>(data), kTileElements); break;
        }
    } catch (const FileFormatError&) {
        // Only a zip codec that reports an end fault turns the exception into a returned text; any
        // other failure goes on unchanged. The return must come before the count check below,
        // because the exception left got at 0 and a kept tile would be refused as short.
        const auto* zip = dynamic_cast<const Codecs::PelorZipCodec*>(view.Codec().get());
        if (!zip || zip->EndFault().isEmpty())
            throw;
        return zip->EndFault();
    }
    // Counts elements, so a UInt16 record that yields 4000 fails although it gave 8000 bytes. The
    // message shows a negative result as 0.
    if (got < kTileElements)
        throwFormatError("Read error!", QStringLiteral("its %1 %2 of the tile's %3 %4-byte elements")
                                            .arg(countOf(n, "byte gives", "bytes give"),
                                                 countText(std::max<int64_t>(got, 0)), countText(kTileElements))
                                            .arg(size));
    return QString();
}

// A user-type record: only a uniform value can be taken over.
void loadUserTypeRecord(BlockReadContext& context, DataChannel& channel, int tile, uint32_t record)
{
    BlockFileStruct& view = *context.topView;
    seekPoolRecord(context, record);
    const int size = channel.elementSize();
    // No error is raised for a coded record: the tile simply keeps what it held, and the rest of
    // the channel is still read.
    if (view.ReadU16() != size)
        return;
    // Sized at run time because a user type's size comes from a signed byte and can reach 127
    // bytes, too much for the 8-byte buffers that serve the standard types.
    std::vector<uint8_t> value(static_cast<size_t>(size));
    readValue(view, channel.elementType(), value.data());
    channel.fillTile(tile, value.data());
}

// Accepts null, as ReadChannelSubBlock passes no progress object. Totals above the int range are
// capped at 0x7FFFFFFF.
void setTotal(ProgressData* progress, int64_t total)
{
    if (progress)
        progress->setTotal(int(std::min<int64_t>(total, 0x7FFFFFFF)));
}

// Takes one reference per tile from the channel's view and lets LoadPoolTile fetch the content
// through the top-level view. The two share one device, so the loop keeps its own place in the
// reference list and returns to it for every tile.
void readTileReferences(BlockFileStruct& view, BlockReadContext& context, DataChannel& channel,
                        ProgressData* progress)
{
    // The count is compared with the bytes left before the loop starts, so a block whose header
    // claims too large a picture is refused before a tile is decoded. A 130 × 70 channel has 3 × 2
    // = 6 tiles and needs at least 6 bytes of references.
    const int64_t tiles = int64_t(channel.sizeInTiles().w) * channel.sizeInTiles().h;
    // Every reference takes at least one byte.
    if (tiles > view.Remaining())
        damaged(QStringLiteral("a channel of %1 \u00d7 %2 pixels has %3: %4")
                    .arg(countText(channel.width()), countText(channel.height()), countOf(tiles, "tile", "tiles"),
                         view.CountBeyondEnd(uint64_t(tiles), 1, QStringLiteral("tile references"), true)));
    setTotal(progress, tiles);
    int64_t position = view.Pos();
    for (int64_t t = 0; t < tiles; ++t) {
        const auto place = [&] { return QStringLiteral("tile %1 of %2").arg(countText(t + 1), countText(tiles)); };
        // Decoding a record moves the shared device into the pool.
        if (!view.Seek(position))
            throwFormatError("Read beyond of file!",
                             QStringLiteral("%1: its reference would begin at the end of %2 at byte %3")
                                 .arg(place(), BlockName(view.Id()), countText(view.FileEnd())));
        ReadingPart(place, [&] {
            const uint32_t record = ReadLeb128(view);
            // Has to be noted between reading the reference and loading the tile: references vary
            // in length, so the next one's place is known only now, and the load moves the device
            // away.
            position = view.Pos();
            // A returned fault is not fatal. It is added to the context's damage list and the loop
            // goes on with the next tile. Since a record found in the cache returns no fault, a
            // damaged record used by three tiles of one channel is listed once.
            const QString fault = LoadPoolTile(context, channel, int(t), record);
            if (!fault.isEmpty())
                context.damage << QStringLiteral("%1, %2: %3; the tile is read as inflated")
                                      .arg(view.Described(), place(), fault);
        });
        StepProgress(progress);
    }
}

// The header of both channel forms: size and element type, checked.
DataChannel readChannelHeader(BlockFileStruct& view)
{
    // The three fields take 4 + 4 + 1 = 9 bytes, the number ReadChannelBlockOld subtracts from the
    // block size.
    const uint32_t width = view.ReadU32();
    const uint32_t height = view.ReadU32();
    // The cast to a signed byte restores the negative codes: 0xFF becomes -1 and 0xFC becomes -4,
    // while 12 stays 12 and means a user type of 12 bytes.
    const int type = int8_t(view.ReadU8());
    if (type < -4 || type == 0)
        damaged(QStringLiteral("%1 gives the element type %2 at byte %3; a channel's type is -1 to -4, or its "
                               "size in bytes")
                    .arg(view.Described())
                    .arg(type)
                    .arg(countText(view.FilePos() - 1)));
    // Must come before the channel is made: the sizes are still unsigned values from the file, and
    // the next line casts them to int and builds a channel from them.
    CheckStoredSize(width, height, view);
    return DataChannel(ISize(int(width), int(height)), type);
}

// Counts as a single progress step whatever the channel's size, as only one value is read and then
// filled over the whole rectangle.
void readUniformValue(BlockFileStruct& view, DataChannel& channel, ProgressData* progress)
{
    setTotal(progress, 1);
    std::vector<uint8_t> value(size_t(channel.elementSize()) + 8);
    readValue(view, channel.elementType(), value.data());
    channel.fillRect(channel.rect(), value.data());
    StepProgress(progress);
}

} // namespace

// Takes the value from the first tile and compares no other, so a direct caller has to know that
// the whole channel holds one value. For Float the block comes to 4 + 4 + 1 + 1 + 4 = 14 bytes.
int64_t WriteUniformChannel(PelorFileStruct& structure, const DataChannel& channel)
{
    if (channel.tileCount() == 0 || !channel.isTileUniform(0))
        return 0;
    uint8_t value[8] = {};
    channel.tileValue(0, value);
    int64_t bytes = structure.WriteU32(uint32_t(channel.width()));
    bytes += structure.WriteU32(uint32_t(channel.height()));
    bytes += structure.WriteU8(uint8_t(int8_t(channel.elementType())));
    bytes += structure.WriteU8(kUniformForm);
    return bytes + writeValue(structure, channel.elementType(), value);
}

// Writes the header and one number per tile, while the pixels are only queued. A number is the
// index in m_pendingTiles, and WriteTilePool writes that queue in order, so entries must never be
// reordered or removed once a number has been given out.
int64_t WriteTiledChannel(PelorFileStruct& structure, const DataChannel& channel)
{
    if (channel.tileCount() == 0)
        return 0;
    int64_t bytes = structure.WriteU32(uint32_t(channel.width()));
    bytes += structure.WriteU32(uint32_t(channel.height()));
    bytes += structure.WriteU8(uint8_t(int8_t(channel.elementType())));
    bytes += structure.WriteU8(0);
    // Read once and stored with every tile queued here, so a later change of the structure's codec
    // does not affect how these tiles are written.
    const int kind = CodecKindOf(structure);
    for (int t = 0; t < channel.tileCount(); ++t) {
        // The holder takes the tile under the row's shared lock and keeps it
        // alive and unchanged until the pools are written.
        DataChannel::shared_ptr_t holder(new DataChannel(ISize(64, 64), channel.elementType()));
        holder->shareTile(0, channel, t);
        const DataChannel::Tile* tile = holder->tileAt(0);
        // A tile of one value is one record per value, whichever tile object
        // holds it and whether or not it is marked as one: a reader gives
        // every such tile the one shared tile of its value, and the document
        // saved again refers to the same records.
        uint32_t number = 0;
        // The type is part of the key, so a UInt8 tile and a Float tile of value 0 get separate
        // records. The value starts zeroed, so bytes beyond a short element do not make equal
        // values differ.
        PelorFileStruct::UniformTileKey key{kind, channel.elementType(), {}};
        const bool marked = holder->isTileUniform(0);
        // A tile already marked as uniform gives its value at once; only unmarked tiles go through
        // the scan in the next condition, which also delivers the value into the key.
        if (marked)
            holder->tileValue(0, key.value.data());
        if (marked || holder->isUniform(key.value.data())) {
            // WriteTileRecord chooses the one-value form by the tile's mark, which this tile
            // lacks. A fresh holder filled with the value is queued in place of the scanned tile.
            if (!marked) {
                holder = DataChannel::shared_ptr_t(new DataChannel(ISize(64, 64), channel.elementType()));
                holder->fillRect(holder->rect(), key.value.data());
            }
            // The proposed number is the queue's present length, the index the tile gets if it is
            // pushed next. When the key exists already, emplace keeps the old number and nothing
            // is queued, so map and queue stay in step.
            const auto [at, added] =
                structure.m_uniformTiles.emplace(key, uint32_t(structure.m_pendingTiles.size()));
            if (added)
                structure.m_pendingTiles.push_back({holder, kind});
            // Covers both outcomes: the new number, or that of the first tile queued with this
            // value.
            number = at->second;
        } else if (auto found = structure.m_registeredTiles.find(tile); found != structure.m_registeredTiles.end()) {
            // The tile's address is its identity. This holds because the queued holder keeps the
            // tile alive; a freed tile's address could return for different pixels. The lookup
            // ignores the codec kind, so a tile met again under another kind keeps the record of
            // its first registration.
            number = found->second;
        } else {
            // Taken before the push, so that it is the index of the new entry.
            number = uint32_t(structure.m_pendingTiles.size());
            structure.m_registeredTiles.emplace(tile, number);
            structure.m_pendingTiles.push_back({holder, kind});
        }
        // Small numbers take fewer bytes: 100 is one byte, 300 is the two bytes AC 02.
        bytes += WriteLeb128(structure, number);
    }
    return bytes;
}

int64_t WriteChannelBlock(PelorFileStruct& structure, const DataChannel& channel)
{
    if (channel.tileCount() == 0)
        return 0;
    return channel.isUniform(nullptr) ? WriteUniformChannel(structure, channel)
                                      : WriteTiledChannel(structure, channel);
}

// Settles the mask first, because it stands before the channel blocks and tells the reader which
// ids they belong to. Channels 1, 2 and 3 give binary 1110, which is 14. Without a channel of a
// standard type nothing is written and the result is 0.
int64_t WritePlaneBlock(PelorFileStruct& structure, const PixelPlane& plane)
{
    uint32_t mask = 0;
    int firstType = 0;
    for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id) {
        const DataChannel* channel = plane.channel(id);
        if (channel && DataStorage::isStandardElementType(channel->elementType())) {
            mask |= 1u << id;
            if (!firstType)
                firstType = channel->elementType();
        }
    }
    if (mask == 0)
        return 0;
    int64_t bytes = structure.WriteU32(mask);
    if (plane.width() <= 0 || plane.height() <= 0) {
        const int common = plane.commonType();
        // With no channel block to carry a type, the empty form stores one type for the plane. If
        // the channels share no standard type, the first stored channel's type is used, which is
        // set because the mask is not 0.
        bytes += structure.WriteU8(uint8_t(int8_t(DataStorage::isStandardElementType(common) ? common : firstType)));
        return bytes + WriteBlockDirectory(structure, {});
    }
    SubBlockList blocks;
    // The directory entries carry only the block id, not the channel id. The ascending order is
    // the sole link between a block and its mask bit, and ReadPlaneBlock walks the ids in the same
    // order.
    for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id)
        if (mask & (1u << id))
            blocks.Add(BlockId::Channel, WriteChannelBlock(structure, *plane.channel(id)));
    return bytes + blocks.Finish(structure);
}

// Needs the codec of the tile's kind to be selected already, which WriteTilePool does at the start
// of each pool. Only tile 0 of the holder is written.
int64_t WriteTileRecord(PelorFileStruct& structure, const DataChannel& holder)
{
    const int size = holder.elementSize();
    const int64_t start = structure.Pos();
    // Already final for a tile of one value; for a coded tile it merely reserves the two bytes
    // that are overwritten below.
    structure.WriteU16(uint16_t(size));
    if (holder.isTileUniform(0)) {
        uint8_t value[8] = {};
        holder.tileValue(0, value);
        return 2 + writeValue(structure, holder.elementType(), value);
    }
    int64_t n = 0;
    {
        // The inner block limits the read access to the encoding, so it has ended before the
        // length is patched.
        const DataChannel::TileReadOnly tile(&holder, 0);
        const void* data = tile.data();
        switch (holder.elementType()) {
        case DataStorage::ElementType::UInt8: n = structure.EncodeBytes(data, kTileElements); break;
        case DataStorage::ElementType::UInt16:
            n = structure.EncodeU16(static_cast<const uint16_t*>(data), kTileElements);
            break;
        case DataStorage::ElementType::Float:
            n = structure.EncodeFloat(static_cast<const float*>(data), kTileElements);
            break;
        default: n = structure.EncodeDouble(static_cast<const double*>(data), kTileElements); break;
        }
    }
    // The length is known only now: patch it and move past the data.
    if (n < 0 || n > 0xFFFF || !structure.Seek(start))
        throwFormatError("Write error!");
    structure.WriteU16(uint16_t(n));
    if (!structure.Seek(start + 2 + n))
        throwFormatError("Seek error!");
    return 2 + n;
}

// Walks the queue in its given order and opens a new pool whenever the kind changes. Kinds in the
// order 2, 2, 3, 2 make three pools of 2, 1 and 1 records; gathering equal kinds together would
// break the numbers already written in the channel blocks.
void WriteTilePool(PelorFileStruct& structure, std::vector<std::pair<uint32_t, uint64_t>>& entries,
                   ProgressData* progress)
{
    if (structure.m_pendingTiles.empty())
        return;
    DataStorage::ProgressStage stage(progress);
    setTotal(progress, int64_t(structure.m_pendingTiles.size()));
    uint64_t poolBytes = 0;
    int previous = -1;
    for (const PelorFileStruct::PendingTile& pending : structure.m_pendingTiles) {
        // Closes the running pool with its byte count; resetting previous to -1 makes the next
        // block open a new one for the same tile.
        if (previous >= 0 && pending.kind != previous) {
            entries.emplace_back(BlockId::TilePool, poolBytes);
            previous = -1;
        }
        if (previous < 0) {
            // Tiles were queued under whatever codec was current then, so it is selected again
            // here before the pool's first record. After the function returns, the structure keeps
            // the codec of the last pool.
            SelectCodec(structure, pending.kind);
            structure.WriteU8(uint8_t(pending.kind));
            // Starts at 1 because the kind byte just written belongs to the pool's size.
            poolBytes = 1;
            previous = pending.kind;
        }
        poolBytes += uint64_t(WriteTileRecord(structure, *pending.holder));
        StepProgress(progress);
    }
    // The loop closes a pool only when another follows, so the last one is closed here. The early
    // return for an empty queue ensures that one is open.
    entries.emplace_back(BlockId::TilePool, poolBytes);
}

QString LoadPoolTile(BlockReadContext& context, DataChannel& channel, int tile, uint32_t record)
{
    // The element size is part of the key because one record gives different tile data for
    // different sizes: record 5 used by a UInt8 and a UInt16 channel is decoded twice and cached
    // twice.
    const std::pair<uint32_t, int> key(record, channel.elementSize());
    if (auto found = context.decodedTiles.find(key); found != context.decodedTiles.end()) {
        channel.shareTile(tile, *found->second, 0);
        return QString();
    }
    // Checked after the cache lookup, since a number found there passed this test when it was
    // first loaded. Everything below indexes poolRecords without another check.
    if (record >= context.poolRecords.size())
        throwFormatError("Read error!", QStringLiteral("its pool record %1 is past the %2 of the file's tile "
                                                       "pools")
                                            .arg(countText(record),
                                                 countOf(int64_t(context.poolRecords.size()), "record", "records")));
    const int kind = context.poolRecords[record].kind;
    // Records of one kind in a row keep the selected codec; a switch happens only when the kind
    // differs from that of the last record loaded.
    if (kind != context.currentKind) {
        context.currentKind = kind;
        SelectCodec(*context.topView, kind);
    }
    const auto recordPlace = [&] {
        return QStringLiteral("pool record %1 at byte %2")
            .arg(countText(record), countText(context.topView->FileStart() + context.poolRecords[record].position));
    };
    QString fault;
    ReadingPart(recordPlace, [&] {
        if (DataStorage::isStandardElementType(channel.elementType())) {
            // The write access lasts only to the end of this branch, so it is released before the
            // tile is shared into the cache holder below.
            DataChannel::TileReadWrite access(&channel, tile, 1);
            fault = decodeTileRecord(context, access.data(), record, channel.elementType());
        } else {
            loadUserTypeRecord(context, channel, tile, record);
        }
    });
    // The holder keeps the decoded tile available after the channel is gone. An exception above
    // skips this step, so a record that failed outright is not cached, whereas one with a
    // tolerated end fault is.
    DataChannel::shared_ptr_t holder(new DataChannel(ISize(64, 64), channel.elementType()));
    holder->shareTile(0, channel, tile);
    context.decodedTiles.emplace(key, holder);
    return fault.isEmpty() ? fault : recordPlace() + QStringLiteral(": ") + fault;
}

void ReadChannelBlock(BlockFileStruct& view, BlockReadContext& context, DataChannel& channel, ProgressData* progress)
{
    // Filled as a local channel and swapped in at the end, so an exception on the way leaves the
    // caller's channel as it was.
    DataChannel read = readChannelHeader(view);
    const uint8_t form = view.ReadU8();
    DataStorage::ProgressStage stage(progress);
    if (form == kUniformForm)
        readUniformValue(view, read, progress);
    else
        readTileReferences(view, context, read, progress);
    channel.swap(read);
}

void ReadChannelBlockOld(BlockFileStruct& view, BlockReadContext& context, DataChannel& channel,
                         ProgressData* progress)
{
    DataChannel read = readChannelHeader(view);
    DataStorage::ProgressStage stage(progress);
    // Without a form byte, the block's length decides: a Float block of 13 bytes leaves 13 - 9 =
    // 4, one element, and is read as uniform. Other lengths are read as tile references.
    if (view.Size() - 9 == read.elementSize())
        readUniformValue(view, read, progress);
    else
        readTileReferences(view, context, read, progress);
    channel.swap(read);
}

DataChannel::shared_ptr_t ReadChannelSubBlock(BlockFileStruct& owner, BlockReadContext& context,
                                              const BlockDirectory& directory, uint64_t contentBase, uint32_t currentId,
                                              uint32_t olderId)
{
    DataChannel::shared_ptr_t channel;
    // The choice depends on which entry exists, not on whether it can be read: a damaged block
    // under the current id raises its error and the older id is not tried.
    if (const BlockEntry* entry = FindBlock(directory, currentId)) {
        BlockFileStruct block = OpenBlock(owner, contentBase, *entry);
        channel = new DataChannel();
        ReadChannelBlock(block, context, *channel, nullptr);
    } else if (const BlockEntry* old = FindBlock(directory, olderId)) {
        BlockFileStruct block = OpenBlock(owner, contentBase, *old);
        channel = new DataChannel();
        ReadChannelBlockOld(block, context, *channel, nullptr);
    }
    return channel;
}

QString NotPixelsWords(const DataChannel& channel, const QString& what)
{
    if (DataStorage::isStandardElementType(channel.elementType()))
        return QString();
    return QStringLiteral("a channel of %1 \u00d7 %2 elements of %3, which is no %4 (its elements are of 8, 16 or 32 "
                          "bits, or doubles)")
        .arg(countText(channel.width()), countText(channel.height()), countOf(channel.elementType(), "byte", "bytes"),
             what);
}

void RefuseIndexChannel(BlockFileStruct& view, uint32_t mask)
{
    if (mask & (1u << DataStorage::ChannelId::Indexed))
        damaged(QStringLiteral("%1 gives the channel mask 0x%2, which names channel %3, a colour-mapped picture's "
                               "indexes; the format stores no palette for them")
                    .arg(view.Described())
                    .arg(mask, 0, 16)
                    .arg(int(DataStorage::ChannelId::Indexed)));
}

void ReadPlaneBlock(BlockFileStruct& view, BlockReadContext& context, PixelPlane& plane, ProgressData* progress)
{
    // Read first because an empty directory is what marks the empty-plane form. Reading it moves
    // the view, so the position is set back to 0 for the mask.
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    const uint32_t mask = view.ReadU32();
    const int channels = std::popcount(mask);
    if (mask == 0 || (mask & ~kStoredChannelIds) != 0)
        damaged(QStringLiteral("%1 gives the channel mask 0x%2; a plane names channels 1 to 30, at least one")
                    .arg(view.Described())
                    .arg(mask, 0, 16));
    RefuseIndexChannel(view, mask);
    // The sub-blocks begin right after the 4-byte mask, and OpenBlock is given this as the base
    // for the directory's entries.
    const uint64_t contentBase = 4;
    DataStorage::ProgressStage stage(progress);
    if (directory.empty()) {
        // In the empty form the type byte follows the mask directly, where the view now stands.
        const int type = int8_t(view.ReadU8());
        if (!DataStorage::isStandardElementType(type))
            damaged(QStringLiteral("%1, an empty plane, has the element type %2, not one of -1 to -4")
                        .arg(view.Described())
                        .arg(type));
        PixelPlane empty(DataStorage::ChannelSet(mask), type, ISize());
        plane.swap(empty);
        return;
    }
    PixelPlane read;
    // Runs on through the directory across all ids and never goes back, so each channel block is
    // used for one id at most. With the mask 14 and a foreign block second among four entries, ids
    // 1, 2 and 3 take entries 0, 2 and 3.
    size_t next = 0;
    for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id) {
        if (!(mask & (1u << id)))
            continue;
        while (next < directory.size() && directory[next].id != BlockId::Channel &&
               directory[next].id != BlockId::ChannelOld)
            ++next;
        // Too few blocks for the mask. The count in the message is right because every channel
        // block passed so far has become a channel of the plane being read.
        if (next == directory.size())
            damaged(QStringLiteral("the channel mask 0x%1 of %2 names %3; its directory lists %4")
                        .arg(mask, 0, 16)
                        .arg(view.Described())
                        .arg(countOf(channels, "channel", "channels"))
                        .arg(countOf(read.channelCount(), "channel block", "channel blocks")));
        const BlockEntry& entry = directory[next++];
        const int index = read.channelCount() + 1;
        DataChannel channel;
        ReadingPart([&] { return QStringLiteral("channel %1 of %2, id %3").arg(index).arg(channels).arg(id); },
                    [&] {
                        BlockFileStruct block = OpenBlock(view, contentBase, entry);
                        // Gives each channel an equal share of the plane's progress, for example
                        // 0.25 with four channels.
                        if (progress)
                            progress->nextStage(1.0 / channels);
                        if (entry.id == BlockId::Channel)
                            ReadChannelBlock(block, context, channel, progress);
                        else
                            ReadChannelBlockOld(block, context, channel, progress);
                        // Elements of a size in bytes are the values of parameter
                        // trees; no conversion or composite takes them as pixels,
                        // and the writers leave such channels out of planes.
                        if (!DataStorage::isStandardElementType(channel.elementType()))
                            damaged(QStringLiteral("%1 holds elements of %2, which are no pixels (a plane's "
                                                   "channels are of 8, 16 or 32 bits, or doubles)")
                                        .arg(block.Described(), countOf(channel.elementType(), "byte", "bytes")));
                        // The first channel has nothing to be compared with and sets the plane's
                        // size; the later ones must match it.
                        if (read.channelCount() > 0 &&
                            (channel.width() != read.width() || channel.height() != read.height()))
                            damaged(QStringLiteral("%1 is %2 \u00d7 %3 pixels, the plane's channels before it %4 "
                                                   "\u00d7 %5")
                                        .arg(block.Described(), countText(channel.width()),
                                             countText(channel.height()), countText(read.width()),
                                             countText(read.height())));
                    });
        read.setChannel(id, channel);
    }
    // Reached only when every channel named in the mask was read and accepted, so the caller never
    // sees a plane with some channels lacking.
    plane.swap(read);
}

} // namespace Pelor::Document::FileFormat
