// The projective warp against a double-precision reference of cubic
// convolution (a = -0.75) with edge coverage, alpha weighting and box
// pre-reduction, computed here in double precision: identity (exact),
// translation, enlargement, rotation, true projective and minification, for
// 8-bit, 16-bit and float planes with and without alpha. Also: uniform
// source blocks give uniform tiles, empty and degenerate cases (rectangles
// outside, singular, non-finite and horizon-crossing transforms), refusal of
// mismatched planes and cancellation; and the block reductions against block
// means computed here, including sums that overflow 32 bits.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/warp/ProjectiveWarp.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "datastorage/warp/ReduceBlocks.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ProjectiveWarpTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Channel sets are bit masks by channel id. 0x1C sets bits 2, 3 and 4, so the tests reach the
// colour channels as 2 + k; 0x201C adds bit 13, which carries the alpha.
constexpr uint32_t kRGB = 0x1C;
constexpr uint32_t kRGBA = 0x201C;

// Turns a unit value into a sample of type T. Floats pass through unscaled; integers are scaled by
// the full value and rounded to nearest, so 0.2 becomes 51 on a scale of 255. The cast does not
// saturate, so u has to lie in 0..1; makeImage clamps before calling.
template <class T>
T fromUnit(double u)
{
    if constexpr (std::is_same_v<T, float>)
        return float(u);
    else
        return T(std::lround(u * fullValueOf<T>()));
}

// An image as doubles: colour samples interleaved (3 channels) and, when
// present, alpha.
struct Image {
    int w = 0, h = 0;
    // Samples are on the scale of the element type they stand for (0..255 for 8 bits), not in
    // 0..1. Channel c of pixel (x, y) is at (y * w + x) * 3 + c.
    std::vector<double> rgb;
    std::vector<double> alpha; // empty: no alpha
};

// A smooth picture with some noise, and an alpha with a transparent band and
// a soft ramp (when wanted).
template <class T>
Image makeImage(int w, int h, bool withAlpha, unsigned seed)
{
    // The generator is seeded by the caller, so a given size and seed give the same picture on
    // each run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    Image im;
    im.w = w, im.h = h;
    im.rgb.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // The base runs from 0.15 to 0.85, so with the noise the sum spans 0 to 1. Each
                // value is quantised to T before it is kept as a double, so the plane built by
                // toPlane and the reference start from identical samples.
                const double base = 0.5 + 0.35 * std::sin(0.11 * x * (c + 1) + 0.07 * y);
                im.rgb[(size_t(y) * w + x) * 3 + c] = double(fromUnit<T>(std::clamp(base + noise(rng), 0.0, 1.0)));
            }
    if (withAlpha) {
        im.alpha.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The ramp reaches full opacity at 0.6 of the width: column 90 of 150. The
                // transparent band covers the eight rows h / 2 + 1 to h / 2 + 8, which are 56 to
                // 63 for a height of 110. Together they give soft, hard and fully clear alpha in
                // one picture.
                double a = std::clamp(double(x) / (0.6 * w), 0.0, 1.0);
                if (y > h / 2 && y < h / 2 + 9)
                    a = 0.0;
                im.alpha[size_t(y) * w + x] = double(fromUnit<T>(a));
            }
    }
    return im;
}

template <class T>
PixelPlane toPlane(const Image& im)
{
    PixelPlane p(im.alpha.empty() ? kRGB : kRGBA, elementCodeOf<T>(), ISize{im.w, im.h});
    std::vector<T> buf(size_t(im.w) * im.h * (im.alpha.empty() ? 3 : 4));
    const int n = im.alpha.empty() ? 3 : 4;
    for (size_t i = 0; i < size_t(im.w) * im.h; ++i) {
        for (int c = 0; c < 3; ++c)
            buf[i * n + c] = T(im.rgb[i * 3 + c]);
        if (n == 4)
            buf[i * 4 + 3] = T(im.alpha[i]);
    }
    // The stride is in bytes and the rows are tightly packed, so it has to agree with both n and
    // sizeof(T).
    setData(p, p.rect(), buf.data(), unsigned(im.w * n * sizeof(T)), PixelFormat(ChannelSet(n == 4 ? kRGBA : kRGB), elementCodeOf<T>()));
    return p;
}

// The reverse of toPlane: reads the whole plane back as doubles on the scale of T. With withAlpha
// false the alpha vector stays empty, so callers must not index it.
template <class T>
Image fromPlane(const PixelPlane& p, bool withAlpha)
{
    const int n = withAlpha ? 4 : 3;
    std::vector<T> buf(size_t(p.width()) * p.height() * n);
    getData(p, p.rect(), buf.data(), unsigned(p.width() * n * sizeof(T)), PixelFormat(ChannelSet(withAlpha ? kRGBA : kRGB), elementCodeOf<T>()));
    Image im;
    im.w = p.width(), im.h = p.height();
    im.rgb.resize(size_t(im.w) * im.h * 3);
    if (withAlpha)
        im.alpha.resize(size_t(im.w) * im.h);
    for (size_t i = 0; i < size_t(im.w) * im.h; ++i) {
        for (int c = 0; c < 3; ++c)
            im.rgb[i * 3 + c] = double(buf[i * n + c]);
        if (withAlpha)
            im.alpha[i] = double(buf[i * 4 + 3]);
    }
    return im;
}

// Applies m to a row vector (x, y, 1), so m31 and m32 hold the translation. In this file m leads
// from destination to source positions: under the translation case the centre of destination pixel
// (0, 0), at (0.5, 0.5), reads the source at (3.75, -2).
void mapPoint(const DAffineTransform& m, double x, double y, double& ox, double& oy)
{
    ox = x * m.m11 + y * m.m21 + m.m31;
    oy = x * m.m12 + y * m.m22 + m.m32;
    // The division is skipped only when the third column is within 1e-6 of (0, 0, 1). A matrix
    // with m33 = 2 and no perspective terms is still divided here, although warpReference, which
    // looks at m13 and m23 alone, treats it as not projective.
    const bool affine = std::fabs(m.m13) <= 1e-6 && std::fabs(m.m23) <= 1e-6 && std::fabs(m.m33 - 1) <= 1e-6;
    if (!affine) {
        const double w = x * m.m13 + y * m.m23 + m.m33;
        ox /= w, oy /= w;
    }
}

// Cubic convolution weight at distance d, for a = -0.75. It is 1 at distance 0 and 0 at 1 and 2,
// so whole positions reproduce the sample itself. Halfway between samples the four weights are
// -0.09375, 0.59375, 0.59375 and -0.09375, which add up to 1; the negative ones are why results
// can overshoot.
double kernel(double d)
{
    d = std::fabs(d);
    if (d <= 1)
        return 1.25 * d * d * d - 2.25 * d * d + 1;
    if (d < 2)
        return -0.75 * d * d * d + 3.75 * d * d - 6 * d + 3;
    return 0;
}

// Share of an interval of width b centred on p that lies inside 0..size, along one axis. With b =
// 1 and p = 0.25 a quarter hangs out on the left, giving 0.75. The far end is tested first and
// just one end is counted. b must be positive, since it divides.
double cover(double p, double b, double size)
{
    double over = 0;
    if (p + b / 2 - size > 0)
        over = p + b / 2 - size;
    else if (p - b / 2 < 0)
        over = b / 2 - p;
    return std::clamp(1 - over / b, 0.0, 1.0);
}

// Block means of the source by whole factors f (truncated for integers,
// alpha-weighted colour when weighted), over the global block grid.
template <class T>
Image reduceReference(const Image& in, int fx, int fy, bool weighted)
{
    // Without reduction the source is returned as it is, with no averaging or rounding step.
    if (fx == 1 && fy == 1)
        return in;
    Image out;
    // Rounded up, so a shorter last block still gives a sample: 110 rows by 3 give 37 block rows,
    // the last one holding rows 108 and 109.
    out.w = (in.w + fx - 1) / fx, out.h = (in.h + fy - 1) / fy;
    out.rgb.resize(size_t(out.w) * out.h * 3);
    if (!in.alpha.empty())
        out.alpha.resize(size_t(out.w) * out.h);
    const bool integer = !std::is_same_v<T, float>;
    for (int by = 0; by < out.h; ++by)
        for (int bx = 0; bx < out.w; ++bx) {
            // s sums the plain colours, ws the colours weighted by alpha, a the alpha itself, and
            // n counts the samples really present, which is fewer than fx * fy in shorter edge
            // blocks.
            double s[3] = {}, ws[3] = {}, a = 0, n = 0;
            for (int y = by * fy; y < std::min(in.h, by * fy + fy); ++y)
                for (int x = bx * fx; x < std::min(in.w, bx * fx + fx); ++x) {
                    const size_t i = size_t(y) * in.w + x;
                    // Weighting by alpha keeps the colour of transparent pixels from bleeding into
                    // the block's mean.
                    const double w = weighted ? in.alpha[i] / fullValueOf<T>() : 1.0;
                    for (int c = 0; c < 3; ++c) {
                        s[c] += in.rgb[i * 3 + c];
                        ws[c] += in.rgb[i * 3 + c] * w;
                    }
                    if (!in.alpha.empty())
                        a += in.alpha[i];
                    n += 1;
                    (void)w;
                }
            double wsum = 0;
            if (weighted)
                for (int y = by * fy; y < std::min(in.h, by * fy + fy); ++y)
                    for (int x = bx * fx; x < std::min(in.w, bx * fx + fx); ++x)
                        wsum += in.alpha[size_t(y) * in.w + x] / fullValueOf<T>();
            const size_t o = size_t(by) * out.w + bx;
            for (int c = 0; c < 3; ++c) {
                // A block with practically no weight is divided by 1 instead, which avoids 0 / 0
                // and leaves a colour near 0. That colour hardly counts later, because the taps in
                // warpReference are weighted by the block's alpha.
                double v = weighted ? ws[c] / (wsum >= 1e-5 ? wsum : 1.0) : s[c] / n;
                // The two means round differently for integers: the weighted one to nearest, the
                // plain one down. Samples 1 and 2 give 2 when weighted equally and 1 when
                // unweighted. The ReduceBlocks tests below pin the same two rules.
                if (integer)
                    v = weighted ? std::floor(v + 0.5) : std::floor(v);
                out.rgb[o * 3 + c] = v;
            }
            // Alpha is a plain mean and is truncated for integers, even where the colours are
            // weighted and rounded.
            if (!in.alpha.empty())
                out.alpha[o] = integer ? std::floor(a / n) : a / n;
        }
    return out;
}

// The expected destination: for each pixel the colour and opacity of the
// double-precision reference, or "cleared" (background, alpha 0).
template <class T>
Image warpReference(const Image& src, const DAffineTransform& m, int dw, int dh, bool dstAlpha, double background)
{
    const bool alphaMatters = !src.alpha.empty();
    const bool projective = std::fabs(m.m13) > 1e-6 || std::fabs(m.m23) > 1e-6;
    // Block reduction applies to affine transforms, where the scale is the same over the whole
    // picture. With perspective the factors stay 1 and the footprint is measured pixel by pixel
    // further down.
    int fx = 1, fy = 1;
    double footX = 1, footY = 1;
    if (!projective) {
        // Scale of the inverse at the origin.
        DAffineTransform inv;
        // m leads from destination to source, so its inverse tells how far one source pixel
        // reaches in the destination. The reciprocal of that length is the footprint in source
        // pixels: a shrink by 3.7 gives a length of 1 / 3.7, a footprint of 3.7 and a factor of 3.
        // m must be invertible, as the entries of kWarps are.
        invertTransform(m, inv);
        double x0, y0, x1, y1, x2, y2;
        mapPoint(inv, 0, 0, x0, y0);
        mapPoint(inv, 1, 0, x1, y1);
        mapPoint(inv, 0, 1, x2, y2);
        const double sx = std::hypot(x1 - x0, y1 - y0), sy = std::hypot(x2 - x0, y2 - y0);
        footX = sx <= 1e-6 ? 1 : 1 / sx;
        footY = sy <= 1e-6 ? 1 : 1 / sy;
        // The factor is the footprint cut to a whole number, and at least 1: an enlargement with
        // footprint 0.8 would otherwise give 0 and divide by zero. The footprint itself keeps its
        // fraction, because it is also the width of the coverage box.
        fx = std::max(1, int(footX));
        fy = std::max(1, int(footY));
    }
    const Image red = reduceReference<T>(src, fx, fy, alphaMatters);
    Image out;
    out.w = dw, out.h = dh;
    // Each pixel that leaves the loop through a continue below keeps these values: background
    // colour and, with a destination alpha, opacity 0.
    out.rgb.assign(size_t(dw) * dh * 3, background);
    if (dstAlpha)
        out.alpha.assign(size_t(dw) * dh, 0.0);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double px, py;
            // Pixels are sampled at their centres, hence the half; the offset is taken off again
            // when the source position becomes a sample index.
            mapPoint(m, x + 0.5, y + 0.5, px, py);
            // Positions more than one block outside the source are dropped. The comparison is in
            // source pixels, before the division by the factors.
            if (px < -fx || px > src.w + fx || py < -fy || py > src.h + fy)
                continue;
            // From a source position to an index on the reduced grid. Reduced sample i answers to
            // source position i * fx + 0.5, so with fx = 3 a position of 6.5 gives u = 2 exactly
            // and takes sample 2 with weight 1.
            const double u = (px - 0.5) / fx, v = (py - 0.5) / fy;
            const int i = int(std::floor(u)), j = int(std::floor(v));
            if (i < -1 || i > red.w || j < -1 || j > red.h)
                continue;
            double g = 1;
            // True exactly when one of the four taps i - 1 to i + 2, or its vertical counterpart,
            // falls outside the reduced image. Pixels further in are fully covered and skip the
            // coverage step.
            const bool edge = i < 1 || j < 1 || i >= red.w - 2 || j >= red.h - 2;
            if (edge) {
                double bx = footX, by = footY;
                if (projective) {
                    // With perspective the footprint varies, so it is taken as the distance to
                    // where the next pixel centre maps, capped at one source pixel.
                    double qx, qy;
                    mapPoint(m, x + 1.5, y + 0.5, qx, qy);
                    bx = std::min(1.0, std::hypot(qx - px, qy - py));
                    mapPoint(m, x + 0.5, y + 1.5, qx, qy);
                    by = std::min(1.0, std::hypot(qx - px, qy - py));
                }
                // Coverage is measured against the unreduced source size, because px, py and the
                // footprints are in source pixels. The two axes multiply: half covered in both
                // gives a quarter.
                g = cover(px, bx, src.w) * cover(py, by, src.h);
                if (g <= 0)
                    continue;
            }
            double acc[3] = {}, ba = 0;
            for (int l = -1; l <= 2; ++l)
                for (int k = -1; k <= 2; ++k) {
                    // Taps outside the image repeat the border sample. Only the lookup is clamped;
                    // the weight on the next line uses the unclamped index, so the four weights
                    // along an axis still add up to 1.
                    const int row = std::clamp(j + l, 0, red.h - 1), col = std::clamp(i + k, 0, red.w - 1);
                    double w = kernel(u - (i + k)) * kernel(v - (j + l));
                    const size_t at = size_t(row) * red.w + col;
                    // The tap's alpha goes into its weight, so acc collects premultiplied colour
                    // and ba the interpolated opacity.
                    if (alphaMatters)
                        w *= red.alpha[at] / fullValueOf<T>();
                    ba += w;
                    for (int c = 0; c < 3; ++c)
                        acc[c] += w * red.rgb[at * 3 + c];
                }
            // Without alpha the kernel weights add up to 1 apart from rounding; setting 1 makes
            // interior pixels exactly opaque.
            if (!alphaMatters && !edge)
                ba = 1;
            // Nothing visible is left, so the pixel stays cleared. The test also guards the
            // division by ba, which can drop to zero or below where the negative kernel weights
            // meet the opaque samples.
            if (ba < 1e-5)
                continue;
            // The negative weights can also push ba above 1 beside a transparent area, so the
            // opacity is capped.
            g *= std::min(1.0, ba);
            const size_t o = size_t(y) * dw + x;
            for (int c = 0; c < 3; ++c) {
                // Dividing by ba undoes the premultiplication. With a destination alpha this
                // colour is stored as it is and g goes to the alpha; without one it is blended:
                // colour 200 at g = 0.25 over background 60 gives 95.
                const double colour = acc[c] / ba;
                out.rgb[o * 3 + c] = dstAlpha ? colour : colour * g + background * (1 - g);
            }
            if (dstAlpha)
                out.alpha[o] = g * fullValueOf<T>();
        }
    return out;
}

// The stored form of a reference value.
template <class T>
double stored(double v)
{
    // Cubic overshoot can leave the range, so the reference is clamped for floats too, and
    // integers are rounded half up before clamping.
    if constexpr (std::is_same_v<T, float>)
        return std::clamp(v, 0.0, 1.0);
    else
        return std::clamp(std::floor(v + 0.5), 0.0, fullValueOf<T>());
}

// Integers may differ by one level, since two nearly equal values on either side of a half round
// to neighbouring levels. Floats have no such step and get a small absolute bound.
template <class T>
double tolerance()
{
    return std::is_same_v<T, float> ? 1e-4 : 1.0;
}

// Rotation and scale that leave (cx, cy) where it is. Used from destination to source, a scale
// above 1 shrinks the picture: 2.2 makes one destination pixel step over 2.2 source pixels.
DAffineTransform rotationAbout(double degrees, double cx, double cy, double scale = 1.0)
{
    const double a = degrees * M_PI / 180, c = std::cos(a) * scale, s = std::sin(a) * scale;
    // p' = R (p - centre) + centre, as a row-vector transform.
    return DAffineTransform(c, s, 0, -s, c, 0, cx - c * cx + s * cy, cy - s * cx - c * cy, 1);
}

struct WarpCase {
    const char* name;
    // Leads from destination positions to source positions, so 1.5 on the diagonal is a shrink.
    DAffineTransform m;
    int dw, dh;
};

const WarpCase kWarps[] = {
    {"identity", DAffineTransform(), 150, 110},
    {"translation", DAffineTransform(1, 0, 0, 0, 1, 0, 3.25, -2.5, 1), 160, 120},
    {"enlargement", DAffineTransform(0.8, 0, 0, 0, 0.8, 0, 1, 2, 1), 190, 140},
    {"rotation", rotationAbout(30, 75, 55), 150, 110},
    {"shrink 1.5", DAffineTransform(1.5, 0, 0, 0, 1.5, 0, 0, 0, 1), 100, 75},
    {"shrink 3.7", DAffineTransform(3.7, 0, 0, 0, 3.7, 0, 0.3, 0.1, 1), 45, 32},
    {"shrink 2.2 rotated", rotationAbout(20, 0, 0, 2.2), 80, 70},
    {"projective", DAffineTransform(1.1, 0.05, 0.0012, 0.02, 0.95, 0.0007, -4, 3, 1), 160, 120},
};

template <class T>
class ProjectiveWarpTyped : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t, float>;
// Each TYPED_TEST of this fixture runs once per sample type, with TypeParam as the type.
TYPED_TEST_SUITE(ProjectiveWarpTyped, SampleTypes);

TYPED_TEST(ProjectiveWarpTyped, MatchesTheDoubleReference)
{
    using T = TypeParam;
    for (bool srcAlpha : {false, true})
        for (bool dstAlpha : {false, true}) {
            // Built outside the loop over the transforms, so all of them warp the same picture.
            const Image src = makeImage<T>(150, 110, srcAlpha, 7);
            const PixelPlane srcPlane = toPlane<T>(src);
            for (const WarpCase& c : kWarps) {
                SCOPED_TRACE(testing::Message() << c.name << (srcAlpha ? " src alpha" : "")
                                                << (dstAlpha ? " dst alpha" : ""));
                const double bg = fullValueOf<T>() * 0.25;
                const T background[3] = {T(bg), T(bg), T(bg)};
                PixelPlane dst(dstAlpha ? kRGBA : kRGB, elementCodeOf<T>(), ISize{c.dw, c.dh});
                ASSERT_TRUE(projectiveWarp<T>(srcPlane, dst, dst.rect(), c.m, nullptr, background));
                const Image got = fromPlane<T>(dst, dstAlpha);
                // The reference gets the background after its conversion to T: 255 * 0.25 is
                // 63.75, but the warp is handed 63.
                const Image want = warpReference<T>(src, c.m, c.dw, c.dh, dstAlpha, double(T(bg)));
                double worst = 0, worstAlpha = 0;
                for (size_t i = 0; i < size_t(c.dw) * c.dh; ++i) {
                    // Colour is compared where the expected alpha exceeds 0.5, which for integers
                    // means it rounds to at least one level. Elsewhere the warp may leave any
                    // colour behind, and the alpha comparison alone decides.
                    const bool visible = !dstAlpha || want.alpha[i] > 0.5;
                    if (dstAlpha)
                        worstAlpha = std::max(worstAlpha, std::fabs(got.alpha[i] - stored<T>(want.alpha[i])));
                    if (!visible)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::fabs(got.rgb[i * 3 + k] - stored<T>(want.rgb[i * 3 + k])));
                }
                EXPECT_LE(worst, tolerance<T>());
                EXPECT_LE(worstAlpha, tolerance<T>());
                // A source with alpha is left out because its transparent pixels are not drawn, so
                // their colours would not come back.
                if (std::string(c.name) == "identity" && !srcAlpha) {
                    // Whole positions: weights 0, 1, 0, 0 and full coverage.
                    EXPECT_EQ(got.rgb, src.rgb);
                    if (dstAlpha) {
                        for (double a : got.alpha)
                            ASSERT_EQ(a, fullValueOf<T>());
                    }
                }
            }
        }
}

TYPED_TEST(ProjectiveWarpTyped, UniformSourceBlocksBecomeUniformTiles)
{
    using T = TypeParam;
    PixelPlane src(kRGB, elementCodeOf<T>(), ISize{500, 400});
    const T colour[3] = {fromUnit<T>(0.2), fromUnit<T>(0.6), fromUnit<T>(0.9)};
    for (int k = 0; k < 3; ++k)
        src.channelForWrite(2 + k)->fillRect(src.rect(), &colour[k]);
    // The last pixel centre, (255.5, 191.5), maps to (403.25, 307.25), well inside the 500 x 400
    // source, so no edge coverage comes into play.
    PixelPlane dst(kRGBA, elementCodeOf<T>(), ISize{256, 192});
    // Shrunk by 1.5 and moved in: every destination tile's block lies inside
    // the source, so no tile is sampled (a sampled float tile would carry
    // the rounding of the kernel weights).
    ASSERT_TRUE(projectiveWarp<T>(src, dst, dst.rect(), DAffineTransform(1.5, 0, 0, 0, 1.5, 0, 20, 20, 1), nullptr,
                                   nullptr));
    for (int k = 0; k < 3; ++k) {
        const DataChannel* ch = dst.channel(2 + k);
        for (int t = 0; t < ch->tileCount(); ++t) {
            ASSERT_TRUE(ch->isTileUniform(t)) << "channel " << k << " tile " << t;
            T v{};
            ch->tileValue(t, &v);
            EXPECT_EQ(v, colour[k]);
        }
    }
    // The source has no alpha and covers the whole destination, so the alpha written must be full
    // everywhere.
    T a{};
    EXPECT_TRUE(dst.channel(ChannelId::Alpha)->isUniform(&a));
    EXPECT_EQ(a, T(fullValueOf<T>()));
}

TYPED_TEST(ProjectiveWarpTyped, TransparentSourceLeavesClearedTiles)
{
    using T = TypeParam;
    Image im = makeImage<T>(200, 200, true, 3);
    // The colours stay noisy while the alpha goes to zero, so any colour leaking through would
    // break the uniform background checked below.
    std::fill(im.alpha.begin(), im.alpha.end(), 0.0);
    const PixelPlane src = toPlane<T>(im);
    PixelPlane dst(kRGB, elementCodeOf<T>(), ISize{128, 128});
    const T bg[3] = {fromUnit<T>(0.1), fromUnit<T>(0.2), fromUnit<T>(0.3)};
    ASSERT_TRUE(projectiveWarp<T>(src, dst, dst.rect(), rotationAbout(10, 64, 64), nullptr, bg));
    for (int k = 0; k < 3; ++k) {
        T v{};
        ASSERT_TRUE(dst.channel(2 + k)->isUniform(&v));
        EXPECT_EQ(v, bg[k]);
    }
}

// A noise picture of the given channels with a uniform area of whole tiles
// and, with alpha, an opaque alpha (uniform tiles) holding a band of noise
// and a transparent corner.
template <class T>
PixelPlane noisePlane(uint32_t channels, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    const int n = ChannelSet(channels).count();
    std::vector<T> samples(size_t(w) * h * n);
    for (T& v : samples) {
        // Floats take the top 24 bits over 2^24, which a float holds exactly and which stays below
        // 1. Integers take the top 8 or 16 bits, so the whole range of T occurs.
        if constexpr (std::is_same_v<T, float>)
            v = float(rng() >> 8) / float(1 << 24);
        else
            v = T(rng() >> (32 - 8 * sizeof(T)));
    }
    PixelPlane p(channels, elementCodeOf<T>(), ISize{w, h});
    setData(p, p.rect(), samples.data(), unsigned(size_t(w) * n * sizeof(T)),
            PixelFormat(ChannelSet(channels), elementCodeOf<T>()));
    // The value depends on the channel id (0.25 for id 2, 0.05 for id 7), so neighbouring channels
    // differ and a mix-up of channels shows.
    for (int id = 1; id <= 30; ++id)
        if (ChannelSet(channels).contains(id) && id != ChannelId::Alpha) {
            const T value = fromUnit<T>(0.1 * (id % 7) + 0.05);
            p.channelForWrite(id)->fillRect(IRect{64, 64, 192, 192}, &value);
        }
    // The order matters: the full fill replaces the noise written above, then the band and the
    // corner are laid over it. The corner starts at column 256, so w has to be larger than that.
    if (ChannelSet(channels).contains(ChannelId::Alpha)) {
        DataChannel* alpha = p.channelForWrite(ChannelId::Alpha);
        const T full = T(fullValueOf<T>()), zero = T(0);
        alpha->fillRect(p.rect(), &full);
        // Reuses the interleaved noise: the stride is that of the full rows, of which the single
        // alpha channel takes the first w values.
        setData(*alpha, IRect{0, 150, w, 165}, samples.data(), unsigned(size_t(w) * n * sizeof(T)));
        alpha->fillRect(IRect{256, 0, w, 64}, &zero);
    }
    return p;
}

// The vector kernels give the scalar loops' samples, bit for bit, for every
// element type, three and four colour channels with and without alpha,
// projective, affine and box-reduced transforms, and destination rectangles
// of one pixel, one row or column, a few rows or columns, and across tiles.
TYPED_TEST(ProjectiveWarpTyped, VectorPathEqualsScalarPath)
{
    using T = TypeParam;
    // The last two sets use ids 5 to 8, giving four colour channels, the second of them with
    // alpha.
    const uint32_t channelSets[] = {kRGB, kRGBA, 0x1E0, 0x21E0};
    const DAffineTransform transforms[] = {
        DAffineTransform(1.05, 0.03, 0.0004, -0.04, 1.02, 0.0003, 12, 9, 1),
        rotationAbout(12, 100, 75),
        DAffineTransform(0.7, 0, 0, 0.1, 0.7, 0, 10.3, 7.6, 1),
        DAffineTransform(2.3, 0.1, 0, -0.1, 2.3, 0, 5, 4, 1),
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 1),
    };
    const IRect rects[] = {{0, 0, 1, 1},     {10, 0, 11, 140}, {3, 70, 190, 71}, {3, 70, 190, 73},
                           {70, 3, 73, 150}, {0, 0, 64, 64},   {5, 3, 133, 97},  {61, 61, 200, 150},
                           {0, 0, 200, 150}};
    for (uint32_t channels : channelSets) {
        const PixelPlane src = noisePlane<T>(channels, 320, 240, channels);
        const PixelFormat format(ChannelSet(channels), elementCodeOf<T>());
        const int n = ChannelSet(channels).count();
        for (size_t m = 0; m < std::size(transforms); ++m)
            for (const IRect& r : rects) {
                SCOPED_TRACE(testing::Message() << "channels " << std::hex << channels << std::dec << " transform "
                                                << m << " rect " << r.left << "," << r.top << "," << r.right << ","
                                                << r.bottom);
                std::vector<T> got[2];
                for (int scalar = 0; scalar < 2; ++scalar) {
                    // The first pass leaves the pointer null and runs with the current SIMD level;
                    // the second holds the scope, which ends with the iteration, so scalar mode
                    // does not reach the next rectangle.
                    std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
                    PixelPlane dst(channels, elementCodeOf<T>(), ISize{200, 150});
                    ASSERT_TRUE(projectiveWarp<T>(src, dst, r, transforms[m], nullptr, nullptr));
                    got[scalar].resize(size_t(200) * 150 * n);
                    // The whole plane is read back, not just r, so a write outside the rectangle
                    // on one path shows as well.
                    getData(dst, dst.rect(), got[scalar].data(), unsigned(200 * n * sizeof(T)), format);
                }
                // Comparing bytes tells 0.0 from -0.0, which == would not.
                for (size_t i = 0; i < got[0].size(); ++i)
                    if (std::memcmp(&got[0][i], &got[1][i], sizeof(T)) != 0)
                        FAIL() << "sample " << i % n << " of pixel " << i / n << ": vector " << +got[0][i]
                               << ", scalar " << +got[1][i];
            }
    }
}

// Degenerate transforms draw nothing beyond clearing the rectangle and never crash;
// transforms that fold over the horizon keep every sample finite and in range.
TEST(ProjectiveWarp, DegenerateTransformsDrawNothing)
{
    const Image im = makeImage<uint8_t>(120, 90, false, 1);
    const PixelPlane src = toPlane<uint8_t>(im);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // In turn: all zeros, two proportional rows, a NaN and an infinity on the diagonal, and a NaN
    // in m33.
    const DAffineTransform singular[] = {
        DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0),
        DAffineTransform(1, 2, 0, 2, 4, 0, 5, 5, 1),
        DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1),
        DAffineTransform(1, 0, 0, 0, inf, 0, 0, 0, 1),
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, nan),
    };
    const uint8_t bg[3] = {10, 20, 30};
    for (const auto& m : singular) {
        PixelPlane dst(kRGBA, ElementType::UInt8, ISize{100, 80});
        const uint8_t full = 255;
        // The alpha starts full so that the zero read below can only come from the warp clearing
        // the rectangle.
        dst.channelForWrite(ChannelId::Alpha)->fillRect(dst.rect(), &full);
        EXPECT_TRUE(projectiveWarp<uint8_t>(src, dst, dst.rect(), m, nullptr, bg));
        uint8_t a = 1;
        EXPECT_TRUE(dst.channel(ChannelId::Alpha)->isUniform(&a));
        EXPECT_EQ(a, 0);
    }
    // The horizon w = 0 crosses the destination (w = 1 - x / 50).
    const DAffineTransform horizon(1, 0, -0.02, 0, 1, 0, 0, 0, 1);
    // Columns 49 and 50 have w = 0.01 and -0.01, so their source positions jump from x = 4950 to x
    // = -5050. The call has to get through that and return true.
    PixelPlane dst(kRGB, ElementType::UInt8, ISize{100, 80});
    EXPECT_TRUE(projectiveWarp<uint8_t>(src, dst, dst.rect(), horizon, nullptr, bg));
}

TEST(ProjectiveWarp, RectanglesOutsideAndMismatchedPlanes)
{
    const Image im = makeImage<uint16_t>(80, 60, false, 2);
    const PixelPlane src = toPlane<uint16_t>(im);
    const uint16_t bg[3] = {1, 2, 3};

    // A destination rectangle outside the plane: true, nothing changed.
    PixelPlane dst(kRGB, ElementType::UInt16, ISize{64, 64});
    EXPECT_TRUE(projectiveWarp<uint16_t>(src, dst, IRect{100, 100, 200, 200}, DAffineTransform(), nullptr, bg));
    // Starts at a value other than the expected one, so the check cannot pass on a variable that
    // was left unwritten.
    uint16_t v = 9;
    EXPECT_TRUE(dst.channel(ChannelId::Red)->isUniform(&v));
    EXPECT_EQ(v, 0);

    // Mapped wholly outside the source: the background only.
    EXPECT_TRUE(projectiveWarp<uint16_t>(src, dst, dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, 500, 0, 1),
                                          nullptr, bg));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(dst.channel(2 + k)->isUniform(&v));
        // The three background values differ, so this also pins which value goes to which channel.
        EXPECT_EQ(v, bg[k]);
    }

    // A destination of another element type is refused untouched.
    PixelPlane wrong(kRGB, ElementType::UInt8, ISize{64, 64});
    EXPECT_FALSE(projectiveWarp<uint16_t>(src, wrong, wrong.rect(), DAffineTransform(), nullptr, bg));
    uint8_t b = 7;
    EXPECT_TRUE(wrong.channel(ChannelId::Red)->isUniform(&b));
    EXPECT_EQ(b, 0);

    // Planes of one pixel and one row or column.
    for (ISize size : {ISize{1, 1}, ISize{1, 37}, ISize{37, 1}}) {
        // With so few samples the cubic taps reach past the picture at each position, so this
        // exercises border handling throughout.
        Image tiny = makeImage<uint16_t>(size.w, size.h, true, 5);
        const PixelPlane s = toPlane<uint16_t>(tiny);
        PixelPlane d(kRGBA, ElementType::UInt16, ISize{size.w + 3, size.h + 3});
        EXPECT_TRUE(projectiveWarp<uint16_t>(s, d, d.rect(), rotationAbout(15, 0, 0, 0.7), nullptr, nullptr));
    }
}

TEST(ProjectiveWarp, InPlaceReadsThePictureAsItWas)
{
    const PixelPlane src = toPlane<uint8_t>(makeImage<uint8_t>(150, 110, true, 12));
    const DAffineTransform m = rotationAbout(12, 75, 55, 0.9);
    PixelPlane separate(ChannelSet(kRGBA), ElementType::UInt8, src.size());
    ASSERT_TRUE(projectiveWarp<uint8_t>(src, separate, separate.rect(), m, nullptr, nullptr));
    // The same plane is passed as source and destination. The rotation makes pixels read from
    // places other than their own, so reading samples already overwritten would show against the
    // separate run.
    PixelPlane same = src;
    ASSERT_TRUE(projectiveWarp<uint8_t>(same, same, same.rect(), m, nullptr, nullptr));
    const Image a = fromPlane<uint8_t>(separate, true), b = fromPlane<uint8_t>(same, true);
    ASSERT_EQ(a.alpha, b.alpha);
    // Colours count where something was drawn (elsewhere only the alpha is
    // cleared, and the old colours stay).
    for (size_t i = 0; i < a.alpha.size(); ++i) {
        if (a.alpha[i] > 0) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a.rgb[i * 3 + c], b.rgb[i * 3 + c]) << i;
        }
    }
}

TEST(ProjectiveWarp, CancelledProgressReturnsFalse)
{
    const PixelPlane src = toPlane<uint8_t>(makeImage<uint8_t>(200, 200, false, 4));
    PixelPlane dst(kRGB, ElementType::UInt8, ISize{200, 200});
    ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(projectiveWarp<uint8_t>(src, dst, dst.rect(), rotationAbout(5, 100, 100), &progress, nullptr));
    // Leaving early must still close the progress stages it opened, so the caller's nesting is
    // back at zero.
    EXPECT_EQ(progress.stageDepth(), 0);
}

TEST(ProjectedBounds, ConvexImagesAndScaleAtOrigin)
{
    const DAffineTransform m(2, 0, 0, 0, 3, 0, 10, -5, 1);
    // The corner (4, 4) maps to (18, 7), and (0, 0) to (10, -5).
    EXPECT_EQ(projectedBounds(IRect{0, 0, 4, 4}, IRect{0, 0, 100, 100}, m, DAffineTransform()),
              (IRect{10, -5, 19, 8})); // maxima raised above 18 and 7
    double sx = 0, sy = 0;
    projectiveScaleAtOrigin(m, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(sy, 3.0);
    const DAffineTransform p(1, 0, 0.5, 0, 1, 0, 0, 0, 1); // (1, 0) -> (0.5, 0)
    // At (1, 0) the divisor is 1 * 0.5 + 1 = 1.5, so the unit step along x shrinks to 1 / 1.5. At
    // (0, 1) it is 1 and the step keeps its length.
    projectiveScaleAtOrigin(p, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(sy, 1.0);
}

// An outside oracle for the pixel-centre convention and the kernel: OpenCV's
// warpProjective with INTER_CUBIC (also a = -0.75) on a smooth float
// picture, away from the borders. OpenCV maps pixel indices, ours pixel
// centres: its matrix is (index -> +0.5) * ours * (-0.5), column vectors.
// It rounds source positions to 1/32 pixel, hence the tolerance.
TEST(ProjectiveWarp, AgreesWithOpenCVInsideThePicture)
{
    const int w = 160, h = 120;
    cv::Mat src(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                src.at<cv::Vec3f>(y, x)[c] = float(0.5 + 0.4 * std::sin(0.09 * x * (c + 1) + 0.05 * y));
    PixelPlane plane(kRGB, ElementType::Float, ISize{w, h});
    setData(plane, plane.rect(), src.data, unsigned(w * 3 * sizeof(float)), PixelFormat(ChannelSet(kRGB), ElementType::Float));

    const DAffineTransform cases[] = {rotationAbout(25, 80, 60), DAffineTransform(0.9, 0.05, 0.0008, -0.03, 1.05, 0.0005, 6, -4, 1)};
    for (const DAffineTransform& m : cases) {
        PixelPlane dst(kRGB, ElementType::Float, ISize{w, h});
        ASSERT_TRUE(projectiveWarp<float>(plane, dst, dst.rect(), m, nullptr, nullptr));
        cv::Mat got(h, w, CV_32FC3);
        getData(dst, dst.rect(), got.data, unsigned(w * 3 * sizeof(float)), PixelFormat(ChannelSet(kRGB), ElementType::Float));

        // Transposed on the way in: DAffineTransform multiplies row vectors, OpenCV column
        // vectors.
        const cv::Matx33d t(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33);
        const cv::Matx33d in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
        cv::Mat want;
        // The matrix already leads from destination to source, so WARP_INVERSE_MAP is needed;
        // without the flag OpenCV would invert it first.
        cv::warpPerspective(src, want, cv::Mat(out * t * in), src.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar(-1, -1, -1));
        int compared = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double px, py;
                mapPoint(m, x + 0.5, y + 0.5, px, py);
                // Four pixels of margin keep the 4 x 4 taps inside the picture, away from the
                // border value -1 and from edge coverage.
                if (px < 4 || py < 4 || px > w - 4 || py > h - 4)
                    continue; // borders: OpenCV has no edge coverage
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got.at<cv::Vec3f>(y, x)[c], want.at<cv::Vec3f>(y, x)[c], 4e-3) << x << "," << y;
                ++compared;
            }
        // Guards against a transform that maps most pixels into the skipped margin and leaves
        // little to compare.
        EXPECT_GT(compared, w * h / 2);
    }
}

// reduceBlocks: means of fx x fy blocks with the true sample count of the
// shorter last column and row, truncated for integers.
template <class T>
void checkReduce(int fx, int fy, int w, int h, int channels)
{
    std::mt19937 rng(unsigned(fx * 131 + fy * 17 + w));
    std::uniform_real_distribution<double> dist(0, 1);
    std::vector<T> data(size_t(w) * h * channels);
    for (T& v : data)
        v = fromUnit<T>(dist(rng));
    // reduceBlocks overwrites data with its results, so the expected means need a copy of the
    // input.
    const std::vector<T> in = data;
    std::vector<BlockSum<T>> sums;
    reduceBlocks(fx, fy, w, h, data.data(), sums, channels);
    const int bw = (w + fx - 1) / fx, bh = (h + fy - 1) / fy;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
            for (int c = 0; c < channels; ++c) {
                double s = 0, n = 0;
                for (int y = by * fy; y < std::min(h, by * fy + fy); ++y)
                    for (int x = bx * fx; x < std::min(w, bx * fx + fx); ++x, ++n)
                        s += double(in[(size_t(y) * w + x) * channels + c]);
                // The results keep the row stride of the input: block (bx, by) lies at by * w +
                // bx, not at by * bw + bx.
                const double got = double(data[(size_t(by) * w + bx) * channels + c]);
                if constexpr (std::is_same_v<T, float>)
                    ASSERT_NEAR(got, s / n, 1e-5);
                else
                    ASSERT_EQ(got, std::floor(s / n)) << bx << "," << by;
            }
}

TEST(ReduceBlocks, BlockMeansWithShorterEdgeBlocks)
{
    // Each row is fx, fy, w, h and channels. 2 x 2 over 7 x 5 leaves a corner block of a single
    // sample, and 5 x 5 over 3 x 2 puts all six samples into one block.
    const int sizes[][5] = {{2, 2, 7, 5, 3}, {3, 1, 10, 4, 1}, {1, 4, 5, 9, 2}, {4, 3, 4, 3, 4}, {5, 5, 3, 2, 1},
                            {2, 2, 9, 6, 4}, {8, 4, 70, 9, 4}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " of " << s[2] << "x" << s[3]);
        checkReduce<uint8_t>(s[0], s[1], s[2], s[3], s[4]);
        checkReduce<uint16_t>(s[0], s[1], s[2], s[3], s[4]);
        checkReduce<float>(s[0], s[1], s[2], s[3], s[4]);
    }
}

TEST(ReduceBlocks, SixteenBitSumsBeyondThirtyTwoBits)
{
    // 300 x 300 samples of 65535 in one block: 5.9e9 overflows 32 bits.
    const int n = 300;
    std::vector<uint16_t> data(size_t(n) * n, 65535);
    std::vector<BlockSum<uint16_t>> sums;
    reduceBlocks(n, n, n, n, data.data(), sums, 1);
    // A sum wrapped at 32 bits would give 17813 here instead.
    EXPECT_EQ(data[0], 65535);
}

TEST(ReduceBlocks, WeightedMeansRoundAndFallBackOnZeroWeight)
{
    // One 2x2 block: colour 100, 200, 50, 0 with alpha 255, 0, 255, 0.
    std::vector<uint8_t> data = {100, 200, 50, 0};
    const std::vector<uint8_t> alpha = {255, 0, 255, 0};
    std::vector<double> s, ws;
    reduceBlocksWeighted<uint8_t>(2, 2, 2, 2, data.data(), s, alpha.data(), ws, 1);
    EXPECT_EQ(data[0], 75); // (100 + 50) / 2
    // Zero weight: the weighted sum (0) divided by 1.
    std::vector<uint8_t> dark = {100, 200, 50, 0};
    const std::vector<uint8_t> none = {0, 0, 0, 0};
    reduceBlocksWeighted<uint8_t>(2, 2, 2, 2, dark.data(), s, none.data(), ws, 1);
    EXPECT_EQ(dark[0], 0);
    // 16-bit half weights round half away from zero: (1 + 2) / 2 = 1.5 -> 2.
    std::vector<uint16_t> d16 = {1, 2};
    const std::vector<uint16_t> a16 = {65535, 65535};
    reduceBlocksWeighted<uint16_t>(2, 1, 2, 1, d16.data(), s, a16.data(), ws, 1);
    // Both weights are full, so the mean is exactly 1.5. The unweighted reduction would truncate
    // it to 1.
    EXPECT_EQ(d16[0], 2);
}

} // namespace

} // namespace ProjectiveWarpTestFile
