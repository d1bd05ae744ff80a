#include "document/adjustments/GradientMaps.h"

#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "cmm/manager/ManagerXForm.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

int RoundToNearestInt(float v)
{
    return int(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

float GradientMapLuminance(float r, float g, float b)
{
    return (0.299f * r + 0.587f * g) + 0.114f * b;
}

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
            out.midpoints.push_back(in.midpoints[size_t(j - 1)]);
        } else {
            out.positions.back() = in.positions[size_t(j)];
            std::copy(colour(j), colour(j) + in.n, out.colours.end() - in.n);
            if (out.count() >= 2)
                out.midpoints.back() = in.midpoints[size_t(j - 1)];
        }
    }
    return out;
}

void SampleGradientStops(const GradientStops& st, float x, float s, float* out)
{
    const int count = st.count();
    const float* c = st.colours.data();
    const int n = st.n;
    if (count == 1 || !(x > st.positions[0])) {
        std::copy(c, c + n, out);
        return;
    }
    if (x >= st.positions[size_t(count - 1)]) {
        std::copy(c + (count - 1) * n, c + count * n, out);
        return;
    }
    int hi = count - 1;
    for (int i = 1; i <= count - 2; ++i)
        if (x <= st.positions[size_t(i)]) {
            hi = i;
            break;
        }
    const int lo = hi - 1;
    const float d = st.positions[size_t(hi)] - st.positions[size_t(lo)];
    const float t = std::fabs(d) > 0.001f ? (x - st.positions[size_t(lo)]) / d : 1.0f;
    const float m = st.midpoints[size_t(lo)];
    const float u = std::clamp(t <= m ? (t / m) * 0.5f : ((t - m) / (1.0f - m)) * 0.5f + 0.5f, 0.0f, 1.0f);
    const float smooth = 3.0f * u * u - 2.0f * u * u * u;
    const float e = (lo % 2 == 0) ? smooth : 2.0f * u - smooth;
    const float w = (1.0f - s) * u + s * e;
    for (int k = 0; k < n; ++k)
        out[k] = c[lo * n + k] * (1.0f - w) + c[hi * n + k] * w;
}

// ---- Parameters ----

void Adjustment_GradientMapSolid::WriteParams(SettingsGroupRW& group) const
{
    {
        SettingsGroupRW own(group, "GradientMapSolid");
        own.setValue("UseAlpha", params.UseAlpha);
        own.setValue("Smoothness", double(params.Smoothness));
        own.setValue("GradientSmooth", params.gradient.smooth);
    }
    const auto& points = params.gradient.points;
    SettingsArrayRW array(group, "gradientsPoints", int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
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
    params.UseAlpha = own.value("UseAlpha", false).toBool();
    params.Smoothness = float(readClamped(own, "Smoothness", 100.0, 0.0, 100.0));
    params.gradient.smooth = readClampedInt(own, "GradientSmooth", 100, 0, 100);
    SettingsArrayRO array(group, "gradientsPoints");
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
    std::stable_sort(points.begin(), points.end(),
                     [](const GradientData::Point& a, const GradientData::Point& b) { return a.position < b.position; });
    if (points.empty())
        params.gradient.points = GradientData().points;
    else
        params.gradient.points = std::move(points);
}

bool Adjustment_GradientMapSolid::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_GradientMapSolid*>(other);
    if (!o || params.Smoothness != o->params.Smoothness || params.UseAlpha != o->params.UseAlpha)
        return false;
    const auto &a = params.gradient.points, &b = o->params.gradient.points;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].position - b[i].position) > 1e-6f || a[i].colorEnabled != b[i].colorEnabled ||
            a[i].opacityEnabled != b[i].opacityEnabled || a[i].opacity != b[i].opacity ||
            !a[i].color.isEqual(b[i].color, false))
            return false;
    return params.gradient.smooth == o->params.gradient.smooth;
}

void Adjustment_GradientMapSolid::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                        ProgressData* progress, AdjustmentCache*) const
{
    RenderSolidGradientMap(src, dst, request.region(1), params, progress);
}

// ---- Rendering ----

namespace {

enum class MapModel { Gray = 1, Rgb = 2, Cmyk = 3, Lab = 4, Other = 0 };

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
    stops.n = model == MapModel::Cmyk ? 4 : 3;
    for (const GradientData::Point& p : g.points) {
        const QColor q = p.color.toQColor();
        const int r8 = RoundToNearestInt(float(q.redF()) * 255.0f);
        const int g8 = RoundToNearestInt(float(q.greenF()) * 255.0f);
        const int b8 = RoundToNearestInt(float(q.blueF()) * 255.0f);
        float c[4] = {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, 0.0f};
        if (model != MapModel::Rgb) {
            const ColorExchange rgb = ColorExchange::fromQColor(QColor(r8, g8, b8));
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
    stops.midpoints.assign(stops.positions.empty() ? 0 : stops.positions.size() - 1, 0.33f);
    return CompactGradientStops(stops);
}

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

template <class T>
inline float toFloat(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return float(v) / SampleTraits<T>::max;
}

// A value in 0..1 as a sample; integers truncate.
template <class T>
inline T toSample(float v)
{
    v = clampUnit(v);
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return T(std::min(v * SampleTraits<T>::max, SampleTraits<T>::max));
}

template <class T>
void renderSolid(const PixelPlane& src, PixelPlane& dst, const Region& region, MapModel model, uint32_t colourIds,
                 const GradientStops& colours, const GradientStops& opacity, bool useAlpha, float s,
                 ProgressData* progress)
{
    const bool alpha = src.hasChannel(ChannelId::Alpha) && dst.hasChannel(ChannelId::Alpha);
    const uint32_t ids = colourIds | (alpha ? (1u << ChannelId::Alpha) : 0u);
    const PixelFormat format(ChannelSet(ids), SampleTraits<T>::code);
    const int nc = bitCount(colourIds);
    const int stride = nc + (alpha ? 1 : 0);
    const bool scaleAlpha = alpha && useAlpha && opacity.count() > 0;
    std::vector<T> band;
    float colour[4];
    const IRect bounds = src.rect().intersected(dst.rect());
    for (const IRect& rect : region.rects()) {
        const IRect r = rect.intersected(bounds);
        for (int top = r.top; top < r.bottom; top = (top & ~63) + 64) {
            if (progress && progress->isCanceled())
                return;
            const IRect part(r.left, top, r.right, std::min(r.bottom, (top & ~63) + 64));
            band.resize(size_t(part.width()) * size_t(part.height()) * size_t(stride));
            const unsigned rowBytes = unsigned(part.width() * stride * int(sizeof(T)));
            DataStorage::getData(src, part, band.data(), rowBytes, format);
            for (size_t p = 0; p < band.size(); p += size_t(stride)) {
                T* px = band.data() + p;
                float x;
                switch (model) {
                case MapModel::Gray:
                case MapModel::Lab:
                    x = toFloat(px[0]);
                    break;
                case MapModel::Rgb:
                    x = GradientMapLuminance(toFloat(px[0]), toFloat(px[1]), toFloat(px[2]));
                    break;
                default:
                    x = clampUnit((1.0f - toFloat(px[3])) * GradientMapLuminance(1.0f - toFloat(px[0]),
                                                                                 1.0f - toFloat(px[1]),
                                                                                 1.0f - toFloat(px[2])));
                    break;
                }
                if (!(x == x))
                    x = 0.0f;
                SampleGradientStops(colours, x, s, colour);
                if (model == MapModel::Gray)
                    px[0] = toSample<T>(colour[0]);
                else
                    for (int k = 0; k < nc; ++k)
                        px[k] = toSample<T>(colour[k]);
                if (scaleAlpha) {
                    float o;
                    SampleGradientStops(opacity, x, s, &o);
                    px[nc] = toSample<T>(toFloat(px[nc]) * o);
                }
            }
            DataStorage::setData(dst, part, band.data(), rowBytes, format);
            if (progress)
                progress->step();
        }
    }
}

} // namespace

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
    if (params.gradient.points.empty())
        params.gradient.points = GradientData().points;
    std::stable_sort(params.gradient.points.begin(), params.gradient.points.end(),
                     [](const GradientData::Point& a, const GradientData::Point& b) { return a.position < b.position; });
    const GradientStops colours = colourStops(params.gradient, model, colourIds);
    const GradientStops opacity = opacityStops(params.gradient);
    const float s = std::clamp(params.Smoothness, 0.0f, 100.0f) / 200.0f;
    dispatchSampleType(src.channelType(0), [&](auto sample) {
        renderSolid<decltype(sample)>(src, dst, region, model, colourIds, colours, opacity, params.UseAlpha, s,
                                      progress);
    });
}

} // namespace Pelor::Document
