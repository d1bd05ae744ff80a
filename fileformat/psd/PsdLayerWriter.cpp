// The layer and mask information as written: the layer records (written
// twice, so that the second pass carries the real channel lengths), their
// channel data, the empty global layer mask, the "Lr16"/"Lr32" block of
// 16-bit and 32-bit files, and each record's run of tagged blocks.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/paths/VPaths.h"
#include "document/adjustments/HueSaturation.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerShadow.h"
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
#include <memory>

namespace Pelor::Document::FileFormat {

namespace {

constexpr int kMaxRecords = 32767;

// A length in the field's width; a PSD field cannot hold 32 bits or more.
void writeLength(PsdFileStruct& file, uint64_t length, bool wide)
{
    if (wide) {
        file.WriteU64(length);
        return;
    }
    if (length > 0xFFFFFFFFu)
        throwFormatError("Write error!");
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

// "8BIM", the key, a length written after the body, the body and zero bytes
// up to a multiple of `align` (counted in the length). Every block of a
// layer record has an even length: readers step from block to block by the
// padded length, and an odd one shifts every block after it.
template <class Body>
uint64_t writeBlock(PsdFileStruct& file, uint32_t key, int align, Body body)
{
    file.WriteU32(fourCC("8BIM"));
    file.WriteU32(key);
    const int64_t field = file.Pos();
    file.WriteU32(0);
    uint64_t n = body();
    while (n % uint64_t(align) != 0)
        n += uint64_t(file.WriteU8(0));
    patchLength(file, field, n, false);
    return 12 + n;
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

std::vector<const PsdKeptBlock*> PsdFileStruct::allKeptStill(const PsdLayerRecord& record, uint8_t guard,
                                                            const QByteArray& ours)
{
    if (!record.keptBlocks)
        return {};
    std::vector<const PsdKeptBlock*> all = record.keptBlocks->Of(guard);
    const uint32_t fingerprint = PsdGuardFingerprint(guard, ours);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const PsdKeptBlock* block) { return block->fingerprint != fingerprint; }),
              all.end());
    // The fingerprint is stored beside the body: the body itself must hold
    // what it says, else the layer is written from its data.
    if (!all.empty() && !keptBodiesHold(record, guard, all)) {
        saveNotes << PsdSaveLossLine(record.name, QStringLiteral("its \"%1\" block as read is not saved, as it does "
                                                                 "not hold what the layer is")
                                                      .arg(fourCCText(all.front()->key)));
        return {};
    }
    return all;
}

const PsdKeptBlock* PsdFileStruct::keptStill(const PsdLayerRecord& record, uint8_t guard, const QByteArray& ours)
{
    const std::vector<const PsdKeptBlock*> all = allKeptStill(record, guard, ours);
    return all.empty() ? nullptr : all.front();
}

bool PsdFileStruct::keptBodiesHold(const PsdLayerRecord& record, uint8_t guard,
                                   const std::vector<const PsdKeptBlock*>& blocks) const
{
    // The blocks' bodies read as a load reads them, into a record of their
    // own on a page of this one's size.
    const auto inMemory = [this](QBuffer& buffer) {
        auto file = std::make_unique<PsdFileStruct>(&buffer, version);
        file->width = width;
        file->height = height;
        file->resolutionX = resolutionX;
        file->resolutionY = resolutionY;
        return file;
    };
    PsdLayerRecord read;
    read.name = record.name;
    for (const PsdKeptBlock* block : blocks) {
        QByteArray body = block->body;
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        QString name;
        try {
            const std::unique_ptr<PsdFileStruct> file = inMemory(buffer);
            if (block->key == fourCC("vmsk") || block->key == fourCC("vsms")) {
                // The paths alone, as the load reads them (the load then
                // draws them, which the check needs not).
                if (body.size() < 8)
                    return false;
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
                file->readAdditionalLayerBlock(read, 0, block->key, uint32_t(body.size()), name);
            }
        } catch (const FileFormatError&) {
            return false;
        }
    }
    QByteArray none;
    QBuffer nothing(&none);
    nothing.open(QIODevice::ReadOnly);
    const std::unique_ptr<PsdFileStruct> file = inMemory(nothing);
    const uint32_t fingerprint = blocks.front()->fingerprint;
    const auto holds = [&](const QByteArray& theirs) { return PsdGuardFingerprint(guard, theirs) == fingerprint; };
    switch (guard) {
    case GuardVectorMask:
        // The paths of a vector mask block; the origination and a stroke
        // beside it have no reading of their own here.
        for (const PsdKeptBlock* block : blocks)
            if ((block->key == fourCC("vmsk") || block->key == fourCC("vsms")) &&
                !holds(VectorMaskBody(read.vectorMask.get(), read.vectorMaskFlags)))
                return false;
        return true;
    case GuardKnockout: return holds(KnockoutBody(read.flagWord));
    case GuardSection:
        // A section block without its blend key leaves the layer's.
        return holds(SectionBody(read.sectionType,
                                 blocks.front()->body.size() >= 12 ? read.blendMode : record.blendMode));
    case GuardLocks: return holds(LocksBody(read.lockWord));
    case GuardAdjustment: return holds(AdjustmentBody(read.adjustment.get()));
    case GuardFill:
    case GuardStroke: {
        if (!record.shapesData)
            return false;
        // The layer's shapes data with the fill, or the stroke, the body
        // gives, made as a load makes it.
        file->ApplyShapesRules(read);
        const ShapesLayer::sDataHolder& theirs = *read.shapesData;
        ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder(*record.shapesData));
        if (guard == GuardFill) {
            data->fill = theirs.fill;
            return holds(ShapesFillBody(data, record.fillKey == fourCC("vscg")));
        }
        data->stroke = theirs.stroke;
        if (read.fillEnabled == 0)
            data->fill.mode = 0;
        else if (data->fill.mode == 0)
            data->fill.mode = 1;
        return holds(StrokeBody(data));
    }
    case GuardEffects: {
        // Effects that follow the document's global light are read with its
        // angle and altitude, which the blocks do not hold: those of the
        // layer's own lights (the global one is among them wherever an
        // effect follows it) are tried, and the body holds the layer where
        // it gives the fingerprint under one of them.
        RasterLayer ours;
        // (The record's tree is the descriptor's class node itself.)
        file->ReadEffectsDescriptor(ours, record.effectsTree);
        std::vector<int> angles{int(file->globalAngle)}, altitudes{int(file->globalAltitude)};
        for (const LayerEffect::ptr_t& effect : ours.Effects()) {
            if (const auto* shadow = dynamic_cast<const DropShadow*>(effect.get()))
                angles.push_back(shadow->params.angle);
            else if (const auto* inner = dynamic_cast<const InnerShadow*>(effect.get()))
                angles.push_back(inner->params.angle);
            else if (const auto* emboss = dynamic_cast<const BaseEmboss*>(effect.get())) {
                angles.push_back(emboss->params.angle);
                altitudes.push_back(emboss->params.altitude);
            }
        }
        // A few distinct lights at most, so that the work stays bounded by
        // a small multiple of the body's reading.
        constexpr size_t kLights = 8;
        for (std::vector<int>* lights : {&angles, &altitudes}) {
            std::vector<int> distinct;
            for (const int light : *lights)
                if (distinct.size() < kLights && std::find(distinct.begin(), distinct.end(), light) == distinct.end())
                    distinct.push_back(light);
            lights->swap(distinct);
        }
        for (const int angle : angles)
            for (const int altitude : altitudes) {
                file->globalAngle = float(angle);
                file->globalAltitude = float(altitude);
                RasterLayer theirs;
                file->ApplyLayerEffects(theirs, read);
                const ContainerNode::ptr tree = ContainerNode::Create();
                BuildEffectsDescriptor(tree, theirs);
                if (holds(EffectsBody(*tree)))
                    return true;
            }
        return false;
    }
    default: return true;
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
    WriteU32(fourCC("8BIM"));
    WriteU32(bitsPerSample == 32 ? fourCC("Lr32") : fourCC("Lr16"));
    const int64_t field = Pos();
    writeLength(*this, 0, IsPsb());
    const uint64_t total = writeRecordsAndChannels(3);
    patchLength(*this, field, total, IsPsb());
    return 8 + (IsPsb() ? 8 : 4) + total;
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
                throwFormatError("Write error!");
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
        // way).
        const PsdKeptBlocks* kept = record.keptBlocks.get();
        if (kept && kept->nameFingerprint == kPsdEmptyNameRead && kept->pascalName.isEmpty() && !record.name.isEmpty())
            saveNotes << PsdSaveLossLine(record.name, QStringLiteral("it was read without a name and is saved with "
                                                                     "the one it was given"));
        extra += kept && kept->nameFingerprint != 0 && kept->nameFingerprint == PsdNameFingerprint(record.name)
                     ? writePascalName(kept->pascalName)
                     : WriteLayerName(record.name);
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
    n += writeBlock(*this, fourCC("luni"), 4, [&] {
        const QString name = WellFormedText(record.name);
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
    if (record.fillOpacity <= 0.99f) {
        n += writeBlock(*this, fourCC("iOpa"), 2, [&] {
            const float f = record.fillOpacity > 0.0f ? record.fillOpacity : 0.0f;
            return uint64_t(WriteU8(uint8_t(int(f * 255.0f) & 0xFF)) + WriteU8(0) + WriteU16(0));
        });
    }
    if (record.sectionType != PsdLayer) {
        n += writeKeptOrOurs(record, GuardSection, fourCC("lsct"), SectionBody(record.sectionType, record.blendMode));
    } else if (const PsdKeptBlock* kept = keptStill(record, GuardSection, SectionBody(PsdLayer, record.blendMode))) {
        // A layer's section block of type 0, as read while its blend mode
        // is the one read.
        n += writeKeptBlock(*kept);
    }
    // Blocks read with the layer go out as read while what they stand for
    // is what it was: a knockout block of none too, and the section's with
    // the fields after the blend key.
    n += writeKeptOrOurs(record, GuardKnockout, fourCC("knko"), KnockoutBody(record.flagWord));
    if (!record.artboardBlock.isEmpty() && record.artboardKey != 0)
        n += writeBodyBlock(*this, record.artboardKey, record.artboardBlock);
    if (record.blendClipped != 0) {
        n += writeBlock(*this, fourCC("clbl"), 2,
                        [&] { return uint64_t(WriteU8(uint8_t(record.blendClipped)) + WriteU8(0) + WriteU16(0)); });
    }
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
    // interior elements.
    if (record.keptBlocks)
        for (const PsdKeptBlock* kept : record.keptBlocks->Of(GuardNone))
            n += writeKeptBlock(*kept);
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
