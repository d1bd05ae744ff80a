// The raster layer record and the older raster record with cached
// post-processing data, whose plane is rebuilt on reading.

#include "fileformat/native/PelorLayerRecords.h"

#include "cmm/planes/PlaneConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorColorRecords.h"
#include "fileformat/native/PelorPrivateBlocks.h"

namespace Pelor::Document::FileFormat {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

// Draws the layer's plane at its header offset on a canvas of the document's size and scales that
// down, so the thumbnail shows the layer in its place on the page and not cropped to its own
// pixels. The layer gets no new thumbnail when no channel is selected, the document has no area or
// the scaling fails.
void SetLayerThumbnail(Layer& layer, const PixelPlane& plane, const PelorLayerStruct& header,
                       const DocumentData& document)
{
    const DataStorage::PixelFormat format = plane.pixelFormat(DataStorage::ChannelSet(0x7FFFFFFE));
    if (format.count() == 0 || document.Size().w <= 0 || document.Size().h <= 0)
        return;
    // The canvas takes the plane's own profile and covers the whole document, so its cost follows
    // the document's size even for a tiny layer.
    PixelPlane canvas(format, document.Size(), plane.profile());
    DataStorage::copyConverted(canvas, plane, plane.rect(), IPoint(header.offsetX, header.offsetY));
    QImage image;
    if (DataStorage::thumbnail(image, canvas, 256))
        layer.SetThumbnail(image, false, QString());
}

// The part of a record's progress that one plane takes, with each listed sub-block counting the
// same whatever its size: 4 entries give 0.25.
double PlaneShare(const BlockDirectory& directory)
{
    // An empty directory would divide by zero, so it counts as one full share.
    return directory.empty() ? 1.0 : 1.0 / double(directory.size());
}

// Reads the header, then the plane, then the blocks that add to the layer, and adds the finished
// layer under `parentId` last. A record without a plane is refused as damaged.
void ReadRasterRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    // Reading the directory moves the view, so it is set back to 0 before the header is read from
    // the record's start.
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::RasterLayer;
    auto* raster = new RasterLayer();
    // `layer` holds the object from here on; `raster` is the same object under its own type.
    Layer::ptr_t layer(raster);
    ApplyLayerHeader(*raster, *header);
    // Sub-blocks are opened relative to the position just after the header, so this must be taken
    // before anything else moves the view.
    const uint64_t contentBase = uint64_t(view.Pos());
    DataStorage::ProgressStage stage(state.progress);

    const BlockEntry* entry = FindBlock(directory, BlockId::LayerPlane);
    if (!entry)
        damaged(QStringLiteral("%1 lists no layer plane, %2")
                    .arg(view.Described(), BlockName(BlockId::LayerPlane)));
    PixelPlane::ptr_t plane(new PixelPlane());
    {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        if (state.progress)
            state.progress->nextStage(PlaneShare(directory));
        ReadPlaneBlock(block, state.context, *plane, state.progress);
    }
    raster->SetPlane(plane);
    if (raster->GetPlane())
        SetLayerThumbnail(*raster, *raster->GetPlane(), *header, state.document);
    raster->SetFileRecord(ReadKeptFileRecord(view, directory, contentBase, KeptRecordOf::Raster, LayerNamed(*raster),
                                             state.context.damage));
    ReadCommonLayerBlocks(view, state.context, *raster, directory, contentBase, BlockId::RasterLayer);
    AddReadLayer(state, layer, *header, parentId);
}

// The stored pixels are the source of the post-processing, so the layer's plane is computed from
// them and the parameters once all of these are read.
void ReadCachedRasterRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::CachedRasterLayer;
    PostProcessingCacheParams& cache = header->cache;
    // These fields follow the common header without a directory entry, so they must be read in
    // this order and before `contentBase` is taken.
    cache.flags = view.ReadU32();
    cache.textureScale = view.ReadFloat();
    cache.textureDepth = view.ReadFloat();
    cache.tintOpacity = view.ReadFloat();
    cache.gradientBalance = view.ReadFloat();
    cache.color1 = ReadColorRecord(view);
    cache.color2 = ReadColorRecord(view);
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    ApplyLayerHeader(*raster, *header);
    const uint64_t contentBase = uint64_t(view.Pos());
    DataStorage::ProgressStage stage(state.progress);

    // Without the marking block, the source plane and both channels are required; with it,
    // `cache.source` stays unset and no plane is rebuilt below.
    if (!FindBlock(directory, BlockId::CacheAbsent)) {
        const BlockEntry* sourceEntry = FindBlock(directory, BlockId::CacheSourcePlane);
        if (!sourceEntry)
            damaged(QStringLiteral("%1 lists neither its source plane, %2, nor %3, which marks it absent")
                        .arg(view.Described(), BlockName(BlockId::CacheSourcePlane), BlockName(BlockId::CacheAbsent)));
        cache.source = new PixelPlane();
        {
            BlockFileStruct block = OpenBlock(view, contentBase, *sourceEntry);
            if (state.progress)
                state.progress->nextStage(PlaneShare(directory));
            ReadPlaneBlock(block, state.context, *cache.source, state.progress);
        }
        cache.relief = ReadChannelSubBlock(view, state.context, directory, contentBase, BlockId::CacheChannelA,
                                         BlockId::CacheChannelAOld);
        cache.channelB = ReadChannelSubBlock(view, state.context, directory, contentBase, BlockId::CacheChannelB,
                                           BlockId::CacheChannelBOld);
        // When both channels are missing, the message names the first one only, by its current and
        // its older id.
        if (!cache.relief || !cache.channelB)
            damaged(QStringLiteral("%1 lists no %2 or %3")
                        .arg(view.Described(),
                             !cache.relief ? BlockName(BlockId::CacheChannelA) : BlockName(BlockId::CacheChannelB),
                             !cache.relief ? BlockName(BlockId::CacheChannelAOld)
                                           : BlockName(BlockId::CacheChannelBOld)));
    }
    // The texture is looked for even when the cache is marked absent, and a missing one is not
    // refused here.
    cache.texture = ReadChannelSubBlock(view, state.context, directory, contentBase, BlockId::CacheTexture,
                                      BlockId::CacheTextureOld);
    ReadCommonLayerBlocks(view, state.context, *raster, directory, contentBase, BlockId::CachedRasterLayer);

    if (cache.source) {
        const DocumentData& document = state.document;
        // A document whose colour type is not a standard element type gets an 8-bit plane.
        const int type = DataStorage::isStandardElementType(document.ColorType()) ? document.ColorType()
                                                                                     : DataStorage::ElementType::UInt8;
        // The size comes from the source plane, while channels and profile come from the document,
        // so the result can differ in format from what was stored.
        PixelPlane::ptr_t plane(new PixelPlane(document.Channels(), type, cache.source->size(), document.Profile()));
        DataStorage::tBufferMgr<PixelPlane> buffers;
        RebuildPostProcessingCache(cache, *plane, buffers);
        raster->SetPlane(plane);
    }
    AddReadLayer(state, layer, *header, parentId);
}

} // namespace Pelor::Document::FileFormat
