// The native format's owners and the block ids each of them holds.

#include "fileformat/native/PelorBlockOwners.h"

#include "fileformat/native/PelorPrivateBlocks.h"

#include <algorithm>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// The owners, as bits.
enum Owner : uint32_t {
    // Each owner has a bit of its own, so one row of kMeanings can name several owners by or-ing
    // them and OwnerHolds tests membership with a single and. A new owner needs an unused bit, and
    // a case in ownerBit if its directory is to be told.
    TopLevel = 1u << 0,
    Document = 1u << 1,
    DocumentOld = 1u << 2,
    Group = 1u << 3,
    Raster = 1u << 4,
    CachedRaster = 1u << 5,
    Adjustment = 1u << 6,
    Shapes = 1u << 7,
    Text = 1u << 8,
    TextOnPath = 1u << 9,
    // The last of the layer record bits; a new kind of layer record must also join kLayers, or it
    // loses the masks, settings and name rows that all layer records share.
    SmartObject = 1u << 10,
    // Blocks that hold sub-blocks but no layer: plane blocks and alpha
    // channel records (their channels), metadata trees, the smart filters
    // and a smart filter's record.
    Plane = 1u << 11,
    // ownerBit returns neither this bit nor Plane nor the two smart filter bits below, so a row
    // carrying only these never satisfies OwnerHolds. Such rows still give KnownBlockKind its
    // words: a channel listed directly in a raster record is told as damage with its kind, not as
    // an unknown id.
    MetaTree = 1u << 12,
    SmartFilterList = 1u << 13,
    SmartFilterRecord = 1u << 14,
};

// Both forms of document block share their rows, so an id added for one is accepted in the other
// as well.
constexpr uint32_t kDocuments = Document | DocumentOld;
// Used in two ways: as the owners of blocks common to layer records, and in repeats to tell
// whether an id is itself a layer record.
constexpr uint32_t kLayers = Group | Raster | CachedRaster | Adjustment | Shapes | Text | TextOnPath | SmartObject;
// Adjustment records hold layer effects too, but do not read them.
constexpr uint32_t kWithEffects = kLayers;

// One meaning of an id: what such a block is, in the words of a damage
// line, and the owners that hold it.
struct IdMeaning {
    // Not a unique key: an id can stand in several rows with different owners, as with 39, a saved
    // path in one row and a text path in another.
    uint32_t id;
    // Owner bits, not block ids; a block id has to pass through ownerBit before it is compared
    // with this.
    uint32_t owners;
    // Inserted in the middle of a sentence by TellDirectory, so it is a phrase without a capital
    // or full stop. It goes through QLatin1String and must stay within Latin-1.
    const char* kind;
};

// Searched from top to bottom by OwnerHolds and KnownBlockKind. The order of rows does not change
// what an owner holds, only the order in which the kinds of a shared id are joined. An id without
// a row here is told as a later version's data, so a new block needs its row before its reader is
// of use.
const IdMeaning kMeanings[] = {
    {BlockId::Preview, TopLevel, "the preview of the top level"},
    {BlockId::JpegPreview, TopLevel, "the older JPEG preview of the top level"},
    {BlockId::Composite, TopLevel, "the composite image of the top level"},
    {BlockId::FileMetaData, TopLevel, "the file's metadata, of the top level"},
    {BlockId::Document, TopLevel, "a document block"},
    {BlockId::DocumentOld, TopLevel, "an older document block"},
    {BlockId::TilePool, TopLevel, "a tile pool of the top level"},
    {BlockId::TilePoolOld, TopLevel, "an older tile pool of the top level"},
    {BlockId::DocumentMetaData, kDocuments, "the metadata of document blocks"},
    {BlockId::Profile, kDocuments, "the colour profile of document blocks"},
    {BlockId::AlphaChannel, kDocuments | SmartFilterRecord, "an alpha channel of document blocks and smart filters"},
    // Older document blocks list paths that are passed over.
    {BlockId::SavedPath, kDocuments, "a saved path of document blocks"},
    {BlockId::WorkPath, kDocuments, "the work path of document blocks"},
    {BlockId::OwnSpaceColours, kDocuments, "the colours in their own space of document blocks"},
    {BlockId::MetaSection, MetaTree, "a section of metadata trees"},
    {BlockId::MetaValue, MetaTree, "a value of metadata trees"},
    {BlockId::GroupLayer, kDocuments | Group, "a group record"},
    {BlockId::RasterLayer, Group, "a raster record"},
    {BlockId::CachedRasterLayer, Group, "an older raster record with cached data"},
    {BlockId::AdjustmentLayer, Group, "an adjustment record"},
    {BlockId::ShapesLayer, Group, "a shapes record"},
    {BlockId::TextLayer, Group, "a text record"},
    {BlockId::TextLayerV2, Group, "an older text record"},
    {BlockId::TextLayerV1, Group, "an older text record"},
    {BlockId::TextOnPathLayer, Group, "a text-on-path record"},
    {BlockId::TextOnPathLayerV2, Group, "an older text-on-path record"},
    {BlockId::TextOnPathLayerV1, Group, "an older text-on-path record"},
    {BlockId::SmartObjectLayer, Group, "a smart-object record"},
    {BlockId::LayerPlane, Raster | Shapes | SmartObject, "the layer plane of raster, shapes and smart-object records"},
    {BlockId::LayerMask, kLayers, "the layer mask of layer records"},
    {BlockId::LayerMaskOld, kLayers, "the older layer mask of layer records"},
    {BlockId::VectorMask, kLayers, "the vector mask of layer records"},
    {BlockId::LayerEffects, kWithEffects, "the layer effects of layer records"},
    {BlockId::SmartSourcePlane, SmartObject, "the source plane of smart-object records"},
    {BlockId::SmartTransformedPlane, SmartObject, "the transformed plane of smart-object records"},
    {BlockId::SmartFilters, SmartObject, "the smart filters of smart-object records"},
    {BlockId::SmartFilter, SmartFilterList, "a smart filter's record"},
    {BlockId::AdjustmentParams, Adjustment, "the parameters of adjustment records"},
    {BlockId::TextFont, Text, "the font of text records"},
    {BlockId::TextHtml, Text, "the text of text records"},
    {BlockId::TextWarp, Text, "the warp of text records"},
    {BlockId::PathText, TextOnPath, "the text of text-on-path records"},
    {BlockId::TextPath, TextOnPath, "the path of text-on-path records"},
    {BlockId::GradientStops, Shapes | TextOnPath, "the gradient stops of shapes and text-on-path records"},
    {BlockId::GradientGeometry, Shapes | TextOnPath, "the gradient geometry of shapes and text-on-path records"},
    {BlockId::ShapesGeometry, Shapes, "the geometry of shapes records"},
    {BlockId::ShapesGeometryV3, Shapes, "an older geometry of shapes records"},
    {BlockId::ShapesGeometryV2, Shapes, "an older geometry of shapes records"},
    {BlockId::ShapesGeometryV1, Shapes, "an older geometry of shapes records"},
    {BlockId::Channel, Plane, "a channel of plane blocks and alpha channels"},
    {BlockId::ChannelOld, Plane, "an older channel of plane blocks and alpha channels"},
    {BlockId::CacheSourcePlane, CachedRaster, "the source plane of older raster records"},
    {BlockId::CacheChannelA, CachedRaster, "a cached channel of older raster records"},
    {BlockId::CacheChannelAOld, CachedRaster, "a cached channel of older raster records"},
    {BlockId::CacheChannelB, CachedRaster, "a cached channel of older raster records"},
    {BlockId::CacheChannelBOld, CachedRaster, "a cached channel of older raster records"},
    {BlockId::CacheTexture, CachedRaster, "the cached texture of older raster records"},
    {BlockId::CacheTextureOld, CachedRaster, "the cached texture of older raster records"},
    {BlockId::CacheAbsent, CachedRaster, "the mark of older raster records without cached planes"},
    // The format's own blocks (PelorPrivateBlocks.h) and their earlier ids.
    {BlockId::KeptRecord, Raster | Shapes | Group, "the kept file record of raster, shapes and group records"},
    {BlockId::LayerSettings, kLayers, "the settings of layer records"},
    {BlockId::StrokeSide, Shapes, "the stroke's side of shapes records"},
    {BlockId::StrokeMiterLimit, Shapes, "the miter limit of shapes records"},
    {BlockId::VectorMaskInitialFills, kLayers, "the vector mask's initial fills of layer records"},
    {BlockId::ShapesInitialFills, Shapes, "the shapes' initial fills of shapes records"},
    {BlockId::EmbossForms, kWithEffects, "the emboss forms of layer records"},
    {BlockId::StrokeWidth, Shapes, "the stroke's width of shapes records"},
    {BlockId::KeptMaskRecord, kLayers, "the kept mask record of layer records"},
    {BlockId::LayerNameUnits, kLayers, "the name with its NUL characters of layer records"},
    {BlockId::EmbossContours, kWithEffects, "the emboss contours of layer records"},
    {BlockId::KeptBlocksRecord, kLayers, "the kept blocks record of layer records"},
    {BlockId::TextCharacterRuns, Text, "the letter spacing and kerning of text records"},
    {BlockId::TextSmoothing, Text, "the smoothing of text records"},
    {BlockId::ShapesFileRecordOld, Shapes, "the earlier kept PSD record of shapes records"},
    {BlockId::LayerSettingsOld, kLayers, "the earlier settings of layer records"},
    {BlockId::StrokeSideOld, Shapes, "the earlier stroke's side of shapes records"},
    {BlockId::RasterFileFillOld, Raster, "the earlier kept PSD fill block of raster records"},
    {BlockId::StrokeMiterLimitOld, Shapes, "the earlier miter limit of shapes records"},
};

// Turns the block id of an owner into its Owner bit. The top level has no block of its own and is
// asked for with kNoBlockId. The older text and text-on-path ids fold into the bit of the current
// record, so all versions of a record hold the same ids.
uint32_t ownerBit(uint32_t owner)
{
    switch (owner) {
    case kNoBlockId: return TopLevel;
    case BlockId::Document: return Document;
    case BlockId::DocumentOld: return DocumentOld;
    case BlockId::GroupLayer: return Group;
    case BlockId::RasterLayer: return Raster;
    case BlockId::CachedRasterLayer: return CachedRaster;
    case BlockId::AdjustmentLayer: return Adjustment;
    case BlockId::ShapesLayer: return Shapes;
    case BlockId::TextLayer:
    case BlockId::TextLayerV2:
    case BlockId::TextLayerV1: return Text;
    case BlockId::TextOnPathLayer:
    case BlockId::TextOnPathLayerV2:
    case BlockId::TextOnPathLayerV1: return TextOnPath;
    case BlockId::SmartObjectLayer: return SmartObject;
    // An id that owns nothing here gives no bits; the and in OwnerHolds is then 0 for every row,
    // and such an owner holds nothing.
    default: return 0;
    }
}

// Whether an owner holds more than one block of the id: a group its
// children, a document its alpha channels and saved paths, the top level
// its documents and tile pools.
bool repeats(uint32_t owner, uint32_t id)
{
    // Asked only after OwnerHolds has accepted the id, so this decides about a second entry and
    // not about whether the first belongs.
    switch (ownerBit(owner)) {
    case TopLevel:
        return id == BlockId::Document || id == BlockId::DocumentOld || id == BlockId::TilePool ||
               id == BlockId::TilePoolOld;
    case Document:
    case DocumentOld: return id == BlockId::AlphaChannel || id == BlockId::SavedPath;
    // The child's id is itself looked up as an owner: a raster record gives the Raster bit, which
    // is in kLayers, so it may repeat. A layer mask gives 0 and may be listed once.
    case Group: return (ownerBit(id) & kLayers) != 0;
    default: return false;
    }
}

// The forms of one block, in the order a reader looks for them: it reads
// the first one listed.
const std::vector<uint32_t> kForms[] = {
    {BlockId::LayerMask, BlockId::LayerMaskOld},
    {BlockId::LayerSettings, BlockId::LayerSettingsOld},
    {BlockId::StrokeSide, BlockId::StrokeSideOld},
    {BlockId::StrokeMiterLimit, BlockId::StrokeMiterLimitOld},
    {BlockId::KeptRecord, BlockId::ShapesFileRecordOld, BlockId::RasterFileFillOld},
    {BlockId::ShapesGeometry, BlockId::ShapesGeometryV3, BlockId::ShapesGeometryV2, BlockId::ShapesGeometryV1},
    {BlockId::CacheChannelA, BlockId::CacheChannelAOld},
    {BlockId::CacheChannelB, BlockId::CacheChannelBOld},
    {BlockId::CacheTexture, BlockId::CacheTextureOld},
    {BlockId::Preview, BlockId::JpegPreview},
};

// A block read only beside another one of its owner.
struct Companion {
    // The block that is of no use alone.
    uint32_t id;
    // The block it needs. The relation runs one way: a vector mask without initial fills is in
    // order and gives no line.
    uint32_t with;
};

// Each row is checked by itself in TellDirectory, so emboss forms and emboss contours without
// layer effects give two damage lines.
const Companion kCompanions[] = {
    {BlockId::VectorMaskInitialFills, BlockId::VectorMask},
    {BlockId::EmbossForms, BlockId::LayerEffects},
    {BlockId::EmbossContours, BlockId::LayerEffects},
    {BlockId::OwnSpaceColours, BlockId::Profile},
};

} // namespace

// Id and owner must match in the same row. A row with the right id but another owner does not end
// the search: for a text-on-path record, id 39 fails at the saved path row and is found further
// down at the text path row.
bool OwnerHolds(uint32_t owner, uint32_t id)
{
    const uint32_t bit = ownerBit(owner);
    for (const IdMeaning& meaning : kMeanings)
        if (meaning.id == id && (meaning.owners & bit))
            return true;
    return false;
}

// Looks at every owner's rows, since its caller wants to say what the id means elsewhere. An empty
// result is a signal and not only missing text: TellDirectory takes it to mean that no owner holds
// the id.
QString KnownBlockKind(uint32_t id)
{
    QStringList kinds;
    for (const IdMeaning& meaning : kMeanings)
        if (meaning.id == id)
            kinds << QLatin1String(meaning.kind);
    // Drops equal phrases and keeps the first of each, so an id that has the same words in two
    // rows is described once.
    kinds.removeDuplicates();
    return kinds.join(QStringLiteral(", or "));
}

// Works in two stages: the walk over the entries sorts out foreign and repeated ids and gathers
// the held ones, then the forms and companions are checked on what was gathered. It only appends
// to the two lists and leaves the directory as it is; the readers do the passing over themselves.
void TellDirectory(const BlockDirectory& directory, uint32_t owner, const QString& what, const QString& described,
                   QStringList& damage, QStringList& notes)
{
    // The held ids, each once, in directory order. Ids the owner does not hold stay out, so they
    // can neither count as another form of a block nor stand in for a missing companion.
    std::vector<uint32_t> seen;
    for (const BlockEntry& entry : directory) {
        if (!OwnerHolds(owner, entry.id)) {
            // All values go in through one arg call, which replaces the markers in a single pass;
            // a layer name containing "%2" therefore stays as it is. The same holds where this
            // line is put into the longer sentences below.
            const QString line = QStringLiteral("%1: its directory lists %2 of %3")
                                     .arg(what, BlockName(entry.id),
                                          entry.size == 1 ? QStringLiteral("1 byte")
                                                          : StoredCountText(entry.size) + QStringLiteral(" bytes"));
            // The choice between note and damage hangs on this: no kind at all is a note, a kind
            // belonging to some other owner is damage.
            const QString kind = KnownBlockKind(entry.id);
            if (kind.isEmpty())
                notes << QStringLiteral("%1, an id this version of the format does not know (a later version's "
                                        "data); the block is passed over")
                             .arg(line);
            else
                damage << QStringLiteral("%1, which it does not hold (%2); the block is passed over").arg(line, kind);
            // Leaves before the id is added to seen, so a foreign id listed twice gives two lines
            // of this sort and none about being listed twice.
            continue;
        }
        // Each entry after the first gives its own line: a layer mask listed three times in one
        // record is told twice. Ids that may repeat are skipped quietly.
        if (std::find(seen.begin(), seen.end(), entry.id) != seen.end()) {
            if (!repeats(owner, entry.id))
                damage << QStringLiteral("%1: %2 lists %3 twice; the second is passed over")
                              .arg(what, described, BlockName(entry.id));
            continue;
        }
        seen.push_back(entry.id);
    }
    // Captures seen by reference and is used only once the walk has filled it.
    const auto has = [&](uint32_t id) { return std::find(seen.begin(), seen.end(), id) != seen.end(); };
    for (const std::vector<uint32_t>& forms : kForms) {
        // The order in kForms decides which form counts as read, not the order in the directory.
        // If a shapes record lists its V1 geometry first and V3 after it, V3 is the one read and
        // V1 is told as passed over.
        const auto read = std::find_if(forms.begin(), forms.end(), has);
        if (read == forms.end())
            continue;
        // Starts after the form that is read, so a single form gives no line and three listed
        // forms give two.
        for (auto other = read + 1; other != forms.end(); ++other)
            if (has(*other))
                damage << QStringLiteral("%1: %2 lists %3 beside %4, two forms of %5; %4 is read and %3 passed "
                                         "over")
                              .arg(what, described, BlockName(*other), BlockName(*read), KnownBlockKind(*read));
    }
    // Runs on the gathered ids, so a companion that is listed anywhere in the directory counts,
    // before or after the block that needs it.
    for (const Companion& companion : kCompanions)
        if (has(companion.id) && !has(companion.with))
            damage << QStringLiteral("%1: %2 lists %3 (%4) without %5 (%6), which it goes with; the block is passed "
                                     "over")
                          .arg(what, described, BlockName(companion.id), KnownBlockKind(companion.id),
                               BlockName(companion.with), KnownBlockKind(companion.with));
}

} // namespace Pelor::Document::FileFormat
