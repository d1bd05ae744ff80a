// Colour values, gradient stops and gradient placements in native records.

#include "fileformat/native/PelorColorRecords.h"

#include "cmm/manager/ManagerProfile.h"
#include "fileformat/core/FileFormatError.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

using DataStorage::ColorExchange;

namespace {

constexpr int kMinimumStopBytes = 16; // position, flags, opacity, a 6-byte colour

int channelCount(int kind)
{
    switch (kind) {
    case DataStorage::ColorSpace_RGB:
    case DataStorage::ColorSpace_LAB: return 3;
    case DataStorage::ColorSpace_CMYK: return 4;
    default: return 1;
    }
}

float unitValue(float v, float fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The colour as it is stored: in the default profile of its kind, without
// the profile; an indexed colour as the RGB colour it shows.
ColorExchange storedColor(const ColorExchange& color)
{
    if (color.colorSpace == DataStorage::ColorSpace_Indexed)
        return ColorExchange::fromQColor(color.toQColor());
    ColorExchange stored = color;
    if (!color.profile || color.colorSpace == DataStorage::ColorSpace_Unknown)
        return stored;
    using DataStorage::cManagerCMM_Profile;
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    const CMM::cProfile::ptr_t standard =
        manager ? manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(color.colorSpace))
                : CMM::cProfile::ptr_t();
    if (standard && standard != color.profile) {
        ColorExchange converted(color.colorSpace);
        converted.profile = standard;
        color.convertToSpaceOf(converted);
        stored = converted;
    }
    stored.profile.reset();
    return stored;
}

} // namespace

int64_t WriteColorRecord(BaseReadWrite& structure, const ColorExchange& color)
{
    const int64_t start = structure.Pos();
    structure.WriteU8(0);
    const ColorExchange stored = storedColor(color);
    const int kind = stored.colorSpace;
    structure.WriteU8(uint8_t(kind));
    if (kind == DataStorage::ColorSpace_Unknown) {
        structure.WriteU8(uint8_t(stored.extraChannel));
        structure.WriteFloat(stored.values[0]);
    } else {
        const int k = channelCount(kind);
        for (int i = 0; i < k; ++i)
            structure.WriteFloat(stored.values[i]);
        if (stored.values[k] != 1.0f)
            structure.WriteFloat(stored.values[k]);
    }
    const int64_t end = structure.Pos();
    if (!structure.Seek(start))
        throwFormatError("Seek error!");
    structure.WriteU8(uint8_t(end - start));
    if (!structure.Seek(end))
        throwFormatError("Seek error!");
    return end - start;
}

ColorExchange ReadColorRecord(BlockFileStruct& view)
{
    const int64_t start = view.Pos();
    const int64_t at = view.FilePos();
    const uint8_t length = view.ReadU8();
    if (start + length > view.Size())
        throwFormatError("Read beyond of file!", QStringLiteral("the colour record at byte %1 of %2 bytes passes the "
                                                                "end of %3 at byte %4")
                                                     .arg(countText(at))
                                                     .arg(length)
                                                     .arg(BlockName(view.Id()), countText(view.FileEnd())));
    const uint8_t kind = view.ReadU8();
    if (kind > DataStorage::ColorSpace_LAB)
        damaged(QStringLiteral("the colour record at byte %1 has the kind %2; kinds go from 0 to 4")
                    .arg(countText(at))
                    .arg(kind));
    ColorExchange color(kind);
    if (kind == DataStorage::ColorSpace_Unknown) {
        const uint8_t id = view.ReadU8();
        if (id < DataStorage::ChannelId::Alpha || id > DataStorage::ChannelId::Extra)
            damaged(QStringLiteral("the colour record at byte %1 names the channel %2; an extra channel's id is "
                                   "%3 to %4")
                        .arg(countText(at))
                        .arg(id)
                        .arg(int(DataStorage::ChannelId::Alpha))
                        .arg(int(DataStorage::ChannelId::Extra)));
        color.extraChannel = id;
        color.values[0] = unitValue(view.ReadFloat(), 0.0f);
        return color;
    }
    const int k = channelCount(kind);
    for (int i = 0; i < k; ++i)
        color.values[i] = unitValue(view.ReadFloat(), 0.0f);
    color.values[k] = view.Pos() - start < length ? unitValue(view.ReadFloat(), 1.0f) : 1.0f;
    return color;
}

int64_t WriteGradientStops(BaseReadWrite& structure, const DataStorage::GradientData& gradient)
{
    int64_t bytes = structure.WriteU32(uint32_t(gradient.smooth));
    bytes += structure.WriteU32(uint32_t(gradient.points.size()));
    for (const DataStorage::GradientData::Point& point : gradient.points) {
        bytes += structure.WriteFloat(point.position);
        bytes += structure.WriteU8(point.colorEnabled ? 1 : 0);
        bytes += structure.WriteU8(point.opacityEnabled ? 1 : 0);
        bytes += structure.WriteU32(uint32_t(point.opacity));
        bytes += WriteColorRecord(structure, point.color);
    }
    return bytes;
}

DataStorage::GradientData ReadGradientStops(BlockFileStruct& view)
{
    DataStorage::GradientData gradient;
    gradient.smooth = int32_t(view.ReadU32());
    const uint32_t count = view.ReadU32();
    if (count >= 2) {
        if (int64_t(count) * kMinimumStopBytes > view.Remaining())
            damaged(view.CountBeyondEnd(count, kMinimumStopBytes, QStringLiteral("gradient stops"), true));
        gradient.points.clear();
        gradient.points.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            DataStorage::GradientData::Point point;
            point.position = view.ReadFloat();
            point.colorEnabled = view.ReadU8() != 0;
            point.opacityEnabled = view.ReadU8() != 0;
            point.opacity = int32_t(view.ReadU32());
            point.color = ReadColorRecord(view);
            gradient.points.push_back(point);
        }
    }
    gradient.sanitize();
    return gradient;
}

int64_t WriteGradientGeometry(BaseReadWrite& structure, const DataStorage::GradientPlacement& placement)
{
    int64_t bytes = structure.WriteU32(uint32_t(placement.value1));
    bytes += structure.WriteU32(uint32_t(placement.value2));
    bytes += structure.WriteU8(placement.reverse ? 1 : 0);
    bytes += structure.WriteU8(placement.dither ? 1 : 0);
    bytes += structure.WriteU8(uint8_t(placement.shape));
    bytes += structure.WriteDouble(placement.offsetX);
    bytes += structure.WriteDouble(placement.offsetY);
    bytes += structure.WriteDouble(placement.angle);
    return bytes + structure.WriteDouble(placement.scale);
}

DataStorage::GradientPlacement ReadGradientGeometry(BlockFileStruct& view)
{
    DataStorage::GradientPlacement placement;
    const DataStorage::GradientPlacement defaults;
    placement.value1 = int32_t(view.ReadU32());
    placement.value2 = int32_t(view.ReadU32());
    placement.reverse = view.ReadU8() != 0;
    placement.dither = view.ReadU8() != 0;
    const uint8_t shape = view.ReadU8();
    placement.shape = shape >= 1 && shape <= 4 ? shape : 0;
    placement.offsetX = FiniteOr(view.ReadDouble(), defaults.offsetX);
    placement.offsetY = FiniteOr(view.ReadDouble(), defaults.offsetY);
    placement.angle = FiniteOr(view.ReadDouble(), defaults.angle);
    placement.scale = FiniteOr(view.ReadDouble(), defaults.scale);
    return placement;
}

} // namespace Pelor::Document::FileFormat
