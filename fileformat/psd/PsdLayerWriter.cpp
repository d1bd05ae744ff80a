// The layer and mask information as written: the layer records (written
// twice, so that the second pass carries the real channel lengths), their
// channel data, the empty global layer mask, the "Lr16"/"Lr32" block of
// 16-bit and 32-bit files, and each record's run of tagged blocks.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/paths/VPaths.h"
#include "document/adjustments/HueSaturation.h"
#include "document/layers/Layer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeys.h"

#include <algorithm>
#include <cmath>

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

} // namespace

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
        extra += WriteLayerName(record.name);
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
    const QByteArray bytes = TruncatedLocal8Bit(name, 255);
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
        const QString& name = record.name;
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
        if (const auto* hue = dynamic_cast<const Adjustment_HueSaturation*>(adjustment)) {
            n += writeBlock(*this, fourCC("hue2"), 2, [&] { return writeHueSaturation(*this, hue->params); });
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
        n += writeBlock(*this, fourCC("lsct"), 2, [&] {
            uint64_t body = WriteU32(uint32_t(record.sectionType));
            if (record.sectionType != PsdSectionEnd)
                body += WriteU32(fourCC("8BIM")) + WriteU32(BlendModeKey(record.blendMode));
            return body;
        });
    }
    if (const uint32_t knockout = record.flagWord & (Layer::KnockoutShallow | Layer::KnockoutDeep)) {
        n += writeBlock(*this, fourCC("knko"), 2, [&] {
            return uint64_t(WriteU8(knockout & Layer::KnockoutDeep ? 2 : 1) + WriteU8(0) + WriteU16(0));
        });
    }
    if (!record.artboardBlock.isEmpty() && record.artboardKey != 0)
        n += writeBlock(*this, record.artboardKey, 2, [&] {
            return uint64_t(WriteBytes(record.artboardBlock.constData(), record.artboardBlock.size()));
        });
    if (record.blendClipped != 0) {
        n += writeBlock(*this, fourCC("clbl"), 2,
                        [&] { return uint64_t(WriteU8(uint8_t(record.blendClipped)) + WriteU8(0) + WriteU16(0)); });
    }
    n += writeBlock(*this, fourCC("lspf"), 2, [&] { return uint64_t(WriteU32(protectionOfLocks(record.lockWord))); });
    if (!record.restrictedChannels.empty()) {
        n += writeBlock(*this, fourCC("brst"), 2, [&] {
            uint64_t body = 0;
            for (uint32_t channel : record.restrictedChannels)
                body += WriteU32(channel);
            return body;
        });
    }
    return n;
}

uint64_t PsdFileStruct::writeContentBlocks(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    if (!record.effectsTree->IsEmpty()) {
        n += writeBlock(*this, fourCC("lfx2"), 2,
                        [&] { return uint64_t(WriteU32(0) + WriteU32(16)) + WriteDescriptor(*record.effectsTree); });
    }
    if (!record.textTree->IsEmpty())
        n += writeBlock(*this, fourCC("TySh"), 2, [&] { return WriteTypeToolInfo(record); });
    if (record.shapesData)
        n += writeShapesBlocks(record);
    if (!record.fillBlock.isEmpty() && record.fillKey != 0)
        n += writeBlock(*this, record.fillKey, 2,
                        [&] { return uint64_t(WriteBytes(record.fillBlock.constData(), record.fillBlock.size())); });
    if (record.vectorMask && record.vectorMask->Data() && record.vectorMask->Data()->paths) {
        const uint32_t key = record.vectorMaskKey ? record.vectorMaskKey : fourCC("vmsk");
        n += writeBlock(*this, key, 4, [&] {
            // The paths placed by the path's free transform.
            const DocPath::sDataHolder& data = *record.vectorMask->Data();
            return uint64_t(WriteU32(3) + WriteU32(record.vectorMaskFlags)) +
                   WritePathRecords(*data.paths, data.GetXForm(false).matrix);
        });
    }
    return n;
}

uint64_t PsdFileStruct::writeShapesBlocks(const PsdLayerRecord& record)
{
    uint64_t n = 0;
    // The fill in its own block, or in a stroke content block, which
    // names the kind of its fill first.
    const bool gradient = record.shapesData->fill.mode == 2;
    const auto writeFill = [&] {
        return gradient ? WriteGradientFill(record) : WriteSolidColorFill(record.shapesData->fill.color);
    };
    if (record.fillKey == fourCC("vscg"))
        n += writeBlock(*this, fourCC("vscg"), 2,
                        [&] { return uint64_t(WriteU32(gradient ? fourCC("GdFl") : fourCC("SoCo"))) + writeFill(); });
    else
        n += writeBlock(*this, gradient ? fourCC("GdFl") : fourCC("SoCo"), 2, writeFill);
    if (record.strokeBlock)
        n += writeBlock(*this, fourCC("vstk"), 2, [&] { return WriteStrokeStyle(record); });
    return n;
}

} // namespace Pelor::Document::FileFormat
