// The layer and mask information as read: the layer records with their
// small tagged blocks and descriptor trees, the layers' channel data and the
// global blocks ("Lr16", "Lr32", "Txt2").
//
// Every length read is held against the bytes of the block that holds it:
// a record, a tagged block or a channel never reads past its section, a
// tagged block is left by a seek to its end whatever its handler read, and
// outside rectangles are refused before a channel of their size exists.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "datastorage/paths/VPaths.h"
#include "document/adjustments/HueSaturation.h"
#include "document/layers/Layer.h"
#include "document/adjustments/TonalAdjustments.h"
#include "fileformat/codecs/PsdCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/psd/PsdEngineData.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

namespace Pelor::Document::FileFormat {

namespace {

// The bits of a mask's flags that name fields.
constexpr uint8_t kMaskFlagBits = 0x1F;

// A "Blend If" range made non-decreasing from its end.
BlendIfRange readRange(PsdFileStruct& file)
{
    BlendIfRange r;
    r.MinBeg = file.ReadU8();
    r.MinEnd = file.ReadU8();
    r.MaxBeg = file.ReadU8();
    r.MaxEnd = file.ReadU8();
    r.MaxBeg = std::min(r.MaxBeg, r.MaxEnd);
    r.MinEnd = std::min(r.MinEnd, r.MaxBeg);
    r.MinBeg = std::min(r.MinBeg, r.MinEnd);
    return r;
}

// A rectangle as stored. One without area (editors write (0, 0, 0, -1) for
// fills that keep no pixels) holds none: it becomes the empty rectangle at
// its left and top, so that no channel is 0 wide and some rows tall.
IRect storedRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (int64_t(right) <= left || int64_t(bottom) <= top)
        return IRect(left, top, left, top);
    return IRect(left, top, right, bottom);
}

PsdBlendRanges readRanges(PsdFileStruct& file)
{
    PsdBlendRanges ranges;
    ranges.thisLayer = readRange(file);
    ranges.underlying = readRange(file);
    return ranges;
}

uint32_t locksOfProtection(uint32_t flags)
{
    if (flags == 0)
        return 0;
    if (flags & 0x80000000u)
        return 0x10;
    return (flags & 0x1 ? 0x4 : 0) | (flags & 0x2 ? 0x2 : 0) | (flags & 0x4 ? 0x1 : 0);
}

} // namespace

void PsdFileStruct::warnDamaged(const char* what, const QString& message)
{
    const QString line = DamageLine(QLatin1String(what), message);
    qCWarning(logCategory(), "PsdFileStruct: %s", qUtf8Printable(line));
    NoteDamage(line);
}

// A layer may reach past the page, so past the 30,000 pixels a side a PSD
// page has (a shape of a 30,000-pixel page drawn beyond its edges): the
// program's own limits hold for layers of both versions, and the channel
// data must still account for the pixels (newLayerChannel).
bool PsdFileStruct::acceptableRect(const IRect& rect) const
{
    const int64_t w = int64_t(rect.right) - rect.left;
    const int64_t h = int64_t(rect.bottom) - rect.top;
    return w >= 0 && h >= 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

DataStorage::DataChannel::shared_ptr_t PsdFileStruct::newLayerChannel(const IRect& rect, uint64_t dataLength)
{
    const ISize size(rect.width(), rect.height());
    // Channels cost their tile table even when empty: a file gets tiles in
    // proportion to its size, and a channel's pixels must be able to come
    // from its data (no coding packs more than about 1,100 samples a byte).
    const uint64_t tiles = uint64_t((int64_t(size.w) + 63) / 64) * uint64_t((int64_t(size.h) + 63) / 64);
    const uint64_t bytes = uint64_t(size.area()) * uint64_t(bitsPerSample == 32 ? 4 : bitsPerSample == 16 ? 2 : 1);
    if (tiles > m_tileBudget || (dataLength > 2 && bytes > dataLength * 1100 + (uint64_t(1) << 20)))
        return {};
    m_tileBudget -= tiles;
    return DataStorage::DataChannel::shared_ptr_t(new DataStorage::DataChannel(size, depthCode));
}

void PsdFileStruct::ReadLayerAndMaskInfo(int64_t position)
{
    readingPart = "layer and mask information";
    if (position >= Size() || !Seek(position))
        Refuse("Read error!", readingPart,
               QStringLiteral("it would begin at byte %1, where the file of %2 has ended (the image resources "
                              "claim more than the file holds)")
                   .arg(Count(position), countOf(Size(), "byte", "bytes")));
    const int width = IsPsb() ? 8 : 4;
    const uint64_t length = IsPsb() ? ReadU64() : ReadU32();
    const uint64_t room = uint64_t(std::max<int64_t>(Size() - position - width, 0));
    imageDataOffset = position + width + int64_t(std::min(length, room + 1));
    if (length == 0)
        return;
    m_tileBudget = std::max<uint64_t>(uint64_t(1) << 22, uint64_t(Size()) / 4);
    const int64_t sectionEnd = position + width + int64_t(std::min(length, room));
    const uint64_t infoLength = IsPsb() ? ReadU64() : ReadU32();
    const int64_t infoStart = Pos();
    if (infoLength != 0) {
        const int64_t infoEnd = infoStart + int64_t(std::min<uint64_t>(infoLength, uint64_t(sectionEnd - infoStart)));
        ReadLayerRecords(infoEnd);
        ReadLayerChannelData(infoEnd);
        if (!Seek(infoEnd))
            throwFormatError("Read error!");
    }
    // What follows the layer information is read as far as the section
    // holds it: a section that ends before the global layer mask, or whose
    // mask would pass its end, has no global blocks. The records read are
    // regrouped either way.
    if (sectionEnd - Pos() >= 4) {
        const uint32_t globalMask = ReadU32();
        if (globalMask <= uint64_t(sectionEnd - Pos())) {
            Skip(globalMask);
            ReadGlobalLayerInfo(uint64_t(sectionEnd - Pos()));
        }
    }
    if (!layerRecords.empty()) {
        pairGroupRecords();
        NormalizeLayerGroups();
    }
}

uint64_t PsdFileStruct::ReadLayerRecords(int64_t end)
{
    readingPart = "layer records";
    RequireBytes(2, end);
    const int16_t stored = int16_t(ReadU16());
    // A negative count says that the merged image's first extra channel is
    // its transparency.
    if (stored < 0) {
        negativeLayerCount = true;
        hasMergedAlpha = true;
    }
    if (stored == 0 || stored == -32768) {
        // No records, yet more bytes than the padding after the count: the
        // count has lost them.
        if (end - Pos() >= 4)
            warnDamaged("layer records", QStringLiteral("the layer count is %1, yet %2 of layer information "
                                                        "follow it (they are not read; the merged image is shown)")
                                             .arg(stored)
                                             .arg(countOf(end - Pos(), "byte", "bytes")));
        return 2;
    }
    int count = std::abs(int(stored));
    // Each record takes at least its rectangle, channel count, blend
    // signature and key, four bytes and the extra data length.
    RequireBytes(uint64_t(count) * 34, end);
    uint64_t consumed = 2;
    m_recordsCutAt = -1;
    const int told = count;
    for (int i = 0; i < count; ++i) {
        PsdLayerRecord record;
        record.layerId = uint32_t(i);
        const int64_t start = Pos();
        uint32_t signature = 0;
        QString trouble;
        readingPart = QStringLiteral("layer records, record %1 of %2").arg(i + 1).arg(count);
        try {
            if (readLayerRecord(record, uint32_t(i), end, signature)) {
                consumed += uint64_t(Pos() - start);
                layerRecords.push_back(std::move(record));
                // Where the channel data should begin, another record may
                // follow: the count has lost it and the records after it.
                if (i + 1 == count && count < 32767 && recordFollows(end))
                    ++count;
                continue;
            }
            trouble = QStringLiteral("has the blend signature \"%1\": it and the records after it are dropped")
                          .arg(fourCCText(signature));
        } catch (const FileFormatError& e) {
            // A first record that cannot be read leaves nothing to keep.
            if (i == 0)
                throw;
            trouble = QStringLiteral("cannot be read, it and the records after it are dropped: %1").arg(e.m_message);
        }
        // The records before it are kept; where their channel data lies is
        // settled by ReadLayerChannelData.
        warnDamaged("layer records", QStringLiteral("record %1 of %2 %3").arg(i + 1).arg(count).arg(trouble));
        m_recordsCutAt = start;
        consumed += uint64_t(std::max<int64_t>(Pos() - start, 0));
        break;
    }
    if (count > told && m_recordsCutAt < 0)
        warnDamaged("layer records", QStringLiteral("the layer count is %1, yet %2 (all are read)")
                                         .arg(told)
                                         .arg(countOf(count, "record follows", "records follow one another")));
    readingPart = QStringLiteral("layer records");
    return consumed;
}

bool PsdFileStruct::recordFollows(int64_t end)
{
    // A rectangle a layer may have, a channel count the format allows and
    // the blend signature after the channel entries.
    const int64_t at = Pos();
    const int entrySize = IsPsb() ? 10 : 6;
    if (end - at < 34)
        return false;
    int32_t sides[4];
    for (int32_t& side : sides)
        side = int32_t(ReadU32());
    const uint16_t channels = ReadU16();
    bool follows = channels <= kMaxChannels && acceptableRect(storedRect(sides[1], sides[0], sides[3], sides[2])) &&
                   end - Pos() >= int64_t(channels) * entrySize + 16;
    if (follows) {
        Skip(int64_t(channels) * entrySize);
        follows = ReadU32() == fourCC("8BIM");
    }
    Seek(at);
    return follows;
}

bool PsdFileStruct::readLayerRecord(PsdLayerRecord& record, uint32_t index, int64_t end, uint32_t& signature)
{
    readRecordRectAndChannels(record, index, end);
    signature = ReadU32();
    if (signature != fourCC("8BIM"))
        return false;
    readRecordBlending(record, index);
    const uint32_t extraLength = ReadU32();
    RequireBytes(extraLength, end);
    const int64_t extraEnd = Pos() + extraLength;
    readRecordMaskData(record, index, extraEnd);
    readRecordBlendRanges(record, extraEnd);
    noteChannelBlendIf(record, index);
    const QByteArray pascalName = readRecordName(record, index, extraEnd);
    QString unicodeName;
    readRecordBlocks(record, index, extraEnd, unicodeName);
    warnUnknownEffectModes(record, index);
    if (!Seek(extraEnd))
        throwFormatError("Read error!");
    finishRecord(record, index, pascalName, unicodeName);
    return true;
}

void PsdFileStruct::readRecordRectAndChannels(PsdLayerRecord& record, uint32_t index, int64_t end)
{
    RequireBytes(18, end);
    const int32_t top = int32_t(ReadU32()), left = int32_t(ReadU32());
    const int32_t bottom = int32_t(ReadU32()), right = int32_t(ReadU32());
    record.bounds = storedRect(left, top, right, bottom);
    if (!acceptableRect(record.bounds))
        Refuse("Damaged file!", "layer records",
               QStringLiteral("record %1 has the rectangle (%2, %3) to (%4, %5), beyond the %6 a side and %7 "
                              "pixels in all a layer may have")
                   .arg(index + 1)
                   .arg(left)
                   .arg(top)
                   .arg(right)
                   .arg(bottom)
                   .arg(countOf(kMaxImageSide, "pixel", "pixels"), Count(kMaxImagePixels)));
    record.offset = IPoint(left, top);
    record.position = DPoint(left, top);
    const uint16_t channels = ReadU16();
    const int entrySize = IsPsb() ? 10 : 6;
    RequireBytes(uint64_t(channels) * entrySize + 16, end);
    for (uint16_t c = 0; c < channels; ++c) {
        PsdChannelEntry entry;
        entry.psdId = int16_t(ReadU16());
        entry.dataLength = IsPsb() ? ReadU64() : ReadU32();
        entry.sourceChannel = InternalChannelId(entry.psdId);
        record.channels.push_back(entry);
    }
}

void PsdFileStruct::warnUnknownBlendKey(uint32_t index, const QString& where, const QString& key)
{
    warnDamaged("layer records", QStringLiteral("record %1 has the blend key \"%2\"%3, which names no mode (it is "
                                                "drawn as Normal)")
                                     .arg(index + 1)
                                     .arg(visibleText(key),
                                          where.isEmpty() ? QString() : QStringLiteral(" in ") + where));
}

// The blend modes of the record's effects: the enumerators of the type
// "BlnM" in the effects descriptors, the signatures of the older effects
// block.
void PsdFileStruct::warnUnknownEffectModes(const PsdLayerRecord& record, uint32_t index)
{
    const QString where = QStringLiteral("an effect");
    std::function<void(const ContainerNode&, bool)> walk = [&](const ContainerNode& node, bool old) {
        for (const DataNode::ptr& item : node.m_data) {
            bool known = true;
            if (!old && KeyEquals(item->m_name, "BlnM")) {
                const QByteArray key = item->Value(0).toByteArray();
                PsdBlendModeFromKey(key, &known);
                if (!known)
                    warnUnknownBlendKey(index, where, QString::fromLatin1(key));
            } else if (old && item->m_name.endsWith("BlendMode")) {
                const uint32_t key = item->Value(0).toUInt();
                PsdBlendModeFromSignature(key, &known);
                if (!known)
                    warnUnknownBlendKey(index, where, QString::fromLatin1(fourCCBytes(key)));
            }
        }
        for (const ContainerNode::ptr& child : node.m_containers)
            walk(*child, old);
    };
    for (const ContainerNode::ptr& tree : {record.effectsTree, record.multiEffectsTree, record.lfxsTree})
        if (tree)
            walk(*tree, false);
    if (record.oldEffectsTree)
        walk(*record.oldEffectsTree, true);
}

void PsdFileStruct::readRecordBlending(PsdLayerRecord& record, uint32_t index)
{
    const uint32_t key = ReadU32();
    bool known = false;
    record.blendMode = PsdBlendModeFromSignature(key, &known);
    if (!known)
        warnUnknownBlendKey(index, QString(), QString::fromLatin1(fourCCBytes(key)));
    record.opacity = ReadU8() / 255.0f;
    record.clipping = ReadU8();
    // The format has 0 (base) and 1 (clipped to the layer below).
    if (record.clipping > 1)
        warnDamaged("layer records", QStringLiteral("record %1 has the clipping byte %2, where the format has 0 and 1 "
                                                    "(it is read as clipped)")
                                         .arg(index + 1)
                                         .arg(record.clipping));
    record.psdFlags = ReadU8();
    ReadU8();
    if ((record.psdFlags & 0x18) != 0x18)
        record.nameSource = fourCC("layr");
    // The editor's background is its bottom layer, without a transparency
    // channel, whose transparency the flags lock: its position is locked
    // too. Another layer without a transparency channel (another writer's,
    // not at the bottom or not so marked) is an opaque layer, locked as its
    // flags say, so that a save adds no locks the file did not have.
    const bool background = index == 0 && layerRecords.empty() && !record.HasChannel(kPsdAlphaId);
    if (record.psdFlags & 0x1)
        record.lockWord |= background ? 0x5 : 0x4;
    if (!(record.psdFlags & 0x2))
        record.flagWord |= 0x1;
}

void PsdFileStruct::readRecordMaskData(PsdLayerRecord& record, uint32_t index, int64_t extraEnd)
{
    // The fields only when the block holds them.
    RequireBytes(4, extraEnd);
    const uint32_t maskLength = ReadU32();
    RequireBytes(maskLength, extraEnd);
    const int64_t maskEnd = Pos() + maskLength;
    const auto readMaskRect = [this] {
        const int32_t mTop = int32_t(ReadU32()), mLeft = int32_t(ReadU32());
        const int32_t mBottom = int32_t(ReadU32()), mRight = int32_t(ReadU32());
        return storedRect(mLeft, mTop, mRight, mBottom);
    };
    // Flags of five bits (0x1 relative position, 0x2 disabled, 0x4 invert,
    // 0x8 rendered from other data, 0x10 parameters follow): bits past them
    // name no field, told as the parameters' bits are, and the flags are
    // read without them.
    const auto readMaskFlags = [&](const char* whose) {
        const uint8_t flags = ReadU8();
        if (flags & ~kMaskFlagBits)
            warnDamaged("layer mask", QStringLiteral("record %1 gives %2 the flags 0x%3, whose bits 0x%4 name no field "
                                                     "(the flags are read without them)")
                                          .arg(index + 1)
                                          .arg(QLatin1String(whose))
                                          .arg(flags, 2, 16, QLatin1Char('0'))
                                          .arg(uint8_t(flags & ~kMaskFlagBits), 2, 16, QLatin1Char('0')));
        return uint8_t(flags & kMaskFlagBits);
    };
    // Mask data is empty or holds at least the rectangle, the default colour
    // and the flags: a record with fewer bytes has lost its mask.
    if (maskLength > 0 && maskLength < 18)
        warnDamaged("layer mask", QStringLiteral("the mask data of record %1 holds %2, too few for its rectangle, "
                                                 "colour and flags (they are not read)")
                                      .arg(index + 1)
                                      .arg(countOf(maskLength, "byte", "bytes")));
    if (maskLength >= 18) {
        record.maskFields = true;
        record.maskRect = readMaskRect();
        record.maskDefaultColor = ReadU8();
        record.maskFlags = readMaskFlags("its mask");
        if (!(record.maskFlags & 0x1))
            record.flagWord |= 0x2;
    }
    // With both a vector mask and a user mask the fields above describe the
    // vector mask as rendered; the real user mask's flags, default colour
    // and rectangle follow them.
    if (maskLength >= 36) {
        record.realMask.present = true;
        record.realMask.flags = readMaskFlags("its real user mask");
        record.realMask.defaultColor = ReadU8();
        record.realMask.rect = readMaskRect();
    }
    // Mask parameters follow (the editor's order, as psd-tools reads it).
    if (maskLength >= 18 && (record.maskFlags & 0x10)) {
        QString why = QStringLiteral("the mask data end before them");
        if (Pos() >= maskEnd ||
            ReadStoredPsdMaskParameters(Read(maskEnd - Pos()), record.maskParameters, &why) < 0)
            warnDamaged("layer mask", QStringLiteral("the mask parameters of record %1 do not read: %2 (the masks are "
                                                     "kept without them)")
                                          .arg(index + 1)
                                          .arg(why));
    }
    Seek(maskEnd);
}

// The document keeps a layer's grey "Blend If" ranges alone: ranges that a
// record gives single colour channels are passed over, and told so.
void PsdFileStruct::noteChannelBlendIf(const PsdLayerRecord& record, uint32_t index)
{
    for (const PsdBlendRanges& ranges : record.channelRanges)
        if (!ranges.thisLayer.isIdentity() || !ranges.underlying.isIdentity()) {
            readNotes << QStringLiteral("the Blend If ranges that record %1 gives its single colour channels are not "
                                        "kept: the layer blends by its grey ranges alone")
                             .arg(index + 1);
            return;
        }
}

void PsdFileStruct::readRecordBlendRanges(PsdLayerRecord& record, int64_t extraEnd)
{
    // The gray ranges, then at most 56 channel entries.
    RequireBytes(4, extraEnd);
    const uint32_t rangesLength = ReadU32();
    RequireBytes(rangesLength, extraEnd);
    const int64_t rangesEnd = Pos() + rangesLength;
    if (rangesLength >= 8) {
        record.grayRanges = readRanges(*this);
        if (rangesLength % 8 == 0) {
            const uint32_t entries = std::min<uint32_t>(rangesLength / 8 - 1, kMaxChannels);
            if (entries > record.channelRanges.size())
                record.channelRanges.resize(entries);
            for (uint32_t k = 0; k < entries; ++k)
                record.channelRanges[k] = readRanges(*this);
        }
    }
    Seek(rangesEnd);
}

QByteArray PsdFileStruct::readRecordName(PsdLayerRecord& record, uint32_t index, int64_t extraEnd)
{
    // Pascal, padded to a multiple of 4 with its length byte.
    RequireBytes(1, extraEnd);
    const uint8_t nameLength = ReadU8();
    const int padded = ((nameLength + 4) & ~3) - 1;
    RequireBytes(uint64_t(padded), extraEnd);
    const QByteArray pascalName = Read(padded).left(nameLength);
    if (pascalName.startsWith(kPsdDividerName))
        record.sectionType = PsdSectionEnd;
    for (ContainerNode::ptr* tree : record.Trees())
        (*tree)->m_name = QByteArray::number(index);
    return pascalName;
}

void PsdFileStruct::readRecordBlocks(PsdLayerRecord& record, uint32_t index, int64_t extraEnd, QString& unicodeName)
{
    uint32_t previousKey = 0;
    walkTaggedBlocks(
        extraEnd, 1, "layer records", QStringLiteral("record %1: ").arg(index + 1), false,
        [&](uint32_t key, uint64_t length, int64_t) {
            previousKey = key;
            const int damage = m_damage.size();
            const size_t kept = record.keptBodies.size();
            readAdditionalLayerBlock(record, index, key, uint32_t(length), unicodeName);
            if (m_damage.size() > damage) {
                record.keptBodies.resize(std::min(record.keptBodies.size(), kept));
            } else if (record.keptBodies.size() > kept) {
                // A block of a fixed size of another size is read as
                // psd-tools reads it, and told.
                QByteArray& body = record.keptBodies.back().second;
                QString words;
                body = PsdFixedBlockAsRead(key, body, &words);
                if (!words.isEmpty())
                    warnDamaged("layer records",
                                QStringLiteral("record %1's \"%2\" block %3").arg(index + 1).arg(fourCCText(key), words));
                if (body.isEmpty() && !words.isEmpty())
                    record.keptBodies.pop_back();
            }
        },
        [&](int64_t at, TaggedStop why, uint32_t, uint32_t key, uint64_t length) {
            // A block that does not begin where the one before it ended (a
            // length that miscounts its body) leaves no way to the blocks
            // after it: they are dropped, and the load says so.
            switch (why) {
            case TaggedStop::NoBlock: {
                const QString after = previousKey ? QStringLiteral("its block \"%1\"").arg(fourCCText(previousKey))
                                                  : QStringLiteral("its name");
                warnDamaged("layer records", QStringLiteral("record %1: no block begins after %2 (the %3 left of "
                                                            "the record are dropped)")
                                                 .arg(index + 1)
                                                 .arg(after)
                                                 .arg(countOf(extraEnd - at, "byte", "bytes")));
                break;
            }
            case TaggedStop::ShortLength:
                warnDamaged("layer records", QStringLiteral("the block \"%1\" of record %2 ends before its 8-byte "
                                                            "length (it is dropped)")
                                                 .arg(fourCCText(key))
                                                 .arg(index + 1));
                break;
            case TaggedStop::PastEnd:
                warnDamaged("layer records", QStringLiteral("the block \"%1\" of record %2 claims %3, more than the "
                                                            "record holds (it and the blocks after it are dropped)")
                                                 .arg(fourCCText(key))
                                                 .arg(index + 1)
                                                 .arg(countOf(length, "byte", "bytes")));
                break;
            }
        });
}

void PsdFileStruct::walkTaggedBlocks(int64_t end, int padding, const char* part, const QString& where, bool zeroEnds,
                                     const std::function<void(uint32_t, uint64_t, int64_t)>& handle,
                                     const std::function<void(int64_t, TaggedStop, uint32_t, uint32_t, uint64_t)>& stopped)
{
    while (end - Pos() >= 12) {
        const int64_t at = Pos();
        const uint32_t signature = ReadU32();
        const uint32_t key = ReadU32();
        const bool known = signature == fourCC("8BIM") || signature == fourCC("8B64");
        if (!known && (!IsPrintableKey(signature) || !IsPrintableKey(key))) {
            if (!(zeroEnds && signature == 0))
                stopped(at, TaggedStop::NoBlock, signature, key, 0);
            return;
        }
        const int64_t read = readBlockLength(signature, key, end);
        if (read < 0) {
            stopped(at, TaggedStop::ShortLength, signature, key, 0);
            return;
        }
        const uint64_t length = uint64_t(read);
        const int64_t bodyStart = Pos();
        if (length > uint64_t(end - bodyStart)) {
            // Bytes of another signature that claim more than is left are
            // taken for no block at all.
            stopped(at, known ? TaggedStop::PastEnd : TaggedStop::NoBlock, signature, key, length);
            return;
        }
        const uint64_t step = uint64_t(padding);
        const int64_t bodyEnd =
            bodyStart + int64_t(std::min<uint64_t>((length + step - 1) / step * step, uint64_t(end - bodyStart)));
        if (known)
            handle(key, length, bodyEnd);
        else
            warnDamaged(part, QStringLiteral("%1the block \"%2\" at byte %3 has the signature \"%4\", where the "
                                             "format has \"8BIM\" or \"8B64\" (its %5 are passed over)")
                                  .arg(where, fourCCText(key), Count(at), fourCCText(signature),
                                       countOf(length, "byte", "bytes")));
        if (!Seek(bodyEnd))
            throwFormatError("Read error!");
    }
}

int64_t PsdFileStruct::readBlockLength(uint32_t signature, uint32_t key, int64_t end)
{
    // The editor signs most 64-bit blocks "8B64" (ag-psd reads every block
    // so signed as 64-bit, psd-tools by the key alone): a length of 32 bits
    // read as 64 would reach 4 GiB past any block, and the next block's
    // signature read as its low half 900 MB, so the fit tells them apart.
    const bool listed = PsdLongLengthKey(key);
    if (!IsPsb() || (!listed && signature != fourCC("8B64")))
        return int64_t(ReadU32());
    if (end - Pos() < 8)
        return listed ? -1 : int64_t(ReadU32());
    const int64_t at = Pos();
    const uint64_t wide = ReadU64();
    if (listed || wide <= uint64_t(end - Pos()))
        return int64_t(std::min<uint64_t>(wide, uint64_t(std::numeric_limits<int64_t>::max())));
    Seek(at);
    return int64_t(ReadU32());
}

void PsdFileStruct::finishRecord(PsdLayerRecord& record, uint32_t index, const QByteArray& pascalName,
                                 const QString& unicodeName)
{
    // A mask rectangle with area whose mask channel the record does not list.
    if (record.maskFields && !record.maskRect.isEmpty() && !record.HasChannel(kPsdMaskId) &&
        !record.HasChannel(kPsdRealMaskId))
        warnDamaged("layer mask", QStringLiteral("record %1 has the mask data of a %2 x %3 mask but no mask channel "
                                                 "(the layer shows unmasked)")
                                      .arg(index + 1)
                                      .arg(record.maskRect.width())
                                      .arg(record.maskRect.height()));
    // Pass Through is a group's mode: a layer given it is drawn as Normal.
    if (record.sectionType == PsdLayer && record.blendMode == 1) {
        warnDamaged("layer records", QStringLiteral("record %1, a layer, has the blend key \"pass\" of a group (it is "
                                                    "drawn as Normal)")
                                         .arg(index + 1));
        record.blendMode = 2;
    }
    const bool extraChannel = checkRecordChannels(record, index);
    record.pascalName = pascalName;
    if (!unicodeName.isEmpty())
        record.name = unicodeName;
    else if (!pascalName.isEmpty())
        record.name = MacRomanText(pascalName);
    else if (record.sectionType == PsdLayer && !record.HasChannel(kPsdAlphaId))
        record.name = QCoreApplication::translate("Document", "Background");
    if (extraChannel)
        m_extraChannelLayers << (record.name.isEmpty() ? QStringLiteral("record %1").arg(index + 1)
                                                       : QStringLiteral("\"%1\"").arg(visibleText(record.name)));
    // An artboard whose rectangle does not read clips nothing.
    if (!record.artboardTrouble.isEmpty())
        warnDamaged("layer records", QStringLiteral("the artboard \"%1\" (record %2): %3; it clips nothing and is saved as a plain group")
                                         .arg(visibleText(record.name))
                                         .arg(index + 1)
                                         .arg(record.artboardTrouble));
    ApplyShapesRules(record);
}

bool PsdFileStruct::checkRecordChannels(PsdLayerRecord& record, uint32_t index)
{
    // Every entry names a channel of the file's colour mode, the
    // transparency or a mask, once; the data of another entry is not read.
    // A layer of pixels lists every colour channel once it lists one.
    static constexpr int kColours[] = {0, 1, 3, 4, 3};
    const int colours = colorModel >= 1 && colorModel <= 4 ? kColours[colorModel] : 0;
    // The editor's animation documents list, once, the channel after the
    // colour channels beside the transparency and every colour channel. Its
    // data is near the transparency's but not the same (psd-tools reads
    // pixels where the two differ), and a layer here holds no such channel:
    // it is not read, and the load names the layer in one note.
    const auto lists = [&](int16_t id) {
        return std::any_of(record.channels.begin(), record.channels.end(),
                           [id](const PsdChannelEntry& e) { return e.psdId == id; });
    };
    bool editorsExtra = colours > 0 && lists(-1) &&
                        std::count_if(record.channels.begin(), record.channels.end(),
                                      [&](const PsdChannelEntry& e) { return e.psdId == colours; }) == 1;
    for (int16_t id = 0; editorsExtra && id < colours; ++id)
        editorsExtra = lists(id);
    std::set<int16_t> listed;
    for (PsdChannelEntry& entry : record.channels) {
        const int16_t id = entry.psdId;
        const bool known = (id >= -3 && id < 0) || (id >= 0 && id < colours);
        if (editorsExtra && id == colours) {
            entry.sourceChannel = 0;
            continue;
        }
        if (!known || !listed.insert(id).second) {
            warnDamaged("layer channels",
                        known    ? QStringLiteral("record %1 lists channel %2 twice (the data of the second is dropped)")
                                       .arg(index + 1)
                                       .arg(id)
                        : id < 0 ? QStringLiteral("record %1 lists channel %2, which the format does not have (its "
                                                  "data is dropped)")
                                       .arg(index + 1)
                                       .arg(id)
                                 : QStringLiteral("record %1 lists channel %2, which the file's colour mode does not "
                                                  "have (its data is dropped)")
                                       .arg(index + 1)
                                       .arg(id));
            entry.sourceChannel = 0;
            continue;
        }
        // The real user mask has its rectangle in mask data of 36 bytes or
        // more: without them its pixels have no place.
        if (id == -3 && !record.realMask.present) {
            warnDamaged("layer channels", QStringLiteral("record %1 lists the real user mask channel -3, but its mask "
                                                         "data holds no real user mask (the channel's data is "
                                                         "dropped)")
                                              .arg(index + 1));
            entry.sourceChannel = 0;
        }
    }
    const bool anyColour = std::any_of(listed.begin(), listed.end(), [](int16_t id) { return id >= 0; });
    if (record.sectionType != PsdLayer || record.adjustment || record.bounds.isEmpty() || !anyColour)
        return editorsExtra;
    for (int16_t id = 0; id < colours; ++id)
        if (!listed.count(id))
            warnDamaged("layer channels", QStringLiteral("record %1 of %2 x %3 pixels lists no channel %4 (it stays "
                                                         "empty)")
                                              .arg(index + 1)
                                              .arg(record.bounds.width())
                                              .arg(record.bounds.height())
                                              .arg(id));
    return editorsExtra;
}

void PsdFileStruct::readAdditionalLayerBlock(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length,
                                             QString& unicodeName)
{
    const int64_t bodyStart = Pos();
    const int64_t bodyEnd = bodyStart + length;
    const ScopedReadEnd bound(*this, bodyEnd);
    // The bodies a save may write again as read (readRecordBlocks drops one
    // read with damage, which goes out as the reader repaired it), and the
    // adjustments met.
    if (PsdBlockGuardOf(key, true) >= 0 || PsdBlockGuardOf(key, false) >= 0) {
        record.keptBodies.emplace_back(key, Read(int64_t(length)));
        if (!Seek(bodyStart))
            throwFormatError("Read error!");
    }
    if (IsPsdAdjustmentKey(key))
        record.adjustmentKeys.push_back(key);
    if (IsPsdSmartObjectKey(key) &&
        std::find(record.smartObjectKeys.begin(), record.smartObjectKeys.end(), key) == record.smartObjectKeys.end())
        record.smartObjectKeys.push_back(key);
    if (readLayerSettingBlock(record, index, key, length, unicodeName))
        return;
    if (key == fourCC("SoCo") || key == fourCC("GdFl") || key == fourCC("PtFl") || key == fourCC("vscg")) {
        record.fillLayer = true;
        record.fillKey = key;
    }
    // The descriptor trees: a damaged one keeps what was read, the layer
    // and the file go on.
    try {
        readLayerContentBlock(record, key, length, bodyStart);
        if (Pos() > bodyEnd)
            refuseBlockOverrun(bodyEnd);
    } catch (const FileFormatError& e) {
        warnDamaged(fourCCBytes(key).constData(), e.m_message);
    }
}

void PsdFileStruct::refuseBlockOverrun(int64_t bodyEnd)
{
    Refuse("Damaged file!", "layer records",
           QStringLiteral("the block's contents end at byte %1, past its end at byte %2")
               .arg(Count(Pos()), Count(bodyEnd)));
}

bool PsdFileStruct::readLayerSettingBlock(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length,
                                          QString& unicodeName)
{
    switch (key) {
    case fourCC("lyid"):
        if (length >= 4) {
            const uint32_t id = ReadU32();
            if (!selectedLayerIds.empty())
                record.layerId = id;
            if (hasTargetLayer && index == targetLayerIndex)
                targetLayerId = id;
        }
        return true;
    case fourCC("lsct"):
    case fourCC("lsdk"):
        // Groups nested deeper than the editor's sixth level say "lsdk". A
        // type the format does not have (0 a layer, 1 and 2 a folder, 3 a
        // divider) makes the record no part of a group: it is read as the
        // layer it holds.
        if (length >= 4) {
            const uint32_t type = ReadU32();
            record.sectionType = type <= PsdSectionEnd ? int32_t(type) : PsdLayer;
            if (type > PsdSectionEnd)
                warnDamaged("layer records", QStringLiteral("record %1 has the section type %2 in its \"%3\" block, "
                                                            "where the format has 0 to 3 (it is read as a layer)")
                                                 .arg(index + 1)
                                                 .arg(type)
                                                 .arg(fourCCText(key)));
        }
        if (length >= 12 && ReadU32() == fourCC("8BIM")) {
            const uint32_t blendKey = ReadU32();
            bool known = false;
            record.blendMode = PsdBlendModeFromSignature(blendKey, &known);
            if (!known)
                warnUnknownBlendKey(index, QStringLiteral("its \"%1\" block").arg(fourCCText(key)),
                                    QString::fromLatin1(fourCCBytes(blendKey)));
        }
        return true;
    case fourCC("lspf"):
        if (length >= 4)
            record.lockWord = locksOfProtection(ReadU32());
        return true;
    case fourCC("luni"): readUnicodeName(length, unicodeName); return true;
    case fourCC("lnsr"):
        // The key names the kind of layer the record is ("shap", "cont",
        // ...); one of other bytes is damage, and keeping it would leave the
        // record a key no save writes, so that a fill's record were lost.
        if (length >= 4) {
            const uint32_t source = ReadU32();
            if (IsPrintableKey(source))
                record.nameSource = record.nameSourceBlock = source;
            else
                warnDamaged("layer records", QStringLiteral("record %1 has the name-source key 0x%2 in its \"%3\" "
                                                            "block, which is not four characters (it is read "
                                                            "without it)")
                                                 .arg(index + 1)
                                                 .arg(source, 8, 16, QLatin1Char('0'))
                                                 .arg(fourCCText(key)));
        }
        return true;
    case fourCC("clbl"):
        if (length >= 1)
            record.blendClipped = ReadU8();
        return true;
    case fourCC("iOpa"):
        if (length >= 1)
            record.fillOpacity = ReadU8() / 255.0f;
        return true;
    case fourCC("knko"):
        // 0 none, 1 shallow, 2 deep.
        if (length >= 1) {
            const uint8_t knockout = ReadU8();
            record.flagWord |= knockout == 1 ? Layer::KnockoutShallow : knockout == 2 ? Layer::KnockoutDeep : 0u;
        }
        return true;
    case fourCC("brst"):
        for (uint32_t k = 0; k + 4 <= length; k += 4)
            record.restrictedChannels.insert(ReadU32());
        return true;
    case fourCC("vmsk"):
    case fourCC("vsms"): readVectorMask(record, index, key, length); return true;
    case fourCC("nvrt"): record.adjustment = Adjustment::ptr_t(new Adjustment_Invert()); return true;
    case fourCC("hue2"): readHueSaturationBlock(record, length); return true;
    default: return false;
    }
}

void PsdFileStruct::readUnicodeName(uint32_t length, QString& name)
{
    if (length < 4)
        return;
    const uint32_t n = ReadU32();
    if (uint64_t(n) * 2 > length - 4)
        return;
    std::vector<uint16_t> units(n);
    ReadU16Array(units.data(), n);
    name = QString(reinterpret_cast<const QChar*>(units.data()), int(n));
}

void PsdFileStruct::readHueSaturationBlock(PsdLayerRecord& record, uint32_t length)
{
    // A block too short for its fields makes no adjustment: the layer then
    // loads as the pixels it holds.
    if (length < 10)
        return;
    const int64_t bodyStart = Pos();
    Skip(2);
    const bool colorize = ReadU8() != 0;
    Seek(bodyStart);
    if (colorize || length >= 100)
        record.adjustment = ReadHueSaturation(length);
}

void PsdFileStruct::readLayerContentBlock(PsdLayerRecord& record, uint32_t key, uint32_t length, int64_t bodyStart)
{
    switch (key) {
    case fourCC("TySh"): readTypeToolInfo(record.textTree); break;
    case fourCC("SoCo"):
        ReadU32();
        ReadDescriptor(record.solidColorTree);
        break;
    case fourCC("GdFl"): readGradientFillBlock(record, length, bodyStart); break;
    case fourCC("vstk"):
        ReadU32();
        ReadDescriptor(record.vectorStrokeTree);
        break;
    case fourCC("PtFl"): record.fillBlock = Read(int64_t(length)); break;
    case fourCC("vscg"): readStrokeContentBlock(record, length, bodyStart); break;
    case fourCC("artb"):
    case fourCC("artd"):
    case fourCC("abdd"): readArtboardBlock(record, key, length, bodyStart); break;
    case fourCC("lrFX"): ReadOldEffects(record.oldEffectsTree, length); break;
    case fourCC("lfx2"): readEffectsBlock(record.effectsTree); break;
    case fourCC("lmfx"): readEffectsBlock(record.multiEffectsTree); break;
    case fourCC("lfxs"): readEffectsBlock(record.lfxsTree); break;
    // "plLd", the older key, has the same layout.
    case fourCC("PlLd"):
    case fourCC("plLd"): readPlacedLayer(record.placedLayerTree); break;
    case fourCC("SoLd"):
    case fourCC("SoLE"):
        ReadU32();
        ReadU32();
        ReadU32();
        ReadDescriptor(key == fourCC("SoLd") ? record.smartObjectTree : record.smartObjectSoLETree);
        break;
    default: break;
    }
}

void PsdFileStruct::readGradientFillBlock(PsdLayerRecord& record, uint32_t length, int64_t bodyStart)
{
    ReadU32();
    ReadDescriptor(record.gradientFillTree);
    // A noise gradient (random colours from a seed, a roughness and ranges)
    // is not drawn here: the record is kept as stored and the layer shows
    // the pixels the file holds for it (BuildRasterLayer tells a layer that
    // holds none).
    if (record.gradientFillTree->Container("null")->ContainerByPath("Grad/Grdn")->Container("GrdF")->Data(
            "GrdF")->Value(0).toByteArray() == "ClNs" &&
        Seek(bodyStart)) {
        record.fillBlock = Read(int64_t(length));
        record.gradientFillTree = ContainerNode::Create(record.gradientFillTree->m_name);
    }
}

void PsdFileStruct::readStrokeContentBlock(PsdLayerRecord& record, uint32_t length, int64_t bodyStart)
{
    const uint32_t content = ReadU32();
    ReadU32();
    if (content == fourCC("GdFl"))
        ReadDescriptor(record.gradientFillTree);
    else if (content == fourCC("SoCo"))
        ReadDescriptor(record.solidColorTree);
    else if (content == fourCC("PtFl") && Seek(bodyStart))
        record.fillBlock = Read(int64_t(length));
}

void PsdFileStruct::readArtboardBlock(PsdLayerRecord& record, uint32_t key, uint32_t length, int64_t bodyStart)
{
    ReadU32();
    const ContainerNode::ptr tree = ContainerNode::Create();
    ReadDescriptor(tree);
    const IRect at = ArtboardRect(tree, &record.artboardTrouble);
    // The block is kept as read, for the group's saves.
    if (!at.isEmpty() && Seek(bodyStart)) {
        record.artboard = at;
        record.artboardKey = key;
        record.artboardBlock = Read(int64_t(length));
    }
}

Adjustment::ptr_t PsdFileStruct::ReadHueSaturation(uint32_t length)
{
    // Degrees to radians as the single-precision factor the files were made
    // with.
    constexpr float kRadiansPerDegree = 0.017453292f;
    const auto s16 = [this] { return float(int16_t(ReadU16())); };
    Adjustment_HueSaturation* adjustment = new Adjustment_HueSaturation();
    Adjustment::ptr_t result(adjustment);
    HueSaturationParams& params = adjustment->params;
    ReadU16();
    const bool colorize = ReadU8() != 0;
    ReadU8();
    const float h = s16(), s = s16(), l = s16();
    if (colorize) {
        // The colorize values in the units of the adjustment: hue in
        // hundreds of degrees (an angle: -60 is 300), saturation 0..1,
        // lightness -1..1.
        params.Colorize = true;
        const float hue = std::fmod(h, 360.0f);
        params.HueColorize = (hue < 0 ? hue + 360.0f : hue) / 100.0f;
        params.SaturationColorize = std::clamp(s, 0.0f, 100.0f) / 100.0f;
        params.LightnessColorize = std::clamp(l, -100.0f, 100.0f) / 100.0f;
        if (length < 100)
            return result;
    }
    // Held to the ranges of the adjustment's panel, which every reader of
    // its settings keeps: hues of -180 to 180 degrees, saturation and
    // lightness of -100 to 100 %, range bounds of 0 to 360 degrees.
    const auto hue = [&] { return std::clamp(s16(), -180.0f, 180.0f) * kRadiansPerDegree; };
    const auto percent = [&] { return std::clamp(s16(), -100.0f, 100.0f) / 100.0f; };
    const auto bound = [&] { return (std::clamp(s16(), 0.0f, 360.0f) - 180.0f) * kRadiansPerDegree; };
    HueRange& master = params.ranges[0];
    master.Hue = hue();
    master.Saturation = percent();
    master.Lightness = percent();
    for (int r = 1; r <= 6; ++r) {
        HueRange& range = params.ranges[r];
        range.pH0 = bound();
        range.pH1 = bound();
        range.pH2 = bound();
        range.pH3 = bound();
        range.Hue = hue();
        range.Saturation = percent();
        range.Lightness = percent();
    }
    return result;
}

void PsdFileStruct::readEffectsBlock(const ContainerNode::ptr& tree)
{
    ReadU32();
    ReadU32();
    ReadDescriptor(tree);
}

void PsdFileStruct::readTypeToolInfo(const ContainerNode::ptr& tree)
{
    ReadU16();
    DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
    for (int k = 0; k < 6; ++k)
        transform->AddValue(ReadDouble());
    tree->AddData(transform);
    ReadU16();
    ReadU32();
    ReadDescriptor(tree);
    ReadU16();
    ReadU32();
    ReadDescriptor(tree);
    DataNode::ptr rectangle = std::make_shared<DataNode>(QByteArray("Rectangle"));
    for (int k = 0; k < 4; ++k)
        rectangle->AddValue(ReadFloat());
    tree->AddData(rectangle);
}

void PsdFileStruct::readPlacedLayer(const ContainerNode::ptr& tree)
{
    ReadU32();
    ReadU32();
    const uint8_t idLength = ReadU8();
    tree->AddData(DataNode::Create("Unique ID", Read(idLength)));
    tree->AddData(DataNode::Create("Page number", ReadU32()));
    tree->AddData(DataNode::Create("Total pages", ReadU32()));
    tree->AddData(DataNode::Create("Anti alias policy", ReadU32()));
    const uint32_t type = ReadU32();
    tree->AddData(DataNode::Create("Placed layer type", QString::fromLatin1(type == 1   ? "Vector"
                                                                            : type == 2 ? "Raster"
                                                                            : type == 3 ? "Image stack"
                                                                                        : "Unknown")));
    DataNode::ptr corners = std::make_shared<DataNode>(QByteArray("Transformation"));
    for (int k = 0; k < 8; ++k)
        corners->AddValue(ReadDouble());
    tree->AddData(corners);
    ReadU32();
    ReadU32();
    ReadDescriptor(tree);
}

void PsdFileStruct::readVectorMask(PsdLayerRecord& record, uint32_t index, uint32_t key, uint32_t length)
{
    record.vectorMaskBlock = true;
    record.vectorMaskKey = key;
    const QString block =
        QStringLiteral("the \"%1\" block of record %2")
            .arg(fourCCText(key))
            .arg(index + 1);
    if (length < 8) {
        warnDamaged("vector mask", QStringLiteral("%1 holds %2, fewer than its version and flags (the layer has "
                                                  "no vector mask)")
                                       .arg(block)
                                       .arg(countOf(length, "byte", "bytes")));
        return;
    }
    DocPath::ptr_t path(new DocPath);
    DocPath::sDataHolder& data = *path->SetModified();
    ReadU32();
    record.vectorMaskFlags = ReadU32();
    DPoint origin;
    const QString trouble = ReadPathRecords(data.paths, origin, length - 8, true);
    const bool drawn = data.paths && !data.paths->empty();
    if (!trouble.isEmpty())
        warnDamaged("vector mask", QStringLiteral("%1: %2 (%3)")
                                       .arg(block, trouble,
                                            drawn ? QStringLiteral("the paths read are the mask")
                                                  : QStringLiteral("the layer has no vector mask")));
    if (!drawn) {
        record.vectorMask = DocPath::ptr_t();
        return;
    }
    data.offsetX = origin.x;
    data.offsetY = origin.y;
    record.vectorMask = path;
    // Drawn as the layer shows it, within the tiles left to the file; a path
    // reaching far past the document stays undrawn (the layer unmasked).
    const DRect box = data.paths->boundingRect(false);
    const double tiles = (box.width() / 64 + 1) * (box.height() / 64 + 1);
    if (!pathWithinReach(*data.paths) || !(tiles <= double(m_tileBudget))) {
        warnDamaged("vector mask", QStringLiteral("the path reaches far past the document or the tiles left to "
                                                  "the file (it is not drawn)"));
        return;
    }
    m_tileBudget -= uint64_t(tiles);
    DocPath::Render(data, nullptr);
}

bool PsdFileStruct::pathWithinReach(const DataStorage::VPaths& paths) const
{
    const DRect box = paths.boundingRect(true);
    const double area = (box.right - box.left) * (box.bottom - box.top);
    return area <= 4.0 * double(width) * double(height);
}

namespace {

// Whether the bottom-first records pair every folder with a divider below
// it, as the layered load expects.
bool psdGroupsPairUp(const std::vector<PsdLayerRecord>& records)
{
    int64_t open = 0;
    for (const PsdLayerRecord& record : records) {
        if (record.sectionType == PsdSectionEnd)
            ++open;
        else if (record.sectionType == PsdOpenFolder || record.sectionType == PsdClosedFolder)
            if (--open < 0)
                return false;
    }
    return open == 0;
}

} // namespace

void PsdFileStruct::pairGroupRecords()
{
    // Bottom first, a divider opens a group and the folder record above it
    // closes it. A folder record with no divider below it is refused.
    std::vector<size_t> open;
    for (size_t k = 0; k < layerRecords.size(); ++k) {
        const int32_t type = layerRecords[k].sectionType;
        if (type == PsdSectionEnd) {
            open.push_back(k);
        } else if (type == PsdOpenFolder || type == PsdClosedFolder) {
            if (open.empty())
                Refuse("Damaged file!", "layer records",
                       QStringLiteral("record %1 is a group's folder with no divider below it").arg(k + 1));
            open.pop_back();
        }
    }
    // A divider left open that is not named as one ("</Layer group>") is
    // the folder of the group the divider left open below it ends: its
    // record says "divider" where the group opens (what lies between them
    // pairs up). A divider left open alone is dropped: the records above it
    // stay where they are (a group that never closes would draw nothing).
    std::vector<size_t> dropped;
    for (size_t k = open.size(); k-- > 0;) {
        PsdLayerRecord& record = layerRecords[open[k]];
        if (k > 0 && record.name != QLatin1String(kPsdDividerName)) {
            warnDamaged("layer records", QStringLiteral("record %1 says it ends a group where the group of the "
                                                        "divider record %2 opens (it is read as the group's folder)")
                                             .arg(open[k] + 1)
                                             .arg(open[k - 1] + 1));
            record.sectionType = PsdOpenFolder;
            --k;
            continue;
        }
        warnDamaged("layer records", QStringLiteral("the divider record %1 ends a group that no record above it opens "
                                                    "(it is dropped)")
                                         .arg(open[k] + 1));
        dropped.push_back(open[k]);
    }
    // Top first, so that the indices below stay.
    for (const size_t k : dropped)
        layerRecords.erase(layerRecords.begin() + std::ptrdiff_t(k));
}

void PsdFileStruct::NormalizeLayerGroups()
{
    const size_t n = layerRecords.size();
    if (n <= 1)
        return;
    // Walked top first. `depth` counts the folders open above the current
    // record; each new group still open remembers the depth of what it
    // wraps, and closes (a divider) once that layer, adjustment or folder
    // is complete, so wraps nest with the file's own groups.
    std::vector<PsdLayerRecord> top;
    top.reserve(n + 8);
    std::vector<int64_t> open;
    int64_t depth = 0;
    const auto closeCompleted = [&] {
        while (!open.empty() && open.back() == depth) {
            PsdLayerRecord divider;
            divider.sectionType = PsdSectionEnd;
            top.push_back(divider);
            open.pop_back();
            --depth;
        }
    };
    const auto isFolder = [](const PsdLayerRecord& r) {
        return r.sectionType == PsdOpenFolder || r.sectionType == PsdClosedFolder;
    };
    for (size_t k = n; k-- > 0;) {
        const PsdLayerRecord& record = layerRecords[k];
        const PsdLayerRecord* below = k > 0 ? &layerRecords[k - 1] : nullptr;
        // An adjustment layer clipped to the layer or folder right below it,
        // both blending clipped layers as a group, goes with it into a new
        // closed group (not with the bottom record, nor across the bottom of
        // a group). Layers blend clipped layers as a group by default, so an
        // adjustment that is not clipped keeps reaching every layer below.
        if (record.adjustment && record.clipping != 0 && k > 1 && record.blendClipped != 0 &&
            below->blendClipped != 0 && below->sectionType != PsdSectionEnd) {
            PsdLayerRecord folder;
            folder.sectionType = PsdClosedFolder;
            folder.flagWord = below->flagWord;
            top.push_back(folder);
            open.push_back(++depth);
            top.push_back(record);
            continue;
        }
        top.push_back(record);
        if (isFolder(record)) {
            ++depth;
            continue;
        }
        if (record.sectionType == PsdSectionEnd)
            --depth;
        closeCompleted();
    }
    // Only a file whose groups do not pair up leaves new groups open.
    while (!open.empty()) {
        PsdLayerRecord divider;
        divider.sectionType = PsdSectionEnd;
        top.push_back(divider);
        open.pop_back();
    }
    std::reverse(top.begin(), top.end());
    if (!psdGroupsPairUp(top) && psdGroupsPairUp(layerRecords))
        return;
    layerRecords.swap(top);
}

uint64_t PsdFileStruct::ReadLayerChannelData(int64_t end)
{
    readingPart = "layer channel data";
    if (m_recordsCutAt >= 0)
        placeDataAfterCut(end);
    const int64_t start = Pos();
    uint64_t sum = 0;
    const size_t first = m_channelsReadUpTo;
    for (size_t index = first; index < layerRecords.size(); ++index)
        readRecordChannels(layerRecords[index], uint32_t(index - first + 1), start, end, sum);
    m_channelOwner.clear();
    m_channelsReadUpTo = layerRecords.size();
    Seek(start + int64_t(std::min<uint64_t>(sum, uint64_t(std::max<int64_t>(end - start, 0)))));
    return sum;
}

namespace {

bool isUserMaskChannel(const PsdChannelEntry& entry)
{
    return entry.sourceChannel == kPsdMaskId || entry.sourceChannel == kPsdRealMaskId;
}

// The rectangle's top left corner as an empty rectangle: a layer that
// draws nothing.
IRect emptiedAt(const IRect& rect) { return IRect(rect.left, rect.top, rect.left, rect.top); }

} // namespace

void PsdFileStruct::readRecordChannels(PsdLayerRecord& record, uint32_t number, int64_t start, int64_t end,
                                       uint64_t& sum)
{
    // A layer's pixels come from its colour channels: a rectangle with area
    // whose record lists none of them has nothing to draw there (a
    // transparency channel alone gives no colour). An adjustment layer draws
    // no pixels of its own.
    if (record.sectionType == PsdLayer && !record.adjustment && !record.bounds.isEmpty() &&
        std::none_of(record.channels.begin(), record.channels.end(), [](const PsdChannelEntry& e) {
            return e.sourceChannel > 0 && e.sourceChannel < kPsdAlphaId;
        })) {
        warnNoColourChannel(record, number);
        record.bounds = emptiedAt(record.bounds);
    }
    DataStorage::DataChannel::shared_ptr_t userMask;
    bool pixelsDropped = false;
    for (PsdChannelEntry& entry : record.channels) {
        const uint64_t length = entry.dataLength;
        // The data of an entry that names no channel (told when the record
        // was read) is passed over; data the section (or the file) ends
        // before leaves the channel empty: the load goes on with damage.
        if (entry.sourceChannel == 0 || uint64_t(end - start) < sum) {
            if (entry.sourceChannel != 0)
                warnChannelMissing(length);
            sum += length;
            continue;
        }
        const int64_t at = start + int64_t(sum);
        sum += length;
        // Every channel's data begins with its compression code: one of
        // fewer bytes has lost it, and its pixels are not known (a mask read
        // as empty would hide the whole layer).
        if (length < 2) {
            warnChannelWithoutCode(entry, number, length);
            if (isUserMaskChannel(entry)) {
                entry.sourceChannel = 0;
                continue;
            }
        }
        const bool hasData = length > 2 && uint64_t(end - at) >= 2;
        if (!hasData && length >= 2)
            warnChannelMissing(length);
        const int64_t channelEnd = at + int64_t(std::min<uint64_t>(length, uint64_t(end - at)));
        if (!isUserMaskChannel(entry)) {
            entry.data = newLayerChannel(record.bounds, length);
            if (!entry.data)
                pixelsDropped = true;
            else if (hasData && !record.bounds.isEmpty() && Seek(at))
                readOwnedChannel(entry, *entry.data, number, channelEnd);
            continue;
        }
        readUserMaskChannel(record, entry, number, at, channelEnd, hasData, userMask);
    }
    if (pixelsDropped) {
        warnPixelsDropped(record);
        record.bounds = emptiedAt(record.bounds);
    }
    placeUserMask(record, userMask);
}

void PsdFileStruct::readUserMaskChannel(PsdLayerRecord& record, PsdChannelEntry& entry, uint32_t number, int64_t at,
                                        int64_t channelEnd, bool hasData,
                                        DataStorage::DataChannel::shared_ptr_t& userMask)
{
    // With flag 0x8 and a vector mask the user mask channel holds the
    // vector mask as the editor rendered it, and the real user mask channel
    // the user mask.
    const bool rendered = record.MaskRendered();
    if ((entry.sourceChannel == kPsdMaskId) == rendered)
        return;
    IRect& rect = rendered && record.realMask.present ? record.realMask.rect : record.maskRect;
    if (rect.isEmpty() && entry.dataLength > 2)
        rect = record.bounds;
    if (!acceptableRect(rect)) {
        warnDamaged("layer mask", formatText("Damaged file!"));
        return;
    }
    userMask = newLayerChannel(rect, entry.dataLength);
    if (!userMask)
        warnMaskTooLarge(number, rect);
    else if (hasData && Seek(at))
        readOwnedChannel(entry, *userMask, number, channelEnd);
}

void PsdFileStruct::readOwnedChannel(PsdChannelEntry& entry, DataStorage::DataChannel& channel, uint32_t number,
                                     int64_t channelEnd)
{
    m_channelOwner = QStringLiteral("record %1, channel %2: ").arg(number).arg(entry.psdId);
    ReadLayerChannel(entry, channel, channelEnd);
}

void PsdFileStruct::warnNoColourChannel(const PsdLayerRecord& record, uint32_t number)
{
    warnDamaged("layer records", QStringLiteral("record %1 of %2 x %3 pixels lists no colour channel (it draws "
                                                "nothing)")
                                     .arg(number)
                                     .arg(record.bounds.width())
                                     .arg(record.bounds.height()));
}

void PsdFileStruct::warnChannelMissing(uint64_t length)
{
    if (length > 2)
        warnDamaged("layer channel data", QStringLiteral("the file ends before it (the channel stays empty)"));
}

void PsdFileStruct::warnChannelWithoutCode(const PsdChannelEntry& entry, uint32_t number, uint64_t length)
{
    warnDamaged("layer channel data",
                QStringLiteral("record %1 gives channel %2 %3, fewer than its compression code (%4)")
                    .arg(number)
                    .arg(entry.psdId)
                    .arg(countOf(length, "byte", "bytes"))
                    .arg(isUserMaskChannel(entry) ? QStringLiteral("the layer shows unmasked")
                                                  : QStringLiteral("the channel stays empty")));
}

void PsdFileStruct::warnMaskTooLarge(uint32_t number, const IRect& rect)
{
    warnDamaged("layer mask", QStringLiteral("the user mask of record %1, %2 x %3 pixels, holds more than its "
                                             "data or the file can (the layer shows unmasked)")
                                  .arg(number)
                                  .arg(rect.width())
                                  .arg(rect.height()));
}

void PsdFileStruct::warnPixelsDropped(const PsdLayerRecord& record)
{
    warnDamaged("layer channel data", QStringLiteral("a layer of %1 x %2 pixels holds more than its data or the "
                                                     "file can (its pixels are dropped)")
                                          .arg(record.bounds.width())
                                          .arg(record.bounds.height()));
}

void PsdFileStruct::placeDataAfterCut(int64_t end)
{
    // The channel data follows the last record the file holds. When the
    // records kept have their data end at the end of the section where the
    // dropped record began (but for padding), the count was larger than the
    // records: their data lies there. Otherwise it cannot be found.
    uint64_t sum = 0;
    for (size_t index = m_channelsReadUpTo; index < layerRecords.size(); ++index)
        for (const PsdChannelEntry& entry : layerRecords[index].channels)
            sum += entry.dataLength;
    const int64_t at = m_recordsCutAt;
    m_recordsCutAt = -1;
    if (at <= end && sum <= uint64_t(end - at) && uint64_t(end - at) - sum < 4) {
        Seek(at);
        return;
    }
    if (m_channelsReadUpTo == layerRecords.size())
        return;
    warnDamaged("layer channel data", QStringLiteral("the data of the records kept cannot be found (their pixels are "
                                                     "dropped)"));
    for (size_t index = m_channelsReadUpTo; index < layerRecords.size(); ++index)
        for (PsdChannelEntry& entry : layerRecords[index].channels)
            entry.dataLength = 0;
}

void PsdFileStruct::placeUserMask(PsdLayerRecord& record, DataStorage::DataChannel::shared_ptr_t mask)
{
    const bool rendered = record.MaskRendered();
    // The real user mask's fields become the mask's.
    if (rendered && record.realMask.present && mask) {
        record.maskRect = record.realMask.rect;
        record.maskDefaultColor = record.realMask.defaultColor;
        record.maskFlags = record.realMask.flags;
        record.flagWord = (record.flagWord & ~0x2u) | (record.maskFlags & 0x1 ? 0u : 0x2u);
    }
    // Outside its rectangle a mask has its default colour: one that shows
    // the layer there covers the page as well, and an empty one covers the
    // page with its default colour, hiding the layer or showing it all (a
    // mask channel without mask data stays no mask).
    const IRect page(0, 0, int(width), int(height));
    const uint8_t outside = record.maskDefaultColor;
    if (mask && (record.maskRect.isEmpty() ? record.maskFields
                                           : outside != 0 && !record.maskRect.contains(page))) {
        const IRect area = record.maskRect.isEmpty() ? page : record.maskRect.united(page);
        DataStorage::DataChannel::shared_ptr_t covering;
        if (acceptableRect(area))
            covering = newLayerChannel(area, 0);
        if (covering) {
            const int type = covering->elementType();
            const uint16_t wide = uint16_t(outside * 257u);
            const float real = outside / 255.0f;
            covering->fillRect(covering->rect(), type == -1 ? static_cast<const void*>(&outside)
                                                 : type == -2 ? static_cast<const void*>(&wide)
                                                              : static_cast<const void*>(&real));
            DataStorage::copyRect(*covering, *mask, mask->rect(),
                                  IPoint(record.maskRect.left - area.left, record.maskRect.top - area.top));
            mask = covering;
            record.maskRect = area;
        } else {
            warnDamaged("layer mask", QStringLiteral("the mask's default colour is not applied outside its rectangle"));
        }
    }
    // The mask goes to the first user mask entry, or to the real user mask's
    // entry when there is none; every other mask entry is dropped.
    std::vector<PsdChannelEntry>& channels = record.channels;
    const auto firstOf = [&](int32_t id) {
        return size_t(std::find_if(channels.begin(), channels.end(),
                                   [id](const PsdChannelEntry& e) { return e.sourceChannel == id; }) -
                      channels.begin());
    };
    size_t keep = firstOf(kPsdMaskId);
    if (keep == channels.size())
        keep = firstOf(kPsdRealMaskId);
    std::vector<PsdChannelEntry> kept;
    kept.reserve(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        PsdChannelEntry& entry = channels[i];
        if (i == keep && mask) {
            entry.sourceChannel = kPsdMaskId;
            entry.data = mask;
        } else if (entry.sourceChannel == kPsdMaskId || entry.sourceChannel == kPsdRealMaskId) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    channels.swap(kept);
}

void PsdFileStruct::ReadLayerChannel(PsdChannelEntry& entry, DataStorage::DataChannel& channel, int64_t end)
{
    // The codec reads no further than the channel's data: rows its row
    // counts or its stream claim past that end are a read error, never the
    // bytes of the next channel.
    const ScopedReadEnd readEnd(*this, end);
    try {
        const int code = ReadU16();
        if (!SetCompression(code))
            throw FileFormatError(formatText("Unsupported compression: %1").arg(code));
        const int64_t rowsEnd = code == 1 ? readRowCounts(channel.height(), end) : -1;
        const bool invert = colorModel == 3 && entry.sourceChannel != kPsdAlphaId && entry.sourceChannel != kPsdMaskId &&
                            entry.sourceChannel != kPsdRealMaskId;
        // Raw rows that a channel's data, whole in the file, does not hold
        // are not read from what follows it (a header's depth above the
        // data's): those rows stay empty. (Rows the file's end cuts are a
        // read error.)
        const int64_t rowBytes = int64_t(channel.width()) * DataStorage::elementTypeSize(channel.elementType());
        const int64_t held = rowBytes > 0 ? (end - Pos()) / rowBytes : 0;
        if (code == 0 && end <= Size() && (end - Pos()) > rowBytes * channel.height())
            warnDamaged("layer channel data", m_channelOwner + QStringLiteral("its raw data hold %1, more than "
                                                                              "the %2 of its %3 (the rows are read "
                                                                              "from its first bytes)")
                                                                   .arg(countOf(end - Pos(), "byte", "bytes"))
                                                                   .arg(Count(rowBytes * channel.height()))
                                                                   .arg(countOf(channel.height(), "row", "rows")));
        if (code == 0 && held < channel.height() && end < Size()) {
            warnDamaged("layer channel data", m_channelOwner + QStringLiteral("%1 of its %2 %3 in its data (the "
                                                                              "rest stay empty)")
                                                                   .arg(held)
                                                                   .arg(countOf(channel.height(), "row", "rows"))
                                                                   .arg(nounOf(held, "is", "are")));
            if (held > 0) {
                DataStorage::DataChannel part(ISize(channel.width(), int(held)), channel.elementType());
                DecodeLayerChannelRows(part, invert);
                DataStorage::copyRect(channel, part, part.rect(), IPoint(0, 0));
            }
        } else {
            DecodeLayerChannelRows(channel, invert);
        }
        if (code == 2 || code == 3)
            checkStreamEnd("layer channel data", m_channelOwner, formatText("the channel's rows"));
        if (code == 1)
            checkRowsEnd(rowsEnd, channel.width());
    } catch (const FileFormatError& e) {
        warnDamaged("layer channel data", m_channelOwner + e.m_message + QStringLiteral(" (the rows not read stay empty)"));
    }
    Codec()->Finish();
}

int64_t PsdFileStruct::readRowCounts(int height, int64_t end)
{
    const int64_t table = int64_t(height) * (IsPsb() ? 4 : 2);
    if (table > end - Pos())
        throwFormatError("Read error!");
    std::vector<uint32_t> counts(size_t(std::max(height, 0)));
    uint64_t packed = 0;
    for (uint32_t& count : counts)
        packed += count = IsPsb() ? ReadU32() : ReadU16();
    if (auto* packBits = dynamic_cast<Codecs::PackBitsCodec*>(Codec().get()))
        packBits->SetRowCounts(std::move(counts));
    return Pos() + int64_t(packed);
}

QString PsdFileStruct::rowsNotPackedAlone(int64_t rowsEnd)
{
    // Every row is packed alone, in the bytes its count gives (the no-op
    // bytes a count holds after its runs included): a run that a row's end
    // cuts, or a row whose runs take other bytes than its count, tell of a
    // width other than the one the rows were packed at (the record's
    // rectangle moved), and the rows after the first such row are shifted.
    const auto* packBits = dynamic_cast<const Codecs::PackBitsCodec*>(Codec().get());
    const int64_t cut = packBits ? packBits->RowsCut() : 0;
    const Codecs::PackBitsCodec::Miscount miscount = packBits ? packBits->RowsMiscounted()
                                                              : Codecs::PackBitsCodec::Miscount();
    Codec()->Finish();
    if (cut > 0)
        return cut == 1 ? QStringLiteral("1 of its rows ends inside a run")
                        : QStringLiteral("%1 of its rows end inside a run").arg(Count(cut));
    if (miscount.rows == 1)
        return QStringLiteral("its row %1 takes %2, where its count gives %3")
            .arg(Count(miscount.first + 1), countOf(miscount.used, "byte", "bytes"), Count(miscount.counted));
    if (miscount.rows > 1)
        return QStringLiteral("%1 of its rows take other bytes than their counts give (the first, row %2, takes %3, "
                              "where its count gives %4)")
            .arg(Count(miscount.rows), Count(miscount.first + 1), Count(miscount.used), Count(miscount.counted));
    if (rowsEnd >= 0 && Pos() != rowsEnd)
        return QStringLiteral("its rows end at byte %1, where their row counts end them at byte %2")
            .arg(Count(Pos()))
            .arg(Count(rowsEnd));
    return QString();
}

void PsdFileStruct::checkRowsEnd(int64_t rowsEnd, int width)
{
    const QString where = rowsNotPackedAlone(rowsEnd);
    if (where.isEmpty())
        return;
    warnDamaged("layer channel data",
                m_channelOwner + QStringLiteral("%1: the run-length rows were not packed for the layer's width of "
                                                "%2 (they are read as their runs give them)")
                                     .arg(where)
                                     .arg(countOf(width, "pixel", "pixels")));
}

void PsdFileStruct::checkStreamEnd(const char* what, const QString& place, const QString& held)
{
    auto* zip = dynamic_cast<Codecs::ZipCodec*>(Codec().get());
    if (!zip)
        return;
    const Codecs::InflateEnd end = zip->StreamEnd();
    if (!end.sound())
        warnDamaged(what, place + end.Text(held) + formatText(" (the rows are kept)"));
}

void PsdFileStruct::ReadLinkedFileNames(int64_t bodyEnd)
{
    // Each record: its 64-bit length, then the kind, the version (1 to 7),
    // the Pascal id and the Unicode file name, the rest (the file's bytes
    // or its path) skipped; records are padded to 4 bytes. One that does
    // not read is named so, and ends the walk.
    const auto notRead = [&] { linkedFilesLeftOut << QStringLiteral("a linked file whose record does not read"); };
    while (bodyEnd - Pos() >= 8) {
        const uint64_t length = ReadU64();
        const int64_t start = Pos();
        if (length == 0)
            break;
        if (length < 13 || length > uint64_t(bodyEnd - start)) {
            notRead();
            break;
        }
        const int64_t end = start + int64_t(length);
        const uint32_t kind = ReadU32();
        const uint32_t version = ReadU32();
        const char* kindWords = kind == fourCC("liFD")   ? "embedded"
                                : kind == fourCC("liFE") ? "external"
                                : kind == fourCC("liFA") ? "alias"
                                                         : nullptr;
        const uint8_t idLength = ReadU8();
        if (!kindWords || version < 1 || version > 7 || Pos() + idLength + 4 > end) {
            notRead();
            break;
        }
        Skip(idLength);
        const uint32_t units = ReadU32();
        if (uint64_t(units) * 2 > uint64_t(end - Pos())) {
            notRead();
            break;
        }
        std::vector<uint16_t> name(units);
        ReadU16Array(name.data(), int64_t(units));
        while (!name.empty() && name.back() == 0)
            name.pop_back();
        linkedFilesLeftOut << QStringLiteral("'%1' (%2)")
                                  .arg(visibleText(QString(reinterpret_cast<const QChar*>(name.data()),
                                                           int(name.size()))),
                                       QLatin1String(kindWords));
        const int64_t next = start + int64_t((length + 3) & ~uint64_t(3));
        if (next >= bodyEnd || !Seek(next))
            break;
    }
}

void PsdFileStruct::ReadGlobalLayerInfo(uint64_t bytes)
{
    readingPart = "global layer information";
    const int64_t end = Pos() + int64_t(std::min<uint64_t>(bytes, uint64_t(BytesLeft())));
    // A walk that stops before the section's end leaves what follows unread
    // (the 16-bit layers of an "Lr16" block among it): told, but for zero
    // bytes of padding.
    const auto stopped = [&](int64_t at, const QString& why) {
        warnDamaged("global layer information", QStringLiteral("%1 (the %2 from byte %3 on are not read)")
                                                    .arg(why, countOf(end - at, "byte", "bytes"), Count(at)));
    };
    walkTaggedBlocks(
        end, 4, "global layer information", QString(), true,
        [&](uint32_t key, uint64_t length, int64_t bodyEnd) {
            const int64_t bodyStart = Pos();
            if (key == fourCC("Lr16") || key == fourCC("Lr32")) {
                ReadLayerRecords(bodyEnd);
                ReadLayerChannelData(bodyEnd);
            } else if (key == fourCC("Patt") || key == fourCC("Pat2") || key == fourCC("Pat3")) {
                ReadPatterns(uint64_t(bodyEnd - bodyStart));
            } else if (key == fourCC("lnk2") || key == fourCC("lnk3") || key == fourCC("lnkD") || key == fourCC("lnkE")) {
                ReadLinkedFileNames(bodyEnd);
            } else if (key == fourCC("Txt2")) {
                // A damaged text engine block is dropped; the file goes on.
                textEngineTree->m_name = "Txt2";
                try {
                    EngineDataReader(Read(int64_t(length))).Parse("Txt2", textEngineTree);
                } catch (const FileFormatError& e) {
                    warnDamaged("Txt2", e.m_message);
                }
            }
        },
        [&](int64_t at, TaggedStop why, uint32_t signature, uint32_t key, uint64_t length) {
            switch (why) {
            case TaggedStop::NoBlock:
                stopped(at, QStringLiteral("no block begins at byte %1, where the signature \"%2\" stands")
                                .arg(Count(at), fourCCText(signature)));
                break;
            case TaggedStop::ShortLength:
                stopped(at, QStringLiteral("the block \"%1\" ends before its 8-byte length").arg(fourCCText(key)));
                break;
            case TaggedStop::PastEnd:
                stopped(at, QStringLiteral("the block \"%1\" claims %2, more than the %3 left of the section")
                                .arg(fourCCText(key), countOf(length, "byte", "bytes"),
                                     Count(end - Pos())));
                break;
            }
        });
}

} // namespace Pelor::Document::FileFormat
