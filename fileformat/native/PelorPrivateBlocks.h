#pragma once

// The native format's own blocks: what the format's defined records have no
// field for. Their ids lie in the private range 0x7F0000 to 0x7FFFFF, where
// no defined block takes one, and every one of them is listed here with its
// layout. A layout once written keeps its id; a changed layout takes a new
// id. Readers pass over ids they do not know, so that an older reader loses
// only what such a block adds. Numbers are little-endian, as everywhere in
// the format.
//
// 0x7F0001, in raster, shapes and group layer records: a record of another
// file format kept with the layer (KeptFileRecord; a group's is a PSD
// artboard), written back when the layer is saved in that format:
//   uint32 the format's tag (a four-character code, first character in the
//          most significant byte: "8BPS" for PSD)
//   uint32 CRC-32 of the bytes that follow
//   the record's bytes, as that format made them (the rest of the block)
//
// 0x7F0002, in every layer record, written only when a value differs from
// its default: what the common header has no field for (5 bytes):
//   float  fill opacity, 0 to 1 (1)
//   uint8  bits: 1 the vector mask is not drawn over the layer's pixels
//          (they lie within it already, as those of a file's fill layer do),
//          so it stays undrawn when read
//
// 0x7F0003, in shapes records: the side of the outline a stroke lies on,
// where it is not centred on it (1 byte): uint8 1 inside, 2 outside.
//
// 0x7F0004, in shapes records: the stroke's miter join is SVG's, with its
// limit (4 bytes): float the limit, 1 to 100 (the stroke record says miter).
//
// 0x7F0005, in layer records: the paths of the vector mask (block 41) that
// stand for an initial fill (VPath::initialFill), written only when one
// does: uint32 count n, then n times uint32 the path's index in the mask's
// list and uint8 its initial fill (1 every pixel, 2 the page under a first
// subtraction). Without it every path is one of its own (older readers
// stroke such a page's outline and save it as a subpath).
//
// 0x7F0006, in shapes records: the same for the paths of the shapes'
// geometry (block 38).
//
// 0x7F0007, in document blocks, written when a colour record of the
// document stores a colour of the document's own profile converted into
// the built-in profile of its kind (and the document's profile is stored):
// the colours as the document holds them, without conversion or clipping:
//   uint32 count n, then n times: uint64 the file offset at which the
//   colour's record begins, and a colour record (PelorColorRecords.h) of
//   the document's colour kind with the colour's values in the document's
//   profile.
// Readers that know it take those colours, with the document's profile,
// for the records at those offsets; older ones read the records.
//
// 0x7F0008, in layer records with effects, written only when an effect of
// the emboss family has a style or a technique other than none and smooth
// (BaseEmboss::EffectParams): uint32 count n, then n times uint32 the
// effect's place among the records of the effects block (0 the first),
// uint8 its style (0 none, 1 pillow emboss, 2 stroke emboss) and uint8 its
// technique (0 smooth, 1 chisel hard, 2 chisel soft). Older readers draw
// such effects plain and smooth.
//
// 0x7F0009, in shapes records, written only when the stroke's width is not
// the whole number of pixels the stroke record holds (a file's 2.83 px or
// 0.4 px; the record keeps the nearest whole width, at least 1): the width
// as stored (4 bytes): float, more than 0 and at most 1,000,000. Older
// readers draw the stroke with the record's width.
//
// 0x7F000A, in every layer record, written only when the layer keeps one:
// a record of another file format's mask data kept with the layer's masks
// (Layer::MaskFileRecord: a PSD file's mask densities and feathers), in the
// layout of 0x7F0001.
//
// 0x7F000C, in every layer record, written only when the layer's name holds
// a NUL character (a PSD file's name ending in one), which the header's
// UTF-16 string, ended by 0, cannot: the name's UTF-16 units, every one
// (the whole block; 2 bytes a unit). Without its NULs it is the header's
// name. Older readers read the name without them.
//
// 0x7F000D, in layer records with effects, written only when an effect of
// the emboss family has a contour other than the linear one without
// antialiasing or noise (the gloss contour, BaseEmboss::EffectParams):
// uint32 count n, then n times uint32 the effect's place among the records
// of the effects block (0 the first) and the contour record of the effects
// block's records (UTF-16 name, uint32 noise, uint8 antialias, uint32 m, m
// x (double x, double y), m x uint8 flag). Older readers give such effects
// the linear contour.
//
// 0x7F000E, in every layer record, written only when the layer keeps one:
// a record of another file format's layer record blocks kept with the
// layer (Layer::BlocksFileRecord: a PSD record's sheet colour, blend
// interior, shape origination, its fill, stroke, vector mask and effects
// blocks as read, and what its reader made pixels of), in the layout of
// 0x7F0001. Older readers read the layer without it.
//
// 0x7F0010, in text records, written only when a character of the text has
// a letter spacing or its font's kerning set, which the text's HTML (block
// 7) does not hold: uint32 count n, then n times uint32 the position of a
// run's first character in the document, uint32 its length in characters,
// uint8 what the run holds (0 a letter spacing as a percentage of the
// font's advances, 1 a letter spacing in pixels added to each, 2 the font's
// kerning) and double its value (a percentage from 0 to 1,000,000, pixels
// at most 100,000 either way, 0 kerning off or 1 on). Older readers draw
// the text unspaced with the font's kerning.
//
// 0x7F0011, in text records, written only when the text's smoothing is
// another than the smooth kind (TextLayer::sDataHolder::Smoothing, which a
// file such as a PSD tells apart; drawn alike): uint8 1 sharp, 2 crisp, 3
// strong, 4 the platform's grey, 5 its LCD smoothing. Older readers take
// the text as smooth.
//
// Earlier files gave these blocks the ids 54 (a raster layer's kept PSD fill
// block: uint32 fill block key, uint32 name-source key, uint8 flags byte,
// uint32 vector-mask key, then the fill block's bytes), 51 (a shapes
// layer's kept PSD record, 19 bytes: uint32 name-source key, uint8 flags
// byte, uint8 held no pixels, uint32 fill block key, uint8 stroke block
// followed, uint32 vector-mask key, uint32 vector-mask flags), 52, 53 and
// 55 (the layouts of 0x7F0002, 0x7F0003 and 0x7F0004); they are still read
// where the current block is missing.
//
// Reading: a block shorter than its layout, or one of a fixed layout of
// another size, and a value outside its range are damage that names the
// block: the document reads on without what the block would add. An owner
// that lists one of these ids it does not hold, or a private id this
// reader does not know, is told as PelorBlockOwners.h says.

#include "datastorage/paths/VPaths.h"
#include "document/core/KeptFileRecord.h"
#include "document/effects/LayerEffect.h"
#include "fileformat/native/PelorContainer.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>


namespace Pelor::Document {
class BaseEmboss;
class Layer;
}

namespace Pelor::Document::FileFormat {

namespace BlockId {
enum : uint32_t {
    KeptRecord = 0x7F0001,
    LayerSettings = 0x7F0002,
    StrokeSide = 0x7F0003,
    StrokeMiterLimit = 0x7F0004,
    VectorMaskInitialFills = 0x7F0005,
    ShapesInitialFills = 0x7F0006,
    OwnSpaceColours = 0x7F0007,
    EmbossForms = 0x7F0008,
    StrokeWidth = 0x7F0009,
    KeptMaskRecord = 0x7F000A,
    LayerNameUnits = 0x7F000C,
    EmbossContours = 0x7F000D,
    KeptBlocksRecord = 0x7F000E,
    TextCharacterRuns = 0x7F0010,
    TextSmoothing = 0x7F0011,
    // The earlier ids, read only.
    ShapesFileRecordOld = 51,
    LayerSettingsOld = 52,
    StrokeSideOld = 53,
    RasterFileFillOld = 54,
    StrokeMiterLimitOld = 55,
};
} // namespace BlockId

// The private range.
inline constexpr uint32_t kFirstPrivateBlockId = 0x7F0000, kLastPrivateBlockId = 0x7FFFFF;

// The layer record a kept record is read from (Masks: the mask record of
// any layer record; Blocks: the blocks record of any layer record).
enum class KeptRecordOf { Raster, Shapes, Group, Masks, Blocks };
// Sub-block 0x7F0001 (0 bytes for an empty record, and for a PSD record
// that does not check as the reader checks it: the reader would read the
// layer without it, and the file read and saved again would not be the
// same bytes).
int64_t WriteKeptFileRecord(PelorFileStruct& structure, const KeptFileRecord& record, KeptRecordOf of);
// What a native save tells of a kept PSD record of the layer that it leaves
// out, as it does not check (WriteKeptFileRecord writes none of it):
// "layer 'Fill': the PSD fill record it was read from is not kept, as it
// does not check (<cause>); a PSD save writes the layer from its data".
// Empty for an empty record, one of another format, and one that checks.
QString KeptRecordLossLine(const QString& layerName, const KeptFileRecord& record, KeptRecordOf of);
// The kept record of a raster, shapes or group record: its sub-block
// 0x7F0001, else (raster and shapes) the earlier one of its kind made into
// the PSD record it holds; the mask record of a layer record: its sub-block
// 0x7F000A; the blocks record: its sub-block 0x7F000E. A block that does
// not check (its checksum, its size, or a PSD record that does not read
// back) is a damage line, prefixed by `what` ("the layer \"Fill\""), and no
// record is kept.
KeptFileRecord ReadKeptFileRecord(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                                  KeptRecordOf of, const QString& what, QStringList& damage);

// The initial-fill block of the paths (0 bytes when no path is one).
int64_t WriteInitialFills(PelorFileStruct& structure, const DataStorage::VPaths* paths);
// Marks the paths the block of the id lists; a block that does not fit its
// count, an index past the paths or another value is a damage line, and
// nothing of it is taken.
void ReadInitialFills(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, uint32_t id,
                      DataStorage::VPaths* paths, const QString& what, QStringList& damage);

// Sub-block 0x7F0008 (0 bytes when no effect needs it); `places` gives each
// effect's place in the effects block (-1 without a record), as
// WriteEffectList wrote them.
int64_t WriteEmbossForms(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                         const std::vector<int>& places);
// Gives the emboss-family effects just read their forms from sub-block
// 0x7F0008; `places` gives each effect's place in the effects block. A
// block that does not fit its count, a place of no emboss-family effect or
// a value outside its range is a damage line, and nothing of it is taken.
void ReadEmbossForms(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                     std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, const QString& what,
                     QStringList& damage);

// The emboss-family effects of `effects` that `listed` takes, each with its
// place as `places` gives it (those without a place left out), in order: what
// the emboss blocks 0x7F0008 and 0x7F000D list.
std::vector<std::pair<int, const BaseEmboss*>> ListedEmbosses(const std::vector<LayerEffect::ptr_t>& effects,
                                                              const std::vector<int>& places,
                                                              bool (*listed)(const BaseEmboss&));
// The index in `effects` of the emboss-family effect whose place is
// `place`; effects.size() where no effect, or one of another kind, has it.
size_t EmbossAtPlace(const std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, uint32_t place);

// Sub-block 0x7F000C (0 bytes for a name without a NUL character).
int64_t WriteLayerNameUnits(PelorFileStruct& structure, const QString& name);
// Gives the layer the name of sub-block 0x7F000C; a block of an odd size,
// or one whose name without its NULs is not the layer's, is a damage line,
// and the layer keeps the header's name.
void ReadLayerNameUnits(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, Layer& layer,
                        QStringList& damage);

// Sub-block 0x7F000D (0 bytes when no effect needs it; PelorEffectRecords.cpp);
// `places` as for WriteEmbossForms.
int64_t WriteEmbossContours(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                            const std::vector<int>& places);
// Gives the emboss-family effects just read their contours from sub-block
// 0x7F000D. A block that does not read to its end, a place of no
// emboss-family effect or bytes after its contours are a damage line, and
// nothing of it is taken.
void ReadEmbossContours(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                        std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, const QString& what,
                        QStringList& damage);

// "the layer \"Fill\": the layer settings in block 0x7f0002 at byte 1,234
// holds 6 bytes, where its layout has 5; the layer is read without it".
QString WrongSizeLine(BlockFileStruct& block, int64_t size, bool atLeast, const QString& what, const QString& kind);
// "the layer \"Fill\": the layer settings in block 0x7f0002 at byte 1,234
// give the fill opacity 2; it lies from 0 to 1 and is read as 1".
QString OutOfRangeLine(BlockFileStruct& block, const QString& what, const QString& kind, const QString& value);

// A block of a fixed layout: the first sub-block of the id, else of the
// earlier id, read by `read` when it holds the layout's `size` bytes; a
// block of another size is a damage line (prefixed by `what`, naming the
// block as `kind`) and is not read. False without a block or when it was
// damage.
template <class Read>
bool ReadFixedBlock(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, uint32_t id,
                    uint32_t earlierId, int64_t size, const QString& what, const QString& kind, QStringList& damage,
                    Read&& read)
{
    const BlockEntry* entry = FindBlock(directory, id);
    if (!entry)
        entry = FindBlock(directory, earlierId);
    if (!entry)
        return false;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    if (block.Size() != size) {
        damage << WrongSizeLine(block, size, false, what, kind);
        return false;
    }
    read(block);
    return true;
}

} // namespace Pelor::Document::FileFormat
