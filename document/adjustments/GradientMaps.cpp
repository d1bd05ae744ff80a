/*
 * Recolours pixels by brightness: each pixel is reduced to one position x, and the colour a
 * gradient has at x replaces its own. The solid map evaluates sorted stops for each pixel, while
 * the noise map first fills a table of 1024 entries and then only looks up. Both bring the
 * gradient into the plane's colour model before any pixel is touched, then share mapBands, which
 * reads, maps and writes the samples. Planes that are not grey, RGB, CMYK or Lab, or whose colour
 * sets differ, are left as they are. Settings are range-checked on reading, and the solid map's
 * points are sorted there.
 */
#include "document/adjustments/GradientMaps.h"

#include "app/SettingsGroup.h"
#include "app/RandomGenerator.h"
#include "app/SettingsXML.h"
#include "cmm/processing/CMMProcessing.h"
#include "document/effects/GradientNoise3D.h"
#include "cmm/manager/ManagerXForm.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <QColor>

#include <algorithm>
#include <limits>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The cast truncates towards zero, so
// the half has to carry the sign of v; adding 0.5 to -2.7 would give -2. The result must fit an
// int.
int RoundToNearestInt(float v)
{
    return int(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// The weights add up to 1, so a neutral colour keeps its value (0.4, 0.4, 0.4 gives 0.4) and
// fractions from 0 to 1 stay in that range.
float GradientMapLuminance(float r, float g, float b)
{
    return (0.299f * r + 0.587f * g) + 0.114f * b;
}

// Merges stops that lie within 0.001 of the one before them, the later stop winning. As the kept
// position moves along, a chain collapses into one: 0.5, 0.5008 and 0.5016 leave a single stop at
// 0.5016 with the last colour. For sorted input the remaining gaps are all wider than 0.001, and
// there is one midpoint fewer than there are stops.
GradientStops CompactGradientStops(const GradientStops& in)
{
    GradientStops out;
    out.n = in.n;
    const int count = in.count();
    if (count == 0)
        return out;
    const auto colour = [&](int j) { return in.colours.begin() + j * in.n; };
    out.positions.push_back(in.positions[0]);
    out.colours.insert(out.colours.end(), colour(0), colour(0) + in.n);
    for (int j = 1; j < count; ++j) {
        if (std::fabs(in.positions[size_t(j)] - in.positions[size_t(j - 1)]) > 0.001f) {
            out.positions.push_back(in.positions[size_t(j)]);
            out.colours.insert(out.colours.end(), colour(j), colour(j) + in.n);
            // Midpoint j - 1 belongs to the gap that ends at stop j, so it is added together with
            // that stop.
            out.midpoints.push_back(in.midpoints[size_t(j - 1)]);
        } else {
            out.positions.back() = in.positions[size_t(j)];
            std::copy(colour(j), colour(j) + in.n, out.colours.end() - in.n);
            // A lone stop has no gap and the midpoint list is still empty, so back() may be used
            // only from two stops on.
            if (out.count() >= 2)
                out.midpoints.back() = in.midpoints[size_t(j - 1)];
        }
    }
    return out;
}

// Needs at least one stop, ascending positions, midpoints strictly between 0 and 1, and room for n
// floats in out. The list must not be empty because the first position is read without a check of
// the count.
void SampleGradientStops(const GradientStops& st, float x, float s, float* out)
{
    const int count = st.count();
    const float* c = st.colours.data();
    const int n = st.n;
    // Written as a negation so that a NaN x also ends here and takes the first colour. Positions
    // outside the stops hold the nearest end colour.
    if (count == 1 || !(x > st.positions[0])) {
        std::copy(c, c + n, out);
        return;
    }
    if (x >= st.positions[size_t(count - 1)]) {
        std::copy(c + (count - 1) * n, c + count * n, out);
        return;
    }
    // Finds the first stop at or after x. The last stop is the preset answer, so the loop only has
    // to test the inner ones, and two stops need no search.
    int hi = count - 1;
    for (int i = 1; i <= count - 2; ++i)
        if (x <= st.positions[size_t(i)]) {
            hi = i;
            break;
        }
    const int lo = hi - 1;
    const float d = st.positions[size_t(hi)] - st.positions[size_t(lo)];
    // A gap of 0.001 or less counts as already crossed instead of being used as a divisor.
    const float t = std::fabs(d) > 0.001f ? (x - st.positions[size_t(lo)]) / d : 1.0f;
    const float m = st.midpoints[size_t(lo)];
    // Bends the position so that the midpoint m lands on one half. With m 0.33, t 0.33 gives 0.5
    // and t 0.665 gives 0.75; 0 and 1 stay where they are, so the stops keep their exact colours.
    const float u = std::clamp(t <= m ? (t / m) * 0.5f : ((t - m) / (1.0f - m)) * 0.5f + 0.5f, 0.0f, 1.0f);
    const float smooth = 3.0f * u * u - 2.0f * u * u * u;
    // Even gaps use an S-curve that is flat at both ends, odd gaps its mirror about the straight
    // line, steep at the ends and flatter in the middle. At u 0.25 they give 0.15625 and 0.34375.
    // Parity counts the gaps left after merging.
    const float e = (lo % 2 == 0) ? smooth : 2.0f * u - smooth;
    // s blends from the straight line (0) to the curve (1). For u 0.25 in an even gap, s 0.5 gives
    // 0.203125.
    const float w = (1.0f - s) * u + s * e;
    for (int k = 0; k < n; ++k)
        out[k] = c[lo * n + k] * (1.0f - w) + c[hi * n + k] * w;
}

// ---- Parameters ----

void Adjustment_GradientMapSolid::WriteParams(SettingsGroupRW& group) const
{
    // The scalar values go into the subgroup, but the point array is written beside it in the
    // parent group. ReadParams relies on the same split, so the two must change together.
    SettingsGroupRW own(group, "GradientMapSolid");
    WriteFields(params, own, group);
}

void Adjustment_GradientMapSolid::WriteFields(const sParams& params, SettingsGroupRW& values,
                                              SettingsGroupRW& arrayParent)
{
    values.setValue("UseAlpha", params.UseAlpha);
    values.setValue("Smoothness", double(params.Smoothness));
    values.setValue("GradientSmooth", params.gradient.smooth);
    const auto& points = params.gradient.points;
    SettingsArrayRW array(arrayParent, "gradientsPoints", int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        // Selects the element that the following setValue calls write to, so it has to come first
        // in each pass.
        array.setArrayIndex(int(i));
        array.setValue("color", colorToString(points[i].color.toQColor()));
        array.setValue("opacity", points[i].opacity);
        array.setValue("position", double(points[i].position));
        array.setValue("colorEnabled", points[i].colorEnabled);
        array.setValue("opacityEnabled", points[i].opacityEnabled);
    }
}

void Adjustment_GradientMapSolid::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "GradientMapSolid");
    ReadFields(params, own, group);
}

void Adjustment_GradientMapSolid::ReadFields(sParams& params, const SettingsGroupRO& values,
                                             const SettingsGroupRO& arrayParent)
{
    params.UseAlpha = values.value("UseAlpha", false).toBool();
    params.Smoothness = float(readClamped(values, "Smoothness", 100.0, 0.0, 100.0));
    params.gradient.smooth = readClampedInt(values, "GradientSmooth", 100, 0, 100);
    SettingsArrayRO array(arrayParent, "gradientsPoints");
    // Entries beyond kMaxStoredPoints are ignored, which bounds the work a long stored list can
    // cause.
    const int count = std::min(array.size(), GradientData::kMaxStoredPoints);
    std::vector<GradientData::Point> points;
    for (int i = 0; i < count; ++i) {
        array.setArrayIndex(i);
        GradientData::Point p;
        p.color = ColorExchange::fromQColor(
            array.contains("color") ? colorFromString(array.value("color").toString()) : QColor(Qt::black));
        p.opacity = readClampedInt(array, "opacity", 0, 0, 100);
        p.position = float(readClamped(array, "position", 0.0, 0.0, 1.0));
        p.colorEnabled = array.value("colorEnabled", false).toBool();
        p.opacityEnabled = array.value("opacityEnabled", false).toBool();
        points.push_back(p);
    }
    // Sampling needs ascending positions. The sort is stable because, of stops that coincide,
    // CompactGradientStops keeps the last one, so stored order decides which colour survives.
    std::stable_sort(points.begin(), points.end(),
                     [](const GradientData::Point& a, const GradientData::Point& b) { return a.position < b.position; });
    if (points.empty())
        params.gradient.points = GradientData().points;
    else
        params.gradient.points = std::move(points);
}

bool Adjustment_GradientMapSolid::IsEqual(const Adjustment* other) const
{
    // The cast gives null for a null pointer as well as for another kind of adjustment, and both
    // compare as unequal.
    const auto* o = dynamic_cast<const Adjustment_GradientMapSolid*>(other);
    return o && ParamsEqual(params, o->params);
}

// Smoothness is compared exactly, while StopsEqual allows positions a small tolerance. StopsEqual
// looks at the points alone, so the gradient's own smooth value is compared here.
bool Adjustment_GradientMapSolid::ParamsEqual(const sParams& p, const sParams& q)
{
    if (p.Smoothness != q.Smoothness || p.UseAlpha != q.UseAlpha)
        return false;
    return StopsEqual(p.gradient, q.gradient) && p.gradient.smooth == q.gradient.smooth;
}

bool Adjustment_GradientMapSolid::StopsEqual(const GradientData& p, const GradientData& q)
{
    const auto &a = p.points, &b = q.points;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].position - b[i].position) > 1e-6f || a[i].colorEnabled != b[i].colorEnabled ||
            a[i].opacityEnabled != b[i].opacityEnabled || a[i].opacity != b[i].opacity ||
            !a[i].color.isEqual(b[i].color, false))
            return false;
    return true;
}

void Adjustment_GradientMapSolid::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                        ProgressData* progress, AdjustmentCache*) const
{
    RenderSolidGradientMap(src, dst, request.region(1), params, progress);
}

// ---- Rendering ----

namespace {

enum class MapModel { Gray = 1, Rgb = 2, Cmyk = 3, Lab = 4, Other = 0 };

// Matches the whole set of colour channels, not a part of it: a set with one channel more or fewer
// is Other, and the renderers then return without writing.
MapModel mapModelOf(uint32_t colour)
{
    switch (colour) {
    case kGrayIds:
        return MapModel::Gray;
    case kRgbIds:
        return MapModel::Rgb;
    case kCmykIds:
        return MapModel::Cmyk;
    case kLabIds:
        return MapModel::Lab;
    default:
        return MapModel::Other;
    }
}

// The stop colours as the model's components: RGB fractions as they are;
// for grey, CMYK and Lab each colour through the colour engine from the RGB
// working space (8-bit) to the model's working space.
GradientStops colourStops(const GradientData& g, MapModel model, uint32_t colourIds)
{
    GradientStops stops;
    // Grey also gets three components, all equal, so the sampler treats it like RGB. The four
    // floats that mapBands provides hold either size.
    stops.n = model == MapModel::Cmyk ? 4 : 3;
    for (const GradientData::Point& p : g.points) {
        const QColor q = p.color.toQColor();
        // Colours pass through 8 bits on every path: a red of 0.5 becomes 128 and then 128/255,
        // about 0.502. RGB planes and converted models therefore start from the same rounded
        // colour.
        const int r8 = RoundToNearestInt(float(q.redF()) * 255.0f);
        const int g8 = RoundToNearestInt(float(q.greenF()) * 255.0f);
        const int b8 = RoundToNearestInt(float(q.blueF()) * 255.0f);
        float c[4] = {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, 0.0f};
        if (model != MapModel::Rgb) {
            const ColorExchange rgb = ColorExchange::fromQColor(QColor(r8, g8, b8));
            // Has room for the largest target, CMYK with alpha, which takes five floats.
            float out[6] = {};
            rgb.convertTo(PixelFormat(ChannelSet(colourIds | (1u << ChannelId::Alpha)), ElementType::Float),
                          CMM::cProfile::ptr_t(), out, sXFormOptions());
            if (model == MapModel::Gray)
                c[0] = c[1] = c[2] = out[0];
            else if (model == MapModel::Cmyk)
                std::copy(out, out + 4, c);
            else
                std::copy(out, out + 3, c);
        }
        stops.positions.push_back(p.position);
        stops.colours.insert(stops.colours.end(), c, c + stops.n);
    }
    // One midpoint per gap; without the test for an empty list, size() - 1 would wrap to a huge
    // count. At 0.33 half of the blend is reached a third of the way along the gap.
    stops.midpoints.assign(stops.positions.empty() ? 0 : stops.positions.size() - 1, 0.33f);
    return CompactGradientStops(stops);
}

// Takes just the points whose opacity is enabled, as fractions (75 becomes 0.75). The result can
// be empty, so the caller has to check count() before sampling.
GradientStops opacityStops(const GradientData& g)
{
    GradientStops stops;
    stops.n = 1;
    for (const GradientData::Point& p : g.points)
        if (p.opacityEnabled) {
            stops.positions.push_back(p.position);
            stops.colours.push_back(float(p.opacity) * 0.01f);
        }
    stops.midpoints.assign(stops.positions.empty() ? 0 : stops.positions.size() - 1, 0.33f);
    return CompactGradientStops(stops);
}

// Brings integer samples to fractions of their type's maximum. Float samples pass unchanged and
// may therefore lie outside 0 to 1.
template <class T>
inline float toFloat(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return float(v) / SampleTraits<T>::max;
}

// Walks the region's rectangles (clipped to the planes) in bands of 64 rows:
// reads a band in the working format (the model's colour channels, then
// alpha where both planes have it), lets map(x, colour, alphaFactor) give
// the colour and the alpha factor at the pixel's map position x, and writes
// the band back. Integers truncate or round as asked. A cancel stops between
// bands.
template <class T, class Map>
void mapBands(const PixelPlane& src, PixelPlane& dst, const Region& region, MapModel model, uint32_t colourIds,
              bool round, ProgressData* progress, Map&& map)
{
    // Without alpha in both planes, alpha is neither read nor written, and the factor from map has
    // no effect.
    const bool alpha = src.hasChannel(ChannelId::Alpha) && dst.hasChannel(ChannelId::Alpha);
    const uint32_t ids = colourIds | (alpha ? (1u << ChannelId::Alpha) : 0u);
    const PixelFormat format(ChannelSet(ids), SampleTraits<T>::code);
    const int nc = bitCount(colourIds);
    const int stride = nc + (alpha ? 1 : 0);
    std::vector<T> band;
    float colour[4];
    // For a type with maximum 255, the value 0.5 scales to 127.5, stored as 127 when truncating
    // and 128 when rounding. The min is needed for rounding, where 1.0 would scale to 255.5.
    const auto store = [round](float v) {
        v = clampUnit(v);
        if constexpr (std::is_same_v<T, float>) {
            (void)round; // float samples are stored unrounded
            return v;
        } else {
            const float scaled = v * SampleTraits<T>::max;
            return T(std::min(round ? scaled + 0.5f : scaled, SampleTraits<T>::max));
        }
    };
    const IRect bounds = src.rect().intersected(dst.rect());
    for (const IRect& rect : region.rects()) {
        const IRect r = rect.intersected(bounds);
        // Bands end at multiples of 64 rather than 64 rows after the start: a rectangle from row
        // 70 to 200 is split at 128 and 192.
        for (int top = r.top; top < r.bottom; top = (top & ~63) + 64) {
            if (progress && progress->isCanceled())
                return;
            const IRect part(r.left, top, r.right, std::min(r.bottom, (top & ~63) + 64));
            band.resize(size_t(part.width()) * size_t(part.height()) * size_t(stride));
            const unsigned rowBytes = unsigned(part.width() * stride * int(sizeof(T)));
            DataStorage::getData(src, part, band.data(), rowBytes, format);
            for (size_t p = 0; p < band.size(); p += size_t(stride)) {
                // px is both input and output, so x has to be worked out before the first
                // component is stored.
                T* px = band.data() + p;
                float x;
                switch (model) {
                case MapModel::Gray:
                case MapModel::Lab:
                    // The first channel alone gives the position, so the other two Lab channels
                    // have no influence on it.
                    x = toFloat(px[0]);
                    break;
                case MapModel::Rgb:
                    x = GradientMapLuminance(toFloat(px[0]), toFloat(px[1]), toFloat(px[2]));
                    break;
                default:
                    // Inks darken, so each is inverted before weighting and black scales the
                    // result: no colour ink with black 0.25 gives x 0.75. The clamp matters for
                    // float samples outside 0 to 1.
                    x = clampUnit((1.0f - toFloat(px[3])) * GradientMapLuminance(1.0f - toFloat(px[0]),
                                                                                 1.0f - toFloat(px[1]),
                                                                                 1.0f - toFloat(px[2])));
                    break;
                }
                // True just for NaN, which float planes can hold. Such a pixel takes the start of
                // the gradient; otherwise NaN could reach the integer index of the noise table.
                if (!(x == x))
                    x = 0.0f;
                // Reset for each pixel because map writes it only when opacity is in use. The
                // colour buffer is not reset, so map has to fill nc components every time.
                float alphaFactor = 1.0f;
                map(x, colour, alphaFactor);
                for (int k = 0; k < nc; ++k)
                    px[k] = store(colour[k]);
                // The factor scales the existing alpha rather than replacing it: 0.5 times 0.5
                // gives 0.25. Skipping a factor of 1 keeps the sample exactly, with no trip
                // through float and truncation.
                if (alpha && alphaFactor != 1.0f)
                    px[nc] = store(toFloat(px[nc]) * alphaFactor);
            }
            DataStorage::setData(dst, part, band.data(), rowBytes, format);
            if (progress)
                progress->step();
        }
    }
}

} // namespace

// The parameters are taken by value because the points are sorted and perhaps filled in below; the
// caller's record stays unchanged.
void RenderSolidGradientMap(const PixelPlane& src, PixelPlane& dst, const Region& region,
                            Adjustment_GradientMapSolid::sParams params, ProgressData* progress)
{
    if (progress && progress->isCanceled())
        return;
    const uint32_t colourIds = colorIdsOf(src);
    const MapModel model = mapModelOf(colourIds);
    // Indexed planes and other sets keep their pixels.
    if (model == MapModel::Other || colorIdsOf(dst) != colourIds)
        return;
    // An empty point list falls back to the default gradient, since the sampler needs a stop to
    // read.
    if (params.gradient.points.empty())
        params.gradient.points = GradientData().points;
    // ReadFields sorts too, but a record can also be filled without it, so the order is
    // established again here.
    std::stable_sort(params.gradient.points.begin(), params.gradient.points.end(),
                     [](const GradientData::Point& a, const GradientData::Point& b) { return a.position < b.position; });
    const GradientStops colours = colourStops(params.gradient, model, colourIds);
    const GradientStops opacity = opacityStops(params.gradient);
    // Smoothness 100 gives 0.5, so at most half of the curve is mixed into the straight blend.
    const float s = std::clamp(params.Smoothness, 0.0f, 100.0f) / 200.0f;
    // With no enabled opacity point there is nothing to sample, and alpha stays as it was even
    // when UseAlpha is set.
    const bool scaleAlpha = params.UseAlpha && opacity.count() > 0;
    // The generic lambda is compiled per sample type; the argument serves only to name T, and its
    // value is not used.
    dispatchSampleType(src.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        mapBands<T>(src, dst, region, model, colourIds, false, progress, [&](float x, float* colour, float& a) {
            SampleGradientStops(colours, x, s, colour);
            if (model == MapModel::Gray)
                colour[1] = colour[2] = colour[0];
            // Opacity stops have one component, so the sampler writes a single float and &a is
            // room enough.
            if (scaleAlpha)
                SampleGradientStops(opacity, x, s, &a);
        });
    });
}

// ---- Noise gradient map ----

bool Adjustment_GradientMapNoise::sParams::operator==(const sParams& o) const
{
    // Floats are compared exactly here, so even the smallest change of a bound or of the roughness
    // makes two records differ.
    return ColorModelType == o.ColorModelType && Seed == o.Seed && Channel1Min == o.Channel1Min &&
           Channel1Max == o.Channel1Max && Channel2Min == o.Channel2Min && Channel2Max == o.Channel2Max &&
           Channel3Min == o.Channel3Min && Channel3Max == o.Channel3Max && Roughness == o.Roughness &&
           UseTransparency == o.UseTransparency && Dithering == o.Dithering;
}

void Adjustment_GradientMapNoise::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "GradientMapNoise");
    WriteFields(params, own);
}

void Adjustment_GradientMapNoise::WriteFields(const sParams& p, SettingsGroupRW& own)
{
    own.setValue("Channel1Max", p.Channel1Max);
    own.setValue("Channel1Min", p.Channel1Min);
    own.setValue("Channel2Max", p.Channel2Max);
    own.setValue("Channel2Min", p.Channel2Min);
    own.setValue("Channel3Max", p.Channel3Max);
    own.setValue("Channel3Min", p.Channel3Min);
    own.setValue("ColorModelType", p.ColorModelType);
    own.setValue("Roughness", p.Roughness);
    own.setValue("Seed", p.Seed);
    own.setValue("UseTransparency", p.UseTransparency);
    own.setValue("Dithering", p.Dithering);
}

void Adjustment_GradientMapNoise::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "GradientMapNoise");
    ReadFields(params, own);
}

void Adjustment_GradientMapNoise::ReadFields(sParams& p, const SettingsGroupRO& own)
{
    // The range is one wider than the valid 0 to 2 on either side, so that a bad value is still
    // recognisable after clamping: 7 becomes 3 and then falls back to model 0, instead of ending
    // up as 2.
    const int model = readClampedInt(own, "ColorModelType", 0, -1, 3);
    p.ColorModelType = model >= 0 && model <= 2 ? uint32_t(model) : 0u;
    p.Seed = readClampedInt(own, "Seed", 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // Each bound is limited to 0 to 1 by itself; the two bounds of a channel are not compared with
    // each other here.
    const auto bound = [&](const char* key, double def) { return float(readClamped(own, key, def, 0.0, 1.0)); };
    p.Channel1Min = bound("Channel1Min", 0.0);
    p.Channel1Max = bound("Channel1Max", 1.0);
    p.Channel2Min = bound("Channel2Min", 0.0);
    p.Channel2Max = bound("Channel2Max", 1.0);
    p.Channel3Min = bound("Channel3Min", 0.0);
    p.Channel3Max = bound("Channel3Max", 1.0);
    p.Roughness = float(readClamped(own, "Roughness", 50.0, 0.0, 100.0));
    p.UseTransparency = own.value("UseTransparency", false).toBool();
    p.Dithering = own.value("Dithering", false).toBool();
}

bool Adjustment_GradientMapNoise::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_GradientMapNoise*>(other);
    return o && o->params == params;
}

void Adjustment_GradientMapNoise::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                        ProgressData* progress, AdjustmentCache*) const
{
    RenderNoiseGradientMap(src, dst, request.region(1), progress, params);
}

// Fills table with n entries of interleaved channels, so entry k of channel j is at k * channels +
// j, and opacity with n values. Both are sized before the early return, so n below 1 leaves them
// empty. Without opacity, that vector holds 1 throughout.
void GenerateNoiseGradient(int n, int seed, const float* mins, const float* maxs, int channels, bool withOpacity,
                           float roughness, std::vector<float>& table, std::vector<float>& opacity,
                           RandomGenerator& random)
{
    table.assign(size_t(std::max(n, 0)) * size_t(std::max(channels, 0)), 0.0f);
    opacity.assign(size_t(std::max(n, 0)), 1.0f);
    if (n < 1)
        return;
    // From 100 entries up, the table covers the same 0.2 stretch of noise whatever n is, so a
    // larger n adds detail without changing the shape. For n 1024 the step is 1/5120.
    const float step = 1.0f / ((float(n) / float(std::min(n, 100))) * 500.0f);
    // Roughness 0 gives 10, 0.25 gives 5.5 and 1 gives 1; the root makes low settings act faster.
    const float P = 10.0f - 9.0f * std::sqrt(std::clamp(roughness, 0.0f, 1.0f));
    PerlinNoise noise;
    noise.Init(seed, random);
    noise.SetOctaves(7, P, 4.2f);
    std::vector<float> s(static_cast<size_t>(n));
    // Fills the shared buffer s with one curve. Each j reads its own line through the noise, at z
    // 1007.5, 2014.5 and so on, so the channels do not follow each other.
    const auto curve = [&](int j) {
        const float z = (1007.0f * float(j) + 1007.0f) + 0.5f;
        for (int k = 0; k < n; ++k)
            s[size_t(k)] = (noise.FractalNoise(float(k) * step, 0.0f, z) + 1.0f) * 0.5f;
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        // The extremes are copied before the loop because lo and hi point into s, which the loop
        // overwrites. Stretching makes the curve reach both 0 and 1, so a channel uses its full
        // range; a flat curve becomes 0.5.
        const float low = *lo, span = *hi - *lo;
        for (float& v : s)
            v = span > 0.0f ? (v - low) / span : 0.5f;
    };
    // The values must be taken out of s before the next call of curve. Bounds 0.2 and 0.6 turn 0.5
    // into 0.4.
    for (int j = 0; j < channels; ++j) {
        curve(j);
        for (int k = 0; k < n; ++k)
            table[size_t(k) * size_t(channels) + size_t(j)] =
                std::min(1.0f, std::max(0.0f, mins[j] + (maxs[j] - mins[j]) * s[size_t(k)]));
    }
    // Opacity takes the line after the last channel, so switching it on leaves the colours
    // unchanged.
    if (withOpacity) {
        curve(channels);
        for (int k = 0; k < n; ++k)
            opacity[size_t(k)] = std::min(1.0f, std::max(0.0f, s[size_t(k)]));
    }
}

// A remainder r gives x * (r - a) / a: with a 5, remainder 0 gives -x, 5 gives 0 and 10 gives x. a
// must not be 0.
float DitherOffset(int a, float x, RandomGenerator& random)
{
    return x * float(random.next() % (2 * a + 1) - a) / float(a);
}

// Takes hue in degrees and saturation and brightness in percent. Hue 90 at full saturation and
// brightness lies halfway through sector 1 and gives 128, 255, 0.
void HsbToRgb255(float h, float s, float v, int rgb[3])
{
    const float V = v / 100.0f;
    const auto to255 = [](float x) { return std::clamp(RoundToNearestInt(x * 255.0f), 0, 255); };
    if (s == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = to255(V);
        return;
    }
    float f = h / 60.0f;
    // Hue 360 gives 6, outside the sectors 0 to 5, and is turned into 0, the same red. Written as
    // negations, the tests catch NaN as well.
    if (!(f < 6.0f) || !(f >= 0.0f))
        f = 0.0f;
    const int k = int(f);
    const float t = f - float(k);
    const float S = s / 100.0f;
    const float P = V * (1.0f - S), Q = V * (1.0f - S * t), T = V * (1.0f - S * (1.0f - t));
    float r, g, b;
    switch (k) {
    case 0: r = V, g = T, b = P; break;
    case 1: r = Q, g = V, b = P; break;
    case 2: r = P, g = V, b = T; break;
    case 3: r = P, g = Q, b = V; break;
    case 4: r = T, g = P, b = V; break;
    default: r = V, g = P, b = Q; break;
    }
    rgb[0] = to255(r);
    rgb[1] = to255(g);
    rgb[2] = to255(b);
}

namespace {

// Converts count pixels of a float model plus alpha into another model
// through the colour engine's working profiles.
void convertEntries(uint32_t fromIds, uint32_t toIds, const std::vector<float>& in, std::vector<float>& out, int count)
{
    const PixelFormat from(ChannelSet(fromIds | (1u << ChannelId::Alpha)), ElementType::Float);
    const PixelFormat to(ChannelSet(toIds | (1u << ChannelId::Alpha)), ElementType::Float);
    CMM::cProfile::ptr_t none1, none2;
    const ProcessingPtr processing = createCMMProcessing(from, none1, to, none2, sXFormOptions());
    // Each output pixel is the target's colours plus alpha, so readers must step by
    // bitCount(toIds) + 1. The buffer stays all zero if no processing object is returned.
    out.assign(size_t(count) * size_t(bitCount(toIds) + 1), 0.0f);
    if (processing)
        processing->transform(in.data(), out.data(), count);
}

// The table entries (3 floats each) with alpha 1 appended.
std::vector<float> withAlpha(const std::vector<float>& entries, int n, int components)
{
    std::vector<float> out;
    out.reserve(size_t(n) * size_t(components + 1));
    for (int k = 0; k < n; ++k) {
        // convertEntries describes its input as colour plus alpha, so without the extra float each
        // entry would be read from the wrong offset.
        out.insert(out.end(), entries.begin() + k * components, entries.begin() + (k + 1) * components);
        out.push_back(1.0f);
    }
    return out;
}

} // namespace

void RenderNoiseGradientMap(const PixelPlane& src, PixelPlane& dst, const Region& region, ProgressData* progress,
                            Adjustment_GradientMapNoise::sParams params)
{
    if (progress && progress->isCanceled())
        return;
    const uint32_t colourIds = colorIdsOf(src);
    const MapModel model = mapModelOf(colourIds);
    if (model == MapModel::Other || colorIdsOf(dst) != colourIds)
        return;
    // The lookup below scales by 1023, the last index, so the two numbers must change together.
    constexpr int n = 1024;
    // Belongs to one render: the noise setup receives it first, then dithering draws from it pixel
    // by pixel, so the order of the pixels affects the dithering.
    RandomGenerator random;
    const float mins[3] = {params.Channel1Min, params.Channel2Min, params.Channel3Min};
    const float maxs[3] = {params.Channel1Max, params.Channel2Max, params.Channel3Max};
    std::vector<float> table, opacity;
    GenerateNoiseGradient(n, params.Seed, mins, maxs, 3, params.UseTransparency,
                          std::clamp(params.Roughness, 0.0f, 100.0f) / 100.0f, table, opacity, random);
    // The noise as RGB (HSB quantised through 8 bits) or as Lab.
    const bool labNoise = params.ColorModelType == 2;
    // Rewrites the table in place, so from here on it holds RGB for both model 0 and model 1.
    if (params.ColorModelType == 1)
        for (int k = 0; k < n; ++k) {
            int rgb[3];
            float* e = &table[size_t(k) * 3];
            HsbToRgb255(e[0] * 360.0f, e[1] * 100.0f, e[2] * 100.0f, rgb);
            for (int c = 0; c < 3; ++c)
                e[c] = float(rgb[c]) / 255.0f;
        }
    const uint32_t noiseIds = labNoise ? kLabIds : kRgbIds;
    const int components = model == MapModel::Cmyk ? 4 : 3;
    std::vector<float> lookup(size_t(n) * size_t(components));
    // When noise and plane share a model the table is used directly, with no conversion and no
    // rounding by one.
    if ((model == MapModel::Rgb && !labNoise) || (model == MapModel::Lab && labNoise)) {
        lookup = table;
    } else {
        const uint32_t target = model == MapModel::Gray ? kGrayIds : colourIds;
        std::vector<float> converted;
        convertEntries(noiseIds, target, withAlpha(table, n, 3), converted, n);
        // Converted entries carry an alpha after their colours; the stride steps over it and
        // lookup keeps the colours alone.
        const int stride = bitCount(target) + 1;
        for (int k = 0; k < n; ++k) {
            const float* c = &converted[size_t(k) * size_t(stride)];
            float* e = &lookup[size_t(k) * size_t(components)];
            if (model == MapModel::Gray)
                e[0] = e[1] = e[2] = c[0];
            else
                std::copy(c, c + components, e);
        }
    }
    dispatchSampleType(src.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        mapBands<T>(src, dst, region, model, colourIds, true, progress, [&](float x, float* colour, float& a) {
            const float d = params.Dithering ? DitherOffset(5, 0.0031372549f, random) : 0.0f;
            // Clamping after adding the offset keeps the index within 0 to 1023 at both ends.
            // Without dithering, x 0.5 gives 511.5 and so entry 512.
            const int i = RoundToNearestInt(clampUnit(x + d) * 1023.0f);
            const float* e = &lookup[size_t(i) * size_t(components)];
            if (model == MapModel::Gray)
                colour[0] = (e[0] + e[1] + e[2]) / 3.0f;
            else
                std::copy(e, e + components, colour);
            // Uses the same index as the colour, so dithering moves colour and opacity together.
            if (params.UseTransparency)
                a = opacity[size_t(i)];
        });
    });
}

} // namespace Pelor::Document
