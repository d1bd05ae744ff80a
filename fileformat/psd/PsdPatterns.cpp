// The patterns of a PSD or PSB file ("Patt", "Pat2", "Pat3" global blocks)
// read into the pattern tree: one container per pattern with its size,
// mode, dimensions and name, its virtual memory array list and its pixels
// as an 8-bit plane.
//
// Every pattern stays within its own record and the block: a record or a
// channel that claims more bytes than it has, or pixels its data cannot
// hold, ends the walk and drops that pattern; the patterns before it and the
// rest of the file are kept. Channel rectangles are clipped to the pattern.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/core/PlaneMetaType.h"

#include <QVariant>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

// A mode's name for the tree and its channels as a bit mask in which bit n stands for channel id
// n: 0x1C is ids 2, 3 and 4, the ones the indexed reader fills with red, green and blue.
struct PsdPatternMode {
    const char* name;
    uint32_t channels;
};

// A mode with mask 0 gets a plane without channels: its pixels are not read, but the pattern still
// enters the tree with its size, mode and name.
PsdPatternMode psdPatternMode(uint32_t mode)
{
    switch (mode) {
    case 0: return {"Bitmap", 0};
    case 1: return {"Grayscale", 0x2};
    case 2: return {"Indexed", 0x1C};
    case 3: return {"RGB", 0x1C};
    case 4: return {"CMYK", 0x1E0};
    case 7: return {"Multichannel", 0};
    case 8: return {"Duotone", 0};
    case 9: return {"Lab", 0xE00};
    default: return {"Unknown", 0};
    }
}

// The channel's rectangle as read: top, left, bottom, right.
struct PsdPatternRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // The sides are subtracted in 64 bits, since two int32 values can lie further apart than an
    // int32 holds: right 2147483647 and left -1 give 2147483648.
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
};

} // namespace

void PsdFileStruct::ReadPatterns(uint64_t length)
{
    const int64_t start = Pos();
    // The claimed length is cut to the bytes the file still has, so that the bound set for the
    // walk never lies past the file's end.
    const int64_t end = start + int64_t(std::min<uint64_t>(length, uint64_t(BytesLeft())));
    patternTree->m_name = "Patt";
    patternTree->SetAttribute("Description", QString::fromUtf8("Текстуры"));
    try {
        const ScopedReadEnd bound(*this, end);
        // A record starts with a four-byte length; fewer bytes than that at the end cannot start
        // another one.
        while (end - Pos() >= 4) {
            if (ReadPatternRecord(patternTree) == 0)
                break;
        }
    } catch (const FileFormatError& e) {
        warnDamaged("patterns", e.m_message + QStringLiteral(" (the pattern is dropped)"));
    }
    // The walk can stop anywhere, at a damaged record or before trailing bytes, so the position is
    // set from the block's start and not from where reading ended.
    if (!Seek(start + int64_t(length)))
        throwFormatError("Read error!");
}

// One count byte, then that many bytes. The count is checked against the innermost read bound
// first, so that an id cannot run into the next record.
QByteArray PsdFileStruct::ReadPascalBytes()
{
    const uint8_t n = ReadU8();
    RequireBytes(n, blockEnd());
    return Read(n);
}

// Reads one record and adds its pattern to the parent only once everything in it has been read, so
// a throw on the way leaves no half-read pattern in the tree. Returns the bytes the record takes,
// its length field and padding included.
uint64_t PsdFileStruct::ReadPatternRecord(const ContainerNode::ptr& parent)
{
    const uint32_t length = ReadU32();
    const int64_t p = Pos();
    // Rounded up to a multiple of 4 in 64 bits: 5 becomes 8, and a length near the uint32 limit
    // does not wrap to a small number.
    const uint64_t rounded = (uint64_t(length) + 3) & ~uint64_t(3);
    // A record may end the block without its padding, never beyond it.
    const int64_t outerEnd = blockEnd();
    if (length > uint64_t(outerEnd - p))
        throwFormatError("Damaged file!");
    const int64_t recordEnd = p + int64_t(length);
    // From here blockEnd() is the record's end for the methods called below, which is why the
    // outer end was taken before.
    const ScopedReadEnd bound(*this, recordEnd);
    ReadU32();
    const uint32_t mode = ReadU32();
    // The height is stored before the width; swapping the two reads would transpose the pattern.
    const int height = ReadU16();
    const int width = ReadU16();
    const QString name = readUnicodeString();
    const QByteArray id = ReadPascalBytes();

    const PsdPatternMode kind = psdPatternMode(mode);
    ContainerNode::ptr pattern = ContainerNode::Create(id);
    pattern->AddData(DataNode::Create("Size", uint32_t(rounded)));
    pattern->AddData(DataNode::Create("Mode", QString::fromLatin1(kind.name)));
    pattern->AddData(DataNode::Create("Width", width));
    pattern->AddData(DataNode::Create("Height", height));
    pattern->AddData(DataNode::Create("Name", name));

    // The pixels must be able to come from the record's bytes (no coding
    // packs more than about 1,100 samples a byte).
    const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(DataStorage::ChannelSet(kind.channels).count());
    // Checked before the plane is made, so that a short record cannot ask for a huge one. The
    // added 1,048,576 samples let small patterns through: an RGB pattern of 1000 by 1000 has
    // 3,000,000 samples and needs at least 1,775 bytes left.
    if (samples > uint64_t(recordEnd - Pos()) * 1100 + (uint64_t(1) << 20))
        throwFormatError("Damaged file!");
    DataStorage::PixelPlane plane(DataStorage::ChannelSet(kind.channels), -1, ISize(width, height));
    // Indexed pixels are palette indices in a single stored channel and need their own reader,
    // though their plane has the same three channels as RGB.
    if (mode == 2)
        ReadIndexedPatternImage(pattern, plane);
    else if (kind.channels != 0)
        ReadVirtualMemoryArrayList(pattern, plane);
    pattern->AddData(DataNode::Create("Image", QVariant::fromValue(plane)));
    parent->AddContainer(pattern);
    // Bytes the readers left unread are stepped over here, which lets them return early. A last
    // record of 5 bytes without padding ends at the outer end, not at 8.
    if (!Seek(std::min<int64_t>(p + int64_t(rounded), outerEnd)))
        throwFormatError("Read error!");
    return rounded + 4;
}

void PsdFileStruct::ReadVirtualMemoryArrayList(const ContainerNode::ptr& pattern, DataStorage::PixelPlane& plane)
{
    ContainerNode::ptr list = ContainerNode::Create("VirtualMemoryArray");
    ReadU32();
    const uint32_t length = ReadU32();
    // The file's order is top, left, bottom, right, while the tree gets left, top, right, bottom;
    // the reads therefore stay apart from the nodes.
    PsdPatternRect r;
    r.top = int32_t(ReadU32());
    r.left = int32_t(ReadU32());
    r.bottom = int32_t(ReadU32());
    r.right = int32_t(ReadU32());
    const int32_t count = int32_t(ReadU32());
    list->AddData(DataNode::Create("Size", length));
    list->AddData(DataNode::Create("Left", r.left));
    list->AddData(DataNode::Create("Top", r.top));
    list->AddData(DataNode::Create("Right", r.right));
    list->AddData(DataNode::Create("Bottom", r.bottom));
    list->AddData(DataNode::Create("MaxChannels", count));
    // The container is kept whatever its channels hold.
    pattern->AddContainer(list);

    // The length counts the rectangle (16 bytes) and the channel count (4), both read by now. The
    // difference is signed, so a length under 20 goes negative and no channel is read.
    int64_t remaining = int64_t(length) - 20;
    int j = 0;
    // Stored channels carry no id of their own here: they are matched to the plane's channels in
    // rising id order, so an RGB pattern's Channel0, Channel1 and Channel2 fill ids 2, 3 and 4.
    for (int id = 1; id <= 12 && remaining > 0; ++id) {
        if (!plane.hasChannel(id))
            continue;
        ContainerNode::ptr container = ContainerNode::Create("Channel" + QByteArray::number(j++));
        DataStorage::DataChannel* channel = plane.channelForOverwrite(id);
        const uint64_t used = channel ? ReadVirtualMemoryArrayChannel(container, *channel) : 0;
        // Zero means a channel that is not written or that the plane does not give; it ends the
        // list.
        if (used == 0)
            break;
        list->AddContainer(container);
        if (int64_t(used) >= remaining)
            break;
        remaining -= int64_t(used);
    }
}

namespace {

// The channel's fixed fields after its length: depth, rectangle, second
// depth and compression, added to the container in this order.
PsdPatternRect readPsdPatternChannelHeader(PsdFileStruct& file, const ContainerNode::ptr& container, int& compression)
{
    const int32_t depth = int32_t(file.ReadU32());
    PsdPatternRect r;
    r.top = int32_t(file.ReadU32());
    r.left = int32_t(file.ReadU32());
    r.bottom = int32_t(file.ReadU32());
    r.right = int32_t(file.ReadU32());
    const int depth2 = file.ReadU16();
    compression = file.ReadU8();
    // The indexed reader passes no container: it needs only the rectangle and the compression.
    if (container) {
        container->AddData(DataNode::Create("Pixel depth", depth));
        container->AddData(DataNode::Create("Top", r.top));
        container->AddData(DataNode::Create("Left", r.left));
        container->AddData(DataNode::Create("Bottom", r.bottom));
        container->AddData(DataNode::Create("Right", r.right));
        container->AddData(DataNode::Create("Pixel depth 2", depth2));
        container->AddData(DataNode::Create("Compression", compression));
    }
    // An inverted rectangle, such as left 12 and right 10, is damage. An empty one passes and
    // decodes to no rows.
    if (r.width() < 0 || r.height() < 0)
        throwFormatError("Damaged file!");
    return r;
}

} // namespace

// Returns 0 for a channel marked as not written, which has no length or data after the mark.
// Otherwise returns the length plus 8 for the two fields before the counted bytes, so that the
// caller can take it off what remains.
uint64_t PsdFileStruct::ReadVirtualMemoryArrayChannel(const ContainerNode::ptr& container,
                                                      DataStorage::DataChannel& channel)
{
    const uint32_t written = ReadU32();
    if (written == 0)
        return 0;
    const uint32_t length = ReadU32();
    const int64_t q = Pos();
    if (length > uint64_t(blockEnd() - q))
        throwFormatError("Damaged file!");
    container->AddData(DataNode::Create("Written", int32_t(written)));
    container->AddData(DataNode::Create("Length", int32_t(length)));
    const ScopedReadEnd bound(*this, q + int64_t(length));
    int compression = 0;
    const PsdPatternRect r = readPsdPatternChannelHeader(*this, container, compression);
    // Row y of the data goes to row y of the channel from column 0. The row buffer is used again
    // for the next row, so the callback must be done with it when it returns.
    decodePatternRows(r.height(), r.width(), compression, channel.width(), channel.height(),
                      [&](int y, const uint8_t* row, int w) {
                          DataStorage::setData(channel, IRect(0, y, w, y + 1), row, unsigned(w),
                                               DataStorage::CopyThreads::Caller);
                      });
    if (!Seek(q + int64_t(length)))
        throwFormatError("Read error!");
    return uint64_t(length) + 8;
}

void PsdFileStruct::ReadIndexedPatternImage(const ContainerNode::ptr& pattern, DataStorage::PixelPlane& plane)
{
    // The palette of 256 colours at 3 bytes each, and the four-byte field after it.
    RequireBytes(768 + 4, blockEnd());
    const QByteArray table = Read(768);
    ReadU32();
    ContainerNode::ptr list = ContainerNode::Create("VirtualMemoryArray");
    ReadU32();
    const uint32_t length = ReadU32();
    PsdPatternRect outer;
    outer.top = int32_t(ReadU32());
    outer.left = int32_t(ReadU32());
    outer.bottom = int32_t(ReadU32());
    outer.right = int32_t(ReadU32());
    const int32_t count = int32_t(ReadU32());
    list->AddData(DataNode::Create("Size", length));
    list->AddData(DataNode::Create("Left", outer.left));
    list->AddData(DataNode::Create("Top", outer.top));
    list->AddData(DataNode::Create("Right", outer.right));
    list->AddData(DataNode::Create("Bottom", outer.bottom));
    list->AddData(DataNode::Create("MaxChannels", count));
    pattern->AddContainer(list);
    // The list is already in the pattern, so one without a written channel still shows its fields.
    if (ReadU32() == 0)
        return;
    // The channel's length is not used: the record's bound limits the decoding, and the caller
    // seeks to the record's end afterwards.
    ReadU32();
    int compression = 0;
    const PsdPatternRect r = readPsdPatternChannelHeader(*this, nullptr, compression);
    DataStorage::DataChannel* red = plane.channelForOverwrite(2);
    DataStorage::DataChannel* green = plane.channelForOverwrite(3);
    DataStorage::DataChannel* blue = plane.channelForOverwrite(4);
    if (!red || !green || !blue)
        return;
    std::vector<uint8_t> out[3];
    decodePatternRows(r.height(), r.width(), compression, plane.width(), plane.height(),
                      [&](int y, const uint8_t* row, int w) {
        for (auto& o : out)
            o.resize(size_t(w));
        // The palette is interleaved: index 5 takes bytes 15, 16 and 17. The highest index, 255,
        // ends at byte 767, so an index cannot leave the table.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out[c][size_t(x)] = uint8_t(table[row[x] * 3 + c]);
        const IRect line(0, y, w, y + 1);
        DataStorage::setData(*red, line, out[0].data(), unsigned(w), DataStorage::CopyThreads::Caller);
        DataStorage::setData(*green, line, out[1].data(), unsigned(w), DataStorage::CopyThreads::Caller);
        DataStorage::setData(*blue, line, out[2].data(), unsigned(w), DataStorage::CopyThreads::Caller);
    });
}

// Decodes the rows one after another and hands the store callback the part of each that lies
// within the plane. With a channel of 12 by 10 and a plane of 8 by 8, it is called 8 times with 8
// samples, and the last two rows are only decoded.
void PsdFileStruct::decodePatternRows(int64_t rows, int64_t width, int compression, int planeWidth, int planeHeight,
                                      const std::function<void(int, const uint8_t*, int)>& store)
{
    // Rows and columns past the pattern are decoded and dropped.
    const int keptRows = int(std::min<int64_t>(rows, planeHeight));
    const int keptWidth = int(std::min<int64_t>(width, planeWidth));
    if (rows == 0 || width == 0)
        return;
    // The width limit also keeps the row buffer small and the cast to int32 below exact.
    if (width > kMaxImageSide || uint64_t(rows) * uint64_t(width) > uint64_t(blockEnd() - Pos()) * 1100 + 65536)
        throwFormatError("Damaged file!");
    // Any value other than 1 and 2 is read as uncompressed. This has to come before the first
    // DecodeBytes.
    SetCompression(compression == 1 || compression == 2 ? compression : 0);
    // This coding puts a two-byte count for each row before the data; the rows are decoded in
    // sequence without the counts, so 10 rows mean 20 bytes to step over.
    if (compression == 1) {
        RequireBytes(uint64_t(rows) * 2, blockEnd());
        Skip(rows * 2);
    }
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int64_t y = 0; y < rows; ++y) {
        // Every row is decoded at its full width, kept or not, because the next one starts where
        // it ends in the stream.
        if (DecodeBytes(row.data(), int32_t(width)) != width)
            throwFormatError("Read error!");
        if (y < keptRows && keptWidth > 0)
            store(int(y), row.data(), keptWidth);
    }
    if (compression == 2)
        checkStreamEnd("patterns", QString(), formatText("the pattern channel's rows"));
    Codec()->Finish();
}

} // namespace Pelor::Document::FileFormat
