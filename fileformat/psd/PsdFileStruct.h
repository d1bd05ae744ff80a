#pragma once

// The file structure of one PSD or PSB load or save: a big-endian
// BaseReadWrite over the caller's device that also keeps what is learned
// about the file while it is read (header values, section positions,
// resource values, layer records, global node trees) and what is gathered
// for a file about to be written.
//
// A file is, in order: the 26-byte header; the colour mode data (a 32-bit
// length, then a 768-byte palette or raw data); the image resources (a
// 32-bit length, then tagged resource blocks); the layer and mask
// information (a 32-bit length in PSD, 64-bit in PSB); the merged image
// (a compression code, then every channel's rows to the end of the file).
// Version 2 (PSB) also widens the layer information length, the channel
// data lengths of layer records, the "Lr16"/"Lr32" lengths and the
// PackBits row-count tables.
//
// Outside values are checked before anything is allocated: a side of 0 or
// above the version's largest side (30,000 PSD, 300,000 PSB), an area
// above the library's limit, a channel count outside 1..56, an indexed
// file without a 768-byte palette, tagged blocks and counts that do not fit
// the bytes of their block, descriptor and engine-data nesting deeper than
// 64 levels. Truncated pixel data is a read error, never stale rows.

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/DocPath.h"
#include "document/core/MetaData.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/ClampedFloats.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/psd/PsdLayerRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
class VPath;
class VPaths;
} // namespace Pelor::DataStorage

namespace Pelor::Document {
class DocumentData;
class Layer;
} // namespace Pelor::Document

namespace Pelor::Document::FileFormat {

struct PsdKeptBlock;

// Reports progress by nothing; ProgressEngine reports by file position.
class BaseProgressEngine {
public:
    virtual ~BaseProgressEngine() = default;
    virtual void Update() {}
};

// Opens a nested range of 100 steps on the progress record and advances it
// by the file position (at most 100 steps a file); Update throws "Canceled
// by user" when the record is cancelled.
class ProgressEngine : public BaseProgressEngine {
public:
    ProgressEngine(BaseReadWrite* file, DataStorage::ProgressData* progress);
    ~ProgressEngine() override;
    void Update() override;

private:
    BaseReadWrite* m_file;
    DataStorage::ProgressData* m_progress;
    int64_t m_size;
    int m_percent = 0;
    bool m_opened = false;
};

// An image resource block as the walk finds it: its signature, id, name
// and data size as stored, the size rounded up to even, and where the
// block begins.
struct PsdResourceBlock {
    uint32_t signature = 0;
    uint16_t id = 0;
    QByteArray name;
    uint32_t size = 0;
    uint64_t padded = 0;
    int64_t at = 0;
};

// A path resource as read: resource id, name, paths, where they lay.
struct PsdPathResource {
    uint16_t id = 0;
    QString name;
    SharedPtr<DataStorage::VPaths> paths;
    DPoint offset;
};

// The channel set of the document and of every raster plane of a colour
// model code (1 gray, 2 RGB, 3 CMYK, 4 Lab), Alpha included.
DataStorage::ChannelSet PsdChannelSetOfModel(int colorModel);

class PsdFileStruct : public BaseReadWrite {
public:
    // The deepest descriptor and engine-data nesting read.
    static constexpr int kMaxDepth = 64;
    // The deepest group nesting of a layered load.
    static constexpr int kMaxGroupDepth = 256;
    // The largest channel count a header may give.
    static constexpr int kMaxChannels = 56;

    // Loaders pass version 1 (the header gives the real one), Save the
    // option set's. A null device throws "Can not create PsdFileStruct!".
    PsdFileStruct(QIODevice* device, uint16_t fileVersion);
    ~PsdFileStruct() override;

    bool IsPsb() const { return version == 2; }

    // Refusals name what was wrong and where, after the format's words, in
    // the words of the damage lines: "what: message".
    static QString DamageLine(const QString& what, const QString& message);
    // A count in English digits: "91,234".
    static QString Count(int64_t n);
    // Throws the format's words with the cause in parentheses after them:
    // "Damaged file! (layer records: record 2 has the rectangle ...)".
    [[noreturn]] static void Refuse(const char* words, const QString& what, const QString& cause);
    // A refusal's text, given where it happened when it is the format's
    // words alone (a value cut short by the file's end, a failed seek):
    // "Read error! (image resources: at byte 1,234 of the file's 1,236)".
    QString Located(const QString& message);
    // The part of the file being read, named by Located and by the
    // refusals of counts that pass their block ("layer records, record 2
    // of 5").
    QString readingPart = QStringLiteral("header");

    // Header and colour mode data.
    void ReadHeader();
    void ReadColorModeData(int64_t offset);

    // Channel image data.
    bool SetCompression(int code);
    void ReadMergedImage(DataStorage::PixelPlane& plane, int step);
    void ReadMergedImageWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int maxSide);
    // One layer channel block whose code and row table have been read.
    void DecodeLayerChannelRows(DataStorage::DataChannel& channel, bool invert);
    void WriteMergedImage(const DataStorage::PixelPlane& plane, bool withAlpha, int code,
                          DataStorage::ProgressData* progress);
    uint64_t WriteLayerChannel(const DataStorage::DataChannel& channel, int code, bool invert);
    // Whether the merged image's alpha follows its colour channels: a
    // transparency index, alpha identifier 0 or a negative layer count.
    bool MergedAlphaRule() const;
    // The merged image's channels the readers take: the colour channels
    // (the index of an indexed picture) and the alpha the rule gives, at
    // most the header's count.
    int64_t MergedChannelsRead() const;
    // What a load tells of the file's extra channels it does not read (its
    // alpha and spot channels past the transparency), by name and kind;
    // empty when it reads every channel.
    QString ExtraChannelsNotRead() const;
    // What a layered load tells of the layers' channels past their colour
    // channels it does not keep (the one the editor's animation documents
    // give every frame), naming the layers; empty when there is none.
    QString ExtraLayerChannelsNotKept() const;
    // The preview step of a reduced read for a larger side of maxSide.
    static int PreviewStep(int64_t width, int64_t height, int maxSide);

    // Image resources. The signatures whose blocks hold resources: the
    // format's "8BIM" and those other programs of the editor's family
    // wrote ("MeSa", "PHUT", "AgHg", "DCSR").
    static bool IsResourceSignature(uint32_t signature);
    // Whether a save writes the resource of the id again, as read or anew
    // from what a read takes in (the URL, 1035, aside: a save writes its
    // software name there, and one that names anything else is lost).
    static bool IsResourceSavedAgain(uint16_t id);
    // The blocks of image resources kept apart from a PSD (a TIFF's
    // ImageResources field), walked as a PSD's are: each block of a
    // resource signature as its id and data, in the order met.
    static std::vector<std::pair<uint16_t, QByteArray>> SplitResources(const QByteArray& resources);
    // The EXIF block of resource 1058 or 1059 into the root, as a PSD's is
    // read (its first directory "TMP/IFD0", "EXIF", "GPS"...).
    static void ReadExifResource(QByteArray bytes, const ContainerNode::ptr& root);
    void ReadImageResources(int64_t position, const ContainerNode::ptr& root);
    void ScanImageResources(int64_t position);
    void AddStdMetadata(const ContainerNode::ptr& root);
    // The resolution a save writes: the metadata summary's ("/STD"), to
    // the resolution resource's step of a 65,536th, or the screen
    // resolution where it gives none the format can name (none of at least
    // that step, which a reader of the file would read as none; a unit
    // other than per inch and per centimetre).
    void TakeSaveResolution(const MetaData::ptr& metadata);
    uint64_t WriteImageResources(const MetaData::ptr& metadata, const ContainerNode::ptr& exifTree,
                                 bool layerResources, bool paths);
    bool ReadJpegThumbnail(DataStorage::PixelPlane& plane, int minSide, DataStorage::ProgressData* progress);
    // The thumbnail resource's JPEG and header values from the plane.
    void MakeJpegThumbnail(const DataStorage::PixelPlane& plane);

    // Path records. Returns what was found damaged (a subpath claiming
    // knots that do not follow it, a last record cut short), empty for
    // sound records. Those of a vector mask (`vectorMask`) honour the
    // initial-fill record: every pixel puts the whole page under the paths,
    // as a first subpath that subtracts does. Subpaths combine as stored:
    // 0 exclude, 1 add, 2 subtract, 3 intersect, negative with the one
    // before; they are written back so, the page as the record it came from.
    QString ReadPathRecords(SharedPtr<DataStorage::VPaths>& paths, DPoint& offset, uint64_t bytes,
                            bool vectorMask = false);
    uint64_t WritePathResources();
    uint64_t WritePathRecords(const DataStorage::VPaths& paths, const DAffineTransform& transform);
    uint64_t WriteSubpath(const DataStorage::VPath& path);

    // Descriptors and engine data. Readers of tagged blocks set the block's
    // end as the read end for what they read (ScopedReadEnd): descriptors
    // and their counts stay within it. With `notePlaces`, each double read
    // (of "doub" and "UntF" items) notes where its 8 bytes lie (the
    // attribute "At"), and so does each colour of the old effects block (of
    // its components), so that they can be written over.
    // A key an object gives again replaces its earlier item (other readers
    // may take the first): the items so replaced are counted in
    // repeatedDescriptorKeys.
    bool notePlaces = false;
    void ReadDescriptor(const ContainerNode::ptr& parent, int depth = 0);
    int repeatedDescriptorKeys = 0;
    QByteArray ReadDescriptorKey();
    void ReadDescriptorItem(const QByteArray& key, const ContainerNode::ptr& container, int depth);
    uint64_t WriteDescriptor(const ContainerNode& root, int depth = 0);
    uint64_t WriteDescriptorKey(const QByteArray& key);
    uint64_t WriteDescriptorData(const DataNode& item);
    uint64_t WriteDescriptorContainer(const ContainerNode& item, int depth);
    void ReadColorComponents(const ContainerNode::ptr& parent);
    // "tdta": the `length` bytes here as engine data (none for a length of
    // 0); never throws, and leaves the position after the data.
    void ReadEngineData(const QByteArray& key, const ContainerNode::ptr& container, uint32_t length);
    uint64_t WriteEngineData(const ContainerNode& item);

    // Layer and mask information.
    void ReadLayerAndMaskInfo(int64_t position);
    uint64_t ReadLayerRecords(int64_t end);
    uint64_t ReadLayerChannelData(int64_t end);
    // One channel block of the entry into the channel (a damaged block is
    // logged and leaves the rows not read empty).
    void ReadLayerChannel(PsdChannelEntry& entry, DataStorage::DataChannel& channel, int64_t end);
    void ReadGlobalLayerInfo(uint64_t bytes);
    // Each adjustment layer clipped to the layer (or folder) below it,
    // where both blend clipped layers as a group, goes with it into a new
    // closed group; wraps nest with the file's groups. A result whose
    // dividers and folders would not pair up keeps the file's order.
    void NormalizeLayerGroups();
    // Patterns of the "Patt", "Pat2" and "Pat3" blocks into `patternTree`
    // (a damaged pattern ends the walk and is dropped; the position is left
    // at the block's end).
    void ReadPatterns(uint64_t length);
    // One pattern record into the parent; the bytes it used with its length.
    uint64_t ReadPatternRecord(const ContainerNode::ptr& parent);
    // The names of the files a linked-file block ("lnk2", "lnk3", "lnkD",
    // "lnkE") holds or points at into linkedFilesLeftOut; nothing is
    // opened. The position is left anywhere in the block.
    void ReadLinkedFileNames(int64_t bodyEnd);
    QByteArray ReadPascalBytes();
    void ReadVirtualMemoryArrayList(const ContainerNode::ptr& pattern, DataStorage::PixelPlane& plane);
    // 0 when the channel is not written (nothing more is read).
    uint64_t ReadVirtualMemoryArrayChannel(const ContainerNode::ptr& container, DataStorage::DataChannel& channel);
    void ReadIndexedPatternImage(const ContainerNode::ptr& pattern, DataStorage::PixelPlane& plane);
    // The "hue2" body (at least 10 bytes; 100 unless colorized): a
    // hue/saturation adjustment, colorized when the block says so.
    Adjustment::ptr_t ReadHueSaturation(uint32_t length);
    int32_t InternalChannelId(int16_t psdChannel) const;
    uint64_t WriteLayerAndMaskInfo();
    uint64_t WriteLayerInfo();
    uint64_t WriteHighDepthLayers();
    uint64_t WriteLayerRecords();
    uint64_t WriteLayerChannelData(int code);
    uint64_t WriteLayerMaskData(const PsdLayerRecord& record);
    uint64_t WriteBlendingRanges(const PsdLayerRecord& record);
    uint64_t WriteLayerName(const QString& name);
    // The Pascal name a layer record is written with: as read while the
    // layer has the name it was read with, else its name in Mac Roman.
    QByteArray pascalNameOf(const PsdLayerRecord& record) const;
    uint64_t WriteAdditionalLayerInfo(const PsdLayerRecord& record);
    // The body of "TySh" from the record's text tree; 0 for an empty tree.
    uint64_t WriteTypeToolInfo(const PsdLayerRecord& record);

    // The layered document. BuildLayerTree consumes records from `index`
    // until the list ends or the folder record closing the group `parentId`
    // (0 for the root group) was applied; every layer goes to the front of its
    // parent, so the bottom-first records give a topmost-first tree. Groups
    // nested deeper than kMaxGroupDepth are refused with that limit.
    void BuildLayerTree(DocumentData& document, size_t& index, std::vector<uint32_t>& active, uint32_t parentId,
                        int depth = 0);
    // Names the layers and groups read without a name as opening names a
    // new one, keeping in each record the name given, so that a save of the
    // layer under that name writes none, as it was read.
    void NameUnnamedLayers(DocumentData& document);
    // Adjustment layers come from records with an adjustment ("hue2",
    // "nvrt"). Shapes layers come from records with a colour or gradient
    // fill, with their shapes data: one that holds no pixels is drawn from
    // it (within its vector mask, or over the page); one that does shows
    // them, or, with editable shapes asked, is drawn from it when it is a
    // "shap" record with a vector mask or a "cont" record (any other stays
    // a raster layer then).
    bool BuildAdjustLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                          uint32_t parentId);
    bool BuildShapesLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                          uint32_t parentId);
    void BuildRasterLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                          uint32_t parentId);
    // A text layer from the record's type-tool block; false when none was
    // made or it was made hidden and marked (the raster layer follows).
    bool CreateTextLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                         uint32_t parentId);
    void FinishGroup(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                     uint32_t groupId);
    // An artboard's group gets a mask of its rectangle (its own mask cut to
    // it), as the artboard clips its content.
    static void clipToArtboard(Layer& group, const PsdLayerRecord& record);
    // The rectangle an artboard block's descriptor gives ("artboardRect" in
    // the descriptor of whichever class: the editor's is "artboard", others
    // write "null"), its sides rounded to whole pixels. Empty where there is
    // none, where a side is missing or is no finite number, or where the
    // rectangle is inverted, empty or past the program's limits; `trouble`
    // then gets the words of why (but for a descriptor with no rectangle).
    static IRect ArtboardRect(const ContainerNode::ptr& tree, QString* trouble = nullptr);
    static void ApplyLayerMask(Layer& layer, const PsdChannelEntry& entry, const PsdLayerRecord& record);
    // The layer's effects from the record: the first non-empty one of the
    // "lmfx", "lfxs" and "lfx2" descriptors, else the old "lrFX" block.
    void ApplyLayerEffects(Layer& layer, const PsdLayerRecord& record);
    // The effects of a descriptor's class node "null": the effects switch
    // and every effect object it understands, appended in file order (list
    // elements from the last down). Values outside the effects' ranges are
    // limited; nothing is reported.
    void ReadEffectsDescriptor(Layer& layer, const ContainerNode::ptr& root);
    void ReadEffectObject(Layer& layer, const ContainerNode::ptr& node);
    // The "lrFX" block (the file at its start) into the tree, one container
    // per effect record; the file ends at the block's end.
    void ReadOldEffects(const ContainerNode::ptr& tree, uint32_t length);
    void ConvertOldEffects(Layer& layer, const ContainerNode& tree);
    // The record's shapes data from its solid colour, gradient fill and
    // stroke trees; "shap" for a record with a vector mask and no pixels;
    // the enabled flags applied to shape records.
    void ApplyShapesRules(PsdLayerRecord& record);
    // The bodies of the "SoCo", "GdFl" and "vstk" blocks of a shape record.
    uint64_t WriteSolidColorFill(const DataStorage::ColorExchange& color);
    uint64_t WriteGradientFill(const PsdLayerRecord& record);
    uint64_t WriteStrokeStyle(const PsdLayerRecord& record);
    // A 1-pixel opaque black solid stroke with flat caps and miter joins,
    // enabled, with a fill: no "vstk" block is written for it.
    static bool IsDefaultStroke(const ShapesLayer::sDataHolder& data);
    // The bodies this writer writes for a record's blocks, made in memory
    // for a page of this structure's size and resolution: what it writes,
    // and what the fingerprint of a block kept as read is taken of
    // (PsdKeptRecord.h). Empty where no block is written: no vector mask,
    // no effects, no knockout, clipped layers that do not blend as a group.
    QByteArray VectorMaskBody(const DocPath* path, uint32_t flags) const;
    QByteArray EffectsBody(const ContainerNode& tree) const;
    QByteArray KnockoutBody(uint32_t layerFlags) const;
    QByteArray ClippingBody(int32_t blendClipped) const;
    QByteArray SectionBody(int32_t sectionType, int32_t blendMode) const;
    QByteArray LocksBody(uint32_t locks) const;
    // A hue/saturation adjustment's "hue2" body; empty for other kinds.
    QByteArray AdjustmentBody(const Adjustment* adjustment) const;
    // A shape record's fill block, in a stroke content block ("vscg": the
    // fill's key first) when asked; its stroke block.
    QByteArray ShapesFillBody(const ShapesLayer::sDataHolder::ptr_t& data, bool content) const;
    QByteArray StrokeBody(const ShapesLayer::sDataHolder::ptr_t& data) const;
    // The fingerprint of what this writer writes for what a kept block of
    // the guard stands for in the layer (PsdKeptRecord.h): the vector mask,
    // knockout, section, fill (in a stroke content block with
    // `contentFill`), stroke, locks, adjustment or effects; 0 for another
    // guard, or a fill or stroke of a layer that is no shapes layer.
    uint32_t GuardFingerprintOf(const Layer& layer, int guard, bool contentFill) const;
    // The bytes `write` writes on a structure in memory of this one's page
    // size and resolution.
    QByteArray WrittenInMemory(const std::function<void(PsdFileStruct&)>& write) const;
    // What a save that writes the record tells of it: what it leaves out of
    // the blocks the layer was read with, in the words of PsdSaveLossLine.
    QStringList saveNotes;
    // What a load passed over that is no damage, one line each: data of a
    // valid file that this reader does not carry into the document (an
    // adjustment layer of a kind it does not draw, per-channel Blend If
    // ranges); FileFormatBase::m_notes.
    QStringList readNotes;
    // The floating-point samples read that lay outside 0 to 1, which the
    // planes hold as 0 and 1 (the read's note).
    ClampedFloats clampedFloats;

    // Header.
    int colorModel = 0;
    int depthCode = 0;
    uint16_t version;
    uint16_t channelCount = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t bitsPerSample = 0;
    uint16_t colorMode = 0;
    // Resources. The resolution in pixels per inch, as the resolution
    // resource holds it whatever unit it names; that unit (2 per inch, 3
    // per centimetre, as "/STD" names them) is the one the editor shows it
    // in, and the one "/STD" gives it in.
    double resolutionX = 72.0;
    double resolutionY = 72.0;
    int resolutionUnit = 2;
    // A resolution in pixels per inch in resolutionUnit.
    double InResolutionUnit(double perInch) const { return resolutionUnit == 3 ? perInch / 2.54 : perInch; }
    int64_t imageResourcesOffset = 0;
    int64_t layerMaskOffset = 0;
    int64_t imageDataOffset = 0;
    std::vector<uint8_t> paletteRed, paletteGreen, paletteBlue;
    std::vector<uint8_t> colorModeData;
    QByteArray iccProfile;
    QByteArray thumbnailJpeg;
    uint32_t thumbnailWidth = 0;
    uint32_t thumbnailHeight = 0;
    int16_t transparencyIndex = -1;
    int16_t indexedColorCount = -1;
    float globalAngle = 30.0f;
    float globalAltitude = 0.0f;
    std::set<uint32_t> alphaIdentifiers;
    // The names and kinds of the extra channels (those after the colour
    // channels, in their order, the transparency's first where it has one)
    // as the alpha channel names (Pascal and Unicode) and display
    // information resources give them: they name what a load leaves out.
    QStringList extraChannelNames;
    QStringList extraChannelUnicodeNames;
    std::vector<uint8_t> extraChannelKinds;
    // The target layer's record, counted from the bottom record (the layer
    // state resource), and whether the file gave one or the save writes
    // one: a file without it targets no layer.
    uint16_t targetLayerIndex = 0;
    bool hasTargetLayer = false;
    // The "lyid" id of the record the target layer's index names, where
    // the file gives a selection of ids too (0 for none).
    uint32_t targetLayerId = 0;
    bool hasMergedAlpha = false;
    // The version information resource (1057) says the file holds no
    // merged picture of its layers (its "hasRealMergedData" byte is 0): the
    // image data then hold a blank picture, not the layers' composite.
    bool mergedImageBlank = false;
    // The layer count was stored negative (the merged image has alpha).
    bool negativeLayerCount = false;
    std::vector<PsdLayerRecord> layerRecords;
    ContainerNode::ptr textEngineTree;
    ContainerNode::ptr patternTree;
    uint32_t thumbnailFormat = 0;
    uint32_t thumbnailRowBytes = 0;
    uint32_t thumbnailTotalSize = 0;
    uint32_t thumbnailCompressedSize = 0;
    uint16_t thumbnailBitsPerPixel = 0;
    uint16_t thumbnailPlanes = 0;
    std::set<uint32_t> selectedLayerIds;
    std::vector<uint16_t> layerGroupIds;
    std::vector<PsdPathResource> pathResources;
    // The ids of the image resources read that no save writes again (the
    // editor's print settings, slices, version information...), each once.
    std::vector<uint16_t> resourcesLeftOut;
    // The linked files read (the embedded, external or alias files of the
    // smart objects), which no save writes again, for the saves to name:
    // "'A.png' (embedded)", one a record, in file order.
    QStringList linkedFilesLeftOut;
    std::vector<DocPath::ptr_t> pathsToWrite;
    bool loadEditableText = false;
    bool loadEditableShapes = false;
    // The profile of the document a layered load builds: the space of every
    // descriptor colour of its layers, fills, strokes and effects alike
    // (TakeDocumentProfile); none leaves them in the working space.
    CMM::cProfile::ptr_t documentProfile;
    std::unique_ptr<BaseProgressEngine> progressEngine;

private:
    // The blocks of the record the layer built from it keeps as read
    // (PsdKeptRecord.h), each with the fingerprint of what it stands for in
    // the layer, and the blocks it turned into the layer's pixels when the
    // layer is their pixels (`pixels`: a raster layer of the record).
    // A group's record comes with the divider record that closes it.
    void keepRecordBlocks(Layer& layer, const PsdLayerRecord& record, bool pixels,
                          const PsdLayerRecord* divider = nullptr);
    // The divider record of each group built, by the group's id.
    std::map<uint32_t, size_t> m_dividerOf;
    // Vector mask, user mask, restricted channels, channel set, combiner
    // and, unless a group, the "Blend If" filter; the channel set starts
    // from `channels`.
    void noteMasksNotDrawn(const Layer& layer, const PsdLayerRecord& record);
    void applyCommonSettings(Layer& layer, const PsdLayerRecord& record, DataStorage::ChannelSet channels,
                             bool vectorMask, bool blendIf);
    // Adds the layer's id when the record was selected or is the target
    // (the target first).
    void noteActive(const PsdLayerRecord& record, uint32_t id, std::vector<uint32_t>& active) const;
    // The record's pixels as a plane of the file's colour model and depth,
    // opaque where the record has no transparency channel.
    DataStorage::PixelPlane::ptr_t recordPlane(const PsdLayerRecord& record) const;
    void readMergedImage(DataStorage::PixelPlane& plane, DataStorage::PixelPlane* preview, int step, int maxSide);
    // After the rows of a deflated stream: the rest of it inflated to its
    // end, so that zlib compares its check value; a stream that goes on
    // past the rows, fails there or is cut before its end is damage of
    // `what` (its place first: "record 3, channel -1: "), the rows kept.
    void checkStreamEnd(const char* what, const QString& place, const QString& held);
    // A run-length channel's row counts (before its rows), given to the
    // codec: where their rows end; and, after the rows, damage where the
    // rows were not packed alone in their counts' bytes.
    int64_t readRowCounts(int height, int64_t end);
    void checkRowsEnd(int64_t rowsEnd, int width);
    // Why the rows decoded since the codec was given their counts were not
    // packed alone (a run cut by a row's end, a row of other bytes than its
    // count's, rows ending before or past `rowsEnd` when it is 0 or more);
    // empty when they were. Finishes the codec.
    QString rowsNotPackedAlone(int64_t rowsEnd);
    // False when the record's blend signature is wrong (the record is
    // dropped), with the signature read.
    bool readLayerRecord(PsdLayerRecord& record, uint32_t index, int64_t end, uint32_t& signature);
    // The steps of a record, in file order (index counted from 0): its
    // rectangle and channel entries; blend key, opacity, clipping and flags;
    // then, in its extra data, the mask data, the blending ranges, the name
    // (returned as stored) and the tagged blocks; last what needs them all
    // (mask and channel checks, the name, the shapes data).
    void readRecordRectAndChannels(PsdLayerRecord& record, uint32_t index, int64_t end);
    void readRecordBlending(PsdLayerRecord& record, uint32_t index);
    void readRecordMaskData(PsdLayerRecord& record, uint32_t index, int64_t extraEnd);
    void readRecordBlendRanges(PsdLayerRecord& record, int64_t extraEnd);
    QByteArray readRecordName(PsdLayerRecord& record, uint32_t index, int64_t extraEnd);
    void readRecordBlocks(PsdLayerRecord& record, uint32_t index, int64_t extraEnd, QString& unicodeName);
    // The length of a tagged block whose signature and key were just read,
    // its field 64-bit in a PSB for the keys that have one there and for a
    // block signed "8B64" where that length fits before `end` (a block so
    // signed of another key has a 32-bit one in some files); -1 when the
    // field itself does not fit.
    int64_t readBlockLength(uint32_t signature, uint32_t key, int64_t end);
    // Why a walk of tagged blocks stopped before its end: bytes that begin
    // no block (`signature` is what stands there), a 64-bit length that does
    // not fit, or a block whose `length` passes the end.
    enum class TaggedStop { NoBlock, ShortLength, PastEnd };
    // Walks the tagged blocks from here to `end`: handle with the key, the
    // length and the body's end (the length rounded up to `padding`, within
    // `end`) at the start of each body, the walk going on at the body's end
    // whatever handle read. A block of a signature other than "8BIM" or
    // "8B64", its signature and key four characters as every block's are,
    // is passed over by its length with a word in `part` after `where`;
    // bytes that are no block, or a block past the end, stop the walk,
    // through stopped (nothing is told for zero bytes, `zeroEnds`).
    void walkTaggedBlocks(int64_t end, int padding, const char* part, const QString& where, bool zeroEnds,
                          const std::function<void(uint32_t key, uint64_t length, int64_t bodyEnd)>& handle,
                          const std::function<void(int64_t at, TaggedStop why, uint32_t signature, uint32_t key,
                                                   uint64_t length)>& stopped);
    void finishRecord(PsdLayerRecord& record, uint32_t index, const QByteArray& pascalName, const QString& unicodeName);
    // Channel entries of an id the colour mode does not have, or listed
    // twice, are damage and dropped; a layer of pixels without one of its
    // colour channels is damage (the channel stays empty). The one channel
    // after the colour channels that the editor's animation documents list
    // beside the transparency and all colour channels is not read, and true
    // is returned: the load names the layer in its note.
    bool checkRecordChannels(PsdLayerRecord& record, uint32_t index);
    // The steps of ReadLayerChannelData for record `number` (counted from
    // 1), whose data begins `sum` bytes after `start`: its colour and
    // transparency channels, its user mask (into `userMask`, as the record's
    // mask flags place it) and the damage each can show, one function a kind.
    void readRecordChannels(PsdLayerRecord& record, uint32_t number, int64_t start, int64_t end, uint64_t& sum);
    void readUserMaskChannel(PsdLayerRecord& record, PsdChannelEntry& entry, uint32_t number, int64_t at,
                             int64_t channelEnd, bool hasData, DataStorage::DataChannel::shared_ptr_t& userMask);
    void readOwnedChannel(PsdChannelEntry& entry, DataStorage::DataChannel& channel, uint32_t number,
                          int64_t channelEnd);
    void warnNoColourChannel(const PsdLayerRecord& record, uint32_t number);
    void warnChannelMissing(uint64_t length);
    void warnChannelWithoutCode(const PsdChannelEntry& entry, uint32_t number, uint64_t length);
    void warnMaskTooLarge(uint32_t number, const IRect& rect);
    void warnPixelsDropped(const PsdLayerRecord& record);
    // The block of the key in record `index` (counted from 0).
    void readAdditionalLayerBlock(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length,
                                  QString& unicodeName);
    // The steps of readAdditionalLayerBlock: the blocks of the record's
    // settings (true when the key is one of them), those of its content
    // (fills, strokes, artboards, effects, text, placed layers: a damaged
    // one throws), and the refusal of a block whose contents run past it.
    bool readLayerSettingBlock(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length,
                               QString& unicodeName);
    void readLayerContentBlock(PsdLayerRecord& record, uint32_t key, uint32_t length, int64_t bodyStart);
    [[noreturn]] void refuseBlockOverrun(int64_t bodyEnd);
    // "luni": the name, left as it was by a block too short for its count.
    void readUnicodeName(uint32_t length, QString& name);
    void readHueSaturationBlock(PsdLayerRecord& record, uint32_t length);
    // "GdFl" (a noise gradient kept as its block), "vscg" and the artboard
    // blocks, each from its body's start.
    void readGradientFillBlock(PsdLayerRecord& record, uint32_t length, int64_t bodyStart);
    void readStrokeContentBlock(PsdLayerRecord& record, uint32_t length, int64_t bodyStart);
    void readArtboardBlock(PsdLayerRecord& record, uint32_t key, uint32_t length, int64_t bodyStart);
    // A vector mask block ("vmsk" or "vsms"); damaged path records are
    // noted as damage, and without a path the record has no vector mask.
    void readVectorMask(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length);
    void readEffectsBlock(const ContainerNode::ptr& tree);
    void readTypeToolInfo(const ContainerNode::ptr& tree);
    void readPlacedLayer(const ContainerNode::ptr& tree);
    // A descriptor item of type "obj " (a reference), after its type code.
    void readReference(const QByteArray& key, const ContainerNode::ptr& container);
    // The descriptor items of ReadDescriptorItem that take steps: a list
    // ("VlLs", nested at most kMaxDepth deep), unit floats ("UnFl"), and the
    // refusal of a type the format does not have.
    void readDescriptorList(const QByteArray& key, const ContainerNode::ptr& container, int depth);
    void readUnitFloats(const QByteArray& key, const ContainerNode::ptr& container);
    [[noreturn]] void refuseUnknownItemType(const QByteArray& key, uint32_t type);
    // Whether a layer record begins at the position (read and left there):
    // after the records a layer count gives, one more tells a count that
    // lost records.
    bool recordFollows(int64_t end);
    // Whether a rectangle from the file may give a channel: not negative,
    // within the largest side and area.
    bool acceptableRect(const IRect& rect) const;
    // Pairs the group records: a divider left open that is not named as
    // one becomes the folder of the divider left open below it, and one left
    // open alone is dropped, each with a warning; a folder record without
    // its divider is refused.
    void pairGroupRecords();
    // After records cut short (m_recordsCutAt), the position of the kept
    // records' channel data when it can be found, else their data lengths
    // dropped (they keep no pixels), with a warning.
    void placeDataAfterCut(int64_t end);
    // The record's user mask as read (null when none was): the real user
    // mask's fields taken over when it was the one read, the mask widened
    // over the page with its default colour where that shows the layer
    // outside its rectangle (or where an empty one hides it), given to the
    // record's first user mask entry; the other mask entries are dropped.
    void placeUserMask(PsdLayerRecord& record, DataStorage::DataChannel::shared_ptr_t mask);
    // Whether the paths' bounds cover at most four times the document's
    // area (knots may lie 128 document sizes away; such paths are not drawn).
    bool pathWithinReach(const DataStorage::VPaths& paths) const;
    // The blocks WriteAdditionalLayerInfo writes after the Unicode name, in
    // the order they go out: the adjustment ("hue2", "nvrt"), the record's
    // settings ("lnsr" to "brst", an artboard's block among them), its
    // content (effects, text, the shapes' fill and stroke, a kept fill
    // block, the vector mask).
    uint64_t writeAdjustmentBlock(const PsdLayerRecord& record);
    uint64_t writeSettingBlocks(const PsdLayerRecord& record);
    uint64_t writeContentBlocks(const PsdLayerRecord& record);
    uint64_t writeShapesBlocks(const PsdLayerRecord& record);
    uint64_t writeEffectsBlocks(const PsdLayerRecord& record);
    // A Pascal name of at most 255 bytes, padded to a multiple of 4 with its
    // length byte.
    uint64_t writePascalName(const QByteArray& bytes);
    // A block kept as read, its body as it was.
    uint64_t writeKeptBlock(const PsdKeptBlock& block);
    // The record's block of the guard as read while it stands for `ours`
    // (what this writer writes for it), else `ours` under the key; nothing
    // for empty bytes without a kept block.
    uint64_t writeKeptOrOurs(const PsdLayerRecord& record, uint8_t guard, uint32_t key, const QByteArray& ours);
    // The blocks kept with the record under the guard that still stand for
    // the layer: their fingerprint is that of `ours`, what this writer
    // writes for what they stand for, and their bodies, read as a load
    // reads them, give that fingerprint again (a body that does not is told
    // and none of the guard's blocks is taken); in the order read. And the
    // first of them.
    std::vector<const PsdKeptBlock*> allKeptStill(const PsdLayerRecord& record, uint8_t guard,
                                                  const QByteArray& ours);
    const PsdKeptBlock* keptStill(const PsdLayerRecord& record, uint8_t guard, const QByteArray& ours);
    // Tells that the record's kept block of the key is not saved as read,
    // as `why` says ("it does not hold what the layer is").
    void tellKeptNotSaved(const PsdLayerRecord& record, uint32_t key, const QString& why);
    // Why a block of the guard whose fingerprint is the layer's does not go
    // out as read, in the words after "as " ("it does not hold what the
    // layer is"); empty where it does. Its body must read to its last byte
    // by the format's rules (PsdKeptGrammarTrouble), and what this reader
    // reads of it, read alone as a load reads it under the light this save
    // writes, must give the fingerprint again (every effects block, the
    // forms beside the one a load reads too). What the reader does not read
    // of a body is checked against the layer where the layer says what it
    // must be: a shape's origination against the vector mask's subpaths,
    // the old form of the effects beside a newer one against the layer's
    // effects as far as it holds them; of a record of another format's file
    // the effects' settings the reader skips must hold the values it draws
    // them with (UnreadEffectSettings), which a file this format's reader
    // read holds as the editor wrote them. `blocks` are the record's of the
    // guard.
    QString keptBodyTrouble(const PsdLayerRecord& record, uint8_t guard, const PsdKeptBlock& block,
                            const std::vector<const PsdKeptBlock*>& blocks) const;
    // The steps of BuildShapesLayer: whether the record becomes a shapes
    // layer (a colour or gradient fill, drawn or shown from its pixels as
    // the editable-shapes option asks, its paths within reach), and the
    // drawing of its shapes from their data at the origin.
    bool drawsAsShapes(const PsdLayerRecord& record) const;
    void drawShapes(const DocumentData& document, ShapesLayer& shapes, ShapesLayer::sDataHolder& data,
                    const DPoint& origin) const;
    // A part of the file dropped or left empty while the load goes on:
    // logged and noted as damage (NoteDamage) with what it was.
    void warnDamaged(const char* what, const QString& message);
    // A blend key of record `index` (1-based in the words) that names no
    // mode, found `where` (empty: the record's own key); the key as read.
    void warnUnknownBlendKey(uint32_t index, const QString& where, const QString& key);
    void warnUnknownEffectModes(const PsdLayerRecord& record, uint32_t index);
    // A read note of what of the record's effects this reader draws
    // otherwise than the editor (UndrawnEffectSettings).
    void noteUndrawnEffects(const PsdLayerRecord& record);
    void noteChannelBlendIf(const PsdLayerRecord& record, uint32_t index);
    // A zero channel of the rectangle's size, or none when the file's tile
    // budget is spent or the data could not hold its pixels.
    DataStorage::DataChannel::shared_ptr_t newLayerChannel(const IRect& rect, uint64_t dataLength);
    // Rows of a pattern channel of the size, coded by the compression (0
    // raw, 1 PackBits after its row counts, 2 deflate); the part within the
    // pattern's size goes to store(row, bytes, width).
    void decodePatternRows(int64_t rows, int64_t width, int compression, int planeWidth, int planeHeight,
                           const std::function<void(int, const uint8_t*, int)>& store);
    void readGuides(const ContainerNode::ptr& root, uint64_t size);
    void readThumbnailResource(uint64_t size);
    void readPathResource(uint16_t id, const QByteArray& name, uint64_t size);
    // Walks the resource blocks of the section at the position: handle at
    // the start of the data of each block of a resource signature. With
    // `tell`, a block of another signature and one that passes the
    // section's end are damage.
    void walkResources(int64_t position, const std::function<void(const PsdResourceBlock&)>& handle,
                       bool tell = false);
    uint64_t writeResourceHeader(uint16_t id, uint32_t size);
    // A block with the empty name, the data and its pad byte; nothing for
    // empty data.
    uint64_t writeResource(uint16_t id, const QByteArray& data);
    uint64_t writeGuides(const MetaData::ptr& metadata);
    // The global light's angle (1037) or altitude (1049) resource, as a
    // read kept it in the metadata; nothing where it kept none.
    uint64_t writeGlobalLight(const MetaData::ptr& metadata, uint16_t id);
    uint64_t writeExif(const ContainerNode::ptr& exifTree);
    // The four unit fields of the resolution resource a save writes.
    struct ResolutionUnits {
        uint16_t horizontal = 1, width = 1, vertical = 1, height = 1;
    };
    ResolutionUnits resolutionUnits(const MetaData::ptr& metadata) const;
    uint64_t writeRecordsAndChannels(int code);
    // The end of the block being read, the read end (the file's end when no
    // block is set).
    int64_t blockEnd();
    void requireCount(uint64_t count, uint64_t bytesEach);
    QString readUnicodeString();
    // Bytes from the position to the end of the device.
    int64_t BytesLeft();
    // Checks that `bytes` more bytes lie before `end` (and the file's end).
    void RequireBytes(uint64_t bytes, int64_t end);

    // The layer channels' tile tables left to this file.
    uint64_t m_tileBudget = 0;
    // Records before this index have their channel data read.
    size_t m_channelsReadUpTo = 0;
    // Where the record that ended the last run of records began (-1: none).
    int64_t m_recordsCutAt = -1;
    // The record and channel whose data is being read, for the damage lines
    // of ReadLayerChannel ("record 2, channel 0: "; empty outside the walk).
    QString m_channelOwner;
    // The names of the records whose channel past the colour channels was
    // not read (checkRecordChannels), in file order.
    QStringList m_extraChannelLayers;
};

} // namespace Pelor::Document::FileFormat
