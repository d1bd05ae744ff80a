// Gradient geometry and the tiled gradient renderer.

#include "cmm/gradient/GradientRender.h"

#include "app/RandomGenerator.h"
#include "cmm/profile/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Pelor::DataStorage {

namespace GradientRenderImpl {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kTile = DataChannel::kTileSize;

// How samples of each element type are stored and tested.
template <class T>
struct Sample;

template <>
struct Sample<uint8_t> {
    static constexpr bool integer = true;
    static constexpr float maximum = 255.0f;
    static uint8_t store(double v)
    {
        const float f = float(v);
        if (!(f > 0.0f))
            return 0; // negatives and NaN
        return f >= 254.5f ? 255 : uint8_t(int(f + 0.5f));
    }
    static bool isZero(uint8_t v) { return v == 0; }
};

template <>
struct Sample<uint16_t> {
    static constexpr bool integer = true;
    static constexpr float maximum = 65535.0f;
    static uint16_t store(double v)
    {
        const float f = float(v);
        if (!(f > 0.0f))
            return 0;
        return f >= 65534.5f ? 65535 : uint16_t(int(f + 0.5f));
    }
    static bool isZero(uint16_t v) { return v == 0; }
};

template <>
struct Sample<float> {
    static constexpr bool integer = false;
    static float store(double v)
    {
        const float f = float(v);
        return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
    }
    static bool isZero(float v) { return v == 0.0f; }
};

template <>
struct Sample<double> {
    static constexpr bool integer = false;
    static double store(double v) { return double(Sample<float>::store(v)); }
    static bool isZero(double v) { return v == 0.0; }
};

// Everything one call works with.
struct Context {
    GradientGeometry geometry;
    std::vector<float> positions;
    std::vector<uint8_t> colorEnabled;
    std::vector<uint8_t> opacityEnabled;
    int n = 0;
    float g = 1.0f;
    float s = 1.0f;
    double startX = 0.0, startY = 0.0;
    double ux = 0.0, uy = 0.0, length = 0.0, baseAngle = 0.0;
    bool directionless = false;

    int channels = 0;
    int alphaIndex = -1;
    std::vector<DataChannel*> targets;
    // Value of point i in channel k at [i * channels + k].
    std::vector<double> table;
    bool searchColors = false;
    bool searchOpacities = false;

    // Segment cache: k of the previous pixel (-1 none) and the widened pairs.
    int segment = -1;
    int colorLo = 0, colorHi = 0, alphaLo = 0, alphaHi = 0;

    RandomGenerator random{1};
};

// Positions of the pixels x0 .. x0 + count - 1 of row y.
void rowPositions(const Context& c, int x0, int y, int count, double* out)
{
    const double dy = double(y) - double(c.s) * c.startY;
    const double sx = double(c.s) * c.startX;
    const GradientGeometry& geo = c.geometry;
    if (c.directionless) {
        // No direction: every shape puts the pixel at the end, except the
        // angle shape, which measures from +x.
        if (geo.shape == GradientShape::Angle) {
            for (int i = 0; i < count; ++i) {
                const double a = std::atan2(dy, double(x0 + i) - sx) / kTwoPi;
                out[i] = a < 0.0 ? a + 1.0 : a;
            }
        } else {
            const bool known = geo.shape >= GradientShape::Linear && geo.shape <= GradientShape::Diamond;
            std::fill(out, out + count, known ? 1.0 : 0.0);
        }
    } else {
        switch (geo.shape) {
        case GradientShape::Linear:
            for (int i = 0; i < count; ++i)
                out[i] = (double(x0 + i) - sx) * c.ux + dy * c.uy;
            break;
        case GradientShape::Reflected:
            for (int i = 0; i < count; ++i)
                out[i] = std::fabs((double(x0 + i) - sx) * c.ux + dy * c.uy);
            break;
        case GradientShape::Radial:
            for (int i = 0; i < count; ++i) {
                const double dx = double(x0 + i) - sx;
                out[i] = std::sqrt(dx * dx + dy * dy) / c.length;
            }
            break;
        case GradientShape::Angle:
            for (int i = 0; i < count; ++i) {
                const double dx = double(x0 + i) - sx;
                const double a = (std::atan2(dy, dx) - c.baseAngle) / kTwoPi;
                out[i] = a < 0.0 ? a + 1.0 : a;
            }
            break;
        case GradientShape::Diamond:
            for (int i = 0; i < count; ++i) {
                const double dx = double(x0 + i) - sx;
                out[i] = std::fabs(dx * c.ux + dy * c.uy) + std::fabs(dx * c.uy - dy * c.ux);
            }
            break;
        default: std::fill(out, out + count, 0.0); break;
        }
    }
    if (geo.reverse)
        for (int i = 0; i < count; ++i)
            out[i] = 1.0 - out[i];
}

// Moves the cached segment to the one holding p (first position < p < last)
// and widens the colour and alpha pairs to enabled points.
void findSegment(Context& c, double p)
{
    const float* pos = c.positions.data();
    int k = c.segment;
    if (k >= 0 && pos[k] < p && (k + 1 > c.n - 2 || !(pos[k + 1] < p)))
        return;
    if (k < 0)
        k = 0;
    while (k > 0 && !(pos[k] < p))
        --k;
    while (k + 1 <= c.n - 2 && pos[k + 1] < p)
        ++k;
    c.segment = k;
    c.colorLo = c.alphaLo = k;
    c.colorHi = c.alphaHi = k + 1;
    if (c.searchColors) {
        while (c.colorLo > 0 && (!(pos[c.colorLo] < p) || !c.colorEnabled[c.colorLo]))
            --c.colorLo;
        while (c.colorHi < c.n - 1 && (pos[c.colorHi] < p || !c.colorEnabled[c.colorHi]))
            ++c.colorHi;
    }
    if (c.searchOpacities) {
        while (c.alphaLo > 0 && (!(pos[c.alphaLo] < p) || !c.opacityEnabled[c.alphaLo]))
            --c.alphaLo;
        while (c.alphaHi < c.n - 1 && (pos[c.alphaHi] < p || !c.opacityEnabled[c.alphaHi]))
            ++c.alphaHi;
    }
}

// The blend weight at p between two points.
double blendWeight(const Context& c, double p, int lo, int hi)
{
    const float span = c.positions[hi] - c.positions[lo];
    if (!(span > 0.0f))
        return 1.0; // a zero-length segment: its upper end holds from here on
    const double t = (p - double(c.positions[lo])) / double(span);
    const float f = float(t);
    const float smooth = c.g * f * f * (3.0f - 2.0f * f);
    return double(1.0f - c.g) * t + double(smooth);
}

template <class T>
float ditherOffset(Context& c)
{
    if constexpr (Sample<T>::integer) {
        if (c.geometry.dither)
            return float((c.random.next() % 11) - 5) / 5.0f * 0.4f;
    }
    return 0.0f;
}

// Writes the pixel at offset o of every channel's tile.
template <class T>
inline void shadePixel(Context& c, T* const* dst, int o, double p)
{
    const int channels = c.channels;
    const double* table = c.table.data();
    if (!(p > double(c.positions[0]))) { // NaN too
        for (int k = 0; k < channels; ++k)
            dst[k][o] = Sample<T>::store(table[k]);
        return;
    }
    if (!(p < double(c.positions[c.n - 1]))) {
        const double* last = table + size_t(c.n - 1) * channels;
        for (int k = 0; k < channels; ++k)
            dst[k][o] = Sample<T>::store(last[k]);
        return;
    }
    findSegment(c, p);
    const double wc = blendWeight(c, p, c.colorLo, c.colorHi);
    const double* clo = table + size_t(c.colorLo) * channels;
    const double* chi = table + size_t(c.colorHi) * channels;
    for (int k = 0; k < channels; ++k) {
        double v;
        if (k == c.alphaIndex) {
            const double wa = c.alphaLo == c.colorLo && c.alphaHi == c.colorHi ? wc
                                                                                : blendWeight(c, p, c.alphaLo, c.alphaHi);
            v = (1.0 - wa) * table[size_t(c.alphaLo) * channels + k] + wa * table[size_t(c.alphaHi) * channels + k];
        } else {
            v = (1.0 - wc) * clo[k] + wc * chi[k];
        }
        if constexpr (Sample<T>::integer)
            v += double(ditherOffset<T>(c));
        dst[k][o] = Sample<T>::store(v);
    }
}

// Renders the part `r` of one tile; mask is null or the mask tile's samples.
template <class T, class M>
void shadeTile(Context& c, T* const* dst, const M* mask, const IRect& r, const IPoint& origin)
{
    double p[kTile];
    const int count = r.width();
    for (int y = r.top; y < r.bottom; ++y) {
        const int row = (y - origin.y) * kTile + (r.left - origin.x);
        rowPositions(c, r.left, y, count, p);
        for (int i = 0; i < count; ++i) {
            if constexpr (!std::is_void_v<M>) {
                if (Sample<M>::isZero(mask[row + i]))
                    continue;
            }
            shadePixel<T>(c, dst, row + i, p[i]);
        }
    }
}

template <class T, class M>
void traverse(Context& c, const Region& region, const IRect& bounds, const DataChannel* mask,
    ProgressData* progress)
{
    const std::vector<IRect>& rects = region.rects();
    int64_t total = 0;
    for (const IRect& r : rects)
        total += r.area();
    ProgressStage stage(progress);
    std::vector<DataChannel::TileReadWrite> writers;
    writers.reserve(size_t(c.channels));
    for (DataChannel* ch : c.targets)
        writers.emplace_back(ch);
    DataChannel::TileReadOnly maskReader(mask);
    std::vector<T*> dst(size_t(c.channels), nullptr);
    for (const IRect& whole : rects) {
        if (progress && progress->isCanceled())
            return;
        const IRect rect = whole.intersected(bounds);
        if (progress && total > 0)
            progress->nextStage(double(whole.area()) / double(total));
        beginTileProgress(progress, rect);
        struct Closer {
            ProgressData* p;
            ~Closer() { endTileProgress(p); }
        } closer{progress};
        if (rect.isEmpty())
            continue;
        for (int ty = rect.top >> 6; ty <= (rect.bottom - 1) >> 6; ++ty) {
            for (int tx = rect.left >> 6; tx <= (rect.right - 1) >> 6; ++tx) {
                if (progress)
                    progress->step();
                const IPoint origin{tx * kTile, ty * kTile};
                const IRect part = IRect(origin.x, origin.y, origin.x + kTile, origin.y + kTile).intersected(rect);
                const void* maskData = nullptr;
                if constexpr (!std::is_void_v<M>) {
                    const int tileNum = mask->tileNumber(tx, ty);
                    if (mask->isTileUniform(tileNum)) {
                        M value{};
                        mask->tileValue(tileNum, &value);
                        if (Sample<M>::isZero(value))
                            continue;
                    }
                    maskReader.switchTo(tileNum);
                    maskData = maskReader.data();
                    if (!maskData)
                        continue;
                }
                const int tileNum = c.targets[0]->tileNumber(tx, ty);
                for (int k = 0; k < c.channels; ++k) {
                    writers[size_t(k)].switchTo(tileNum);
                    dst[size_t(k)] = static_cast<T*>(writers[size_t(k)].data());
                }
                if (std::find(dst.begin(), dst.end(), nullptr) != dst.end())
                    continue;
                if constexpr (std::is_void_v<M>)
                    shadeTile<T, void>(c, dst.data(), nullptr, part, origin);
                else
                    shadeTile<T, M>(c, dst.data(), static_cast<const M*>(maskData), part, origin);
                if (progress && progress->isCanceled())
                    return;
            }
        }
    }
}

template <class T>
void traverseForMask(Context& c, const Region& region, const IRect& bounds, const DataChannel* mask,
    ProgressData* progress)
{
    if (!mask)
        return traverse<T, void>(c, region, bounds, mask, progress);
    switch (mask->elementType()) {
    case ElementType::UInt8: return traverse<T, uint8_t>(c, region, bounds, mask, progress);
    case ElementType::UInt16: return traverse<T, uint16_t>(c, region, bounds, mask, progress);
    case ElementType::Float: return traverse<T, float>(c, region, bounds, mask, progress);
    case ElementType::Double: return traverse<T, double>(c, region, bounds, mask, progress);
    default: return;
    }
}

double readElement(const uint8_t* at, int type)
{
    switch (type) {
    case ElementType::UInt8: return *at;
    case ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    case ElementType::Float: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, at, sizeof v);
        return double(float(v));
    }
    }
}

} // namespace
} // namespace GradientRenderImpl

using namespace GradientRenderImpl;

GradientGeometry computeGradientGeometry(const GradientPlacement& placement, const IRect& rect)
{
    GradientGeometry geo;
    geo.shape = placement.shape;
    geo.value1 = placement.value1;
    geo.value2 = placement.value2;
    geo.reverse = placement.reverse;
    geo.dither = placement.dither;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return geo;
    const double radians = placement.angle * 0.017453292519943295;
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const double cx = (l + r) * 0.5 + placement.offsetX * (r - l);
    const double cy = (t + b) * 0.5 + placement.offsetY * (b - t);
    const double tolerance = double(1e-6f);
    double half;
    if (std::fabs(cosine) <= tolerance)
        half = std::fabs(sine) <= tolerance ? 0.0 : std::fabs((b - t) * 0.5 / sine);
    else if (std::fabs(sine) <= tolerance)
        half = std::fabs((r - l) * 0.5 / cosine);
    else
        half = std::min(std::fabs((r - l) * 0.5 / cosine), std::fabs((b - t) * 0.5 / sine));
    const double d = placement.scale * half;
    geo.endX = cx + cosine * d;
    geo.endY = cy - sine * d;
    if (placement.shape == GradientShape::Linear) {
        geo.startX = cx - cosine * d;
        geo.startY = cy + sine * d;
    } else {
        geo.startX = cx;
        geo.startY = cy;
    }
    return geo;
}

void renderGradient(PixelPlane& plane, const GradientData& gradient, const GradientGeometry& geometry,
    const Region& region, const DataChannel* mask, int level, ProgressData* progress)
{
    if (region.isEmpty())
        return;
    const int type = plane.commonType();
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float &&
        type != ElementType::Double)
        return;
    if (mask && (mask->elementType() > ElementType::UInt8 || mask->elementType() < ElementType::Double))
        return;
    // A mask of another size selects nothing outside itself.
    const IRect bounds = mask ? plane.rect().intersected(mask->rect()) : plane.rect();
    if (bounds.isEmpty())
        return;

    Context c;
    GradientData safe = gradient;
    safe.sanitize();
    c.geometry = geometry;
    c.n = int(safe.points.size());
    c.g = float(safe.smooth) * 0.01f;
    for (const GradientData::Point& p : safe.points) {
        c.positions.push_back(p.position);
        c.colorEnabled.push_back(p.colorEnabled);
        c.opacityEnabled.push_back(p.opacityEnabled);
    }
    c.s = std::pow(0.5f, float(std::clamp(level, 0, 64)));
    c.startX = geometry.startX;
    c.startY = geometry.startY;
    const double mx = double(c.s) * (geometry.endX - geometry.startX);
    const double my = double(c.s) * (geometry.endY - geometry.startY);
    c.length = std::sqrt(mx * mx + my * my);
    const double l2 = c.length * c.length;
    c.directionless = !(l2 > 0.0) || !std::isfinite(l2) || !std::isfinite(c.startX) || !std::isfinite(c.startY);
    if (c.directionless) {
        if (!std::isfinite(c.startX) || !std::isfinite(c.startY))
            c.startX = c.startY = 0.0;
    } else {
        c.ux = mx / l2;
        c.uy = my / l2;
        c.baseAngle = std::atan2(c.uy, c.ux);
    }

    const PixelFormat format = plane.pixelFormat(ChannelSet(0x7FFFFFFEu));
    c.channels = format.count();
    if (c.channels == 0)
        return;
    for (int k = 0; k < c.channels; ++k) {
        DataChannel* ch = plane.channelForOverwrite(format.id(k));
        if (!ch)
            return;
        c.targets.push_back(ch);
    }
    c.alphaIndex = format.indexOf(ChannelId::Alpha);

    const CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
    std::vector<uint8_t> pixel(size_t(format.pixelSize()) + 16);
    c.table.resize(size_t(c.n) * size_t(c.channels));
    for (int i = 0; i < c.n; ++i) {
        const GradientData::Point& p = safe.points[size_t(i)];
        sXFormOptions options;
        std::fill(pixel.begin(), pixel.end(), uint8_t(0));
        p.color.convertTo(format, profile, pixel.data(), options);
        for (int k = 0; k < c.channels; ++k)
            c.table[size_t(i) * c.channels + k] = readElement(pixel.data() + format.offset(k), format.type(k));
        if (c.alphaIndex >= 0) {
            // Integer alphas in double precision, so that whole percentages
            // such as 80 % reach their exact level (204) before truncation.
            const double o = double(p.opacity) * 0.01;
            double a;
            switch (type) {
            case ElementType::UInt8: a = std::trunc(o * 255.0); break;
            case ElementType::UInt16: a = std::trunc(o * 65535.0); break;
            default: a = double(float(p.opacity) * 0.01f); break;
            }
            c.table[size_t(i) * c.channels + c.alphaIndex] = a;
        }
    }
    c.searchColors = !safe.allColorsEnabled();
    c.searchOpacities = !safe.allOpacitiesEnabled();

    switch (type) {
    case ElementType::UInt8: traverseForMask<uint8_t>(c, region, bounds, mask, progress); break;
    case ElementType::UInt16: traverseForMask<uint16_t>(c, region, bounds, mask, progress); break;
    case ElementType::Float: traverseForMask<float>(c, region, bounds, mask, progress); break;
    default: traverseForMask<double>(c, region, bounds, mask, progress); break;
    }
}

} // namespace Pelor::DataStorage
