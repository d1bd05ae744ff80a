#pragma once

// Documents and their layer trees in the native format.
//
// Document block (0x800017; the older 0x80000d has no active-path field and
// no paths): UTF-16 name, uint32 width, height, channel set (bit 31 clear),
// int8 colour type, uint32 active alpha-channel id, uint32 active path id,
// then the sub-blocks: metadata 0x800004, ICC profile 3, the root group
// 0x800006 (required), one alpha channel 0x80000e each, one path each (40
// for the path with id 1, 39 for the others), and the directory.
//
// Layer record: the common header (uint32 id, UTF-16 name, uint32 flags,
// uint32 locks, int32 floored offset x, y, int32 floored mask offset x, y,
// uint32 channels, uint32 blend mode, float opacity, 8 Blend If bytes,
// uint8 active), the kind's own header fields, then the sub-blocks in this
// order: layer mask 26 (older 5), vector mask 41, layer settings, layer
// effects 0x800010 (not read for adjustment layers), the layer plane
// 0x800002 (raster; shapes that show the pixels a file gave them), the
// kind's own data, the children (groups: the last child first, each under
// its record id), and the directory.
//
// The layer settings and the kept records of other formats are blocks of
// the format's own, listed with their layouts in PelorPrivateBlocks.h.
//
// A raster layer from another format's fill record that it cannot draw (a
// pattern fill) keeps that record after its plane, in the private block of
// PelorPrivateBlocks.h. Group records are 0x800006, raster records 0x800007; older
// raster records with cached post-processing data (0x80000c, read only)
// carry the cache parameters (uint32 flags, four floats, two colour
// records) and the planes it is rebuilt from (sub-blocks 9, 27/10, 28/11,
// 29/12; 35 marks them absent).
//
// Reading adds every layer in front of its parent's children, which
// restores the saved order; layers keep their stored ids; alpha channels and
// paths get ids anew in file order (the work path 1, saved paths from 2),
// and the stored active ids are matched against them. The active layers are
// those whose active byte is set, in read order, when any is.
//
// Edge rules: a document without root group or a raster record without
// layer plane is "Damaged file!", and so is nesting of groups deeper than
// 256 levels or a size beyond 300000 a side or 2^30 pixels. An opacity that
// is not a number reads as 1; Blend If bytes other than the defaults give
// the layer a combiner filter. A raster layer without a plane is written
// with an empty layer plane, so that it reads back as a layer without one.
// Records of layer kinds this reader does not know are passed over.

#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/core/MetaData.h"
#include "document/core/Selection.h"
#include "document/adjustments/Adjustment.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "fileformat/native/PelorCacheRebuild.h"
#include "fileformat/native/PelorContainer.h"
#include "fileformat/native/PelorPrivateBlocks.h"

#include <QStringList>

#include <memory>
#include <unordered_set>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// The intermediate record of one layer.
struct PelorLayerStruct {
    using ptr = std::shared_ptr<PelorLayerStruct>;

    uint32_t id = 0;
    QString name;
    uint32_t recordId = 0;
    uint32_t flags = 1;
    uint32_t locks = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t maskOffsetX = 0;
    int32_t maskOffsetY = 0;
    uint32_t channelMask = 0;
    uint32_t blendMode = 2;
    float opacity = 1.0f;
    uint8_t blendIf[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    // The layer settings block's values.
    float fillOpacity = 1.0f;
    bool vectorMaskUndrawn = false;
    // The pixels of a raster layer (shared with it) and the record of
    // another file format they came from.
    DataStorage::PixelPlane::ptr_t plane;
    KeptFileRecord fileRecord;
    // The content of an older cached raster record.
    PostProcessingCacheParams cache;
    // The kind data of text, shapes and text-on-path layers (shared with
    // the layer while writing, new while reading).
    TextLayer::sDataHolder::ptr_t textData;
    ShapesLayer::sDataHolder::ptr_t shapesData;
    TextOnPathLayer::sDataHolder::ptr_t textOnPathData;
    // A copy of the smart-object layer (sharing its planes) while writing.
    SmartObjectLayer::ptr_t smartObject;
    // The shapes layer an older text-on-path record follows.
    int32_t linkedShapesLayer = 0;
    Adjustment::ptr_t adjustment;
    uint8_t active = 0;
    DataStorage::DataChannel::shared_ptr_t mask;
    // What another format's mask data held beside the masks, and the
    // blocks of its layer record kept with the layer.
    KeptFileRecord maskRecord;
    KeptFileRecord blocksRecord;
    DocPath::ptr_t vectorMask;
    // A group's children, the last child of the group first.
    std::vector<ptr> children;
    std::vector<LayerEffect::ptr_t> effects;
};

// The save record of one document.
struct PelorDocumentStruct {
    QString name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    int8_t colorType = -1;
    MetaData::ptr metadata;
    CMM::cProfile::ptr_t profile;
    PelorLayerStruct::ptr root;
    uint32_t activeAlphaChannel = 0;
    std::vector<Selection::ptr_t> alphaChannels;
    uint32_t activePath = 0;
    std::vector<DocPath::ptr_t> paths;
};

// Builds the struct tree of a document's layers: walked from the root group
// with the children from the last to the first.
class PelorLayerVisitor : public LayerVisitor {
public:
    explicit PelorLayerVisitor(const std::vector<uint32_t>& activeIds);

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;

    PelorLayerStruct::ptr root;
    // What the save leaves out, one line each: the kept PSD records that do
    // not check (KeptRecordLossLine).
    QStringList lost;

private:
    PelorLayerStruct::ptr makeStruct(const Layer& layer, uint32_t recordId, uint32_t blendMode);
    // The layer's kept record as the save writes it: none where it does not
    // check, told in `lost`.
    KeptFileRecord kept(const Layer& layer, const KeptFileRecord& record, KeptRecordOf of);
    void append(const PelorLayerStruct::ptr& layer);

    // Looked up once per layer: a list would make that a walk of every
    // active id.
    std::unordered_set<uint32_t> m_activeIds;
    std::vector<std::vector<PelorLayerStruct::ptr>*> m_stack;
    std::vector<PelorLayerStruct::ptr>* m_current = nullptr;
};

// The save record of a document (its layers through PelorLayerVisitor);
// `lost` gets what the save leaves out of its layers.
std::shared_ptr<PelorDocumentStruct> MakeDocumentStruct(const NamedDocument& named, QStringList* lost = nullptr);
// The save record of one plane: a single raster layer (id 1, flags 0x16B)
// under a root group (flags 0x2B, pass through).
std::shared_ptr<PelorDocumentStruct> MakePlaneDocumentStruct(const DataStorage::PixelPlane::ptr_t& plane,
                                                             const CMM::cProfile::ptr_t& profile,
                                                             const MetaData::ptr& metadata);

int64_t WriteDocumentBlock(PelorFileStruct& structure, const PelorDocumentStruct& document, bool includeExif,
                           bool includeProfile);
int64_t WriteLayerRecord(PelorFileStruct& structure, const PelorLayerStruct& layer);

// A plane block of the plane; a layer without pixels keeps a plane block of
// no size, so that it reads back as a layer without a plane.
int64_t WriteLayerPlane(PelorFileStruct& structure, const DataStorage::PixelPlane::ptr_t& plane);

// What the readers of one document share.
struct LayerReadState {
    BlockReadContext& context;
    DocumentData& document;
    DataStorage::ProgressData* progress = nullptr;
    std::vector<uint32_t> activeIds;
    // The text-on-path links read since the tree's links were last
    // resolved, as "PathLayerIds" writes them ("%1/%2;" each): kept here and
    // not added to the value one by one, which copied the whole value for
    // every link.
    QString pathLinks;
    // Whether a refusal has been given the layer record it came from: only
    // the innermost record is named, so that a refusal inside nested groups
    // stays one place long.
    bool refusalPlaced = false;
};

// Appends the document of the block to the list.
void ReadDocumentBlock(BlockFileStruct& view, uint32_t id, BlockReadContext& context, NamedDocumentList& list,
                       DataStorage::ProgressData* progress);
void ReadGroupRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId, int depth);
void ReadRasterRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId);
void ReadCachedRasterRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId);
// The kinds of PelorSmartObjectRecords.cpp, PelorAdjustmentRecords.cpp and
// PelorVectorRecords.cpp.
void ReadSmartObjectRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId);
void ReadAdjustmentLayerRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId);
void ReadTextLayerRecord(BlockFileStruct& view, uint32_t recordId, LayerReadState& state, uint32_t parentId);
void ReadTextOnPathLayerRecord(BlockFileStruct& view, uint32_t recordId, LayerReadState& state, uint32_t parentId);
void ReadShapesLayerRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId);
// After the root group's subtree: text-on-path layers of older records
// take the path of the shapes layer they name, which is hidden; the links
// are those of "/TMP" "PathLayerIds" followed by those noted in the state
// while the tree is read. A link to a missing layer or one of another kind
// is "Damaged file!".
void ResolveTextOnPathLinks(LayerReadState& state);

// The kind headers (the common header first) and the kind sub-blocks, in
// the record order; each returns the bytes written.
int64_t WriteCommonLayerHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
int64_t WriteSmartObjectHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
void WriteSmartObjectBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks);
// The stored code of an adjustment type id (0 to 15); 0 for any other id.
uint32_t StoredAdjustmentCode(int type);
int64_t WriteAdjustmentHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
void WriteAdjustmentBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks);
// Sub-block 34: the parameters of the adjustment in its kind's layout (the
// bytes written; 0 for Invert and kinds without a layout here), and their
// reading into an adjustment of the kind, from the block's first byte.
int64_t WriteAdjustmentParams(PelorFileStruct& structure, const Adjustment& adjustment);
void ReadAdjustmentParams(BlockFileStruct& view, Adjustment& adjustment);
int64_t WriteTextHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
void WriteTextBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks);
int64_t WriteTextOnPathHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
void WriteTextOnPathBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks);
int64_t WriteShapesHeader(PelorFileStruct& structure, const PelorLayerStruct& layer);
void WriteShapesBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks);

// The layer-effects block (PelorEffectRecords.cpp): one record per effect
// in list order and the directory (the bytes written; `places`, when given,
// gets each effect's place among the records, -1 for one without), the new
// effects of a block (with their places), and the first such block of a
// record appended to the layer's effects, with the forms of its embosses
// (sub-block 0x7F0008).
int64_t WriteEffectList(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                        std::vector<int>* places = nullptr);
std::vector<LayerEffect::ptr_t> ReadEffectList(BlockFileStruct& view, std::vector<int>* places = nullptr);
void ReadLayerEffects(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                      QStringList& damage);

// The common header, read from the view's position.
PelorLayerStruct::ptr ReadLayerHeader(BlockFileStruct& view);
void ApplyLayerHeader(Layer& layer, const PelorLayerStruct& header);
// What every layer record holds beside its kind's own: the layer mask, the
// vector mask, the layer settings, the mask record of another format and
// (but in adjustment records) the layer effects; directory sizes that do
// not fit the record are a damage line, and so is a block the record of
// the id does not hold (a block of an id no record holds is a note:
// PelorBlockOwners.h).
void ReadCommonLayerBlocks(BlockFileStruct& view, BlockReadContext& context, Layer& layer,
                           const BlockDirectory& directory, uint64_t contentBase, uint32_t recordId);
// The layer mask (26, else 5) and the vector mask (41) of a record.
void ReadLayerMask(BlockFileStruct& view, BlockReadContext& context, Layer& layer, const BlockDirectory& directory,
                   uint64_t contentBase);
void ReadVectorMask(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                    QStringList& damage);
// The layer settings block (PelorPrivateBlocks.h), the bytes written (0 for
// the defaults), and its reading after the vector mask; damage lines go to
// `damage`.
int64_t WriteLayerSettings(PelorFileStruct& structure, const PelorLayerStruct& layer);
void ReadLayerSettings(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                       QStringList& damage);
// The layer's 256-pixel thumbnail: the plane at the header's offset in a
// plane of the document's size.
void SetLayerThumbnail(Layer& layer, const DataStorage::PixelPlane& plane, const PelorLayerStruct& header,
                       const DocumentData& document);
// A layer in the words of a damage line: "the layer \"Fill\"".
QString LayerNamed(const Layer& layer);
// The progress share of one plane sub-block of a record.
double PlaneShare(const BlockDirectory& directory);
// Adds the layer under the parent, in front of its children; the new id
// joins the active ids when the header says so.
uint32_t AddReadLayer(LayerReadState& state, Layer::ptr_t layer, const PelorLayerStruct& header, uint32_t parentId);

} // namespace Pelor::Document::FileFormat
