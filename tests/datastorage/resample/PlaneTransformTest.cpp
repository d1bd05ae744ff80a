// Plane resampling (colour and alpha together) by nearest neighbour and
// alpha-weighted bilinear interpolation against a double-precision reference
// written here (alpha-weighted block means on the source grid, edge
// coverage), for three sample types and four transforms; the opaque interior
// also against OpenCV's warpAffine / warpPerspective. Also: identity exact,
// a transparent pixel adds no colour, uniform tiles, a destination without
// alpha composited over the background, refused planes, degenerate
// transforms and cancellation; the 256-bit row kernels give the scalar bits.

#include "datastorage/resample/PlaneTransform.h"
#include "datastorage/resample/TransformRows.h"
#include "datastorage/simd/SimdLevel.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneTransformTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Bit n stands for channel id n: 0x201c has bits 2, 3, 4 and 13 set, the ids used for red, green,
// blue and alpha throughout these tests. kRGB lacks bit 13.
constexpr uint32_t kRGBA = 0x201c;
constexpr uint32_t kRGB = 0x1c;

// The sample value that stands for 1.0, used to move between stored samples and the 0..1 scale.
template <class T>
double fullOf()
{
    return std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
}

template <class T>
int typeOf()
{
    return std::is_same_v<T, uint8_t> ? ElementType::UInt8 : std::is_same_v<T, uint16_t> ? ElementType::UInt16
                                                                                         : ElementType::Float;
}

// Turns a 0..1 value into a sample. Integers round halves away from zero, so 0.5 becomes 127.5 and
// then 128 in 8 bits; floats are not rounded to steps. Nothing is clamped, so the caller has to
// stay within 0..1.
template <class T>
T store(double unit)
{
    const double v = unit * fullOf<T>();
    return std::is_same_v<T, float> ? T(v) : T(std::lround(v));
}

// Channels as doubles on the sample scale, ids 2, 3, 4, 13.
struct Picture {
    int w = 0, h = 0;
    // Row by row, sample (x, y) at y * w + x; c[3] is alpha and the colours are not premultiplied.
    std::vector<double> c[4];
};

// Each value passes through store<T> before it is kept as a double, so the reference starts from
// exactly the samples that planeOf puts into the plane and not from unrounded ones.
template <class T>
Picture picture(int w, int h)
{
    Picture p;
    p.w = w, p.h = h;
    for (auto& c : p.c)
        c.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The waves stay between 0.1 and 0.9 of full scale, so store cannot overflow, and they
            // run at a different frequency in each channel, which makes swapped channels show.
            for (int k = 0; k < 3; ++k)
                p.c[k][i] = double(store<T>(0.5 + 0.4 * std::sin(0.06 * x * (k + 1) + 0.05 * y)));
            double a = 1.0; // opaque left part, then a ramp, a transparent hole
            // The ramp runs down the rows: 1.0 at y = 0, about 0.01 at y = 50, and below zero at y
            // = 60, where the clamp makes it fully transparent.
            if (x > w / 2)
                a = std::clamp(0.3 + 0.7 * std::cos(0.04 * y), 0.0, 1.0);
            // An 11 x 11 hole inside the opaque part; it comes after the ramp so that it wins over
            // the value set before.
            if (std::abs(x - w / 4) < 6 && std::abs(y - h / 2) < 6)
                a = 0;
            p.c[3][i] = double(store<T>(a));
        }
    return p;
}

// Builds a plane holding just the channels in set; with kRGB the alpha is dropped and the plane
// has none.
template <class T>
PixelPlane planeOf(const Picture& p, uint32_t set = kRGBA)
{
    PixelPlane plane(ChannelSet(set), typeOf<T>(), ISize{p.w, p.h});
    const int ids[] = {2, 3, 4, 13};
    for (int k = 0; k < 4; ++k) {
        if (!plane.hasChannel(ids[k]))
            continue;
        std::vector<T> v(p.c[k].size());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = T(p.c[k][i]);
        // The stride is in bytes, hence the sizeof(T). The conversion to T above loses nothing,
        // because picture already rounded the values to T.
        setData(*plane.channelForWrite(ids[k]), plane.rect(), v.data(), unsigned(p.w * sizeof(T)), CopyThreads::Caller);
    }
    return plane;
}

// Copies one channel out as doubles, which hold all three sample types exactly, so comparisons on
// the result are as strict as on the samples. The plane must have the channel, since its pointer
// is dereferenced unchecked.
template <class T>
std::vector<double> read(const PixelPlane& plane, int id)
{
    std::vector<T> v(size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), v.data(), unsigned(plane.width() * sizeof(T)), CopyThreads::Caller);
    return std::vector<double>(v.begin(), v.end());
}

// Maps a destination point to the source with row vectors: (u, v, 1) times the matrix, so the
// offsets sit in m31 and m32 and the perspective terms in m13 and m23. w is not checked for zero;
// for the transforms used with it here w stays at 1 or above.
void mapPoint(const DAffineTransform& m, double u, double v, double& x, double& y)
{
    const double w = m.m13 * u + m.m23 * v + m.m33;
    x = (m.m11 * u + m.m21 * v + m.m31) / w;
    y = (m.m12 * u + m.m22 * v + m.m32) / w;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -0.5 becomes -1. A position of -0.5 is
// therefore already off the picture.
double roundAway(double v) { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// The offsets are chosen so that (cx, cy) maps to itself: x = c cx - s cy + (cx - c cx + s cy) =
// cx.
DAffineTransform rotationAbout(double degrees, double cx, double cy)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return DAffineTransform(c, s, 0, -s, c, 0, cx - c * cx + s * cy, cy - s * cx - c * cy, 1);
}

// m goes from destination to source, the inverse of what is seen: the case named scale0.25 holds
// the factor 4.
struct TransformCase {
    const char* name;
    DAffineTransform m;
};

// The translation has fractions on both axes and so exercises the interpolation weights, the
// factor 4 brings in 4 x 4 block averaging, and only the last case has a w that varies.
const TransformCase kTransforms[] = {
    {"translation", DAffineTransform(1, 0, 0, 0, 1, 0, 7.3, -4.6, 1)},
    {"rotation30", rotationAbout(30, 90, 70)},
    {"scale0.25", DAffineTransform(4, 0, 0, 0, 4, 0, 0, 0, 1)},
    {"perspective", DAffineTransform(0.9, 0.05, 0.0009, -0.03, 1.05, 0.0006, 6, -4, 1)},
};

// The reference of one destination pixel into a destination with alpha:
// {r, g, b, a} on the sample scale, or alpha 0 where the pixel keeps its
// initialisation.
template <class T>
std::vector<double> reference(const Picture& s, const DAffineTransform& m, bool bilinear, int x, int y)
{
    const double full = fullOf<T>();
    double X, Y;
    // Pixel centres are mapped, not corners; taking 0.5 off the result gives an index again.
    mapPoint(m, x + 0.5, y + 0.5, X, Y);
    const std::vector<double> none = {0, 0, 0, 0};
    if (!bilinear) {
        // With the translation case, destination (0, 0) maps to (7.8, -4.1). That gives column 7
        // but row -5, which is off the picture, so the pixel keeps its initialisation.
        const double i = roundAway(X - 0.5), j = roundAway(Y - 0.5);
        if (i < 0 || j < 0 || i >= s.w || j >= s.h)
            return none;
        const size_t at = size_t(j) * s.w + size_t(i);
        if (s.c[3][at] == 0)
            return none;
        return {s.c[0][at], s.c[1][at], s.c[2][at], s.c[3][at]};
    }
    // footX and footY measure how far one destination step reaches in the source; fx and fy are
    // the whole block sizes averaged beforehand.
    const bool projective = std::fabs(m.m13) > 1e-6 || std::fabs(m.m23) > 1e-6;
    int fx = 1, fy = 1;
    double footX = 1, footY = 1;
    if (!projective) {
        footX = std::hypot(m.m11, m.m12), footY = std::hypot(m.m21, m.m22);
        // The lower limit of 1 matters for rotations too: the computed row length may come out
        // slightly under 1, and truncation would give a block size of 0.
        fx = std::max(1, int(footX)), fy = std::max(1, int(footY));
    } else {
        // Under perspective the step differs from pixel to pixel, so it is measured to the mapped
        // right and lower neighbours and capped at 1. The blocks stay 1 x 1: no averaging
        // beforehand.
        double qx, qy;
        mapPoint(m, x + 1.5, y + 0.5, qx, qy);
        footX = std::min(1.0, std::hypot(qx - X, qy - Y));
        mapPoint(m, x + 0.5, y + 1.5, qx, qy);
        footY = std::min(1.0, std::hypot(qx - X, qy - Y));
    }
    // Points more than one block outside the picture cannot take part in any blend.
    if (X < -fx || X > s.w + fx || Y < -fy || Y > s.h + fy)
        return none;
    // Rounded up, so a partial last block counts: 170 columns in blocks of 4 give 43, the last one
    // only 2 wide.
    const int gw = (s.w + fx - 1) / fx, gh = (s.h + fy - 1) / fy;
    // Block (k, l): alpha-weighted colour means (rounded for integers), the
    // plain alpha mean (truncated for integers).
    auto block = [&](int k, int l) {
        std::vector<double> out(4, 0.0);
        double weight = 0, alphaSum = 0;
        int count = 0;
        double sums[3] = {0, 0, 0};
        // The limits cut the last block at the picture's edge; count then holds the samples really
        // summed, which the alpha mean below divides by.
        for (int r = l * fy; r < std::min(s.h, (l + 1) * fy); ++r)
            for (int q = k * fx; q < std::min(s.w, (k + 1) * fx); ++q, ++count) {
                const size_t i = size_t(r) * s.w + q;
                const double e = s.c[3][i] / full;
                for (int c = 0; c < 3; ++c)
                    sums[c] += s.c[c][i] * e;
                weight += e;
                alphaSum += s.c[3][i];
            }
        const bool integer = !std::is_same_v<T, float>;
        for (int c = 0; c < 3; ++c) {
            // A block whose total weight is under 1e-5 keeps its raw sums, so a fully transparent
            // block gives 0 rather than 0 / 0. The 1e-300 does the same job for single-sample
            // blocks.
            const double v = fx * fy == 1 ? sums[c] / std::max(weight, 1e-300) : (weight >= 1e-5 ? sums[c] / weight : sums[c]);
            // A 1 x 1 block takes the stored colour as it is, whatever its alpha, so no rounding
            // creeps in when nothing is averaged.
            out[c] = fx * fy == 1 ? s.c[c][size_t(l) * s.w + k] : (integer ? roundAway(v) : v);
        }
        // Colour means are rounded but alpha means are cut off: eight samples of 255 and eight of
        // 0 average 127.5 and give 127.
        out[3] = integer ? std::trunc(alphaSum / count) : alphaSum / count;
        return out;
    };
    // Position on the block grid. For the factor 4, destination column 0 maps to X = 2, so u =
    // 0.375: blocks 0 and 1 weigh 0.625 and 0.375.
    const double u = (X - 0.5) / fx, v = (Y - 0.5) / fy;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    if (i < -1 || i > gw || j < -1 || j > gh)
        return none;
    const double a = u - i, b = v - j;
    // True when at least one of the four neighbours would lie outside the grid. Only then can the
    // footprint hang over the border and coverage matter.
    const bool edge = i < 0 || j < 0 || i >= gw - 1 || j >= gh - 1;
    // Neighbours beyond the grid repeat the border block, so the colour does not fade there; the
    // fading is left to the coverage.
    const int i0 = std::clamp(i, 0, gw - 1), i1 = std::clamp(i + 1, 0, gw - 1);
    const int j0 = std::clamp(j, 0, gh - 1), j1 = std::clamp(j + 1, 0, gh - 1);
    const std::vector<double> n[4] = {block(i0, j0), block(i1, j0), block(i0, j1), block(i1, j1)};
    double w[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
    double A = 0;
    for (int k = 0; k < 4; ++k) {
        // Weighting by alpha keeps transparent neighbours out of the colour. The sum A is at the
        // same time the interpolated alpha on the 0..1 scale.
        w[k] *= n[k][3] / full;
        A += w[k];
    }
    double cover = 1;
    if (edge) {
        // The share of a footprint of width f, centred at p, that lies within 0..size. With p =
        // 0.25 and f = 1 a quarter hangs out on the left, which leaves 0.75.
        auto axis = [](double p, double f, double size) {
            double c = 1;
            if (p + f / 2 > size)
                c = 1 - (p + f / 2 - size) / f;
            else if (p - f / 2 < 0)
                c = 1 - (0 - (p - f / 2)) / f;
            return std::clamp(c, 0.0, 1.0);
        };
        cover = axis(X, footX, s.w) * axis(Y, footY, s.h);
    }
    // Written as negated comparisons so that a NaN in either value also ends here. The limit on A
    // prevents a division by almost nothing below.
    if (!(cover > 0) || !(A > 1e-5))
        return none;
    std::vector<double> out(4);
    for (int c = 0; c < 3; ++c) {
        double raw = 0;
        for (int k = 0; k < 4; ++k)
            raw += w[k] * n[k][c];
        // Dividing by A takes the alpha weight out again. Coverage is applied to the alpha alone,
        // so border pixels get more transparent but not darker.
        out[c] = raw / A;
    }
    out[3] = cover * A * full;
    return out;
}

// Calls the variant that matches the source's sample type, over the whole of dst and with no
// background given, and passes its verdict on.
bool transformOk(const PixelPlane& src, PixelPlane& dst, const DAffineTransform& m, bool bilinear,
                 ProgressData* progress = nullptr)
{
    // The argument is there only for its type, from which T is deduced; its value is not used.
    auto run = [&](auto zero) {
        using T = decltype(zero);
        return bilinear ? bilinearTransformPlane<T>(src, dst, dst.rect(), m, progress, nullptr)
                        : nearestTransformPlane<T>(src, dst, dst.rect(), m, progress, nullptr);
    };
    switch (src.commonType()) {
    case ElementType::UInt8:
        return run(uint8_t(0));
    case ElementType::UInt16:
        return run(uint16_t(0));
    default:
        return run(0.0f);
    }
}


// Compares every pixel of a 170 x 130 destination with reference(), for each of the four
// transforms. The ASSERTs leave only this function, so the caller still goes on to the next sample
// type.
template <class T>
void checkAgainstReference(bool bilinear)
{
    const int w = 170, h = 130;
    const Picture s = picture<T>(w, h);
    const PixelPlane source = planeOf<T>(s);
    for (const TransformCase& c : kTransforms) {
        SCOPED_TRACE(c.name);
        PixelPlane dst(ChannelSet(kRGBA), typeOf<T>(), ISize{w, h});
        ASSERT_TRUE(transformOk(source, dst, c.m, bilinear));
        std::vector<double> got[4] = {read<T>(dst, 2), read<T>(dst, 3), read<T>(dst, 4), read<T>(dst, 13)};
        // On the sample scale: one step in 8 bits, three of 65535 in 16 bits, 0.0002 of full scale
        // in float.
        const double tol = std::is_same_v<T, float> ? 2e-4 : std::is_same_v<T, uint8_t> ? 1.0 : 3.0;
        int drawn = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::vector<double> want = reference<T>(s, c.m, bilinear, x, y);
                const size_t i = size_t(y) * w + x;
                // Alpha is checked before the skip below, so pixels that must stay undrawn are
                // held to 0 as well.
                ASSERT_NEAR(got[3][i], want[3], tol) << "alpha at " << x << "," << y;
                if (want[3] < 0.02 * fullOf<T>())
                    continue; // colour divided by a vanishing weight
                ++drawn;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(got[k][i], want[k], tol) << k << " at " << x << "," << y;
            }
        // Guards against a comparison that passes because nearly nothing was drawn. The limit is
        // 22100 / 30 = 736 pixels; the quarter-size picture covers about 1381, less its
        // transparent parts.
        EXPECT_GT(drawn, w * h / 30); // the quarter-size picture covers a sixteenth
    }
}

} // namespace

TEST(PlaneTransform, MatchesTheDoublePrecisionReference)
{
    for (bool bilinear : {false, true}) {
        SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
        checkAgainstReference<uint8_t>(bilinear);
        checkAgainstReference<uint16_t>(bilinear);
        checkAgainstReference<float>(bilinear);
    }
}

// Each centre maps onto itself, so in the bilinear case one sample has weight 1 and the rest 0,
// and no tolerance is needed.
TEST(PlaneTransform, IdentityIsExact)
{
    const Picture s = picture<uint8_t>(150, 90);
    const PixelPlane source = planeOf<uint8_t>(s);
    for (bool bilinear : {false, true}) {
        PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, source.size());
        ASSERT_TRUE(transformOk(source, dst, DAffineTransform(), bilinear));
        for (int id : {2, 3, 4, 13}) {
            const std::vector<double> got = read<uint8_t>(dst, id), want = read<uint8_t>(source, id);
            // The source alpha decides where colour counts: a fully transparent pixel is not
            // drawn, so its colour need not match.
            const std::vector<double> a = read<uint8_t>(source, 13);
            for (size_t i = 0; i < got.size(); ++i)
                if (id == 13 || a[i] > 0) {
                    ASSERT_EQ(got[i], want[i]) << bilinear << " " << id << " at " << i;
                }
        }
    }
}

// OpenCV maps pixel indices, we map centres: its matrix is (+0.5) * ours *
// (-0.5), column vectors. An opaque float picture, away from the border.
TEST(PlaneTransform, AgreesWithOpenCVOnAnOpaquePicture)
{
    const int w = 200, h = 150;
    cv::Mat src(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                src.at<cv::Vec3f>(y, x)[c] = float(0.5 + 0.4 * std::sin(0.05 * x * (c + 1) + 0.04 * y));
    // The source has no alpha channel and is treated as opaque, while the destination below does
    // have one.
    PixelPlane plane(ChannelSet(kRGB), ElementType::Float, ISize{w, h});
    for (int c = 0; c < 3; ++c) {
        std::vector<float> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = src.at<cv::Vec3f>(y, x)[c];
        setData(*plane.channelForWrite(2 + c), plane.rect(), v.data(), unsigned(w * 4), CopyThreads::Caller);
    }
    for (const TransformCase& c : kTransforms) {
        if (std::string(c.name) == "scale0.25")
            continue; // OpenCV does not pre-average a shrink
        SCOPED_TRACE(c.name);
        PixelPlane dst(ChannelSet(kRGBA), ElementType::Float, ISize{w, h});
        ASSERT_TRUE(transformOk(plane, dst, c.m, true));
        // Matx33d is filled row by row, so listing m11, m21, m31 first transposes our matrix from
        // row to column vectors.
        const cv::Matx33d t(c.m.m11, c.m.m21, c.m.m31, c.m.m12, c.m.m22, c.m.m32, c.m.m13, c.m.m23, c.m.m33);
        const cv::Matx33d in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
        cv::Mat want;
        // The matrix already leads from destination to source; WARP_INVERSE_MAP tells OpenCV to
        // use it as given instead of inverting it first. warpAffine takes only the upper two rows.
        if (c.m.m13 == 0 && c.m.m23 == 0)
            cv::warpAffine(src, want, cv::Mat(out * t * in).rowRange(0, 2), src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
        else
            cv::warpPerspective(src, want, cv::Mat(out * t * in), src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
        int compared = 0;
        for (int k = 0; k < 3; ++k) {
            const std::vector<double> got = read<float>(dst, 2 + k);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double px, py;
                    mapPoint(c.m, x + 0.5, y + 0.5, px, py);
                    // Near the border the two differ by design: here the edge shows in alpha
                    // coverage, while OpenCV blends in its border colour.
                    if (px < 3 || py < 3 || px > w - 3 || py > h - 3)
                        continue;
                    // The steepest channel changes by about 0.4 x 0.15 = 0.06 per pixel, so 4e-3
                    // corresponds to a shift of roughly a fifteenth of a pixel.
                    ASSERT_NEAR(got[size_t(y) * w + x], want.at<cv::Vec3f>(y, x)[k], 4e-3) << x << "," << y;
                    ++compared;
                }
        }
        // Three channels of w * h pixels are candidates, so more than a third must have passed the
        // border test.
        EXPECT_GT(compared, w * h);
    }
}

// Two opaque red pixels around a transparent black one: halfway between
// them the colour stays red, only the alpha drops.
TEST(PlaneTransform, ATransparentPixelAddsNoColour)
{
    PixelPlane src(ChannelSet(kRGBA), ElementType::UInt8, ISize{3, 1});
    const uint8_t red[3] = {255, 0, 255}, alpha[3] = {255, 0, 255}, zero[3] = {0, 0, 0};
    setData(*src.channelForWrite(2), src.rect(), red, 3, CopyThreads::Caller);
    setData(*src.channelForWrite(3), src.rect(), zero, 3, CopyThreads::Caller);
    setData(*src.channelForWrite(4), src.rect(), zero, 3, CopyThreads::Caller);
    setData(*src.channelForWrite(13), src.rect(), alpha, 3, CopyThreads::Caller);
    PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, ISize{1, 1});
    // The centre 0.5 moves to X = 1.0, halfway between pixels 0 and 1. Only pixel 0 has alpha, so
    // the summed weight is 0.5: red is 127.5 / 0.5 = 255, and alpha is 127.5, rounded to 128.
    ASSERT_TRUE(bilinearTransformPlane<uint8_t>(src, dst, dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, 0.5, 0, 1),
                                                nullptr, nullptr));
    EXPECT_EQ(read<uint8_t>(dst, 2)[0], 255);
    EXPECT_EQ(read<uint8_t>(dst, 13)[0], 128); // half of the footprint is transparent
}

// A destination without alpha: the colour over the background.
TEST(PlaneTransform, WithoutAlphaTheColourLiesOverTheBackground)
{
    PixelPlane src(ChannelSet(kRGBA), ElementType::UInt8, ISize{4, 4});
    const uint8_t zero = 0, half = 128;
    for (int id : {2, 3, 4})
        src.channelForWrite(id)->fillRect(src.rect(), &zero);
    src.channelForWrite(13)->fillRect(src.rect(), &half);
    PixelPlane dst(ChannelSet(kRGB), ElementType::UInt8, ISize{4, 4});
    ASSERT_TRUE(nearestTransformPlane<uint8_t>(src, dst, dst.rect(), DAffineTransform(), nullptr, nullptr));
    // Black at alpha 128 lets 127 of 255 parts of the white background through. Index 5 is pixel
    // (1, 1) of the 4 x 4 plane.
    EXPECT_EQ(read<uint8_t>(dst, 2)[5], (255 * 127) / 255); // default background 255
    const uint8_t bg[3] = {10, 20, 30};
    // An offset of 50 puts all destination pixels outside the 4 x 4 source. Channel 3 takes the
    // second background value, 20, in place of the result of the call before.
    ASSERT_TRUE(nearestTransformPlane<uint8_t>(src, dst, dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, 50, 0, 1),
                                               nullptr, bg));
    EXPECT_EQ(read<uint8_t>(dst, 3)[5], 20); // outside the source: the background
}

TEST(PlaneTransform, UniformOpaqueAreasBecomeUniformTiles)
{
    PixelPlane src(ChannelSet(kRGBA), ElementType::UInt8, ISize{256, 256});
    const uint8_t v = 77, opaque = 255;
    for (int id : {2, 3, 4})
        src.channelForWrite(id)->fillRect(src.rect(), &v);
    src.channelForWrite(13)->fillRect(src.rect(), &opaque);
    for (bool bilinear : {false, true}) {
        PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, ISize{256, 256});
        ProgressData progress;
        // The fractional offset makes the bilinear case really blend, but between equal opaque
        // samples, so 77 and 255 must come out unchanged.
        ASSERT_TRUE(transformOk(src, dst, DAffineTransform(1, 0, 0, 0, 1, 0, 0.25, 0.5, 1), bilinear, &progress));
        uint8_t got = 0;
        // A 64 x 64 area well inside the picture, where no footprint reaches the border and
        // coverage cannot vary.
        EXPECT_TRUE(dst.channel(2)->isUniform(IRect{64, 64, 128, 128}, &got));
        EXPECT_EQ(got, 77);
        EXPECT_TRUE(dst.channel(13)->isUniform(IRect{64, 64, 128, 128}, &got));
        EXPECT_EQ(got, 255);
    }
}

// Mismatched planes are refused with nothing written; singular, NaN and
// huge transforms leave the initialisation, at once.
TEST(PlaneTransform, RefusalsAndDegenerateTransforms)
{
    const PixelPlane src = planeOf<uint8_t>(picture<uint8_t>(300, 200));
    PixelPlane wrongType(ChannelSet(kRGBA), ElementType::UInt16, ISize{10, 10});
    EXPECT_FALSE(nearestTransformPlane<uint8_t>(src, wrongType, wrongType.rect(), DAffineTransform(), nullptr, nullptr));
    // Source and destination are the same object here, which the transform must refuse.
    PixelPlane self = src;
    EXPECT_FALSE(bilinearTransformPlane<uint8_t>(self, self, self.rect(), DAffineTransform(), nullptr, nullptr));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DAffineTransform cases[] = {
        DAffineTransform(0, 0, 0, 0, 0, 0, 5, 5, 1),          DAffineTransform(1e-9, 0, 0, 0, 1e-9, 0, 5, 5, 1),
        DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1),        DAffineTransform(1, 0, 0, 0, 1, 0, 1e300, -1e300, 1),
        DAffineTransform(1e12, 0, 0, 0, 1e12, 0, 0, 0, 1),    DAffineTransform(1, 0, 0.5, 0, 1, 0.5, 0, 0, -1e-300),
    };
    for (bool bilinear : {false, true})
        for (const DAffineTransform& m : cases) {
            PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, ISize{2000, 2000});
            // Unlike mismatched planes, a degenerate transform is a success that draws nothing, so
            // true is expected.
            ASSERT_TRUE(transformOk(src, dst, m, bilinear));
            // Starts at 1 so that the 0 checked below must have been reported by isUniform. The
            // 1e12 scale is exempt: it only has to succeed.
            uint8_t a = 1;
            ASSERT_TRUE(dst.channel(13)->isUniform(dst.rect(), &a) || m.m11 == 1e12);
            if (m.m11 != 1e12) {
                EXPECT_EQ(a, 0);
            }
        }
}

TEST(PlaneTransform, CancellationKeepsTheInitialisation)
{
    const PixelPlane src = planeOf<uint8_t>(picture<uint8_t>(512, 512));
    for (bool bilinear : {false, true}) {
        ProgressData progress;
        progress.setCanceled(true);
        PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, ISize{512, 512});
        // Cancelled before the start, the transform must return false. Tiles already begun may be
        // finished, so the count below allows one tile's worth: 4096 of the 262144 pixels.
        EXPECT_FALSE(transformOk(src, dst, rotationAbout(10, 256, 256), bilinear, &progress));
        int written = 0;
        for (double a : read<uint8_t>(dst, 13))
            written += a != 0;
        EXPECT_LE(written, 64 * 64);
    }
}

// The 256-bit row kernels against the scalar ones, through whole planes:
// every type and kind, four transforms and an enlargement, with and without
// alpha, on a picture whose tile rows end at every remainder of four and
// eight.
TEST(PlaneTransform, VectorRowsGiveTheScalarBits)
{
    // Without AVX2 both runs would take the scalar path and their agreement would prove nothing.
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<TransformCase> cases(std::begin(kTransforms), std::end(kTransforms));
    // Enlarging by 1.7 needs the inverse factor, since the matrix leads from destination to
    // source.
    cases.push_back({"scale1.7", DAffineTransform(1 / 1.7, 0, 0, 0, 1 / 1.7, 0, 0.3, 0.2, 1)});
    cases.push_back({"rotation7", rotationAbout(7, 40, 30)});
    // A failed ASSERT leaves only this lambda, so the other sample types are still compared.
    auto compare = [&](auto zero) {
        using T = decltype(zero);
        SCOPED_TRACE(typeOf<T>());
        const Picture s = picture<T>(203, 141);
        for (uint32_t set : {kRGBA, kRGB}) {
            const PixelPlane source = planeOf<T>(s, set);
            for (const TransformCase& c : cases)
                for (bool bilinear : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << c.name << (bilinear ? " bilinear" : " nearest") << " set "
                                                      << set);
                    PixelPlane vector(ChannelSet(set), typeOf<T>(), source.size());
                    PixelPlane scalar(ChannelSet(set), typeOf<T>(), source.size());
                    ASSERT_TRUE(transformOk(source, vector, c.m, bilinear));
                    {
                        // Forces the scalar rows until the enclosing brace. The scope has to end
                        // there, or the vector run of the next case would be scalar too.
                        Simd::ScalarOnlyScope scalarOnly;
                        ASSERT_TRUE(transformOk(source, scalar, c.m, bilinear));
                    }
                    for (int id : {2, 3, 4, 13}) {
                        // With kRGB there is no channel 13, and read would dereference a missing
                        // channel.
                        if (source.hasChannel(id)) {
                            ASSERT_EQ(read<T>(vector, id), read<T>(scalar, id)) << "channel " << id;
                        }
                    }
                }
        }
    };
    compare(uint8_t());
    compare(uint16_t());
    compare(float());
}

// Nearest indices round halves away from zero (std::round is the oracle),
// and a NaN, an infinity or a position off the patch gives none, in both
// forms and in every lane.
TEST(PlaneTransform, NearestIndicesRoundHalvesAwayFromZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double values[] = {-2.5, -1.5, -0.5, -0.0, 0.0, 0.4999, 0.5, 1.5, 2.5, 3.5, 4.4999,
                             6.5, 7.49, 7.5, nan, inf, -inf, 1e300, -1e300, -2.50001, -3.0, 5.0};
    // A patch of 10 columns and 9 rows that does not start at 0, with right and bottom exclusive,
    // so offsets and row length both matter in the index.
    constexpr int kLeft = -2, kTop = -3, kRight = 8, kBottom = 6;
    const int count = int(std::size(values));
    std::vector<double> px, py;
    // There are 22 values and 7 shares no factor with 22, so for each a the second index runs
    // through all of them: 484 pairs in mixed order, which brings special values into different
    // lanes.
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b)
            px.push_back(values[a]), py.push_back(values[(b * 7 + a) % count]);
    for (size_t from = 0; from < px.size(); from += TransformRows::kMaxRow) {
        // Shortens the row by 0 to 4 entries depending on the block, so rows can end partway
        // through a vector.
        const int n = int(std::min<size_t>(TransformRows::kMaxRow, px.size() - from)) - int(from / 64 % 5);
        int64_t vector[TransformRows::kMaxRow], scalar[TransformRows::kMaxRow];
        TransformRows::nearestIndices(&px[from], &py[from], n, kLeft, kTop, kRight, kBottom, vector);
        {
            Simd::ScalarOnlyScope scalarOnly;
            TransformRows::nearestIndices(&px[from], &py[from], n, kLeft, kTop, kRight, kBottom, scalar);
        }
        for (int k = 0; k < n; ++k) {
            const double x = px[from + size_t(k)], y = py[from + size_t(k)];
            const double i = std::round(x), j = std::round(y);
            // Any comparison with NaN is false, so NaN gives off. The casts below run only when on
            // is true, because converting a NaN or an infinity to an integer is undefined.
            const bool on = i >= kLeft && i < kRight && j >= kTop && j < kBottom;
            // For (2.5, 0.5): i = 3 and j = 1, so the index is (1 + 3) x 10 + (3 + 2) = 45. An x
            // of 7.49 still lands in the last column, 7, while 7.5 rounds to 8 and gives -1.
            const int64_t want = on ? int64_t(j - kTop) * (kRight - kLeft) + int64_t(i - kLeft) : -1;
            // The scalar form is held to std::round itself and not just to the vector form, so an
            // error common to both would show.
            ASSERT_EQ(scalar[k], want) << x << "," << y;
            ASSERT_EQ(vector[k], want) << x << "," << y;
        }
    }
}

} // namespace PlaneTransformTestFile
