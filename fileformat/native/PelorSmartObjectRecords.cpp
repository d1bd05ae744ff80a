// The smart-object layer record and its smart filters.
//
// Record 0x800019: the common header; uint8 embedded; embedded: uint64
// length and the file's bytes, else the UTF-16 link path, uint64 link size
// and uint64 link time (milliseconds since the epoch); the placement
// transform (float angle, double scale x, y, shears, perspective terms), the
// double frame origin x, y, the unrounded double offset x, y and uint8
// "smart filters off". Sub-blocks after the common ones: the source plane
// 0x800020 (required), the transformed plane 0x800021 when it is another
// plane, the displayed plane 0x800002 when it is another plane than the
// transformed one, and the smart filters 0x800022.
//
// Smart filters 0x800022: one record 0x800023 per filter, in list order:
// uint8 disabled, UTF-16 identifier, UTF-16 caption, uint64 length and the
// settings bytes, uint32 blend mode, float opacity, then the filter mask as
// an alpha-channel record 0x80000e and the record's directory.
//
// Lengths of embedded data and filter settings beyond the bytes left in
// their block are "Damaged file!". Link paths are kept as text: reading
// never opens or looks at them.

#include "fileformat/native/PelorLayerRecords.h"

#include "datastorage/core/ProgressData.h"
#include "document/combiner/LayerCombiner.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorPaths.h"

#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelPlane;

namespace {

// Bytes of a stored length, refused when the block cannot hold them.
QByteArray readSizedBytes(BlockFileStruct& view)
{
    const int64_t at = view.FilePos();
    const uint64_t length = view.ReadU64();
    if (length > uint64_t(view.Remaining()) || length > uint64_t(std::numeric_limits<int>::max()))
        damaged(QStringLiteral("the length %1 at byte %2 is more than the %3 left in %4")
                    .arg(StoredCountText(length), countText(at), countOf(view.Remaining(), "byte", "bytes"),
                         view.Described()));
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (length > 0)
        view.ReadBytes(bytes.data(), int64_t(length));
    return bytes;
}

int64_t writeSmartFilterRecord(PelorFileStruct& structure, const SmartFilterEntry& filter)
{
    int64_t bytes = structure.WriteU8(filter.enabled != 0 ? 1 : 0);
    bytes += WriteUtf16String(structure, filter.filterName);
    bytes += WriteUtf16String(structure, filter.description);
    bytes += structure.WriteU64(uint64_t(filter.settings.size()));
    bytes += structure.WriteBytes(filter.settings.constData(), filter.settings.size());
    bytes += structure.WriteU32(filter.combiner ? uint32_t(filter.combiner->Mode()) : 2u);
    bytes += structure.WriteFloat(filter.combiner ? filter.combiner->Opacity() : 1.0f);
    SubBlockList blocks;
    if (filter.mask)
        blocks.Add(BlockId::AlphaChannel, WriteAlphaChannelRecord(structure, filter.mask.get()));
    return bytes + blocks.Finish(structure);
}

int64_t writeSmartFilterList(PelorFileStruct& structure, const std::vector<SmartFilterEntry>& filters)
{
    SubBlockList blocks;
    for (const SmartFilterEntry& filter : filters)
        blocks.Add(BlockId::SmartFilter, writeSmartFilterRecord(structure, filter));
    return blocks.Finish(structure);
}

SmartFilterEntry readSmartFilterRecord(BlockFileStruct& view, BlockReadContext& context)
{
    SmartFilterEntry filter;
    filter.enabled = view.ReadU8() != 0 ? 1 : 0;
    filter.filterName = ReadUtf16String(view);
    filter.description = ReadUtf16String(view);
    filter.settings = readSizedBytes(view);
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(int(view.ReadU32()));
    const float opacity = view.ReadFloat();
    combiner->SetOpacity(std::isfinite(opacity) ? opacity : 1.0f);
    filter.combiner = combiner;
    const uint64_t contentBase = uint64_t(view.Pos());
    const BlockDirectory directory = ReadBlockDirectory(view);
    if (const BlockEntry* entry = FindBlock(directory, BlockId::AlphaChannel)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        Selection::ptr_t mask(new Selection());
        ReadAlphaChannelRecord(block, context, *mask);
        filter.mask = mask;
    }
    return filter;
}

// The first smart-filters block replaces the layer's list.
void readSmartFilterList(BlockFileStruct& record, BlockReadContext& context, SmartObjectLayer& layer,
                         const BlockDirectory& directory, uint64_t contentBase)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::SmartFilters);
    if (!entry)
        return;
    BlockFileStruct view = OpenBlock(record, contentBase, *entry);
    const BlockDirectory filters = ReadBlockDirectory(view);
    view.Seek(0);
    std::vector<SmartFilterEntry> list;
    for (const BlockEntry& item : filters) {
        if (item.id != BlockId::SmartFilter)
            continue;
        BlockFileStruct block = OpenBlock(view, 0, item);
        list.push_back(readSmartFilterRecord(block, context));
    }
    layer.filters = std::move(list);
}

// The first sub-block of the id as a new plane; null when there is none.
PixelPlane::ptr_t readSmartObjectPlane(BlockFileStruct& view, LayerReadState& state, const BlockDirectory& directory,
                                       uint64_t contentBase, uint32_t id)
{
    const BlockEntry* entry = FindBlock(directory, id);
    if (!entry)
        return PixelPlane::ptr_t();
    PixelPlane::ptr_t plane(new PixelPlane());
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    if (state.progress)
        state.progress->nextStage(PlaneShare(directory));
    ReadPlaneBlock(block, state.context, *plane, state.progress);
    return plane;
}

} // namespace

int64_t WriteSmartObjectHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const SmartObjectLayer empty;
    const SmartObjectLayer& so = layer.smartObject ? *layer.smartObject : empty;
    const bool embedded = !so.embedded.isEmpty();
    bytes += structure.WriteU8(embedded ? 1 : 0);
    if (embedded) {
        bytes += structure.WriteU64(uint64_t(so.embedded.size()));
        bytes += structure.WriteBytes(so.embedded.constData(), so.embedded.size());
    } else {
        bytes += WriteUtf16String(structure, so.linkPath);
        bytes += structure.WriteU64(uint64_t(so.linkSize));
        bytes += structure.WriteU64(so.linkTime.isValid() ? uint64_t(so.linkTime.toMSecsSinceEpoch()) : 0);
    }
    const LayerXForm::Params& t = so.transform;
    bytes += structure.WriteFloat(t.angle);
    bytes += structure.WriteDouble(t.scaleX);
    bytes += structure.WriteDouble(t.scaleY);
    bytes += structure.WriteDouble(t.shearX);
    bytes += structure.WriteDouble(t.shearY);
    bytes += structure.WriteDouble(t.perspectiveX);
    bytes += structure.WriteDouble(t.perspectiveY);
    bytes += structure.WriteDouble(so.origin.x);
    bytes += structure.WriteDouble(so.origin.y);
    bytes += structure.WriteDouble(so.Offset().x);
    bytes += structure.WriteDouble(so.Offset().y);
    return bytes + structure.WriteU8(so.FiltersOff() ? 1 : 0);
}

void WriteSmartObjectBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks)
{
    if (!layer.smartObject)
        return;
    const SmartObjectLayer& so = *layer.smartObject;
    blocks.Add(BlockId::SmartSourcePlane, WriteLayerPlane(structure, so.content));
    if (so.transformed.get() != so.content.get())
        blocks.Add(BlockId::SmartTransformedPlane, WriteLayerPlane(structure, so.transformed));
    const PixelPlane::ptr_t& shown = so.RasterLayer::GetPlane();
    if (shown.get() != so.transformed.get())
        blocks.Add(BlockId::LayerPlane, WriteLayerPlane(structure, shown));
    if (!so.filters.empty())
        blocks.Add(BlockId::SmartFilters, writeSmartFilterList(structure, so.filters));
}

void ReadSmartObjectRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::SmartObjectLayer;
    auto* so = new SmartObjectLayer();
    Layer::ptr_t layer(so);
    ApplyLayerHeader(*so, *header);
    if (view.ReadU8() != 0) {
        so->embedded = readSizedBytes(view);
    } else {
        so->linkPath = ReadUtf16String(view);
        so->linkSize = int64_t(view.ReadU64());
        so->linkTime = QDateTime::fromMSecsSinceEpoch(qint64(view.ReadU64()));
    }
    const LayerXForm::Params identity;
    LayerXForm::Params& t = so->transform;
    const float angle = view.ReadFloat();
    t.angle = std::isfinite(angle) ? angle : identity.angle;
    t.scaleX = FiniteOr(view.ReadDouble(), identity.scaleX);
    t.scaleY = FiniteOr(view.ReadDouble(), identity.scaleY);
    t.shearX = FiniteOr(view.ReadDouble(), identity.shearX);
    t.shearY = FiniteOr(view.ReadDouble(), identity.shearY);
    t.perspectiveX = FiniteOr(view.ReadDouble(), identity.perspectiveX);
    t.perspectiveY = FiniteOr(view.ReadDouble(), identity.perspectiveY);
    so->origin.x = FiniteOr(view.ReadDouble(), 0);
    so->origin.y = FiniteOr(view.ReadDouble(), 0);
    const double x = view.ReadDouble();
    const double y = view.ReadDouble();
    if (std::isfinite(x) && std::isfinite(y))
        so->SetPosition(x, y);
    so->SetFiltersOff(view.ReadU8() != 0);
    const uint64_t contentBase = uint64_t(view.Pos());
    DataStorage::ProgressStage stage(state.progress);

    ReadCommonLayerBlocks(view, state.context, *so, directory, contentBase, BlockId::SmartObjectLayer);

    PixelPlane::ptr_t source = readSmartObjectPlane(view, state, directory, contentBase, BlockId::SmartSourcePlane);
    if (!source)
        damaged(QStringLiteral("%1 lists no source plane, %2")
                    .arg(view.Described(), BlockName(BlockId::SmartSourcePlane)));
    so->content = source;
    so->transformed = source;
    so->SetPlane(source);
    if (PixelPlane::ptr_t transformed =
            readSmartObjectPlane(view, state, directory, contentBase, BlockId::SmartTransformedPlane)) {
        so->transformed = transformed;
        so->SetPlane(transformed);
    }
    so->SetBoundsStale(true);
    so->SetBounds(so->GetContentBounds(), true);
    if (PixelPlane::ptr_t displayed = readSmartObjectPlane(view, state, directory, contentBase, BlockId::LayerPlane)) {
        so->SetPlane(displayed);
        so->Invalidate();
    }
    if (so->RasterLayer::GetPlane())
        SetLayerThumbnail(*so, *so->RasterLayer::GetPlane(), *header, state.document);
    readSmartFilterList(view, state.context, *so, directory, contentBase);
    AddReadLayer(state, layer, *header, parentId);
}

} // namespace Pelor::Document::FileFormat
