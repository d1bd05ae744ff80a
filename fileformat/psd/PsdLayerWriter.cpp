// The layer and mask information as written: the layer records (written
// twice, so that the second pass carries the real channel lengths), their
// channel data, the empty global layer mask, the "Lr16"/"Lr32" block of
// 16-bit and 32-bit files, and each record's run of tagged blocks.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/CountWords.h"
#include "datastorage/paths/VPaths.h"
#include "document/adjustments/HueSaturation.h"
#include "document/combiner/LayerCombiner.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/layers/Layer.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdEffects.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// Whether the layer still has the name its record was read with (or, for a
// record read without one, the name opening gave it): the name then goes
// out as read.
bool hasNameAsRead(const PsdLayerRecord& record)
{
    const PsdKeptBlocks* kept = record.keptBlocks.get();
    return kept && kept->nameFingerprint != 0 && kept->nameFingerprint == PsdNameFingerprint(record.name);
}

constexpr int kMaxRecords = 32767;

// The refusal of a length past a PSD's 32-bit field: the PSB's field holds it.
[[noreturn]] void tooLongForPsd(const char* what, uint64_t length)
{
    throwFormatError("Write error!", QStringLiteral("%1 of %2 passes the %3 a PSD's length field holds; a PSB holds it")
                                         .arg(QLatin1String(what), countOf(length, "byte", "bytes"),
                                              countOf(uint64_t(0xFFFFFFFFu), "byte", "bytes")));
}

// A length in the field's width; a PSD field cannot hold 32 bits or more.
void writeLength(PsdFileStruct& file, uint64_t length, bool wide)
{
    if (wide) {
        file.WriteU64(length);
        return;
    }
    if (length > 0xFFFFFFFFu)
        tooLongForPsd("a block", length);
    file.WriteU32(uint32_t(length));
}

// Writes the length of what followed `field` into it and moves back past it.
void patchLength(PsdFileStruct& file, int64_t field, uint64_t length, bool wide)
{
    const int64_t end = file.Pos();
    if (!file.Seek(field))
        throwFormatError("Write error!");
    writeLength(file, length, wide);
    if (!file.Seek(end))
        throwFormatError("Write error!");
}

uint8_t opacityByte(float opacity)
{
    const float clamped = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
    return uint8_t(std::lround(clamped * 255.0f) & 0xFF);
}

uint32_t protectionOfLocks(uint32_t locks)
{
    if (locks & 0x10)
        return 0x80000000u;
    return (locks & 0x4 ? 0x1 : 0) | (locks & 0x2 ? 0x2 : 0) | (locks & 0x1 ? 0x4 : 0);
}

// "8BIM", the key, a length written after the body (64-bit in a PSB for the
// keys that have one there, PsdLongLengthKey), the body and zero bytes up to
// a multiple of `align` (counted in the length). Every block of a layer
// record has an even length: readers step from block to block by the padded
// length, and an odd one shifts every block after it.
template <class Body>
uint64_t writeBlock(PsdFileStruct& file, uint32_t key, int align, Body body)
{
    const bool wide = file.IsPsb() && PsdLongLengthKey(key);
    file.WriteU32(fourCC("8BIM"));
    file.WriteU32(key);
    const int64_t field = file.Pos();
    writeLength(file, 0, wide);
    uint64_t n = body();
    while (n % uint64_t(align) != 0)
        n += uint64_t(file.WriteU8(0));
    patchLength(file, field, n, wide);
    return (wide ? 16 : 12) + n;
}

// A block of the body's bytes.
uint64_t writeBodyBlock(PsdFileStruct& file, uint32_t key, const QByteArray& body, int align = 2)
{
    return writeBlock(file, key, align, [&] { return uint64_t(file.WriteBytes(body.constData(), body.size())); });
}

// A "hue2" value: rounded half away from zero, saturated to 16 bits (a
// value that is no number writes 0).
uint64_t writeHueValue(PsdFileStruct& file, double value)
{
    const double r = std::round(value);
    const int v = r != r ? 0 : int(std::clamp(r, -32768.0, 32767.0));
    return uint64_t(file.WriteU16(uint16_t(int16_t(v))));
}

// The 100 bytes of a "hue2" block: version 2, the colorize flag and values,
// the master values and the six ranges (bounds in degrees from 0 to 360).
uint64_t writeHueSaturation(PsdFileStruct& file, const HueSaturationParams& params)
{
    constexpr float kDegreesPerRadian = 57.29578f;
    uint64_t n = file.WriteU16(2);
    n += file.WriteU8(params.Colorize ? 1 : 0);
    n += file.WriteU8(0);
    if (params.Colorize) {
        n += writeHueValue(file, double(params.HueColorize * 100.0f));
        n += writeHueValue(file, double(params.SaturationColorize * 100.0f));
        n += writeHueValue(file, double(params.LightnessColorize * 100.0f));
    } else {
        n += writeHueValue(file, 0) + writeHueValue(file, 0) + writeHueValue(file, 0);
    }
    const HueRange& master = params.ranges[0];
    n += writeHueValue(file, double(master.Hue * kDegreesPerRadian));
    n += writeHueValue(file, double(master.Saturation * 100.0f));
    n += writeHueValue(file, double(master.Lightness * 100.0f));
    for (int r = 1; r <= 6; ++r) {
        const HueRange& range = params.ranges[r];
        for (const float bound : {range.pH0, range.pH1, range.pH2, range.pH3})
            n += writeHueValue(file, double(bound * kDegreesPerRadian) + 180.0);
        n += writeHueValue(file, double(range.Hue * kDegreesPerRadian));
        n += writeHueValue(file, double(range.Saturation * 100.0f));
        n += writeHueValue(file, double(range.Lightness * 100.0f));
    }
    return n;
}

// Whether a descriptor tree holds an object of the key anywhere ("Ptrn": it
// names a pattern).
bool holdsKey(const ContainerNode& node, const QByteArray& key)
{
    for (const ContainerNode::ptr& child : node.m_containers)
        if (child && (child->m_name == key || holdsKey(*child, key)))
            return true;
    return false;
}

// The descriptor of a kept block's body (after the words before it); empty
// where it does not read.
ContainerNode::ptr keptDescriptor(const PsdKeptBlock& block, int words)
{
    QByteArray body = block.body.mid(4 * words);
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    const ContainerNode::ptr root = ContainerNode::Create();
    try {
        PsdFileStruct file(&buffer, 1);
        if (file.ReadU32() == 16)
            file.ReadDescriptor(root);
    } catch (const FileFormatError&) {
        return ContainerNode::Create();
    }
    return root;
}

// The root (the class node) of a kept block's descriptor after `words`
// 32-bit words; throws FileFormatError where it does not read.
ContainerNode::ptr blockRoot(const QByteArray& block, int words)
{
    QByteArray body = block.mid(4 * words);
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct file(&buffer, 1);
    const ContainerNode::ptr root = ContainerNode::Create();
    if (file.ReadU32() == 16)
        file.ReadDescriptor(root);
    return root->m_containers.empty() ? root : root->Container(0);
}

// The descriptor words before the descriptor of an effects block.
int effectsWords(uint32_t key)
{
    return key == fourCC("lrFX") ? -1 : 1;
}

// Whether a kept block's descriptor (after `words` 32-bit words; none for a
// negative count) names a pattern. The file's patterns are not written, and
// readers fail on a block that names one the file does not hold: such a
// block is not written as read.
bool namesPattern(const PsdKeptBlock& block, int words)
{
    return words >= 0 && holdsKey(*keptDescriptor(block, words), "Ptrn");
}

// Whether an effects descriptor's item (an effect, or a list of them)
// holds an effect that is off and not shown (no "present" on): the editor
// lists such effects, and the reader leaves them out of the layer.
bool holdsHiddenDisabled(const ContainerNode& node, int depth = 0)
{
    const DataNode::ptr enabled = node.Data("enab");
    if (enabled && !enabled->m_values.empty() && !enabled->Value(0).toBool()) {
        const DataNode::ptr present = node.Data("present");
        if (!present || present->m_values.empty() || !present->Value(0).toBool())
            return true;
    }
    if (depth >= 3)
        return false;
    for (const ContainerNode::ptr& child : node.m_containers)
        if (child && holdsHiddenDisabled(*child, depth + 1))
            return true;
    return false;
}

// The body of a kept block whose descriptor follows `words` 32-bit words,
// without the descriptor's own items of the keys: every other item's bytes
// as read, the item count less those left out (`dropped` of them). Empty
// where the descriptor does not read.
QByteArray withoutItems(const PsdKeptBlock& block, int words, const std::vector<QByteArray>& keys, int& dropped)
{
    dropped = 0;
    QByteArray copy = block.body;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        PsdFileStruct file(&buffer, 1);
        if (words < 0 || !file.Seek(4 * words) || file.ReadU32() != 16)
            return QByteArray();
        // The class's name (a count of UTF-16 units, then the units) and id.
        file.Skip(2 * int64_t(file.ReadU32()));
        file.ReadDescriptorKey();
        const int64_t countAt = file.Pos();
        const uint32_t count = file.ReadU32();
        QByteArray out = block.body.left(int(countAt) + 4);
        const ContainerNode::ptr scratch = ContainerNode::Create();
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t start = file.Pos();
            const QByteArray key = file.ReadDescriptorKey();
            file.ReadDescriptorItem(key, scratch, 1);
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                ++dropped;
            else
                out += block.body.mid(int(start), int(file.Pos() - start));
        }
        out += block.body.mid(int(file.Pos()));
        const uint32_t left = count - uint32_t(dropped);
        for (int k = 0; k < 4; ++k)
            out[int(countAt) + k] = char(uint8_t(left >> (24 - 8 * k)));
        return out;
    } catch (const FileFormatError&) {
        return QByteArray();
    }
}

} // namespace

QByteArray PsdFileStruct::WrittenInMemory(const std::function<void(PsdFileStruct&)>& write) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PsdFileStruct file(&buffer, 1);
    file.width = width;
    file.height = height;
    file.resolutionX = resolutionX;
    file.resolutionY = resolutionY;
    write(file);
    return bytes;
}

namespace {

// The block of the guard whose reading the others go with (the vector mask
// beside its origination and stroke, the hue/saturation beside the
// editor's further data, of the effects blocks the form a load reads): one
// that does not go out as read takes the others with it.
bool isPrincipal(uint8_t guard, const PsdKeptBlock& block, const std::vector<const PsdKeptBlock*>& blocks)
{
    switch (guard) {
    case GuardVectorMask: return block.key == fourCC("vmsk") || block.key == fourCC("vsms");
    case GuardAdjustment: return block.key == fourCC("hue2");
    case GuardEffects:
        for (const uint32_t key : {fourCC("lmfx"), fourCC("lfxs"), fourCC("lfx2"), fourCC("lrFX")})
            if (std::any_of(blocks.begin(), blocks.end(), [&](const PsdKeptBlock* b) { return b->key == key; }))
                return block.key == key;
        return true;
    default: return true;
    }
}

// The anchors of each subpath of a vector mask block's path records, in
// pixels of a page of the size.
std::vector<std::vector<DPoint>> maskAnchors(const QByteArray& body, double width, double height)
{
    std::vector<std::vector<DPoint>> subpaths;
    const auto word = [&](int at) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | uint8_t(body[at + k]);
        return int32_t(v) / 16777216.0;
    };
    for (int at = 8; at + 26 <= body.size(); at += 26) {
        const int selector = uint8_t(body[at]) << 8 | uint8_t(body[at + 1]);
        if (selector == 0 || selector == 3)
            subpaths.emplace_back();
        else if ((selector == 1 || selector == 2 || selector == 4 || selector == 5) && !subpaths.empty())
            subpaths.back().emplace_back(word(at + 14) * width, word(at + 10) * height);
    }
    return subpaths;
}

double unitValue(const ContainerNode& node, const char* key)
{
    const ContainerNode::ptr unit = node.Container(key);
    if (!unit->IsEmpty() && !unit->m_data.empty())
        return unit->m_data.front()->Value(0).toDouble();
    const DataNode::ptr plain = node.Data(key);
    return plain->IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : plain->Value(0).toDouble();
}

// Why a shape's origination does not stand for the vector mask's subpaths
// (as anchors in pixels): each origination names a subpath there, and the
// box of a live rectangle, rounded rectangle, ellipse or line is the box of
// that subpath's anchors (a line's outline reaching past its ends by its
// weight), a rounded rectangle's corners as far from its box's corners as
// its radii say.
QString originationTrouble(const ContainerNode& root, const std::vector<std::vector<DPoint>>& subpaths)
{
    const ContainerNode::ptr list = root.Container("keyDescriptorList");
    if (list->IsEmpty())
        return QStringLiteral("it lists no originations");
    constexpr double kSlack = 0.5;
    for (const ContainerNode::ptr& element : list->m_containers) {
        const ContainerNode::ptr origin = element->m_containers.empty() ? ContainerNode::Create() : element->Container(0);
        const DataNode::ptr index = origin->Data("keyOriginIndex");
        const int i = index->IsEmpty() ? -1 : int(index->Value(0).toInt());
        if (i < 0 || size_t(i) >= subpaths.size() || subpaths[size_t(i)].empty())
            return QStringLiteral("its origination of subpath %1 names no subpath of the vector mask").arg(i);
        const ContainerNode::ptr box = origin->Container("keyOriginShapeBBox");
        if (box->IsEmpty())
            continue;
        const ContainerNode::ptr rect = box->m_containers.empty() ? box : box->Container(0);
        const double top = unitValue(*rect, "Top "), left = unitValue(*rect, "Left"), bottom = unitValue(*rect, "Btom"),
                     right = unitValue(*rect, "Rght");
        DRect anchors(subpaths[size_t(i)].front().x, subpaths[size_t(i)].front().y, 0, 0);
        double l = anchors.left, t = anchors.top, r = l, b = t;
        for (const DPoint& p : subpaths[size_t(i)]) {
            l = std::min(l, p.x), t = std::min(t, p.y);
            r = std::max(r, p.x), b = std::max(b, p.y);
        }
        const DataNode::ptr kind = origin->Data("keyOriginType");
        const int type = kind->IsEmpty() ? 0 : int(kind->Value(0).toInt());
        double reach = 0.0;
        if (type == 4) {
            const double weight = origin->Data("keyOriginLineWeight")->IsEmpty()
                                      ? 1.0
                                      : origin->Data("keyOriginLineWeight")->Value(0).toDouble();
            reach = std::abs(weight) + 1.0;
        }
        const bool within = std::isfinite(top + left + bottom + right) && l >= left - reach - kSlack &&
                            t >= top - reach - kSlack && r <= right + reach + kSlack && b <= bottom + reach + kSlack &&
                            l <= left + kSlack && t <= top + kSlack && r >= right - kSlack && b >= bottom - kSlack;
        if (!within)
            return QStringLiteral("its box of subpath %1 (%2, %3 to %4, %5) is not that subpath's")
                .arg(i)
                .arg(left)
                .arg(top)
                .arg(right)
                .arg(bottom);
        if (type != 2)
            continue;
        // A rounded rectangle: an anchor on each edge beside each corner,
        // as far from it as the corner's radius.
        const ContainerNode::ptr radii = origin->Container("keyOriginRRectRadii");
        const ContainerNode::ptr rr = radii->m_containers.empty() ? radii : radii->Container(0);
        const struct {
            const char* key;
            double x, y, dx;
        } corners[] = {{"topLeft", left, top, 1}, {"topRight", right, top, -1}, {"bottomLeft", left, bottom, 1},
                       {"bottomRight", right, bottom, -1}};
        for (const auto& c : corners) {
            const double radius = unitValue(*rr, c.key);
            if (!(std::isfinite(radius) && radius > kSlack))
                continue;
            const bool found = std::any_of(subpaths[size_t(i)].begin(), subpaths[size_t(i)].end(), [&](const DPoint& p) {
                return std::abs(p.y - c.y) <= kSlack && std::abs(p.x - (c.x + c.dx * radius)) <= kSlack;
            });
            if (!found)
                return QStringLiteral("its %1 radius %2 of subpath %3 is not that subpath's")
                    .arg(QLatin1String(c.key))
                    .arg(radius)
                    .arg(i);
        }
    }
    return QString();
}

// Why the effects of the old form (`old`) do not stand for the layer's
// (`ours`), as far as the old form holds them: each of its effects that is
// on the first of its kind in the layer, on too, of the same blend mode,
// opacity and colour (to a 255th), angle, distance and size (of the emboss
// family the modes, colours and light); the effects switched on or off as
// the layer's are.
QString oldEffectsDiffer(const Layer& old, const Layer& ours)
{
    static const char* const kNames[] = {"emboss", "colour overlay", "drop shadow", "inner shadow", "satin",
                                         "outer glow", "inner glow", "stroke", "bevel", "scarf"};
    constexpr float kStep = 1.0f / 255.0f + 1e-5f;
    const auto sameCombiner = [&](const LayerCombiner::ptr_t& a, const LayerCombiner::ptr_t& b) {
        return a && b && a->Mode() == b->Mode() && std::abs(a->Opacity() - b->Opacity()) <= kStep;
    };
    const auto sameColour = [&](const DataStorage::ColorExchange& a, const DataStorage::ColorExchange& b) {
        if (a.colorSpace != b.colorSpace)
            return false;
        for (int k = 0; k < 4; ++k)
            if (!(std::abs(a.values[k] - b.values[k]) <= kStep))
                return false;
        return true;
    };
    if ((old.Flags() & Layer::EffectsDisabled) != (ours.Flags() & Layer::EffectsDisabled))
        return QStringLiteral("its old form switches the effects %1")
            .arg(old.Flags() & Layer::EffectsDisabled ? QStringLiteral("off") : QStringLiteral("on"));
    for (const LayerEffect::ptr_t& effect : old.Effects()) {
        // The old form lists every kind it has, those off too: an effect
        // off is the layer's whatever it holds.
        if (!effect || effect->disabled)
            continue;
        const int type = effect->EffectType();
        const QString name = QLatin1String(type >= 0 && type < 10 ? kNames[type] : "effect");
        const auto of = std::find_if(ours.Effects().begin(), ours.Effects().end(),
                                     [&](const LayerEffect::ptr_t& e) { return e && e->EffectType() == type; });
        if (of == ours.Effects().end() || (*of)->disabled)
            return QStringLiteral("its old form holds a %1 the layer has not").arg(name);
        const LayerEffect& mine = **of;
        bool same = true;
        if (const auto* a = dynamic_cast<const DropShadow*>(effect.get())) {
            const auto& b = static_cast<const DropShadow&>(mine).params;
            same = sameCombiner(a->params.combiner, b.combiner) && sameColour(a->params.color, b.color) &&
                   a->params.angle == b.angle && a->params.distance == b.distance && a->params.size == b.size;
        } else if (const auto* a = dynamic_cast<const InnerShadow*>(effect.get())) {
            const auto& b = static_cast<const InnerShadow&>(mine).params;
            same = sameCombiner(a->params.combiner, b.combiner) && sameColour(a->params.color, b.color) &&
                   a->params.angle == b.angle && a->params.distance == b.distance && a->params.size == b.size;
        } else if (const auto* a = dynamic_cast<const OuterGlow*>(effect.get())) {
            const auto& b = static_cast<const OuterGlow&>(mine).params;
            same = sameCombiner(a->params.combiner, b.combiner) && sameColour(a->params.color, b.color) &&
                   a->params.size == b.size;
        } else if (const auto* a = dynamic_cast<const InnerGlow*>(effect.get())) {
            const auto& b = static_cast<const InnerGlow&>(mine).params;
            same = sameCombiner(a->params.combiner, b.combiner) && sameColour(a->params.color, b.color) &&
                   a->params.size == b.size;
        } else if (const auto* a = dynamic_cast<const BaseEmboss*>(effect.get())) {
            const auto& b = static_cast<const BaseEmboss&>(mine).params;
            // The old form's bevel opacities are read as percents and its
            // light turned round where it is down, as that form is read:
            // the modes, the colours and the light, turned or not, compare.
            const int turned = (b.angle + 360) % 360 - 180;
            same = a->params.highlightCombiner && b.highlightCombiner && a->params.shadowCombiner &&
                   b.shadowCombiner && a->params.highlightCombiner->Mode() == b.highlightCombiner->Mode() &&
                   a->params.shadowCombiner->Mode() == b.shadowCombiner->Mode() &&
                   sameColour(a->params.highlightColor, b.highlightColor) &&
                   sameColour(a->params.shadowColor, b.shadowColor) &&
                   (a->params.angle == b.angle || a->params.angle == turned);
        } else if (const auto* a = dynamic_cast<const ColorOverlay*>(effect.get())) {
            const auto& b = static_cast<const ColorOverlay&>(mine).params;
            same = sameCombiner(a->params.combiner, b.combiner) && sameColour(a->params.color, b.color);
        }
        if (!same)
            return QStringLiteral("its old form's %1 is not the layer's").arg(name);
    }
    return QString();
}

} // namespace

std::vector<const PsdKeptBlock*> PsdFileStruct::allKeptStill(const PsdLayerRecord& record, uint8_t guard,
                                                            const QByteArray& ours)
{
    if (!record.keptBlocks)
        return {};
    const std::vector<const PsdKeptBlock*> all = record.keptBlocks->Of(guard);
    if (all.empty())
        return {};
    const uint32_t fingerprint = PsdGuardFingerprint(guard, ours);
    std::vector<const PsdKeptBlock*> still;
    for (const PsdKeptBlock* block : all)
        if (block->fingerprint == fingerprint)
            still.push_back(block);
    const auto tell = [&](uint32_t key, const QString& why) { tellKeptNotSaved(record, key, why); };
    if (still.empty()) {
        // What the blocks stood for when read is not what the layer is: it
        // changed since, which a record this format's reader kept tells, or
        // the record of another format's file is another layer's. The
        // layer's own blocks go out.
        if (!record.keptBlocks->asRead)
            tell(all.front()->key, QStringLiteral("what it stood for when read is not what the layer is"));
        return {};
    }
    std::vector<const PsdKeptBlock*> taken;
    for (const PsdKeptBlock* block : still) {
        const QString why = keptBodyTrouble(record, guard, *block, all);
        if (why.isEmpty()) {
            taken.push_back(block);
            continue;
        }
        tell(block->key, why);
        if (isPrincipal(guard, *block, still))
            return {};
    }
    return taken;
}

void PsdFileStruct::tellKeptNotSaved(const PsdLayerRecord& record, uint32_t key, const QString& why)
{
    saveNotes << PsdSaveLossLine(record.name,
                                 QStringLiteral("its \"%1\" block as read is not saved, as %2").arg(fourCCText(key), why));
}

const PsdKeptBlock* PsdFileStruct::keptStill(const PsdLayerRecord& record, uint8_t guard, const QByteArray& ours)
{
    const std::vector<const PsdKeptBlock*> all = allKeptStill(record, guard, ours);
    return all.empty() ? nullptr : all.front();
}

QString PsdFileStruct::keptBodyTrouble(const PsdLayerRecord& record, uint8_t guard, const PsdKeptBlock& block,
                                       const std::vector<const PsdKeptBlock*>& blocks) const
{
    if (const QString grammar = PsdKeptGrammarTrouble(block.key, block.body); !grammar.isEmpty())
        return QStringLiteral("it does not read by the format's rules: %1").arg(grammar);
    const bool asRead = record.keptBlocks && record.keptBlocks->asRead;
    const QString notHeld = QStringLiteral("it does not hold what the layer is");
    const auto unread = [](const QString& what) {
        return QStringLiteral("it holds what this program does not read (%1), which a native file cannot vouch for")
            .arg(what);
    };
    const auto has = [&](uint32_t key) {
        return std::any_of(blocks.begin(), blocks.end(), [&](const PsdKeptBlock* b) { return b->key == key; });
    };
    // The body read alone as a load reads it, into a record of its own on a
    // page of this one's size, under the light this save writes.
    const auto inMemory = [this](QBuffer& buffer) {
        auto file = std::make_unique<PsdFileStruct>(&buffer, version);
        file->width = width;
        file->height = height;
        file->resolutionX = resolutionX;
        file->resolutionY = resolutionY;
        file->globalAngle = globalAngle;
        file->globalAltitude = globalAltitude;
        // The old form's colours are in the file's colour mode.
        file->colorMode = colorMode;
        file->colorModel = colorModel;
        return file;
    };
    const uint32_t key = block.key;
    const bool mask = key == fourCC("vmsk") || key == fourCC("vsms");
    if (guard == GuardVectorMask && !mask) {
        // The origination beside the vector mask, which the reader does not
        // read, where it stands for the mask's subpaths as the format reads
        // them. (A stroke beside the vector mask of a layer that is no shapes
        // layer, whose pixels the editor drew it into, has nothing the
        // reader reads to be checked against: it goes out as read.)
        if (key == fourCC("vstk"))
            return QString();
        const PsdKeptBlock* read = nullptr;
        for (const PsdKeptBlock* b : blocks)
            if (b->key == fourCC("vmsk") || b->key == fourCC("vsms"))
                read = b;
        if (!read)
            return QStringLiteral("it is a shape's origination beside no vector mask");
        try {
            const ContainerNode::ptr root = blockRoot(block.body, 1);
            const QString trouble =
                originationTrouble(*root, maskAnchors(read->body, double(width), double(height)));
            return trouble.isEmpty() ? QString() : QStringLiteral("it does not hold what the layer is: %1").arg(trouble);
        } catch (const FileFormatError& e) {
            return QStringLiteral("it does not read: %1").arg(e.m_message);
        }
    }
    if (guard == GuardAdjustment && key != fourCC("hue2"))
        return QString();
    // The old form of the effects beside a newer one, which a load does not
    // read, where its effects are the layer's as far as it holds them.
    const bool oldBesideNewer =
        key == fourCC("lrFX") && (has(fourCC("lfx2")) || has(fourCC("lmfx")) || has(fourCC("lfxs")));
    QByteArray body = block.body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    PsdLayerRecord read;
    read.name = record.name;
    const std::unique_ptr<PsdFileStruct> file = inMemory(buffer);
    QString name;
    try {
        if (mask) {
            // The paths alone, as the load reads them (the load then draws
            // them, which the check needs not).
            file->ReadU32();
            read.vectorMaskFlags = file->ReadU32();
            DocPath::ptr_t path(new DocPath);
            DocPath::sDataHolder& data = *path->SetModified();
            DPoint origin;
            file->ReadPathRecords(data.paths, origin, uint32_t(body.size() - 8), true);
            data.offsetX = origin.x;
            data.offsetY = origin.y;
            read.vectorMask = path;
        } else {
            file->readAdditionalLayerBlock(read, 0, key, uint32_t(body.size()), name);
        }
    } catch (const FileFormatError& e) {
        return QStringLiteral("it does not read: %1").arg(e.m_message);
    }
    const auto holds = [&](const QByteArray& theirs) { return PsdGuardFingerprint(guard, theirs) == block.fingerprint; };
    switch (guard) {
    case GuardVectorMask:
        return holds(VectorMaskBody(read.vectorMask.get(), read.vectorMaskFlags)) ? QString() : notHeld;
    case GuardKnockout: return holds(KnockoutBody(read.flagWord)) ? QString() : notHeld;
    case GuardSection:
        // A section block without its blend key leaves the layer's.
        return holds(SectionBody(read.sectionType, block.body.size() >= 12 ? read.blendMode : record.blendMode))
                   ? QString()
                   : notHeld;
    case GuardLocks: return holds(LocksBody(read.lockWord)) ? QString() : notHeld;
    case GuardClipping: return holds(ClippingBody(read.blendClipped)) ? QString() : notHeld;
    case GuardAdjustment: return holds(AdjustmentBody(read.adjustment.get())) ? QString() : notHeld;
    case GuardFill:
    case GuardStroke: {
        if (!record.shapesData)
            return notHeld;
        // The layer's shapes data with the fill, or the stroke, the body
        // gives, made as a load makes it.
        file->ApplyShapesRules(read);
        const ShapesLayer::sDataHolder& theirs = *read.shapesData;
        ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder(*record.shapesData));
        if (guard == GuardFill) {
            data->fill = theirs.fill;
            return holds(ShapesFillBody(data, record.fillKey == fourCC("vscg"))) ? QString() : notHeld;
        }
        data->stroke = theirs.stroke;
        if (read.fillEnabled == 0)
            data->fill.mode = 0;
        else if (data->fill.mode == 0)
            data->fill.mode = 1;
        return holds(StrokeBody(data)) ? QString() : notHeld;
    }
    case GuardEffects: {
        RasterLayer theirs;
        file->ApplyLayerEffects(theirs, read);
        if (oldBesideNewer) {
            // (The record's tree is the descriptor's class node itself.)
            RasterLayer ours;
            file->ReadEffectsDescriptor(ours, record.effectsTree);
            const QString differ = oldEffectsDiffer(theirs, ours);
            return differ.isEmpty() ? QString() : QStringLiteral("it does not hold what the layer is: %1").arg(differ);
        }
        const ContainerNode::ptr tree = ContainerNode::Create();
        BuildEffectsDescriptor(tree, theirs);
        if (!holds(EffectsBody(*tree)))
            return notHeld;
        if (asRead)
            return QString();
        for (const ContainerNode::ptr& descriptor : {read.multiEffectsTree, read.lfxsTree, read.effectsTree})
            if (descriptor && !descriptor->IsEmpty())
                if (const QString what = UnreadEffectSettings(*descriptor->Container("null")); !what.isEmpty())
                    return unread(what);
        return QString();
    }
    default: return QString();
    }
}

QByteArray PsdFileStruct::VectorMaskBody(const DocPath* path, uint32_t flags) const
{
    if (!path || !path->Data() || !path->Data()->paths)
        return QByteArray();
    return WrittenInMemory([&](PsdFileStruct& file) {
        // The paths placed by the path's free transform.
        const DocPath::sDataHolder& data = *path->Data();
        file.WriteU32(3);
        file.WriteU32(flags);
        file.WritePathRecords(*data.paths, data.GetXForm(false).matrix);
    });
}

QByteArray PsdFileStruct::EffectsBody(const ContainerNode& tree) const
{
    if (tree.IsEmpty())
        return QByteArray();
    return WrittenInMemory([&](PsdFileStruct& file) {
        file.WriteU32(0);
        file.WriteU32(16);
        file.WriteDescriptor(tree);
    });
}

QByteArray PsdFileStruct::KnockoutBody(uint32_t layerFlags) const
{
    // 1 shallow, 2 deep, then three bytes of padding.
    const uint32_t knockout = layerFlags & (Layer::KnockoutShallow | Layer::KnockoutDeep);
    if (!knockout)
        return QByteArray();
    QByteArray body(4, '\0');
    body[0] = char(knockout & Layer::KnockoutDeep ? 2 : 1);
    return body;
}

QByteArray PsdFileStruct::ClippingBody(int32_t blendClipped) const
{
    // 1 (clipped layers blend as a group), then three bytes of padding;
    // nothing for 0.
    if (blendClipped == 0)
        return QByteArray();
    QByteArray body(4, '\0');
    body[0] = char(1);
    return body;
}

QByteArray PsdFileStruct::SectionBody(int32_t sectionType, int32_t blendMode) const
{
    return WrittenInMemory([&](PsdFileStruct& file) {
        file.WriteU32(uint32_t(sectionType));
        if (sectionType != PsdSectionEnd) {
            file.WriteU32(fourCC("8BIM"));
            file.WriteU32(BlendModeKey(blendMode));
        }
    });
}

QByteArray PsdFileStruct::AdjustmentBody(const Adjustment* adjustment) const
{
    const auto* hue = dynamic_cast<const Adjustment_HueSaturation*>(adjustment);
    if (!hue)
        return QByteArray();
    return WrittenInMemory([&](PsdFileStruct& file) { writeHueSaturation(file, hue->params); });
}

QByteArray PsdFileStruct::LocksBody(uint32_t locks) const
{
    const uint32_t value = protectionOfLocks(locks);
    QByteArray body(4, '\0');
    for (int k = 0; k < 4; ++k)
        body[k] = char(uint8_t(value >> (24 - 8 * k)));
    return body;
}

uint64_t PsdFileStruct::WriteLayerAndMaskInfo()
{
    const int64_t field = Pos();
    writeLength(*this, 0, IsPsb());
    uint64_t length = WriteLayerInfo();
    length += WriteU32(0);
    length += WriteHighDepthLayers();
    patchLength(*this, field, length, IsPsb());
    return (IsPsb() ? 8 : 4) + length;
}

uint64_t PsdFileStruct::WriteLayerInfo()
{
    const int64_t field = Pos();
    writeLength(*this, 0, IsPsb());
    const uint64_t width = IsPsb() ? 8 : 4;
    if (bitsPerSample != 8 || layerRecords.empty())
        return width;
    const uint64_t total = writeRecordsAndChannels(1);
    patchLength(*this, field, total, IsPsb());
    return width + total;
}

uint64_t PsdFileStruct::WriteHighDepthLayers()
{
    if (bitsPerSample == 8 || layerRecords.empty())
        return 0;
    return writeBlock(*this, bitsPerSample == 32 ? fourCC("Lr32") : fourCC("Lr16"), 4,
                      [&] { return writeRecordsAndChannels(3); });
}

uint64_t PsdFileStruct::writeRecordsAndChannels(int code)
{
    const int64_t start = Pos();
    const uint64_t records = WriteLayerRecords();
    uint64_t total = records + WriteLayerChannelData(code);
    while (total % 4 != 0)
        total += uint64_t(WriteU8(0));
    // Again over the same bytes, now with the channels' true lengths.
    const int64_t end = Pos();
    if (!Seek(start) || WriteLayerRecords() != records || !Seek(end))
        throwFormatError("Write error!");
    return total;
}

uint64_t PsdFileStruct::WriteLayerRecords()
{
    if (layerRecords.size() > size_t(kMaxRecords))
        throwFormatError("Too many layers for this format!");
    const int16_t count = int16_t(layerRecords.size());
    uint64_t n = WriteU16(uint16_t(hasMergedAlpha ? -count : count));
    for (const PsdLayerRecord& record : layerRecords) {
        n += WriteU32(uint32_t(record.bounds.top));
        n += WriteU32(uint32_t(record.bounds.left));
        n += WriteU32(uint32_t(record.bounds.bottom));
        n += WriteU32(uint32_t(record.bounds.right));
        n += WriteU16(uint16_t(record.channels.size()));
        for (const PsdChannelEntry& entry : record.channels) {
            n += WriteU16(uint16_t(entry.psdId));
            if (IsPsb())
                n += WriteU64(entry.dataLength);
            else if (entry.dataLength > 0xFFFFFFFFu)
                tooLongForPsd("a layer's channel", entry.dataLength);
            else
                n += WriteU32(uint32_t(entry.dataLength));
        }
        n += WriteU32(fourCC("8BIM"));
        n += WriteU32(record.blendMode == 1 ? fourCC("norm") : BlendModeKey(record.blendMode));
        n += WriteU8(opacityByte(record.opacity));
        n += WriteU8(record.clipping);
        n += WriteU8(record.psdFlags);
        n += WriteU8(0);
        const int64_t field = Pos();
        n += WriteU32(0);
        uint64_t extra = WriteLayerMaskData(record);
        extra += WriteBlendingRanges(record);
        // The Pascal name as read while the layer has the name it was read
        // with, an empty one too (the Unicode name follows in "luni" either
        // way); none, Pascal or Unicode, while a layer read without one has
        // the name opening gave it.
        const PsdKeptBlocks* kept = record.keptBlocks.get();
        if (kept && kept->nameFingerprint == kPsdEmptyNameRead && kept->pascalName.isEmpty() && !record.name.isEmpty())
            saveNotes << PsdSaveLossLine(record.name, QStringLiteral("it was read without a name and is saved with "
                                                                     "the one it was given"));
        extra += writePascalName(pascalNameOf(record));
        extra += WriteAdditionalLayerInfo(record);
        patchLength(*this, field, extra, false);
        n += extra;
    }
    return n;
}

uint64_t PsdFileStruct::WriteLayerChannelData(int code)
{
    uint64_t total = 0;
    for (PsdLayerRecord& record : layerRecords) {
        for (PsdChannelEntry& entry : record.channels) {
            if (!entry.data) {
                entry.dataLength = uint64_t(WriteU16(0));
            } else {
                const bool invert = colorModel == 3 && entry.sourceChannel != kPsdAlphaId &&
                                    entry.sourceChannel != kPsdMaskId && entry.sourceChannel != kPsdRealMaskId;
                entry.dataLength = WriteLayerChannel(*entry.data, code, invert);
            }
            total += entry.dataLength;
        }
    }
    return total;
}

uint64_t PsdFileStruct::WriteLayerMaskData(const PsdLayerRecord& record)
{
    // The mask parameters of the masks the record has.
    const bool userMask = record.realMask.present || (!record.maskRect.isEmpty() && !(record.maskFlags & 0x8));
    const PsdMaskParameters parameters = record.maskParameters.Of(userMask, bool(record.vectorMask));
    const QByteArray stored = parameters.IsEmpty() ? QByteArray() : StoredPsdMaskParameters(parameters);
    if (record.maskRect.isEmpty() && stored.isEmpty())
        return WriteU32(0);
    const auto rect = [this](const IRect& at) {
        return uint64_t(WriteU32(uint32_t(at.top)) + WriteU32(uint32_t(at.left)) + WriteU32(uint32_t(at.bottom)) +
                        WriteU32(uint32_t(at.right)));
    };
    // Parameters without a mask of pixels go with an empty mask that shows
    // the layer (default colour 255), as the editor's fill layers have it.
    const bool empty = record.maskRect.isEmpty();
    const IRect shown = empty ? IRect() : record.maskRect;
    const uint8_t outside = empty ? 255 : record.maskDefaultColor;
    const uint8_t flags = empty ? 0 : record.maskFlags;
    // With a real user mask, its flags, default colour and rectangle follow
    // the fields of the mask rendered from the vector mask; the parameters
    // come last, the whole padded to a multiple of 4 bytes. Readers take
    // the 18 bytes after the flags of data of 36 bytes or more, padding
    // included, for a real user mask's fields: parameters that long go
    // after a copy of the mask's own.
    const bool real = record.realMask.present || ((18 + uint32_t(stored.size()) + 3) & ~3u) >= 36;
    const uint32_t length = 18 + (real ? 18 : 0) + uint32_t(stored.size());
    uint64_t n = WriteU32((length + 3) & ~3u);
    n += rect(shown);
    n += WriteU8(outside);
    n += WriteU8(uint8_t(flags | (stored.isEmpty() ? 0 : 0x10)));
    if (real) {
        const bool own = record.realMask.present;
        n += WriteU8(own ? record.realMask.flags : flags);
        n += WriteU8(own ? record.realMask.defaultColor : outside);
        n += rect(own ? record.realMask.rect : shown);
    }
    n += uint64_t(WriteBytes(stored.constData(), stored.size()));
    for (uint32_t k = length; k % 4 != 0; ++k)
        n += WriteU8(0);
    return n;
}

uint64_t PsdFileStruct::WriteBlendingRanges(const PsdLayerRecord& record)
{
    const auto range = [this](const BlendIfRange& r) {
        return uint64_t(WriteU8(r.MinBeg) + WriteU8(r.MinEnd) + WriteU8(r.MaxBeg) + WriteU8(r.MaxEnd));
    };
    uint64_t n = WriteU32(40);
    n += range(record.grayRanges.thisLayer) + range(record.grayRanges.underlying);
    for (size_t k = 0; k < 4; ++k) {
        const PsdBlendRanges ranges = k < record.channelRanges.size() ? record.channelRanges[k] : PsdBlendRanges();
        n += range(ranges.thisLayer) + range(ranges.underlying);
    }
    return n;
}

uint64_t PsdFileStruct::WriteLayerName(const QString& name)
{
    return writePascalName(MacRomanBytes(name, 255));
}

QByteArray PsdFileStruct::pascalNameOf(const PsdLayerRecord& record) const
{
    return hasNameAsRead(record) ? record.keptBlocks->pascalName : MacRomanBytes(record.name, 255);
}

uint64_t PsdFileStruct::writePascalName(const QByteArray& bytes)
{
    uint64_t n = WriteU8(uint8_t(bytes.size()));
    n += uint64_t(WriteBytes(bytes.constData(), bytes.size()));
    while (n % 4 != 0)
        n += WriteU8(0);
    return n;
}

uint64_t PsdFileStruct::WriteTypeToolInfo(const PsdLayerRecord& record)
{
    const ContainerNode& tree = *record.textTree;
    if (tree.IsEmpty())
        return 0;
    uint64_t n = WriteU16(1);
    // The looked-up nodes are held while their values are walked (a missing
    // one is a temporary).
    const DataNode::ptr transform = tree.Data("Transform");
    for (const QVariant& value : transform->m_values)
        n += WriteDouble(value.toDouble());
    n += WriteU16(50);
    n += WriteU32(16);
    if (const ContainerNode::ptr text = tree.Container("TxLr"); !text->m_name.isEmpty())
        n += WriteDescriptor(*text);
    n += WriteU16(1);
    n += WriteU32(16);
    if (const ContainerNode::ptr warp = tree.Container("warp"); !warp->m_name.isEmpty())
        n += WriteDescriptor(*warp);
    const DataNode::ptr rectangle = tree.Data("Rectangle");
    for (const QVariant& value : rectangle->m_values)
        n += WriteFloat(value.toFloat());
    return n;
}

uint64_t PsdFileStruct::WriteAdditionalLayerInfo(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    // The Unicode name, padded to a multiple of 4.
    const bool emptyAsRead = hasNameAsRead(record) && record.keptBlocks->nameEmptyAsRead;
    n += writeBlock(*this, fourCC("luni"), 4, [&] {
        const QString name = emptyAsRead ? QString() : WellFormedText(record.name);
        uint64_t body = WriteU32(uint32_t(name.size()));
        return body + uint64_t(WriteU16Array(reinterpret_cast<const uint16_t*>(name.utf16()), name.size()));
    });
    n += writeAdjustmentBlock(record);
    n += writeSettingBlocks(record);
    n += writeContentBlocks(record);
    return n;
}

uint64_t PsdFileStruct::writeAdjustmentBlock(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    if (const Adjustment* adjustment = record.adjustment.get()) {
        if (dynamic_cast<const Adjustment_HueSaturation*>(adjustment)) {
            // As read while the adjustment is the one read (a colorize hue
            // of -118 degrees is read as 242), with the editor's further
            // data of it ("CgEd").
            const QByteArray ours = AdjustmentBody(adjustment);
            const std::vector<const PsdKeptBlock*> kept = allKeptStill(record, GuardAdjustment, ours);
            for (const PsdKeptBlock* block : kept)
                n += writeKeptBlock(*block);
            if (std::none_of(kept.begin(), kept.end(),
                             [](const PsdKeptBlock* block) { return block->key == fourCC("hue2"); }))
                n += writeBodyBlock(*this, fourCC("hue2"), ours);
        } else if (adjustment->Type() == 6) {
            n += writeBlock(*this, fourCC("nvrt"), 2, [] { return uint64_t(0); });
        } else {
            qCDebug(logCategory(), "Unknown Adjustment Type: %d", adjustment->Type());
        }
    }
    return n;
}

uint64_t PsdFileStruct::writeSettingBlocks(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    if (record.nameSource != 0)
        n += writeBlock(*this, fourCC("lnsr"), 2, [&] { return uint64_t(WriteU32(record.nameSource)); });
    n += writeBlock(*this, fourCC("lyid"), 2, [&] { return uint64_t(WriteU32(record.layerId)); });
    // Every fill opacity below full, 253 and 254 of 255 too (without the
    // block readers take it for full), as the nearest byte, as the opacity.
    const float fill = record.fillOpacity;
    if (const int fillByte = fill == fill ? opacityByte(fill) : 255; fillByte < 255) {
        n += writeBlock(*this, fourCC("iOpa"), 2,
                        [&] { return uint64_t(WriteU8(uint8_t(fillByte)) + WriteU8(0) + WriteU16(0)); });
    }
    if (record.sectionType != PsdLayer) {
        n += writeKeptOrOurs(record, GuardSection, fourCC("lsct"), SectionBody(record.sectionType, record.blendMode));
    } else if (const PsdKeptBlock* kept = keptStill(record, GuardSection, SectionBody(PsdLayer, record.blendMode))) {
        // A layer's section block of type 0, as read while its blend mode
        // is the one read.
        n += writeKeptBlock(*kept);
    } else if (pascalNameOf(record).startsWith(kPsdDividerName)) {
        // A layer named as a divider ("</Layer group> copy") says it is a
        // layer, else readers take it for a divider by its name.
        n += writeBodyBlock(*this, fourCC("lsct"), SectionBody(PsdLayer, record.blendMode));
    }
    // Blocks read with the layer go out as read while what they stand for
    // is what it was: a knockout block of none too, and the section's with
    // the fields after the blend key.
    n += writeKeptOrOurs(record, GuardKnockout, fourCC("knko"), KnockoutBody(record.flagWord));
    if (!record.artboardBlock.isEmpty() && record.artboardKey != 0)
        n += writeBodyBlock(*this, record.artboardKey, record.artboardBlock);
    // Read as 0 too, while it is: without the block readers take clipped
    // layers to blend as a group.
    n += writeKeptOrOurs(record, GuardClipping, fourCC("clbl"), ClippingBody(record.blendClipped));
    n += writeKeptOrOurs(record, GuardLocks, fourCC("lspf"), LocksBody(record.lockWord));
    if (!record.restrictedChannels.empty()) {
        n += writeBlock(*this, fourCC("brst"), 2, [&] {
            uint64_t body = 0;
            for (uint32_t channel : record.restrictedChannels)
                body += WriteU32(channel);
            return body;
        });
    }
    // What the document has no field for: the sheet colour, the blend
    // interior elements, the vector mask hiding the effects, the reference
    // point.
    // Each goes out as read where its body reads so by the format's rules
    // (a sheet colour of the eight, a flag of 0 or 1, a point of numbers),
    // else it is told and left out: there is nothing of the layer to write
    // in its place.
    if (record.keptBlocks) {
        const std::vector<const PsdKeptBlock*> none = record.keptBlocks->Of(GuardNone);
        for (const PsdKeptBlock* kept : none) {
            // The id goes out as the record's (above), which the save gives.
            if (kept->key == fourCC("lyid"))
                continue;
            if (const QString why = keptBodyTrouble(record, GuardNone, *kept, none); !why.isEmpty())
                tellKeptNotSaved(record, kept->key, why);
            else
                n += writeKeptBlock(*kept);
        }
    }
    return n;
}

uint64_t PsdFileStruct::writeKeptBlock(const PsdKeptBlock& block)
{
    return writeBodyBlock(*this, block.key, block.body);
}

uint64_t PsdFileStruct::writeKeptOrOurs(const PsdLayerRecord& record, uint8_t guard, uint32_t key,
                                        const QByteArray& ours)
{
    if (const PsdKeptBlock* kept = keptStill(record, guard, ours))
        return writeKeptBlock(*kept);
    return ours.isEmpty() ? 0 : writeBodyBlock(*this, key, ours);
}

uint64_t PsdFileStruct::writeContentBlocks(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    n += writeEffectsBlocks(record);
    if (!record.textTree->IsEmpty())
        n += writeBlock(*this, fourCC("TySh"), 2, [&] { return WriteTypeToolInfo(record); });
    if (record.shapesData)
        n += writeShapesBlocks(record);
    if (!record.fillBlock.isEmpty() && record.fillKey != 0)
        n += writeBodyBlock(*this, record.fillKey, record.fillBlock);
    // The vector mask as read while it is the one read; with it the shape's
    // origination and, on a layer that is no shape record (a pattern fill
    // saved as its pixels, a pixel layer), the stroke about its outline:
    // these also where the layer was read without a vector mask and still
    // has none.
    const QByteArray mask = VectorMaskBody(record.vectorMask.get(), record.vectorMaskFlags);
    const std::vector<const PsdKeptBlock*> still = allKeptStill(record, GuardVectorMask, mask);
    if (!mask.isEmpty()) {
        const auto read = std::find_if(still.begin(), still.end(), [](const PsdKeptBlock* kept) {
            return kept->key == fourCC("vmsk") || kept->key == fourCC("vsms");
        });
        // The paths as read, under the flags of the layer.
        QByteArray body = read != still.end() ? (*read)->body : mask;
        body.replace(4, 4, mask.mid(4, 4));
        const uint32_t key = read != still.end() ? (*read)->key
                             : record.vectorMaskKey ? record.vectorMaskKey
                                                    : fourCC("vmsk");
        n += writeBodyBlock(*this, key, body, 4);
    }
    for (const PsdKeptBlock* kept : still) {
        if (kept->key == fourCC("vogk")) {
            n += writeKeptBlock(*kept);
        } else if (kept->key == fourCC("vstk") && !record.shapesData) {
            if (!namesPattern(*kept, 0))
                n += writeKeptBlock(*kept);
            else
                saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its pattern stroke is not saved"));
        }
    }
    return n;
}

uint64_t PsdFileStruct::writeEffectsBlocks(const PsdLayerRecord& record)
{
    // The effects blocks as read while the effects are those read (the
    // editor's old form and its list of several beside them too), else the
    // effects' own; those read that the effects do not hold (gradient and
    // pattern overlays, which are not read, and disabled effects the editor
    // lists without showing them) are then told.
    const QByteArray ours = EffectsBody(*record.effectsTree);
    std::vector<const PsdKeptBlock*> kept = allKeptStill(record, GuardEffects, ours);
    // A pattern overlay names a pattern the file will not hold: the blocks
    // go out as read without it (their other effects, disabled ones and
    // gradient overlays too), where nothing else in them names one.
    std::vector<QByteArray> bodies;
    bool withoutOverlay = false;
    for (const PsdKeptBlock* block : kept) {
        const int words = effectsWords(block->key);
        if (!namesPattern(*block, words)) {
            bodies.push_back(block->body);
            continue;
        }
        int dropped = 0;
        PsdKeptBlock rest{block->key, block->guard, block->fingerprint,
                          withoutItems(*block, words, {"patternFill", "patternFillMulti"}, dropped)};
        if (rest.body.isEmpty() || dropped == 0 || namesPattern(rest, words))
            break;
        withoutOverlay = true;
        bodies.push_back(rest.body);
    }
    uint64_t n = 0;
    if (!kept.empty() && bodies.size() == kept.size()) {
        for (size_t k = 0; k < kept.size(); ++k)
            n += writeBodyBlock(*this, kept[k]->key, bodies[k]);
        if (withoutOverlay)
            saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its pattern overlay is not saved"));
        return n;
    }
    if (!ours.isEmpty())
        n += writeBodyBlock(*this, fourCC("lfx2"), ours);
    if (!record.keptBlocks)
        return n;
    bool gradientOverlay = false, patternOverlay = false, named = false, hidden = false;
    for (const PsdKeptBlock* block : record.keptBlocks->Of(GuardEffects)) {
        if (effectsWords(block->key) < 0)
            continue;
        const ContainerNode::ptr root = keptDescriptor(*block, effectsWords(block->key))->Container(0);
        gradientOverlay = gradientOverlay || !root->Container("GrFl")->IsEmpty() ||
                          !root->Container("gradientFillMulti")->IsEmpty();
        patternOverlay = patternOverlay || !root->Container("patternFill")->IsEmpty() ||
                         !root->Container("patternFillMulti")->IsEmpty();
        named = named || holdsKey(*root, "Ptrn");
        for (const ContainerNode::ptr& item : root->m_containers) {
            static const QByteArray kOverlays[] = {"GrFl", "gradientFillMulti", "patternFill", "patternFillMulti"};
            if (item && std::find(std::begin(kOverlays), std::end(kOverlays), item->m_name) == std::end(kOverlays))
                hidden = hidden || holdsHiddenDisabled(*item);
        }
    }
    if (hidden)
        saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its effects that are off and not shown are not saved"));
    if (gradientOverlay)
        saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its gradient overlay is not saved"));
    if (patternOverlay)
        saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its pattern overlay is not saved"));
    else if (named)
        saveNotes << PsdSaveLossLine(record.name, QStringLiteral("the pattern of its effects is not saved"));
    return n;
}

uint64_t PsdFileStruct::writeShapesBlocks(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    // The fill in its own block, or in a stroke content block, which
    // names the kind of its fill first; each block as read while the fill
    // and the stroke are those read.
    const bool gradient = record.shapesData->fill.mode == 2;
    const bool content = record.fillKey == fourCC("vscg");
    n += writeKeptOrOurs(record, GuardFill, content ? fourCC("vscg") : gradient ? fourCC("GdFl") : fourCC("SoCo"),
                         ShapesFillBody(record.shapesData, content));
    if (record.strokeBlock) {
        const QByteArray stroke = StrokeBody(record.shapesData);
        const PsdKeptBlock* kept = keptStill(record, GuardStroke, stroke);
        if (kept && namesPattern(*kept, 0)) {
            saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its pattern stroke is saved as a solid stroke"));
            kept = nullptr;
        }
        n += kept ? writeKeptBlock(*kept) : writeBodyBlock(*this, fourCC("vstk"), stroke);
    }
    return n;
}

} // namespace Pelor::Document::FileFormat
