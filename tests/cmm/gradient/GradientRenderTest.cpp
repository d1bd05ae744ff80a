// The gradient renderer against a double-precision evaluation of the shapes'
// formulas per pixel, plus geometry, dithering, masks and degenerate input.

#include "cmm/gradient/GradientRender.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GradientRenderTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr uint32_t kRGBA = 0x201C;
constexpr uint32_t kRGB = 0x1C;

ColorExchange rgb(float r, float g, float b)
{
    ColorExchange c(ColorSpace_RGB);
    c.values[0] = r, c.values[1] = g, c.values[2] = b;
    return c;
}

GradientData::Point point(float position, int opacity, const ColorExchange& color, bool opacityOn = true)
{
    GradientData::Point p;
    p.position = position;
    p.opacity = opacity;
    p.color = color;
    p.opacityEnabled = opacityOn;
    return p;
}

// Three points; with derivedMiddle the middle opacity is left to its
// neighbours, so alpha blends between the ends across the middle point.
GradientData threePoints(bool derivedMiddle)
{
    GradientData g;
    g.smooth = 60;
    g.points = {point(0.0f, 100, rgb(0.9f, 0.1f, 0.2f)), point(0.4f, 30, rgb(0.2f, 0.7f, 0.5f), !derivedMiddle),
        point(1.0f, 80, rgb(0.1f, 0.3f, 0.9f))};
    g.updateDisabledPoints();
    return g;
}

// ---- the reference, in double precision

double maxOf(int type)
{
    return type == ElementType::UInt8 ? 255.0 : type == ElementType::UInt16 ? 65535.0 : 1.0;
}

double refPosition(const GradientGeometry& geo, int level, int x, int y)
{
    const double s = std::pow(0.5, level);
    const double mx = s * (geo.endX - geo.startX), my = s * (geo.endY - geo.startY);
    const double len = std::hypot(mx, my);
    const double ux = mx / (len * len), uy = my / (len * len);
    const double dx = x - s * geo.startX, dy = y - s * geo.startY;
    double p = 0;
    switch (geo.shape) {
    case GradientShape::Linear: p = dx * ux + dy * uy; break;
    case GradientShape::Reflected: p = std::abs(dx * ux + dy * uy); break;
    case GradientShape::Radial: p = std::hypot(dx, dy) / len; break;
    case GradientShape::Angle: {
        double a = std::atan2(dy, dx) - std::atan2(my, mx);
        a /= 2 * M_PI;
        p = a < 0 ? a + 1 : a;
        break;
    }
    case GradientShape::Diamond: p = std::abs(dx * ux + dy * uy) + std::abs(dx * uy - dy * ux); break;
    }
    return geo.reverse ? 1 - p : p;
}

// A point's colour channel k as the colour engine writes it into a pixel of
// an RGB plane of that sample type without profile.
double convertedChannel(const ColorExchange& color, int k, int type)
{
    const PixelFormat format(ChannelSet(kRGB), type);
    uint8_t pixel[32] = {};
    sXFormOptions options;
    color.convertTo(format, {}, pixel, options);
    const uint8_t* at = pixel + format.offset(k);
    switch (type) {
    case ElementType::UInt8: return *at;
    case ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

// The sample of channel `k` (0..2 colour, 3 alpha) at position p.
double refValue(const GradientData& g, double p, int k, int type)
{
    const auto& pts = g.points;
    const int n = int(pts.size());
    const auto table = [&](int i) {
        if (k == 3) {
            const double a = pts[size_t(i)].opacity / 100.0 * maxOf(type);
            return type == ElementType::UInt8 || type == ElementType::UInt16 ? std::floor(a) : a;
        }
        return convertedChannel(pts[size_t(i)].color, k, type);
    };
    if (p <= 0)
        return table(0);
    if (p >= 1)
        return table(n - 1);
    int lo = 0;
    while (lo + 1 < n - 1 && pts[size_t(lo + 1)].position < p)
        ++lo;
    int hi = lo + 1;
    const auto enabled = [&](int i) { return k == 3 ? pts[size_t(i)].opacityEnabled : pts[size_t(i)].colorEnabled; };
    while (lo > 0 && !enabled(lo))
        --lo;
    while (hi < n - 1 && !enabled(hi))
        ++hi;
    const double t = (p - pts[size_t(lo)].position) / (pts[size_t(hi)].position - pts[size_t(lo)].position);
    const double gs = g.smooth / 100.0;
    const double w = (1 - gs) * t + gs * t * t * (3 - 2 * t);
    return (1 - w) * table(lo) + w * table(hi);
}

// Allowed distance from the reference: rounding (integers) plus the single
// precision steps of the renderer (position differences, the smooth-step
// term and the narrowing before storing) scaled to the sample range.
double tolerance(int type)
{
    switch (type) {
    case ElementType::UInt8: return 0.5 + 255 * 2e-6;
    case ElementType::UInt16: return 0.5 + 65535 * 2e-6;
    default: return 2e-6;
    }
}

double clampRef(double v, int type)
{
    return std::min(std::max(v, 0.0), maxOf(type));
}

// The plane's samples as doubles, interleaved in channel id order.
std::vector<double> readPlane(const PixelPlane& plane)
{
    const PixelFormat format = plane.pixelFormat(ChannelSet(0x7FFFFFFEu));
    const int n = format.count();
    const int type = format.commonType();
    const IRect r = plane.rect();
    std::vector<uint8_t> raw(size_t(r.area()) * size_t(format.pixelSize()));
    getData(plane, r, raw.data(), unsigned(r.width() * format.pixelSize()), format);
    std::vector<double> out(size_t(r.area()) * size_t(n));
    const int size = elementTypeSize(type);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* at = raw.data() + i * size_t(size);
        switch (type) {
        case ElementType::UInt8: out[i] = *at; break;
        case ElementType::UInt16: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            out[i] = v;
            break;
        }
        case ElementType::Float: {
            float v;
            std::memcpy(&v, at, 4);
            out[i] = v;
            break;
        }
        default: std::memcpy(&out[i], at, 8); break;
        }
    }
    return out;
}

// ---- geometry

TEST(GradientGeometry, LinearAtAngleZeroSpansTheRectangle)
{
    GradientPlacement pl;
    const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, 256, 1));
    EXPECT_DOUBLE_EQ(geo.startX, 0.0);
    EXPECT_DOUBLE_EQ(geo.startY, 0.5);
    EXPECT_DOUBLE_EQ(geo.endX, 256.0);
    EXPECT_DOUBLE_EQ(geo.endY, 0.5);
    EXPECT_EQ(geo.value1, 100);
    EXPECT_EQ(geo.value2, 2);
    EXPECT_TRUE(geo.dither);
}

TEST(GradientGeometry, NinetyDegreesUsesTheHalfHeightAndPointsUp)
{
    GradientPlacement pl;
    pl.shape = GradientShape::Radial;
    pl.angle = 90;
    const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(geo.startX, 50.0);
    EXPECT_DOUBLE_EQ(geo.startY, 25.0);
    EXPECT_NEAR(geo.endX, 50.0, 1e-12);
    EXPECT_NEAR(geo.endY, 0.0, 1e-12);
}

TEST(GradientGeometry, OffsetMovesTheCentreButKeepsTheLength)
{
    GradientPlacement pl;
    pl.shape = GradientShape::Diamond;
    pl.angle = 30;
    pl.offsetX = 0.25;
    pl.offsetY = -0.5;
    pl.scale = 2;
    const GradientGeometry geo = computeGradientGeometry(pl, IRect(10, 20, 110, 60));
    EXPECT_DOUBLE_EQ(geo.startX, 60 + 25);
    EXPECT_DOUBLE_EQ(geo.startY, 40 - 20);
    const double half = std::min(50 / std::cos(M_PI / 6), 20 / std::sin(M_PI / 6));
    EXPECT_NEAR(std::hypot(geo.endX - geo.startX, geo.endY - geo.startY), 2 * half, 1e-9);
}

// With wholePixelEnds the ends lie on the whole pixels below them, as the
// editor of PSD files places its fill layers' gradients. Each row is a fill
// of one of its files, the ends as fitted to the pixels the editor stored for
// the layer (psd-tools' test files; the fit of the start and end pixels
// reproduces every stored pixel within the editor's dither, the ends where
// they fall do not): linear and reflected, angles of -90 to 30 degrees,
// scales and centre shifts, boxes of the layer and of the page.
TEST(GradientGeometry, WholePixelEndsAreWhereTheEditorPlacesThem)
{
    struct Row {
        const char* fill;
        GradientPlacement placement;
        IRect box;
        double startX, startY, endX, endY;
    };
    const auto placed = [](int32_t shape, double angle, double scale, double offsetX, double offsetY) {
        GradientPlacement pl;
        pl.shape = shape;
        pl.angle = angle;
        pl.scale = scale;
        pl.offsetX = offsetX;
        pl.offsetY = offsetY;
        pl.wholePixelEnds = true;
        return pl;
    };
    const Row rows[] = {
        {"gradient-sizes.psd, Rectangle 1", placed(GradientShape::Linear, 10, 1, 0, 0), IRect(0, 0, 64, 64), 0, 37,
         64, 26},
        {"gradient-sizes.psd, Rectangle 3", placed(GradientShape::Linear, 10, 1, 0, 0), IRect(73, 0, 105, 64), 73, 34,
         105, 29},
        {"4x4_8bit_rgb.psd", placed(GradientShape::Reflected, 30, 1, 0, 0), IRect(0, 0, 4, 4), 2, 2, 4, 0},
        {"gradient-fill.psd", placed(GradientShape::Linear, 90, 1, 0, 0), IRect(0, 0, 32, 32), 16, 32, 16, 0},
        {"adjustment_backdrop_test.psd, Gradient Fill 1",
         placed(GradientShape::Linear, -90, 1.0013623809814453, -0.02375000000000057, 0.0006811904907220878),
         IRect(0, 0, 200, 200), 95, 0, 95, 200},
        {"adjustment_backdrop_test.psd, Gradient Fill 2", placed(GradientShape::Linear, 90, 0.48, 0, -0.003125),
         IRect(0, 0, 200, 200), 100, 147, 100, 51},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fill);
        const GradientGeometry geo = computeGradientGeometry(row.placement, row.box);
        EXPECT_EQ(geo.startX, row.startX);
        EXPECT_EQ(geo.startY, row.startY);
        EXPECT_EQ(geo.endX, row.endX);
        EXPECT_EQ(geo.endY, row.endY);
        // Where they fall otherwise.
        GradientPlacement free = row.placement;
        free.wholePixelEnds = false;
        const GradientGeometry exact = computeGradientGeometry(free, row.box);
        EXPECT_LT(std::abs(exact.startX - geo.startX) + std::abs(exact.startY - geo.startY) +
                      std::abs(exact.endX - geo.endX) + std::abs(exact.endY - geo.endY),
                  4.0);
    }
}

TEST(GradientGeometry, EmptyRectangleGivesZeroPoints)
{
    const GradientGeometry geo = computeGradientGeometry(GradientPlacement(), IRect(10, 0, 10, 5));
    EXPECT_EQ(geo.startX, 0.0);
    EXPECT_EQ(geo.startY, 0.0);
    EXPECT_EQ(geo.endX, 0.0);
    EXPECT_EQ(geo.endY, 0.0);
}

// ---- closed forms

TEST(GradientRender, DefaultLinearRampFollowsTheSmoothStep)
{
    for (int smooth : {100, 0}) {
        GradientData g;
        g.smooth = smooth;
        PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(256, 1));
        GradientPlacement pl;
        pl.dither = false;
        renderGradient(plane, g, computeGradientGeometry(pl, IRect(0, 0, 256, 1)), Region(plane.rect()), nullptr,
            0, nullptr);
        const auto v = readPlane(plane);
        for (int x = 0; x < 256; ++x) {
            const double p = x / 256.0;
            const double expected = std::round(smooth ? 255 * (3 - 2 * p) * p * p : 255 * p);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(v[size_t(x * 3 + k)], expected) << "x " << x << " smooth " << smooth;
        }
    }
}

// ---- pixels whose values follow by hand from the rendering formula

// Black to white with smoothness 0 makes the 8-bit value 255 p rounded half
// up and the float value p itself; the geometries put p at quarters,
// halves and a few other exact fractions, far from any rounding tie of the
// renderer's single-precision steps.
TEST(GradientRender, HandComputedPixelsOfEveryShape)
{
    struct Pin {
        const char* name;
        int shape;
        ISize size;
        double startX, startY, endX, endY;
        int x, y;
        double p; // the position the formula gives the pixel
    };
    const Pin pins[] = {
        // Linear across 256 columns: p = x / 256.
        {"linear x 64", GradientShape::Linear, {256, 1}, 0, 0.5, 256, 0.5, 64, 0, 0.25},
        {"linear x 200", GradientShape::Linear, {256, 1}, 0, 0.5, 256, 0.5, 200, 0, 200.0 / 256.0},
        // Reflected about column 128: p = |x - 128| / 128.
        {"reflected x 64", GradientShape::Reflected, {256, 1}, 128, 0, 256, 0, 64, 0, 0.5},
        {"reflected x 224", GradientShape::Reflected, {256, 1}, 128, 0, 256, 0, 224, 0, 0.75},
        // Radial from (128, 128) with length 128: a 30-40-50 triangle.
        {"radial 3-4-5", GradientShape::Radial, {256, 256}, 128, 128, 256, 128, 158, 168, 50.0 / 128.0},
        {"radial on the axis", GradientShape::Radial, {256, 256}, 128, 128, 256, 128, 224, 128, 0.75},
        // Angle from +x, y growing downward: a quarter turn below, half left,
        // three quarters above.
        {"angle below", GradientShape::Angle, {256, 256}, 128, 128, 256, 128, 128, 178, 0.25},
        {"angle left", GradientShape::Angle, {256, 256}, 128, 128, 256, 128, 78, 128, 0.5},
        {"angle above", GradientShape::Angle, {256, 256}, 128, 128, 256, 128, 128, 78, 0.75},
        // Diamond: p = (|dx| + |dy|) / 128.
        {"diamond", GradientShape::Diamond, {256, 256}, 128, 128, 256, 128, 144, 80, 0.5},
        {"diamond corner", GradientShape::Diamond, {256, 256}, 128, 128, 256, 128, 176, 176, 0.75},
    };
    GradientData g;
    g.smooth = 0;
    for (const Pin& pin : pins) {
        GradientGeometry geo;
        geo.shape = pin.shape;
        geo.startX = pin.startX;
        geo.startY = pin.startY;
        geo.endX = pin.endX;
        geo.endY = pin.endY;
        for (int type : {int(ElementType::UInt8), int(ElementType::Float)}) {
            PixelPlane plane(ChannelSet(kRGB), type, pin.size);
            renderGradient(plane, g, geo, Region(plane.rect()), nullptr, 0, nullptr);
            const auto v = readPlane(plane);
            const size_t at = (size_t(pin.y) * size_t(pin.size.w) + size_t(pin.x)) * 3;
            const double expected = type == ElementType::UInt8 ? std::floor(255.0 * pin.p + 0.5) : pin.p;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(v[at + size_t(k)], expected) << pin.name << (type == ElementType::UInt8 ? " 8-bit" : " float");
        }
    }
}

// ---- the five shapes at three sample types against the reference

struct ShapeCase {
    const char* name;
    int shape;
    double angle, offsetX, offsetY, scale;
};

// The case's placement, undithered.
GradientPlacement placementOf(const ShapeCase& sc, bool reverse)
{
    GradientPlacement pl;
    pl.shape = sc.shape;
    pl.angle = sc.angle;
    pl.offsetX = sc.offsetX;
    pl.offsetY = sc.offsetY;
    pl.scale = sc.scale;
    pl.reverse = reverse;
    pl.dither = false;
    return pl;
}

const ShapeCase kShapes[] = {
    {"Linear", GradientShape::Linear, 30, 0.1, 0, 0.8},
    {"Radial", GradientShape::Radial, 0, -0.2, 0.1, 0.6},
    {"Angle", GradientShape::Angle, 45, 0.05, -0.1, 1},
    {"Reflected", GradientShape::Reflected, 120, 0, 0.2, 0.5},
    {"Diamond", GradientShape::Diamond, 10, 0.1, 0.1, 0.7},
};

// Shape index, sample type, reverse, middle opacity derived, pyramid level.
using ShapeParam = std::tuple<int, int, bool, bool, int>;

class ShapeAgainstReference : public ::testing::TestWithParam<ShapeParam> {};

TEST_P(ShapeAgainstReference, EveryPixelMatches)
{
    const auto [index, type, reverse, derived, level] = GetParam();
    const ShapeCase& sc = kShapes[index];
    GradientPlacement pl = placementOf(sc, reverse);
    const int w = 150, h = 90; // several tiles, partial edge tiles
    const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w << level, h << level));
    const GradientData g = threePoints(derived);
    PixelPlane plane(ChannelSet(kRGBA), type, ISize(w, h));
    renderGradient(plane, g, geo, Region(plane.rect()), nullptr, level, nullptr);
    const auto v = readPlane(plane);
    const double tol = tolerance(type);
    int checked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double p = refPosition(geo, level, x, y);
            for (int k = 0; k < 4; ++k) {
                const double expected = clampRef(refValue(g, p, k, type), type);
                const double got = v[size_t((y * w + x) * 4 + k)];
                ASSERT_LE(std::abs(got - expected), tol)
                    << sc.name << " x " << x << " y " << y << " channel " << k << " p " << p;
                ++checked;
            }
        }
    EXPECT_EQ(checked, w * h * 4);
}

std::string shapeName(const ::testing::TestParamInfo<ShapeParam>& info)
{
    const auto [index, type, reverse, derived, level] = info.param;
    const char* t = type == ElementType::UInt8 ? "U8" : type == ElementType::UInt16 ? "U16" : "F32";
    return std::string(kShapes[index].name) + t + (reverse ? "Reverse" : "") + (derived ? "Derived" : "") +
           (level ? "Level" + std::to_string(level) : "");
}

INSTANTIATE_TEST_SUITE_P(GradientRender, ShapeAgainstReference,
    ::testing::Combine(::testing::Range(0, 5),
        ::testing::Values(int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)),
        ::testing::Bool(), ::testing::Bool(), ::testing::Values(0)),
    shapeName);

INSTANTIATE_TEST_SUITE_P(GradientRenderLevel, ShapeAgainstReference,
    ::testing::Combine(::testing::Range(0, 5), ::testing::Values(int(ElementType::Float)), ::testing::Values(false),
        ::testing::Values(false), ::testing::Values(1, 2)),
    shapeName);

// Small gradients on a large plane: most whole tiles lie beyond an end and
// are filled without visiting their pixels; they must hold what the
// per-pixel formulas give, right up to the boundary.
TEST(GradientRender, TilesBeyondTheEndsMatchThePerPixelValues)
{
    for (int shape = 0; shape < 5; ++shape)
        for (bool reverse : {false, true}) {
            GradientPlacement pl;
            pl.shape = shape;
            pl.angle = 35;
            pl.scale = 0.2;
            pl.reverse = reverse;
            pl.dither = false;
            const int w = 384, h = 256;
            const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
            GradientData g = threePoints(false);
            g.points[0].position = 0.1f; // an end inside the unit range: pixels below it too
            PixelPlane plane(ChannelSet(kRGBA), ElementType::UInt8, ISize(w, h));
            renderGradient(plane, g, geo, Region(plane.rect()), nullptr, 0, nullptr);
            const auto v = readPlane(plane);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double p = refPosition(geo, 0, x, y);
                    for (int k = 0; k < 4; ++k) {
                        // Below the first point its value holds.
                        const double expected = clampRef(
                            p <= g.points[0].position ? refValue(g, 0.0, k, ElementType::UInt8)
                                                      : refValue(g, p, k, ElementType::UInt8),
                            ElementType::UInt8);
                        ASSERT_LE(std::abs(v[size_t((y * w + x) * 4 + k)] - expected), tolerance(ElementType::UInt8))
                            << "shape " << shape << " reverse " << reverse << " x " << x << " y " << y;
                    }
                }
        }
}

TEST(GradientRender, TilesBeyondTheEndsBecomeUniformTiles)
{
    GradientPlacement pl;
    pl.scale = 0.1;
    pl.dither = true; // pixels beyond the ends are never dithered
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(640, 64));
    renderGradient(plane, GradientData(), computeGradientGeometry(pl, plane.rect()), Region(plane.rect()), nullptr,
        0, nullptr);
    const DataChannel* red = plane.channel(2);
    ASSERT_TRUE(red->isTileUniform(0));
    ASSERT_TRUE(red->isTileUniform(9));
    uint8_t first = 1, last = 0;
    red->tileValue(0, &first);
    red->tileValue(9, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 255);
    EXPECT_FALSE(red->isTileUniform(4)); // the ramp itself
}

// ---- sample types and channels

TEST(GradientRender, SixteenBitAlphaOfOpacity50Is32767)
{
    GradientData g;
    g.points[0].opacity = 50;
    g.points[1].opacity = 50;
    PixelPlane plane(ChannelSet(kRGBA), ElementType::UInt16, ISize(8, 2));
    GradientPlacement pl;
    pl.dither = false;
    renderGradient(plane, g, computeGradientGeometry(pl, plane.rect()), Region(plane.rect()), nullptr, 0, nullptr);
    const auto v = readPlane(plane);
    for (size_t i = 3; i < v.size(); i += 4)
        ASSERT_EQ(v[i], 32767.0);
}

TEST(GradientRender, PlaneWithoutAlphaIgnoresOpacities)
{
    GradientData a = threePoints(true);
    GradientData b = a;
    for (auto& p : b.points)
        p.opacity = 0, p.opacityEnabled = true;
    PixelPlane pa(ChannelSet(kRGB), ElementType::UInt8, ISize(70, 10));
    PixelPlane pb(ChannelSet(kRGB), ElementType::UInt8, ISize(70, 10));
    GradientPlacement pl;
    pl.dither = false;
    const auto geo = computeGradientGeometry(pl, pa.rect());
    renderGradient(pa, a, geo, Region(pa.rect()), nullptr, 0, nullptr);
    renderGradient(pb, b, geo, Region(pb.rect()), nullptr, 0, nullptr);
    EXPECT_EQ(readPlane(pa), readPlane(pb));
}

TEST(GradientRender, DoublePlaneHoldsSinglePrecisionValues)
{
    PixelPlane plane(ChannelSet(kRGBA), ElementType::Double, ISize(100, 3));
    GradientPlacement pl;
    pl.shape = GradientShape::Radial;
    renderGradient(plane, threePoints(false), computeGradientGeometry(pl, plane.rect()), Region(plane.rect()),
        nullptr, 0, nullptr);
    for (double v : readPlane(plane)) {
        ASSERT_EQ(double(float(v)), v);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
}

// ---- dithering

TEST(GradientRender, DitherMovesSamplesByAtMostOneLevelAndKeepsTheMean)
{
    GradientData g;
    g.smooth = 0;
    const int w = 256, h = 256;
    GradientPlacement pl;
    pl.angle = 20; // many fractional parts
    const auto geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
    PixelPlane plain(ChannelSet(kRGB), ElementType::UInt8, ISize(w, h));
    PixelPlane dithered(ChannelSet(kRGB), ElementType::UInt8, ISize(w, h));
    GradientGeometry off = geo, on = geo;
    off.dither = false;
    on.dither = true;
    renderGradient(plain, g, off, Region(plain.rect()), nullptr, 0, nullptr);
    renderGradient(dithered, g, on, Region(dithered.rect()), nullptr, 0, nullptr);
    const auto a = readPlane(plain), b = readPlane(dithered);
    double sum = 0;
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_LE(std::abs(a[i] - b[i]), 1.0);
        sum += b[i] - a[i];
        changed += a[i] != b[i];
    }
    // The eleven offsets are symmetric around 0, so over evenly spread
    // fractional parts the mean does not move; each difference is -1, 0 or
    // 1 (variance below 0.5), so the mean of 196608 samples has a standard
    // deviation below 0.0016: 0.02 is more than ten of them.
    EXPECT_LE(std::abs(sum / double(a.size())), 0.02);
    // Offsets up to 0.4 move about 40% of evenly spread samples.
    EXPECT_GT(changed, int(a.size() / 5));
    // One generator per call: the same call gives the same picture.
    PixelPlane again(ChannelSet(kRGB), ElementType::UInt8, ISize(w, h));
    renderGradient(again, g, on, Region(again.rect()), nullptr, 0, nullptr);
    EXPECT_EQ(readPlane(again), b);
}

TEST(GradientRender, FloatPlanesNeverDither)
{
    const GradientData g = threePoints(false);
    GradientPlacement pl;
    pl.shape = GradientShape::Angle;
    PixelPlane a(ChannelSet(kRGBA), ElementType::Float, ISize(80, 80));
    PixelPlane b(ChannelSet(kRGBA), ElementType::Float, ISize(80, 80));
    auto geo = computeGradientGeometry(pl, a.rect());
    geo.dither = true;
    renderGradient(a, g, geo, Region(a.rect()), nullptr, 0, nullptr);
    geo.dither = false;
    renderGradient(b, g, geo, Region(b.rect()), nullptr, 0, nullptr);
    EXPECT_EQ(readPlane(a), readPlane(b));
}

// ---- masks

class MaskTypes : public ::testing::TestWithParam<int> {};

TEST_P(MaskTypes, OnlySelectedPixelsChange)
{
    const int maskType = GetParam();
    const int w = 140, h = 70;
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(w, h));
    const uint8_t before = 77;
    for (int id : {2, 3, 4})
        plane.channelForWrite(id)->fillRect(plane.rect(), &before);
    DataChannel mask(ISize(w, h), maskType);
    // A diagonal band selected, and one whole tile row left zero (skipped).
    std::vector<uint8_t> one(8, 0);
    switch (maskType) {
    case ElementType::UInt8: one[0] = 1; break;
    case ElementType::UInt16: one[0] = 1; break;
    case ElementType::Float: {
        const float f = std::numeric_limits<float>::quiet_NaN(); // counts as non-zero
        std::memcpy(one.data(), &f, 4);
        break;
    }
    default: {
        const double d = 1e-300;
        std::memcpy(one.data(), &d, 8);
        break;
    }
    }
    const auto selected = [](int x, int y) { return y < 64 && (x + y) % 3 == 0; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (selected(x, y))
                mask.fillRect(IRect(x, y, x + 1, y + 1), one.data());
    GradientPlacement pl;
    pl.dither = false;
    const GradientData g;
    const auto geo = computeGradientGeometry(pl, plane.rect());
    renderGradient(plane, g, geo, Region(plane.rect()), &mask, 0, nullptr);
    const auto v = readPlane(plane);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double p = refPosition(geo, 0, x, y);
            const double expected = selected(x, y) ? clampRef(refValue(g, p, 0, ElementType::UInt8), ElementType::UInt8)
                                                   : double(before);
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(v[size_t((y * w + x) * 3 + k)] - expected), tolerance(ElementType::UInt8))
                    << "x " << x << " y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(GradientRender, MaskTypes,
    ::testing::Values(int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float),
        int(ElementType::Double)));

// ---- regions, progress, cancellation

TEST(GradientRender, OnlyTheRegionIsWrittenAndProgressCompletes)
{
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(200, 100));
    const uint8_t before = 5;
    for (int id : {2, 3, 4})
        plane.channelForWrite(id)->fillRect(plane.rect(), &before);
    Region region(IRect(10, 10, 90, 40));
    region.addRect(IRect(120, 50, 260, 300)); // reaches beyond the plane
    ProgressData progress;
    GradientPlacement pl;
    pl.dither = false;
    GradientData g;
    g.points[0].color = rgb(1, 1, 1); // white to white: every written sample is 255
    renderGradient(plane, g, computeGradientGeometry(pl, plane.rect()), region, nullptr, 0, &progress);
    const auto v = readPlane(plane);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = IRect(10, 10, 90, 40).contains(x, y) || IRect(120, 50, 200, 100).contains(x, y);
            ASSERT_EQ(v[size_t((y * 200 + x) * 3)], inside ? 255.0 : 5.0) << x << "," << y;
        }
    EXPECT_NEAR(progress.value(), 1.0, 1e-9);
}

TEST(GradientRender, CancelledBeforeTheCallWritesNothing)
{
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(64, 64));
    ProgressData progress;
    progress.setCanceled(true);
    GradientData g;
    g.points[0].color = rgb(1, 1, 1);
    renderGradient(plane, g, computeGradientGeometry(GradientPlacement(), plane.rect()), Region(plane.rect()),
        nullptr, 0, &progress);
    for (double s : readPlane(plane))
        ASSERT_EQ(s, 0.0);
}

TEST(GradientRender, EmptyRegionAndUnknownTypesLeaveThePlaneAlone)
{
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(32, 32));
    GradientData g;
    g.points[0].color = rgb(1, 1, 1);
    const auto geo = computeGradientGeometry(GradientPlacement(), plane.rect());
    renderGradient(plane, g, geo, Region(), nullptr, 0, nullptr);
    DataChannel oddMask(ISize(32, 32), 12); // a user element type
    renderGradient(plane, g, geo, Region(plane.rect()), &oddMask, 0, nullptr);
    for (double s : readPlane(plane))
        ASSERT_EQ(s, 0.0);
}

// ---- degenerate input

TEST(GradientRender, ZeroLengthVectorFillsWithTheEndColour)
{
    for (int shape : {0, 1, 3, 4}) {
        GradientPlacement pl;
        pl.shape = shape;
        pl.scale = 0;
        pl.dither = false;
        PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(40, 30));
        renderGradient(plane, GradientData(), computeGradientGeometry(pl, plane.rect()), Region(plane.rect()),
            nullptr, 0, nullptr);
        for (double s : readPlane(plane))
            ASSERT_EQ(s, 255.0) << "shape " << shape;
    }
    // The angle shape turns around the start from +x.
    GradientPlacement pl;
    pl.shape = GradientShape::Angle;
    pl.scale = 0;
    pl.dither = false;
    PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize(40, 30));
    renderGradient(plane, GradientData(), computeGradientGeometry(pl, plane.rect()), Region(plane.rect()), nullptr,
        0, nullptr);
    for (double s : readPlane(plane))
        ASSERT_TRUE(s >= 0.0 && s <= 1.0);
    GradientPlacement far;
    far.dither = false;
    PixelPlane tiny(ChannelSet(kRGB), ElementType::UInt8, ISize(4, 4));
    renderGradient(tiny, GradientData(), computeGradientGeometry(far, IRect(0, 0, 4, 4)), Region(tiny.rect()),
        nullptr, 1000, nullptr);
    for (double s : readPlane(tiny))
        ASSERT_TRUE(s == 0.0 || s == 255.0); // the level is held to 64: a tiny but real direction
}

TEST(GradientRender, NonFiniteGeometryDrawsTheEndColour)
{
    GradientGeometry geo;
    geo.shape = GradientShape::Radial;
    geo.endX = std::numeric_limits<double>::infinity();
    geo.startY = std::numeric_limits<double>::quiet_NaN();
    PixelPlane plane(ChannelSet(kRGB), ElementType::UInt16, ISize(20, 20));
    renderGradient(plane, GradientData(), geo, Region(plane.rect()), nullptr, 0, nullptr);
    for (double s : readPlane(plane))
        ASSERT_EQ(s, 65535.0);
}

TEST(GradientRender, CoincidentStopsMakeAHardEdge)
{
    GradientData g;
    g.smooth = 0;
    g.points = {point(0, 100, rgb(0, 0, 0)), point(0.5f, 100, rgb(1, 0, 0)), point(0.5f, 100, rgb(0, 0, 1)),
        point(1, 100, rgb(1, 1, 1))};
    PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize(100, 1));
    GradientPlacement pl;
    renderGradient(plane, g, computeGradientGeometry(pl, plane.rect()), Region(plane.rect()), nullptr, 0, nullptr);
    const auto v = readPlane(plane);
    for (double s : v)
        ASSERT_TRUE(std::isfinite(s));
    // x 49: p 0.49 on the way to red; x 50: p 0.5, the red point; x 51: past
    // the edge, from blue towards white.
    EXPECT_NEAR(v[49 * 3 + 0], 0.98, 1e-6);
    EXPECT_NEAR(v[50 * 3 + 0], 1.0, 1e-6);
    EXPECT_NEAR(v[50 * 3 + 2], 0.0, 1e-6);
    EXPECT_NEAR(v[51 * 3 + 0], 0.02, 1e-6);
    EXPECT_NEAR(v[51 * 3 + 2], 1.0, 1e-6);
}

TEST(GradientRender, FewerThanTwoStopsDrawTheDefaultGradient)
{
    GradientPlacement pl;
    pl.dither = false;
    PixelPlane expected(ChannelSet(kRGB), ElementType::UInt8, ISize(64, 4));
    const auto geo = computeGradientGeometry(pl, expected.rect());
    renderGradient(expected, GradientData(), geo, Region(expected.rect()), nullptr, 0, nullptr);
    for (size_t count : {size_t(0), size_t(1)}) {
        GradientData g;
        g.points.resize(count);
        PixelPlane plane(ChannelSet(kRGB), ElementType::UInt8, ISize(64, 4));
        renderGradient(plane, g, geo, Region(plane.rect()), nullptr, 0, nullptr);
        EXPECT_EQ(readPlane(plane), readPlane(expected)) << count << " points";
    }
}

TEST(GradientRender, UnsortedOutOfRangeStopsRenderAsTheirSortedClampedForm)
{
    GradientData wild;
    wild.smooth = 40;
    wild.points = {point(1.7f, 250, rgb(0.1f, 0.3f, 0.9f)), point(0.4f, 30, rgb(0.2f, 0.7f, 0.5f)),
        point(-3.0f, -9, rgb(0.9f, 0.1f, 0.2f))};
    GradientData tidy;
    tidy.smooth = 40;
    tidy.points = {point(0.0f, 0, rgb(0.9f, 0.1f, 0.2f)), point(0.4f, 30, rgb(0.2f, 0.7f, 0.5f)),
        point(1.0f, 100, rgb(0.1f, 0.3f, 0.9f))};
    GradientPlacement pl;
    pl.shape = GradientShape::Diamond;
    pl.dither = false;
    PixelPlane a(ChannelSet(kRGBA), ElementType::UInt8, ISize(90, 70));
    PixelPlane b(ChannelSet(kRGBA), ElementType::UInt8, ISize(90, 70));
    const auto geo = computeGradientGeometry(pl, a.rect());
    renderGradient(a, wild, geo, Region(a.rect()), nullptr, 0, nullptr);
    renderGradient(b, tidy, geo, Region(b.rect()), nullptr, 0, nullptr);
    EXPECT_EQ(readPlane(a), readPlane(b));
}

TEST(GradientRender, EndsInsideTheUnitRangePadWithTheirColours)
{
    GradientData g;
    g.smooth = 0;
    g.points = {point(0.25f, 100, rgb(0, 0, 0)), point(0.75f, 100, rgb(1, 1, 1))};
    PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize(100, 1));
    renderGradient(plane, g, computeGradientGeometry(GradientPlacement(), plane.rect()), Region(plane.rect()),
        nullptr, 0, nullptr);
    const auto v = readPlane(plane);
    EXPECT_EQ(v[10 * 3], 0.0);
    EXPECT_NEAR(v[50 * 3], 0.5, 1e-6);
    EXPECT_EQ(v[90 * 3], 1.0);
}

TEST(GradientRender, ReflectedIsSymmetricAndRadialCentreTakesTheFirstPoint)
{
    GradientPlacement pl;
    pl.shape = GradientShape::Reflected;
    pl.dither = false;
    PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize(101, 1));
    // Start at x = 50.5 would not hit pixels; use a rectangle whose centre is a pixel.
    GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, 100, 1));
    geo.startX = 50, geo.startY = 0, geo.endX = 80, geo.endY = 0;
    renderGradient(plane, threePoints(false), geo, Region(plane.rect()), nullptr, 0, nullptr);
    const auto v = readPlane(plane);
    for (int d = 1; d <= 50; ++d)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(v[size_t((50 - d) * 3 + k)], v[size_t((50 + d) * 3 + k)]);
    geo.shape = GradientShape::Radial;
    geo.reverse = true;
    renderGradient(plane, threePoints(false), geo, Region(plane.rect()), nullptr, 0, nullptr);
    const auto r = readPlane(plane);
    EXPECT_NEAR(r[50 * 3 + 2], 0.9, 1e-6); // reverse: the centre gets the last point
}

// ---- rows crossing many points, the angle near its seam, the vector forms

// Eight points, steep and uneven segments, a hard edge (two points at 0.55)
// and points whose colour or opacity is left to their neighbours: tile rows
// cross several segments and both ends, and are shaded run by run.
GradientData manyPoints()
{
    GradientData g;
    g.smooth = 80;
    g.points = {point(0.0f, 100, rgb(0.05f, 0.9f, 0.3f)), point(0.07f, 20, rgb(0.95f, 0.1f, 0.6f)),
        point(0.1f, 70, rgb(0.2f, 0.2f, 1.0f), false), point(0.33f, 100, rgb(1.0f, 1.0f, 0.0f)),
        point(0.55f, 0, rgb(0.0f, 0.5f, 0.5f)), point(0.55f, 90, rgb(0.7f, 0.0f, 0.1f)),
        point(0.58f, 40, rgb(0.3f, 0.8f, 0.9f)), point(1.0f, 60, rgb(0.6f, 0.4f, 0.0f))};
    g.points[3].colorEnabled = false;
    g.updateDisabledPoints();
    return g;
}

TEST(GradientRender, RowsAcrossManyPointsMatchTheReference)
{
    const GradientData g = manyPoints();
    // Small scales make short, steep gradients: most rows meet several
    // points and both ends.
    const ShapeCase cases[] = {
        {"Linear", GradientShape::Linear, 17, 0.05, -0.1, 0.3},
        {"Radial", GradientShape::Radial, 0, 0.1, 0.05, 0.25},
        {"Angle", GradientShape::Angle, 200, -0.05, 0.1, 1},
        {"Reflected", GradientShape::Reflected, 75, 0, 0, 0.2},
        {"Diamond", GradientShape::Diamond, 33, -0.1, 0, 0.35},
    };
    const int w = 150, h = 90;
    for (const ShapeCase& sc : cases)
        for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)})
            for (bool reverse : {false, true}) {
                const GradientPlacement pl = placementOf(sc, reverse);
                const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
                PixelPlane plane(ChannelSet(kRGBA), type, ISize(w, h));
                renderGradient(plane, g, geo, Region(plane.rect()), nullptr, 0, nullptr);
                const auto v = readPlane(plane);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const double p = refPosition(geo, 0, x, y);
                        for (int k = 0; k < 4; ++k) {
                            const double expected = clampRef(refValue(g, p, k, type), type);
                            ASSERT_LE(std::abs(v[size_t((y * w + x) * 4 + k)] - expected), tolerance(type))
                                << sc.name << " type " << type << " reverse " << reverse << " x " << x << " y "
                                << y << " channel " << k << " p " << p;
                        }
                    }
            }
}

// A plain ramp from 0 to 1 on a float plane shows the angle shape's
// positions themselves, in every direction and right at the seam, where the
// start direction wraps from 1 to 0: centres on pixel rows and columns put
// whole rays of pixels exactly on the seam.
TEST(GradientRender, AnglePositionsFollowTheExactAngle)
{
    GradientData g;
    g.smooth = 0;
    g.points = {point(0.0f, 100, rgb(0, 0, 0)), point(1.0f, 100, rgb(1, 1, 1))};
    const int w = 150, h = 90; // an even size: the middle is a pixel
    for (double angle : {0.0, 90.0, 180.0, -90.0, 45.0, 137.0, -171.5})
        for (double offset : {0.0, 0.13}) {
            GradientPlacement pl;
            pl.shape = GradientShape::Angle;
            pl.angle = angle;
            pl.offsetX = offset;
            pl.offsetY = -offset;
            pl.dither = false;
            const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
            PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize(w, h));
            renderGradient(plane, g, geo, Region(plane.rect()), nullptr, 0, nullptr);
            const auto v = readPlane(plane);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double p = std::min(std::max(refPosition(geo, 0, x, y), 0.0), 1.0);
                    ASSERT_LE(std::abs(v[size_t((y * w + x) * 3)] - p), tolerance(ElementType::Float))
                        << "angle " << angle << " offset " << offset << " x " << x << " y " << y;
                }
        }
}

// The 256-bit kernels repeat the 128-bit ones' operations lane by lane: with
// AVX2 hidden every shape gives the same samples, dithered or not.
TEST(GradientRender, VectorFormsGiveTheSameSamples)
{
    const int w = 200, h = 130;
    for (int shape = 0; shape < 5; ++shape)
        for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)})
            for (bool dither : {false, true}) {
                GradientPlacement pl;
                pl.shape = shape;
                pl.angle = 30 + 25 * shape;
                pl.offsetX = 0.07;
                pl.scale = 0.8;
                pl.dither = dither;
                const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
                PixelPlane wide(ChannelSet(kRGBA), type, ISize(w, h));
                PixelPlane narrow(ChannelSet(kRGBA), type, ISize(w, h));
                renderGradient(wide, threePoints(true), geo, Region(wide.rect()), nullptr, 0, nullptr);
                {
                    Simd::Avx2HiddenScope hidden;
                    renderGradient(narrow, threePoints(true), geo, Region(narrow.rect()), nullptr, 0, nullptr);
                }
                ASSERT_EQ(readPlane(wide), readPlane(narrow)) << "shape " << shape << " type " << type;
            }
}

// Rows a mask selects whole take the unmasked rows' path: a mask selecting
// everything gives the unmasked picture sample for sample, dither included
// (the offsets are drawn in the same order), and a mask selecting whole rows
// beside a sparse band still leaves every unselected pixel alone.
TEST(GradientRender, RowsTheMaskSelectsWholeMatchTheUnmaskedPicture)
{
    const int w = 150, h = 90;
    GradientPlacement pl;
    pl.shape = GradientShape::Radial;
    pl.offsetX = 0.1;
    pl.scale = 0.7;
    const GradientGeometry geo = computeGradientGeometry(pl, IRect(0, 0, w, h));
    const GradientData g = threePoints(true);
    for (int type : {int(ElementType::UInt8), int(ElementType::UInt16)}) {
        DataChannel everything(ISize(w, h), ElementType::UInt8);
        const uint8_t on = 255;
        everything.fillRect(everything.rect(), &on);
        PixelPlane masked(ChannelSet(kRGBA), type, ISize(w, h));
        PixelPlane plain(ChannelSet(kRGBA), type, ISize(w, h));
        renderGradient(masked, g, geo, Region(masked.rect()), &everything, 0, nullptr);
        renderGradient(plain, g, geo, Region(plain.rect()), nullptr, 0, nullptr);
        ASSERT_EQ(readPlane(masked), readPlane(plain)) << "type " << type;
    }

    DataChannel rows(ISize(w, h), ElementType::UInt8);
    const auto selected = [](int x, int y) { return (y >= 10 && y < 50) || (x + 2 * y) % 5 == 0; };
    const uint8_t on = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (selected(x, y))
                rows.fillRect(IRect(x, y, x + 1, y + 1), &on);
    GradientGeometry steady = geo;
    steady.dither = false;
    PixelPlane plane(ChannelSet(kRGBA), ElementType::UInt8, ISize(w, h));
    const uint8_t before = 13;
    for (int id : {2, 3, 4, 13})
        plane.channelForWrite(id)->fillRect(plane.rect(), &before);
    renderGradient(plane, g, steady, Region(plane.rect()), &rows, 0, nullptr);
    const auto v = readPlane(plane);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double p = refPosition(steady, 0, x, y);
            for (int k = 0; k < 4; ++k) {
                const double expected = selected(x, y)
                                            ? clampRef(refValue(g, p, k, ElementType::UInt8), ElementType::UInt8)
                                            : double(before);
                ASSERT_LE(std::abs(v[size_t((y * w + x) * 4 + k)] - expected), tolerance(ElementType::UInt8))
                    << "x " << x << " y " << y << " channel " << k;
            }
        }
}

} // namespace

} // namespace GradientRenderTestFile
