// Document blocks, the common layer header and the group records of the
// native format: preparing documents for a save, writing them, and
// rebuilding documents and their layer trees on reading.

#include "fileformat/native/PelorLayerRecords.h"

#include "app/VisibleText.h"
#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorBlockOwners.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorColorRecords.h"
#include "fileformat/native/PelorDocumentBlocks.h"
#include "fileformat/native/PelorPaths.h"
#include "fileformat/native/PelorPrivateBlocks.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

// The root group is read at depth 1, so a group at depth 256 is still read and one at 257 is
// refused. The limit bounds the recursion between ReadGroupRecord and readChildRecord, which a
// record of endlessly nested groups would otherwise carry on until the stack ran out.
constexpr int kMaxGroupDepth = 256;
// The blend mode a group's struct starts with. makeStruct replaces it by the combiner's mode where
// the group has a combiner; the other layer kinds start with 2 instead.
constexpr uint32_t kPassThrough = 1;
// Two ranges of four bytes, this layer's and then the underlying layer's, each as MinBeg, MinEnd,
// MaxBeg, MaxEnd. ApplyLayerHeader compares a stored header with these eight bytes, so their order
// must stay the one makeStruct packs.
constexpr uint8_t kDefaultBlendIf[8] = {0, 0, 255, 255, 0, 0, 255, 255};

// The flag word as stored. The bits that tell the state of the layer's
// caches (its bounds and its mask's bounds empty or to be found again, its
// mask to be fitted to the page, its content changed) go out as a layer just
// read has them, to be found again, whatever they were when the document was
// saved: every reader finds them anew, and a document read and saved again
// unchanged is the same bytes (a masked layer's mask is fitted where it is
// composited, which a document of one picture layer is not).
uint32_t storedFlags(uint32_t flags)
{
    return (flags & ~uint32_t(Layer::BoundsEmpty | Layer::MaskBoundsEmpty)) | Layer::BoundsStale |
           Layer::MaskBoundsStale | Layer::MaskNotFitted | Layer::ContentChanged;
}

} // namespace

// Order and widths here are the format: ReadLayerHeader takes the same fields in the same order,
// and a field added or moved on one side alone shifts all that follow it. Returns the bytes
// written, which WriteLayerRecord needs for the record's size. The fill opacity is not among the
// fields; it goes into the layer settings sub-block.
int64_t WriteCommonLayerHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = structure.WriteU32(layer.id);
    bytes += WriteUtf16String(structure, layer.name);
    bytes += structure.WriteU32(storedFlags(layer.flags));
    bytes += structure.WriteU32(layer.locks);
    // Offsets are signed but stored as unsigned words: -3 goes out as 0xFFFFFFFD, and the cast to
    // int32_t in ReadLayerHeader makes it -3 again.
    bytes += structure.WriteU32(uint32_t(layer.offsetX));
    bytes += structure.WriteU32(uint32_t(layer.offsetY));
    bytes += structure.WriteU32(uint32_t(layer.maskOffsetX));
    bytes += structure.WriteU32(uint32_t(layer.maskOffsetY));
    // Bit 31 is dropped here and again on reading, so it never comes from the file into a layer's
    // channel set.
    bytes += structure.WriteU32(layer.channelMask & 0x7FFFFFFFu);
    bytes += structure.WriteU32(layer.blendMode);
    bytes += structure.WriteFloat(layer.opacity);
    bytes += structure.WriteBytes(layer.blendIf, 8);
    return bytes + structure.WriteU8(layer.active);
}

// Gives a raster record a plane block even where the layer has no plane. A count of 0 from
// WritePlaneBlock is taken like a missing plane, and an empty 8-bit plane is written in its stead.
int64_t WriteLayerPlane(PelorFileStruct& structure, const DataStorage::PixelPlane::ptr_t& plane)
{
    if (plane) {
        if (const int64_t bytes = WritePlaneBlock(structure, *plane))
            return bytes;
    }
    const DataStorage::PixelPlane empty(DataStorage::ChannelSet(0x2000), DataStorage::ElementType::UInt8, ISize());
    return WritePlaneBlock(structure, empty);
}

PelorLayerVisitor::PelorLayerVisitor(const std::vector<uint32_t>& activeIds)
    : LayerVisitor(true, false), m_activeIds(activeIds.begin(), activeIds.end())
{
}

// Copies what every layer kind has in common; the Visit methods add what belongs to their kind.
// `blendMode` is only the fallback for a layer without a combiner, whose opacities also stay as a
// new struct has them.
PelorLayerStruct::ptr PelorLayerVisitor::makeStruct(const Layer& layer, uint32_t recordId, uint32_t blendMode)
{
    auto s = std::make_shared<PelorLayerStruct>();
    s->recordId = recordId;
    s->blendMode = blendMode;
    s->id = layer.Id();
    s->name = layer.Name();
    s->flags = layer.Flags();
    s->locks = layer.Locks();
    // Stored offsets are whole pixels. Flooring moves a fraction the same way on both sides of
    // zero: 2.7 becomes 2 and -0.5 becomes -1, where a plain cast would give 0 for the latter.
    s->offsetX = floorToInt(layer.Offset().x);
    s->offsetY = floorToInt(layer.Offset().y);
    s->maskOffsetX = floorToInt(layer.MaskOffset().x);
    s->maskOffsetY = floorToInt(layer.MaskOffset().y);
    s->channelMask = layer.Channels().bits();
    if (const Layer::CombinerPtr& combiner = layer.Combiner()) {
        s->blendMode = uint32_t(combiner->Mode());
        s->opacity = combiner->Opacity();
        s->fillOpacity = combiner->FillOpacity();
    }
    // This layer's range fills bytes 0 to 3 and the underlying layer's bytes 4 to 7: for r = 1,
    // MaxBeg lands in byte 4 * 1 + 2 = 6. ApplyLayerHeader unpacks by the same rule. Without a
    // filter the struct keeps its initial bytes.
    if (const Layer::CombinerFilterPtr& filter = layer.CombinerFilter()) {
        const BlendIfRange ranges[2] = {filter->ThisLayer, filter->UnderlyingLayer};
        for (int r = 0; r < 2; ++r) {
            s->blendIf[4 * r + 0] = ranges[r].MinBeg;
            s->blendIf[4 * r + 1] = ranges[r].MinEnd;
            s->blendIf[4 * r + 2] = ranges[r].MaxBeg;
            s->blendIf[4 * r + 3] = ranges[r].MaxEnd;
        }
    }
    s->active = m_activeIds.count(layer.Id()) != 0 ? 1 : 0;
    s->effects = layer.Effects();
    s->mask = layer.Mask();
    s->maskRecord = kept(layer, layer.MaskFileRecord(), KeptRecordOf::Masks);
    s->blocksRecord = kept(layer, layer.BlocksFileRecord(), KeptRecordOf::Blocks);
    s->vectorMask = layer.VectorMask();
    // True for a vector mask that has subpaths but whose drawn mask is empty. The path record
    // alone does not carry this state, so it travels as a bit of the layer settings, and
    // ReadLayerSettings empties the mask again when it finds the bit.
    if (const DocPath* path = layer.VectorMask().get()) {
        const DocPath::sDataHolder* data = path->Data().get();
        s->vectorMaskUndrawn = data && data->paths && !data->paths->empty() && data->mask.size().isEmpty();
    }
    return s;
}

// Decides whether a record kept from the layer's source file may go into the save. An empty line
// from KeptRecordLossLine means it may, and it is returned as it is. Otherwise the line is
// collected in `lost`, for MakeDocumentStruct to hand to its caller, and an empty record takes its
// place, so the save goes on without it.
KeptFileRecord PelorLayerVisitor::kept(const Layer& layer, const KeptFileRecord& record, KeptRecordOf of)
{
    const QString line = KeptRecordLossLine(layer.Name(), record, of);
    if (line.isEmpty())
        return record;
    lost << line;
    return KeptFileRecord();
}

// Opens a group: its struct joins the list of the group around it, and its own `children` becomes
// the list that later visits fill. The id 0 marks the root group, which has no list to join and is
// held by `root`.
void PelorLayerVisitor::EnterGroup(LayerGroup& group)
{
    PelorLayerStruct::ptr s = makeStruct(group, BlockId::GroupLayer, kPassThrough);
    s->fileRecord = kept(group, group.GetFileRecord(), KeptRecordOf::Group);
    if (group.Id() == 0)
        root = s;
    else if (m_current)
        m_current->push_back(s);
    // For a root holding group A (with layer x) and then layer y, entering A saves the root's
    // list, x goes into A's children, and LeaveGroup brings the root's list back so that y lands
    // beside A. `m_current` points into a struct that its parent's list or `root` keeps alive;
    // growing the parent's list moves only the shared pointers, not the struct.
    m_stack.push_back(m_current);
    m_current = &s->children;
}

void PelorLayerVisitor::LeaveGroup(LayerGroup& /*group*/)
{
    if (m_stack.empty())
        return;
    m_current = m_stack.back();
    m_stack.pop_back();
}

// Adds to the innermost open group, in visiting order, which is the order the records are written
// in and later read back. A layer met with no group open is left out.
void PelorLayerVisitor::append(const PelorLayerStruct::ptr& layer)
{
    if (m_current)
        m_current->push_back(layer);
}

void PelorLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::RasterLayer, 2);
    s->plane = layer.GetPlane();
    s->fileRecord = kept(layer, layer.GetFileRecord(), KeptRecordOf::Raster);
    append(s);
}

void PelorLayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::AdjustmentLayer, 2);
    s->adjustment = layer.GetAdjustment();
    append(s);
}

void PelorLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::ShapesLayer, 2);
    s->shapesData = layer.Data();
    // The kept record of a shapes layer lies inside its shapes data, not in the struct's
    // `fileRecord`. So it is cleared in place, and the data is detached only when kept() has
    // turned the record down.
    if (s->shapesData) {
        const KeptFileRecord& record = s->shapesData->fileRecord;
        if (kept(layer, record, KeptRecordOf::Shapes) != record)
            s->shapesData.Detach()->fileRecord = KeptFileRecord();
    }
    append(s);
}

void PelorLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::TextLayer, 2);
    s->textData = layer.Data();
    append(s);
}

void PelorLayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::TextOnPathLayer, 2);
    s->textOnPathData = layer.Data();
    append(s);
}

void PelorLayerVisitor::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    PelorLayerStruct::ptr s = makeStruct(layer, BlockId::SmartObjectLayer, 2);
    // The struct gets a layer object of its own, copy-constructed from the visited one, since the
    // smart object's writers take a whole layer rather than single fields.
    s->smartObject = SmartObjectLayer::ptr_t(new SmartObjectLayer(layer));
    append(s);
}

// Flattens a document into plain records: the visitor walks the layer tree once, then the
// document's own fields are copied beside it. `lost`, where given, gains one line for each kept
// record that cannot be saved; lines already in it stay. A null document gives a record with its
// name and an empty root group.
std::shared_ptr<PelorDocumentStruct> MakeDocumentStruct(const NamedDocument& named, QStringList* lost)
{
    auto record = std::make_shared<PelorDocumentStruct>();
    record->name = named.name;
    DocumentData* document = named.document.get();
    PelorLayerVisitor visitor(document ? document->Active().layers.ids : std::vector<uint32_t>());
    if (document)
        document->Root()->Accept(visitor);
    if (lost)
        *lost << visitor.lost;
    // WriteDocumentBlock writes a root group for every document and readRootGroup refuses a
    // document without one, so a visitor that met no root still yields an empty group.
    record->root = visitor.root ? visitor.root : std::make_shared<PelorLayerStruct>();
    if (!visitor.root)
        record->root->recordId = BlockId::GroupLayer;
    if (!document)
        return record;
    // Clamped before the cast: a width of -1 would otherwise be stored as 4294967295.
    record->width = uint32_t(std::max(0, document->Size().w));
    record->height = uint32_t(std::max(0, document->Size().h));
    record->channels = document->Channels().bits();
    record->colorType = int8_t(document->ColorType());
    record->metadata = document->GetMetaData();
    // A grey picture read without a profile goes without one: the built-in
    // grey it holds shows other greys than readers show the file's.
    record->profile = GreyReadWithoutProfile(record->metadata, document->Profile()) ? CMM::cProfile::ptr_t()
                                                                                    : document->Profile();
    record->activeAlphaChannel = document->Active().activeChannelId;
    record->alphaChannels = document->AlphaChannels();
    record->activePath = document->Active().activePathId;
    record->paths = document->Paths();
    return record;
}

// Builds the record of a document around a single plane, with no DocumentData and no visitor: a
// root group holding one raster layer. With a null plane the channels are 0, while the size and
// colour type stay as a new record has them.
std::shared_ptr<PelorDocumentStruct> MakePlaneDocumentStruct(const DataStorage::PixelPlane::ptr_t& plane,
                                                             const CMM::cProfile::ptr_t& profile,
                                                             const MetaData::ptr& metadata)
{
    // The mask 0x7FFFFFFE leaves out bits 0 and 31. The same set serves as the raster layer's
    // channels and the document's, so the two agree.
    const uint32_t channels = plane ? plane->presentChannels(0x7FFFFFFE).bits() : 0;
    auto raster = std::make_shared<PelorLayerStruct>();
    // Must not be 0: AddReadLayer treats 0 as a missing id, and ReadGroupRecord takes a group of
    // id 0 for the root.
    raster->id = 1;
    raster->recordId = BlockId::RasterLayer;
    raster->flags = 0x16B;
    raster->channelMask = channels;
    raster->plane = plane;
    auto root = std::make_shared<PelorLayerStruct>();
    root->recordId = BlockId::GroupLayer;
    root->flags = 0x2B;
    root->blendMode = kPassThrough;
    root->children.push_back(raster);

    auto record = std::make_shared<PelorDocumentStruct>();
    if (plane) {
        record->width = uint32_t(std::max(0, plane->width()));
        record->height = uint32_t(std::max(0, plane->height()));
        record->colorType = int8_t(plane->commonType());
    }
    record->channels = channels;
    record->profile = GreyReadWithoutProfile(metadata, profile) ? CMM::cProfile::ptr_t() : profile;
    record->metadata = metadata;
    record->root = root;
    return record;
}

// Writes one layer and, through recursion, everything below it. The order is fixed: the header of
// its kind, the contents of the sub-blocks, then what Finish adds. Returns the size of the whole
// record, which the caller lists as one sub-block of the parent.
int64_t WriteLayerRecord(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t header = 0;
    switch (layer.recordId) {
    case BlockId::AdjustmentLayer: header = WriteAdjustmentHeader(structure, layer); break;
    case BlockId::ShapesLayer: header = WriteShapesHeader(structure, layer); break;
    case BlockId::TextOnPathLayer: header = WriteTextOnPathHeader(structure, layer); break;
    case BlockId::TextLayer: header = WriteTextHeader(structure, layer); break;
    case BlockId::SmartObjectLayer: header = WriteSmartObjectHeader(structure, layer); break;
    default: header = WriteCommonLayerHeader(structure, layer); break;
    }
    // Each writer puts its bytes into the stream as Add's argument is evaluated, so contents
    // follow the header directly, in the order of the Add calls. Nothing may be written between
    // two calls without being added, or the offsets that readers count from the end of the header
    // would no longer match. A writer with nothing to store, such as WriteLayerSettings for
    // default values, returns 0.
    SubBlockList blocks;
    // A mask without any pixels is not written, and the layer reads back as one without a mask.
    if (layer.mask && layer.mask->width() > 0 && layer.mask->height() > 0)
        blocks.Add(BlockId::LayerMask, WriteTiledChannel(structure, *layer.mask));
    // The initial fills go into a block of their own beside the path. A path without data hands a
    // null list to WriteInitialFills.
    if (layer.vectorMask) {
        blocks.Add(BlockId::VectorMask, WritePathRecord(structure, layer.vectorMask.get()));
        const DocPath::sDataHolder* mask = layer.vectorMask->Data().get();
        blocks.Add(BlockId::VectorMaskInitialFills, WriteInitialFills(structure, mask ? mask->paths.get() : nullptr));
    }
    blocks.Add(BlockId::LayerSettings, WriteLayerSettings(structure, layer));
    blocks.Add(BlockId::KeptMaskRecord, WriteKeptFileRecord(structure, layer.maskRecord, KeptRecordOf::Masks));
    blocks.Add(BlockId::KeptBlocksRecord, WriteKeptFileRecord(structure, layer.blocksRecord, KeptRecordOf::Blocks));
    blocks.Add(BlockId::LayerNameUnits, WriteLayerNameUnits(structure, layer.name));
    if (!layer.effects.empty()) {
        // Handed to WriteEffectList by pointer and then to both emboss writers, so the effect list
        // has to be written first: the emboss blocks refer to effects by these places.
        std::vector<int> places;
        blocks.Add(BlockId::LayerEffects, WriteEffectList(structure, layer.effects, &places));
        blocks.Add(BlockId::EmbossForms, WriteEmbossForms(structure, layer.effects, places));
        blocks.Add(BlockId::EmbossContours, WriteEmbossContours(structure, layer.effects, places));
    }
    switch (layer.recordId) {
    case BlockId::RasterLayer:
        blocks.Add(BlockId::LayerPlane, WriteLayerPlane(structure, layer.plane));
        blocks.Add(BlockId::KeptRecord, WriteKeptFileRecord(structure, layer.fileRecord, KeptRecordOf::Raster));
        break;
    case BlockId::GroupLayer:
        blocks.Add(BlockId::KeptRecord, WriteKeptFileRecord(structure, layer.fileRecord, KeptRecordOf::Group));
        break;
    case BlockId::TextLayer: WriteTextBlocks(structure, layer, blocks); break;
    case BlockId::ShapesLayer: WriteShapesBlocks(structure, layer, blocks); break;
    case BlockId::TextOnPathLayer: WriteTextOnPathBlocks(structure, layer, blocks); break;
    case BlockId::SmartObjectLayer: WriteSmartObjectBlocks(structure, layer, blocks); break;
    case BlockId::AdjustmentLayer: WriteAdjustmentBlocks(structure, layer, blocks); break;
    default: break;
    }
    // A child's record is complete, its own Finish included, before the parent adds its size.
    // Children keep their list order in the directory, which is how ReadGroupRecord restores the
    // stacking.
    for (const PelorLayerStruct::ptr& child : layer.children)
        if (child)
            blocks.Add(child->recordId, WriteLayerRecord(structure, *child));
    return header + blocks.Finish(structure);
}

// Writes one document: fixed fields, metadata, profile, layer tree, alpha channels, paths,
// own-space colours. readDocumentFields reads the leading fields in the same order. `includeExif`
// and `includeProfile` let the caller leave those parts out.
int64_t WriteDocumentBlock(PelorFileStruct& structure, const PelorDocumentStruct& document, bool includeExif,
                           bool includeProfile)
{
    int64_t bytes = WriteUtf16String(structure, document.name);
    bytes += structure.WriteU32(document.width);
    bytes += structure.WriteU32(document.height);
    bytes += structure.WriteU32(document.channels & 0x7FFFFFFFu);
    bytes += structure.WriteU8(uint8_t(document.colorType));
    bytes += structure.WriteU32(document.activeAlphaChannel);
    bytes += structure.WriteU32(document.activePath);
    SubBlockList blocks;
    blocks.Add(BlockId::DocumentMetaData, WriteMetaDataBlock(structure, document.metadata, includeExif));
    // Colours in the document's profile are kept as it holds them where
    // that profile is stored.
    structure.m_convertedColours.clear();
    // The profile and the converted colours live in the structure, which outlasts this call, so
    // both are reset before the layers are written and again at the end. A second document in the
    // same file would otherwise start with the first one's profile and colours.
    structure.m_documentProfile.reset();
    if (includeProfile) {
        // Has to precede the layer tree, since colour writers below go by `m_documentProfile`. It
        // is set only when profile bytes were really written: a size of 0 leaves it null, as does
        // saving without a profile.
        const int64_t profile = WriteProfileBlock(structure, document.profile, document.metadata);
        blocks.Add(BlockId::Profile, profile);
        if (profile > 0)
            structure.m_documentProfile = document.profile;
    }
    blocks.Add(BlockId::GroupLayer, WriteLayerRecord(structure, document.root ? *document.root : PelorLayerStruct()));
    for (const Selection::ptr_t& channel : document.alphaChannels)
        blocks.Add(BlockId::AlphaChannel, WriteAlphaChannelRecord(structure, channel.get()));
    // The block id alone tells a work path from a saved one; readPaths passes that difference on
    // to AddPath. Null entries are skipped.
    for (const DocPath::ptr_t& path : document.paths)
        if (path)
            blocks.Add(path->Id() == DocumentData::kWorkPathId ? BlockId::WorkPath : BlockId::SavedPath,
                       WritePathRecord(structure, path.get()));
    // Comes after the layer records because it stores what they gathered in `m_convertedColours`
    // while being written. Moved ahead of them, it would find the list just cleared.
    blocks.Add(BlockId::OwnSpaceColours, WriteOwnSpaceColours(structure));
    structure.m_convertedColours.clear();
    structure.m_documentProfile.reset();
    return bytes + blocks.Finish(structure);
}

// The reverse of WriteCommonLayerHeader, starting at the view's position and leaving it just
// behind the header, where the sub-blocks' contents begin. The record kind is not part of the
// header; the caller knows it from the block's id.
PelorLayerStruct::ptr ReadLayerHeader(BlockFileStruct& view)
{
    auto s = std::make_shared<PelorLayerStruct>();
    s->id = view.ReadU32();
    s->name = ReadUtf16String(view);
    s->flags = view.ReadU32();
    s->locks = view.ReadU32();
    s->offsetX = int32_t(view.ReadU32());
    s->offsetY = int32_t(view.ReadU32());
    s->maskOffsetX = int32_t(view.ReadU32());
    s->maskOffsetY = int32_t(view.ReadU32());
    s->channelMask = view.ReadU32() & 0x7FFFFFFFu;
    s->blendMode = view.ReadU32();
    s->opacity = view.ReadFloat();
    for (uint8_t& value : s->blendIf)
        value = view.ReadU8();
    s->active = view.ReadU8() != 0 ? 1 : 0;
    return s;
}

// Puts the common header fields onto a new layer. It has to run before ReadCommonLayerBlocks,
// which uses the layer's name, channels and combiner. `active` is not applied here: AddReadLayer
// collects it, once the layer's final id is known.
void ApplyLayerHeader(Layer& layer, const PelorLayerStruct& header)
{
    layer.SetId(header.id);
    layer.SetName(header.name);
    layer.SetFlags(header.flags);
    layer.SetLocks(header.locks);
    layer.SetOffset(IPoint(header.offsetX, header.offsetY));
    layer.SetMaskOffset(IPoint(header.maskOffsetX, header.maskOffsetY));
    layer.SetChannels(DataStorage::ChannelSet(header.channelMask));
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(int(header.blendMode));
    // A NaN or infinite opacity becomes 1, fully opaque, so that it does not spread through
    // compositing.
    combiner->SetOpacity(std::isfinite(header.opacity) ? header.opacity : 1.0f);
    layer.SetCombiner(combiner);
    // A filter is attached only when the bytes differ from the defaults. A layer that shows its
    // full range thus reads back with no filter at all.
    if (std::memcmp(header.blendIf, kDefaultBlendIf, 8) != 0) {
        LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
        BlendIfRange* ranges[2] = {&filter->ThisLayer, &filter->UnderlyingLayer};
        for (int r = 0; r < 2; ++r) {
            ranges[r]->MinBeg = header.blendIf[4 * r + 0];
            ranges[r]->MinEnd = header.blendIf[4 * r + 1];
            ranges[r]->MaxBeg = header.blendIf[4 * r + 2];
            ranges[r]->MaxEnd = header.blendIf[4 * r + 3];
        }
        layer.SetCombinerFilter(filter);
    }
}

// Sets the layer's mask from the current block id or the older one. No such block leaves the layer
// unmasked without a word; a channel of unsuitable elements is reported as damage, and the layer
// is read on without it.
void ReadLayerMask(BlockFileStruct& view, BlockReadContext& context, Layer& layer, const BlockDirectory& directory,
                   uint64_t contentBase)
{
    const DataStorage::DataChannel::shared_ptr_t mask =
        ReadChannelSubBlock(view, context, directory, contentBase, BlockId::LayerMask, BlockId::LayerMaskOld);
    if (!mask)
        return;
    // A mask is a channel of 8, 16 or 32 bits, or doubles: a channel of
    // other elements (a size in bytes) under a mask's id is another block.
    if (const QString words = NotPixelsWords(*mask, QStringLiteral("layer mask")); !words.isEmpty()) {
        // Looked up again only to name the right block in the message: the current id if the
        // directory lists it, otherwise the older one that must have supplied the channel.
        const BlockEntry* entry = FindBlock(directory, BlockId::LayerMask);
        context.damage << QStringLiteral("%1: %2 holds %3; the layer is read without it")
                              .arg(LayerNamed(layer), BlockName(entry ? BlockId::LayerMask : BlockId::LayerMaskOld),
                                   words);
        return;
    }
    layer.SetMask(mask);
    QImage thumbnail;
    if (layer.Mask() && DataStorage::thumbnail(thumbnail, *layer.Mask(), Qt::white, 256))
        layer.SetThumbnail(thumbnail, true, QString());
}

// Leaves the layer as it is when no vector mask is listed. The path is read before its initial
// fills, as these are applied to the subpaths just read.
void ReadVectorMask(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                    QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::VectorMask);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    DocPath::ptr_t path(new DocPath());
    ReadPathRecord(block, *path);
    ReadInitialFills(view, directory, contentBase, BlockId::VectorMaskInitialFills,
                     path->SetModified()->paths.get(), LayerNamed(layer), damage);
    layer.SetVectorMask(path);
}

// Five bytes, a float and a flag byte, or none at all when both values are the defaults. A fill
// opacity of 0.5 with a drawn mask is stored as the float and a 0; a fill opacity of 1 with a
// drawn mask stores nothing. ReadLayerSettings expects exactly these 5 bytes, so a longer record
// needs a change on both sides.
int64_t WriteLayerSettings(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    if (layer.fillOpacity == 1.0f && !layer.vectorMaskUndrawn)
        return 0;
    const int64_t bytes = structure.WriteFloat(layer.fillOpacity);
    return bytes + structure.WriteU8(layer.vectorMaskUndrawn ? 1 : 0);
}

// Needs the combiner set by ApplyLayerHeader and the vector mask set by ReadVectorMask, so it runs
// after both. The two values are judged apart: a bad fill opacity is reported and passed over, and
// the flag byte still takes effect.
void ReadLayerSettings(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                       QStringList& damage)
{
    const QString what = LayerNamed(layer), kind = QStringLiteral("the layer settings");
    ReadFixedBlock(view, directory, contentBase, BlockId::LayerSettings, BlockId::LayerSettingsOld, 5, what, kind,
                   damage, [&](BlockFileStruct& block) {
                       const float fillOpacity = block.ReadFloat();
                       const uint8_t bits = block.ReadU8();
                       // Written as a negated range test so that NaN, for which every comparison
                       // is false, is caught along with values such as -0.1 or 1.5.
                       if (!(fillOpacity >= 0.0f && fillOpacity <= 1.0f))
                           damage << OutOfRangeLine(block, what, kind,
                                                    QStringLiteral("the fill opacity %1; it lies from 0 to 1 and is "
                                                                   "read as 1")
                                                        .arg(double(fillOpacity)));
                       else if (layer.Combiner()) {
                           // The layer's combiner is replaced by a changed copy, which keeps the
                           // blend mode and opacity taken from the header.
                           LayerCombiner::ptr_t combiner(new LayerCombiner(*layer.Combiner()));
                           combiner->SetFillOpacity(fillOpacity);
                           layer.SetCombiner(combiner);
                       }
                       // Values above 1 are reported and leave the mask alone. With exactly 1 the
                       // drawn mask is emptied while the path stays, which restores the undrawn
                       // state that makeStruct recorded.
                       if (bits > 1)
                           damage << OutOfRangeLine(block, what, kind,
                                                    QStringLiteral("the bits 0x%1, where only 0x1 has a meaning; the "
                                                                   "vector mask is read as drawn")
                                                        .arg(bits, 0, 16));
                       else if (bits == 1 && layer.VectorMask())
                           layer.VectorMaskRW()->SetModified()->mask = DataStorage::DataChannel();
                   });
}

QString LayerNamed(const Layer& layer)
{
    return QStringLiteral("the layer \"%1\"").arg(visibleText(layer.Name()));
}

// Adds a finished layer to the document below `parentId` (0 for the root) and returns the id it
// has there, or 0 when it was not added. Callers must use the returned id, not the stored one, for
// anything that refers to the layer.
uint32_t AddReadLayer(LayerReadState& state, Layer::ptr_t layer, const PelorLayerStruct& header, uint32_t parentId)
{
    // A stored id that a layer read before already holds is given anew, as
    // a missing one is: the children of a group are added to the group
    // their parent id names, so two layers of one id would put the later
    // one's children into the earlier one, and every search for a parent
    // after that would walk past them.
    if (layer->Id() != 0 && state.document.LayerIdInUse(layer->Id()))
        layer->SetId(0);
    // The active list takes the id given here. If two active layers are both stored with id 7, the
    // first keeps 7 and the second enters the list under its new id, so both stay active.
    const uint32_t id = state.document.AddLayer(layer, parentId, 0, 1);
    if (id != 0 && header.active)
        state.activeIds.push_back(id);
    return id;
}

namespace {

// The kind of a layer record's id in words; null for other sub-blocks.
const char* layerRecordKind(uint32_t id)
{
    // Lists the same ids as readChildRecord and must be kept in step with it. An id missing here
    // would still be read there, but it would not be counted among the layers, and an error in it
    // would carry no place.
    switch (id) {
    case BlockId::GroupLayer: return "group";
    case BlockId::RasterLayer: return "raster";
    case BlockId::CachedRasterLayer: return "cached raster";
    case BlockId::SmartObjectLayer: return "smart-object";
    case BlockId::AdjustmentLayer: return "adjustment";
    case BlockId::ShapesLayer: return "shapes";
    case BlockId::TextLayer:
    case BlockId::TextLayerV2:
    case BlockId::TextLayerV1: return "text";
    case BlockId::TextOnPathLayer:
    case BlockId::TextOnPathLayerV2:
    case BlockId::TextOnPathLayerV1: return "text-on-path";
    default: return nullptr;
    }
}

// "layer 2 of 3, a raster record at byte 400", with the depth of its group
// below the root ("layer 1 of 1 of a group 3 levels deep, ...").
QString childRecordPlace(const BlockFileStruct& group, uint64_t contentBase, const BlockEntry& entry, const char* kind,
                         int64_t record, int64_t records, int depth)
{
    // An offset from a damaged directory can be close to 2^64, and adding contentBase to it could
    // wrap round to a small, believable position. From 2^62 on the cap stands in for the sum,
    // which keeps the result far out and within int64_t.
    constexpr uint64_t kFar = uint64_t(1) << 62;
    const int64_t at = group.FileStart() + int64_t(entry.offset >= kFar ? kFar : contentBase + entry.offset);
    const QString layer = depth > 1 ? QStringLiteral("layer %1 of %2 of a group %3 deep")
                                          .arg(countText(record), countText(records))
                                          .arg(countOf(depth, "level", "levels"))
                                    : QStringLiteral("layer %1 of %2").arg(countText(record), countText(records));
    // Testing for 'a' alone is enough for the words layerRecordKind returns: only "adjustment"
    // begins with a vowel.
    return QStringLiteral("%1, %2 %3 record at byte %4")
        .arg(layer, QLatin1String(kind[0] == 'a' ? "an" : "a"), QLatin1String(kind), countText(at));
}

// One sub-block of a group record: a child layer record read into the
// group, any other passed over.
void readChildRecord(BlockFileStruct& block, uint32_t id, LayerReadState& state, uint32_t groupId, int depth)
{
    // Only a group passes on a greater depth, since only groups recurse. The ids that fall to the
    // default are the group's own sub-blocks, such as its mask or settings, which are looked up by
    // id before the children are read.
    switch (id) {
    case BlockId::GroupLayer: ReadGroupRecord(block, state, groupId, depth + 1); break;
    case BlockId::RasterLayer: ReadRasterRecord(block, state, groupId); break;
    case BlockId::CachedRasterLayer: ReadCachedRasterRecord(block, state, groupId); break;
    case BlockId::SmartObjectLayer: ReadSmartObjectRecord(block, state, groupId); break;
    case BlockId::AdjustmentLayer: ReadAdjustmentLayerRecord(block, state, groupId); break;
    case BlockId::ShapesLayer: ReadShapesLayerRecord(block, state, groupId); break;
    case BlockId::TextLayer:
    case BlockId::TextLayerV2:
    case BlockId::TextLayerV1: ReadTextLayerRecord(block, id, state, groupId); break;
    case BlockId::TextOnPathLayer:
    case BlockId::TextOnPathLayerV2:
    case BlockId::TextOnPathLayerV1: ReadTextOnPathLayerRecord(block, id, state, groupId); break;
    default: break;
    }
}

} // namespace

// Reads the sub-blocks that the layer kinds share, after the header has been applied and before
// the layer is added to the document. Most troubles found here become lines of damage that name
// the layer, and reading goes on.
void ReadCommonLayerBlocks(BlockFileStruct& view, BlockReadContext& context, Layer& layer,
                           const BlockDirectory& directory, uint64_t contentBase, uint32_t recordId)
{
    const QString what = LayerNamed(layer);
    const QString misfit = SubBlocksFitTrouble(view, directory, contentBase);
    if (!misfit.isEmpty())
        context.damage << QStringLiteral("%1: %2").arg(what, misfit);
    TellDirectory(directory, recordId, what, view.Described(), context.damage, context.notes);
    // An enabled vector mask is channel 17 of the header.
    if ((layer.Channels().bits() & (1u << 17)) && !FindBlock(directory, BlockId::VectorMask))
        context.damage << QStringLiteral("%1: %2 gives the layer an enabled vector mask (channel 17) but lists no "
                                         "vector mask, %3")
                              .arg(what, view.Described(), BlockName(BlockId::VectorMask));
    // The vector mask must come before the settings: their flag byte acts only on a vector mask
    // the layer already has, and would otherwise be lost without a message.
    ReadLayerMask(view, context, layer, directory, contentBase);
    ReadVectorMask(view, layer, directory, contentBase, context.damage);
    ReadLayerSettings(view, layer, directory, contentBase, context.damage);
    ReadLayerNameUnits(view, directory, contentBase, layer, context.damage);
    layer.SetMaskFileRecord(
        ReadKeptFileRecord(view, directory, contentBase, KeptRecordOf::Masks, what, context.damage));
    layer.SetBlocksFileRecord(
        ReadKeptFileRecord(view, directory, contentBase, KeptRecordOf::Blocks, what, context.damage));
    // Adjustment records are the one kind for which effects are not read here, even if such a
    // block is listed.
    if (recordId != BlockId::AdjustmentLayer)
        ReadLayerEffects(view, layer, directory, contentBase, context.damage);
}

// Reads a group and its whole subtree, depth first. The group is added before its children,
// because they name it as parent by the id it gets on being added. ReadDocumentBlock's tree starts
// here with parent 0 and depth 1.
void ReadGroupRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId, int depth)
{
    if (depth > kMaxGroupDepth)
        damaged(QStringLiteral("%1 is a group %2 deep; groups nest at most %3 deep")
                    .arg(view.Described())
                    .arg(countOf(depth, "level", "levels"))
                    .arg(kMaxGroupDepth));
    const BlockDirectory directory = ReadBlockDirectory(view);
    // Reading the directory moves the view, so it returns to the start of the record for the
    // header.
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::GroupLayer;
    // Known only now, since the name makes the header's length vary. All entry offsets count from
    // here: with a header of 60 bytes, an entry at offset 100 starts at byte 160 of the record.
    const uint64_t contentBase = uint64_t(view.Pos());
    DataStorage::ProgressStage stage(state.progress);

    uint32_t groupId = 0;
    // A stored id of 0 means the root, which the document already has. No layer is made and its
    // header fields are not applied; `groupId` stays 0, so its children are added at the top
    // level.
    if (header->id != 0) {
        auto* group = new LayerGroup();
        Layer::ptr_t layer(group);
        ApplyLayerHeader(*group, *header);
        ReadCommonLayerBlocks(view, state.context, *group, directory, contentBase, BlockId::GroupLayer);
        group->SetFileRecord(
            ReadKeptFileRecord(view, directory, contentBase, KeptRecordOf::Group, LayerNamed(*group), state.context.damage));
        groupId = AddReadLayer(state, layer, *header, parentId);
        // A group that could not be added takes its subtree with it.
        if (groupId == 0)
            return;
    } else {
        const QString misfit = SubBlocksFitTrouble(view, directory, contentBase);
        if (!misfit.isEmpty())
            state.context.damage << QStringLiteral("the root group: %1").arg(misfit);
        TellDirectory(directory, BlockId::GroupLayer, QStringLiteral("the root group"), view.Described(),
                      state.context.damage, state.context.notes);
    }
    // Progress is shared evenly among all entries, layers or not: with 4 entries each gets 0.25.
    // An empty directory never uses the value, but the test avoids a division by zero.
    const double share = directory.empty() ? 1.0 : 1.0 / double(directory.size());
    const int64_t records =
        std::count_if(directory.begin(), directory.end(), [](const BlockEntry& e) { return layerRecordKind(e.id); });
    int64_t record = 0;
    for (const BlockEntry& entry : directory) {
        const char* kind = layerRecordKind(entry.id);
        if (kind)
            ++record;
        // An error in a child is given its place once, by the innermost group that holds the
        // failing layer. That group sets `refusalPlaced`, so the groups around it pass the error
        // on unchanged instead of stacking a place for every level. Errors in sub-blocks that are
        // not layers also pass unchanged.
        try {
            BlockFileStruct block = OpenBlock(view, contentBase, entry);
            if (state.progress)
                state.progress->nextStage(share);
            readChildRecord(block, entry.id, state, groupId, depth);
        } catch (const FileFormatError& e) {
            if (!kind || state.refusalPlaced)
                throw;
            state.refusalPlaced = true;
            throw FileFormatError(atPlace(e.m_message, childRecordPlace(view, contentBase, entry, kind, record,
                                                                        records, depth)));
        }
    }
    // Waits until the root's whole subtree has been added, because a text-on-path layer may refer
    // to a layer that is read after it or lies in another group.
    if (header->id == 0)
        ResolveTextOnPathLinks(state);
}

namespace {

// A document record's own fields, before its sub-blocks, and where those
// start.
struct DocumentFields {
    QString name;
    uint32_t width = 0, height = 0, channels = 0;
    int colorType = 0;
    uint32_t activeChannel = 0, activePath = 0;
    // Where the first sub-block's contents begin, counted from the start of the record. It depends
    // on the name's length and on whether the record holds an active path.
    uint64_t contentBase = 0;
};

// The fields read and checked (the size, no index channel); sub-blocks that
// do not fit the record are damage.
DocumentFields readDocumentFields(BlockFileStruct& view, uint32_t id, const BlockDirectory& directory,
                                  BlockReadContext& context)
{
    view.Seek(0);
    DocumentFields fields;
    fields.name = ReadUtf16String(view);
    fields.width = view.ReadU32();
    fields.height = view.ReadU32();
    fields.channels = view.ReadU32() & 0x7FFFFFFFu;
    // The byte is signed: 0xFF must come back as -1, which without the int8_t cast would be 255.
    fields.colorType = int8_t(view.ReadU8());
    fields.activeChannel = view.ReadU32();
    // Only records of the id Document hold this field. Reading it from another kind would take 4
    // bytes of the first sub-block and shift contentBase, and with it every block, by 4.
    fields.activePath = id == BlockId::Document ? view.ReadU32() : 0;
    fields.contentBase = uint64_t(view.Pos());
    // Checked here, before ReadDocumentBlock casts the width and height to int and sizes the
    // document by them.
    CheckStoredSize(fields.width, fields.height, view);
    RefuseIndexChannel(view, fields.channels);
    const QString misfit = SubBlocksFitTrouble(view, directory, fields.contentBase);
    if (!misfit.isEmpty())
        context.damage << QStringLiteral("the document \"%1\": %2").arg(visibleText(fields.name), misfit);
    TellDirectory(directory, id, QStringLiteral("the document \"%1\"").arg(visibleText(fields.name)), view.Described(),
                  context.damage, context.notes);
    return fields;
}

// The result is never null: without a metadata block it is an empty object. ReadDocumentBlock
// relies on this when it dereferences it for the profile.
MetaData::ptr readDocumentMetaData(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                                   BlockReadContext& context)
{
    MetaData::ptr metadata(new MetaData());
    if (const BlockEntry* entry = FindBlock(directory, BlockId::DocumentMetaData)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        ReadMetaDataBlock(block, context, *metadata);
    }
    return metadata;
}

// The document's profile (the virtual one of its colour model where none is
// stored, or none that can be used: the metadata's file hints then say
// "MissingProfile", as the other readers' do), and the colours the document
// holds in a stored profile. `colorType` is the document's samples'.
CMM::cProfile::ptr_t readDocumentProfile(BlockFileStruct& view, const BlockDirectory& directory,
                                         uint64_t contentBase, uint32_t channels, int colorType,
                                         BlockReadContext& context, MetaData& metadata)
{
    CMM::cProfile::ptr_t profile;
    const int model = colorModelOfChannels(DataStorage::ChannelSet(channels));
    bool stored = false;
    if (const BlockEntry* entry = FindBlock(directory, BlockId::Profile)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        stored = ReadProfileBlock(block, model, context.damage, profile);
    }
    // Holds the profile as the file gave it, possibly null, because ResolveVirtualProfile may
    // replace `profile` on the next line and NoteProfileAsRead needs both.
    const CMM::cProfile::ptr_t read = profile;
    if (ResolveVirtualProfile(profile, model, colorType))
        metadata.GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
    NoteProfileAsRead(metadata, read, profile, model);
    // Starts the handling of record colours for this document, so it must come before the layer
    // tree is read. ReadDocumentBlock closes it with EndOwnSpaceColours once the tree is done.
    BeginRecordColours(view, profile);
    // Own-space colours are values in the stored profile. Where the file had none that could be
    // used, they have nothing to refer to, and the block is passed over.
    if (const BlockEntry* entry = FindBlock(directory, BlockId::OwnSpaceColours); entry && stored) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        ReadOwnSpaceColours(block, profile, context.damage);
    }
    return profile;
}

// The layer tree from the root group, which a document must list.
void readRootGroup(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                   LayerReadState& state)
{
    // The code after the test relies on `damaged` not returning, as it dereferences the entry. The
    // root starts with parent 0 and depth 1, the depth that kMaxGroupDepth is counted from.
    const BlockEntry* rootEntry = FindBlock(directory, BlockId::GroupLayer);
    if (!rootEntry)
        damaged(QStringLiteral("%1 lists no root group, %2")
                    .arg(view.Described(), BlockName(BlockId::GroupLayer)));
    BlockFileStruct block = OpenBlock(view, contentBase, *rootEntry);
    ReadGroupRecord(block, state, 0, 1);
}

// The alpha channels in their order; the active one is the one stored
// active.
void readAlphaChannels(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                       uint32_t activeChannel, BlockReadContext& context, DocumentData& document)
{
    // The id of the channel added last, handed to AddChannel so that each one follows its
    // predecessor and the directory's order is kept; 0 before the first.
    uint32_t previous = 0;
    uint32_t active = 0;
    for (const BlockEntry& entry : directory) {
        if (entry.id != BlockId::AlphaChannel)
            continue;
        BlockFileStruct block = OpenBlock(view, contentBase, entry);
        Selection::ptr_t channel(new Selection());
        ReadAlphaChannelRecord(block, context, *channel);
        previous = document.AddChannel(channel, previous, 2);
        if (previous == activeChannel)
            active = previous;
    }
    // Also called when no added channel has the stored id: the active channel is then 0, rather
    // than some other channel of the list.
    document.SetActiveChannel(active);
}

// The saved and work paths in their order; the active one is the one
// stored active.
void readPaths(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, uint32_t activePath,
               DocumentData& document)
{
    // Runs on through saved and work paths alike, so the two kinds keep their common order in the
    // file.
    uint32_t previous = 0;
    uint32_t active = 0;
    for (const BlockEntry& entry : directory) {
        if (entry.id != BlockId::SavedPath && entry.id != BlockId::WorkPath)
            continue;
        BlockFileStruct block = OpenBlock(view, contentBase, entry);
        DocPath::ptr_t path(new DocPath());
        ReadPathRecord(block, *path);
        // The second argument tells a saved path from a work path. The id returned, not one taken
        // from the block, is what is compared with the stored active path.
        previous = document.AddPath(path, entry.id == BlockId::SavedPath, previous, 2);
        if (previous == activePath)
            active = previous;
    }
    document.SetActivePath(active);
}

} // namespace

// Rebuilds one document and appends it to `list` as the last step, so an error thrown on the way
// leaves the list as it was. Channels, colour type, size, metadata and profile are set first, then
// the layer tree is read into the document, and alpha channels and paths follow.
void ReadDocumentBlock(BlockFileStruct& view, uint32_t id, BlockReadContext& context, NamedDocumentList& list,
                       DataStorage::ProgressData* progress)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    const DocumentFields fields = readDocumentFields(view, id, directory, context);
    const uint64_t contentBase = fields.contentBase;

    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(DataStorage::ChannelSet(fields.channels));
    // A colour type that is no standard element type is kept as -1 rather than refused, and this
    // cleaned value is what the profile is chosen by.
    document->SetColorType(DataStorage::isStandardElementType(fields.colorType) ? fields.colorType : -1);
    document->SetSize(ISize(int(fields.width), int(fields.height)));
    const MetaData::ptr metadata = readDocumentMetaData(view, directory, contentBase, context);
    document->SetMetaData(metadata);
    document->SetProfile(readDocumentProfile(view, directory, contentBase, fields.channels,
                                              document->ColorType(), context, *metadata));

    // Carried through the whole recursion: layers are added to this document as they are read,
    // while the active ids gather here until the tree is complete.
    LayerReadState state{context, *document, progress, {}, {}};
    readRootGroup(view, directory, contentBase, state);
    // Closes what BeginRecordColours opened, after the last layer record, since only then is it
    // known which of the own-space colours were used.
    EndOwnSpaceColours(view, context.damage);
    readAlphaChannels(view, directory, contentBase, fields.activeChannel, context, *document);
    // Matches readDocumentFields, which reads an active path for this record id alone; for other
    // ids path blocks are not looked for.
    if (id == BlockId::Document)
        readPaths(view, directory, contentBase, fields.activePath, *document);

    // The active layers as stored, none too (as a PSD file may give): the
    // document does not take the first layer read for one, so that a file
    // read and saved again is the same bytes.
    ActiveLayers layers;
    layers.ids = state.activeIds;
    document->SetActiveLayers(layers);
    list.documents.push_back(NamedDocument{document, fields.name});
}

} // namespace Pelor::Document::FileFormat
