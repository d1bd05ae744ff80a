// The gradient model: point editing, derived values, colour interpolation and
// the settings form "GradientData".

#include "cmm/gradient/GradientData.h"

#include "app/SettingsGroup.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Pelor::DataStorage {

namespace GradientDataImpl {
namespace {

GradientData::Point endPoint(float position, const QColor& color)
{
    GradientData::Point p;
    p.position = position;
    p.color = ColorExchange::fromQColor(color);
    return p;
}

// The fraction of x between two positions; 0 when they coincide, so that
// neighbours at one place never divide by zero.
float fractionBetween(float x, float lower, float upper)
{
    const float span = upper - lower;
    // Written as a negation so that a NaN or reversed span gives 0 too.
    if (!(span > 0.0f))
        return 0.0f;
    return (x - lower) / span;
}

// Returns whether anything was altered. An unknown colour space discards the whole colour, since
// its values can't be interpreted without one.
bool sanitizeColor(ColorExchange& c)
{
    bool changed = false;
    if (c.colorSpace < ColorSpace_Unknown || c.colorSpace >= ColorSpace_Count) {
        c = ColorExchange(ColorSpace_RGB);
        return true;
    }
    if (c.extraChannel < 0 || c.extraChannel > ChannelId::MaxId)
        c.extraChannel = 0, changed = true;
    // Looked up only once space and extra channel are in range, as the format is derived from the
    // colour.
    const int alphaSlot = c.pixelFormat().indexOf(ChannelId::Alpha);
    for (int k = 0; k < 5; ++k) {
        float v = c.values[k];
        // A broken alpha becomes opaque, other broken values 0; this includes infinity, which
        // therefore does not clamp to 1.
        if (!std::isfinite(v))
            v = k == alphaSlot ? 1.0f : 0.0f;
        v = std::clamp(v, 0.0f, 1.0f);
        if (v != c.values[k] || std::isnan(c.values[k]))
            c.values[k] = v, changed = true;
    }
    return changed;
}

} // namespace
} // namespace GradientDataImpl

float smoothStep(float x)
{
    // Flat at both ends and steepest in the middle: 0.25 gives 0.15625. The input is not clamped.
    return x * x * (3.0f - 2.0f * x);
}

float GradientData::smoothStep(float x)
{
    return DataStorage::smoothStep(x);
}

void swapPoints(GradientData::Point& a, GradientData::Point& b)
{
    std::swap(a.position, b.position);
    std::swap(a.colorEnabled, b.colorEnabled);
    std::swap(a.opacityEnabled, b.opacityEnabled);
    std::swap(a.opacity, b.opacity);
    a.color.swap(b.color);
}

// Mixes in the pixel format and profile of a, converting b to them, so the order of the arguments
// matters when the two differ. With t = 0.25, channel values 0.2 and 0.6 give 0.3.
ColorExchange interpolateColor(const ColorExchange& a, const ColorExchange& b, float t)
{
    const PixelFormat format = a.pixelFormat();
    float pa[16] = {};
    float pb[16] = {};
    {
        sXFormOptions options;
        a.convertTo(format, a.profile, pa, options);
    }
    {
        sXFormOptions options;
        b.convertTo(format, a.profile, pb, options);
    }
    float mixed[16] = {};
    for (int k = 0; k < format.count() && k < 16; ++k)
        mixed[k] = pa[k] * (1.0f - t) + pb[k] * t;
    ColorExchange result = ColorExchange::fromPixel(format, a.profile, mixed);
    // The result takes over the space, extra channel and profile of a, so it can stand in the
    // gradient like its lower neighbour.
    result.colorSpace = a.colorSpace;
    result.extraChannel = a.extraChannel;
    result.profile = a.profile;
    return result;
}

GradientData::GradientData()
{
    points.push_back(GradientDataImpl::endPoint(0.0f, Qt::black));
    points.push_back(GradientDataImpl::endPoint(1.0f, Qt::white));
}

bool GradientData::operator==(const GradientData& other) const
{
    if (points.size() != other.points.size() || smooth != other.smooth)
        return false;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = other.points[i];
        // The negated comparison makes a NaN position unequal to everything; opacities must match
        // exactly.
        if (!(std::fabs(a.position - b.position) <= 1e-6f) || a.colorEnabled != b.colorEnabled ||
            a.opacityEnabled != b.opacityEnabled || a.opacity != b.opacity || !a.color.isEqual(b.color, false))
            return false;
    }
    return true;
}

// Returns the index where the point ends up. Points after it move up by one, so indexes held by
// the caller may no longer fit.
int GradientData::addPoint(const Point& point)
{
    points.push_back(point);
    return sortPoint(int(points.size()) - 1);
}

// Moves one point to its place, assuming the others are in order, and returns its new index, or -1
// for a bad index. With positions 0, 0.5, 1 and 0.3 appended, two swaps bring it to index 1. Equal
// positions stop the walk, so an appended point lands behind those it ties with.
int GradientData::sortPoint(int index)
{
    const int n = int(points.size());
    if (index < 0 || index >= n)
        return -1;
    int i = index;
    if (i > 0 && points[i - 1].position > points[i].position) {
        while (i > 0 && points[i - 1].position > points[i].position) {
            swapPoints(points[i - 1], points[i]);
            --i;
        }
    } else if (i < n - 1 && points[i].position > points[i + 1].position) {
        while (i < n - 1 && points[i].position > points[i + 1].position) {
            swapPoints(points[i], points[i + 1]);
            ++i;
        }
    }
    // Needed even if no swap took place, since a changed position alone alters the interpolated
    // values around it.
    updateDisabledPoints();
    return i;
}

int GradientData::insertPoint(float position)
{
    const int n = int(points.size());
    int r = 0;
    // Finds the first point strictly beyond position. Without a neighbour on both sides nothing is
    // inserted, which includes a position equal to that of the last point.
    while (r < n && !(points[r].position > position))
        ++r;
    if (n == 0 || r == 0 || r == n)
        return -1;
    // These references die when addPoint grows the vector, so everything is read from them before
    // that call.
    const Point& lower = points[r - 1];
    const Point& upper = points[r];
    const float t = GradientDataImpl::fractionBetween(position, lower.position, upper.position);
    Point p;
    p.position = position;
    p.colorEnabled = true;
    p.opacityEnabled = true;
    p.color = interpolateColor(lower.color, upper.color, t);
    // Linear and cut to a whole number: halfway between 40 and 75 gives 57.
    p.opacity = int32_t(float(upper.opacity) * t + (1.0f - t) * float(lower.opacity));
    return addPoint(p);
}

void GradientData::removePoint(int index)
{
    // The first and last points can't be removed, so a gradient of two points stays as it is.
    if (index < 1 || index > int(points.size()) - 2)
        return;
    points.erase(points.begin() + index);
    updateDisabledPoints();
}

// Recomputes colour and opacity of inner points where these are disabled. The ends keep their own
// values whatever their flags say. Points must already be in order of position.
void GradientData::updateDisabledPoints()
{
    const int n = int(points.size());
    if (n < 3)
        return;
    const float g = float(std::clamp(smooth, 0, 100)) * 0.01f;
    for (int i = 1; i <= n - 2; ++i) {
        Point& p = points[i];
        if (!p.colorEnabled) {
            int lo = i - 1;
            // Skips other disabled points, so interpolation starts from set values and the result
            // doesn't depend on the order in which points are visited. The search stops at the end
            // point, enabled or not.
            while (lo > 0 && !points[lo].colorEnabled)
                --lo;
            int hi = i + 1;
            while (hi < n - 1 && !points[hi].colorEnabled)
                ++hi;
            const float t = GradientDataImpl::fractionBetween(p.position, points[lo].position, points[hi].position);
            p.color = interpolateColor(points[lo].color, points[hi].color, t);
        }
        if (!p.opacityEnabled) {
            int lo = i - 1;
            while (lo > 0 && !points[lo].opacityEnabled)
                --lo;
            int hi = i + 1;
            while (hi < n - 1 && !points[hi].opacityEnabled)
                ++hi;
            const float t = GradientDataImpl::fractionBetween(p.position, points[lo].position, points[hi].position);
            // Blends the smooth step with the straight line by the smoothness; colours above use
            // plain t. For smooth = 50 and t = 0.25, u is 0.203125, so opacities 0 and 100 give
            // 20.
            const float u = g * t * t * (3.0f - 2.0f * t) + (1.0f - g) * t;
            p.opacity = int32_t(float(points[hi].opacity) * u + (1.0f - u) * float(points[lo].opacity));
        }
    }
}

bool GradientData::allColorsEnabled() const
{
    return std::all_of(points.begin(), points.end(), [](const Point& p) { return p.colorEnabled; });
}

bool GradientData::allOpacitiesEnabled() const
{
    return std::all_of(points.begin(), points.end(), [](const Point& p) { return p.opacityEnabled; });
}

// Brings all values into range and restores the order of points; returns whether anything had to
// change.
bool GradientData::sanitize()
{
    bool changed = false;
    const int32_t s = std::clamp(smooth, 0, 100);
    if (s != smooth)
        smooth = s, changed = true;
    if (points.size() < 2) {
        points = GradientData().points;
        return true;
    }
    for (Point& p : points) {
        // Positions are cleaned before the sort, because a NaN would break the ordering that the
        // comparison must provide.
        float pos = std::isnan(p.position) ? 0.0f : std::clamp(p.position, 0.0f, 1.0f);
        if (pos != p.position || std::isnan(p.position))
            p.position = pos, changed = true;
        const int32_t o = std::clamp(p.opacity, 0, 100);
        if (o != p.opacity)
            p.opacity = o, changed = true;
        if (GradientDataImpl::sanitizeColor(p.color))
            changed = true;
    }
    const auto byPosition = [](const Point& a, const Point& b) { return a.position < b.position; };
    if (!std::is_sorted(points.begin(), points.end(), byPosition)) {
        // A stable sort keeps points at the same position in their given order, which decides the
        // colour on either side of a hard edge.
        std::stable_sort(points.begin(), points.end(), byPosition);
        updateDisabledPoints();
        changed = true;
    }
    return changed;
}

void GradientData::save(const SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("GradientData"));
    // A longer gradient saved earlier leaves no stray point groups behind.
    const int previous = std::min(g.value(QStringLiteral("Points"), 0).toInt(), kMaxStoredPoints);
    // The stored count has to be read before it is overwritten below. Going from 5 points to 3
    // removes Point_3 and Point_4.
    for (int i = int(points.size()); i < previous; ++i)
        g.remove(QStringLiteral("Point_%1").arg(i));
    g.setValue(QStringLiteral("Smooth"), smooth);
    g.setValue(QStringLiteral("Points"), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        SettingsGroupRW pg(g, QStringLiteral("Point_%1").arg(i));
        pg.setValue(QStringLiteral("Position"), double(p.position));
        pg.setValue(QStringLiteral("ColorEnabled"), p.colorEnabled);
        pg.setValue(QStringLiteral("OpacityEnabled"), p.opacityEnabled);
        pg.setValue(QStringLiteral("Opacity"), p.opacity);
        saveColor(pg, "Color", p.color);
    }
}

void GradientData::load(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("GradientData"));
    bool ok = false;
    const int s = g.value(QStringLiteral("Smooth"), 100).toInt(&ok);
    smooth = ok ? std::clamp(s, 0, 100) : 100;
    const int count = g.value(QStringLiteral("Points"), 0).toInt(&ok);
    // Without a usable count the current points stay, though smooth has already been replaced.
    if (!ok || count < 2)
        return;
    const ColorExchange black(ColorSpace_RGB);
    std::vector<Point> loaded;
    // The limit applies to the reservation too, so a damaged count can't request a huge block of
    // memory.
    loaded.reserve(size_t(std::min(count, kMaxStoredPoints)));
    for (int i = 0; i < count && i < kMaxStoredPoints; ++i) {
        const SettingsGroupRO pg(g, QStringLiteral("Point_%1").arg(i));
        Point p;
        p.position = float(pg.value(QStringLiteral("Position"), 0.0).toDouble());
        p.colorEnabled = pg.value(QStringLiteral("ColorEnabled"), true).toBool();
        p.opacityEnabled = pg.value(QStringLiteral("OpacityEnabled"), true).toBool();
        p.opacity = pg.value(QStringLiteral("Opacity"), 100).toInt();
        p.color = loadColor(pg, "Color", black);
        loaded.push_back(std::move(p));
    }
    // Points are replaced only after all have been read; sanitize then repairs ranges and order,
    // as stored values are taken unchecked above.
    points = std::move(loaded);
    sanitize();
}

} // namespace Pelor::DataStorage
