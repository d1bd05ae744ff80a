// Colour values, gradient stops and gradient placements in native records.

#include "fileformat/native/PelorColorRecords.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/ProfileMatch.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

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

// A record's colour value: as stored where it is finite, values past 0 to 1
// too (a file's 255.0007 of 255, as the editor's rounding leaves it, is the
// document's value, and a PSD save writes it back as read).
float storedValue(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The built-in default profile of the colour kind, in which colour records
// hold their values (none without a profile manager).
CMM::cProfile::ptr_t defaultProfileOf(int kind)
{
    using DataStorage::cManagerCMM_Profile;
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    return manager ? manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(kind)) : CMM::cProfile::ptr_t();
}

// The colour as it is stored: in the default profile of its kind, without
// the profile; an indexed colour as the RGB colour it shows. `converted`
// tells whether its values changed on the way.
ColorExchange storedColor(const ColorExchange& color, bool& converted)
{
    converted = false;
    if (color.colorSpace == DataStorage::ColorSpace_Indexed)
        return ColorExchange::fromQColor(color.toQColor());
    ColorExchange stored = color;
    if (!color.profile || color.colorSpace == DataStorage::ColorSpace_Unknown)
        return stored;
    // A colour of the default profile read back holds that profile's bytes
    // in another object (a document without a stored profile gives its
    // colours its own): its values are those stored, not converted again.
    const CMM::cProfile::ptr_t standard = defaultProfileOf(color.colorSpace);
    if (standard && !CMM::SameProfile(standard.get(), color.profile.get())) {
        ColorExchange into(color.colorSpace);
        into.profile = standard;
        color.convertToSpaceOf(into);
        stored = into;
        converted = true;
    }
    stored.profile.reset();
    return stored;
}

// Whether the colour's profile is the document's (CMM::SameProfile).
bool inProfile(const ColorExchange& color, const CMM::cProfile::ptr_t& profile)
{
    return color.profile && profile && CMM::SameProfile(color.profile.get(), profile.get());
}
// The fields after the length byte: the kind and the kind's values (the
// alpha when it is not 1).
void writeColorFields(BaseReadWrite& structure, const ColorExchange& stored)
{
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
}

// The record's length byte, written at `start` once its fields are.
int64_t finishRecord(BaseReadWrite& structure, int64_t start)
{
    const int64_t end = structure.Pos();
    if (!structure.Seek(start))
        throwFormatError("Seek error!");
    structure.WriteU8(uint8_t(end - start));
    if (!structure.Seek(end))
        throwFormatError("Seek error!");
    return end - start;
}

} // namespace

int64_t WriteColorRecord(BaseReadWrite& structure, const ColorExchange& color)
{
    const int64_t start = structure.Pos();
    const int64_t at = FilePosition(structure);
    structure.WriteU8(0);
    bool converted = false;
    const ColorExchange stored = storedColor(color, converted);
    if (converted)
        if (PelorFileStruct* file = RootFileStruct(structure); file && inProfile(color, file->m_documentProfile))
            file->m_convertedColours.emplace_back(at, color);
    writeColorFields(structure, stored);
    return finishRecord(structure, start);
}

ColorExchange ReadColorRecord(BlockFileStruct& view)
{
    const int64_t start = view.Pos();
    const int64_t at = view.FilePos();
    const uint8_t length = view.ReadU8();
    if (start + length > view.Size())
        throwFormatError("Read beyond of file!", QStringLiteral("the colour record at byte %1 of %2 passes the "
                                                                "end of %3 at byte %4")
                                                     .arg(countText(at))
                                                     .arg(countOf(length, "byte", "bytes"))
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
        color.values[0] = storedValue(view.ReadFloat(), 0.0f);
        return color;
    }
    const int k = channelCount(kind);
    for (int i = 0; i < k; ++i)
        color.values[i] = storedValue(view.ReadFloat(), 0.0f);
    color.values[k] = view.Pos() - start < length ? storedValue(view.ReadFloat(), 1.0f) : 1.0f;
    PelorFileStruct* file = RootFileStruct(view);
    // The colour as the document holds it, where its table has it.
    if (file && !file->m_ownSpaceColours.empty()) {
        const auto own = file->m_ownSpaceColours.find(at);
        if (own != file->m_ownSpaceColours.end()) {
            file->m_ownSpaceTaken.insert(at);
            if (own->second.colorSpace == color.colorSpace)
                return own->second;
            ++file->m_ownSpaceMismatches;
        }
    }
    // A colour of the kind of a document whose profile is the one records
    // hold their values in is in the document's profile, as the document
    // held it.
    if (file && file->m_documentProfile &&
        DataStorage::colorModelOf(file->m_documentProfile->colorSpace) == color.colorSpace)
        color.profile = file->m_documentProfile;
    return color;
}

void BeginRecordColours(BaseReadWrite& structure, const CMM::cProfile::ptr_t& profile)
{
    PelorFileStruct* file = RootFileStruct(structure);
    if (!file)
        return;
    file->m_documentProfile.reset();
    if (!profile)
        return;
    const CMM::cProfile::ptr_t standard = defaultProfileOf(DataStorage::colorModelOf(profile->colorSpace));
    if (standard && CMM::SameProfile(standard.get(), profile.get()))
        file->m_documentProfile = profile;
}

int64_t WriteOwnSpaceColours(PelorFileStruct& structure)
{
    const auto& colours = structure.m_convertedColours;
    if (colours.empty())
        return 0;
    int64_t bytes = structure.WriteU32(uint32_t(colours.size()));
    for (const auto& [at, color] : colours) {
        bytes += structure.WriteU64(uint64_t(at));
        const int64_t start = structure.Pos();
        structure.WriteU8(0);
        // Held within 0 to 1, as a reader takes a record's values: a table's
        // value outside is damage.
        ColorExchange own = color;
        own.profile.reset();
        const int k = channelCount(own.colorSpace);
        for (int c = 0; c < k; ++c)
            own.values[c] = unitValue(own.values[c], 0.0f);
        own.values[k] = unitValue(own.values[k], 1.0f);
        writeColorFields(structure, own);
        bytes += finishRecord(structure, start);
    }
    return bytes;
}

namespace {

// One colour of the table of colours in their own space: where its record
// lies and the colour, in the profile's model. Empty words where it parses,
// else why not.
QString readOwnSpaceColour(BlockFileStruct& view, int model, int64_t fileSize, int64_t& at, ColorExchange& color)
{
    const uint64_t offset = view.ReadU64();
    const int64_t start = view.Pos();
    const int64_t where = view.FilePos();
    const uint8_t length = view.ReadU8();
    const uint8_t kind = view.ReadU8();
    const int k = channelCount(kind);
    if (kind != model || (length != 2 + 4 * k && length != 6 + 4 * k) || start + length > view.Size())
        return QStringLiteral("the colour at byte %1 is of the kind %2 in a record of %3, where the "
                              "document's colours are of the kind %4")
            .arg(countText(where))
            .arg(kind)
            .arg(countOf(length, "byte", "bytes"))
            .arg(model);
    if (offset >= uint64_t(fileSize))
        return QStringLiteral("the colour at byte %1 gives its record's place as byte %2, past the file's %3")
            .arg(countText(where), StoredCountText(offset), countOf(fileSize, "byte", "bytes"));
    at = int64_t(offset);
    color = ColorExchange(kind);
    const int values = (length - 2) / 4;
    for (int c = 0; c < values; ++c) {
        const float v = view.ReadFloat();
        if (!(v >= 0.0f && v <= 1.0f))
            return QStringLiteral("the colour at byte %1 gives the value %2, outside 0 to 1")
                .arg(countText(where))
                .arg(double(v));
        color.values[c] = v;
    }
    if (values == k)
        color.values[k] = 1.0f;
    return QString();
}

// Why the table does not parse, or empty words where it gives `colours`.
QString readOwnSpaceTable(BlockFileStruct& view, int model, int64_t fileSize,
                          std::unordered_map<int64_t, ColorExchange>& colours)
{
    const uint32_t count = view.ReadU32();
    // An entry is an offset and a record of at least 6 bytes.
    if (int64_t(count) * 14 > view.Remaining())
        return view.CountBeyondEnd(count, 14, QStringLiteral("colours"), true);
    for (uint32_t i = 0; i < count; ++i) {
        int64_t at = 0;
        ColorExchange color;
        const QString trouble = readOwnSpaceColour(view, model, fileSize, at, color);
        if (!trouble.isEmpty())
            return trouble;
        if (!colours.emplace(at, color).second)
            return QStringLiteral("two of its colours give their records' place as byte %1").arg(countText(at));
    }
    if (view.Remaining() > 0)
        return QStringLiteral("%1 its %2")
            .arg(countOf(view.Remaining(), "byte follows", "bytes follow"))
            .arg(countOf(count, "colour", "colours"));
    return QString();
}

} // namespace

void ReadOwnSpaceColours(BlockFileStruct& view, const CMM::cProfile::ptr_t& profile, QStringList& damage)
{
    PelorFileStruct* file = RootFileStruct(view);
    if (!file || !profile)
        return;
    std::unordered_map<int64_t, ColorExchange> colours;
    const QString trouble =
        readOwnSpaceTable(view, DataStorage::colorModelOf(profile->colorSpace), file->Size(), colours);
    if (!trouble.isEmpty()) {
        damage << QStringLiteral("the document's colours in its own space (%1): %2; they are read as their records "
                                 "give them")
                      .arg(view.Described(), trouble);
        return;
    }
    for (auto& entry : colours)
        entry.second.profile = profile;
    file->m_ownSpaceColours = std::move(colours);
    file->m_ownSpaceTaken.clear();
    file->m_ownSpaceMismatches = 0;
}

void EndOwnSpaceColours(BaseReadWrite& structure, QStringList& damage)
{
    PelorFileStruct* file = RootFileStruct(structure);
    if (!file)
        return;
    if (file->m_ownSpaceMismatches > 0)
        damage << QStringLiteral("%1 of the document's colours in its own space are of another kind than their "
                                 "records; those are read as their records give them")
                      .arg(file->m_ownSpaceMismatches);
    // Every colour of the table belongs to a record the document holds.
    int64_t first = -1;
    size_t unused = 0;
    for (const auto& entry : file->m_ownSpaceColours)
        if (file->m_ownSpaceTaken.count(entry.first) == 0) {
            ++unused;
            first = first < 0 ? entry.first : std::min(first, entry.first);
        }
    if (unused > 0)
        damage << QStringLiteral("%1 of the document's %2 in its own space give a place where no colour "
                                 "record of the document begins (the first byte %3); the colours of the records are "
                                 "read as the records give them where the table misses them")
                      .arg(unused)
                      .arg(countOf(file->m_ownSpaceColours.size(), "colour", "colours"))
                      .arg(countText(first));
    file->m_ownSpaceColours.clear();
    file->m_ownSpaceTaken.clear();
    file->m_ownSpaceMismatches = 0;
    file->m_documentProfile.reset();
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
    const std::vector<DataStorage::GradientData::Point> read = gradient.points;
    gradient.sanitize();
    // Finite colour values past 0 to 1 are the document's (a file's 255.0007,
    // as the editor's rounding leaves it): stops that sanitizing left in
    // their places keep them as stored.
    if (gradient.points.size() == read.size())
        for (size_t i = 0; i < read.size(); ++i) {
            DataStorage::ColorExchange& colour = gradient.points[i].color;
            if (gradient.points[i].position != read[i].position || colour.colorSpace != read[i].color.colorSpace)
                continue;
            for (int k = 0; k < 5; ++k)
                colour.values[k] = storedValue(read[i].color.values[k], colour.values[k]);
        }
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
