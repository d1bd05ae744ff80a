// The text, text-on-path and shapes layer records. Their pixels are not
// stored, but for shapes that show the pixels a file gave them: after
// reading, each layer renders its plane from its data.
//
// Transform head: float angle, double scale x, scale y, shear x, shear y,
// perspective x, perspective y (the layer transform's parameters in order).
//
// Text (0x800018; older 0x800011 with integer frame sizes and no position,
// 0x800009 also without the perspective terms): the common header, double
// frame width and height, the transform head, double position x, y (the
// unwarped frame's corner), double resolution x, y, uint8 antialias. Sub-
// blocks: 8 the default font (UTF-16 family, float point size, uint32
// weight, uint8 capitalization, uint8 style bits: 1 italic, 2 underline, 4
// strike-out, 8 prefer antialias), 7 the document as HTML in a compressed
// text record, 42 the warp (int32 bend, horizontal and vertical distortion,
// uint8 style, uint8 vertical), written only where the warp is not the
// default one (no style, bend 50, no distortions), and
// 0x7F0010 the letter spacing and kerning the HTML does not hold and 0x7F0011 the kind
// of smoothing (PelorPrivateBlocks.h).
//
// Text on a path (0x800016; older 0x800015 and 0x800014 begin with the
// uint32 id of the shapes layer whose path they follow and carry two
// dropped doubles after the resolution; 0x800014 has a text colour instead
// of fill and stroke): double resolution x, y, UTF-16 font family, int32
// point size, int32 weight, uint8 italic, int32 capitalization, int32
// vertical alignment, int32 path flags, uint8 antialias, int32 alignment,
// offset, baseline shift, letter spacing, the fill, the stroke, double
// window start and end. Sub-blocks: 31 and 32 the gradient of a gradient
// fill, 6 the text as UTF-16, 39 the path record.
//
// Shapes (0x80000b): the common header, the fill, the stroke. Sub-blocks:
// 31 and 32 for a gradient fill, 38 the geometry (double origin x, y, the
// transform head, uint32 count and the vector paths in form 4); older
// geometry 37, 36, 33 (read only: float angle, double scale x, y, shear x,
// y, the paths in form 3, 2, 1; the origin is the header's offset plus the
// stroke's reach). Shapes that show the pixels a file gave them (not yet
// drawn again) keep them in a layer plane 0x800002 before those blocks, at
// the header's offset: read back, they show them again, and readers that
// pass the block over draw the shapes. Shapes read from another format's
// fill or shape record keep it (PelorPrivateBlocks.h), so that they are
// saved in that format as the record again. A stroke inside or outside the
// shape (not centred on its outline), SVG's miter join with its limit and a
// width that is no whole number of pixels have blocks of the format's own
// (PelorPrivateBlocks.h too).
//
// Fill: uint8 kind (0 none, 1 colour, 2 gradient), a colour record whose
// alpha carries the opacity unless the kind is 2, uint8 align with layer.
// Stroke: uint8 kind (0, 1, 2), uint8 cap (1 flat, 2 square, 3 round),
// uint8 join (1 miter, 2 bevel, 3 round), int32 width, colour, int32
// opacity, uint8 pen style (1 solid, 2 to 5, 6 custom with a uint32 count
// and float dashes).
//
// Fonts need the GUI application: without one, a text or text-on-path
// record fails the load with "Read error!". Dash counts beyond the bytes
// left are "Damaged file!".

#include "fileformat/native/PelorLayerRecords.h"

#include "app/VisibleText.h"
#include "datastorage/core/ElementTypes.h"
#include "document/effects/BufferManager.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorColorRecords.h"
#include "fileformat/native/PelorCompressedText.h"
#include "fileformat/native/PelorPaths.h"
#include "fileformat/native/PelorPrivateBlocks.h"
#include "fileformat/psd/PsdKeptRecord.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Pelor::Document::FileFormat {

using DataStorage::ColorExchange;
using DataStorage::PixelPlane;
using Buffers = DataStorage::tBufferMgr<PixelPlane>;

namespace {

// Where a colour kind keeps its alpha.
int alphaSlot(int kind)
{
    switch (kind) {
    case DataStorage::ColorSpace_RGB:
    case DataStorage::ColorSpace_LAB: return 3;
    case DataStorage::ColorSpace_CMYK: return 4;
    default: return 1;
    }
}

int storedKind(int kind) { return kind == 2 || kind == 1 ? kind : 0; }

// The widest stroke the width block holds (the widths a file's stroke
// record gives, in pixels).
constexpr float kMaxStrokeWidth = 1e6f;

int64_t writeHead(BaseReadWrite& structure, const LayerXForm::Params& p)
{
    int64_t bytes = structure.WriteFloat(p.angle);
    bytes += structure.WriteDouble(p.scaleX);
    bytes += structure.WriteDouble(p.scaleY);
    bytes += structure.WriteDouble(p.shearX);
    bytes += structure.WriteDouble(p.shearY);
    bytes += structure.WriteDouble(p.perspectiveX);
    return bytes + structure.WriteDouble(p.perspectiveY);
}

// The first five values of a transform head, or all seven; values that are
// not finite take the identity's.
LayerXForm::Params readHead(BlockFileStruct& view, bool withPerspective)
{
    const LayerXForm::Params identity;
    LayerXForm::Params p;
    const float angle = view.ReadFloat();
    p.angle = std::isfinite(angle) ? angle : identity.angle;
    p.scaleX = FiniteOr(view.ReadDouble(), identity.scaleX);
    p.scaleY = FiniteOr(view.ReadDouble(), identity.scaleY);
    p.shearX = FiniteOr(view.ReadDouble(), identity.shearX);
    p.shearY = FiniteOr(view.ReadDouble(), identity.shearY);
    if (withPerspective) {
        p.perspectiveX = FiniteOr(view.ReadDouble(), identity.perspectiveX);
        p.perspectiveY = FiniteOr(view.ReadDouble(), identity.perspectiveY);
    }
    return p;
}

int64_t writeFill(BaseReadWrite& structure, const ShapesFill& fill)
{
    const int kind = storedKind(fill.mode);
    int64_t bytes = structure.WriteU8(uint8_t(kind));
    ColorExchange color = fill.color;
    if (kind != 2 && color.colorSpace != DataStorage::ColorSpace_Unknown)
        color.values[alphaSlot(color.colorSpace)] = float(fill.opacity) / 100.0f;
    bytes += WriteColorRecord(structure, color);
    return bytes + structure.WriteU8(fill.alignWithLayer ? 1 : 0);
}

void readFill(BlockFileStruct& view, ShapesFill& fill)
{
    fill.mode = storedKind(view.ReadU8());
    fill.color = ReadColorRecord(view);
    if (fill.mode != 2 && fill.color.colorSpace != DataStorage::ColorSpace_Unknown) {
        float& alpha = fill.color.values[alphaSlot(fill.color.colorSpace)];
        fill.opacity = int(std::lround(alpha * 100.0f));
        alpha = 1.0f;
    }
    fill.alignWithLayer = view.ReadU8() != 0;
}

// The width a stroke record holds: whole pixels, one for a stroke thinner
// than a pixel (a width with a fraction has a block of its own).
float recordWidth(float width)
{
    return width > 0.0f ? std::max(1.0f, std::round(std::min(width, 1e9f))) : 0.0f;
}

int64_t writeStroke(BaseReadWrite& structure, const ShapesStroke& stroke)
{
    int64_t bytes = structure.WriteU8(uint8_t(storedKind(stroke.mode)));
    bytes += structure.WriteU8(stroke.capStyle == 0x10 ? 2 : stroke.capStyle == 0x20 ? 3 : 1);
    bytes += structure.WriteU8(stroke.joinStyle == 0x40 ? 2 : stroke.joinStyle == 0x80 ? 3 : 1);
    const float width = recordWidth(stroke.width);
    bytes += structure.WriteU32(uint32_t(width));
    bytes += WriteColorRecord(structure, stroke.color);
    bytes += structure.WriteU32(uint32_t(stroke.opacity));
    const int style = stroke.style >= 2 && stroke.style <= 6 ? stroke.style : 1;
    bytes += structure.WriteU8(uint8_t(style));
    if (style == 6) {
        bytes += structure.WriteU32(uint32_t(stroke.dashes.size()));
        for (float dash : stroke.dashes)
            bytes += structure.WriteFloat(dash);
    }
    return bytes;
}

void readStroke(BlockFileStruct& view, ShapesStroke& stroke)
{
    stroke.mode = storedKind(view.ReadU8());
    const uint8_t cap = view.ReadU8();
    stroke.capStyle = cap == 3 ? 0x20 : cap == 2 ? 0x10 : 0x00;
    const uint8_t join = view.ReadU8();
    stroke.joinStyle = join == 3 ? 0x80 : join == 2 ? 0x40 : 0x00;
    // As the writer stores it: none for a width of 0 or less, at most
    // 10^9 (a wider stroke would be read back narrower than it was read).
    stroke.width = recordWidth(float(int32_t(view.ReadU32())));
    stroke.color = ReadColorRecord(view);
    stroke.opacity = int32_t(view.ReadU32());
    const uint8_t style = view.ReadU8();
    stroke.style = style >= 2 && style <= 6 ? style : 1;
    stroke.dashes.clear();
    if (style == 6) {
        const uint32_t count = view.ReadU32();
        if (int64_t(count) * 4 > view.Remaining())
            damaged(view.CountBeyondEnd(count, 4, QStringLiteral("stroke dashes")));
        stroke.dashes.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            stroke.dashes.push_back(view.ReadFloat());
    }
}

// Sub-blocks 31 and 32 of a gradient fill.
void writeGradient(PelorFileStruct& structure, const ShapesFill& fill, SubBlockList& blocks)
{
    if (fill.mode != 2)
        return;
    blocks.Add(BlockId::GradientStops, WriteGradientStops(structure, fill.gradient));
    blocks.Add(BlockId::GradientGeometry, WriteGradientGeometry(structure, Private::GradientPlacementOf(fill)));
}

// A gradient fill's stops and geometry; a gradient fill without them, a
// stops block with bytes past its stops (of two or more) and a geometry
// block of another size than its layout are damage lines, and the gradient
// keeps its defaults there.
void readGradient(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase, ShapesFill& fill,
                  const QString& what, QStringList& damage)
{
    constexpr int64_t kGeometryBytes = 43;
    const auto missing = [&](uint32_t id, const char* kind) {
        if (fill.mode == 2)
            damage << QStringLiteral("%1: the gradient fill of %2 lists no %3, %4; the gradient keeps its defaults")
                          .arg(what, view.Described(), QLatin1String(kind), BlockName(id));
    };
    if (const BlockEntry* entry = FindBlock(directory, BlockId::GradientStops)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        // Of fewer than two stops nothing is read past the count.
        const uint32_t count = block.Size() >= 8 && block.Seek(4) ? block.ReadU32() : 0;
        block.Seek(0);
        DataStorage::GradientData stops = ReadGradientStops(block);
        if (count >= 2 && block.Remaining() > 0)
            damage << QStringLiteral("%1: the gradient stops in %2 end %3 before the block; the gradient keeps "
                                     "its default stops")
                          .arg(what, block.Described(), countOf(block.Remaining(), "byte", "bytes"));
        else
            fill.gradient = std::move(stops);
    } else {
        missing(BlockId::GradientStops, "gradient stops");
    }
    if (const BlockEntry* entry = FindBlock(directory, BlockId::GradientGeometry)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        if (block.Size() != kGeometryBytes) {
            damage << WrongSizeLine(block, kGeometryBytes, false, what, QStringLiteral("the gradient geometry"));
            return;
        }
        DataStorage::GradientPlacement g = ReadGradientGeometry(block);
        // A length factor of 0 or less lays the gradient nowhere.
        if (!(g.scale > 0)) {
            damage << OutOfRangeLine(block, what, QStringLiteral("the gradient geometry"),
                                     QStringLiteral("the scale %1, where a gradient's length factor is more than 0; "
                                                    "it is read as 1")
                                         .arg(g.scale));
            g.scale = 1.0;
        }
        fill.opacity = g.value1;
        fill.gradientReserved = g.value2;
        fill.reverse = g.reverse;
        fill.dither = g.dither;
        fill.gradientType = g.shape;
        fill.offsetX = g.offsetX;
        fill.offsetY = g.offsetY;
        fill.angle = g.angle;
        fill.scale = g.scale;
    } else {
        missing(BlockId::GradientGeometry, "gradient geometry");
    }
}

// A plane to render a vector layer into: the document's colour channels with
// alpha, its element type and profile, of no size yet.
PixelPlane::ptr_t emptyLayerPlane(const DocumentData& document)
{
    const int type = DataStorage::isStandardElementType(document.ColorType()) ? document.ColorType()
                                                                                 : DataStorage::ElementType::UInt8;
    const DataStorage::ChannelSet channels((document.Channels().bits() & 0x1FFEu) | 0x2000u);
    return PixelPlane::ptr_t(new PixelPlane(channels, type, ISize(), document.Profile()));
}

void requireGuiApplication()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throwFormatError("Read error!", QStringLiteral("a text layer is laid out with the fonts of the GUI "
                                                       "application, and this process has none"));
}

int64_t writeFont(BaseReadWrite& structure, const QFont& font)
{
    int64_t bytes = WriteUtf16String(structure, font.family());
    bytes += structure.WriteFloat(float(font.pointSizeF()));
    bytes += structure.WriteU32(uint32_t(font.weight()));
    bytes += structure.WriteU8(uint8_t(font.capitalization()));
    uint8_t style = font.style() != QFont::StyleNormal ? 1 : 0;
    if (font.underline())
        style |= 2;
    if (font.strikeOut())
        style |= 4;
    if (font.styleStrategy() & QFont::PreferAntialias)
        style |= 8;
    return bytes + structure.WriteU8(style);
}

QFont readFont(BlockFileStruct& view)
{
    const QString family = ReadUtf16String(view);
    const float size = view.ReadFloat();
    const uint32_t weight = view.ReadU32();
    const uint8_t capitalization = view.ReadU8();
    const uint8_t style = view.ReadU8();
    // The size is kept as stored (a text of 10 pixels at 96 dpi is 7.5
    // points): an integer size would draw the text smaller after a load.
    // It is taken to the six significant digits the text's markup writes
    // it with: the markup's body says the default font's size, and a size
    // it says otherwise than the font is a size of its own, which the next
    // save writes into every run of characters.
    const double stored = std::isfinite(size) ? double(std::clamp(size, 1.0f, 10000.0f)) : 10.0;
    const double points = QString::number(stored).toDouble();
    QFont font(family, -1, int(std::min<uint32_t>(weight, 99)), (style & 1) != 0);
    if (QFontInfo(font).family().isEmpty())
        font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setCapitalization(QFont::Capitalization(std::min<int>(capitalization, QFont::Capitalize)));
    font.setUnderline((style & 2) != 0);
    font.setStrikeOut((style & 4) != 0);
    font.setStyleStrategy((style & 8) ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// The pixels the shapes showed when they were saved, when the record keeps
// them: they become the shapes' plane, in the document's profile.
bool readShownPixels(BlockFileStruct& view, LayerReadState& state, const BlockDirectory& directory,
                     uint64_t contentBase, ShapesLayer::sDataHolder& data)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::LayerPlane);
    if (!entry)
        return false;
    PixelPlane::ptr_t plane(new PixelPlane());
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    ReadPlaneBlock(block, state.context, *plane, state.progress);
    if (plane->width() < 1 || plane->height() < 1)
        return false;
    plane->setProfile(state.document.Profile());
    data.plane = plane;
    data.pixelsAsRead = true;
    return true;
}

// What the characters of a text hold that its HTML does not: runs of one
// letter spacing, and of the font's kerning switched (block 0x7F0010).
constexpr double kMaxLetterSpacingPixels = 100000.0;
constexpr double kMaxLetterSpacingPercent = 1000000.0;
constexpr int64_t kCharacterRunEntry = 17;
enum CharacterRunKind : uint8_t { SpacingPercent = 0, SpacingPixels = 1, Kerning = 2 };

struct CharacterRun {
    uint32_t position = 0;
    uint32_t length = 0;
    uint8_t kind = 0;
    double value = 0;
};

bool characterRunInRange(uint8_t kind, double value)
{
    switch (kind) {
    case SpacingPercent: return std::isfinite(value) && value >= 0 && value <= kMaxLetterSpacingPercent;
    case SpacingPixels: return std::isfinite(value) && std::fabs(value) <= kMaxLetterSpacingPixels;
    case Kerning: return value == 0 || value == 1;
    default: return false;
    }
}

std::vector<CharacterRun> characterRuns(const QTextDocument& document)
{
    std::vector<CharacterRun> runs;
    const auto add = [&runs](const QTextFragment& fragment, uint8_t kind, double value) {
        if (!characterRunInRange(kind, value))
            return;
        const auto position = uint32_t(fragment.position()), length = uint32_t(fragment.length());
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            if (it->kind == kind) {
                if (it->position + it->length == position && it->value == value) {
                    it->length += length;
                    return;
                }
                break;
            }
        runs.push_back({position, length, kind, value});
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.hasProperty(QTextFormat::FontLetterSpacing))
                add(fragment,
                    format.fontLetterSpacingType() == QFont::AbsoluteSpacing ? SpacingPixels : SpacingPercent,
                    format.fontLetterSpacing());
            if (format.hasProperty(QTextFormat::FontKerning))
                add(fragment, Kerning, format.fontKerning() ? 1 : 0);
        }
    return runs;
}

int64_t writeCharacterRuns(PelorFileStruct& structure, const std::vector<CharacterRun>& runs)
{
    int64_t bytes = structure.WriteU32(uint32_t(runs.size()));
    for (const CharacterRun& run : runs) {
        bytes += structure.WriteU32(run.position);
        bytes += structure.WriteU32(run.length);
        bytes += structure.WriteU8(run.kind);
        bytes += structure.WriteDouble(run.value);
    }
    return bytes;
}

// The runs of block 0x7F0010 given to the document's characters; a block
// of another size than its count gives, or a run past the text or of a
// kind or value out of range, is a damage line and none of it is taken.
void readCharacterRuns(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                       QTextDocument& document, const QString& what, QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::TextCharacterRuns);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    const QString kind = QStringLiteral("the letter spacing and kerning of the text");
    if (block.Size() < 4) {
        damage << WrongSizeLine(block, 4, true, what, kind);
        return;
    }
    const uint32_t count = block.ReadU32();
    const int64_t size = 4 + kCharacterRunEntry * int64_t(count);
    if (block.Size() != size) {
        damage << WrongSizeLine(block, size, false, what, kind);
        return;
    }
    // The characters of the text, the last block's separator not counted.
    const int64_t characters = std::max(0, document.characterCount() - 1);
    std::vector<CharacterRun> runs;
    for (uint32_t k = 0; k < count; ++k) {
        CharacterRun run;
        run.position = block.ReadU32();
        run.length = block.ReadU32();
        run.kind = block.ReadU8();
        run.value = block.ReadDouble();
        if (int64_t(run.position) + int64_t(run.length) > characters || !characterRunInRange(run.kind, run.value)) {
            damage << OutOfRangeLine(block, what, kind,
                                     QStringLiteral("run %1 of %2 the characters %3 to %4 of %5 the value %6 of kind "
                                                    "%7; the text is read unspaced, with the font's kerning")
                                         .arg(k + 1)
                                         .arg(count)
                                         .arg(run.position)
                                         .arg(int64_t(run.position) + int64_t(run.length))
                                         .arg(characters)
                                         .arg(run.value)
                                         .arg(run.kind));
            return;
        }
        runs.push_back(run);
    }
    for (const CharacterRun& run : runs) {
        QTextCursor cursor(&document);
        cursor.setPosition(int(run.position));
        cursor.setPosition(int(run.position + run.length), QTextCursor::KeepAnchor);
        QTextCharFormat held;
        if (run.kind == Kerning) {
            held.setFontKerning(run.value != 0);
        } else {
            held.setFontLetterSpacingType(run.kind == SpacingPixels ? QFont::AbsoluteSpacing
                                                                    : QFont::PercentageSpacing);
            held.setFontLetterSpacing(run.value);
        }
        cursor.mergeCharFormat(held);
    }
}

} // namespace

// Text layers.

int64_t WriteTextHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const TextLayer::sDataHolder fresh;
    const TextLayer::sDataHolder& data = layer.textData ? *layer.textData : fresh;
    bytes += structure.WriteDouble(data.frameWidth);
    bytes += structure.WriteDouble(data.frameHeight);
    bytes += writeHead(structure, data.params);
    bytes += structure.WriteDouble(data.origin.x);
    bytes += structure.WriteDouble(data.origin.y);
    bytes += structure.WriteDouble(data.dpiX);
    bytes += structure.WriteDouble(data.dpiY);
    return bytes + structure.WriteU8(data.antialias ? 1 : 0);
}

void WriteTextBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks)
{
    if (!layer.textData)
        return;
    const TextLayer::sDataHolder& data = *layer.textData;
    blocks.Add(BlockId::TextFont, writeFont(structure, data.document->defaultFont()));
    blocks.Add(BlockId::TextHtml, WriteCompressedText(structure, data.document->toHtml()));
    if (const std::vector<CharacterRun> runs = characterRuns(*data.document); !runs.empty())
        blocks.Add(BlockId::TextCharacterRuns, writeCharacterRuns(structure, runs));
    if (data.smoothing != TextLayer::sDataHolder::Smooth)
        blocks.Add(BlockId::TextSmoothing, structure.WriteU8(uint8_t(data.smoothing)));
    if (data.warp != sTextWarp()) {
        int64_t bytes = structure.WriteU32(uint32_t(data.warp.bend));
        bytes += structure.WriteU32(uint32_t(data.warp.horizontalDistortion));
        bytes += structure.WriteU32(uint32_t(data.warp.verticalDistortion));
        bytes += structure.WriteU8(uint8_t(data.warp.style));
        bytes += structure.WriteU8(data.warp.orientation != 0 ? 1 : 0);
        blocks.Add(BlockId::TextWarp, bytes);
    }
}

void ReadTextLayerRecord(BlockFileStruct& view, uint32_t recordId, LayerReadState& state, uint32_t parentId)
{
    requireGuiApplication();
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::TextLayer;
    TextLayer::sDataHolder::ptr_t holder(new TextLayer::sDataHolder());
    TextLayer::sDataHolder& data = *holder;
    if (recordId == BlockId::TextLayer) {
        data.frameWidth = FiniteOr(view.ReadDouble(), 0);
        data.frameHeight = FiniteOr(view.ReadDouble(), 0);
    } else {
        data.frameWidth = int32_t(view.ReadU32());
        data.frameHeight = int32_t(view.ReadU32());
    }
    data.params = readHead(view, recordId != BlockId::TextLayerV1);
    if (recordId == BlockId::TextLayer) {
        data.origin.x = FiniteOr(view.ReadDouble(), 0);
        data.origin.y = FiniteOr(view.ReadDouble(), 0);
    } else {
        data.origin = DPoint(header->offsetX, header->offsetY);
    }
    const double dpiX = view.ReadDouble();
    const double dpiY = view.ReadDouble();
    data.antialias = view.ReadU8() != 0;
    data.SetDPI(dpiX, dpiY);

    auto* text = new TextLayer();
    Layer::ptr_t layer(text);
    ApplyLayerHeader(*text, *header);
    text->SetData(holder);
    QTextDocument& document = *data.document;
    document.setUndoRedoEnabled(false);
    if (data.HasFrame())
        document.setTextWidth(data.frameWidth);
    const uint64_t contentBase = uint64_t(view.Pos());

    if (const BlockEntry* entry = FindBlock(directory, BlockId::TextFont)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        QFont font = readFont(block);
        font.setUnderline(false);
        font.setStrikeOut(false);
        font.setStyleStrategy(QFont::StyleStrategy(data.antialias ? QFont::PreferQuality | QFont::PreferAntialias
                                                                  : QFont::PreferQuality | QFont::NoAntialias));
        document.setDefaultFont(font);
    }
    if (const BlockEntry* entry = FindBlock(directory, BlockId::TextHtml)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        const QString html = ReadCompressedText(block);
        if (!html.isNull())
            document.setHtml(html);
    }
    readCharacterRuns(view, directory, contentBase, document, LayerNamed(*text), state.context.damage);
    const QString smoothing = QStringLiteral("the smoothing of the text");
    ReadFixedBlock(view, directory, contentBase, BlockId::TextSmoothing, BlockId::TextSmoothing, 1, LayerNamed(*text),
                   smoothing, state.context.damage, [&](BlockFileStruct& block) {
                       const uint8_t stored = block.ReadU8();
                       if (stored >= 1 && stored <= TextLayer::sDataHolder::PlatformLcd)
                           data.smoothing = TextLayer::sDataHolder::Smoothing(stored);
                       else
                           state.context.damage << OutOfRangeLine(
                               block, LayerNamed(*text), smoothing,
                               QStringLiteral("the kind %1, where 1 to 5 are the kinds other than smooth; the text "
                                              "is read as smooth")
                                   .arg(stored));
                   });
    document.setUndoRedoEnabled(true);
    // The warp's 14 bytes; a block of another size is damage, and the text
    // is read unwarped.
    ReadFixedBlock(view, directory, contentBase, BlockId::TextWarp, BlockId::TextWarp, 14, LayerNamed(*text),
                   QStringLiteral("the warp of the text"), state.context.damage, [&](BlockFileStruct& block) {
                       data.warp.bend = int32_t(block.ReadU32());
                       data.warp.horizontalDistortion = int32_t(block.ReadU32());
                       data.warp.verticalDistortion = int32_t(block.ReadU32());
                       const uint8_t style = block.ReadU8();
                       data.warp.style = style >= 1 && style <= 15 ? style : 0;
                       data.warp.orientation = block.ReadU8() != 0 ? 1 : 0;
                       if (data.warp.IsActive())
                           data.UpdateWarpBounds();
                   });
    ReadCommonLayerBlocks(view, state.context, *text, directory, contentBase, recordId);

    data.plane = emptyLayerPlane(state.document);
    const DPoint position = data.warp.IsActive() ? data.GetWarpedOrigin() : data.origin;
    if (std::isfinite(position.x) && std::isfinite(position.y))
        text->SetPosition(position.x, position.y);
    data.RenderLoaded(state.document.Size());
    AddReadLayer(state, layer, *header, parentId);
}

// Text on a path.

int64_t WriteTextOnPathHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const TextOnPathLayer::sDataHolder fresh;
    const TextOnPathLayer::sDataHolder& data = layer.textOnPathData ? *layer.textOnPathData : fresh;
    bytes += structure.WriteDouble(data.dpiX);
    bytes += structure.WriteDouble(data.dpiY);
    bytes += WriteUtf16String(structure, data.fontFamily);
    bytes += structure.WriteU32(uint32_t(data.pointSize));
    bytes += structure.WriteU32(uint32_t(data.weight));
    bytes += structure.WriteU8(data.italic ? 1 : 0);
    bytes += structure.WriteU32(uint32_t(data.capitalization));
    bytes += structure.WriteU32(uint32_t(data.verticalAlignment));
    bytes += structure.WriteU32(uint32_t(data.orientation));
    bytes += structure.WriteU8(data.antialias ? 1 : 0);
    bytes += structure.WriteU32(uint32_t(data.alignment));
    bytes += structure.WriteU32(uint32_t(data.offset));
    bytes += structure.WriteU32(uint32_t(data.baselineShift));
    bytes += structure.WriteU32(uint32_t(data.letterSpacing));
    bytes += writeFill(structure, data.fill);
    bytes += writeStroke(structure, data.stroke);
    bytes += structure.WriteDouble(data.startFraction);
    return bytes + structure.WriteDouble(data.endFraction);
}

void WriteTextOnPathBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks)
{
    if (!layer.textOnPathData)
        return;
    const TextOnPathLayer::sDataHolder& data = *layer.textOnPathData;
    writeGradient(structure, data.fill, blocks);
    blocks.Add(BlockId::PathText, WriteUtf16String(structure, data.text));
    if (data.path)
        blocks.Add(BlockId::TextPath, WritePathRecord(structure, data.path.get()));
}

void ReadTextOnPathLayerRecord(BlockFileStruct& view, uint32_t recordId, LayerReadState& state, uint32_t parentId)
{
    requireGuiApplication();
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::TextOnPathLayer;
    TextOnPathLayer::sDataHolder::ptr_t holder(new TextOnPathLayer::sDataHolder());
    TextOnPathLayer::sDataHolder& data = *holder;
    const bool current = recordId == BlockId::TextOnPathLayer;
    if (!current)
        header->linkedShapesLayer = int32_t(view.ReadU32());
    data.dpiX = view.ReadDouble();
    data.dpiY = view.ReadDouble();
    if (!current) {
        view.ReadDouble();
        view.ReadDouble();
    }
    data.fontFamily = ReadUtf16String(view);
    data.pointSize = int32_t(view.ReadU32());
    data.weight = int32_t(view.ReadU32());
    data.italic = view.ReadU8() != 0;
    if (recordId == BlockId::TextOnPathLayerV1)
        data.fill.color = ReadColorRecord(view);
    data.capitalization = int32_t(view.ReadU32());
    data.verticalAlignment = int32_t(view.ReadU32());
    data.orientation = int32_t(view.ReadU32());
    data.antialias = view.ReadU8() != 0;
    data.alignment = int32_t(view.ReadU32());
    data.offset = int32_t(view.ReadU32());
    data.baselineShift = int32_t(view.ReadU32());
    data.letterSpacing = int32_t(view.ReadU32());
    if (recordId != BlockId::TextOnPathLayerV1) {
        readFill(view, data.fill);
        readStroke(view, data.stroke);
    }
    if (current) {
        data.startFraction = view.ReadDouble();
        data.endFraction = view.ReadDouble();
    }

    auto* text = new TextOnPathLayer();
    Layer::ptr_t layer(text);
    ApplyLayerHeader(*text, *header);
    text->SetData(holder);
    const uint64_t contentBase = uint64_t(view.Pos());
    readGradient(view, directory, contentBase, data.fill, LayerNamed(*text), state.context.damage);
    if (const BlockEntry* entry = FindBlock(directory, BlockId::PathText)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        data.text = ReadUtf16String(block);
    }
    if (const BlockEntry* entry = FindBlock(directory, BlockId::TextPath)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        DocPath::ptr_t path(new DocPath());
        ReadPathRecord(block, *path);
        data.path = path;
    }
    ReadCommonLayerBlocks(view, state.context, *text, directory, contentBase, recordId);

    data.plane = emptyLayerPlane(state.document);
    Buffers buffers;
    TextOnPathLayer::sDataHolder::UpdateLayout(*text, data, state.document.Size(), buffers, nullptr);
    const uint32_t id = AddReadLayer(state, layer, *header, parentId);
    if (id != 0 && header->linkedShapesLayer != 0)
        state.pathLinks += QStringLiteral("%1/%2;").arg(id).arg(uint32_t(header->linkedShapesLayer));
}

namespace {

// The first layer of each id in the order FindLayer searches (a group
// before its children, children top first).
class FirstLayerOfId : public LayerVisitor {
public:
    FirstLayerOfId() : LayerVisitor(true, true) {}
    void VisitLayer(Layer& layer) override
    {
        if (layer.Id() != 0)
            layers.emplace(layer.Id(), &layer);
    }
    Layer* Find(uint32_t id) const
    {
        const auto it = layers.find(id);
        return it == layers.end() ? nullptr : it->second;
    }

    std::unordered_map<uint32_t, Layer*> layers;
};

} // namespace

void ResolveTextOnPathLinks(LayerReadState& state)
{
    DocumentData& document = state.document;
    const MetaDataSection::ptr& temporary = document.GetMetaSection("/TMP");
    const QString links =
        (temporary ? temporary->GetValue("PathLayerIds").toString() : QString()) + state.pathLinks;
    state.pathLinks.clear();
    if (links.isEmpty())
        return;
    // The layers of the links from one walk, not a search of the tree per
    // link. The document is the reader's own and shares nothing, so these
    // are the layers FindLayerRW would find, with nothing to unshare.
    FirstLayerOfId index;
    document.Root()->Accept(index);
    for (const QString& link : links.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int slash = link.indexOf(QLatin1Char('/'));
        bool textOk = false, shapesOk = false;
        const uint32_t textId = slash > 0 ? link.left(slash).toUInt(&textOk) : 0;
        const uint32_t shapesId = slash > 0 ? link.mid(slash + 1).toUInt(&shapesOk) : 0;
        if (!textOk || !shapesOk)
            damaged(QStringLiteral("the text-on-path link \"%1\" is not two layer ids").arg(visibleText(link)));
        auto* text = qobject_cast<TextOnPathLayer*>(index.Find(textId));
        auto* shapes = qobject_cast<ShapesLayer*>(index.Find(shapesId));
        if (!text || !shapes)
            damaged(QStringLiteral("the text-on-path link \"%1\" names %2")
                        .arg(visibleText(link), !text ? QStringLiteral("no text-on-path layer %1").arg(textId)
                                         : QStringLiteral("no shapes layer %1").arg(shapesId)));
        TextOnPathLayer::sDataHolder::ptr_t& slot = text->GetDataRW();
        if (!slot)
            continue;
        TextOnPathLayer::sDataHolder& data = *slot.Detach();
        data.plane = emptyLayerPlane(document);
        data.path = DocumentData::PathFromShapes(*shapes);
        data.needsRender = true;
        Buffers buffers;
        TextOnPathLayer::sDataHolder::UpdateLayout(*text, data, document.Size(), buffers, nullptr);
        shapes->SetVisible(false);
    }
    document.GetMetaSectionRW("/TMP")->RemoveValue("PathLayerIds");
}

// Shapes.

int64_t WriteShapesHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const ShapesLayer::sDataHolder fresh;
    const ShapesLayer::sDataHolder& data = layer.shapesData ? *layer.shapesData : fresh;
    bytes += writeFill(structure, data.fill);
    return bytes + writeStroke(structure, data.stroke);
}

void WriteShapesBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks)
{
    if (!layer.shapesData)
        return;
    const ShapesLayer::sDataHolder& data = *layer.shapesData;
    if (data.pixelsAsRead && data.plane)
        blocks.Add(BlockId::LayerPlane, WriteLayerPlane(structure, data.plane));
    blocks.Add(BlockId::KeptRecord, WriteKeptFileRecord(structure, data.fileRecord, KeptRecordOf::Shapes));
    if (data.stroke.alignment == 1 || data.stroke.alignment == 2)
        blocks.Add(BlockId::StrokeSide, structure.WriteU8(uint8_t(data.stroke.alignment)));
    if (data.stroke.joinStyle == ShapesStroke::kSvgMiterJoin)
        blocks.Add(BlockId::StrokeMiterLimit, structure.WriteFloat(data.stroke.miterLimit));
    if (data.stroke.width > 0.0f && data.stroke.width <= kMaxStrokeWidth &&
        data.stroke.width != recordWidth(data.stroke.width))
        blocks.Add(BlockId::StrokeWidth, structure.WriteFloat(data.stroke.width));
    writeGradient(structure, data.fill, blocks);
    int64_t bytes = structure.WriteDouble(data.position.x);
    bytes += structure.WriteDouble(data.position.y);
    bytes += writeHead(structure, data.xformParams);
    const uint32_t count = data.paths ? uint32_t(data.paths->size()) : 0;
    bytes += structure.WriteU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const DataStorage::VPath::shared_ptr_t& path = (*data.paths)[i];
        bytes += WriteVectorPath(structure, path ? *path : DataStorage::VPath());
    }
    blocks.Add(BlockId::ShapesGeometry, bytes);
    blocks.Add(BlockId::ShapesInitialFills, WriteInitialFills(structure, data.paths.get()));
}

namespace {

// The geometry sub-block: the first of the current form, else of the
// newest older form there is.
void readShapesGeometry(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                        const PelorLayerStruct& header, ShapesLayer::sDataHolder& data)
{
    static const std::pair<uint32_t, int> kGeometries[] = {{BlockId::ShapesGeometry, 4},
                                                           {BlockId::ShapesGeometryV3, 3},
                                                           {BlockId::ShapesGeometryV2, 2},
                                                           {BlockId::ShapesGeometryV1, 1}};
    for (const auto& [id, form] : kGeometries) {
        const BlockEntry* entry = FindBlock(directory, id);
        if (!entry)
            continue;
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        if (form == 4) {
            data.position.x = FiniteOr(block.ReadDouble(), 0);
            data.position.y = FiniteOr(block.ReadDouble(), 0);
            data.xformParams = readHead(block, true);
        } else {
            data.xformParams = readHead(block, false);
            const float extent = data.GetStrokeExtent();
            data.position = DPoint(double(float(header.offsetX) + extent), double(float(header.offsetY) + extent));
        }
        ReadVectorPaths(block, data.paths, form);
        return;
    }
}

// The sub-blocks beside the fill and the stroke: the file record the shapes
// were read from, the side of the outline the stroke lies on, its miter
// limit and its width where it is no whole number of pixels.
void readShapesExtras(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                      const ShapesLayer& shapes, ShapesLayer::sDataHolder& data, QStringList& damage)
{
    data.fileRecord = ReadKeptFileRecord(view, directory, contentBase, KeptRecordOf::Shapes, LayerNamed(shapes), damage);
    // A PSD fill record's gradient is placed as that format's editor places
    // it, as its reader placed it.
    data.fill.wholePixelEnds = data.fill.mode == 2 && data.fileRecord.IsOf(kPsdRecordTag);
    const QString what = LayerNamed(shapes);
    const QString side = QStringLiteral("the stroke's side");
    ReadFixedBlock(view, directory, contentBase, BlockId::StrokeSide, BlockId::StrokeSideOld, 1, what, side, damage,
                   [&](BlockFileStruct& block) {
                       const uint8_t stored = block.ReadU8();
                       if (stored <= 2)
                           data.stroke.alignment = stored;
                       else
                           damage << OutOfRangeLine(block, what, side,
                                                    QStringLiteral("the side %1, where 1 is inside and 2 outside; the "
                                                                   "stroke is read as centred")
                                                        .arg(stored));
                   });
    const QString miter = QStringLiteral("the stroke's miter limit");
    ReadFixedBlock(view, directory, contentBase, BlockId::StrokeMiterLimit, BlockId::StrokeMiterLimitOld, 4, what,
                   miter, damage, [&](BlockFileStruct& block) {
                       const float limit = block.ReadFloat();
                       // The limit is a miter join's: the stroke record
                       // says miter.
                       if (data.stroke.joinStyle != 0) {
                           damage << OutOfRangeLine(block, what, miter,
                                                    QStringLiteral("the limit %1 of a miter join, where the stroke "
                                                                   "record gives the %2 join; the join is read as "
                                                                   "the record's")
                                                        .arg(double(limit))
                                                        .arg(data.stroke.joinStyle == 0x40 ? QStringLiteral("bevel")
                                                                                           : QStringLiteral("round")));
                       } else if (limit >= 1.0f && limit <= 100.0f) {
                           data.stroke.joinStyle = ShapesStroke::kSvgMiterJoin;
                           data.stroke.miterLimit = limit;
                       } else {
                           damage << OutOfRangeLine(block, what, miter,
                                                    QStringLiteral("the limit %1; it lies from 1 to 100, and the "
                                                                   "join is read as the plain miter")
                                                        .arg(double(limit)));
                       }
                   });
    const QString width = QStringLiteral("the stroke's width");
    ReadFixedBlock(view, directory, contentBase, BlockId::StrokeWidth, BlockId::StrokeWidth, 4, what, width, damage,
                   [&](BlockFileStruct& block) {
                       const float stored = block.ReadFloat();
                       // The block holds a width of a fraction of a pixel
                       // beside the whole one the stroke record gives, the
                       // nearest (at least 1).
                       const bool inRange = stored > 0.0f && stored <= kMaxStrokeWidth;
                       if (inRange && (recordWidth(stored) != data.stroke.width || stored == recordWidth(stored)))
                           damage << OutOfRangeLine(block, what, width,
                                                    QStringLiteral("the width %1, where the stroke record's whole "
                                                                   "width is %2 (the block holds a width of a "
                                                                   "fraction that the record's rounds, at least 1); "
                                                                   "the stroke is read %2 px wide")
                                                        .arg(double(stored))
                                                        .arg(double(data.stroke.width)));
                       else if (inRange)
                           data.stroke.width = stored;
                       else
                           damage << OutOfRangeLine(block, what, width,
                                                    QStringLiteral("the width %1; it lies above 0 and at most "
                                                                   "1,000,000, and the stroke is read %2 px wide")
                                                        .arg(double(stored))
                                                        .arg(double(data.stroke.width)));
                   });
}

// Shapes without the pixels they showed are placed and drawn again: paths
// that start at (0, 0), as this writer stores them (StartsAtOrigin), keep
// the stored position; others are moved there through the transform.
void drawReadShapes(ShapesLayer& shapes, ShapesLayer::sDataHolder& data, const DocumentData& document)
{
    data.plane = emptyLayerPlane(document);
    bool combined = false;
    const DRect bounds = data.paths ? data.paths->boundingRect(false, &combined) : DRect();
    if (!bounds.isEmpty() && !StartsAtOrigin(bounds, combined)) {
        data.UpdateBounds(shapes, data.GetXForm(false));
    } else if (!bounds.isEmpty()) {
        const double extent = data.GetStrokeExtent();
        shapes.SetPosition(data.position.x - extent, data.position.y - extent);
    }
    Buffers buffers;
    data.Render(document.Size(), buffers, nullptr);
}

} // namespace

void ReadShapesLayerRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::ShapesLayer;
    ShapesLayer::sDataHolder::ptr_t holder(new ShapesLayer::sDataHolder());
    ShapesLayer::sDataHolder& data = *holder;
    readFill(view, data.fill);
    readStroke(view, data.stroke);
    auto* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    ApplyLayerHeader(*shapes, *header);
    shapes->SetData(holder);
    const uint64_t contentBase = uint64_t(view.Pos());
    ReadCommonLayerBlocks(view, state.context, *shapes, directory, contentBase, BlockId::ShapesLayer);
    readGradient(view, directory, contentBase, data.fill, LayerNamed(*shapes), state.context.damage);
    readShapesExtras(view, directory, contentBase, *shapes, data, state.context.damage);
    readShapesGeometry(view, directory, contentBase, *header, data);
    ReadInitialFills(view, directory, contentBase, BlockId::ShapesInitialFills, data.paths.get(), LayerNamed(*shapes),
                     state.context.damage);
    // Pixels the shapes showed stay where the header places them.
    if (!readShownPixels(view, state, directory, contentBase, data))
        drawReadShapes(*shapes, data, state.document);
    AddReadLayer(state, layer, *header, parentId);
}

} // namespace Pelor::Document::FileFormat
