// The native format's own blocks in the private id range, and the earlier
// ids some of them had.

#include "fileformat/native/PelorPrivateBlocks.h"

#include "document/effects/Emboss.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorLayerRecords.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdMaskParameters.h"

#include <zlib.h>

#include <algorithm>
#include <tuple>

namespace Pelor::Document::FileFormat {

namespace {

// Writes and reads the optional blocks that carry what a layer's main record does not: kept file
// records, initial fill marks of paths, emboss styles, and names with NUL characters. A writer
// returns the bytes it wrote, or 0 with nothing written when there is nothing to store. A reader
// looks its block up in the directory, passes silently when it is absent, and checks size and
// values before it hands over or changes anything; a refused block adds a line to the damage list.
// Blocks refer to list positions or to the header's name, so paths, effects and the name must be
// in place before their readers run.
constexpr int64_t kKeptRecordHeader = 8;
// The sum of the fields readShapesFileRecordOld takes: 4 + 1 + 1 + 4 + 1 + 4 + 4 = 19 bytes. The
// size is checked before the first read, so a change to those reads must change this number too.
constexpr int64_t kShapesFileRecordOldSize = 19;
// Two keys, a flag byte and the mask key, 4 + 4 + 1 + 4 = 13 bytes, ahead of a fill block that
// runs to the end.
constexpr int64_t kRasterFileFillOldHeader = 13;

// Plain zlib CRC-32 started from 0. Writer and reader both go through here, so stored and computed
// values stay comparable.
uint32_t crcOf(const QByteArray& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Pads to eight hex digits, so 0x1a2b shows as 0x00001a2b and two checksums in one message line
// up.
QString crcText(uint32_t value) { return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0')); }

// Whether the block holds `size` bytes (at least that many with atLeast);
// `damage` gets why not.
bool blockOfSize(BlockFileStruct& block, int64_t size, bool atLeast, const QString& what, const QString& kind,
                 QStringList& damage)
{
    // Size() is the length of the whole block, not what is left after reading, so this check
    // belongs before the first read and keeps the fixed fields that follow within the block.
    const int64_t held = block.Size();
    if (held == size || (atLeast && held > size))
        return true;
    damage << WrongSizeLine(block, size, atLeast, what, kind);
    return false;
}

// The PSD record an earlier block held, checked as a save would check it.
KeptFileRecord checkedPsdRecord(const PsdKeptRecord& record, BlockFileStruct& block, const QString& what,
                                QStringList& damage)
{
    // Turns the fields into the present kept form and parses that form back at once. Callers
    // therefore get the same kind of record from an old block as from a new one, or an empty
    // record when it would not read back.
    const KeptFileRecord kept = KeepPsdRecord(record);
    PsdKeptRecord back;
    QString why;
    if (ReadPsdKeptRecord(kept, back, &why))
        return kept;
    damage << QStringLiteral("%1: the kept PSD record in %2 does not check (%3); the layer is read without it")
                  .arg(what, block.Described(), why);
    return KeptFileRecord();
}

// Converts the fixed-size old shape block. The reads follow the stored field order, and the two
// yes-or-no bytes are held raw until all fields are read, so that a value such as 2 can be refused
// instead of being turned into true.
KeptFileRecord readShapesFileRecordOld(BlockFileStruct& block, const QString& what, QStringList& damage)
{
    if (!blockOfSize(block, kShapesFileRecordOldSize, false, what, QStringLiteral("the kept PSD shape record"), damage))
        return KeptFileRecord();
    PsdKeptRecord record;
    record.kind = PsdKeptRecord::Shapes;
    record.sourceKey = block.ReadU32();
    record.flags = block.ReadU8();
    const uint8_t withoutPixels = block.ReadU8();
    record.fillKey = block.ReadU32();
    const uint8_t strokeBlock = block.ReadU8();
    record.maskKey = block.ReadU32();
    record.maskFlags = block.ReadU32();
    if (withoutPixels > 1 || strokeBlock > 1) {
        // When both bytes are out of range, only withoutPixels is named in the message.
        damage << QStringLiteral("%1: the kept PSD shape record in %2 gives %3 for a yes or no; the layer is read "
                                 "without it")
                      .arg(what, block.Described())
                      .arg(withoutPixels > 1 ? withoutPixels : strokeBlock);
        return KeptFileRecord();
    }
    record.withoutPixels = withoutPixels != 0;
    record.strokeBlock = strokeBlock != 0;
    return checkedPsdRecord(record, block, what, damage);
}

KeptFileRecord readRasterFileFillOld(BlockFileStruct& block, const QString& what, QStringList& damage)
{
    // The extra 1 asks for at least one byte of fill block after the header, so the smallest
    // accepted block has 14 bytes.
    if (!blockOfSize(block, kRasterFileFillOldHeader + 1, true, what, QStringLiteral("the kept PSD fill block"),
                     damage))
        return KeptFileRecord();
    PsdKeptRecord record;
    record.kind = PsdKeptRecord::Pixels;
    record.fillKey = block.ReadU32();
    record.sourceKey = block.ReadU32();
    record.flags = block.ReadU8();
    record.maskKey = block.ReadU32();
    // The fill block has no length of its own: it is whatever follows the 13 header bytes. A block
    // of 40 bytes gives a fill block of 27.
    record.fillBlock = block.Read(block.Remaining());
    return checkedPsdRecord(record, block, what, damage);
}

// Whether the record, of a PSD file, reads back as the kind of record it is
// kept as (`why` gets why not); a record of another format checks.
bool psdRecordChecks(const KeptFileRecord& record, KeptRecordOf of, QString* why)
{
    // Only the PSD tag has parsers here; a record with another tag passes unparsed, and its format
    // is left as it is.
    if (record.format != kPsdRecordTag)
        return true;
    PsdKeptRecord back;
    PsdMaskParameters parameters;
    PsdKeptBlocks blocks;
    // The parsed results are dropped; only success and the reason count. Raster, shape and group
    // records share the last parser. `why` may be null, as WriteKeptFileRecord passes it.
    return of == KeptRecordOf::Masks    ? ReadKeptPsdMaskParameters(record, parameters, why)
           : of == KeptRecordOf::Blocks ? ReadPsdKeptBlocks(record, blocks, why)
                                        : ReadPsdKeptRecord(record, back, why);
}

KeptFileRecord readKeptRecord(BlockFileStruct& block, KeptRecordOf of, const QString& what, QStringList& damage)
{
    // Eight header bytes, the format tag and the checksum, and at least one byte of content: 9
    // bytes is the least that passes.
    if (!blockOfSize(block, kKeptRecordHeader + 1, true, what, QStringLiteral("the kept file record"), damage))
        return KeptFileRecord();
    KeptFileRecord record;
    record.format = block.ReadU32();
    const uint32_t stored = block.ReadU32();
    record.bytes = block.Read(block.Remaining());
    // The checksum covers the content after the header, just as the writer computes it. Including
    // the tag would make stored records fail.
    const uint32_t crc = crcOf(record.bytes);
    if (crc != stored) {
        damage << QStringLiteral("%1: the kept file record in %2 fails its checksum (%3 stored, %4 of its %5); "
                                 "the layer is read without it")
                      .arg(what, block.Described(), crcText(stored), crcText(crc),
                           countOf(record.bytes.size(), "byte", "bytes"));
        return KeptFileRecord();
    }
    // Parsed only after the checksum matches, so changed bytes are reported as a checksum failure
    // and this message is left for content that is intact but does not parse.
    if (QString why; !psdRecordChecks(record, of, &why)) {
        damage << QStringLiteral("%1: the kept PSD record in %2 does not check (%3); the layer is read without it")
                      .arg(what, block.Described(), why);
        return KeptFileRecord();
    }
    return record;
}

} // namespace

QString WrongSizeLine(BlockFileStruct& block, int64_t size, bool atLeast, const QString& what, const QString& kind)
{
    // All the texts go into one arg() call, which replaces the markers in a single pass, so a
    // layer name holding something like %4 is not itself filled in.
    return QStringLiteral("%1: %2 in %3 holds %4, where its layout has %5%6; the layer is read without it")
        .arg(what, kind, block.Described(), countOf(block.Size(), "byte", "bytes"), atLeast ? QStringLiteral("at least ") : QString(),
             countText(size));
}

// Unlike WrongSizeLine, this adds no consequence for the layer: the caller's `value` has to finish
// the sentence after "give" and say what is read instead.
QString OutOfRangeLine(BlockFileStruct& block, const QString& what, const QString& kind, const QString& value)
{
    return QStringLiteral("%1: %2 in %3 give %4").arg(what, kind, block.Described(), value);
}

int64_t WriteKeptFileRecord(PelorFileStruct& structure, const KeptFileRecord& record, KeptRecordOf of)
{
    // The same test the reader applies, so a PSD record that would be refused on reading is not
    // written. KeptRecordLossLine makes the same decision to report it; the two conditions must
    // stay in step, or a record could be dropped without a line.
    if (record.IsEmpty() || !psdRecordChecks(record, of, nullptr))
        return 0;
    const int64_t bytes = structure.WriteU32(record.format) + structure.WriteU32(crcOf(record.bytes));
    return bytes + structure.WriteBytes(record.bytes.constData(), record.bytes.size());
}

QString KeptRecordLossLine(const QString& layerName, const KeptFileRecord& record, KeptRecordOf of)
{
    QString why;
    // An empty record loses nothing and gets no line; an empty result means there is nothing to
    // report.
    if (record.IsEmpty() || psdRecordChecks(record, of, &why))
        return QString();
    // Mask parameters and blocks are plural, the others singular. The verb here must agree with
    // the "they do" or "it does" chosen below: "... are not kept, as they do not check".
    const QString kept = of == KeptRecordOf::Masks    ? QStringLiteral("the PSD mask parameters it was read with are")
                         : of == KeptRecordOf::Blocks ? QStringLiteral("the PSD blocks it was read with are")
                         : of == KeptRecordOf::Shapes ? QStringLiteral("the PSD shape record it was read from is")
                         : of == KeptRecordOf::Group  ? QStringLiteral("the PSD artboard record it was read from is")
                                                      : QStringLiteral("the PSD fill record it was read from is");
    return PsdSaveLossLine(layerName, QStringLiteral("%1 not kept, as %2 not check (%3); a PSD save writes the layer "
                                                     "from its data")
                                          .arg(kept, of == KeptRecordOf::Masks || of == KeptRecordOf::Blocks
                                                         ? QStringLiteral("they do")
                                                         : QStringLiteral("it does"),
                                               why));
}

// Stores only the marked paths, by their position in the list. Null entries are skipped but still
// counted, so with a null at 0 and a marked path at 1 the stored index is 1. The block takes 4 + 5
// bytes a mark: 14 bytes for two.
int64_t WriteInitialFills(PelorFileStruct& structure, const DataStorage::VPaths* paths)
{
    std::vector<std::pair<uint32_t, uint8_t>> marked;
    if (paths)
        for (size_t k = 0; k < paths->size(); ++k)
            if ((*paths)[k] && (*paths)[k]->isInitialFill())
                marked.emplace_back(uint32_t(k), uint8_t((*paths)[k]->initialFill()));
    if (marked.empty())
        return 0;
    int64_t bytes = structure.WriteU32(uint32_t(marked.size()));
    for (const auto& [index, fill] : marked)
        bytes += structure.WriteU32(index) + structure.WriteU8(fill);
    return bytes;
}

void ReadInitialFills(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, uint32_t id,
                      DataStorage::VPaths* paths, const QString& what, QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, id);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    const QString kind = QStringLiteral("the initial fills of the paths");
    if (!blockOfSize(block, 4, true, what, kind, damage))
        return;
    const uint32_t count = block.ReadU32();
    // Computed in 64 bits because the count comes from the file. In 32 bits, 858993460 * 5 would
    // wrap to 4, and an 8-byte block would pass for one with that many entries.
    const int64_t size = 4 + 5 * int64_t(count);
    if (block.Size() != size) {
        damage << WrongSizeLine(block, size, false, what, kind);
        return;
    }
    // With no path list this is 0, so the index test below refuses every entry before the null
    // pointer is used.
    const size_t held = paths ? paths->size() : 0;
    std::vector<std::pair<uint32_t, uint8_t>> marked;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = block.ReadU32();
        const uint8_t fill = block.ReadU8();
        if (index >= held || !(*paths)[index] ||
            (fill != DataStorage::VPath::InitialFillEveryPixel && fill != DataStorage::VPath::InitialFillUnderSubtraction)) {
            damage << OutOfRangeLine(block, what, kind,
                                     QStringLiteral("path %1 of %2 the initial fill %3; the paths are read as paths of "
                                                    "their own")
                                         .arg(index)
                                         .arg(held)
                                         .arg(fill));
            // One bad entry drops the whole block. The marks gathered so far have not touched the
            // paths, so none of them stays half applied.
            return;
        }
        marked.emplace_back(index, fill);
    }
    // Applied only once all entries have passed. If an index is stored twice, the later fill
    // stands.
    for (const auto& [index, fill] : marked)
        (*paths)[index]->setInitialFill(fill);
}

// Pairs effects[k] with places[k] and stops at the shorter list. Effects with a negative place,
// effects that are not embosses and those `listed` turns down are left out. The pointers returned
// belong to `effects` and are valid only while those effects live.
std::vector<std::pair<int, const BaseEmboss*>> ListedEmbosses(const std::vector<LayerEffect::ptr_t>& effects,
                                                              const std::vector<int>& places,
                                                              bool (*listed)(const BaseEmboss&))
{
    std::vector<std::pair<int, const BaseEmboss*>> out;
    for (size_t k = 0; k < effects.size() && k < places.size(); ++k)
        if (const auto* emboss = dynamic_cast<const BaseEmboss*>(effects[k].get());
            emboss && places[k] >= 0 && listed(*emboss))
            out.emplace_back(places[k], emboss);
    return out;
}

size_t EmbossAtPlace(const std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, uint32_t place)
{
    // Compared as 64-bit numbers so that a stored place of 4294967295 does not match a place of
    // -1, as it would after conversion to unsigned.
    const size_t index = size_t(
        std::find_if(places.begin(), places.end(), [&](int p) { return int64_t(p) == int64_t(place); }) -
        places.begin());
    // effects.size() stands for "no emboss there", so callers test the result against it before
    // indexing.
    return index < effects.size() && dynamic_cast<const BaseEmboss*>(effects[index].get()) ? index : effects.size();
}

int64_t WriteEmbossForms(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                         const std::vector<int>& places)
{
    // Embosses with style and technique both 0 are not stored, since those are the values the
    // reader leaves standing for effects the block does not name. If all are 0, no block is
    // written.
    const auto listed = ListedEmbosses(effects, places, [](const BaseEmboss& emboss) {
        return emboss.params.style != 0 || emboss.params.technique != 0;
    });
    if (listed.empty())
        return 0;
    int64_t bytes = structure.WriteU32(uint32_t(listed.size()));
    for (const auto& [place, emboss] : listed) {
        bytes += structure.WriteU32(uint32_t(place));
        // Clamped to the range ReadEmbossForms accepts, as one value above 2 would make it refuse
        // the whole block. A technique of 5 is stored as 2, a style of -1 as 0.
        bytes += structure.WriteU8(uint8_t(std::clamp(emboss->params.style, 0, 2)));
        bytes += structure.WriteU8(uint8_t(std::clamp(emboss->params.technique, 0, 2)));
    }
    return bytes;
}

void ReadEmbossForms(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                     std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, const QString& what,
                     QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::EmbossForms);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    const QString kind = QStringLiteral("the styles of the emboss effects");
    if (!blockOfSize(block, 4, true, what, kind, damage))
        return;
    const uint32_t count = block.ReadU32();
    // Each entry is a 4-byte place and two single bytes, so two embosses make 4 + 6 * 2 = 16
    // bytes. The exact match keeps the reads below from running past the block.
    const int64_t size = 4 + 6 * int64_t(count);
    if (block.Size() != size) {
        damage << WrongSizeLine(block, size, false, what, kind);
        return;
    }
    // Holds pointers to the elements of `effects`, so that vector must not grow or shrink before
    // the last loop has run.
    std::vector<std::tuple<LayerEffect::ptr_t*, int, int>> forms;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t place = block.ReadU32();
        const uint8_t style = block.ReadU8();
        const uint8_t technique = block.ReadU8();
        const size_t index = EmbossAtPlace(effects, places, place);
        const bool emboss = index < effects.size();
        if (!emboss || style > 2 || technique > 2) {
            damage << OutOfRangeLine(block, what, kind,
                                     QStringLiteral("effect %1 the style %2 and the technique %3, where %4; the "
                                                    "effects are read plain and smooth")
                                         .arg(place)
                                         .arg(style)
                                         .arg(technique)
                                         .arg(emboss ? QStringLiteral("both lie from 0 to 2")
                                                     : QStringLiteral("that effect is no emboss, bevel or scarf")));
            return;
        }
        // Only checked entries get here; a bad one returns above with all effects unchanged.
        forms.emplace_back(&effects[index], style, technique);
    }
    for (auto& [effect, style, technique] : forms) {
        // The cast needs no test, because EmbossAtPlace has already found this element to be an
        // emboss. The parameters are set through the pointer Detach() returns, not through the one
        // held before it.
        auto* emboss = static_cast<BaseEmboss*>(effect->Detach());
        emboss->params.style = style;
        emboss->params.technique = technique;
    }
}

int64_t WriteLayerNameUnits(PelorFileStruct& structure, const QString& name)
{
    // Names without a NUL need no block, as the header's name already holds all of their
    // characters.
    if (!name.contains(QChar(0)))
        return 0;
    // The length is passed explicitly, because a NUL inside the name would end a terminated string
    // early. "A", NUL, "B" goes out as three units, 6 bytes.
    return structure.WriteU16Array(reinterpret_cast<const uint16_t*>(name.utf16()), int64_t(name.size()));
}

void ReadLayerNameUnits(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, Layer& layer,
                        QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::LayerNameUnits);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    const QString what = LayerNamed(layer), kind = QStringLiteral("the name with its NUL characters");
    // The name is stored as bare 16-bit units without a count, so the block's size gives the
    // length and an odd size cannot be valid.
    if (block.Size() % 2 != 0) {
        damage << QStringLiteral("%1: %2 in %3 holds %4, where its layout has 2 a character; the layer keeps "
                                 "the name of its header")
                      .arg(what, kind, block.Described(), countOf(block.Size(), "byte", "bytes"));
        return;
    }
    std::vector<uint16_t> units(size_t(block.Size() / 2));
    for (uint16_t& unit : units)
        unit = block.ReadU16();
    // Given the unit count, fromUtf16 keeps embedded NULs instead of stopping at the first.
    const QString name = QString::fromUtf16(units.data(), int(units.size()));
    QString without = name;
    without.remove(QChar(0));
    // The header's name must already be set on the layer, since it decides whether the block still
    // belongs to it. Units "A", NUL, "B" are taken for a header name of "AB"; if the header says
    // "AC", the header's name stays.
    if (without != layer.Name()) {
        damage << OutOfRangeLine(block, what, kind,
                                 QStringLiteral("a name that is not the header's without its NUL characters; the "
                                                "layer keeps the name of its header"));
        return;
    }
    layer.SetName(name);
}

KeptFileRecord ReadKeptFileRecord(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                                  KeptRecordOf of, const QString& what, QStringList& damage)
{
    // Masks and blocks have ids of their own, so a layer can hold them beside its main record.
    // Raster, shapes and group share one id.
    const uint32_t id = of == KeptRecordOf::Masks    ? uint32_t(BlockId::KeptMaskRecord)
                        : of == KeptRecordOf::Blocks ? uint32_t(BlockId::KeptBlocksRecord)
                                                     : uint32_t(BlockId::KeptRecord);
    if (const BlockEntry* entry = FindBlock(directory, id)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        // A block under the present id decides the result even when it is refused: an older block
        // is not tried after it.
        return readKeptRecord(block, of, what, damage);
    }
    // Only raster and shape records have an older block to fall back on; for the other kinds, no
    // block simply means no record and is not damage.
    if (of != KeptRecordOf::Raster && of != KeptRecordOf::Shapes)
        return KeptFileRecord();
    const bool shapes = of == KeptRecordOf::Shapes;
    const uint32_t old = shapes ? BlockId::ShapesFileRecordOld : BlockId::RasterFileFillOld;
    if (const BlockEntry* entry = FindBlock(directory, old)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        return shapes ? readShapesFileRecordOld(block, what, damage) : readRasterFileFillOld(block, what, damage);
    }
    return KeptFileRecord();
}

} // namespace Pelor::Document::FileFormat
