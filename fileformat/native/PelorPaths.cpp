// Document paths, vector paths in their four forms and alpha channels.

#include "fileformat/native/PelorPaths.h"

#include "app/VisibleText.h"
#include "cmm/planes/Thumbnail.h"
#include "datastorage/planes/ContentBounds.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorChannels.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Pelor::Document::FileFormat {

using DataStorage::VPath;
using DataStorage::VPaths;

namespace {

constexpr int kPointBytes = 17;

VPath::shared_ptr_t readVectorPath(BlockFileStruct& view, int form)
{
    VPath::shared_ptr_t path(new VPath());
    uint32_t group = 0;
    uint32_t start = 0;
    if (form >= 3) {
        group = view.ReadU32();
        start = view.ReadU32();
        view.ReadDouble();
        view.ReadDouble();
    } else if (form == 2) {
        start = view.ReadU32();
    }
    const uint8_t kind = view.ReadU8();
    const uint8_t closed = view.ReadU8();
    const uint8_t winding = form >= 3 ? view.ReadU8() : 0;
    const uint32_t count = view.ReadU32();
    if (int64_t(count) * kPointBytes > view.Remaining())
        damaged(view.CountBeyondEnd(count, kPointBytes, QStringLiteral("path points")));
    std::vector<VPath::Point>& points = path->points();
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        VPath::Point point;
        point.x = view.ReadDouble();
        point.y = view.ReadDouble();
        const uint8_t type = view.ReadU8();
        point.type = type <= 3 ? type : 0;
        points.push_back(point);
    }
    if (form == 4)
        path->setName(ReadByteString(view));
    path->setKind(kind <= VPath::Exclude ? int(kind) : int(VPath::Add));
    path->setClosed(closed != 0);
    path->setWindingFill(form >= 3 && winding != 0);
    path->setGroup(int(group));
    path->setStartIndex(int(start));
    path->invalidate(true);
    return path;
}

// The stored bounds of a channel without touching its caches, which belong
// to the thread that owns it.
IRect storedBounds(const Selection& channel)
{
    if ((channel.Flags() & (Selection::BoundsEmpty | Selection::BoundsStale)) == 0)
        return const_cast<Selection&>(channel).GetBounds();
    const DataStorage::DataChannel::shared_ptr_t& mask = channel.GetMask();
    if (mask && mask->width() > 0 && mask->height() > 0)
        return DataStorage::contentBounds(*mask, mask->rect());
    return IRect();
}

} // namespace

bool StartsAtOrigin(const DRect& bounds, bool combined)
{
    const double hair = std::max({1e-9 * (1.0 + std::max(bounds.width(), bounds.height())), VPath::eps,
                                  combined ? VPaths::kCombinedBoundsTolerance : 0.0});
    return std::abs(bounds.left) <= hair && std::abs(bounds.top) <= hair;
}

bool PlacedAtOrigin(const VPaths& paths)
{
    bool combined = false;
    const DRect bounds = paths.boundingRect(false, &combined);
    return bounds.isEmpty() || StartsAtOrigin(bounds, combined) ||
           (combined && StartsAtOrigin(paths.boundingRect(true)));
}

void PlaceAtOrigin(DocPath::sDataHolder& data)
{
    if (!data.paths || PlacedAtOrigin(*data.paths))
        return;
    DocPath::NormalizeOrigin(data, data.GetXForm(false));
    if (PlacedAtOrigin(*data.paths))
        return;
    const DRect own = data.paths->boundingRect(true);
    DocPath::NormalizeOrigin(data, data.GetXForm(false), &own);
}

int64_t WriteVectorPath(BaseReadWrite& structure, const VPath& path)
{
    int64_t bytes = structure.WriteU32(uint32_t(path.group()));
    bytes += structure.WriteU32(uint32_t(path.startIndex()));
    bytes += structure.WriteDouble(0.5);
    bytes += structure.WriteDouble(0.5);
    bytes += structure.WriteU8(uint8_t(path.kind()));
    bytes += structure.WriteU8((path.flags() & VPath::Closed) ? 1 : 0);
    bytes += structure.WriteU8((path.flags() & VPath::Winding) ? 1 : 0);
    bytes += structure.WriteU32(uint32_t(path.points().size()));
    for (const VPath::Point& point : path.points()) {
        bytes += structure.WriteDouble(point.x);
        bytes += structure.WriteDouble(point.y);
        bytes += structure.WriteU8(uint8_t(point.type));
    }
    return bytes + WriteByteString(structure, path.name());
}

void ReadVectorPaths(BlockFileStruct& view, VPaths::shared_ptr_t& paths, int form)
{
    if (!paths)
        paths = VPaths::shared_ptr_t(new VPaths());
    paths.Detach();
    const uint32_t count = view.ReadU32();
    for (uint32_t i = 0; i < count; ++i)
        paths->push_back(readVectorPath(view, form));
}

int64_t WritePathRecord(PelorFileStruct& structure, const DocPath* path)
{
    if (!path)
        return 0;
    // Placed as the reader places it (the geometry from (0, 0), the origin
    // its transformed corner), so that a file read and saved again holds the
    // same record. The copy shares the stored geometry until it is moved.
    std::optional<DocPath::sDataHolder> placed;
    const DocPath::sDataHolder* stored = path->Data().get();
    if (stored->paths && !PlacedAtOrigin(*stored->paths)) {
        placed.emplace(*stored);
        PlaceAtOrigin(*placed);
    }
    const DocPath::sDataHolder& data = placed ? *placed : *stored;
    int64_t bytes = WriteUtf16String(structure, path->Name());
    bytes += structure.WriteDouble(data.offsetX);
    bytes += structure.WriteDouble(data.offsetY);
    bytes += structure.WriteFloat(data.angle);
    bytes += structure.WriteDouble(data.scaleX);
    bytes += structure.WriteDouble(data.scaleY);
    bytes += structure.WriteDouble(data.shearX);
    bytes += structure.WriteDouble(data.shearY);
    bytes += structure.WriteDouble(data.perspectiveX);
    bytes += structure.WriteDouble(data.perspectiveY);
    const uint32_t count = data.paths ? uint32_t(data.paths->size()) : 0;
    bytes += structure.WriteU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const VPath::shared_ptr_t& member = (*data.paths)[i];
        bytes += WriteVectorPath(structure, member ? *member : VPath());
    }
    return bytes;
}

void ReadPathRecord(BlockFileStruct& view, DocPath& path)
{
    DocPath::sDataHolder& data = *path.SetModified();
    path.SetName(ReadUtf16String(view));
    data.offsetX = view.ReadDouble();
    data.offsetY = view.ReadDouble();
    data.angle = view.ReadFloat();
    data.scaleX = view.ReadDouble();
    data.scaleY = view.ReadDouble();
    data.shearX = view.ReadDouble();
    data.shearY = view.ReadDouble();
    data.perspectiveX = view.ReadDouble();
    data.perspectiveY = view.ReadDouble();
    ReadVectorPaths(view, data.paths, 4);
    // Placed as the document keeps its paths: the geometry from (0, 0) and
    // the stored origin the transformed corner of its bounds. Geometry that
    // already starts at (0, 0), as this writer stores it, keeps its origin
    // as stored (the transform maps the corner back onto it).
    PlaceAtOrigin(data);
    DocPath::Render(data, nullptr);
}

int64_t WriteAlphaChannelRecord(PelorFileStruct& structure, const Selection* channel)
{
    if (!channel)
        return 0;
    int64_t bytes = WriteUtf16String(structure, channel->Name());
    // The stored bit as the channel holds it; its caches (the bounds and the
    // mask's fitting) go out as to be found again, whatever they were when
    // the document was saved: a reader takes the stored bit alone, and a
    // document read and saved again is the same bytes (a channel whose
    // mask, read empty, was dropped went out with caches that the read of
    // the save did not give it).
    bytes += structure.WriteU32((channel->Flags() & Selection::StoredFlag) | Selection::BoundsStale |
                                Selection::NeedsFitting);
    bytes += structure.WriteU32(uint32_t(floorToInt(channel->Offset().x)));
    bytes += structure.WriteU32(uint32_t(floorToInt(channel->Offset().y)));
    const IRect bounds = storedBounds(*channel);
    bytes += structure.WriteU32(uint32_t(bounds.left));
    bytes += structure.WriteU32(uint32_t(bounds.top));
    bytes += structure.WriteU32(uint32_t(bounds.right));
    bytes += structure.WriteU32(uint32_t(bounds.bottom));
    SubBlockList blocks;
    if (const DataStorage::DataChannel::shared_ptr_t& mask = channel->GetMask())
        blocks.Add(BlockId::Channel, WriteTiledChannel(structure, *mask));
    return bytes + blocks.Finish(structure);
}

void ReadAlphaChannelRecord(BlockFileStruct& view, BlockReadContext& context, Selection& channel)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    channel.SetName(ReadUtf16String(view));
    const uint32_t flags = view.ReadU32();
    const int32_t x = int32_t(view.ReadU32());
    const int32_t y = int32_t(view.ReadU32());
    IRect bounds;
    bounds.left = int32_t(view.ReadU32());
    bounds.top = int32_t(view.ReadU32());
    bounds.right = int32_t(view.ReadU32());
    bounds.bottom = int32_t(view.ReadU32());
    const uint64_t contentBase = uint64_t(view.Pos());

    channel.SetStoredFlag(int(flags & 1u));
    channel.SetOffset(IPoint(x, y));
    channel.SetBounds(bounds, true);

    const DataStorage::DataChannel::shared_ptr_t mask =
        ReadChannelSubBlock(view, context, directory, contentBase, BlockId::Channel, BlockId::ChannelOld);
    if (!mask)
        return;
    // An alpha channel is a channel of pixels (its writer and every drawing
    // of it take pixels): one of elements of a size in bytes is another block.
    if (const QString words = NotPixelsWords(*mask, QStringLiteral("alpha channel")); !words.isEmpty()) {
        context.damage << QStringLiteral("%1 holds %2; the channel \"%3\" is read without its pixels")
                              .arg(view.Described(), words, visibleText(channel.Name()));
        return;
    }
    channel.SetMask(mask);
    QImage thumbnail;
    if (channel.GetMask() && DataStorage::thumbnail(thumbnail, *channel.GetMask(), Qt::white, 256))
        channel.SetThumbnail(thumbnail, QString());
}

} // namespace Pelor::Document::FileFormat
