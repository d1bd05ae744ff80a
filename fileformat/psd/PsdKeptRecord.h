#pragma once

// A fill or shape record of a PSD file kept with the layer it became
// (KeptFileRecord tagged "8BPS"), so that a PSD save writes that layer as
// the record again: what the record's pixels or its shapes data do not
// hold; or the artboard block of a group. The bytes, in the format's byte
// order:
//
//   uint8  layout, 1
//   uint8  what the layer became: 1 the record's pixels (a fill this
//          reader does not draw, a pattern or a noise gradient: its fill
//          block kept as read), 2 shapes drawn from the fill block's data,
//          3 a group of an artboard (its block kept as read in the fill
//          block's place; the other fields 0)
//   uint32 the name-source key ("shap", "cont"; 0 for none)
//   uint8  the record's flags byte
//   uint8  bits: 1 the record held no pixels, 2 a stroke block followed the
//          fill block (shapes only)
//   uint32 the fill block's key: "PtFl", "vscg" (a pattern as a stroke's
//          content) or "GdFl" (a noise gradient) for pixels; "SoCo", "GdFl"
//          or the stroke content block "vscg" for shapes; "artb", "artd" or
//          "abdd" for an artboard
//   uint32 the vector-mask block's key ("vmsk", "vsms"; 0 for none)
//   uint32 the vector-mask flags (0x1 inverted, 0x2 not linked, 0x4
//          disabled; shapes only: a raster layer keeps its vector mask)
//   uint32 n, then the n bytes of the fill block as read (pixels and
//          artboards; none for shapes, whose fill block is written from
//          their data)
//
// ReadPsdKeptRecord checks all of it before a save uses it: a layout or
// kind it does not know, a key or bit outside its set, a length that is
// not the bytes there, or a fill block whose descriptor does not read by
// the format's rules (PsdKeptGrammarTrouble's) or lacks the pattern it names (or the noise form of its gradient, or the
// rectangle of an artboard) is refused with the cause.

#include "app/Geometry.h"
#include "document/core/KeptFileRecord.h"
#include "fileformat/psd/PsdKeys.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Pelor::Document {
class DocumentData;
}

namespace Pelor::Document::FileFormat {

inline constexpr uint32_t kPsdRecordTag = fourCC("8BPS");

struct PsdKeptRecord {
    enum Kind : uint8_t { Pixels = 1, Shapes = 2, Artboard = 3 };

    uint8_t kind = Pixels;
    uint32_t sourceKey = 0;
    uint8_t flags = 0;
    bool withoutPixels = false;
    uint32_t fillKey = 0;
    bool strokeBlock = false;
    uint32_t maskKey = 0;
    uint32_t maskFlags = 0;
    QByteArray fillBlock;
};

// The record as this format's reader keeps it from the file it reads
// (KeptFileRecord::asRead).
inline KeptFileRecord AsRead(KeptFileRecord record)
{
    record.asRead = true;
    return record;
}

// The record's bytes, tagged.
KeptFileRecord KeepPsdRecord(const PsdKeptRecord& record);
// The record the kept bytes hold: false, with the cause in why, when they
// are not PSD's or do not check.
bool ReadPsdKeptRecord(const KeptFileRecord& kept, PsdKeptRecord& record, QString* why);
// The rectangle of an artboard record that checked; empty for another kind.
IRect KeptArtboardRect(const PsdKeptRecord& record);

// The blocks of a PSD layer record kept with the layer they were read into
// (its blocks record, Layer::BlocksFileRecord, tagged "8BPS"), so that a
// PSD save writes each block again as read while what it stands for is
// what it was when read; the record's rectangle and Pascal name on the
// same terms; and the record's blocks that the reader turned into the
// layer's pixels (a type layer, a smart object, an adjustment this reader
// does not carry), which a save tells. What a block stands for, its guard,
// is checked by a fingerprint: the CRC-32 of what this writer writes for it
// from the layer as it was read (the vector mask block's body, the
// fill's, the stroke's, the effects', the knockout's, the section's, the
// locks', the adjustment's); a block whose fingerprint is not that of the
// layer being saved, whose body does not read to its end by the format's
// rules (PsdKeptGrammarTrouble), or whose body read as a load reads it does
// not give that fingerprint again (PsdFileStruct::keptBodyTrouble) is
// written from the layer instead. The bytes, big-endian:
//
//   uint8  layout, 1
//   uint32 n, then n blocks: uint32 key, uint8 guard (below), uint32 the
//          fingerprint (0 for guard 0), uint32 length, the block's body as
//          read
//   uint32 d, then d blocks of the group's closing divider record, as
//          above, all of guard 0 ("lclr" and "lyid" only)
//   uint32 m, then m keys of blocks turned into pixels ("TySh", "PlLd",
//          "SoLd", "SoLE", and the adjustment blocks "levl", "curv",
//          "expA" and the other kinds of PsdPixelsOfWords)
//   uint32 the fingerprint of the layer's name (the CRC-32 of its UTF-16
//          units, big-endian), uint8 p, then p bytes: the record's Pascal
//          name as read, written again while the layer's name is that one
//          (p is 0 where a save writes the same bytes; an empty name
//          as read where p is 0 and the fingerprint is not; a record read
//          without any name keeps p 0 and the fingerprint 0xFFFFFFFF)
//   uint8  1 when the record's rectangle follows (a raster layer's:
//          written again while the layer's pixels lie within it), 3 when
//          it follows and the record listed no transparency channel (a
//          background, written again without one while it is the bottom
//          layer, covers the page, is opaque and has no mask), else 0;
//          with 4 added when the record was read without a name, 8 when
//          the record's flags byte as read follows (an adjustment's or a
//          group's):
//          uint8 those flags; then, with 1, int32 left, top, right, bottom
//
// Guards and the keys each takes: 0 none, always written ("lclr" the
// sheet colour, 8 bytes; "lyid" the record's id, 4 bytes, which the save
// gives the record again where no other layer was read with it; "tsly" transparency shapes the layer, "infx"
// blend interior elements, "lyvr" the layer version, "sn2P" the shape's
// aligned edges, "vowv" a further origination setting, "lmgm" the layer
// mask as global mask, "vmgm" the vector mask hiding the effects, 4 bytes
// each; "fxrp" the reference point, 16 bytes: two doubles); 1 the
// vector mask ("vmsk", "vsms", "vogk" the shape's origination, "vstk" of a
// layer that is no shapes layer); 2 the knockout ("knko", 4 bytes); 3 the
// section ("lsct", "lsdk": a group's, or a layer's of type 0); 4 the fill ("SoCo", "GdFl", "vscg"); 5 the stroke
// ("vstk"); 6 the effects ("lfx2", "lmfx", "lfxs", "lrFX"); 7 the locks
// ("lspf", 4 bytes); 8 the adjustment of an adjustment layer ("hue2", 100
// bytes, and "CgEd" the editor's further data of it); 9 whether clipped
// layers blend as a group ("clbl", 4 bytes: one written as read while the
// setting is the one read, 0 too, which a save would otherwise leave out). A key comes once in a list. ReadPsdKeptBlocks checks
// all of it before a save uses it: a layout it does not know, a key
// outside its guard's set or given twice, a length that is not the bytes
// there or not the fixed size of its key, a body whose descriptor does not
// read, an unknown key turned into pixels, an inverted rectangle, or bytes
// after the record are refused with the cause.
enum PsdBlockGuard : uint8_t {
    GuardNone = 0,
    GuardVectorMask = 1,
    GuardKnockout = 2,
    GuardSection = 3,
    GuardFill = 4,
    GuardStroke = 5,
    GuardEffects = 6,
    GuardLocks = 7,
    GuardAdjustment = 8,
    GuardClipping = 9,
};

struct PsdKeptBlock {
    uint32_t key = 0;
    uint8_t guard = GuardNone;
    uint32_t fingerprint = 0;
    QByteArray body;
};

struct PsdKeptBlocks {
    std::vector<PsdKeptBlock> blocks;
    std::vector<PsdKeptBlock> dividerBlocks;
    std::vector<uint32_t> pixelsOf;
    uint32_t nameFingerprint = 0;
    QByteArray pascalName;
    // Read without a name, Pascal and Unicode alike, and given one on
    // opening (nameFingerprint's): while the layer has that name a save
    // writes none, as it was read.
    bool nameEmptyAsRead = false;
    bool hasRect = false;
    IRect rect;
    bool withoutTransparency = false;
    // The record's flags byte as read (an adjustment layer's or a group's:
    // whether its pixel data are marked irrelevant to the picture, 0x10
    // with 0x8),
    // written again but for the visibility and transparency-lock bits,
    // which the layer gives.
    bool hasRecordFlags = false;
    uint8_t recordFlags = 0;
    // Kept by this format's reader from the file it read (KeptFileRecord::
    // asRead); not stored.
    bool asRead = false;

    bool IsEmpty() const
    {
        return blocks.empty() && dividerBlocks.empty() && pixelsOf.empty() && pascalName.isEmpty() &&
               nameFingerprint == 0 && !hasRect && !hasRecordFlags;
    }
    // The blocks of the guard, in the order they were read.
    std::vector<const PsdKeptBlock*> Of(uint8_t guard) const;
    // The block of the key; null without one.
    const PsdKeptBlock* Find(uint32_t key) const;
};

// The name fingerprint a record read without a name kept before it kept the
// name opening gives it (nameEmptyAsRead); a save of such a record tells
// that the layer goes out under the name it has.
inline constexpr uint32_t kPsdEmptyNameRead = 0xFFFFFFFFu;

// The CRC-32 of the bytes; of a name, of its UTF-16 units, big-endian.
uint32_t PsdFingerprint(const QByteArray& bytes);
uint32_t PsdNameFingerprint(const QString& name);
// The fingerprint of what this writer writes for what a block of the guard
// stands for: its CRC-32; for the vector mask, of its paths alone (its
// flags are written as the layer has them) with the knots to a 65,536th of
// the page (the doubles of a mask placed again differ in their last bits).
uint32_t PsdGuardFingerprint(uint8_t guard, const QByteArray& ours);
// The blocks record (empty for no blocks).
KeptFileRecord KeepPsdBlocks(const PsdKeptBlocks& blocks);
// The blocks a blocks record holds; false, with the cause in why, when it is
// not PSD's or does not check.
bool ReadPsdKeptBlocks(const KeptFileRecord& kept, PsdKeptBlocks& blocks, QString* why);
// The guard of a block the reader keeps as read in a record of a layer of
// the kind (shapes or not); -1 for a key it does not keep.
int PsdBlockGuardOf(uint32_t key, bool shapes);
// Why the body does not check as a kept block of the key (a fixed size it
// does not have, a descriptor that does not read); empty where it does.
// The reader keeps only blocks that check.
QString PsdKeptBlockTrouble(uint32_t key, const QByteArray& body);
// A block of a fixed size the reader keeps as read and a save writes so
// (the sheet colour "lclr", the switches "tsly", "infx", "lmgm", "vmgm",
// "sn2P", "vowv", "clbl", the knockout "knko", the locks "lspf", the
// version "lyvr", the id "lyid", the reference point "fxrp") of another
// size, as psd-tools reads it: from its first bytes where it is longer,
// its first byte padded with zeros for a switch or knockout of one to three,
// none (empty) where it is too short for its value; damage then says so in
// words that follow "record N's "lclr" block ". Any other block, or one of
// its size, comes back as it is, damage empty.
QByteArray PsdFixedBlockAsRead(uint32_t key, const QByteArray& body, QString* damage);
// Why the body does not read, to its last byte, by the format's rules for
// blocks of the key, in words that follow "as it does not read by the
// format's rules: " ("a path record of selector 9"); empty where it does.
// Beyond PsdKeptBlockTrouble: a descriptor of no key given twice in one
// object, with nothing but zeros after it; path records of the defined
// selectors (the fill rule, the initial fill and the clipboard once at most,
// knots only within a subpath of their kind and as many as its length
// record gives), zeros after them; old-style effects of the known kinds,
// each once and of the length of its version; a section of a known type,
// blend key and subtype; a flag of 0 or 1 (a knockout of 0 to 2) and zeros
// after it; a sheet colour of 0 to 7; a hue/saturation block of version 2, 100 or 136 bytes, with a
// colorize flag of 0 or 1. What a save writes as read reads so in every
// reader.
QString PsdKeptGrammarTrouble(uint32_t key, const QByteArray& body);
// What a block turned into pixels was, in the words of a save that tells it
// ("its type", "its smart object", "its levels adjustment"); empty for a
// key that is none of those.
QString PsdPixelsOfWords(uint32_t key);
// Whether the key is that of an adjustment layer's block.
bool IsPsdAdjustmentKey(uint32_t key);
// Whether the key is that of a placed-layer or smart-object block ("PlLd",
// its older form "plLd", "SoLd", "SoLE").
bool IsPsdSmartObjectKey(uint32_t key);

// A save without the profile: the records and blocks kept with the layers
// of `converted`, the document `original` with its colours in the working
// profile (DocumentInWorkingProfile), get every colour they hold converted
// as the layers' are, in its own kind, written over its values; the blocks
// of a guard that stood for the layer as it was then stand for it as
// converted (their fingerprints taken for a page of the document's size at
// the resolution a PSD save writes), and go out as read but for their
// colours. The PSD and native saves without the profile call it.
void PsdKeptRecordsInWorkingProfile(const DocumentData& original, DocumentData& converted);

// A line of what a PSD save tells of a layer it writes otherwise than it
// was read: "layer 'TEXT': its type is saved as pixels". Every such line
// is made here.
QString PsdSaveLossLine(const QString& layerName, const QString& lost);

} // namespace Pelor::Document::FileFormat
