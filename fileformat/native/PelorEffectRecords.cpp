// The layer-effects block (0x800010) of a layer record: one record per
// effect in the order of the layer's effect list, then the block directory.
// A record's id names the effect's class and the layout of its fields:
//
//   class           type  id  older id (read only)
//   emboss             0  44  18
//   colour overlay     1  14  -
//   drop shadow        2  49  16
//   inner shadow       3  46  21
//   satin              4  50  24
//   outer glow         5  48  22
//   inner glow         6  47  20
//   stroke             7  15  -
//   bevel              8  43  17
//   scarf              9  45  19
//
// Head of every record but the emboss family's: uint8 disabled, uint32
// blend mode, float opacity, colour record. Tails:
//   overlay       nothing
//   stroke        uint32 size, uint32 100 (ignored), uint32 smooth, uint32
//                 the stroke's spare value, uint8 position + 1
//   drop shadow   uint32 distance, int32 angle, uint32 spread, uint32 size,
//                 uint8 layer knocks, contour (16: the four integers alone)
//   inner shadow  uint32 distance, int32 angle, uint32 choke, uint32 size,
//                 contour (21: without it)
//   satin         uint32 distance, int32 angle, uint32 size, uint8 invert,
//                 contour (24: without it)
//   outer glow    uint32 spread, uint32 range, uint32 size, contour (22:
//                 without it)
//   inner glow    uint32 choke, uint32 range, uint32 size, contour (20:
//                 without it)
// Emboss family: uint8 disabled, uint32 highlight mode, float highlight
// opacity, uint32 shadow mode, float shadow opacity, highlight and shadow
// colour records, 7 uint32 size, smooth, angle (signed), altitude, depth,
// border, gradient, uint8 up, uint8 style = position + 1. The older form
// (17, 18, 19) has one mode and opacity (for the highlight; the opacity is
// superseded), the two colours, uint32 highlight and shadow percentages,
// the 7 integers and the style; its shadow part is Normal, its direction up.
// The family's contour is kept in sub-block 0x7F000D of the layer record
// (PelorPrivateBlocks.h), where it is not the linear one.
// Contour record: UTF-16 name, uint32 noise, uint8 antialias, uint32 n, n x
// (double x, double y), n x uint8 flag.
//
// Reading starts from each class's defaults (the bevel's and the scarf's
// own); fields a layout lacks keep them. A glow's range is held to 1..100,
// a stroke position code other than 2 or 3 is the inner position, an
// emboss style code outside 1..3 keeps the kind's position. As the effects'
// settings readers do, the values are then held to the panels' ranges, an
// opacity that is no finite number takes the class default, a contour's
// noise is held to 0..100 and its points to those of a valid curve (at most
// 16384). A contour point count the bytes left cannot hold is "Damaged
// file!". Ids outside the table are passed over.

#include "fileformat/native/PelorLayerRecords.h"

#include "document/adjustments/CurveTables.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorColorRecords.h"
#include "fileformat/native/PelorPrivateBlocks.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Pelor::Document::FileFormat {

namespace {

namespace EffectRecord {
enum : uint32_t {
    ColorOverlay = 14,
    Stroke = 15,
    DropShadowOld = 16,
    BevelOld = 17,
    EmbossOld = 18,
    ScarfOld = 19,
    InnerGlowOld = 20,
    InnerShadowOld = 21,
    OuterGlowOld = 22,
    SatinOld = 24,
    Bevel = 43,
    Emboss = 44,
    Scarf = 45,
    InnerShadow = 46,
    InnerGlow = 47,
    OuterGlow = 48,
    DropShadow = 49,
    Satin = 50,
};
} // namespace EffectRecord

// The stroke's second integer, written for readers that expect it.
constexpr uint32_t kStrokeReservedValue = 100;

// ---- Writing ----

int64_t fxWriteCombiner(PelorFileStruct& out, const LayerCombiner::ptr_t& combiner)
{
    const LayerCombiner fresh;
    const LayerCombiner& c = combiner ? *combiner : fresh;
    return out.WriteU32(uint32_t(c.Mode())) + out.WriteFloat(c.Opacity());
}

int64_t fxWriteHead(PelorFileStruct& out, const LayerEffect& effect, const LayerCombiner::ptr_t& combiner,
                    const DataStorage::ColorExchange& color)
{
    int64_t bytes = out.WriteU8(effect.disabled ? 1 : 0);
    bytes += fxWriteCombiner(out, combiner);
    return bytes + WriteColorRecord(out, color);
}

int64_t fxWriteInt(PelorFileStruct& out, int value)
{
    return out.WriteU32(uint32_t(value));
}

int64_t fxWriteContour(PelorFileStruct& out, const EffectContour& contour)
{
    int64_t bytes = WriteUtf16String(out, contour.name);
    bytes += fxWriteInt(out, contour.noise);
    bytes += out.WriteU8(contour.antialias ? 1 : 0);
    bytes += out.WriteU32(uint32_t(contour.points.size()));
    for (const CurveSpline::Point& p : contour.points) {
        bytes += out.WriteDouble(double(p.X));
        bytes += out.WriteDouble(double(p.Y));
    }
    for (size_t i = 0; i < contour.points.size(); ++i)
        bytes += out.WriteU8(i < contour.smooth.size() ? contour.smooth[i] : 1);
    return bytes;
}

int64_t fxWriteEmboss(PelorFileStruct& out, const BaseEmboss& effect)
{
    const BaseEmboss::EffectParams& p = effect.params;
    int64_t bytes = out.WriteU8(effect.disabled ? 1 : 0);
    bytes += fxWriteCombiner(out, p.highlightCombiner);
    bytes += fxWriteCombiner(out, p.shadowCombiner);
    bytes += WriteColorRecord(out, p.highlightColor);
    bytes += WriteColorRecord(out, p.shadowColor);
    for (int v : {p.size, p.smooth, p.angle, p.altitude, p.depth, p.border, p.gradient})
        bytes += fxWriteInt(out, v);
    bytes += out.WriteU8(p.isUp ? 1 : 0);
    return bytes + out.WriteU8(uint8_t(std::clamp(p.position, 0, 2) + 1));
}

// The records of the shadows, the satin, the glows and the stroke: the
// head, then the class's own fields.

// A drop shadow's spread or an inner shadow's choke lies between the angle
// and the size; only a drop shadow stores whether its layer knocks it out.
template <class Shadow>
int64_t fxWriteShadow(PelorFileStruct& out, const Shadow& shadow, int Shadow::EffectParams::*spreadOrChoke)
{
    const typename Shadow::EffectParams& p = shadow.params;
    int64_t bytes = fxWriteHead(out, shadow, p.combiner, p.color);
    for (int v : {p.distance, p.angle, p.*spreadOrChoke, p.size})
        bytes += fxWriteInt(out, v);
    if constexpr (std::is_same_v<Shadow, DropShadow>)
        bytes += out.WriteU8(p.layerKnocks ? 1 : 0);
    return bytes + fxWriteContour(out, p.contour);
}

int64_t fxWriteSatin(PelorFileStruct& out, const Satin& satin)
{
    const Satin::EffectParams& p = satin.params;
    int64_t bytes = fxWriteHead(out, satin, p.combiner, p.color);
    for (int v : {p.distance, p.angle, p.size})
        bytes += fxWriteInt(out, v);
    bytes += out.WriteU8(p.invert ? 1 : 0);
    return bytes + fxWriteContour(out, p.contour);
}

// An outer glow's spread or an inner glow's choke, then range and size.
template <class Glow>
int64_t fxWriteGlow(PelorFileStruct& out, const Glow& glow, int Glow::EffectParams::*spreadOrChoke)
{
    const typename Glow::EffectParams& p = glow.params;
    int64_t bytes = fxWriteHead(out, glow, p.combiner, p.color);
    for (int v : {p.*spreadOrChoke, p.range, p.size})
        bytes += fxWriteInt(out, v);
    return bytes + fxWriteContour(out, p.contour);
}

int64_t fxWriteStroke(PelorFileStruct& out, const ColorStroke& stroke)
{
    const ColorStroke::EffectParams& p = stroke.params;
    int64_t bytes = fxWriteHead(out, stroke, p.combiner, p.color);
    bytes += fxWriteInt(out, p.size);
    bytes += out.WriteU32(kStrokeReservedValue);
    bytes += fxWriteInt(out, p.smooth);
    bytes += fxWriteInt(out, p.reserved);
    return bytes + out.WriteU8(uint8_t(std::clamp(p.position, 0, 2) + 1));
}

// The record of an effect of class T, written by write(out, effect,
// args...) and listed under recordId; nothing, and id 0, where the effect
// is of another class.
template <class T, class Write, class... Args>
int64_t fxWriteAs(PelorFileStruct& out, const LayerEffect& effect, uint32_t recordId, uint32_t& id, Write write,
                  Args... args)
{
    const auto* typed = dynamic_cast<const T*>(&effect);
    if (!typed)
        return 0;
    id = recordId;
    return write(out, *typed, args...);
}

// One effect's record; the id it is listed under goes to id (0 for an
// effect without a record).
int64_t fxWriteRecord(PelorFileStruct& out, const LayerEffect& effect, uint32_t& id)
{
    id = 0;
    switch (effect.EffectType()) {
    case LayerEffect::EmbossType:
        return fxWriteAs<BaseEmboss>(out, effect, EffectRecord::Emboss, id, fxWriteEmboss);
    case LayerEffect::BevelType:
        return fxWriteAs<BaseEmboss>(out, effect, EffectRecord::Bevel, id, fxWriteEmboss);
    case LayerEffect::ScarfType:
        return fxWriteAs<BaseEmboss>(out, effect, EffectRecord::Scarf, id, fxWriteEmboss);
    case LayerEffect::ColorOverlayType:
        return fxWriteAs<ColorOverlay>(out, effect, EffectRecord::ColorOverlay, id,
                                       [](PelorFileStruct& o, const ColorOverlay& overlay) {
                                           return fxWriteHead(o, overlay, overlay.params.combiner,
                                                              overlay.params.color);
                                       });
    case LayerEffect::DropShadowType:
        return fxWriteAs<DropShadow>(out, effect, EffectRecord::DropShadow, id, fxWriteShadow<DropShadow>,
                                     &DropShadow::EffectParams::spread);
    case LayerEffect::InnerShadowType:
        return fxWriteAs<InnerShadow>(out, effect, EffectRecord::InnerShadow, id, fxWriteShadow<InnerShadow>,
                                      &InnerShadow::EffectParams::choke);
    case LayerEffect::SatinType:
        return fxWriteAs<Satin>(out, effect, EffectRecord::Satin, id, fxWriteSatin);
    case LayerEffect::OuterGlowType:
        return fxWriteAs<OuterGlow>(out, effect, EffectRecord::OuterGlow, id, fxWriteGlow<OuterGlow>,
                                    &OuterGlow::EffectParams::spread);
    case LayerEffect::InnerGlowType:
        return fxWriteAs<InnerGlow>(out, effect, EffectRecord::InnerGlow, id, fxWriteGlow<InnerGlow>,
                                    &InnerGlow::EffectParams::choke);
    case LayerEffect::ColorStrokeType:
        return fxWriteAs<ColorStroke>(out, effect, EffectRecord::Stroke, id, fxWriteStroke);
    default:
        return 0;
    }
}

// ---- Reading ----

int fxReadInt(BlockFileStruct& view)
{
    return int(int32_t(view.ReadU32()));
}

// A new combiner of the stored mode and opacity; an opacity that is no
// finite number takes the fallback.
LayerCombiner::ptr_t fxReadCombiner(BlockFileStruct& view, float fallbackOpacity)
{
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(int(view.ReadU32()));
    const float opacity = view.ReadFloat();
    combiner->SetOpacity(std::isfinite(opacity) ? opacity : fallbackOpacity);
    return combiner;
}

float fxOpacityOf(const LayerCombiner::ptr_t& combiner)
{
    return combiner ? combiner->Opacity() : 1.0f;
}

// The head into the effect's switch, combiner and colour.
void fxReadHead(BlockFileStruct& view, LayerEffect& effect, LayerCombiner::ptr_t& combiner,
                DataStorage::ColorExchange& color)
{
    effect.SetDisabled(view.ReadU8() != 0);
    combiner = fxReadCombiner(view, fxOpacityOf(combiner));
    color = ReadColorRecord(view);
}

void fxReadContour(BlockFileStruct& view, EffectContour& contour)
{
    contour.name = ReadUtf16String(view);
    contour.noise = std::clamp(fxReadInt(view), 0, 100);
    contour.antialias = view.ReadU8() != 0;
    const uint32_t n = view.ReadU32();
    if (uint64_t(n) * 17 > uint64_t(std::max<int64_t>(view.Remaining(), 0)))
        damaged(view.CountBeyondEnd(n, 17, QStringLiteral("contour points")));
    std::vector<CurveSpline::Point> points(n);
    for (CurveSpline::Point& p : points) {
        p.X = float(view.ReadDouble());
        p.Y = float(view.ReadDouble());
    }
    std::vector<uint8_t> flags(n);
    for (uint8_t& f : flags)
        f = view.ReadU8() != 0 ? 1 : 0;
    if (points.size() > size_t(kMaxCurveEntries)) {
        points.resize(size_t(kMaxCurveEntries));
        flags.resize(size_t(kMaxCurveEntries));
    }
    contour.points = std::move(points);
    contour.smooth = std::move(flags);
    contour.KeepValidPoints();
}

// A glow's range: below 2 it is 1, above 100 it is 100.
int fxGlowRange(int stored)
{
    return std::clamp(stored, 1, 100);
}

LayerEffect::ptr_t fxReadEmboss(BlockFileStruct& view, BaseEmboss* effect, bool older)
{
    LayerEffect::ptr_t held(effect);
    BaseEmboss::EffectParams& p = effect->params;
    p = effect->ResetToDefaults();
    effect->SetDisabled(view.ReadU8() != 0);
    p.highlightCombiner = fxReadCombiner(view, fxOpacityOf(p.highlightCombiner));
    if (!older)
        p.shadowCombiner = fxReadCombiner(view, fxOpacityOf(p.shadowCombiner));
    else
        p.shadowCombiner = LayerCombiner::ptr_t(new LayerCombiner());
    p.highlightColor = ReadColorRecord(view);
    p.shadowColor = ReadColorRecord(view);
    if (older) {
        p.highlightCombiner.Detach()->SetOpacity(float(fxReadInt(view)) / 100.0f);
        p.shadowCombiner.Detach()->SetOpacity(float(fxReadInt(view)) / 100.0f);
    }
    for (int* v : {&p.size, &p.smooth, &p.angle, &p.altitude, &p.depth, &p.border, &p.gradient})
        *v = fxReadInt(view);
    if (!older)
        p.isUp = view.ReadU8() != 0;
    const uint8_t style = view.ReadU8();
    if (style >= 1 && style <= 3)
        p.position = style - 1;
    p.Clamp();
    return held;
}

// The records of the colour overlay, the shadows, the satin, the glows and
// the stroke: the head, the class's own fields and, in the newer forms, the
// contour; the parameters clamped to their ranges.
LayerEffect::ptr_t fxReadColorOverlay(BlockFileStruct& view)
{
    auto* e = new ColorOverlay();
    LayerEffect::ptr_t held(e);
    fxReadHead(view, *e, e->params.combiner, e->params.color);
    return held;
}

// A drop shadow's spread or an inner shadow's choke; only a drop shadow
// stores whether its layer knocks it out.
template <class Shadow>
LayerEffect::ptr_t fxReadShadow(BlockFileStruct& view, int Shadow::EffectParams::*spreadOrChoke, bool older)
{
    auto* e = new Shadow();
    LayerEffect::ptr_t held(e);
    typename Shadow::EffectParams& p = e->params;
    fxReadHead(view, *e, p.combiner, p.color);
    for (int* v : {&p.distance, &p.angle, &(p.*spreadOrChoke), &p.size})
        *v = fxReadInt(view);
    if (!older) {
        if constexpr (std::is_same_v<Shadow, DropShadow>)
            p.layerKnocks = view.ReadU8() != 0;
        fxReadContour(view, p.contour);
    }
    p.Clamp();
    return held;
}

LayerEffect::ptr_t fxReadSatin(BlockFileStruct& view, bool older)
{
    auto* e = new Satin();
    LayerEffect::ptr_t held(e);
    Satin::EffectParams& p = e->params;
    fxReadHead(view, *e, p.combiner, p.color);
    for (int* v : {&p.distance, &p.angle, &p.size})
        *v = fxReadInt(view);
    p.invert = view.ReadU8() != 0;
    if (!older)
        fxReadContour(view, p.contour);
    p.Clamp();
    return held;
}

// An outer glow's spread or an inner glow's choke, then range and size.
template <class Glow>
LayerEffect::ptr_t fxReadGlow(BlockFileStruct& view, int Glow::EffectParams::*spreadOrChoke, bool older)
{
    auto* e = new Glow();
    LayerEffect::ptr_t held(e);
    typename Glow::EffectParams& p = e->params;
    fxReadHead(view, *e, p.combiner, p.color);
    p.*spreadOrChoke = fxReadInt(view);
    p.range = fxGlowRange(fxReadInt(view));
    p.size = fxReadInt(view);
    if (!older)
        fxReadContour(view, p.contour);
    p.Clamp();
    return held;
}

LayerEffect::ptr_t fxReadStroke(BlockFileStruct& view)
{
    auto* e = new ColorStroke();
    LayerEffect::ptr_t held(e);
    ColorStroke::EffectParams& p = e->params;
    fxReadHead(view, *e, p.combiner, p.color);
    p.size = fxReadInt(view);
    view.ReadU32();
    p.smooth = fxReadInt(view);
    p.reserved = fxReadInt(view);
    const uint8_t code = view.ReadU8();
    p.position = code == 3 ? 2 : code == 2 ? 1 : 0;
    p.Clamp();
    return held;
}

// A new effect of the record's class from the record; none for an id
// outside the table.
LayerEffect::ptr_t fxReadRecord(BlockFileStruct& view, uint32_t id)
{
    switch (id) {
    case EffectRecord::Emboss:
    case EffectRecord::EmbossOld: return fxReadEmboss(view, new Emboss(), id == EffectRecord::EmbossOld);
    case EffectRecord::Bevel:
    case EffectRecord::BevelOld: return fxReadEmboss(view, new Bevel(), id == EffectRecord::BevelOld);
    case EffectRecord::Scarf:
    case EffectRecord::ScarfOld: return fxReadEmboss(view, new Scarf(), id == EffectRecord::ScarfOld);
    case EffectRecord::ColorOverlay: return fxReadColorOverlay(view);
    case EffectRecord::DropShadow:
    case EffectRecord::DropShadowOld:
        return fxReadShadow<DropShadow>(view, &DropShadow::EffectParams::spread, id == EffectRecord::DropShadowOld);
    case EffectRecord::InnerShadow:
    case EffectRecord::InnerShadowOld:
        return fxReadShadow<InnerShadow>(view, &InnerShadow::EffectParams::choke, id == EffectRecord::InnerShadowOld);
    case EffectRecord::Satin:
    case EffectRecord::SatinOld: return fxReadSatin(view, id == EffectRecord::SatinOld);
    case EffectRecord::OuterGlow:
    case EffectRecord::OuterGlowOld:
        return fxReadGlow<OuterGlow>(view, &OuterGlow::EffectParams::spread, id == EffectRecord::OuterGlowOld);
    case EffectRecord::InnerGlow:
    case EffectRecord::InnerGlowOld:
        return fxReadGlow<InnerGlow>(view, &InnerGlow::EffectParams::choke, id == EffectRecord::InnerGlowOld);
    case EffectRecord::Stroke: return fxReadStroke(view);
    default: return LayerEffect::ptr_t();
    }
}

} // namespace

int64_t WriteEffectList(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                        std::vector<int>* places)
{
    SubBlockList blocks;
    int written = 0;
    for (const LayerEffect::ptr_t& effect : effects) {
        uint32_t id = 0;
        const int64_t bytes = effect ? fxWriteRecord(structure, *effect, id) : 0;
        if (places)
            places->push_back(bytes > 0 ? written : -1);
        written += bytes > 0 ? 1 : 0;
        blocks.Add(id, bytes);
    }
    return blocks.Finish(structure);
}

std::vector<LayerEffect::ptr_t> ReadEffectList(BlockFileStruct& view, std::vector<int>* places)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    const uint64_t contentBase = uint64_t(view.Pos());
    std::vector<LayerEffect::ptr_t> effects;
    for (size_t k = 0; k < directory.size(); ++k) {
        BlockFileStruct record = OpenBlock(view, contentBase, directory[k]);
        if (LayerEffect::ptr_t effect = fxReadRecord(record, directory[k].id)) {
            effects.push_back(effect);
            if (places)
                places->push_back(int(k));
        }
    }
    return effects;
}

int64_t WriteEmbossContours(PelorFileStruct& structure, const std::vector<LayerEffect::ptr_t>& effects,
                            const std::vector<int>& places)
{
    const auto listed = ListedEmbosses(effects, places, [](const BaseEmboss& emboss) {
        return !emboss.params.contour.IsEqual(EffectContour());
    });
    if (listed.empty())
        return 0;
    int64_t bytes = structure.WriteU32(uint32_t(listed.size()));
    for (const auto& [place, emboss] : listed)
        bytes += structure.WriteU32(uint32_t(place)) + fxWriteContour(structure, emboss->params.contour);
    return bytes;
}

void ReadEmbossContours(BlockFileStruct& view, const BlockDirectory& directory, uint64_t contentBase,
                        std::vector<LayerEffect::ptr_t>& effects, const std::vector<int>& places, const QString& what,
                        QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::EmbossContours);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    const QString kind = QStringLiteral("the contours of the emboss effects");
    const QString linear = QStringLiteral("the effects are read with the linear contour");
    std::vector<std::pair<LayerEffect::ptr_t*, EffectContour>> contours;
    try {
        const uint32_t count = block.ReadU32();
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t place = block.ReadU32();
            const size_t index = EmbossAtPlace(effects, places, place);
            if (index >= effects.size()) {
                damage << OutOfRangeLine(block, what, kind,
                                         QStringLiteral("a contour to effect %1, which is no emboss, bevel or "
                                                        "scarf; %2")
                                             .arg(place)
                                             .arg(linear));
                return;
            }
            EffectContour contour;
            fxReadContour(block, contour);
            contours.emplace_back(&effects[index], contour);
        }
    } catch (const FileFormatError& e) {
        damage << QStringLiteral("%1: %2 in %3 do not read (%4); %5")
                      .arg(what, kind, block.Described(), e.m_message, linear);
        return;
    }
    if (block.Remaining() > 0) {
        damage << QStringLiteral("%1: %2 in %3 are followed by %4 of no contour; %5")
                      .arg(what, kind, block.Described(), countOf(block.Remaining(), "byte", "bytes"), linear);
        return;
    }
    for (auto& [effect, contour] : contours)
        static_cast<BaseEmboss*>(effect->Detach())->params.contour = contour;
}

void ReadLayerEffects(BlockFileStruct& view, Layer& layer, const BlockDirectory& directory, uint64_t contentBase,
                      QStringList& damage)
{
    const BlockEntry* entry = FindBlock(directory, BlockId::LayerEffects);
    if (!entry)
        return;
    BlockFileStruct block = OpenBlock(view, contentBase, *entry);
    std::vector<int> places;
    std::vector<LayerEffect::ptr_t> effects = ReadEffectList(block, &places);
    ReadEmbossForms(view, directory, contentBase, effects, places, LayerNamed(layer), damage);
    ReadEmbossContours(view, directory, contentBase, effects, places, LayerNamed(layer), damage);
    for (const LayerEffect::ptr_t& effect : effects)
        layer.InsertEffect(effect, -1);
}

} // namespace Pelor::Document::FileFormat
