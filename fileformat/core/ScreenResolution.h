#pragma once

// The screen resolution in dots per inch that writers store when the
// document brings none: the application setting "Units/ScreenResolution",
// 72 without an application object or for a value that is not positive.
//
// The one rule every writer reads the document's resolution by: the
// "/STD" "XResolution", "YResolution" and "ResolutionUnit" of the metadata,
// taken only when all three are there, the unit is 1 (no unit: the two
// values are the pixels' aspect ratio and give the picture no size), 2 (per
// inch) or 3 (per centimetre) and both values are finite and positive.

#include "app/PelorApplication.h"
#include "document/core/MetaData.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace Pelor::Document::FileFormat {

inline int screenResolutionSetting()
{
    int value = 72;
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        value = app->settingsGroup(QStringLiteral("Units")).value(QStringLiteral("ScreenResolution"), 72).toInt();
    return value > 0 ? value : 72;
}

struct StoredResolution {
    double x = 0; // across, in the unit
    double y = 0; // down, in the unit
    unsigned unit = 2; // 1 none (aspect ratio), 2 per inch, 3 per centimetre

    bool sized() const { return unit != 1; }
    // Pixels per inch across and down (sized resolutions only).
    double xPerInch() const { return unit == 3 ? x * 2.54 : x; }
    double yPerInch() const { return unit == 3 ? y * 2.54 : y; }
};

inline std::optional<StoredResolution> storedResolution(const MetaData::ptr& metadata)
{
    const MetaDataSection::ptr& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHandle();
    if (!std || !std->HasValue("XResolution") || !std->HasValue("YResolution") || !std->HasValue("ResolutionUnit"))
        return std::nullopt;
    StoredResolution r;
    r.x = std->GetValue("XResolution").toDouble();
    r.y = std->GetValue("YResolution").toDouble();
    r.unit = std->GetValue("ResolutionUnit").toUInt();
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (r.unit < 1 || r.unit > 3 || !usable(r.x) || !usable(r.y))
        return std::nullopt;
    return r;
}

// A resolution as the saves' lines name it: "the resolution 300 x 150 per
// inch", or "the pixels' aspect ratio 1 : 2 (a resolution of no unit)".
inline QString resolutionText(const StoredResolution& r)
{
    if (!r.sized())
        return QStringLiteral("the pixels' aspect ratio %1 : %2 (a resolution of no unit)").arg(r.x).arg(r.y);
    return QStringLiteral("the resolution %1 x %2 %3")
        .arg(r.x)
        .arg(r.y)
        .arg(r.unit == 2 ? QStringLiteral("per inch") : QStringLiteral("per centimetre"));
}

// The line a save tells where a resolution in a unit is past the largest
// (`below` false) or below the smallest (`below` true) its format's fields
// hold (`format` "a PNG", `bound` "2147483647 pixels per metre"), which it
// writes instead.
inline QString resolutionOutOfRange(const StoredResolution& r, bool below, const QString& format, const QString& bound)
{
    return QStringLiteral("%1 is %2 %3 holds (%4); it is saved as that")
        .arg(resolutionText(r), below ? QStringLiteral("below the smallest") : QStringLiteral("past the largest"),
             format, bound);
}

// The lines for fields of whole pixels per metre (PNG's pHYs, BMP's header),
// rounded as they take the resolution: past `largest`, or below 1 across or
// down. None for a resolution of no unit or one the fields hold.
inline QStringList perMetreOutOfRange(const StoredResolution& r, const QString& format, uint32_t largest)
{
    QStringList lines;
    if (!r.sized())
        return lines;
    const auto perMetre = [&](double v) { return std::round(r.unit == 2 ? v / 0.0254 : v * 100.0); };
    const double x = perMetre(r.x), y = perMetre(r.y);
    if (x > double(largest) || y > double(largest))
        lines << resolutionOutOfRange(r, false, format, QStringLiteral("%1 pixels per metre").arg(largest));
    if (x < 1.0 || y < 1.0)
        lines << resolutionOutOfRange(r, true, format, QStringLiteral("1 pixel per metre"));
    return lines;
}

// The line a save tells where its format holds no resolution at all (TGA,
// Radiance HDR, SVG), whose reader takes `readPerInch` square. Empty where
// nothing is lost: no resolution, a square ratio, that one, or the
// setting's, which the readers of files that hold none give.
inline QString resolutionNotKept(const MetaData::ptr& metadata, const QString& writer, double readPerInch)
{
    const std::optional<StoredResolution> r = storedResolution(metadata);
    if (!r || (!r->sized() && r->x == r->y))
        return QString();
    for (const double square : {readPerInch, double(screenResolutionSetting())})
        if (r->sized() && r->xPerInch() == square && r->yPerInch() == square)
            return QString();
    return QStringLiteral("%1 is not kept (the %2 writer writes no resolution)").arg(resolutionText(*r), writer);
}

// The line a save tells where its format has no field for the pixels'
// aspect ratio without a size (BMP, PSD, PSB, PDF) and the document's is not
// square: the file says the screen's resolution, square pixels. Empty where
// there is no such ratio to lose (a resolution in a unit, none, square).
inline QString aspectRatioNotKept(const MetaData::ptr& metadata, const QString& writer)
{
    const std::optional<StoredResolution> r = storedResolution(metadata);
    if (!r || r->sized() || r->x == r->y)
        return QString();
    return QStringLiteral("%1 is not kept (the %2 writer holds none without a size: the file says %3 per inch "
                          "across and down)")
        .arg(resolutionText(*r), writer)
        .arg(screenResolutionSetting());
}

// An aspect ratio x : y in two whole numbers of at most `limit` each, for
// formats that store it in integers: as they are when both are whole and fit,
// else scaled so the larger is `limit` (the smaller at least 1, the nearest
// the field holds); {0, 0} for values that are no ratio.
inline std::pair<uint32_t, uint32_t> wholeAspectRatio(double x, double y, uint32_t limit)
{
    if (!(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y))
        return {0, 0};
    if (x == std::floor(x) && y == std::floor(y) && x <= limit && y <= limit)
        return {uint32_t(x), uint32_t(y)};
    const double scale = double(limit) / std::max(x, y);
    const double wx = std::max(1.0, std::round(x * scale)), wy = std::max(1.0, std::round(y * scale));
    return {uint32_t(wx), uint32_t(wy)};
}

} // namespace Pelor::Document::FileFormat
