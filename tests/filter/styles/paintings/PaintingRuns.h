#pragma once

// The nine styles run as the calculation thread runs them on a whole
// picture (8-bit R, G, B, A, rows without gaps; the rectangle at the origin,
// the picture its own whole image, no owner, no receiver, no direction
// lines), with a record of the style's defaults or one given. Shared by the
// painting tests and the style benchmarks.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleRecords.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsCache.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/window/DataUtils.h"

#include <cstdint>

namespace Pelor::PaintingRuns {

// The short name of a style code, as scripts/run.sh takes it.
inline const char* shortName(int32_t style)
{
    constexpr const char* names[Filter::kStyleCount] = {"oil",    "comics",  "pen",    "linocut", "watercolour",
                                                        "pastel", "gouache", "points", "stencil"};
    return style >= 0 && style < Filter::kStyleCount ? names[style] : "?";
}

// Paints source (w x h) into destination in the style with the record held
// in `records`; destination may be source. The filter's own result.
inline bool paint(int32_t style, const StyleRecords& records, const uint8_t* source, uint8_t* destination, int w,
                  int h, DataStorage::ProgressData* progress = nullptr)
{
    const IRect rect(0, 0, w, h);
    const ISize size(w, h);
    const OutlineList noLines;
    switch (style) {
    case Filter::StyleOil:
        return FilterOilstr(nullptr, records.oil, source, destination, rect, noLines, progress, nullptr);
    case Filter::StyleComics:
        return Poster::Filter(nullptr, records.comics, source, destination, rect, progress, nullptr);
    case Filter::StylePenInk:
        return Outline::Filter(nullptr, records.penInk, source, destination, size, progress, nullptr);
    case Filter::StyleLinocut:
        return Linotype::Filter(nullptr, records.linocut, source, destination, rect, progress, nullptr);
    case Filter::StyleWatercolor:
        return Watercolor::Filter(nullptr, records.watercolor, source, destination, size, size, progress, nullptr);
    case Filter::StylePastel:
        return Pastel::Filter(nullptr, records.pastel, source, destination, rect, size, noLines, progress, nullptr);
    case Filter::StyleGouache:
        return Gouache::Filter(nullptr, records.gouache, source, destination, size, progress, nullptr);
    case Filter::StylePoints: {
        Points::Cache cache;
        return Points::FilterCore(cache, nullptr, records.points, source, destination, rect, size,
                                  DataStorage::rgba8Format, progress, nullptr);
    }
    case Filter::StyleStencil:
        return Stencil::Filter(nullptr, records.stencil, source, destination, rect, size, DataStorage::rgba8Format,
                               progress, nullptr);
    default: return false;
    }
}

inline bool paint(int32_t style, const uint8_t* source, uint8_t* destination, int w, int h,
                  DataStorage::ProgressData* progress = nullptr)
{
    return paint(style, StyleRecords(), source, destination, w, h, progress);
}

} // namespace Pelor::PaintingRuns
